#include "platform/qt/graph_view.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/qt/colour_map_fill.h"
#include "platform/qt/qt_text.h"

namespace hlc::ui {

namespace {

// A curve in (nearly) the plot area's colour would not be seen: the map's cut
// graphs draw in colour 10, almost black, on a black plot area. Such a curve
// is drawn in the colour that stands out from the area instead.
QColor visibleOn(const QColor& area, const QColor& colour) {
    constexpr int kTooClose = 0x30;
    const int apart =
        std::max({std::abs(area.red() - colour.red()), std::abs(area.green() - colour.green()),
                  std::abs(area.blue() - colour.blue())});
    if (apart >= kTooClose) return colour;
    return area.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

// Round steps of a time axis, in seconds: 1, 2, 5, 10, 15, 30 s, 1, 2, 5,
// 10, 15, 30 min, 1, 2, 3, 6, 12 h; from a day on, days by 1, 2, 5 x 10^n.
constexpr double kTimeSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,  300,
                                 600, 900, 1800, 3600, 7200, 10800, 21600, 43200};
constexpr double kDay = 86400;

// The round step after `step`.
double nextTimeStep(double step) {
    for (const double s : kTimeSteps)
        if (s > step) return s;
    if (step < kDay) return kDay;
    const double days = step / kDay;
    const double decade = std::pow(10.0, std::floor(std::log10(days) + 1e-9));
    const double m = std::round(days / decade);
    return (m < 2 ? 2 : m < 5 ? 5 : 10) * decade * kDay;
}

// Times shown relative to an offset (a strip chart's start), as h:mm:ss, with
// ticks on round times counted from that offset (not from the clock's zero,
// which put them at odd times), as many as the axis has room for, at most eight.
class OffsetTimeTicker : public QCPAxisTickerTime {
public:
    OffsetTimeTicker(double offset, const QCPAxis* axis) : offset_(offset), axis_(axis) {
        setTimeFormat(QStringLiteral("%h:%m:%s"));
        setTickOrigin(offset);
    }

protected:
    double getTickStep(const QCPRange& range) override {
        // The smallest round step that keeps the ticks within what fits; a
        // window of whole steps less a rounding error still has both ends.
        const int most = mostTicks();
        double step = kTimeSteps[0];
        while (std::floor(range.size() / step + 1e-6) + 1 > most) step = nextTimeStep(step);
        return step;
    }

    int getSubTickCount(double step) override {
        // Sub-ticks at the largest round step below it that divides it.
        double below = 0;
        for (double s = kTimeSteps[0]; s < step; s = nextTimeStep(s))
            if (std::fmod(step, s) == 0) below = s;
        return below > 0 ? static_cast<int>(std::round(step / below)) - 1 : 0;
    }

    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override {
        // Whole seconds: a tick at 119.9999 s would read 0:01:60.
        return QCPAxisTickerTime::getTickLabel(std::round(tick - offset_), locale, formatChar,
                                               precision);
    }

private:
    // Ticks whose labels fit side by side along the axis, 2 to 8.
    int mostTicks() const {
        const QCPAxisRect* rect = axis_->axisRect();
        const QRect plot = axis_->parentPlot()->viewport();
        const QMargins m = rect->margins();
        // From the plot's size, which a resize has set already; the axis
        // rect's own size follows only after this layout pass.
        const bool across = axis_->orientation() == Qt::Horizontal;
        const int pixels =
            across ? plot.width() - m.left() - m.right() : plot.height() - m.top() - m.bottom();
        const QFontMetrics fm(axis_->tickLabelFont());
        const int label = across ? fm.horizontalAdvance(QStringLiteral("00:00:00")) : fm.height();
        const int spacing = across ? label + 3 * fm.averageCharWidth() : 3 * label;
        return std::clamp(pixels / std::max(spacing, 1) + 1, 2, 8);
    }

    double offset_;
    const QCPAxis* axis_;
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

GraphView::GraphView(int panel, int control, QWidget* parent)
    : QCustomPlot(parent), panel_(panel), control_(control) {
    setBackground(QColor(0x20, 0x20, 0x20));
    axisRect()->setBackground(Qt::black);
    for (QCPAxis* a : {xAxis, yAxis}) {
        a->setBasePen(QPen(QColor(0xA0, 0xA0, 0xA0)));
        a->setTickPen(QPen(QColor(0xA0, 0xA0, 0xA0)));
        a->setSubTickPen(QPen(QColor(0xA0, 0xA0, 0xA0)));
        a->setTickLabelColor(QColor(0xC0, 0xC0, 0xC0));
        // Solid and dim: a dotted grid costs a few per cent of every frame.
        a->grid()->setPen(QPen(QColor(0x38, 0x38, 0x38), 1, Qt::SolidLine));
        // The zero line a little brighter than the grid, never as bright as
        // a trace: a white line at 0 would read as a plot.
        a->grid()->setZeroLinePen(QPen(QColor(0x60, 0x60, 0x60), 1, Qt::SolidLine));
    }
    legend->setVisible(false);
    legend->setBrush(QColor(0x30, 0x30, 0x30, 200));
    legend->setTextColor(QColor(0xE0, 0xE0, 0xE0));

    // Plot lines without antialiasing: a strip chart redraws its whole
    // window at every reading, and smoothed 1-pixel lines cost about a
    // seventh of each frame (bench/) for little to see. Scatter marks,
    // text and the legend stay smoothed.
    setNotAntialiasedElements(QCP::aePlottables);
    // One paint buffer, not two: the overlay layer holds nothing here (no
    // selection rectangle), yet as a buffer of its own it was cleared and
    // laid over the whole chart at every frame.
    if (QCPLayer* overlay = layer(QStringLiteral("overlay"))) overlay->setMode(QCPLayer::lmLogical);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    // Wheel or drag: from now on the user's ranges hold, not the program's.
    connect(this, &QCustomPlot::mouseWheel, this, [this](QWheelEvent*) { userView_ = true; });
    connect(this, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) {
        if (e->buttons() & Qt::LeftButton) userView_ = true;
    });
    connect(this, &QCustomPlot::legendClick, this, &GraphView::legendClicked);
    dataTimer_ = new QTimer(this);
    dataTimer_->setSingleShot(true);
    connect(dataTimer_, &QTimer::timeout, this, &GraphView::drawData);
}

int GraphView::dataFrameMs() const {
    if (!timeAxis_[0]) return 0;
    const int pixels = std::max(axisRect()->width(), 1);
    const double msPerPixel = xAxis->range().size() * 1000.0 / pixels;
    return static_cast<int>(std::clamp(msPerPixel, 0.0, static_cast<double>(kMaxDataFrameMs)));
}

void GraphView::drawData() {
    lastDataDraw_.restart();
    replot(QCustomPlot::rpQueuedReplot);
}

void GraphView::legendClicked(QCPLegend*, QCPAbstractLegendItem* item, QMouseEvent* event) {
    if (event && event->button() != Qt::LeftButton) return;
    auto* pli = qobject_cast<QCPPlottableLegendItem*>(item);
    if (!pli) return;
    for (const auto& [id, d] : plots_) {
        if (d.graph != pli->plottable()) continue;
        const bool visible = !d.graph->visible();
        d.graph->setVisible(visible);
        // A hidden plot stays in the legend, dimmed, so it can be shown again.
        pli->setTextColor(visible ? legend->textColor() : QColor(0x80, 0x80, 0x80));
        SetPlotAttribute(panel_, control_, id, PlotAttr::Visible, visible ? 1 : 0);
        replot(QCustomPlot::rpQueuedReplot);
        return;
    }
}

void GraphView::resetView() {
    userView_ = false;
    if (shown_) {
        renderAxis(xAxis, *shown_, VAL_XAXIS);
        renderAxis(yAxis, *shown_, VAL_LEFT_YAXIS);
    }
    replot(QCustomPlot::rpQueuedReplot);
}

void GraphView::mouseDoubleClickEvent(QMouseEvent* event) {
    QCustomPlot::mouseDoubleClickEvent(event);
    // A double click on the legend is two clicks on an item, not a reset.
    const bool onLegend = legend->visible() && legend->outerRect().contains(event->pos());
    if (event->button() == Qt::LeftButton && !onLegend) resetView();
}

void GraphView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* picture = menu.addAction(tr("Save picture..."));
    QAction* data = menu.addAction(tr("Save visible data..."));
    QAction* reset = menu.addAction(tr("Reset view"));
    reset->setEnabled(userView_);
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == picture) {
        const QString path = QFileDialog::getSaveFileName(this, tr("Save picture"), QString(),
                                                          tr("PNG images (*.png)"));
        if (!path.isEmpty())
            savePicture(path.endsWith(".png", Qt::CaseInsensitive) ? path : path + ".png");
    } else if (chosen == data) {
        const QString path = QFileDialog::getSaveFileName(this, tr("Save visible data"), QString(),
                                                          tr("csv files (*.csv)"));
        if (!path.isEmpty())
            saveVisibleData(path.endsWith(".csv", Qt::CaseInsensitive) ? path : path + ".csv");
    } else if (chosen == reset) {
        resetView();
    }
}

bool GraphView::savePicture(const QString& path) {
    return savePng(path);
}

QString GraphView::visibleDataCsv() const {
    QString out;
    QTextStream ts(&out);
    ts << "plot,x,y\n";
    const QCPRange xr = xAxis->range(), yr = yAxis->range();
    // A time axis shows seconds from its offset (a strip chart's start): so
    // does the file.
    const double xOrigin = timeAxis_[0] ? timeOffset_[0] : 0.0;
    for (const auto& [id, d] : plots_) {
        if (!d.graph || !d.graph->visible()) continue;  // colour maps are no points
        const QString name = d.graph->name().isEmpty() ? QString::number(id) : d.graph->name();
        // Names are the program's or the controller's; quote them for CSV.
        QString quoted = name;
        quoted.replace('"', "\"\"");
        for (auto it = d.graph->data()->findBegin(xr.lower, false);
             it != d.graph->data()->constEnd() && it->key <= xr.upper; ++it) {
            if (!xr.contains(it->key) || !yr.contains(it->value)) continue;
            ts << '"' << quoted << "\"," << QString::number(it->key - xOrigin, 'g', 15) << ','
               << QString::number(it->value, 'g', 15) << '\n';
        }
    }
    return out;
}

bool GraphView::saveVisibleData(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
    const QByteArray bytes = visibleDataCsv().toUtf8();
    return f.write(bytes) == bytes.size();
}

QCPGraph* GraphView::plotGraph(int plot) const {
    auto it = plots_.find(plot);
    return it == plots_.end() ? nullptr : it->second.graph;
}

QCPColorMap* GraphView::plotColourMap(int plot) const {
    auto it = plots_.find(plot);
    return it == plots_.end() ? nullptr : it->second.map;
}

void GraphView::removeDrawn(Drawn& d) {
    if (d.graph) removeGraph(d.graph);
    if (d.map) removePlottable(d.map);
    d = Drawn{};
}

void GraphView::render(const CtrlSnapshot& s) {
    bool changed = false;
    if (s.legendVisible != legend_) {
        legend_ = s.legendVisible;
        changed = true;
    }
    bool dataChanged = false;
    if (s.graph && s.graph != shown_) {
        renderContent(*s.graph);
        shown_ = s.graph;
        dataChanged = true;
    }
    // A legend of no plots is an empty box in the corner: shown once there
    // is something to name.
    const bool showLegend = legend_ && legend->itemCount() > 0;
    if (legend->visible() != showLegend) {
        legend->setVisible(showLegend);
        changed = true;
    }
    // Queued: several renders in one turn of the event loop draw once.
    if (changed) {
        dataTimer_->stop();
        drawData();
        return;
    }
    if (!dataChanged || dataTimer_->isActive()) return;
    const int gap = dataFrameMs();
    const qint64 since = lastDataDraw_.isValid() ? lastDataDraw_.elapsed() : gap;
    if (since >= gap)
        drawData();
    else
        dataTimer_->start(static_cast<int>(gap - since));
}

void GraphView::renderContent(const GraphSnapshot& g) {
    // Plots that are gone.
    for (auto it = plots_.begin(); it != plots_.end();) {
        if (!g.find(it->first)) {
            removeDrawn(it->second);
            it = plots_.erase(it);
        } else {
            ++it;
        }
    }
    const QColor area = g.plotAreaColor >= 0 ? rgbColor(g.plotAreaColor) : QColor(Qt::black);
    for (const PlotSnapshot& p : g.plots) {
        Drawn& d = plots_[p.id];
        // A plot replaced by one of the other kind, or by other points.
        if ((p.colourMap && d.graph) || (!p.colourMap && d.map) || p.generation != d.generation)
            removeDrawn(d);
        d.generation = p.generation;
        if (p.colourMap) {
            if (!d.map) d.map = new QCPColorMap(xAxis, yAxis);
            if (d.grid != p.colourMap) drawColourMap(d.map, *p.colourMap);
            d.grid = p.colourMap;
            d.map->setName(QString::fromStdString(p.name));
            d.map->setVisible(p.visible);
            continue;
        }
        if (!d.graph) d.graph = addGraph();
        QCPGraph* graph = d.graph;
        // One pixel: a strip chart draws its whole window at each reading,
        // and a wider pen costs about three times as much (bench/).
        graph->setPen(QPen(visibleOn(area, rgbColor(p.color)), 1));
        applyStyle(graph, p.style);
        graph->setName(QString::fromStdString(p.name));
        graph->setVisible(p.visible);
        if (auto* item = legend->itemWithPlottable(graph))
            item->setTextColor(p.visible ? legend->textColor() : QColor(0x80, 0x80, 0x80));
        syncPoints(d, p);
    }
    renderAxis(xAxis, g, VAL_XAXIS);
    renderAxis(yAxis, g, VAL_LEFT_YAXIS);
    axisRect()->setBackground(QBrush(area));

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

void GraphView::syncPoints(Drawn& d, const PlotSnapshot& p) {
    QSharedPointer<QCPGraphDataContainer> data = d.graph->data();
    // Points are counted from the plot's first one ever: the graph holds
    // [d.dropped, d.dropped + d.count), the snapshot [p.dropped, p.dropped + p.count).
    const std::uint64_t drawnEnd = d.dropped + d.count;
    bool whole = p.dropped < d.dropped || p.dropped + p.count < drawnEnd || p.dropped > drawnEnd;
    if (!whole && p.dropped > d.dropped) {
        const auto n = static_cast<int>(p.dropped - d.dropped);
        if (n >= data->size()) {
            data->clear();
        } else {
            // By key: exact when the first kept point has a larger key than
            // the last dropped one, else the graph is filled again.
            auto keep = data->constBegin() + n;
            if ((keep - 1)->key < keep->key)
                data->removeBefore(keep->key);
            else
                whole = true;
        }
    }
    if (whole) {
        data->clear();
        d.dropped = p.dropped;
        d.count = 0;
    } else {
        d.count = static_cast<std::size_t>(drawnEnd - p.dropped);
        d.dropped = p.dropped;
    }
    if (p.count <= d.count) return;
    QVector<double> keys, values;
    keys.reserve(static_cast<int>(p.count - d.count));
    values.reserve(keys.capacity());
    bool haveLast = !data->isEmpty(), sorted = true;
    double lastKey = haveLast ? (data->constEnd() - 1)->key : 0;
    std::size_t at = 0;  // snapshot index of the chunk's first live point
    for (std::size_t k = 0; k < p.chunks.size(); ++k) {
        const PlotChunk& c = *p.chunks[k];
        const std::size_t skip = k == 0 ? p.first : 0;
        const std::size_t n = c.x.size() - skip;
        if (at + n > d.count) {
            for (std::size_t i = d.count > at ? d.count - at : 0; i < n; ++i) {
                const double key = c.x[skip + i];
                if (haveLast && !(key >= lastKey)) sorted = false;
                lastKey = key;
                haveLast = true;
                keys.push_back(key);
                values.push_back(c.y[skip + i]);
            }
        }
        at += n;
    }
    // Keys in order (a strip chart's times) are appended without a sort.
    d.graph->addData(keys, values, sorted);
    d.count = p.count;
}

void GraphView::renderAxis(QCPAxis* axis, const GraphSnapshot& g, int which) {
    const AxisState& a = which == VAL_XAXIS ? g.xAxis : g.yAxis;
    const int k = which == VAL_XAXIS ? 0 : 1;
    axis->setLabel(QString::fromStdString(a.caption));
    axis->setLabelColor(axis->tickLabelColor());
    if (a.timeFormat != timeAxis_[k] || (a.timeFormat && a.offset != timeOffset_[k])) {
        timeAxis_[k] = a.timeFormat;
        timeOffset_[k] = a.offset;
        if (a.timeFormat)
            axis->setTicker(QSharedPointer<QCPAxisTicker>(new OffsetTimeTicker(a.offset, axis)));
        else
            axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    }
    if (userView_) return;  // the user's zoom or pan holds
    // The model's range, room around the curves included: the driver and
    // a read-back give the same.
    double lo = 0, hi = 0;
    g.range(which, lo, hi);
    if (std::isfinite(lo) && std::isfinite(hi) && hi > lo) axis->setRange(lo, hi);
}

}  // namespace hlc::ui
