#pragma once
// A 3D graph control: the model's 3D content (ui_graph3d.h) drawn with
// Q3DSurface. Where no OpenGL context can be had (the offscreen platform,
// some remote displays) the same content is drawn flat: the surface as a
// colour map seen from above, curves as lines over it.
//
// A legend (one surface two positions wide, seen from above, with a colour
// map: what the map panel's legend graph holds) is drawn as a flat colour
// bar with its stop values: a surface seen edge-on in a narrow control is
// too small to read.
//
// While it holds nothing to draw, a grey hint in the middle says how a map
// gets there (where it fits: not in a narrow legend strip).
//
// Nothing is made until the control is first shown and has something to
// draw: a 3D graph in a panel that is not shown costs a pointer to the
// content it will draw.
//
// Threading rule: GUI thread only.
#include <QImage>
#include <QWidget>
#include <memory>

#include "platform/ui_graph3d.h"

class QCustomPlot;
class QLabel;
class QCPColorMap;
class QCPColorScale;
class Q3DSurface;

namespace hlc::ui {

class Graph3DView : public QWidget {
    Q_OBJECT
public:
    Graph3DView(int panel, int control, QWidget* parent = nullptr);
    ~Graph3DView() override;
    QSize sizeHint() const override { return {240, 160}; }

    // Takes the model's content; drawn now when shown, else when first shown.
    void refresh();

    enum class Mode { None, Surface3D, Flat, ColourBar };
    // What draws the content (None until first shown).
    Mode mode() const { return mode_; }
    // The flat drawing and the colour map of its first surface (tests).
    QCustomPlot* flatPlot() const { return flat_; }
    QCPColorMap* flatMap() const;
    Q3DSurface* surface3D() const { return surface_; }
    // The colour bar of a legend (tests); null until one is drawn.
    QCPColorScale* colourBar() const { return barScale_; }
    // The drawing as an image, read from the renderer (not a widget grab,
    // which shows nothing of an OpenGL window).
    QImage renderImage(const QSize& size);
    // Whether the empty view's hint is shown (tests).
    bool hintShown() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void makeRenderer();
    void draw();
    void draw3D(const Graph3DContent& g);
    void drawFlat(const Graph3DContent& g);
    void drawColourBar(const g3d::Plot& legend);
    // Shows one drawing, or none and the hint.
    void showOnly(QWidget* w);
    void placeHint();

    int panel_, control_;
    std::shared_ptr<const Graph3DContent> content_;
    std::shared_ptr<const Graph3DContent> drawn_;
    Mode mode_ = Mode::None;
    Q3DSurface* surface_ = nullptr;
    QWidget* container_ = nullptr;
    QCustomPlot* flat_ = nullptr;
    QCustomPlot* bar_ = nullptr;
    QCPColorScale* barScale_ = nullptr;
    Mode rendererMode_ = Mode::None;  // the 3D or flat renderer, once made
    QLabel* hint_ = nullptr;
    bool hintWanted_ = true;
};

}  // namespace hlc::ui
