#pragma once
// A graph control drawn with QCustomPlot. It draws from the model's graph
// content (GraphSnapshot): a content it has drawn already costs nothing,
// and points appended to a plot since the last drawing are added and points
// dropped from its front are removed, never the whole plot again (a plot's
// points never change once published).
//
// The user's side: the mouse wheel zooms and a drag pans (the view then
// keeps the user's ranges until a double click or "Reset view" gives the
// program's ranges back); a click on a legend item hides or shows its plot,
// in the model too, so the program knows (a strip chart keeps a hidden
// plot's drawing); the context menu saves the picture as PNG and the points
// of the visible range as CSV.
#include <qcustomplot.h>

#include <QElapsedTimer>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui.h"

namespace hlc::ui {

class GraphView : public QCustomPlot {
    Q_OBJECT
public:
    GraphView(int panel, int control, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {240, 160}; }

    // Brings the drawing in line with the control's snapshot; replots (once,
    // queued) only when something changed. On a time axis new data is drawn
    // at most once per pixel of time (between one frame and kMaxDataFrameMs):
    // a strip chart showing minutes would otherwise redraw its whole window
    // for changes no one can see.
    void render(const CtrlSnapshot& s);
    static constexpr int kMaxDataFrameMs = 200;
    // The shortest time between two drawings of new data, in ms.
    int dataFrameMs() const;

    // For tests: the QCustomPlot graph that draws a plot, or null.
    QCPGraph* plotGraph(int plot) const;
    // For tests: the colour map that draws a colour-map plot, or null.
    QCPColorMap* plotColourMap(int plot) const;

    // The context menu's actions, without their file dialogs. True when written.
    bool savePicture(const QString& path);
    bool saveVisibleData(const QString& path);
    // The visible plots' points inside the shown x and y ranges, as CSV:
    // "plot,x,y" then one line per point; on a time axis x counts from the
    // axis's offset.
    QString visibleDataCsv() const;
    // Whether the user's zoom or pan holds the ranges.
    bool userView() const { return userView_; }
    void resetView();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void legendClicked(QCPLegend* legend, QCPAbstractLegendItem* item, QMouseEvent* event);

    // A plot is drawn by a graph (points) or a colour map (a grid).
    struct Drawn {
        QCPGraph* graph = nullptr;
        std::size_t count = 0;         // points the graph holds
        std::uint64_t dropped = 0;     // the plot's points before them
        std::uint64_t generation = 0;  // replacePlot's count when filled
        QCPColorMap* map = nullptr;
        ColourMapPtr grid;  // the grid the map shows
    };
    void removeDrawn(Drawn& d);
    // Drops and adds what changed since the graph was filled from the plot.
    void syncPoints(Drawn& d, const PlotSnapshot& p);
    void renderContent(const GraphSnapshot& g);
    void renderAxis(QCPAxis* axis, const GraphSnapshot& g, int which);

    void drawData();

    int panel_ = 0, control_ = 0;
    QTimer* dataTimer_ = nullptr;
    QElapsedTimer lastDataDraw_;
    bool userView_ = false;
    std::shared_ptr<const GraphSnapshot> shown_;
    std::map<int, Drawn> plots_;
    std::vector<QCPAbstractItem*> cursors_;
    bool legend_ = false;
    bool timeAxis_[2] = {false, false};
    double timeOffset_[2] = {0, 0};
};

}  // namespace hlc::ui
