// 3D graph content in the panel model: each operation and its status, the
// value axis after a surface is drawn, change sets published whole.
#include "platform/ui_graph3d.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui.h"

using namespace hlc::ui;

namespace {

// Each test starts from an empty model with one panel holding a 3D graph and a numeric control,
// and the graph holds three plots addressed as 1 to 3 in the order they were added.
class UiGraph3D : public ::testing::Test {
protected:
    void SetUp() override {
        resetModel();
        // Clearing the observer stops a callback left by an earlier test from firing during setup.
        setObserver(nullptr);
        panel = NewPanel(0, "Map", 0, 0, 300, 400);
        graph = NewCtrl(panel, CtrlKind::Graph3D, "G", 0, 0);
        // The numeric control exists only so that a graph call on the wrong control type can be
        // tried.
        numeric = NewCtrl(panel, CtrlKind::Numeric, "N", 0, 0);
        ASSERT_GE(graph, 1);
        g3d::Edit e(panel, graph);
        // Edit collects changes and applies them on commit; this commit returns 3, the number of
        // plots added, while later successful commits return 0.
        e.addPlot("Plot-1").addPlot("Plot-FIXY").addPlot("Plot-FIXX");
        ASSERT_EQ(e.commit(), 3);
    }
    void TearDown() override {
        setObserver(nullptr);
        resetModel();
    }
    // The snapshot is an immutable published version, so comparing two pointers tells whether a
    // commit published anything.
    std::shared_ptr<const Graph3DContent> snap() {
        std::shared_ptr<const Graph3DContent> g;
        EXPECT_TRUE(g3d::snapshot(panel, graph, g));
        return g;
    }
    int panel = 0, graph = 0, numeric = 0;
};

// 2 x 3 grid: value at (i, j) is values[i * 3 + j].
const float kX[] = {0, 1};
const float kY[] = {0, 10, 20};
const float kZ[] = {1, 2, 3, 4, 5, 6};

// One operation applied to a fresh Edit, with the status its commit must return.
struct OpCase {
    const char* what;
    std::function<void(g3d::Edit&)> op;
    int status;
};

TEST_F(UiGraph3D, EachOperationGivesItsStatus) {
    const float nanX[] = {0, NAN};
    // The cases run in order against the same graph, each successful commit building on the last:
    // the minimum 0 set by one case is why a maximum of -1 is refused later.
    const std::vector<OpCase> cases = {
        {"surface into plot 1", [](g3d::Edit& e) { e.drawSurface(1, kX, 2, kY, 3, kZ); }, 0},
        {"surface into plot 4", [](g3d::Edit& e) { e.drawSurface(4, kX, 2, kY, 3, kZ); },
         g3d::kNoSuchPlot},
        {"surface into plot 0", [](g3d::Edit& e) { e.drawSurface(0, kX, 2, kY, 3, kZ); },
         g3d::kNoSuchPlot},
        {"surface of no columns", [](g3d::Edit& e) { e.drawSurface(1, kX, 0, kY, 3, kZ); },
         g3d::kBadData},
        {"surface with a NaN position", [&](g3d::Edit& e) { e.drawSurface(1, nanX, 2, kY, 3, kZ); },
         g3d::kBadData},
        {"curve into plot 2", [](g3d::Edit& e) { e.drawCurve(2, kX, kX, kX, 2); }, 0},
        {"curve of no points", [](g3d::Edit& e) { e.drawCurve(2, kX, kX, kX, 0); }, g3d::kBadData},
        {"style 1", [](g3d::Edit& e) { e.setStyle(1, 1); }, 0},
        {"style 9", [](g3d::Edit& e) { e.setStyle(1, 9); }, 0},
        {"style 0", [](g3d::Edit& e) { e.setStyle(1, 0); }, UIE_InvalidValue},
        {"style 10", [](g3d::Edit& e) { e.setStyle(1, 10); }, UIE_InvalidValue},
        {"style of plot 7", [](g3d::Edit& e) { e.setStyle(7, 5); }, g3d::kNoSuchPlot},
        {"projection XY", [](g3d::Edit& e) { e.setProjectionXY(1, true); }, 0},
        {"projections only", [](g3d::Edit& e) { e.setProjectionsOnly(3, true); }, 0},
        {"contour labels", [](g3d::Edit& e) { e.setContourLabels(1, true); }, 0},
        {"contour levels 5", [](g3d::Edit& e) { e.setContourLevels(1, 5); }, 0},
        {"contour levels -1", [](g3d::Edit& e) { e.setContourLevels(1, -1); }, UIE_InvalidValue},
        {"colour map style 4", [](g3d::Edit& e) { e.setColourMapStyle(1, 4); }, 0},
        {"colour map style 5", [](g3d::Edit& e) { e.setColourMapStyle(1, 5); }, UIE_InvalidValue},
        {"stop values ascending",
         [](g3d::Edit& e) {
             // Equal neighbouring stop values are accepted; only a decrease or a NaN is refused.
             e.setColourMapValues(1, {0, 1, 1, 2});
         },
         0},
        {"stop values descending",
         [](g3d::Edit& e) {
             e.setColourMapValues(1, {2, 1});
         },
         UIE_InvalidValue},
        {"stop value NaN",
         [](g3d::Edit& e) {
             e.setColourMapValues(1, {0, NAN});
         },
         UIE_InvalidValue},
        {"stop colours",
         [](g3d::Edit& e) {
             // Stop colours must fit in 24 bits; 0x1000000 is the first value outside.
             e.setColourMapColours(1, {0x9B0023, 0xFFFFFF});
         },
         0},
        {"stop colour above 24 bits", [](g3d::Edit& e) { e.setColourMapColours(1, {0x1000000}); },
         UIE_InvalidValue},
        {"interpolation off", [](g3d::Edit& e) { e.setColourMapInterpolate(1, false); }, 0},
        {"value axis minimum", [](g3d::Edit& e) { e.setValueAxisMinimum(1, 0); }, 0},
        {"value axis minimum above maximum", [](g3d::Edit& e) { e.setValueAxisMinimum(1, 7); },
         UIE_InvalidValue},
        {"value axis maximum below minimum", [](g3d::Edit& e) { e.setValueAxisMaximum(1, -1); },
         UIE_InvalidValue},
        {"value axis minimum infinite", [](g3d::Edit& e) { e.setValueAxisMinimum(1, INFINITY); },
         UIE_InvalidValue},
        {"invert axis 1", [](g3d::Edit& e) { e.setAxisInverted(1, true); }, 0},
        {"invert axis 2", [](g3d::Edit& e) { e.setAxisInverted(2, true); }, 0},
        {"invert axis 4", [](g3d::Edit& e) { e.setAxisInverted(4, true); }, g3d::kNoSuchAxis},
        {"caption axis 0", [](g3d::Edit& e) { e.setAxisCaption(0, "X"); }, g3d::kNoSuchAxis},
        {"caption axis 3", [](g3d::Edit& e) { e.setAxisCaption(3, "Z[mm]"); }, 0},
        {"view 0, 90", [](g3d::Edit& e) { e.setView(0, 90); }, 0},
        {"view latitude 91", [](g3d::Edit& e) { e.setView(91, 0); }, UIE_InvalidValue},
        {"clear plot 3", [](g3d::Edit& e) { e.clearPlot(3); }, 0},
        {"clear plot 4", [](g3d::Edit& e) { e.clearPlot(4); }, g3d::kNoSuchPlot},
        {"clear graph", [](g3d::Edit& e) { e.clearData(); }, 0},
    };
    // Each case uses its own Edit; a refused case is checked by pointer equality with the snapshot
    // taken just before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = snap();
        g3d::Edit e(panel, graph);
        c.op(e);
        EXPECT_EQ(e.commit(), c.status);
        // A refused change publishes nothing.
        if (c.status < 0) {
            EXPECT_EQ(snap(), before);
        }
    }
}

TEST_F(UiGraph3D, MisuseOfTheControlIsRefused) {
    const struct {
        const char* what;
        int panel, control, status;
    } cases[] = {
        {"no such panel", 99, 1, UIE_InvalidPanel},
        {"no such control", 1, 99, UIE_InvalidControl},
        {"a numeric", 1, 2, UIE_InvalidControlType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The table cannot hold the fixture's ids, so 1 and 2 stand for the graph and the numeric
        // control and are mapped here; other values are used as given.
        const int p = c.panel == 1 ? panel : c.panel;
        const int k = c.control == 1 ? graph : c.control == 2 ? numeric : c.control;
        // A setter, a getter and a snapshot on the same bad target must fail the same way.
        EXPECT_EQ(g3d::setStyle(p, k, 1, 5), c.status);
        int count = 0;
        EXPECT_EQ(g3d::getPlotCount(p, k, count), c.status);
        std::shared_ptr<const Graph3DContent> g;
        EXPECT_FALSE(g3d::snapshot(p, k, g));
    }
}

TEST_F(UiGraph3D, SettingsAreReadBackAsSet) {
    g3d::Edit e(panel, graph);
    // Each setter returns the Edit, so one commit carries the whole chain.
    e.setStyle(1, g3d::kContours)
        .setProjectionXY(1, true)
        .setProjectionsOnly(1, true)
        .setContourLabels(1, true)
        .setAxisInverted(g3d::kAxisX, true)
        .setAxisCaption(g3d::kAxisX, "X [mm]")
        .setAxisCaption(g3d::kAxisY, "Y[mm]")
        .setView(0, 90)
        .setPlotName(2, "cut");
    ASSERT_EQ(e.commit(), 0);
    int style = 0;
    EXPECT_EQ(g3d::getStyle(panel, graph, 1, style), 0);
    // kContours is read back as style 8.
    EXPECT_EQ(style, 8);
    EXPECT_EQ(g3d::getStyle(panel, graph, 2, style), 0);
    EXPECT_EQ(style, g3d::kSurface);  // only the plot asked changes
    bool inv = false;
    EXPECT_EQ(g3d::getAxisInverted(panel, graph, 1, inv), 0);
    EXPECT_TRUE(inv);
    EXPECT_EQ(g3d::getAxisInverted(panel, graph, 2, inv), 0);
    EXPECT_FALSE(inv);
    // The -1 starting values show that getView really wrote both outputs.
    double lat = -1, lon = -1;
    EXPECT_EQ(g3d::getView(panel, graph, lat, lon), 0);
    EXPECT_EQ(lat, 0);
    EXPECT_EQ(lon, 90);
    auto g = snap();
    EXPECT_TRUE(g->plots[0].projectionXY && g->plots[0].projectionsOnly &&
                g->plots[0].contourLabels);
    EXPECT_FALSE(g->plots[1].projectionXY);
    EXPECT_EQ(g->axes[0].caption, "X [mm]");
    EXPECT_EQ(g->axes[1].caption, "Y[mm]");
    EXPECT_EQ(g->plots[1].name, "cut");
}

TEST_F(UiGraph3D, ClearingDropsDataButKeepsPlotsAndSettings) {
    g3d::Edit e(panel, graph);
    e.drawSurface(1, kX, 2, kY, 3, kZ).drawCurve(2, kX, kX, kZ, 2).drawCurve(3, kX, kX, kZ, 2);
    e.setStyle(1, 8);
    ASSERT_EQ(e.commit(), 0);
    // clearPlot empties only the plot named; plots 1 and 2 keep their surface and curve.
    ASSERT_EQ(g3d::clearPlot(panel, graph, 3), 0);
    auto g = snap();
    EXPECT_TRUE(g->plots[0].surface && g->plots[1].curve);
    EXPECT_TRUE(g->plots[2].empty());

    ASSERT_EQ(g3d::clearData(panel, graph), 0);
    g = snap();
    ASSERT_EQ(g->plots.size(), 3u);
    for (const auto& p : g->plots) EXPECT_TRUE(p.empty());
    // clearData drops drawn data but keeps settings, so plot 1 is still style 8.
    EXPECT_EQ(g->plots[0].style, 8);
    // Curves drawn again after a clear go into the same plots.
    EXPECT_EQ(g3d::drawCurve(panel, graph, 2, kX, kX, kZ, 2), 0);
    EXPECT_TRUE(snap()->plots[1].curve);
}

TEST_F(UiGraph3D, SurfaceKeepsTheScanOrderOfItsGrid) {
    ASSERT_EQ(g3d::drawSurface(panel, graph, 1, kX, 2, kY, 3, kZ), 0);
    const auto& s = *snap()->plots[0].surface;
    EXPECT_EQ(s.nX(), 2);
    EXPECT_EQ(s.nY(), 3);
    // at(i, j) reads values[i * nY + j]: at(0, 2) is kZ[2] = 3 and at(1, 0) is kZ[3] = 4.
    EXPECT_EQ(s.at(0, 2), 3.0f);  // X index 0, Y index 2
    EXPECT_EQ(s.at(1, 0), 4.0f);
}

TEST_F(UiGraph3D, ValueAxisAfterDrawing) {
    // The NaN is skipped when the range is found, so the automatic range is -2 to 7.
    const float neg[] = {-2, 0, 7, NAN, 1, 3};
    const struct {
        const char* what;
        const float* values;
        bool autoScale;  // as set before drawing
        double min, max;
    } cases[] = {
        // Automatic: the range encloses the values drawn, at once.
        {"automatic", kZ, true, 1, 6},
        {"automatic skips NaN", neg, true, -2, 7},
        // Manual: the range set beforehand stays.
        {"manual", kZ, false, 0, 100},
        {"manual, negative data", neg, false, 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g3d::Edit e(panel, graph);
        // Each case starts from cleared data with automatic scaling on, so a manual range from an
        // earlier case does not carry over.
        e.clearData().setValueAxisAutoScale(1, true);
        // Setting a bound turns automatic scaling off: the manual cases expect autoScale false
        // although it was switched on earlier in the same Edit.
        if (!c.autoScale) e.setValueAxisMaximum(1, 100).setValueAxisMinimum(1, 0);
        e.drawSurface(1, kX, 2, kY, 3, c.values);
        ASSERT_EQ(e.commit(), 0);
        // autoScale starts at the opposite of the expected value so the check proves getValueAxis
        // wrote it.
        bool autoScale = !c.autoScale;
        double min = NAN, max = NAN;
        ASSERT_EQ(g3d::getValueAxis(panel, graph, 1, autoScale, min, max), 0);
        EXPECT_EQ(autoScale, c.autoScale);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
    }
}

TEST_F(UiGraph3D, ScaleToZeroKeepsTheMaximumItHad) {
    // The map's sequence: draw with automatic scaling, then switch it off and
    // set the minimum to 0; a later surface leaves the axis as it is.
    ASSERT_EQ(g3d::drawSurface(panel, graph, 1, kX, 2, kY, 3, kZ), 0);
    g3d::Edit e(panel, graph);
    e.setValueAxisAutoScale(1, false).setValueAxisMinimum(1, 0);
    ASSERT_EQ(e.commit(), 0);
    const float bigger[] = {10, 20, 30, 40, 50, 60};
    // With scaling off, the maximum of 6 from the first surface stays although the new values
    // reach 60.
    ASSERT_EQ(g3d::drawSurface(panel, graph, 1, kX, 2, kY, 3, bigger), 0);
    bool autoScale = true;
    double min = NAN, max = NAN;
    ASSERT_EQ(g3d::getValueAxis(panel, graph, 1, autoScale, min, max), 0);
    EXPECT_FALSE(autoScale);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 6);
    // Switching automatic scaling on takes the data's range at once.
    ASSERT_EQ(g3d::Edit(panel, graph).setValueAxisAutoScale(1, true).commit(), 0);
    ASSERT_EQ(g3d::getValueAxis(panel, graph, 1, autoScale, min, max), 0);
    EXPECT_EQ(min, 10);
    EXPECT_EQ(max, 60);
}

TEST_F(UiGraph3D, ColourMapGivesTheMapColours) {
    // Stops 0..3 with dark blue, light blue, light yellow, dark red; the
    // component form has red in the low byte.
    const std::vector<std::uint32_t> colours = {
        toComponentColour(0x23009B), toComponentColour(0x9FEAFE), toComponentColour(0xFEEA9F),
        toComponentColour(0x9B0023)};
    // The surface covers 1 to 6, while the stops are set at 0 to 3.
    g3d::Edit e(panel, graph);
    e.drawSurface(1, kX, 2, kY, 3, kZ)
        .setColourMapStyle(1, g3d::kColourMapStops)
        .setColourMapValues(1, {0, 1, 2, 3})
        .setColourMapColours(1, colours);
    ASSERT_EQ(e.commit(), 0);

    const struct {
        const char* what;
        bool autoScale, interpolate;
        double value;
        int colour;
    } cases[] = {
        // Automatic: the stops are stretched over the data, 1 to 6.
        {"auto, lowest", true, true, 1, 0x23009B},
        {"auto, highest", true, true, 6, 0x9B0023},
        {"auto, second stop", true, true, 1 + 5.0 / 3, 0x9FEAFE},
        {"manual, stop 2", false, true, 2, 0xFEEA9F},
        {"manual, above the top", false, true, 6, 0x9B0023},
        {"manual, halfway, interpolated", false, true, 0.5, 0x6175CC},
        {"manual, halfway, banded", false, false, 0.5, 0x23009B},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g3d::Edit set(panel, graph);
        set.setColourMapAutoScale(1, c.autoScale).setColourMapInterpolate(1, c.interpolate);
        ASSERT_EQ(set.commit(), 0);
        // colourAt answers in the same form as the colours before toComponentColour was applied,
        // so the expected values are written in that form.
        const ColourScale s = snap()->plots[0].colourScale();
        ASSERT_EQ(s.stopCount(), 4);
        EXPECT_EQ(s.colourAt(c.value), c.colour);
    }
    // Another colour map style draws no stops.
    ASSERT_EQ(g3d::Edit(panel, graph).setColourMapStyle(1, 0).commit(), 0);
    // With any other colour map style, colourScale has no stops.
    EXPECT_TRUE(snap()->plots[0].colourScale().empty());
}

TEST_F(UiGraph3D, OneChangeSetIsOnePublishAndOneChange) {
    std::atomic<int> changes{0};
    // The observer counts only data changes of this graph, so changes from other controls cannot
    // raise the count.
    setObserver([&](const Change& c) {
        if (c.type == Change::CtrlData && c.control == graph) ++changes;
    });
    const auto before = snap();
    g3d::Edit e(panel, graph);
    // Four operations in one commit give one change notice and raise the revision by exactly 1.
    e.clearData().drawSurface(1, kX, 2, kY, 3, kZ).drawCurve(2, kX, kX, kZ, 2).setView(10, 20);
    ASSERT_EQ(e.commit(), 0);
    EXPECT_EQ(changes.load(), 1);
    EXPECT_EQ(snap()->revision, before->revision + 1);
    // A set that fails part-way publishes nothing and reports nothing.
    g3d::Edit bad(panel, graph);
    // The clearData before the bad setStyle is dropped with it, so the surface from the earlier
    // commit survives.
    bad.clearData().setStyle(5, 1);
    EXPECT_EQ(bad.commit(), g3d::kNoSuchPlot);
    EXPECT_EQ(changes.load(), 1);
    EXPECT_TRUE(snap()->plots[0].surface);
}

TEST_F(UiGraph3D, ConcurrentSnapshotsSeeChangeSetsWhole) {
    // A worker publishes maps whose surface, two cuts, value range and view
    // all carry the same number k; a reader must never see two numbers mixed.
    constexpr int kN = 41;
    std::vector<float> x(kN), y(kN);
    for (int i = 0; i < kN; ++i) x[i] = y[i] = static_cast<float>(i);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        std::vector<float> grid(kN * kN), cut(kN);
        for (int k = 1; k <= 200; ++k) {
            for (auto& v : grid) v = static_cast<float>(k);
            // grid[7] = 2k makes the automatic value range k to 2k, which the reader checks
            // against the surface's first value.
            grid[7] = static_cast<float>(2 * k);
            for (auto& v : cut) v = static_cast<float>(k);
            g3d::Edit e(panel, graph);
            e.clearData()
                .drawSurface(1, x.data(), kN, y.data(), kN, grid.data())
                .drawCurve(2, x.data(), y.data(), cut.data(), kN)
                .drawCurve(3, x.data(), y.data(), cut.data(), kN)
                .setView(0, k);
            ASSERT_EQ(e.commit(), 0);
        }
        stop = true;
    });
    int seen = 0;
    while (!stop) {
        auto g = snap();
        const auto& p = g->plots;
        // Until the worker's first commit plot 1 has no surface, so there is nothing to compare.
        if (p[0].empty()) continue;
        const double k = p[0].surface->values[0];
        ASSERT_TRUE(p[1].curve && p[2].curve);
        EXPECT_EQ(p[1].curve->z.back(), k);
        EXPECT_EQ(p[2].curve->z.front(), k);
        EXPECT_EQ(p[0].valueAxis.min, k);
        EXPECT_EQ(p[0].valueAxis.max, 2 * k);
        // The view longitude is set to k in the same commit as the surface, so it must match the
        // surface's value as well.
        EXPECT_EQ(g->longitude, k);
        ++seen;
    }
    worker.join();
    // The last commit used k = 200, so the view ends at longitude 200.
    EXPECT_EQ(snap()->longitude, 200);
    // The number of snapshots checked is recorded as a test property; no minimum is asserted.
    RecordProperty("snapshots", seen);
}

}  // namespace
