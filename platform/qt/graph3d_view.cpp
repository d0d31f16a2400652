#include "platform/qt/graph3d_view.h"

#include <qcustomplot.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QVBoxLayout>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/Q3DSurface>
#include <QtDataVisualization/Q3DTheme>
#include <QtDataVisualization/QSurface3DSeries>
#include <QtDataVisualization/QSurfaceDataProxy>
#include <QtDataVisualization/QValue3DAxis>
#include <algorithm>
#include <cmath>

#include "platform/qt/colour_map_fill.h"
#include "platform/qt/qt_text.h"

namespace hlc::ui {

namespace {

// Colours of curves, which carry none of their own: plot 2 and 3 of the map
// are its two cuts.
QColor curveColour(int plot) {
    static const QColor colours[] = {Qt::white, QColor(255, 80, 200), QColor(80, 255, 120),
                                     Qt::yellow};
    return colours[plot % 4];
}

// Gradient stops (position 0..1 over [lo, hi]) of a scale. A banded scale
// keeps each stop's colour up to the next stop.
QVector<QPair<double, QColor>> gradientStops(const ColourScale& s, double lo, double hi) {
    QVector<QPair<double, QColor>> out;
    const double span = hi - lo;
    auto pos = [&](double v) { return span > 0 ? std::clamp((v - lo) / span, 0.0, 1.0) : 0.0; };
    const auto& stops = s.stops();
    for (std::size_t k = 0; k < stops.size(); ++k) {
        const double p = pos(stops[k].value);
        out.append({p, rgbColor(stops[k].colour)});
        if (!s.interpolated() && k + 1 < stops.size()) {
            const double next = pos(stops[k + 1].value);
            if (next > p) out.append({std::max(p, next - 1e-6), rgbColor(stops[k].colour)});
        }
    }
    return out;
}

// The value axis drawn: the first surface's (its range as the model
// published it), padded when flat.
bool valueRange(const Graph3DContent& g, double& lo, double& hi) {
    for (const auto& p : g.plots)
        if (p.surface || p.curve) {
            lo = p.valueAxis.min;
            hi = p.valueAxis.max;
            if (!(hi > lo)) hi = lo + 1;
            return std::isfinite(lo) && std::isfinite(hi);
        }
    return false;
}

// The plot of a legend: the only plot with data, a surface two positions
// across whose two columns hold the same values, running one way along the
// other axis, seen from above, with a colour map. That is a colour bar; a
// map of a two-position scan is not (its columns differ).
const g3d::Plot* legendPlot(const Graph3DContent& g) {
    const g3d::Plot* found = nullptr;
    for (const auto& p : g.plots) {
        if (p.empty()) continue;
        if (found || !p.surface) return nullptr;
        found = &p;
    }
    if (!found || !(found->projectionXY || found->projectionsOnly)) return nullptr;
    const g3d::SurfaceData& s = *found->surface;
    if (s.nX() != 2 || s.nY() < 2 || found->colourScale().empty()) return nullptr;
    int direction = 0;
    for (int j = 0; j < s.nY(); ++j) {
        if (!(s.at(0, j) == s.at(1, j))) return nullptr;
        if (j == 0 || s.at(0, j) == s.at(0, j - 1)) continue;
        const int d = s.at(0, j) > s.at(0, j - 1) ? 1 : -1;
        if (direction != 0 && d != direction) return nullptr;
        direction = d;
    }
    return found;
}

// What an empty map view says, in the map panel's own words.
constexpr const char* kEmptyHint =
    "No map to show.\n\n\"Add File\" opens a scan file; a scan (\"Scan\" > \"Load Scan\") "
    "draws its map here when it finishes.";
// Below this a hint does not fit (the map panel's legend strip is 88 wide).
constexpr int kHintMinWidth = 200;
constexpr int kHintMinHeight = 80;

bool hasData(const Graph3DContent& g) {
    return std::any_of(g.plots.begin(), g.plots.end(), [](const auto& p) { return !p.empty(); });
}

// Fewest decimals (at least 2, as the map's minimum and maximum texts) that
// tell neighbouring stops apart.
int labelDecimals(const std::vector<double>& values) {
    for (int d = 2; d < 6; ++d) {
        bool distinct = true;
        for (std::size_t k = 1; k < values.size() && distinct; ++k)
            distinct = values[k] == values[k - 1] ||
                       QString::number(values[k], 'f', d) != QString::number(values[k - 1], 'f', d);
        if (distinct) return d;
    }
    return 6;
}

QSurface3DSeries::DrawFlags drawMode(int style) {
    switch (style) {
        case g3d::kLine:
        case g3d::kPoint:
        case g3d::kLineAndPoint:
        case g3d::kContours:
            return QSurface3DSeries::DrawWireframe;
        case g3d::kHiddenLine:
        case g3d::kSurfaceAndLine:
        case g3d::kSurfaceAndContours:
            return QSurface3DSeries::DrawSurfaceAndWireframe;
        default:  // kSurface, kSurfaceAndNormal
            return QSurface3DSeries::DrawSurface;
    }
}

}  // namespace

Graph3DView::Graph3DView(int panel, int control, QWidget* parent)
    : QWidget(parent), panel_(panel), control_(control) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Over the view, outside the layout: shown while there is nothing to draw.
    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("emptyHint"));
    hint_->setTextFormat(Qt::PlainText);
    hint_->setText(tr(kEmptyHint));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    QPalette grey = hint_->palette();
    grey.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    hint_->setPalette(grey);
    placeHint();
}

Graph3DView::~Graph3DView() {
    // The container owns the surface window.
    surface_ = nullptr;
}

QCPColorMap* Graph3DView::flatMap() const {
    if (!flat_) return nullptr;
    for (int i = 0; i < flat_->plottableCount(); ++i)
        if (auto* m = qobject_cast<QCPColorMap*>(flat_->plottable(i))) return m;
    return nullptr;
}

void Graph3DView::refresh() {
    std::shared_ptr<const Graph3DContent> g;
    if (!g3d::snapshot(panel_, control_, g)) return;
    content_ = std::move(g);
    if (isVisible()) draw();
}

void Graph3DView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!content_) refresh();
    draw();
}

void Graph3DView::placeHint() {
    // A short measure reads better than one line across a wide view.
    constexpr int kMargin = 16, kMeasure = 420;
    const int w = std::min(width() - 2 * kMargin, kMeasure);
    hint_->setGeometry((width() - w) / 2, kMargin, w, height() - 2 * kMargin);
    hint_->setVisible(hintWanted_ && width() >= kHintMinWidth && height() >= kHintMinHeight);
    hint_->raise();
}

bool Graph3DView::hintShown() const {
    return hint_->isVisibleTo(this);
}

void Graph3DView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHint();
    // The bar's labels are thinned to the room the control has.
    if (mode_ == Mode::ColourBar && content_) {
        if (const g3d::Plot* legend = legendPlot(*content_)) drawColourBar(*legend);
    }
}

void Graph3DView::showOnly(QWidget* shown) {
    for (QWidget* w : {container_, static_cast<QWidget*>(flat_), static_cast<QWidget*>(bar_)})
        if (w) w->setVisible(w == shown);
    hintWanted_ = shown == nullptr;
    placeHint();
}

void Graph3DView::makeRenderer() {
    if (rendererMode_ != Mode::None) return;
    // The offscreen platform can hand out a GL context when a display happens to
    // be set, but the 3D renderer crashes drawing into it: such runs (tests,
    // headless servers) get the flat map, like runs without any context.
    const QString platform = QGuiApplication::platformName();
    const bool windowed =
        platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    auto* s = windowed ? new Q3DSurface() : nullptr;
    if (s && s->hasContext()) {
        surface_ = s;
        container_ = QWidget::createWindowContainer(s, this);
        container_->setMinimumSize(10, 10);
        layout()->addWidget(container_);
        s->activeTheme()->setType(Q3DTheme::ThemeQt);
        s->setShadowQuality(QAbstract3DGraph::ShadowQualityNone);
        rendererMode_ = Mode::Surface3D;
        return;
    }
    delete s;
    flat_ = new QCustomPlot(this);
    flat_->axisRect()->setupFullAxesBox(true);
    layout()->addWidget(flat_);
    rendererMode_ = Mode::Flat;
}

void Graph3DView::draw() {
    if (!content_ || content_ == drawn_) return;
    const bool empty = !hasData(*content_);
    if (const g3d::Plot* legend = legendPlot(*content_)) {
        drawColourBar(*legend);
        mode_ = Mode::ColourBar;
        showOnly(bar_);
    } else if (empty && mode_ != Mode::Surface3D && mode_ != Mode::Flat) {
        // Nothing to draw: nothing is made, and a legend emptied shows no bar.
        mode_ = Mode::None;
        showOnly(nullptr);
    } else {
        makeRenderer();
        mode_ = rendererMode_;
        if (mode_ == Mode::Surface3D)
            draw3D(*content_);
        else
            drawFlat(*content_);
        // Emptied ("Clear Chart"): the hint, not an empty frame or scene.
        showOnly(empty ? nullptr : mode_ == Mode::Surface3D ? container_ : flat_);
    }
    drawn_ = content_;
}

void Graph3DView::drawColourBar(const g3d::Plot& legend) {
    if (!bar_) {
        bar_ = new QCustomPlot(this);
        bar_->plotLayout()->clear();
        barScale_ = new QCPColorScale(bar_);
        bar_->plotLayout()->addElement(0, 0, barScale_);
        layout()->addWidget(bar_);
    }
    // Upright in a tall control (the map panel's), lying in a wide one.
    const bool upright = height() >= width();
    barScale_->setType(upright ? QCPAxis::atRight : QCPAxis::atBottom);
    barScale_->setBarWidth(upright ? std::clamp(width() / 4, 12, 40)
                                   : std::clamp(height() / 4, 12, 40));
    const ColourScale scale = legend.colourScale();
    double lo = scale.minimum(), hi = scale.maximum();
    if (!(hi > lo)) hi = lo + 1;
    barScale_->setGradient(colourGradient(scale, lo, hi));
    // A hair wider than the stops, so the end stops' ticks lie inside it.
    const double hair = (hi - lo) * 1e-6;
    barScale_->setDataRange(QCPRange(lo - hair, hi + hair));

    // A label at each stop, as many as fit: every k-th stop, the top one kept.
    const std::vector<double> values = scale.stopValues();
    const int decimals = labelDecimals(values);
    const QFontMetrics fm(barScale_->axis()->tickLabelFont());
    int widest = 0;
    for (const double v : values)
        widest = std::max(widest, fm.horizontalAdvance(QString::number(v, 'f', decimals)));
    // Room at the bar's ends for half an end label: the axis leaves out a
    // label that would reach past the widget.
    const int endRoom = upright ? fm.height() / 2 + 2 : widest / 2 + 2;
    barScale_->setAutoMargins(upright ? QCP::msLeft | QCP::msRight : QCP::msTop | QCP::msBottom);
    barScale_->setMargins(upright ? QMargins(0, endRoom, 0, endRoom)
                                  : QMargins(endRoom, 0, endRoom, 0));
    const double room = upright ? height() - 2.0 * fm.height() : width() - 2.0 * widest;
    const double perLabel = upright ? 1.4 * fm.height() : 1.3 * widest;
    const int n = static_cast<int>(values.size());
    int every = 1;
    while (every < n && (n / every) * perLabel > room) ++every;
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    for (int k = n - 1; k >= 0; k -= every)
        ticker->addTick(values[k], QString::number(values[k], 'f', decimals));
    barScale_->axis()->setTicker(ticker);
    barScale_->axis()->setSubTicks(false);
    barScale_->axis()->setLabel(QString());
    barScale_->setVisible(true);
    bar_->replot(QCustomPlot::rpQueuedReplot);
}

void Graph3DView::draw3D(const Graph3DContent& g) {
    Q3DSurface& s = *surface_;
    for (QSurface3DSeries* old : s.seriesList()) {
        s.removeSeries(old);
        delete old;
    }
    // The model's X and Y are the scene's X and Z; values go up (Y).
    QValue3DAxis* axes[3] = {s.axisX(), s.axisZ(), s.axisY()};
    for (int a = 0; a < 3; ++a) {
        axes[a]->setTitle(QString::fromStdString(g.axes[a].caption));
        axes[a]->setTitleVisible(!g.axes[a].caption.empty());
        axes[a]->setReversed(g.axes[a].inverted);
    }
    double lo = 0, hi = 1;
    const bool haveRange = valueRange(g, lo, hi);
    if (haveRange) s.axisY()->setRange(static_cast<float>(lo), static_cast<float>(hi));

    bool top = false;
    for (std::size_t n = 0; n < g.plots.size(); ++n) {
        const g3d::Plot& p = g.plots[n];
        if (p.empty()) continue;
        auto* data = new QSurfaceDataArray;
        auto* series = new QSurface3DSeries;
        if (p.surface) {
            const g3d::SurfaceData& d = *p.surface;
            data->reserve(d.nY());
            for (int j = 0; j < d.nY(); ++j) {
                auto* row = new QSurfaceDataRow(d.nX());
                for (int i = 0; i < d.nX(); ++i)
                    (*row)[i].setPosition(QVector3D(d.x[i], d.at(i, j), d.y[j]));
                data->append(row);
            }
            series->setDrawMode(drawMode(p.style));
            series->setFlatShadingEnabled(p.style != g3d::kSurfaceAndNormal);
            const ColourScale scale = p.colourScale();
            if (!scale.empty() && haveRange) {
                QLinearGradient gradient(0, 0, 1, 100);
                for (const auto& [pos, colour] : gradientStops(scale, lo, hi))
                    gradient.setColorAt(pos, colour);
                series->setBaseGradient(gradient);
                series->setColorStyle(Q3DTheme::ColorStyleRangeGradient);
            }
        } else {
            // A curve as a surface two rows deep, drawn as its wireframe.
            const g3d::CurveData& d = *p.curve;
            for (int r = 0; r < 2; ++r) {
                auto* row = new QSurfaceDataRow(d.count());
                for (int k = 0; k < d.count(); ++k)
                    (*row)[k].setPosition(QVector3D(d.x[k], d.z[k], d.y[k] + r * 1e-4f));
                data->append(row);
            }
            series->setDrawMode(QSurface3DSeries::DrawWireframe);
            series->setWireframeColor(curveColour(static_cast<int>(n)));
        }
        series->dataProxy()->resetArray(data);
        series->setName(QString::fromStdString(p.name));
        s.addSeries(series);
        top = top || p.projectionsOnly || p.projectionXY;
    }
    s.setOrthoProjection(top);
    Q3DCamera* camera = s.scene()->activeCamera();
    if (top)
        camera->setCameraPreset(Q3DCamera::CameraPresetDirectlyAbove);
    else
        camera->setCameraPosition(static_cast<float>(g.longitude), static_cast<float>(g.latitude));
}

void Graph3DView::drawFlat(const Graph3DContent& g) {
    QCustomPlot& f = *flat_;
    f.clearPlottables();
    f.xAxis->setLabel(QString::fromStdString(g.axes[0].caption));
    f.yAxis->setLabel(QString::fromStdString(g.axes[1].caption));
    f.xAxis->setRangeReversed(g.axes[0].inverted);
    f.yAxis->setRangeReversed(g.axes[1].inverted);
    double lo = 0, hi = 1;
    const bool haveRange = valueRange(g, lo, hi);
    for (std::size_t n = 0; n < g.plots.size(); ++n) {
        const g3d::Plot& p = g.plots[n];
        if (p.surface) {
            const g3d::SurfaceData& d = *p.surface;
            auto* map = new QCPColorMap(f.xAxis, f.yAxis);
            map->data()->setSize(d.nX(), d.nY());
            map->data()->setRange(QCPRange(d.x.front(), d.x.back()),
                                  QCPRange(d.y.front(), d.y.back()));
            for (int i = 0; i < d.nX(); ++i)
                for (int j = 0; j < d.nY(); ++j) map->data()->setCell(i, j, d.at(i, j));
            // The 2D graphs' colour-map gradient: the same colours as there.
            map->setGradient(haveRange ? colourGradient(p.colourScale(), lo, hi)
                                       : QCPColorGradient(QCPColorGradient::gpThermal));
            map->setInterpolate(false);
            if (haveRange) map->setDataRange(QCPRange(lo, hi));
        } else if (p.curve) {
            const g3d::CurveData& d = *p.curve;
            auto* curve = new QCPCurve(f.xAxis, f.yAxis);
            QVector<double> x(d.count()), y(d.count());
            for (int k = 0; k < d.count(); ++k) {
                x[k] = d.x[k];
                y[k] = d.y[k];
            }
            curve->setData(x, y);
            curve->setPen(QPen(curveColour(static_cast<int>(n)), 2));
            curve->setName(QString::fromStdString(p.name));
        }
    }
    f.rescaleAxes();
    f.replot(QCustomPlot::rpQueuedReplot);
}

QImage Graph3DView::renderImage(const QSize& size) {
    draw();
    if (mode_ == Mode::Surface3D) return surface_->renderToImage(0, size);
    if (mode_ == Mode::Flat) {
        flat_->replot();
        return flat_->toPixmap(size.width(), size.height()).toImage();
    }
    if (mode_ == Mode::ColourBar) {
        bar_->replot();
        return bar_->toPixmap(size.width(), size.height()).toImage();
    }
    return {};
}

}  // namespace hlc::ui
