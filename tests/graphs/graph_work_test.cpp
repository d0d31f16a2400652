// The 2D graph module on the panel model: strip chart slots from the
// configuration and the placeholder's name, readings in a time window, the
// capacity, hidden plots, array plots with bounds and colours, the graph
// window's buttons and its placement.
#include "graphs/graph_work.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/config.h"
#include "logging/log_file.h"
#include "logging/point_files.h"
#include "platform/clock.h"
#include "tests/engine/engine_test_support.h"

namespace hlc::graphs::testing {
namespace {

using engine::testing::EngineTest;

struct Point {
    double x, y;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

class GraphWorkTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        hlc::platform::clock::install({.steady = [this] { return now; }});
        GraphWorkingInitPointer(&g);
    }
    void TearDown() override {
        hlc::platform::clock::install({});
        EngineTest::TearDown();
    }
    // A bare graph control on a panel of its own.
    int newGraph() {
        panel = ui::NewPanel(0, "graph", 0, 0, 400, 600);
        graph = ui::NewCtrl(panel, ui::CtrlKind::Graph, "", 0, 0);
        return graph;
    }
    // A strip chart named `name`, window `windowS`, capacity `capacity`, running.
    void chart(const char* name, int windowS, int capacity) {
        newGraph();
        GraphWorking_Init(&g, panel, graph, -1, capacity, capacity, name);
        g.window = windowS;
        g.running = 1;
    }
    void reading(const std::string& line) {
        GraphWorking_AddPoints(&g, line.c_str(), static_cast<int>(line.size()));
    }
    static std::string dLine(int a, int b) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "D%05d,%05d,\r", a, b);
        return buf;
    }
    std::shared_ptr<const ui::GraphSnapshot> snap() {
        std::shared_ptr<const ui::GraphSnapshot> s;
        EXPECT_TRUE(ui::snapshotGraph(g.panel, g.graph, s));
        return s;
    }
    std::vector<Point> points(int plot) {
        auto s = snap();
        const ui::PlotSnapshot* p = s ? s->find(plot) : nullptr;
        std::vector<Point> out;
        if (!p) return out;
        for (std::size_t i = 0; i < p->count; ++i) {
            Point pt{};
            p->point(i, pt.x, pt.y);
            out.push_back(pt);
        }
        return out;
    }
    std::string plotName(int plot) {
        std::string n;
        ui::GetPlotAttribute(g.panel, g.graph, plot, ui::PlotAttr::Name, n);
        return n;
    }
    int plotCount() {
        int n = -1;
        ui::getNumGraphPlots(g.panel, g.graph, n);
        return n;
    }

    GraphWorking g;
    double now = 1000.0;
    int panel = 0, graph = 0;
};

TEST_F(GraphWorkTest, SlotsFromTheConfigurationOrThePlaceholderName) {
    struct Case {
        const char* num;
        const char* names;
        const char* control;
        std::vector<int> columns;
        std::vector<std::string> slotNames;
    } cases[] = {
        {"", "", "GRAPHUI_0_1", {0, 1}, {"", ""}},
        {"", "", "GRAPHUI_0_1_3", {0, 1, 3}, {"", "", ""}},
        // The part before the first comma is ignored, as in a control name.
        {"D,2,0", "", "GRAPHUI_0_1", {2, 0}, {"", ""}},
        {"", ",Power,Temp,", "GRAPHUI_0_1", {0, 1}, {"Power", "Temp"}},
        // Without the trailing comma the last name loses its last character.
        {"", ",Power,Temp", "GRAPHUI_0_1", {0, 1}, {"Power", "Tem"}},
        // A name before the first comma is not used.
        {"", "X,Power,", "GRAPHUI_0_1", {0, 1}, {"Power", ""}},
        // More names than slots: the extra ones are not used.
        {"", ",A,B,C,", "GRAPHUI_4", {4}, {"A"}},
        {"", ",A_name_longer_than_nineteen,", "GRAPHUI_0", {0}, {"A_name_longer_than_"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.num) + " | " + c.names + " | " + c.control);
        common::writeConfigString("GRAPH", "NUM", c.num);
        common::writeConfigString("GRAPH", "NAME", c.names);
        GraphWorkingInitPointer(&g);
        newGraph();
        GraphWorking_Init(&g, panel, graph, -1, 50, 50, c.control);
        EXPECT_EQ(g.replyColumns, c.columns);
        EXPECT_EQ(g.plotCount, static_cast<int>(c.columns.size()));
        EXPECT_EQ(g.fixedPlots, 0);
        ASSERT_GE(g.names.size(), c.slotNames.size());
        for (std::size_t k = 0; k < c.slotNames.size(); ++k) EXPECT_EQ(g.names[k], c.slotNames[k]);
        EXPECT_EQ(g.plotHandles, std::vector<int>(c.columns.size() + 2, -1));
        EXPECT_EQ(g.buffers.size(), c.columns.size() + 1);
        EXPECT_EQ(g.buffers[0].size(), 54u);
    }
}

TEST_F(GraphWorkTest, SpectrumAndPlainGraphs) {
    newGraph();
    GraphWorking_Init(&g, panel, graph, -1, 500, 500, "GRAPH_SPC");
    EXPECT_EQ(g.plotCount, 80);
    EXPECT_EQ(g.fixedPlots, 1);
    EXPECT_TRUE(g.replyColumns.empty());
    EXPECT_EQ(g.names[0], "Spectrum 1");
    EXPECT_EQ(g.names[79], "Spectrum 80");
    int legend = 0;
    ui::GetCtrlAttribute(panel, graph, ui::Attr::LegendVisible, legend);
    EXPECT_EQ(legend, 1);

    GraphWorkingInitPointer(&g);
    newGraph();
    GraphWorking_Init(&g, panel, graph, 2, 100, 100, "GRAPH_N_CUT");
    EXPECT_EQ(g.plotCount, 2);
    EXPECT_EQ(g.fixedPlots, 1);
    EXPECT_EQ(g.buffers.size(), 3u);
}

TEST_F(GraphWorkTest, LinesThatChangeNothing) {
    chart("GRAPHUI_0_1", 60, 120);
    reading("H00012,00034,\r");
    reading("d00012,00034,\r");
    reading("");
    EXPECT_EQ(g.pointCount, 0);
    EXPECT_EQ(plotCount(), 0);
    g.running = 0;
    reading(dLine(1, 2));
    EXPECT_EQ(g.pointCount, 0);
    EXPECT_EQ(g.startTime, 0);
    EXPECT_EQ(plotCount(), 0);
}

TEST_F(GraphWorkTest, NamesInTheLegendUntilAndAfterTheEngineNamesThem) {
    chart("GRAPHUI_0_1", 60, 120);
    reading(dLine(1, 2));
    ASSERT_EQ(plotCount(), 2);
    EXPECT_EQ(plotName(g.plotHandles[0]), "No_Name");
    EXPECT_EQ(plotName(g.plotHandles[1]), "No_Name");
    int colour = 0;
    ui::GetPlotAttribute(g.panel, g.graph, g.plotHandles[1], ui::PlotAttr::Color, colour);
    EXPECT_EQ(colour, 0xFFFFFF);
    GraphWorking_InitName(&g, "Current", 1);
    GraphWorking_InitName(&g, "Unknown column", 7);
    EXPECT_EQ(plotName(g.plotHandles[1]), "Current");
    reading(dLine(3, 4));
    EXPECT_EQ(plotName(g.plotHandles[0]), "No_Name");
    EXPECT_EQ(plotName(g.plotHandles[1]), "Current");
}

// What the chart must show after each reading: the window's readings kept in
// buffers of `capacity`, from the last one older than the window on.
std::vector<Point> expectedWindow(const std::vector<Point>& all, std::size_t capacity,
                                  double window) {
    // The buffers hold the last `capacity` readings before this one.
    const std::size_t n = all.size();
    const std::size_t first = n - 1 > capacity ? n - 1 - capacity : 0;
    std::vector<Point> kept(all.begin() + static_cast<long>(first), all.end());
    const double now = kept.back().x;
    std::size_t i = 0;
    if (now - kept[0].x > window)
        while (i < kept.size() - 1 && now - kept[i].x > window) ++i;
    if (i > 0) --i;
    return {kept.begin() + static_cast<long>(i), kept.end()};
}

TEST_F(GraphWorkTest, TheChartShowsTheReadingsInItsWindow) {
    // Readings at uneven steps through a full window and a full buffer.
    chart("GRAPHUI_0_1", 60, 120);
    const double start = now;
    std::vector<Point> f0, f1;
    for (int n = 0; n < 400; ++n) {
        now += (n % 7 == 0) ? 0.9 : 0.3;
        reading(dLine(n, 1000 + n));
        f0.push_back({now, static_cast<double>(n)});
        f1.push_back({now, 1000.0 + n});
        SCOPED_TRACE(n);
        ASSERT_EQ(points(g.plotHandles[0]), expectedWindow(f0, 120, 60));
        ASSERT_EQ(points(g.plotHandles[1]), expectedWindow(f1, 120, 60));
    }
    EXPECT_EQ(g.startTime, start + 0.9);
    auto s = snap();
    EXPECT_TRUE(s->xAxis.timeFormat);
    EXPECT_EQ(s->xAxis.offset, g.startTime);
}

TEST_F(GraphWorkTest, ASlidingWindowDropsOldReadingsFromTheSamePlot) {
    // Once full, the window moves on by time, or by the buffer letting its
    // oldest reading go: each plot keeps its handle, loses its oldest points
    // (whole chunks of them in time) and takes the new reading.
    struct Case {
        const char* what;
        int capacity;
        double step;
    } cases[] = {
        {"by time", 1200, 0.5},
        {"by the buffer", 120, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chart("GRAPHUI_0_1", 60, c.capacity);
        std::vector<Point> f1;
        int handle = 0;
        ui::PlotChunkPtr firstChunk;
        for (int n = 0; n < 600; ++n) {
            now += c.step;
            reading(dLine(n, 3 * n));
            f1.push_back({now, 3.0 * n});
            SCOPED_TRACE(n);
            const std::vector<Point> want = expectedWindow(f1, c.capacity, 60);
            ASSERT_EQ(points(g.plotHandles[1]), want);
            if (want.size() < f1.size() && handle == 0) {
                // The first reading has left the window: from now on the plot
                // is never drawn again.
                handle = g.plotHandles[1];
                firstChunk = snap()->find(handle)->chunks.front();
            }
            if (handle != 0) {
                ASSERT_EQ(g.plotHandles[1], handle);
            }
        }
        ASSERT_NE(handle, 0);
        auto s = snap();
        const ui::PlotSnapshot& p = *s->find(handle);
        EXPECT_GT(p.dropped, firstChunk->x.size());
        for (const auto& chunk : p.chunks) {
            EXPECT_NE(chunk, firstChunk);
        }
        GraphWorking_ClearGraphFunc(&g);
        now += 1000;
    }
}

TEST_F(GraphWorkTest, XAxisFixedToTheWindowUntilItFills) {
    chart("GRAPHUI_0_1", 60, 120);
    for (int n = 0; n < 10; ++n) {
        reading(dLine(n, n));
        now += 1;
    }
    int mode = 0;
    double lo = 0, hi = 0;
    ui::GetAxisScalingMode(g.panel, g.graph, ui::VAL_XAXIS, mode, lo, hi);
    EXPECT_EQ(mode, ui::VAL_MANUAL);
    EXPECT_EQ(lo, g.startTime);
    EXPECT_EQ(hi, g.startTime + 60);
    for (int n = 0; n < 60; ++n) {
        reading(dLine(n, n));
        now += 1;
    }
    ui::GetAxisScalingMode(g.panel, g.graph, ui::VAL_XAXIS, mode, lo, hi);
    EXPECT_EQ(mode, ui::VAL_AUTOSCALE);
}

TEST_F(GraphWorkTest, TheReadingAfterCapacityDropsTheOldest) {
    chart("GRAPHUI_0_1", 60, 120);
    for (int n = 1; n <= 121; ++n) {
        reading(dLine(n, 2 * n));
        now += 0.25;
    }
    EXPECT_EQ(g.pointCount, 120);
    // Reading 1 is gone from every buffer; reading 2 comes first.
    EXPECT_EQ(g.buffers[0][0], 1000.25);
    EXPECT_EQ(g.buffers[1][0], 2);
    EXPECT_EQ(g.buffers[2][0], 4);
    EXPECT_EQ(g.buffers[1][119], 121);
    EXPECT_EQ(g.buffers[2][119], 242);
}

TEST_F(GraphWorkTest, AHiddenPlotKeepsItsDrawingWhileValuesAreStored) {
    chart("GRAPHUI_0_1", 60, 120);
    for (int n = 0; n < 5; ++n) {
        reading(dLine(n, 10 * n));
        now += 1;
    }
    const int hidden = g.plotHandles[1];
    const std::vector<Point> drawn = points(hidden);
    ASSERT_EQ(drawn.size(), 5u);
    ui::SetPlotAttribute(g.panel, g.graph, hidden, ui::PlotAttr::Visible, 0);
    for (int n = 5; n < 9; ++n) {
        reading(dLine(n, 10 * n));
        now += 1;
    }
    EXPECT_EQ(g.plotHandles[1], hidden);
    EXPECT_EQ(points(hidden), drawn);
    EXPECT_EQ(g.buffers[2][8], 80);
    EXPECT_EQ(points(g.plotHandles[0]).size(), 9u);
    // Shown again: the next reading draws the whole window.
    ui::SetPlotAttribute(g.panel, g.graph, hidden, ui::PlotAttr::Visible, 1);
    reading(dLine(9, 90));
    const std::vector<Point> again = points(g.plotHandles[1]);
    ASSERT_EQ(again.size(), 10u);
    EXPECT_EQ(again[8].y, 80);
    EXPECT_EQ(again[9].y, 90);
}

TEST_F(GraphWorkTest, ArraysWithBoundsColoursAndSlotWrap) {
    newGraph();
    GraphWorking_Init(&g, panel, graph, -1, 500, 500, "GRAPH_SPC");
    const double x[] = {200, 260, 690, 710};
    const double y[] = {1, 2, 3, 4};
    const float xf[] = {200, 260, 690, 710};
    const float yf[] = {1, 2, 3, 4};
    struct Case {
        int slot, colour;
        double lower, upper;
        bool single;
        int slotUsed;
        std::vector<Point> shown;
        int rgb;
    } cases[] = {
        {0, -1, 250, 700, false, 0, {{260, 2}, {690, 3}}, 0xFF0000},
        {1, -1, -1, -1, false, 1, {{200, 1}, {260, 2}, {690, 3}, {710, 4}}, 0xFFFFFF},
        {2, 12, 250, 700, true, 2, {{260, 2}, {690, 3}}, 0xFFFF00},
        // Slot 90 of 80 is slot 10, in the palette's colour for slot 10.
        {90, -1, -1, -1, false, 10, {{200, 1}, {260, 2}, {690, 3}, {710, 4}}, 0xA0A0A0},
        // A colour index wraps at 10, never black.
        {5, 10, -1, -1, false, 5, {{200, 1}, {260, 2}, {690, 3}, {710, 4}}, 0xFF0000},
        // An upper bound below the lower one is no bound.
        {3, 3, 250, 100, false, 3, {{260, 2}, {690, 3}, {710, 4}}, 0x00FF00},
        {4, 4, 800, -1, false, 4, {}, 0x0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const int plot =
            c.single
                ? GraphWorking_AddXYArrayFloat(&g, xf, yf, 4, c.slot, c.colour, c.lower, c.upper)
                : GraphWorking_AddXYArrayDouble(&g, x, y, 4, c.slot, c.colour, c.lower, c.upper);
        ASSERT_GT(plot, 0);
        EXPECT_EQ(g.plotHandles[c.slotUsed], plot);
        EXPECT_EQ(points(plot), c.shown);
        int rgb = 0;
        ui::GetPlotAttribute(g.panel, g.graph, plot, ui::PlotAttr::Color, rgb);
        EXPECT_EQ(rgb, c.rgb);
    }
    // The same slot again replaces its plot.
    const int before = plotCount();
    const int old = g.plotHandles[0];
    GraphWorking_AddXYArrayDouble(&g, x, y, 4, 80, -1, -1, -1);
    EXPECT_EQ(plotCount(), before);
    EXPECT_FALSE(snap()->find(old));
}

TEST_F(GraphWorkTest, EveryPlotOfAGraphHasAColourOfItsOwn) {
    newGraph();
    GraphWorking_Init(&g, panel, graph, -1, 500, 500, "GRAPH_SPC");
    const double x[] = {300, 400}, y[] = {1, 2};
    auto colourOf = [&](int slot) {
        int c = -1;
        ui::GetPlotAttribute(g.panel, g.graph, g.plotHandles[slot], ui::PlotAttr::Color, c);
        return c;
    };
    auto expectAllApart = [&] {
        std::vector<int> seen;
        for (const auto& p : snap()->plots) {
            EXPECT_EQ(std::count(seen.begin(), seen.end(), p.color), 0)
                << "plot " << p.id << " colour " << std::hex << p.color;
            seen.push_back(p.color);
        }
    };
    // A run's spectra (the graph's own colours), then each LED's power
    // series in slots 0 and 1 with the colours the caller gives (2 and 3):
    // the spectra that had those colours take others.
    for (int slot = 0; slot < 6; ++slot)
        GraphWorking_AddXYArrayDouble(&g, x, y, 2, slot, -1, -1, -1);
    EXPECT_EQ(colourOf(2), 0xFFFF00);
    GraphWorking_AddXYArrayDouble(&g, x, y, 2, 0, 2, -1, -1);
    GraphWorking_AddXYArrayDouble(&g, x, y, 2, 1, 3, -1, -1);
    EXPECT_EQ(colourOf(0), g.colours[2]);
    EXPECT_EQ(colourOf(1), g.colours[3]);
    expectAllApart();
    // A slot drawn again keeps its colour while no other plot has it.
    const int before = colourOf(4);
    GraphWorking_AddXYArrayDouble(&g, x, y, 2, 4, -1, -1, -1);
    EXPECT_EQ(colourOf(4), before);
    // All 80 slots: past the palette, colours still differ.
    for (int slot = 0; slot < 80; ++slot)
        GraphWorking_AddXYArrayDouble(&g, x, y, 2, slot, -1, -1, -1);
    ASSERT_EQ(plotCount(), 80);
    expectAllApart();
    for (const auto& p : snap()->plots) EXPECT_NE(p.color, 0x000000);

    // A strip chart of twelve fields: twelve colours, none black.
    GraphWorkingInitPointer(&g);
    chart("GRAPHUI_0_1_2_3_4_5_6_7_8_9_10_11", 60, 120);
    reading("D00001,00002,00003,00004,00005,00006,00007,00008,00009,00010,00011,00012,\r");
    ASSERT_EQ(plotCount(), 12);
    expectAllApart();
    for (const auto& p : snap()->plots) EXPECT_NE(p.color, 0x000000);
    // Named, a slot keeps the colour it is drawn in.
    GraphWorking_InitName(&g, "Temperature", 11);
    EXPECT_EQ(colourOf(11), graphPalette[11]);
}

TEST_F(GraphWorkTest, TheStripChartsAxesSayWhatTheyShow) {
    common::writeConfigString("GRAPH", "NAME", "");
    chart("GRAPHUI_0_1_3", 60, 120);
    auto captions = [&] {
        auto s = snap();
        return s->xAxis.caption + " | " + s->yAxis.caption;
    };
    EXPECT_EQ(captions(), std::string(kTimeCaption) + " | ");
    // The fields' labels, in full (the legend cuts them), in slot order,
    // whatever the order they are named in.
    GraphWorking_InitName(&g, "Light Sensor", 1);
    GraphWorking_InitName(&g, "DAC", 0);
    GraphWorking_InitName(&g, "Temperature of the light source", 3);
    EXPECT_EQ(captions(), std::string(kTimeCaption) +
                              " | DAC / Light Sensor / Temperature of the light source");
    reading("D00001,00002,00003,00004,\r");
    EXPECT_EQ(plotName(g.plotHandles[2]), "Temperature of the ");
    // A graph filled with arrays is not captioned.
    GraphWorkingInitPointer(&g);
    newGraph();
    GraphWorking_Init(&g, panel, graph, -1, 500, 500, "GRAPH_SPC");
    EXPECT_EQ(captions(), " | ");
}

TEST_F(GraphWorkTest, DeletingPlots) {
    newGraph();
    GraphWorking_Init(&g, panel, graph, 3, 100, 100, "GRAPH_N");
    const double x[] = {1, 2}, y[] = {3, 4};
    for (int s = 0; s < 3; ++s) GraphWorking_AddXYArrayDouble(&g, x, y, 2, s, -1, -1, -1);
    ui::PlotXY(panel, graph, x, y, 2, 0);  // a plot of no slot
    ASSERT_EQ(plotCount(), 4);
    GraphWorking_DeleteGraphes(&g, 1);
    EXPECT_EQ(plotCount(), 3);
    EXPECT_EQ(g.plotHandles[1], -1);
    EXPECT_GT(g.plotHandles[0], 0);
    GraphWorking_DeleteGraphes(&g, -1);
    EXPECT_EQ(plotCount(), 0);
    EXPECT_EQ(g.plotHandles, std::vector<int>(5, -1));
}

// The strip chart window over a placeholder, and its buttons.
class GraphWindowTest : public GraphWorkTest {
protected:
    void SetUp() override {
        GraphWorkTest::SetUp();
        common::writeConfigString("GRAPH", "NUM", "");
        parent = ui::NewPanel(0, "main", 0, 0, 700, 1800);
        placeholder = ui::NewCtrl(parent, ui::CtrlKind::Decoration, "", 8, 912);
        ui::SetCtrlAttribute(parent, placeholder, ui::Attr::ConstantName,
                             std::string("GRAPHUI_0_1"));
        ui::SetCtrlAttribute(parent, placeholder, ui::Attr::Width, 904);
        ui::SetCtrlAttribute(parent, placeholder, ui::Attr::Height, 688);
        window = GraphWorking_InitAndUI(&g, parent, placeholder, 0, 0, 0, "GRAPHUI_0_1");
        ASSERT_GT(window, 0) << ui::lastError();
    }
    int panelAttr(int p, ui::Attr a) {
        int v = 0;
        ui::GetPanelAttribute(p, a, v);
        return v;
    }
    void set(const char* name, int value) {
        ASSERT_EQ(ui::SetCtrlVal(window, ctrl(window, name), value), 0);
        commit(window, name);
    }
    int parent = 0, placeholder = 0, window = 0;
};

TEST_F(GraphWindowTest, PlacedOverThePlaceholderWithItsSettings) {
    EXPECT_EQ(ui::panelFileName(window), "GraphUI.uir");
    EXPECT_EQ(g.panel, window);
    EXPECT_EQ(g.graph, ctrl(window, "GRAPH1"));
    EXPECT_EQ(panelAttr(window, ui::Attr::Left), 912);
    EXPECT_EQ(panelAttr(window, ui::Attr::Top), 10);
    EXPECT_EQ(panelAttr(window, ui::Attr::Width), 900);
    EXPECT_EQ(panelAttr(window, ui::Attr::Height), 684);
    // "X Scale Min." 10: a ten-minute window of 1200 points.
    EXPECT_EQ(g.window, 600);
    EXPECT_EQ(g.capacity, 1200);
    EXPECT_EQ(g.capacityCopy, 1200);
    EXPECT_EQ(g.plotCount, 2);
    EXPECT_EQ(g.running, 0);
    EXPECT_EQ(g.initialised, 1);
}

TEST_F(GraphWindowTest, RunStopClearAndTheTimeWindow) {
    reading(dLine(1, 1));
    EXPECT_EQ(g.pointCount, 0);  // "Graph OFF" at start
    set("RUN_STOP_GRAPH", 1);
    EXPECT_EQ(g.running, 1);
    for (int n = 0; n < 30; ++n) {
        reading(dLine(n, 100 + n));
        now += 1;
    }
    ASSERT_EQ(g.pointCount, 30);
    set("TIME_GRAPH", 20);
    EXPECT_EQ(g.window, 1200);
    EXPECT_EQ(g.capacity, 2400);
    EXPECT_EQ(g.capacityCopy, 2400);
    for (const auto& b : g.buffers) EXPECT_EQ(b.size(), 2404u);
    EXPECT_EQ(g.pointCount, 30);
    EXPECT_EQ(g.buffers[1][29], 29);
    EXPECT_EQ(g.buffers[2][0], 100);
    set("TIME_GRAPH", 5);
    EXPECT_EQ(g.window, 300);
    EXPECT_EQ(g.capacity, 2400);
    EXPECT_EQ(g.buffers[0].size(), 2404u);
    // The next reading shows all 31 within the window.
    reading(dLine(30, 130));
    EXPECT_EQ(points(g.plotHandles[1]).size(), 31u);

    set("CLEAR_GRAPH", 0);
    EXPECT_EQ(plotCount(), 0);
    EXPECT_EQ(g.startTime, 0);
    now += 100;
    reading(dLine(7, 8));
    EXPECT_EQ(g.startTime, now);
    EXPECT_EQ(points(g.plotHandles[0]), (std::vector<Point>{{now, 7}}));

    set("RUN_STOP_GRAPH", 0);
    EXPECT_EQ(g.running, 0);
}

TEST_F(GraphWindowTest, YAxisAutoOrFixedAtItsRange) {
    set("RUN_STOP_GRAPH", 1);
    for (int n = 0; n < 5; ++n) {
        reading(dLine(10 + n, 50 + n));
        now += 1;
    }
    set("AUTO_SCAL", 0);
    int mode = 0;
    double lo = 0, hi = 0;
    ui::GetAxisScalingMode(g.panel, g.graph, ui::VAL_LEFT_YAXIS, mode, lo, hi);
    EXPECT_EQ(mode, ui::VAL_MANUAL);
    EXPECT_EQ(lo, 0);                             // the minimum 10 is above 0
    EXPECT_DOUBLE_EQ(hi, 54 + 0.05 * (54 - 10));  // as shown, room included
    // The strip chart's x axis is not fixed by it.
    ui::GetAxisScalingMode(g.panel, g.graph, ui::VAL_XAXIS, mode, lo, hi);
    EXPECT_EQ(hi, g.startTime + 600);
    set("AUTO_SCAL", 1);
    ui::GetAxisScalingMode(g.panel, g.graph, ui::VAL_LEFT_YAXIS, mode, lo, hi);
    EXPECT_EQ(mode, ui::VAL_AUTOSCALE);
}

TEST_F(GraphWindowTest, MovedRightOfTheLedColumnsOnlyWhenTheyOverlap) {
    const int width = panelAttr(parent, ui::Attr::Width);
    MoveParentCnrl(&g, 900);  // left of the placeholder: nothing
    EXPECT_EQ(panelAttr(window, ui::Attr::Left), 912);
    EXPECT_EQ(panelAttr(parent, ui::Attr::Width), width);
    MoveParentCnrl(&g, 1000);
    int left = 0;
    ui::GetCtrlAttribute(parent, placeholder, ui::Attr::Left, left);
    EXPECT_EQ(left, 1010);
    EXPECT_EQ(panelAttr(window, ui::Attr::Left), 1010);
    EXPECT_EQ(panelAttr(parent, ui::Attr::Width), width + 98);
}

TEST_F(GraphWindowTest, TheEngineAndTheLinkReachTheModuleThroughTheirHooks) {
    GraphWorkingInitPointer(&GraphWork);
    installGraphs();
    const auto ho = engine::moduleHandOver();
    ASSERT_TRUE(ho->graphReady && ho->graphAt && ho->plotName && ho->graphLine);
    EXPECT_FALSE(ho->graphReady());
    ho->graphAt(parent, placeholder, -1, 50, 50, "GRAPHUI_0_1", true);
    EXPECT_TRUE(ho->graphReady());
    GraphWork.running = 1;
    ho->plotName(1, "Temperature");
    ho->graphLine("D00005,00006,\r");
    ASSERT_EQ(GraphWork.pointCount, 1);
    EXPECT_EQ(GraphWork.buffers[2][0], 6);
    std::string name;
    ui::GetPlotAttribute(GraphWork.panel, GraphWork.graph, GraphWork.plotHandles[1],
                         ui::PlotAttr::Name, name);
    EXPECT_EQ(name, "Temperature");
    link::clearGraphPlots();  // a port change
    int n = -1;
    ui::getNumGraphPlots(GraphWork.panel, GraphWork.graph, n);
    EXPECT_EQ(n, 0);
    stopGraphRun();
    EXPECT_EQ(GraphWork.running, 0);
    GraphWorkingInitPointer(&GraphWork);
}

// Readings on one thread, the buttons on another: the buffers stay whole.
TEST_F(GraphWindowTest, ReadingsAndButtonsNeverInterleave) {
    hlc::platform::clock::install({});  // the real clock: the reading thread stamps concurrently
    set("RUN_STOP_GRAPH", 1);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        for (int n = 0; n < 3000; ++n) reading(dLine(n % 1000, 7));
        done = true;
    });
    int t = 1;
    while (!done) {
        set("TIME_GRAPH", 1 + (t++ % 3));
        set("CLEAR_GRAPH", 0);
    }
    reader.join();
    std::lock_guard<std::recursive_mutex> lock(g.lock);
    EXPECT_LE(g.pointCount, g.capacity);
    for (const auto& b : g.buffers) EXPECT_EQ(b.size(), static_cast<std::size_t>(g.capacity) + 4);
    for (int i = 0; i < g.pointCount; ++i) EXPECT_EQ(g.buffers[2][i], 7);
}

// "Add File": each picked point list in slots 0, 1, ... with its own colour.
class GraphFilesTest : public GraphWorkTest {
protected:
    void SetUp() override {
        GraphWorkTest::SetUp();
        const double ax[] = {400, 450.5, 500}, ay[] = {1.25, 2.5, 3.75};
        const double bx[] = {600, 700}, by[] = {9, 8};
        ASSERT_EQ(logging::LogFile_OpenWriteDouble(nullptr, ax, ay, 3, fileA().c_str(), -1, -1), 1);
        ASSERT_EQ(logging::LogFile_OpenWriteDouble(nullptr, bx, by, 2, fileB().c_str(), -1, -1), 1);
    }
    void TearDown() override {
        logging::LogWork.picked.clear();
        GraphWorkTest::TearDown();
    }
    std::string fileA() { return dir.file("a.csv"); }
    std::string fileB() { return dir.file("b.csv"); }
    int colour(int plot) {
        int c = -1;
        ui::GetPlotAttribute(g.panel, g.graph, plot, ui::PlotAttr::Color, c);
        return c;
    }
};

TEST_F(GraphFilesTest, EachPickedFileInItsSlotAndAFileThatCannotBeReadLeftOut) {
    newGraph();
    GraphWorking_Init(&g, panel, graph, -1, 500, 500, "GRAPH_SPC");
    logging::LogWork.picked.set({fileA(), dir.file("missing.csv"), fileB()});
    EXPECT_EQ(GraphWorking_ReadCSVFileD(&g), 1);
    EXPECT_EQ(points(g.plotHandles[0]),
              (std::vector<Point>{{400, 1.25}, {450.5, 2.5}, {500, 3.75}}));
    EXPECT_EQ(colour(g.plotHandles[0]), 0xFF0000);
    EXPECT_EQ(g.plotHandles[1], -1);
    EXPECT_EQ(points(g.plotHandles[2]), (std::vector<Point>{{600, 9}, {700, 8}}));
    EXPECT_EQ(colour(g.plotHandles[2]), 0xFFFF00);
    EXPECT_EQ(plotCount(), 2);

    // More files than slots: the slots are filled, no more.
    GraphWorkingInitPointer(&g);
    newGraph();
    GraphWorking_Init(&g, panel, graph, 1, 100, 100, "GRAPH_N");
    logging::LogWork.picked.set({fileB(), fileA()});
    EXPECT_EQ(GraphWorking_ReadCSVFileD(&g), 1);
    EXPECT_EQ(plotCount(), 1);
    EXPECT_EQ(points(g.plotHandles[0]).size(), 2u);
}

// Issue 25: a FIFO or a sparse file larger than memory picked through "Add
// File" is refused, not read (a FIFO used to hold the main thread for good,
// a 64 GiB file to end in std::bad_alloc); one message names them, and the
// good files are still drawn.
TEST_F(GraphFilesTest, AFifoOrAHugeFileIsRefusedWithOneMessage) {
    newGraph();
    GraphWorking_Init(&g, panel, graph, -1, 500, 500, "GRAPH_SPC");
    const std::string pipe = dir.file("pipe.csv");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string huge = dir.file("huge.csv");
    std::ofstream(huge) << "2\n1,2\n3,4\n";
    std::filesystem::resize_file(huge, 64ull << 30);
    logging::LogWork.picked.set({pipe, fileA(), huge});
    EXPECT_EQ(GraphWorking_ReadCSVFileD(&g), 1);
    EXPECT_EQ(frontEnd.messages(),
              std::vector<std::string>{"Add File: These files were not read:\n" + pipe +
                                       ": not a regular file\n" + huge + ": larger than 256 MiB"});
    EXPECT_EQ(g.plotHandles[0], -1);
    EXPECT_EQ(points(g.plotHandles[1]).size(), 3u);
    EXPECT_EQ(plotCount(), 1);
}

TEST_F(GraphFilesTest, TheAddFileButtonOfTheSpectrumWindow) {
    const int parent = ui::NewPanel(0, "main", 0, 0, 700, 1600);
    const int placeholder = ui::NewCtrl(parent, ui::CtrlKind::Decoration, "", 8, 880);
    ui::SetCtrlAttribute(parent, placeholder, ui::Attr::ConstantName, std::string("GRAPH_SPC"));
    ui::SetCtrlAttribute(parent, placeholder, ui::Attr::Width, 696);
    ui::SetCtrlAttribute(parent, placeholder, ui::Attr::Height, 560);
    const int window = GraphWorking_InitAndUI(&g, parent, placeholder, 0, 0, 0, "GRAPH_SPC");
    ASSERT_GT(window, 0) << ui::lastError();
    EXPECT_EQ(ui::panelFileName(window), "GraphSpectrum.uir");
    EXPECT_EQ(g.plotCount, 80);
    EXPECT_EQ(g.capacity, 500);
    frontEnd.answerFileDialogWith(fileA());
    commit(window, "GRAPH_ADD_FILE");
    EXPECT_EQ(frontEnd.fileTitles(), std::vector<std::string>{"Select Files"});
    EXPECT_EQ(logging::LogWork.picked.names(), std::vector<std::string>{fileA()});
    EXPECT_EQ(points(g.plotHandles[0]).size(), 3u);
    // Cancelled: the picked list is emptied and nothing more is drawn.
    frontEnd.answerFileDialogWith("");
    commit(window, "GRAPH_ADD_FILE");
    EXPECT_TRUE(logging::LogWork.picked.empty());
    EXPECT_EQ(plotCount(), 1);
}

}  // namespace
}  // namespace hlc::graphs::testing
