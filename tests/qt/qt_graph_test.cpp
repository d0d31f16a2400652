// Graph and table controls drawn with Qt: plots, axes and legend on
// QCustomPlot, appends from a worker drawn at most once per frame, cells.
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/qt/graph_view.h"
#include "platform/qt/panel_renderer.h"
#include "platform/qt/table_view.h"
#include "qt_test_support.h"

namespace hlc::ui::testing {
namespace {

using QtGraph = QtFixture;

using Points = std::vector<std::pair<double, double>>;

// Reads the drawn points in the order QCustomPlot's data container keeps them, sorted by key, so
// they can be compared pair by pair with modelPoints.
Points drawnPoints(const QCPGraph* graph) {
    Points out;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        out.emplace_back(it->key, it->value);
    return out;
}

// Reads a plot's points from a snapshot of the model. A failed snapshot, or a plot the snapshot
// does not find, gives an empty list, so a comparison with a non-empty drawing fails rather than
// dereferencing nothing.
Points modelPoints(int panel, int control, int plot) {
    std::shared_ptr<const GraphSnapshot> s;
    Points out;
    if (!snapshotGraph(panel, control, s) || !s->find(plot)) return out;
    const PlotSnapshot& p = *s->find(plot);
    for (std::size_t i = 0; i < p.count; ++i) {
        double x = 0, y = 0;
        p.point(i, x, y);
        out.emplace_back(x, y);
    }
    return out;
}

TEST_F(QtGraph, PlotsAxesAndLegendAreDrawn) {
    const int p = shownPanel();
    const int g = NewCtrl(p, CtrlKind::Graph, "Chart", 20, 20);
    // A legend with nothing to name is not drawn.
    SetCtrlAttribute(p, g, Attr::LegendVisible, 1);
    // Turning the legend on while the graph has no plots leaves it hidden; it shows once a named
    // plot exists.
    pump();
    ASSERT_NE(qobject_cast<GraphView*>(fe().ctrlWidget(p, g)), nullptr);
    EXPECT_FALSE(qobject_cast<GraphView*>(fe().ctrlWidget(p, g))->legend->visible());
    const double x[] = {0, 1, 2.5}, y[] = {5, 6, 7};
    // The colour argument is 0xRRGGBB: 0xFF0000 is drawn with a pen of QColor(255, 0, 0).
    const int power = PlotXY(p, g, x, y, 3, 0xFF0000);
    SetPlotAttribute(p, g, power, PlotAttr::Name, std::string("Power 1"));
    // This plot is hidden in the model but still gets a graph in the view, drawn invisible, until
    // it is deleted.
    const int hidden = PlotY(p, g, y, 2, 0x00FF00);
    SetPlotAttribute(p, g, hidden, PlotAttr::Visible, 0);
    SetAxisScalingMode(p, g, VAL_LEFT_YAXIS, VAL_MANUAL, 0, 10);
    SetCtrlAttribute(p, g, Attr::LegendVisible, 1);
    pump();

    auto* view = qobject_cast<GraphView*>(fe().ctrlWidget(p, g));
    ASSERT_NE(view, nullptr);
    QCPGraph* drawn = view->plotGraph(power);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->data()->size(), 3);
    EXPECT_EQ(drawn->name(), QStringLiteral("Power 1"));
    EXPECT_EQ(drawn->pen().color(), QColor(0xFF, 0, 0));
    ASSERT_NE(view->plotGraph(hidden), nullptr);
    EXPECT_FALSE(view->plotGraph(hidden)->visible());
    EXPECT_TRUE(view->legend->visible());
    EXPECT_EQ(view->yAxis->range(), QCPRange(0, 10));
    // Automatic x: the visible plot's extent.
    EXPECT_EQ(view->xAxis->range(), QCPRange(0, 2.5));

    // Appended points are added to what is drawn; a deleted plot goes.
    const double ax[] = {3, 4}, ay[] = {8, 9};
    // Appending 3 and 4 extends the same QCPGraph to five points. With the hidden plot deleted,
    // one graph is left and the automatic x range grows to 0..4.
    appendPlotPoints(p, g, power, ax, ay, 2);
    DeleteGraphPlot(p, g, hidden);
    pump();
    EXPECT_EQ(drawn->data()->size(), 5);
    EXPECT_EQ((drawn->data()->constEnd() - 1)->key, 4);
    EXPECT_EQ(view->plotGraph(hidden), nullptr);
    EXPECT_EQ(view->graphCount(), 1);
    EXPECT_EQ(view->xAxis->range(), QCPRange(0, 4));
}

// A worker thread appends 3000 single points while the GUI thread only waits; afterReplot counts
// how often the view was redrawn.
TEST_F(QtGraph, AppendsFromAWorkerAreDrawnAtMostOncePerFrame) {
    const int p = shownPanel();
    const int g = NewCtrl(p, CtrlKind::Graph, "Chart", 20, 20);
    const int plot = PlotY(p, g, nullptr, 0, 0xFFFF00);
    pump();
    auto* view = qobject_cast<GraphView*>(fe().ctrlWidget(p, g));
    ASSERT_NE(view, nullptr);
    std::atomic<int> replots{0};
    QObject::connect(view, &QCustomPlot::afterReplot, view, [&] { ++replots; });

    constexpr int kAppends = 3000;
    QElapsedTimer clock;
    clock.start();
    std::thread worker([&] {
        for (int i = 0; i < kAppends; ++i) {
            const double x = i, y = i % 17;
            appendPlotPoints(p, g, plot, &x, &y, 1);
        }
    });
    // Polls for up to 60 s until every appended point is in the drawn graph; the worker is joined
    // only afterwards, so it runs while the event loop turns.
    const bool all = waitFor(
        [&] {
            QCPGraph* drawn = view->plotGraph(plot);
            return drawn && drawn->data()->size() == kAppends;
        },
        60000);
    worker.join();
    // Gives any redraw still pending from the last append time to happen before the elapsed time
    // is taken and the count is checked.
    QTest::qWait(2 * PanelRenderer::kFrameMs);  // a last queued replot
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(all);
    EXPECT_GE(replots.load(), 1);
    // One drawing per frame at most (plus the one that may be under way).
    EXPECT_LE(replots.load(), elapsed / PanelRenderer::kFrameMs + 2)
        << replots.load() << " replots in " << elapsed << " ms";
    // The frame bound allows, for example, 52 replots in 50 frames' time; this second bound
    // requires fewer than 300 replots, one per ten appends, whatever the frame length is.
    EXPECT_LT(replots.load(), kAppends / 10);
}

// A strip chart showing ten minutes moves by a pixel every second or so:
// new readings are drawn at most every kMaxDataFrameMs, and the last one is
// drawn too, never left waiting.
TEST_F(QtGraph, ATimeAxisOfMinutesDrawsNewDataAtMostOncePerPixelOfTime) {
    const int p = shownPanel();
    const int g = NewCtrl(p, CtrlKind::Graph, "Chart", 20, 20);
    // Time format with a zero offset and a manual window of 0..600 s. With this window, the view's
    // data frame is expected to be exactly kMaxDataFrameMs.
    setAxisTimeFormat(p, g, VAL_XAXIS, true, 0);
    SetAxisScalingMode(p, g, VAL_XAXIS, VAL_MANUAL, 0, 600);
    const int plot = PlotY(p, g, nullptr, 0, 0xFFFF00);
    pump();
    auto* view = qobject_cast<GraphView*>(fe().ctrlWidget(p, g));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->dataFrameMs(), GraphView::kMaxDataFrameMs);
    std::atomic<int> replots{0};
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> lastReplot{0};
    // Records the count and the time of each redraw, so the last one can be compared with the time
    // of the last append.
    QObject::connect(view, &QCustomPlot::afterReplot, view, [&] {
        ++replots;
        lastReplot.store(clock.elapsed());
    });
    constexpr int kReadings = 100;
    std::atomic<qint64> lastAppend{0};
    // 100 readings 10 ms apart, with x 0.01 s apart, so the run takes about 1 s of wall time and
    // covers x 0..0.99.
    std::thread worker([&] {
        for (int i = 0; i < kReadings; ++i) {
            const double x = i * 0.01, y = i % 7;
            appendPlotPoints(p, g, plot, &x, &y, 1);
            lastAppend.store(clock.elapsed());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const bool all = waitFor(
        [&] {
            QCPGraph* drawn = view->plotGraph(plot);
            return drawn && drawn->data()->size() == kReadings;
        },
        60000);
    worker.join();
    // Three data frames leave room for the trailing redraw of the last reading before the checks
    // are made.
    QTest::qWait(3 * GraphView::kMaxDataFrameMs);
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(all);
    EXPECT_LE(replots.load(), elapsed / GraphView::kMaxDataFrameMs + 2)
        << replots.load() << " replots in " << elapsed << " ms";
    // The last redraw came no earlier than the last append, so the final reading was drawn rather
    // than held back by the frame limit.
    EXPECT_GE(lastReplot.load(), lastAppend.load());
}

// A strip chart's time axis counts from its first reading (the offset, a
// clock reading): its ticks fall on round times from there (1, 2, 5, 10, 15,
// 30 s, 1, 2, 5, 10, 15, 30 min, 1 h ...), as many as fit side by side.
TEST_F(QtGraph, ATimeAxisTicksOnRoundTimesFromItsOffset) {
    const int p = shownPanel(800, 400);
    const int g = NewCtrl(p, CtrlKind::Graph, "Chart", 10, 10);
    SetCtrlAttribute(p, g, Attr::Height, 240);
    pump();
    auto* view = qobject_cast<GraphView*>(fe().ctrlWidget(p, g));
    ASSERT_NE(view, nullptr);
    const std::vector<double> roundSteps = {1,   2,   5,   10,  15,   30,  60,
                                            120, 300, 600, 900, 1800, 3600};
    // Rounds to whole seconds and formats as hh:mm:ss: 3725 gives 01:02:05 and 59.9999 gives
    // 00:01:00.
    const auto hms = [](double seconds) {
        const auto s = static_cast<long long>(std::llround(seconds));
        return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    };
    struct Case {
        const char* what;
        int width;
        double offset, from, to;  // the shown window, seconds from the offset
        int fewest;
    } cases[] = {
        {"10 s", 640, 0, 0, 10, 4},
        {"2 min", 640, 1000.37, 0, 120, 4},
        {"10 min", 640, 12345.678, 0, 600, 4},
        {"1 h", 640, 7.25, 0, 3600, 4},
        {"5 min, not from the start", 640, 98765.4321, 37.3, 337.3, 4},
        {"10 min on a narrow chart", 260, 12345.678, 0, 600, 2},
    };
    // Each case sets the width, the offset and a manual window from offset + from to offset + to,
    // so the axis shows from..to seconds after the offset. For example, the 2 min case shows
    // 1000.37..1120.37, and its ticks must be multiples of the step counted from 1000.37, not from
    // zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetCtrlAttribute(p, g, Attr::Width, c.width);
        setAxisTimeFormat(p, g, VAL_XAXIS, true, c.offset);
        SetAxisScalingMode(p, g, VAL_XAXIS, VAL_MANUAL, c.offset + c.from, c.offset + c.to);
        pump();
        ASSERT_EQ(view->width(), c.width);
        // An immediate replot lays the axis out, so tickVector and tickVectorLabels hold this
        // case's ticks when they are read.
        view->replot(QCustomPlot::rpImmediateRefresh);
        const QVector<double> ticks = view->xAxis->tickVector();
        const QVector<QString> labels = view->xAxis->tickVectorLabels();
        // Requires at least fewest ticks (4, or 2 on the 260 px chart) and at most 8; the minimum
        // of two also guarantees ticks[1] exists for the step.
        ASSERT_GE(ticks.size(), c.fewest);
        ASSERT_LE(ticks.size(), 8);
        ASSERT_EQ(labels.size(), ticks.size());
        const double step = ticks[1] - ticks[0];
        EXPECT_TRUE(std::any_of(roundSteps.begin(), roundSteps.end(),
                                [&](double r) { return std::abs(step - r) < 1e-6; }))
            << "step " << step;
        // Labels side by side, never over one another.
        const QFontMetrics fm(view->xAxis->tickLabelFont());
        int widest = 0;
        for (const QString& l : labels) widest = std::max(widest, fm.horizontalAdvance(l));
        // The pixel distance between neighbouring ticks must exceed the widest label's advance, so
        // no two labels can overlap.
        EXPECT_GT(view->xAxis->coordToPixel(ticks[1]) - view->xAxis->coordToPixel(ticks[0]),
                  widest);
        for (int k = 0; k < ticks.size(); ++k) {
            SCOPED_TRACE(k);
            // Each tick, taken as seconds after the offset, lies in the window, is a whole
            // multiple of the step and is labelled with that time; for example, a tick 120 s after
            // 1000.37 reads 00:02:00.
            const double since = ticks[k] - c.offset;
            EXPECT_GE(since, c.from - 1e-6);
            EXPECT_LE(since, c.to + 1e-6);
            EXPECT_NEAR(since / step, std::round(since / step), 1e-6) << since;
            if (k > 0) {
                EXPECT_NEAR(ticks[k] - ticks[k - 1], step, 1e-6);
            }
            EXPECT_EQ(labels[k].toStdString(), hms(since).toStdString());
        }
    }
}

TEST_F(QtGraph, PointsDroppedFromTheFrontLeaveTheDrawingToo) {
    const int p = shownPanel();
    const int g = NewCtrl(p, CtrlKind::Graph, "Chart", 20, 20);
    pump();
    auto* view = qobject_cast<GraphView*>(fe().ctrlWidget(p, g));
    ASSERT_NE(view, nullptr);
    // y = 10 x; the view draws `x`, then the plot takes `before`, drops
    // `drop` and takes `then` before the view looks again.
    struct Case {
        const char* what;
        std::vector<double> x, before;
        std::size_t drop;
        std::vector<double> then;
    } cases[] = {
        {"a few", {0, 1, 2, 3, 4}, {}, 2, {}},
        {"with new points", {0, 1, 2, 3, 4}, {}, 3, {5, 6}},
        {"all, then new points", {0, 1, 2}, {}, 3, {7, 8}},
        {"more than the view drew", {0, 1, 2}, {2.5}, 4, {3, 4, 5}},
        {"equal keys at the cut", {0, 1, 1, 1, 2}, {}, 2, {3}},
    };
    // Appends one point at a time with y = 10 x, so every point arrives as a separate append.
    const auto append = [&](int plot, const std::vector<double>& xs) {
        for (double x : xs) {
            const double y = 10 * x;
            appendPlotPoints(p, g, plot, &x, &y, 1);
        }
    };
    // Each case uses a fresh plot that is drawn once and then changed with no pump in between, so
    // the view sees the earlier appends, the drop and the later appends all at once.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> y;
        for (double x : c.x) y.push_back(10 * x);
        const int plot = PlotXY(p, g, c.x.data(), y.data(), c.x.size(), 0xFFFF00);
        pump();
        QCPGraph* drawn = view->plotGraph(plot);
        ASSERT_NE(drawn, nullptr);
        ASSERT_EQ(drawn->data()->size(), static_cast<int>(c.x.size()));
        append(plot, c.before);
        // The drop counts points from the front, and a negative result fails the case here.
        ASSERT_GE(dropGraphPlotFront(p, g, plot, c.drop), 0);
        append(plot, c.then);
        pump();
        EXPECT_EQ(view->plotGraph(plot), drawn);  // the same graph, not a new one
        // With equal keys, dropping 2 from {0, 1, 1, 1, 2} keeps {1, 1, 2} and then 3 is added.
        // The cut falls between points with key 1, so cutting by key instead of by count would
        // lose the two 1s that are kept.
        EXPECT_EQ(drawnPoints(drawn), modelPoints(p, g, plot));
        // In the case "more than the view drew": 3 + 1 - 4 + 3 = 3 points, and the 2.5 is dropped
        // without ever having been drawn.
        EXPECT_EQ(modelPoints(p, g, plot).size(),
                  c.x.size() + c.before.size() - c.drop + c.then.size());
        // Deleted so that each case's plot is the only one on the graph.
        DeleteGraphPlot(p, g, plot);
    }
}

TEST_F(QtGraph, ASlidingWindowFromAWorkerIsDrawnAsTheModelHoldsIt) {
    const int p = shownPanel();
    const int g = NewCtrl(p, CtrlKind::Graph, "Chart", 20, 20);
    const int plot = PlotY(p, g, nullptr, 0, 0xFFFF00);
    pump();
    auto* view = qobject_cast<GraphView*>(fe().ctrlWidget(p, g));
    ASSERT_NE(view, nullptr);
    QCPGraph* drawn = view->plotGraph(plot);
    ASSERT_NE(drawn, nullptr);

    // From reading 200 on, each append is followed by a drop from the front, so after every drop
    // the model holds 200 points and it ends with x 2800..2999.
    constexpr int kReadings = 3000, kWindow = 200;
    std::thread worker([&] {
        for (int i = 0; i < kReadings; ++i) {
            const double x = i, y = i % 13;
            appendPlotPoints(p, g, plot, &x, &y, 1);
            if (i >= kWindow) dropGraphPlotFront(p, g, plot, 1);
        }
    });
    // Polls for up to 60 s for a drawing of 200 points ending at key 2999, which is the worker's
    // final state.
    const bool done = waitFor(
        [&] {
            return drawn->data()->size() == kWindow &&
                   (drawn->data()->constEnd() - 1)->key == kReadings - 1;
        },
        60000);
    worker.join();
    ASSERT_TRUE(done);
    pump();
    EXPECT_EQ(view->plotGraph(plot), drawn);
    const Points model = modelPoints(p, g, plot);
    ASSERT_EQ(model.size(), static_cast<std::size_t>(kWindow));
    // 3000 - 200 = 2800 is the first x left after 2800 single drops.
    EXPECT_EQ(model.front().first, kReadings - kWindow);
    EXPECT_EQ(drawnPoints(drawn), model);
    // The axis follows the window, not the points dropped from it.
    EXPECT_EQ(view->xAxis->range(), QCPRange(kReadings - kWindow, kReadings - 1));
}

// The map's cut graphs plot in colour 10 (almost black); on the default black
// plot area that curve must still be seen, and on a white one keep its colour.
TEST_F(QtGraph, ACurveInThePlotAreasColourStandsOutFromIt) {
    const int p = shownPanel();
    const int g = NewCtrl(p, CtrlKind::Graph, "Cut", 20, 20);
    const double x[] = {0, 1, 2}, y[] = {1, 3, 2};
    // Colour 10 is 0x00000A, that is QColor(0, 0, 10), almost the colour of the black plot area.
    const int cut = PlotXY(p, g, x, y, 3, 10);
    const int red = PlotXY(p, g, x, y, 3, 0xFF0000);
    pump();
    auto* view = qobject_cast<GraphView*>(fe().ctrlWidget(p, g));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->plotGraph(cut), nullptr);
    struct Case {
        int area;
        QColor cut, red;
    };
    // In order: with the area left at its default (-1 sets nothing), the cut is drawn white; a
    // white area leaves the cut as (0, 0, 10); a red area turns the red plot black and leaves the
    // cut as it is; a black area turns the cut white again. Each area colour stays until the next
    // case sets another.
    for (const Case& c : {Case{-1, Qt::white, QColor(0xFF, 0, 0)},
                          Case{0xFFFFFF, QColor(0, 0, 10), QColor(0xFF, 0, 0)},
                          Case{0xFF0000, QColor(0, 0, 10), Qt::black},
                          Case{0x000000, Qt::white, QColor(0xFF, 0, 0)}}) {
        SCOPED_TRACE(c.area);
        if (c.area >= 0) setPlotAreaColor(p, g, c.area);
        pump();
        EXPECT_EQ(view->plotGraph(cut)->pen().color(), c.cut);
        EXPECT_EQ(view->plotGraph(red)->pen().color(), c.red);
    }
}

TEST_F(QtGraph, AColourMapPlotItsCaptionsAndPlotAreaAreDrawn) {
    const int p = shownPanel();
    const int g = NewCtrl(p, CtrlKind::Graph, "Map", 20, 20);
    SetCtrlAttribute(p, g, Attr::Width, 400);
    SetCtrlAttribute(p, g, Attr::Height, 300);
    ColourScale scale;  // banded: a value takes its lower stop's colour
    ASSERT_TRUE(scale.setStops({{0, 0x0000FF}, {50, 0x00FF00}, {100, 0xFF0000}}));
    scale.setBlend(ColourBlend::Banded);
    // 3 x 2 cells over x 0..20 and y 0..10, x major.
    const int map =
        plotColourMap(p, g, makeColourMap(3, 2, 0, 20, 0, 10, {0, 0, 60, 60, 100, 100}, scale));
    // With x major, each x column's two values are consecutive, so the columns hold 0, 0, then 60,
    // 60, then 100, 100, and cell(1, 1) is 60.
    ASSERT_GT(map, 0);
    setAxisCaption(p, g, VAL_XAXIS, "X [mm]");
    setAxisCaption(p, g, VAL_LEFT_YAXIS, "Y[mm]");
    setPlotAreaColor(p, g, 0xFFFFFF);
    pump();
    auto* view = qobject_cast<GraphView*>(fe().ctrlWidget(p, g));
    ASSERT_NE(view, nullptr);
    QCPColorMap* drawn = view->plotColourMap(map);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->data()->keySize(), 3);
    EXPECT_EQ(drawn->data()->valueSize(), 2);
    EXPECT_EQ(drawn->data()->cell(1, 1), 60);
    EXPECT_EQ(drawn->dataRange(), QCPRange(0, 100));  // the scale's stops
    EXPECT_EQ(view->xAxis->label(), QStringLiteral("X [mm]"));
    EXPECT_EQ(view->yAxis->label(), QStringLiteral("Y[mm]"));

    // The picture: each cell's centre in its band's colour.
    auto colourAt = [&](double x, double y) {
        // Replots and renders to a pixmap on every call, so each colour read reflects the latest
        // model change.
        view->replot();
        const QImage image = view->toPixmap().toImage();
        return image.pixelColor(static_cast<int>(view->xAxis->coordToPixel(x)),
                                static_cast<int>(view->yAxis->coordToPixel(y)));
    };
    // Banded, so each value takes its lower stop's colour: 0 is blue, 60 is green because 50 is
    // its lower stop, and 100 is red at its own stop.
    EXPECT_EQ(colourAt(0.5, 2), QColor(0, 0, 0xFF));
    EXPECT_EQ(colourAt(10, 8), QColor(0, 0xFF, 0));
    EXPECT_EQ(colourAt(19.5, 2), QColor(0xFF, 0, 0));

    // Replaced in place: the same handle, a new grid; hidden, the plot area
    // shows through.
    std::thread([&] {
        // The replacement and the hiding come from a worker thread, so the view takes them up
        // later, and the 1 x 1 grid is polled for.
        replacePlot(p, g, map, makeColourMap(1, 1, 0, 20, 0, 10, {100}, scale));
        SetPlotAttribute(p, g, map, PlotAttr::Visible, 0);
    }).join();
    ASSERT_TRUE(waitFor([&] {
        return view->plotColourMap(map) && view->plotColourMap(map)->data()->keySize() == 1;
    }));
    // After the replacement there is still one plot, with the same handle.
    EXPECT_EQ(graphPlotIds(p, g), std::vector<int>{map});
    EXPECT_FALSE(view->plotColourMap(map)->visible());
    // With the map hidden, the white plot area set earlier shows through.
    EXPECT_EQ(colourAt(5, 5), QColor(0xFF, 0xFF, 0xFF));
}

TEST_F(QtGraph, AConstantTraceIsDrawnInsideTheFrameAndAPlaceholderIsNoTitle) {
    const int p = shownPanel();
    const int g = NewCtrl(p, CtrlKind::Graph, "AAA", 40, 20);
    const int titled = NewCtrl(p, CtrlKind::Graph, "Const X", 40, 330);
    for (int c : {g, titled}) {
        SetCtrlAttribute(p, c, Attr::Width, 300);
        SetCtrlAttribute(p, c, Attr::Height, 200);
    }
    // Two steady readings, as a strip chart of an idle controller shows.
    const double x[] = {0, 10, 20}, low[] = {0, 0, 0}, high[] = {312, 312, 312};
    const int a = PlotXY(p, g, x, low, 3, 0xFF0000);
    const int b = PlotXY(p, g, x, high, 3, 0x00FF00);
    setAxisCaption(p, g, VAL_XAXIS, "Time since start (h:mm:ss)");
    setAxisCaption(p, g, VAL_LEFT_YAXIS, "DAC / Light Sensor");
    pump();
    auto* view = qobject_cast<GraphView*>(fe().ctrlWidget(p, g));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->plotGraph(a) && view->plotGraph(b));
    // The model's range, room included, is the one drawn.
    int mode = 0;
    double lo = 0, hi = 0;
    // The model's y range for the flat traces at 0 and 312 is read back. The view must draw
    // exactly that range, and the range must reach past both values so that neither trace lies on
    // the frame.
    GetAxisScalingMode(p, g, VAL_LEFT_YAXIS, mode, lo, hi);
    EXPECT_EQ(view->yAxis->range(), QCPRange(lo, hi));
    EXPECT_LT(lo, 0);
    EXPECT_GT(hi, 312);
    EXPECT_EQ(view->xAxis->label(), QStringLiteral("Time since start (h:mm:ss)"));
    EXPECT_EQ(view->yAxis->label(), QStringLiteral("DAC / Light Sensor"));

    // In the picture each trace lies inside the plot area, clear of its
    // top and bottom edges.
    view->replot();
    const QImage image = view->toPixmap().toImage();
    const QRect area = view->axisRect()->rect();
    // Scans the column at the plot area's centre for pixels of each trace's exact colour. Every
    // such row must be more than 2 px inside the area's top and bottom, and at least one must
    // exist.
    for (const QColor& colour : {QColor(0xFF, 0, 0), QColor(0, 0xFF, 0)}) {
        SCOPED_TRACE(colour.name().toStdString());
        int rows = 0;
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(area.center().x(), y) != colour) continue;
            ++rows;
            EXPECT_GT(y, area.top() + 2);
            EXPECT_LT(y, area.bottom() - 2);
        }
        EXPECT_GT(rows, 0);
    }

    // "AAA" is left in the model but not shown above the graph; a real
    // label is.
    std::string label;
    // The model keeps the label as it was set; only the label widget's visibility differs between
    // "AAA" and "Const X".
    GetCtrlAttribute(p, g, Attr::Label, label);
    EXPECT_EQ(label, "AAA");
    ASSERT_NE(fe().ctrlLabel(p, g), nullptr);
    EXPECT_FALSE(fe().ctrlLabel(p, g)->isVisible());
    ASSERT_NE(fe().ctrlLabel(p, titled), nullptr);
    EXPECT_TRUE(fe().ctrlLabel(p, titled)->isVisible());
    // Setting a real label makes the same label widget visible.
    SetCtrlAttribute(p, g, Attr::Label, std::string("Readings"));
    pump();
    EXPECT_TRUE(fe().ctrlLabel(p, g)->isVisible());
}

// Returns a cell's display text, or for any other role the colour name of the QBrush it holds (for
// example #2300a0 for a background of 0x2300A0), so both kinds can be compared as strings.
QString shown(const TableView* view, int row, int column, int role = Qt::DisplayRole) {
    const QVariant v = view->model()->data(view->model()->index(row, column), role);
    return role == Qt::DisplayRole ? v.toString() : v.value<QBrush>().color().name();
}

TEST_F(QtGraph, TableCellsAndColoursAreDrawn) {
    const int p = shownPanel();
    const int t = NewCtrl(p, CtrlKind::Table, "Cells", 20, 20);
    SetCtrlAttribute(p, t, Attr::Width, 400);
    SetCtrlAttribute(p, t, Attr::Height, 300);
    InsertTableColumns(p, t, -1, 2);
    InsertTableRows(p, t, -1, 2);
    pump();
    auto* view = qobject_cast<TableView*>(fe().ctrlWidget(p, t));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->columnCount(), 2);

    // The changes come from a worker thread; the third row appearing shows the view has taken them
    // in.
    std::thread([&] {
        // Cell addresses are 1-based here: cell (1, 1) is the view's index (0, 0), and (2, 2) is
        // (1, 1).
        SetTableCellVal(p, t, 1, 1, 0.25);
        SetTableCellVal(p, t, 2, 2, std::string("<b>x</b>"));
        SetTableCellAttribute(p, t, 1, 1, CellAttr::BackColor, 0x2300A0);
        SetTableCellAttribute(p, t, 1, 1, CellAttr::TextColor, 0xFFFF00);
        InsertTableRows(p, t, -1, 1);
        setTableLabels(p, t, {"x=0", "x=1", "x=2"}, {"y=0", "y=5"});
    }).join();
    ASSERT_TRUE(waitFor([&] { return view->model()->rowCount() == 3; }));
    pump();
    EXPECT_EQ(shown(view, 0, 0), QStringLiteral("0.25"));
    EXPECT_EQ(shown(view, 0, 0, Qt::BackgroundRole), QColor(0x23, 0x00, 0xA0).name());
    EXPECT_EQ(shown(view, 1, 1), QStringLiteral("<b>x</b>"));  // shown as written
    EXPECT_EQ(shown(view, 2, 0), QString());
    // Row labels go to the vertical header and column labels to the horizontal one: row 2 reads
    // x=2 and column 1 reads y=5.
    EXPECT_EQ(view->model()->headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), "x=2");
    EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "y=5");

    // What the window shows: the cell's background, its text in its colour,
    // and the plain cell in neither.
    const QImage image = view->viewport()->grab().toImage();
    const QRect cell = view->visualRect(view->model()->index(0, 0));
    ASSERT_TRUE(cell.isValid());
    // Reads a point 2 px inside the cell's corner for the background colour, then searches the
    // whole cell for a pixel of the yellow text.
    EXPECT_EQ(image.pixelColor(cell.left() + 2, cell.top() + 2), QColor(0x23, 0x00, 0xA0));
    bool textDrawn = false;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            textDrawn = textDrawn || image.pixelColor(x, y) == QColor(0xFF, 0xFF, 0x00);
    EXPECT_TRUE(textDrawn);
    const QRect plain = view->visualRect(view->model()->index(2, 1));
    // Row 2, column 1 has no colour set, so its background must differ from the coloured cell's.
    EXPECT_NE(image.pixelColor(plain.left() + 2, plain.top() + 2), QColor(0x23, 0x00, 0xA0));

    // A format for the numbers is drawn as set.
    setTableNumberFormat(p, t, {TableNumberFormat::Style::Fixed, 3});
    // Fixed with 3 digits turns 0.25 into 0.250; it is polled because the format reaches the view
    // later.
    ASSERT_TRUE(waitFor([&] { return shown(view, 0, 0) == QStringLiteral("0.250"); }));
}

TEST_F(QtGraph, ALargeTableIsShownWhereverItIsScrolled) {
    const int p = shownPanel();
    const int t = NewCtrl(p, CtrlKind::Table, "Map", 20, 20);
    constexpr int n = 1001;
    TableContent c;
    // The 1001 x 1001 content is filled apart from the panel and published in one step; each step
    // is expected to return 0.
    ASSERT_EQ(c.resize(n, n), 0);
    std::vector<double> values(static_cast<std::size_t>(n) * n);
    std::vector<int> colours(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<double>(i);
        // Odd indices are green and even ones blue; the values count from 0 in the order
        // setNumbers takes them, starting at cell (1, 1).
        colours[i] = static_cast<int>(i % 2 ? 0x00FF00 : 0x0000FF);
    }
    ASSERT_EQ(c.setNumbers(1, 1, n, n, values.data()), 0);
    ASSERT_EQ(c.setColors(CellAttr::BackColor, 1, 1, n, n, colours.data()), 0);
    ASSERT_EQ(publishTable(p, t, std::move(c)), 0);
    pump();
    auto* view = qobject_cast<TableView*>(fe().ctrlWidget(p, t));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([&] { return view->model()->rowCount() == n; }));
    const QModelIndex last = view->model()->index(n - 1, n - 1);
    // Scrolling to the far corner checks that cells there are given text and painted, not only
    // those in the first screenful.
    view->scrollTo(last);
    pump();
    // The last value is 1001 * 1001 - 1 = 1002000.
    EXPECT_EQ(shown(view, n - 1, n - 1), QString::number(n * n - 1));
    const QRect cell = view->visualRect(last);
    ASSERT_TRUE(view->viewport()->rect().intersects(cell));
    const QImage image = view->viewport()->grab().toImage();
    // Cell 1001 x 1001 has an even index: blue.
    EXPECT_EQ(image.pixelColor(cell.left() + 2, cell.top() + 2), QColor(0, 0, 0xFF));
}

}  // namespace
}  // namespace hlc::ui::testing
