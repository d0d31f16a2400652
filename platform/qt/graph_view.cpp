#include "platform/qt/graph_view.h"

#include <cmath>

#include "platform/qt/qt_text.h"

namespace hlc::ui {

namespace {

// Times shown relative to an offset (a strip chart's start), as h:mm:ss.
class OffsetTimeTicker : public QCPAxisTickerTime {
public:
    explicit OffsetTimeTicker(double offset) : offset_(offset) {
        setTimeFormat(QStringLiteral("%h:%m:%s"));
    }

protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override {
        return QCPAxisTickerTime::getTickLabel(tick - offset_, locale, formatChar, precision);
    }

private:
    double offset_;
};

void applyStyle(QCPGraph* g, PlotStyle style) {
    switch (style) {
        case PlotStyle::Line:
            g->setLineStyle(QCPGraph::lsLine);
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
            break;
        case PlotStyle::Scatter:
            g->setLineStyle(QCPGraph::lsNone);
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
            break;
        case PlotStyle::LineAndPoints:
            g->setLineStyle(QCPGraph::lsLine);
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 5));
            break;
        case PlotStyle::Step:
            g->setLineStyle(QCPGraph::lsStepLeft);
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
            break;
    }
}

}  // namespace

GraphView::GraphView(QWidget* parent) : QCustomPlot(parent) {
    setBackground(QColor(0x20, 0x20, 0x20));
    axisRect()->setBackground(Qt::black);
    for (QCPAxis* a : {xAxis, yAxis}) {
        a->setBasePen(QPen(QColor(0xA0, 0xA0, 0xA0)));
        a->setTickPen(QPen(QColor(0xA0, 0xA0, 0xA0)));
        a->setSubTickPen(QPen(QColor(0xA0, 0xA0, 0xA0)));
        a->setTickLabelColor(QColor(0xC0, 0xC0, 0xC0));
        a->grid()->setPen(QPen(QColor(0x50, 0x50, 0x50), 1, Qt::DotLine));
    }
    legend->setVisible(false);
    legend->setBrush(QColor(0x30, 0x30, 0x30, 200));
    legend->setTextColor(QColor(0xE0, 0xE0, 0xE0));
}

QCPGraph* GraphView::plotGraph(int plot) const {
    auto it = plots_.find(plot);
    return it == plots_.end() ? nullptr : it->second.graph;
}

void GraphView::render(const CtrlSnapshot& s) {
    bool changed = false;
    if (s.legendVisible != legend_) {
        legend_ = s.legendVisible;
        legend->setVisible(legend_);
        changed = true;
    }
    if (s.graph && s.graph != shown_) {
        renderContent(*s.graph);
        shown_ = s.graph;
        changed = true;
    }
    // Queued: several renders in one turn of the event loop draw once.
    if (changed) replot(QCustomPlot::rpQueuedReplot);
}

void GraphView::renderContent(const GraphSnapshot& g) {
    // Plots that are gone.
    for (auto it = plots_.begin(); it != plots_.end();) {
        if (!g.find(it->first)) {
            removeGraph(it->second.graph);
            it = plots_.erase(it);
        } else {
            ++it;
        }
    }
    for (const PlotSnapshot& p : g.plots) {
        Drawn& d = plots_[p.id];
        if (!d.graph) d.graph = addGraph();
        QCPGraph* graph = d.graph;
        graph->setPen(QPen(rgbColor(p.color), 1.5));
        applyStyle(graph, p.style);
        graph->setName(QString::fromStdString(p.name));
        graph->setVisible(p.visible);
        if (p.count < d.count) {  // cannot happen for one plot; be safe
            graph->data()->clear();
            d.count = 0;
        }
        if (p.count > d.count) {
            QVector<double> keys, values;
            keys.reserve(static_cast<int>(p.count - d.count));
            values.reserve(keys.capacity());
            std::size_t at = 0;
            for (const auto& c : p.chunks) {
                const std::size_t n = c->x.size();
                if (at + n > d.count) {
                    for (std::size_t i = d.count > at ? d.count - at : 0; i < n; ++i) {
                        keys.push_back(c->x[i]);
                        values.push_back(c->y[i]);
                    }
                }
                at += n;
            }
            graph->addData(keys, values);
            d.count = p.count;
        }
    }
    renderAxis(xAxis, g, VAL_XAXIS);
    renderAxis(yAxis, g, VAL_LEFT_YAXIS);

    for (QCPAbstractItem* item : cursors_) removeItem(item);
    cursors_.clear();
    for (const GraphCursor& c : g.cursors) {
        auto* t = new QCPItemTracer(this);
        t->setStyle(QCPItemTracer::tsCrosshair);
        t->setPen(QPen(QColor(0xFF, 0xFF, 0x80), 1, Qt::DashLine));
        t->position->setCoords(c.x, c.y);
        cursors_.push_back(t);
    }
}

void GraphView::renderAxis(QCPAxis* axis, const GraphSnapshot& g, int which) {
    const AxisState& a = which == VAL_XAXIS ? g.xAxis : g.yAxis;
    const int k = which == VAL_XAXIS ? 0 : 1;
    if (a.timeFormat != timeAxis_[k] || (a.timeFormat && a.offset != timeOffset_[k])) {
        timeAxis_[k] = a.timeFormat;
        timeOffset_[k] = a.offset;
        if (a.timeFormat)
            axis->setTicker(QSharedPointer<QCPAxisTicker>(new OffsetTimeTicker(a.offset)));
        else
            axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    }
    double lo = 0, hi = 0;
    g.range(which, lo, hi);
    if (lo == hi) {  // one value: show some room around it
        lo -= 1;
        hi += 1;
    }
    if (std::isfinite(lo) && std::isfinite(hi)) axis->setRange(lo, hi);
}

}  // namespace hlc::ui
