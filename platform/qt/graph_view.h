#pragma once
// A graph control drawn with QCustomPlot. It draws from the model's graph
// content (GraphSnapshot): a content it has drawn already costs nothing,
// and points appended to a plot since the last drawing are added, never the
// whole plot again (a plot's points never change once published).
#include <qcustomplot.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/ui.h"

namespace hlc::ui {

class GraphView : public QCustomPlot {
    Q_OBJECT
public:
    explicit GraphView(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {240, 160}; }

    // Brings the drawing in line with the control's snapshot; replots (once,
    // queued) only when something changed.
    void render(const CtrlSnapshot& s);

    // For tests: the QCustomPlot graph that draws a plot, or null.
    QCPGraph* plotGraph(int plot) const;

private:
    struct Drawn {
        QCPGraph* graph = nullptr;
        std::size_t count = 0;  // points handed to the graph so far
    };
    void renderContent(const GraphSnapshot& g);
    void renderAxis(QCPAxis* axis, const GraphSnapshot& g, int which);

    std::shared_ptr<const GraphSnapshot> shown_;
    std::map<int, Drawn> plots_;
    std::vector<QCPAbstractItem*> cursors_;
    bool legend_ = false;
    bool timeAxis_[2] = {false, false};
    double timeOffset_[2] = {0, 0};
};

}  // namespace hlc::ui
