// Graph and table controls of the panel model: plots as shared chunks,
// axes, cursors, cells; appends from a worker while snapshots are taken.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "platform/ui.h"

using namespace hlc::ui;

namespace {

class UiGraph : public ::testing::Test {
protected:
    // Each test starts from an emptied model with no observer, so handles and change counts from
    // an earlier test cannot leak in; the fixture makes one panel holding a graph, a table and a
    // numeric control.
    void SetUp() override {
        resetModel();
        setObserver(nullptr);
        panel = NewPanel(0, "Graphs", 0, 0, 300, 400);
        ASSERT_GE(panel, 1);
        graph = NewCtrl(panel, CtrlKind::Graph, "G", 0, 0);
        table = NewCtrl(panel, CtrlKind::Table, "T", 0, 0);
        numeric = NewCtrl(panel, CtrlKind::Numeric, "N", 0, 0);
        ASSERT_GE(graph, 1);
        ASSERT_GE(table, 1);
    }
    // The observer is cleared before the reset, so resetting the model is not reported to a
    // callback that captured a test's local vector.
    void TearDown() override {
        setObserver(nullptr);
        resetModel();
    }
    // Takes the graph's current published snapshot; a failed call only records a non-fatal failure
    // and returns whatever pointer was left, so callers dereference it on the assumption that it
    // succeeded.
    std::shared_ptr<const GraphSnapshot> snap() {
        std::shared_ptr<const GraphSnapshot> g;
        EXPECT_TRUE(snapshotGraph(panel, graph, g));
        return g;
    }
    int panel = 0, graph = 0, table = 0, numeric = 0;
};

TEST_F(UiGraph, PlotsKeepTheirPointsAndAttributes) {
    const double x[] = {1, 2, 3}, y[] = {10, 20, 15};
    // PlotXY takes separate x and y arrays; PlotY further down takes only y and uses each point's
    // index as its x.
    const int a = PlotXY(panel, graph, x, y, 3, 0xFF0000);
    const int b = PlotY(panel, graph, y, 3, 0x00FF00, PlotStyle::Scatter);
    ASSERT_GE(a, 1);
    // Handles grow with each new plot, so the second plot's handle is above the first.
    ASSERT_GT(b, a);
    EXPECT_EQ(SetPlotAttribute(panel, graph, a, PlotAttr::Name, std::string("Power 1")), 0);

    auto g = snap();
    ASSERT_EQ(g->plots.size(), 2u);
    const PlotSnapshot& pa = *g->find(a);
    EXPECT_EQ(pa.name, "Power 1");
    EXPECT_EQ(pa.color, 0xFF0000);
    EXPECT_EQ(pa.count, 3u);
    double lx = 0, ly = 0;
    // last() reports the final point and returns true only when the plot holds at least one point.
    ASSERT_TRUE(pa.last(lx, ly));
    EXPECT_EQ(lx, 3);
    EXPECT_EQ(ly, 15);
    const PlotSnapshot& pb = *g->find(b);
    EXPECT_EQ(pb.style, PlotStyle::Scatter);
    pb.point(2, lx, ly);  // PlotY: x is the index
    EXPECT_EQ(lx, 2);
    EXPECT_EQ(ly, 15);

    int v = 0;
    EXPECT_EQ(GetPlotAttribute(panel, graph, b, PlotAttr::PointCount, v), 0);
    EXPECT_EQ(v, 3);
    // PointCount can be read but not set, which gives an attribute error; a style of 99 is a known
    // attribute with a value out of range, which gives a value error.
    EXPECT_EQ(SetPlotAttribute(panel, graph, b, PlotAttr::PointCount, 7), UIE_InvalidAttribute);
    EXPECT_EQ(SetPlotAttribute(panel, graph, b, PlotAttr::Style, 99), UIE_InvalidValue);
    EXPECT_EQ(SetPlotAttribute(panel, graph, b, PlotAttr::Visible, 0), 0);
    EXPECT_EQ(GetPlotAttribute(panel, graph, b, PlotAttr::Visible, v), 0);
    EXPECT_EQ(v, 0);

    EXPECT_EQ(DeleteGraphPlot(panel, graph, a), 0);
    EXPECT_EQ(graphPlotIds(panel, graph), std::vector<int>{b});
    EXPECT_EQ(DeleteGraphPlot(panel, graph, a), UIE_InvalidValue);  // already gone
    // VAL_ALL_PLOTS removes every remaining plot in one call, here only plot b.
    EXPECT_EQ(DeleteGraphPlot(panel, graph, VAL_ALL_PLOTS), 0);
    int n = -1;
    EXPECT_EQ(getNumGraphPlots(panel, graph, n), 0);
    EXPECT_EQ(n, 0);
    // The snapshot taken before keeps what it saw.
    EXPECT_EQ(g->plots.size(), 2u);
    // A new plot never reuses a deleted plot's handle.
    EXPECT_GT(PlotY(panel, graph, y, 3, 0), b);
}

TEST_F(UiGraph, WrongKindsAndHandlesAreErrors) {
    const double y[] = {1};
    // Every call in the table runs once while the array is being built, in the order listed; the
    // loop only compares the stored results, and the case index in the message identifies a
    // failing row.
    struct Case {
        int result, expected;
    } cases[] = {
        {PlotY(panel, numeric, y, 1, 0), UIE_InvalidControlType},
        {PlotY(panel, 999, y, 1, 0), UIE_InvalidControl},
        {PlotY(999, graph, y, 1, 0), UIE_InvalidPanel},
        {PlotXY(panel, graph, nullptr, y, 1, 0), UIE_InvalidValue},
        {appendPlotPoints(panel, graph, 42, y, y, 1), UIE_InvalidValue},
        {dropGraphPlotFront(panel, graph, 42, 1), UIE_InvalidValue},
        {dropGraphPlotFront(panel, numeric, 1, 1), UIE_InvalidControlType},
        {SetPlotAttribute(panel, graph, 42, PlotAttr::Color, 0), UIE_InvalidValue},
        {InsertTableRows(panel, graph, -1, 1), UIE_InvalidControlType},
        {SetTableCellVal(panel, numeric, 1, 1, 1.0), UIE_InvalidControlType},
        {SetAxisScalingMode(panel, graph, 7, VAL_MANUAL, 0, 1), UIE_InvalidValue},
        {SetAxisScalingMode(panel, graph, VAL_XAXIS, VAL_MANUAL, 5, 5), UIE_InvalidValue},
        {SetAxisScalingMode(panel, graph, VAL_XAXIS, 3, 0, 1), UIE_InvalidValue},
        {SetGraphCursor(panel, graph, 0, 0, 0), UIE_InvalidValue},
        {SetGraphCursor(panel, graph, kMaxGraphCursors + 1, 0, 0), UIE_InvalidValue},
        {SetCtrlAttribute(panel, numeric, Attr::LegendVisible, 1), UIE_InvalidAttribute},
    };
    // The rows cover, in turn, a control of the wrong kind, an unknown control or panel, a missing
    // x array, plot 42 which does not exist, an axis number out of range, equal manual bounds, an
    // unknown scaling mode, cursor numbers outside 1 to kMaxGraphCursors, and a graph-only
    // attribute on a numeric.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].result, cases[i].expected) << "case " << i;
}

TEST_F(UiGraph, SnapshotsSharePointsAndAppendsMakeNewChunks) {
    std::vector<double> x0{0, 1}, y0{5, 6};
    PlotChunkPtr given = makePlotChunk(x0, y0);
    // The chunk is handed over as a shared pointer, and the test then checks that the snapshot
    // holds the same pointer.
    const int p = plotSharedChunk(panel, graph, given, 0xFFFFFF);
    ASSERT_GE(p, 1);
    auto before = snap();
    EXPECT_EQ(before->find(p)->chunks.front(), given);  // published, not copied
    // Two snapshots with no edit between them are the same object, so a reader can tell that
    // nothing changed by comparing pointers.
    EXPECT_EQ(snap(), before);                          // nothing changed: the same content object

    // Appending in chunks: every snapshot sees a consistent prefix.
    std::size_t total = 2;
    // Appends of 1 to 7 points, cycling: 42 full cycles of 28 points plus 1 to 6 in the last 6
    // calls give 1197 points, so with the first 2 the total is 1199.
    for (int i = 0; i < 300; ++i) {
        const int k = 1 + i % 7;
        std::vector<double> xs, ys;
        for (int j = 0; j < k; ++j) {
            xs.push_back(static_cast<double>(total));
            ys.push_back(static_cast<double>(total) * 2);
            ++total;
        }
        // Each append adds x equal to the point's index and y twice that, so any index can be
        // checked against its expected value without storing the data.
        ASSERT_EQ(appendPlotPoints(panel, graph, p, xs.data(), ys.data(), xs.size()), 0);
    }
    auto after = snap();
    const PlotSnapshot& ps = *after->find(p);
    ASSERT_EQ(ps.count, total);
    // Merged as it grew: few chunks, and the points in order.
    EXPECT_LE(ps.chunks.size(), 12u);
    // A stride of 37 samples about 33 points spread over every chunk boundary region without
    // checking all 1199.
    for (std::size_t i = 2; i < total; i += 37) {
        double x = 0, y = 0;
        ps.point(i, x, y);
        EXPECT_EQ(x, static_cast<double>(i));
        EXPECT_EQ(y, static_cast<double>(i) * 2);
    }
    // The old snapshot and the caller's chunk did not move.
    EXPECT_EQ(before->find(p)->count, 2u);
    // The caller's chunk still holds its two x values, so appends build new chunks instead of
    // writing into the one that was handed over.
    EXPECT_EQ(given->x, x0);
}

// Dropping from the front removes the oldest points and counts them in dropped, while the handle,
// the later points and older snapshots stay as they were.
TEST_F(UiGraph, DroppingFromTheFrontKeepsTheRestAndTheHandle) {
    // Three chunks: x 0-3, 4-5 and 6 (y = 10 x).
    struct Case {
        const char* what;
        std::size_t drop;
        int dropped;
        // chunks is the chunk count expected after the drop: dropping 4 removes the whole first
        // chunk, leaving 2; dropping 5 also cuts one point from the second chunk, which still
        // leaves 2.
        std::size_t chunks;
    } cases[] = {
        {"nothing", 0, 0, 3},
        {"within the first chunk", 2, 2, 3},
        {"the first chunk exactly", 4, 4, 2},
        {"across chunks", 5, 5, 2},
        {"all", 7, 7, 0},
        {"more than held", 100, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double x[] = {0, 1, 2, 3, 4, 5, 6}, y[] = {0, 10, 20, 30, 40, 50, 60};
        // The plot is rebuilt in every case as three appends of 4, 2 and 1 points, which gives the
        // three chunks the case table depends on.
        const int p = PlotXY(panel, graph, x, y, 4, 0);
        ASSERT_EQ(appendPlotPoints(panel, graph, p, x + 4, y + 4, 2), 0);
        ASSERT_EQ(appendPlotPoints(panel, graph, p, x + 6, y + 6, 1), 0);
        auto before = snap();
        ASSERT_EQ(before->find(p)->chunks.size(), 3u);

        // dropGraphPlotFront returns the number actually removed, capped at the points held:
        // asking for 100 of 7 returns 7.
        EXPECT_EQ(dropGraphPlotFront(panel, graph, p, c.drop), c.dropped);
        auto g = snap();
        const PlotSnapshot& ps = *g->find(p);
        // Points kept, e.g. 7 - 2 = 5 for a drop within the first chunk; the kept point at index i
        // is the original point dropped + i.
        const std::size_t left = 7 - static_cast<std::size_t>(c.dropped);
        EXPECT_EQ(ps.count, left);
        EXPECT_EQ(ps.dropped, static_cast<std::uint64_t>(c.dropped));
        EXPECT_EQ(ps.chunks.size(), c.chunks);
        for (std::size_t i = 0; i < left; ++i) {
            double px = 0, py = 0;
            ps.point(i, px, py);
            EXPECT_EQ(px, static_cast<double>(c.dropped + i)) << i;
            EXPECT_EQ(py, 10.0 * static_cast<double>(c.dropped + i)) << i;
        }
        int n = -1;
        EXPECT_EQ(GetPlotAttribute(panel, graph, p, PlotAttr::PointCount, n), 0);
        EXPECT_EQ(n, static_cast<int>(left));
        double lx = 0, ly = 0;
        // With nothing left, last() returns false and the axis checks are skipped.
        EXPECT_EQ(ps.last(lx, ly), left > 0);
        if (left > 0) {
            EXPECT_EQ(lx, 6);
            // The axes follow the points kept, not the dropped ones.
            int mode = 0;
            double lo = 0, hi = 0;
            ASSERT_EQ(GetAxisScalingMode(panel, graph, VAL_XAXIS, mode, lo, hi), 0);
            // The x axis uses the kept extent without padding: after dropping 2 it runs from 2 to
            // 6.
            EXPECT_EQ(lo, c.dropped);
            EXPECT_EQ(hi, 6);
            // The y axis leaves 5 % of the kept points' span each side.
            ASSERT_EQ(GetAxisScalingMode(panel, graph, VAL_LEFT_YAXIS, mode, lo, hi), 0);
            // Worked case for a drop of 2: the kept y values run from 20 to 60, a span of 40, so 5
            // % is 2 and the axis runs from 18 to 62.
            const double span = 60 - 10.0 * c.dropped;
            EXPECT_DOUBLE_EQ(lo, 10 * c.dropped - 0.05 * span);
            EXPECT_DOUBLE_EQ(hi, 60 + 0.05 * span);
        }
        // A snapshot taken before keeps every point.
        const PlotSnapshot& old = *before->find(p);
        // The snapshot taken before the drop still sees all 7 points and no drop count, so the
        // drop publishes new content and leaves the old content alone.
        EXPECT_EQ(old.count, 7u);
        EXPECT_EQ(old.dropped, 0u);
        for (std::size_t i = 0; i < 7; ++i) {
            double px = -1, py = -1;
            old.point(i, px, py);
            EXPECT_EQ(px, static_cast<double>(i));
        }
        // The handle stays: the plot takes new points after the drop.
        const double nx = 7, ny = 70;
        // Appending after dropping everything shows that an emptied plot keeps accepting points
        // under the same handle.
        ASSERT_EQ(appendPlotPoints(panel, graph, p, &nx, &ny, 1), 0);
        auto g2 = snap();
        EXPECT_EQ(g2->find(p)->count, left + 1);
        ASSERT_TRUE(g2->find(p)->last(lx, ly));
        EXPECT_EQ(lx, 7);
        // The plot is deleted so the next case starts on a graph with no plots; the next PlotXY
        // gets a fresh handle.
        ASSERT_EQ(DeleteGraphPlot(panel, graph, p), 0);
    }
}

TEST_F(UiGraph, ASlidingWindowHoldsExactlyItsPoints) {
    // Appends of 1 to 5 points and drops of 0 to 5, against a plain queue:
    // merges into a partly dropped first chunk must keep the order.
    const double x0 = 0, y0 = 0;
    // The plot starts with one point at 0, and the deque holds the values the plot is expected to
    // contain, oldest first.
    const int p = PlotXY(panel, graph, &x0, &y0, 1, 0);
    std::deque<double> want{0};
    double next = 1;
    std::size_t mostChunks = 0;
    for (int step = 0; step < 2000; ++step) {
        std::vector<double> xs;
        // Step s appends 1 + s % 5 new values, so x keeps rising and each value is unique; the
        // same array serves as x and y.
        for (int k = 0; k < 1 + step % 5; ++k) xs.push_back(next++);
        ASSERT_EQ(appendPlotPoints(panel, graph, p, xs.data(), xs.data(), xs.size()), 0);
        want.insert(want.end(), xs.begin(), xs.end());
        // (step * 3) % 6 is 0 on even steps and 3 on odd ones, so the window grows by about 1.5
        // points per step on average.
        const std::size_t drop = static_cast<std::size_t>((step * 3) % 6);
        // The expected return is the requested drop capped by the points held, the same cap
        // applied to the deque on the next line.
        ASSERT_EQ(dropGraphPlotFront(panel, graph, p, drop),
                  static_cast<int>(std::min(drop, want.size())));
        want.erase(want.begin(),
                   want.begin() + static_cast<std::ptrdiff_t>(std::min(drop, want.size())));
        auto g = snap();
        const PlotSnapshot& ps = *g->find(p);
        ASSERT_EQ(ps.count, want.size()) << "step " << step;
        mostChunks = std::max(mostChunks, ps.chunks.size());
        // The count is checked on every step, but each point is compared only on every 97th step
        // to keep the 2000-step loop cheap.
        if (step % 97 != 0) continue;
        for (std::size_t i = 0; i < want.size(); ++i) {
            double px = 0, py = 0;
            ps.point(i, px, py);
            ASSERT_EQ(px, want[i]) << "step " << step << " point " << i;
        }
    }
    // The chunk count stays bounded even though appends and partial drops alternate for 2000
    // steps.
    EXPECT_LE(mostChunks, 16u);
}

TEST_F(UiGraph, AGraphLabelThatIsAPlaceholderIsNoTitle) {
    struct Case {
        const char* label;
        bool placeholder;
    } cases[] = {
        {"AAA", true}, {" AAA  ", true}, {"xxxxx", true},       {"???", true},
        {"AA", false}, {"A A A", false}, {"AAAB", false},       {"Const X", false},
        {"", false},   {"   ", false},   {"Live Graph", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(placeholderLabel(c.label), c.placeholder);
        // Only a graph's placeholder is hidden; the label stays as set.
        for (int control : {graph, numeric}) {
            ASSERT_EQ(SetCtrlAttribute(panel, control, Attr::Label, std::string(c.label)), 0);
            CtrlSnapshot s;
            ASSERT_TRUE(snapshotCtrl(panel, control, s));
            // The stored label is never altered; hiding is decided only when the label is shown.
            EXPECT_EQ(s.label, c.label);
            const bool empty = std::string(c.label).empty();
            // A label is shown when it is non-empty, unless the control is the graph and the label
            // is a placeholder; a label of three spaces is non-empty and is shown.
            EXPECT_EQ(labelShown(s), !empty && !(control == graph && c.placeholder));
        }
    }
    ASSERT_EQ(SetCtrlAttribute(panel, graph, Attr::Label, std::string("Const Y")), 0);
    // LabelVisible 0 hides even a real title.
    ASSERT_EQ(SetCtrlAttribute(panel, graph, Attr::LabelVisible, 0), 0);
    CtrlSnapshot s;
    ASSERT_TRUE(snapshotCtrl(panel, graph, s));
    EXPECT_FALSE(labelShown(s));
}

TEST_F(UiGraph, TheAutomaticValueRangeLeavesRoomAroundTheCurves) {
    // A trace at the edge of the range would be drawn on the frame: the y
    // axis leaves 5 % of the span each side, a constant gets 5 % of itself
    // (1 around zero). The x axis keeps its extent; one x gets room too. A
    // colour map fills its area edge to edge.
    struct Case {
        const char* what;
        std::vector<double> x, y;
        bool map;
        double xLo, xHi, yLo, yHi;
    } cases[] = {
        {"a span", {0, 10}, {-2, 4}, false, 0, 10, -2.3, 4.3},
        {"a constant", {0, 5, 10}, {312, 312, 312}, false, 0, 10, 296.4, 327.6},
        {"a negative constant", {0, 10}, {-20, -20}, false, 0, 10, -21, -19},
        {"zero", {0, 10}, {0, 0}, false, 0, 10, -1, 1},
        {"one point", {40}, {2}, false, 38, 42, 1.9, 2.1},
        {"one point at zero", {0}, {0}, false, -1, 1, -1, 1},
        {"a map alone", {}, {}, true, -4, 4, 1, 3},
        // The curve's padded range joined to the map's.
        {"a map and a curve", {0, 2}, {0, 10}, true, -4, 4, -0.5, 10.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing all plots first keeps each case's range from mixing with the previous case's
        // plots.
        ASSERT_EQ(DeleteGraphPlot(panel, graph, VAL_ALL_PLOTS), 0);
        if (c.map) {
            ASSERT_GT(
                plotColourMap(panel, graph, makeColourMap(2, 2, -4, 4, 1, 3, {1, 2, 3, 4}, {})), 0);
        }
        if (!c.x.empty()) {
            ASSERT_GT(PlotXY(panel, graph, c.x.data(), c.y.data(), c.x.size(), 0), 0);
        }
        int mode = -1;
        double lo = 0, hi = 0;
        ASSERT_EQ(GetAxisScalingMode(panel, graph, VAL_XAXIS, mode, lo, hi), 0);
        EXPECT_DOUBLE_EQ(lo, c.xLo);
        EXPECT_DOUBLE_EQ(hi, c.xHi);
        ASSERT_EQ(GetAxisScalingMode(panel, graph, VAL_LEFT_YAXIS, mode, lo, hi), 0);
        EXPECT_DOUBLE_EQ(lo, c.yLo);
        EXPECT_DOUBLE_EQ(hi, c.yHi);
    }
}

TEST_F(UiGraph, AxesFollowVisiblePlotsUnlessManual) {
    const double x1[] = {0, 10}, y1[] = {-2, 4};
    const double x2[] = {5, 50}, y2[] = {100, 200};
    PlotXY(panel, graph, x1, y1, 2, 0);
    // The x axis takes the union of the visible plots' extents, 0 to 50, without padding.
    const int wide = PlotXY(panel, graph, x2, y2, 2, 0);
    int mode = -1;
    double lo = 0, hi = 0;
    ASSERT_EQ(GetAxisScalingMode(panel, graph, VAL_XAXIS, mode, lo, hi), 0);
    EXPECT_EQ(mode, VAL_AUTOSCALE);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 50);
    // A hidden plot does not stretch the axes (y: -2 to 4 and room).
    SetPlotAttribute(panel, graph, wide, PlotAttr::Visible, 0);
    ASSERT_EQ(GetAxisScalingMode(panel, graph, VAL_LEFT_YAXIS, mode, lo, hi), 0);
    EXPECT_DOUBLE_EQ(lo, -2.3);
    EXPECT_DOUBLE_EQ(hi, 4.3);
    // Manual: exactly what was set, whatever the data.
    ASSERT_EQ(SetAxisScalingMode(panel, graph, VAL_LEFT_YAXIS, VAL_MANUAL, 0, 1000), 0);
    ASSERT_EQ(GetAxisScalingMode(panel, graph, VAL_LEFT_YAXIS, mode, lo, hi), 0);
    EXPECT_EQ(mode, VAL_MANUAL);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1000);
    // Points that are not numbers do not count.
    const double xn[] = {NAN, 1e9}, yn[] = {1, NAN};
    PlotXY(panel, graph, xn, yn, 2, 0);
    ASSERT_EQ(GetAxisScalingMode(panel, graph, VAL_XAXIS, mode, lo, hi), 0);
    EXPECT_EQ(hi, 10);

    // Time format and its offset go into the published snapshot's x axis.
    ASSERT_EQ(setAxisTimeFormat(panel, graph, VAL_XAXIS, true, 1234.5), 0);
    EXPECT_TRUE(snap()->xAxis.timeFormat);
    EXPECT_EQ(snap()->xAxis.offset, 1234.5);
}

TEST_F(UiGraph, CursorsAndLegend) {
    // Setting cursor 2 on a graph with no cursors creates cursors 1 and 2, so cursor 1 can be read
    // and cursor 3 cannot.
    ASSERT_EQ(SetGraphCursor(panel, graph, 2, 3.5, 7), 0);
    double x = 0, y = 0;
    ASSERT_EQ(GetGraphCursor(panel, graph, 2, x, y), 0);
    EXPECT_EQ(x, 3.5);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(GetGraphCursor(panel, graph, 1, x, y), 0);  // made with cursor 2
    EXPECT_EQ(GetGraphCursor(panel, graph, 3, x, y), UIE_InvalidValue);

    int v = -1;
    // The legend starts hidden on a new graph.
    ASSERT_EQ(GetCtrlAttribute(panel, graph, Attr::LegendVisible, v), 0);
    EXPECT_EQ(v, 0);
    ASSERT_EQ(SetCtrlAttribute(panel, graph, Attr::LegendVisible, 1), 0);
    CtrlSnapshot s;
    ASSERT_TRUE(snapshotCtrl(panel, graph, s));
    EXPECT_TRUE(s.legendVisible);
    ASSERT_TRUE(s.graph);
    // The control snapshot carries the graph snapshot, and the two cursors made by setting cursor
    // 2.
    EXPECT_EQ(s.graph->cursors.size(), 2u);
}

TEST_F(UiGraph, GraphEditsAreReportedAndReadsAreNot) {
    std::vector<Change> seen;
    setObserver([&](const Change& c) { seen.push_back(c); });
    const double y[] = {1, 2};
    // The observer should see exactly two changes, from the new plot and from the append, both as
    // data changes on the graph.
    const int p = PlotY(panel, graph, y, 2, 0);
    appendPlotPoints(panel, graph, p, y, y, 2);
    SetTableCellVal(panel, table, 1, 1, 1.0);  // no cell yet: refused, nothing reported
    int n = 0;
    // Counting plots and taking a snapshot are reads, which produce no change.
    getNumGraphPlots(panel, graph, n);
    snap();
    setObserver(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    for (const Change& c : seen) {
        EXPECT_EQ(c.type, Change::CtrlData);
        EXPECT_EQ(c.control, graph);
    }
}

TEST_F(UiGraph, ColourMapsCaptionsAndThePlotAreaGiveTheirStatus) {
    ColourScale scale;
    // The scale maps 0 to blue and 10 to red; this test only checks that setting the stops
    // succeeds.
    ASSERT_TRUE(scale.setStops({{0, 0x0000FF}, {10, 0xFF0000}}));
    // A grid of 3 columns by 2 rows over x 0 to 2 and y 5 to 6, with values stored column by
    // column.
    const ColourMapPtr grid = makeColourMap(3, 2, 0, 2, 5, 6, {1, 2, 3, 4, 5, 6}, scale);
    ASSERT_TRUE(grid);
    // Column 1, row 0 is index 1 * 2 + 0 = 2 in x-major order, which holds 3.
    EXPECT_EQ(grid->at(1, 0), 3);  // x major, as the scan's grid
    // valueMin and valueMax come from the grid's values, 1 and 6, not from the scale's stops at 0
    // and 10.
    EXPECT_EQ(grid->valueMin, 1);
    EXPECT_EQ(grid->valueMax, 6);
    struct Case {
        const char* what;
        std::function<int()> op;
        int status;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // makeColourMap signals failure with a null pointer, which each lambda turns into
    // UIE_InvalidValue so every row can be compared as a status.
    const Case cases[] = {
        {"grid of the wrong size",
         [&] {
             // Three values for a 3 by 2 grid, which needs 6.
             return makeColourMap(3, 2, 0, 1, 0, 1, {1, 2, 3}, {}) ? 0 : UIE_InvalidValue;
         },
         UIE_InvalidValue},
        {"grid without columns",
         [&] { return makeColourMap(0, 2, 0, 1, 0, 1, {}, {}) ? 0 : UIE_InvalidValue; },
         UIE_InvalidValue},
        {"grid bound not finite",
         [&] { return makeColourMap(1, 1, 0, inf, 0, 1, {1}, {}) ? 0 : UIE_InvalidValue; },
         UIE_InvalidValue},
        {"no grid", [&] { return plotColourMap(panel, graph, nullptr); }, UIE_InvalidValue},
        {"a colour map on a table", [&] { return plotColourMap(panel, table, grid); },
         UIE_InvalidControlType},
        {"replacing plot 99", [&] { return replacePlot(panel, graph, 99, grid); },
         UIE_InvalidValue},
        {"replacing with nothing", [&] { return replacePlot(panel, graph, 1, PlotChunkPtr()); },
         UIE_InvalidValue},
        {"caption of axis 2", [&] { return setAxisCaption(panel, graph, 2, "Z"); },
         UIE_InvalidValue},
        {"plot area 0x1000000", [&] { return setPlotAreaColor(panel, graph, 0x1000000); },
         UIE_InvalidValue},
        {"plot area -2", [&] { return setPlotAreaColor(panel, graph, -2); }, UIE_InvalidValue},
        {"plot area of a table", [&] { return setPlotAreaColor(panel, table, 0); },
         UIE_InvalidControlType},
        {"plot area white", [&] { return setPlotAreaColor(panel, graph, 0xFFFFFF); }, 0},
        {"caption of x", [&] { return setAxisCaption(panel, graph, VAL_XAXIS, "X [mm]"); }, 0},
    };
    // The two successful rows come last, so the plot area colour and x caption read back below are
    // theirs.
    for (const Case& k : cases) {
        auto before = snap();
        EXPECT_EQ(k.op(), k.status) << k.what;
        // A refused edit must leave the published snapshot pointer unchanged, meaning nothing was
        // built or published.
        if (k.status < 0) {
            EXPECT_EQ(snap(), before) << k.what;  // nothing published
        }
    }
    int colour = 0;
    std::string caption;
    EXPECT_EQ(getPlotAreaColor(panel, graph, colour), 0);
    EXPECT_EQ(colour, 0xFFFFFF);
    EXPECT_EQ(getAxisCaption(panel, graph, VAL_XAXIS, caption), 0);
    EXPECT_EQ(caption, "X [mm]");
    EXPECT_EQ(getAxisCaption(panel, graph, VAL_LEFT_YAXIS, caption), 0);
    // An axis without a caption reads back as an empty string with a success status.
    EXPECT_EQ(caption, "");
}

TEST_F(UiGraph, ReplacingAPlotKeepsItsHandleAndSettings) {
    const double x[] = {0, 1, 2}, y[] = {5, 6, 7};
    const int cut = PlotXY(panel, graph, x, y, 3, 0x00FF00, PlotStyle::Scatter);
    SetPlotAttribute(panel, graph, cut, PlotAttr::Name, std::string("Cut X"));
    // The front drop gives cut a non-zero drop count before it is replaced; the replacement resets
    // it.
    dropGraphPlotFront(panel, graph, cut, 1);
    const int other = PlotY(panel, graph, y, 3, 0xFF0000);
    auto before = snap();

    // New points: the handle, name, colour, style and order stay; the drop
    // count starts again and the generation tells a reader to redraw.
    ASSERT_EQ(replacePlot(panel, graph, cut, makePlotChunk({10, 11}, {1, 2})), 0);
    // replacePlot swaps in new points but keeps the plot's position in the list and its name,
    // colour and style.
    auto g = snap();
    ASSERT_EQ(g->plots.size(), 2u);
    EXPECT_EQ(g->plots[0].id, cut);
    EXPECT_EQ(g->plots[1].id, other);
    const PlotSnapshot& p = *g->find(cut);
    EXPECT_EQ(p.name, "Cut X");
    EXPECT_EQ(p.color, 0x00FF00);
    EXPECT_EQ(p.style, PlotStyle::Scatter);
    EXPECT_EQ(p.count, 2u);
    EXPECT_EQ(p.dropped, 0u);
    // A higher generation than the earlier snapshot's tells a reader the points were replaced and
    // not just appended to.
    EXPECT_GT(p.generation, before->find(cut)->generation);
    double px = 0, py = 0;
    p.point(0, px, py);
    EXPECT_EQ(px, 10);
    // The earlier snapshot keeps the two points left after the drop.
    EXPECT_EQ(before->find(cut)->count, 2u);  // an older snapshot keeps its points

    // A grid in its place, and the automatic range follows it.
    SetPlotAttribute(panel, graph, other, PlotAttr::Visible, 0);
    ASSERT_EQ(replacePlot(panel, graph, cut, makeColourMap(2, 2, -4, 4, 1, 3, {1, 2, 3, 4}, {})),
              0);
    g = snap();
    ASSERT_TRUE(g->find(cut)->colourMap);
    // A plot holding a grid has no points, so its count is 0.
    EXPECT_EQ(g->find(cut)->count, 0u);
    double lo = 0, hi = 0;
    // range() on the snapshot gives the grid's edges, -4 to 4 and 1 to 3, without the padding used
    // for curves.
    g->range(VAL_XAXIS, lo, hi);
    EXPECT_EQ(lo, -4);
    EXPECT_EQ(hi, 4);
    g->range(VAL_LEFT_YAXIS, lo, hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    // And points again.
    ASSERT_EQ(replacePlot(panel, graph, cut, makePlotChunk({0}, {0})), 0);
    // Replacing with a point chunk removes the grid from the plot.
    EXPECT_FALSE(snap()->find(cut)->colourMap);
}

TEST_F(UiGraph, TableCellsFollowInsertsAndDeletes) {
    // Position -1 appends at the end; here 3 columns, then 2 rows, are added to an empty table.
    ASSERT_EQ(InsertTableColumns(panel, table, -1, 3), 0);
    ASSERT_EQ(InsertTableRows(panel, table, -1, 2), 0);
    int rows = 0, columns = 0;
    GetNumTableRows(panel, table, rows);
    GetNumTableColumns(panel, table, columns);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 3);
    const double grid[] = {11, 12, 13, 21, 22, 23};
    // Arguments are top row, left column, row count and column count, with 1-based cells filled
    // row by row: 11, 12, 13 on row 1 and 21, 22, 23 on row 2.
    ASSERT_EQ(SetTableCellRangeVals(panel, table, 1, 1, 2, 3, grid), 0);
    // Cell (2, 3), which held 23, becomes the text x.
    ASSERT_EQ(SetTableCellVal(panel, table, 2, 3, std::string("x")), 0);
    ASSERT_EQ(SetTableCellAttribute(panel, table, 1, 2, CellAttr::BackColor, 0x102030), 0);

    // A row before the first and a column in the middle move the cells.
    ASSERT_EQ(InsertTableRows(panel, table, 1, 1), 0);
    ASSERT_EQ(InsertTableColumns(panel, table, 2, 1), 0);
    TableSnapshot t;
    ASSERT_TRUE(snapshotTable(panel, table, t));
    ASSERT_EQ(t.rows, 3);
    ASSERT_EQ(t.columns, 4);
    EXPECT_FALSE(t.at(1, 1).isNumber);  // the new row is empty
    EXPECT_EQ(t.at(2, 1).number, 11);
    EXPECT_FALSE(t.at(2, 2).isNumber);  // the new column
    EXPECT_EQ(t.at(2, 3).number, 12);
    EXPECT_EQ(t.at(2, 3).backColor, 0x102030);
    EXPECT_EQ(t.at(3, 4).text, "x");

    // Typed reads.
    double d = 0;
    std::string s;
    EXPECT_EQ(GetTableCellVal(panel, table, 3, 1, d), 0);
    EXPECT_EQ(d, 21);
    // A text cell cannot be read as a number; reading it as a string works.
    EXPECT_EQ(GetTableCellVal(panel, table, 3, 4, d), UIE_InvalidValue);
    EXPECT_EQ(GetTableCellVal(panel, table, 3, 4, s), 0);
    EXPECT_EQ(s, "x");
    EXPECT_EQ(GetTableCellVal(panel, table, 4, 1, d), UIE_InvalidValue);  // no row 4
    // Columns start at 1, so column 0 is refused.
    EXPECT_EQ(GetTableCellVal(panel, table, 1, 0, d), UIE_InvalidValue);

    // Deleting the empty row and column gives the first grid back.
    ASSERT_EQ(DeleteTableRows(panel, table, 1, 1), 0);
    ASSERT_EQ(DeleteTableColumns(panel, table, 2, 1), 0);
    ASSERT_TRUE(snapshotTable(panel, table, t));
    ASSERT_EQ(t.rows, 2);
    ASSERT_EQ(t.columns, 3);
    EXPECT_EQ(t.at(1, 1).number, 11);
    EXPECT_EQ(t.at(2, 2).number, 22);
    EXPECT_EQ(t.at(2, 3).text, "x");
    // -1: to the end; out of range: refused.
    EXPECT_EQ(DeleteTableRows(panel, table, 3, 1), UIE_InvalidValue);
    // A 2 by 2 range starting at (2, 2) would reach row 3, which the 2-row table does not have.
    EXPECT_EQ(SetTableCellRangeVals(panel, table, 2, 2, 2, 2, grid), UIE_InvalidValue);
    // A count of -1 deletes from column 1 to the end, leaving no columns and no cell kinds.
    ASSERT_EQ(DeleteTableColumns(panel, table, 1, -1), 0);
    ASSERT_TRUE(snapshotTable(panel, table, t));
    EXPECT_EQ(t.columns, 0);
    EXPECT_TRUE(t.content->kinds.empty());
}

TEST_F(UiGraph, CellRangeAttributesInOneChange) {
    ASSERT_EQ(InsertTableColumns(panel, table, -1, 3), 0);
    ASSERT_EQ(InsertTableRows(panel, table, -1, 3), 0);
    std::vector<Change> seen;
    setObserver([&](const Change& c) { seen.push_back(c); });
    // Rows 2-3, columns 2-3, given row by row; the other cells keep theirs.
    const int colours[] = {0x111111, 0x222222, 0x333333, 0x444444};
    // The four colours fill rows 2 to 3 and columns 2 to 3 row by row; the second call fills row
    // 1, columns 1 and 2, with the first two colours.
    EXPECT_EQ(SetTableCellRangeAttribute(panel, table, 2, 2, 2, 2, CellAttr::BackColor, colours),
              0);
    EXPECT_EQ(SetTableCellRangeAttribute(panel, table, 1, 1, 1, 2, CellAttr::TextColor, colours),
              0);
    // Out of the table, a missing array or a negative size: refused, unreported.
    EXPECT_EQ(SetTableCellRangeAttribute(panel, table, 3, 3, 2, 1, CellAttr::BackColor, colours),
              UIE_InvalidValue);
    EXPECT_EQ(SetTableCellRangeAttribute(panel, table, 1, 1, 1, 1, CellAttr::BackColor, nullptr),
              UIE_InvalidValue);
    EXPECT_EQ(SetTableCellRangeAttribute(panel, table, 1, 1, -1, 1, CellAttr::BackColor, colours),
              UIE_InvalidValue);
    setObserver(nullptr);
    // One change for each successful range call, none for the three refused ones.
    ASSERT_EQ(seen.size(), 2u);
    TableSnapshot t;
    ASSERT_TRUE(snapshotTable(panel, table, t));
    EXPECT_EQ(t.at(2, 2).backColor, 0x111111);
    EXPECT_EQ(t.at(2, 3).backColor, 0x222222);
    EXPECT_EQ(t.at(3, 2).backColor, 0x333333);
    EXPECT_EQ(t.at(3, 3).backColor, 0x444444);
    // A cell with no colour set reads -1.
    EXPECT_EQ(t.at(1, 1).backColor, -1);
    EXPECT_EQ(t.at(2, 1).backColor, -1);
    EXPECT_EQ(t.at(1, 1).textColor, 0x111111);
    EXPECT_EQ(t.at(1, 2).textColor, 0x222222);
    EXPECT_EQ(t.at(1, 3).textColor, -1);
    EXPECT_EQ(t.at(2, 2).textColor, -1);
}

// A worker appends while the main thread takes snapshots and reads them
// without the lock: every snapshot is a whole prefix of what was appended.
TEST_F(UiGraph, AppendsFromAWorkerWhileSnapshotsAreTaken) {
    // The plot starts empty, with a null array and a count of 0.
    const int p = PlotY(panel, graph, nullptr, 0, 0);
    ASSERT_GE(p, 1);
    // 20000 is a multiple of 5, so every append carries exactly 5 points and any whole snapshot
    // holds a multiple of 5.
    constexpr int kPoints = 20000;
    std::atomic<bool> done{false};
    // The worker appends points with x = i and y = -i, 5 at a time, without touching the snapshots
    // the main thread reads.
    std::thread worker([&] {
        double next = 0;
        while (next < kPoints) {
            double xs[5], ys[5];
            int k = 0;
            for (; k < 5 && next < kPoints; ++k, ++next) {
                xs[k] = next;
                ys[k] = -next;
            }
            appendPlotPoints(panel, graph, p, xs, ys, k);
        }
        // Set only after the last append returns, so once done is true the next snapshot must hold
        // all points.
        done = true;
    });
    std::size_t lastCount = 0;
    int checked = 0;
    // The loop continues until the worker is done and a snapshot has held every point, so the
    // final count is checked against a completed append.
    while (!done || lastCount < kPoints) {
        auto g = snap();
        const PlotSnapshot* ps = g->find(p);
        ASSERT_NE(ps, nullptr);
        // Counts never go backwards between successive snapshots.
        ASSERT_GE(ps->count, lastCount);
        ASSERT_EQ(ps->count % 5, 0u);  // whole chunks only
        std::size_t i = 0;
        // Reads chunk data directly from the snapshot without any lock: every value must match its
        // position, so no chunk is torn or reordered.
        for (const auto& c : ps->chunks)
            for (std::size_t j = 0; j < c->x.size(); ++j, ++i) {
                ASSERT_EQ(c->x[j], static_cast<double>(i));
                ASSERT_EQ(c->y[j], -static_cast<double>(i));
            }
        ASSERT_EQ(i, ps->count);
        lastCount = ps->count;
        ++checked;
        // Leaves right after the snapshot that holds every point, before the loop condition is
        // checked again.
        if (done && lastCount == kPoints) break;
    }
    // The worker is joined before its captured locals go out of scope.
    worker.join();
    EXPECT_EQ(lastCount, static_cast<std::size_t>(kPoints));
    // At least one snapshot was checked, even if the worker finished before the first one.
    EXPECT_GT(checked, 0);
}

}  // namespace
