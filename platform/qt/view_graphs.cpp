// Views of drawings and frames: graph, table, 3D graph, decoration and
// splitter.
#include <QFrame>

#include "platform/qt/ctrl_views.h"
#include "platform/qt/ctrl_widgets.h"
#include "platform/qt/graph3d_view.h"
#include "platform/qt/graph_view.h"
#include "platform/qt/table_view.h"

namespace hlc::ui {

void GraphCtrlView::create(QWidget* canvas, const CtrlSnapshot&) {
    main = new GraphView(panel, id, canvas);
}

void GraphCtrlView::renderValue(const CtrlSnapshot& s, bool) {
    // The graph compares contents itself: an unchanged one costs nothing.
    if (auto* w = qobject_cast<GraphView*>(main)) w->render(s);
}

void TableCtrlView::create(QWidget* canvas, const CtrlSnapshot&) {
    main = new TableView(panel, id, canvas);
}

void TableCtrlView::renderValue(const CtrlSnapshot&, bool first) {
    // Cells change through data changes only (refreshData).
    if (first)
        if (auto* w = qobject_cast<TableView*>(main)) w->refresh();
}

bool TableCtrlView::refreshData() {
    if (auto* w = qobject_cast<TableView*>(main)) w->refresh();
    return true;
}

void Graph3DCtrlView::create(QWidget* canvas, const CtrlSnapshot&) {
    main = new Graph3DView(panel, id, canvas);
}

void Graph3DCtrlView::renderValue(const CtrlSnapshot&, bool first) {
    // The content changes through data changes only (refreshData).
    if (first)
        if (auto* w = qobject_cast<Graph3DView*>(main)) w->refresh();
}

bool Graph3DCtrlView::refreshData() {
    if (auto* w = qobject_cast<Graph3DView*>(main)) w->refresh();
    return true;
}

void DecorationView::create(QWidget* canvas, const CtrlSnapshot&) {
    auto* w = new QFrame(canvas);
    w->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // Under the controls it frames.
    w->lower();
    main = w;
}

void DecorationView::colorsChanged(const CtrlSnapshot& s) {
    main->setAutoFillBackground(s.backColor >= 0);
}

void SplitterView::create(QWidget* canvas, const CtrlSnapshot&) {
    main = new SplitterBar(canvas);
}

}  // namespace hlc::ui
