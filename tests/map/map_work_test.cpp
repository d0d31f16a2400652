// The irradiance map on the real map panel in the panel model: scan files
// loaded from disk, cuts, normalisation, colours and the table.
#include "map/map_work.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/handover.h"
#include "logging/log_file.h"
#include "map/colour_map.h"
#include "platform/threads.h"
#include "platform/ui.h"
#include "platform/ui_graph3d.h"
#include "tests/engine/engine_test_support.h"
#include "tests/platform/util_test_support.h"

namespace {

namespace ui = hlc::ui;
namespace g3d = hlc::ui::g3d;
using hlc::engine::testing::RecordingFrontEnd;
using hlc::platform::testing::TempDir;

constexpr int kB0 = 0x23009B, kB1 = 0x3349E3;
constexpr int kB0m = 0x9B0023, kB1m = 0xE34933;

// A scan file: header "nX,nY", then "x,y,value" with Y changing fastest.
std::string writeScan(const std::string& path, const std::vector<int>& xs,
                      const std::vector<int>& ys, const std::vector<int>& values) {
    std::ofstream f(path);
    f << xs.size() << "," << ys.size() << "\n";
    std::size_t k = 0;
    for (int x : xs)
        for (int y : ys) f << x << "," << y << "," << values[k++] << "\n";
    return path;
}

class MapWorkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        ui::resetModel();
        ui::setPanelsDirectory(std::string(HLC_BINARY_DIR) + "/panels");
        hlc::platform::markMainThread();
        fe_.reset();
        ui::setFrontEnd(&fe_);
        hlc::engine::resetModuleHandOver();
        hlc::map::installMap();
        panel_ = ui::LoadPanel(0, "Graph3DUI.uir", 1);
        ASSERT_GT(panel_, 0) << ui::lastError();
        ASSERT_EQ(Graph3D_BindPanel(&Grpah3DWorking, panel_), 1);
        hlc::logging::LogWork.picked.clear();
        // 3 X positions (0, 12.5, 25 mm) by 4 Y positions (0 .. 3 mm); the
        // maximum 90 sits at X 12.5 mm, Y 2 mm.
        scan_ = writeScan(dir_.file("scan.csv"), {0, 1250, 2500}, {0, 100, 200, 300},
                          {10, 20, 30, 40, 50, 60, 90, 70, 15, 25, 35, 45});
    }
    void TearDown() override {
        Graph3D_Close();
        hlc::logging::LogWork.picked.clear();
        ui::setFrontEnd(nullptr);
    }
    int c(const char* name) { return ui::ctrlFromName(panel_, name); }
    std::string text(const char* name) { return ui::valueText(panel_, c(name)); }
    std::string label(const char* name) {
        std::string s;
        ui::GetCtrlAttribute(panel_, c(name), ui::Attr::Label, s);
        return s;
    }
    std::shared_ptr<const ui::Graph3DContent> graph(const char* name) {
        std::shared_ptr<const ui::Graph3DContent> g;
        EXPECT_TRUE(g3d::snapshot(panel_, c(name), g));
        return g;
    }
    void pick(const std::string& file) { hlc::logging::LogWork.picked.set({file}); }
    // A menu command, and the work it queued for the map's loader thread
    // (the dialogs that work posts are shown meanwhile).
    int menu(const char* item) {
        const int r = Graph3D_LoadFromMenu(item);
        for (int k = 0; k < 2000 && !hlc::map::waitForLoad(5); ++k) fe_.runPosted();
        EXPECT_FALSE(hlc::map::loadRunning()) << item;
        return r;
    }
    int cutPlotCount(const char* name) {
        int n = 0;
        ui::getNumGraphPlots(panel_, c(name), n);
        return n;
    }

    TempDir dir_;
    RecordingFrontEnd fe_;
    int panel_ = 0;
    std::string scan_;
};

TEST_F(MapWorkTest, LoadsInScanOrderWithTheDivisor) {
    ASSERT_EQ(Graph3D_ReadFile(&Grpah3DWorking, scan_.c_str()), 1);
    const Graph3DWork& o = Grpah3DWorking;
    ASSERT_EQ(o.nX, 3);
    ASSERT_EQ(o.nY, 4);
    EXPECT_EQ(o.xAxis, (std::vector<float>{0, 12.5f, 25}));
    EXPECT_EQ(o.yAxis, (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ(o.grid[1 * 4 + 2], 90);  // X index 1, Y index 2
    EXPECT_EQ(o.normalisation, 0);
    std::string title;
    ui::GetPanelAttribute(panel_, ui::Attr::Title, title);
    EXPECT_EQ(title, scan_);
    // The cuts go through the maximum.
    EXPECT_EQ(text("GR3D_CONSTX"), "12.5");
    EXPECT_EQ(text("GR3D_CONSTY"), "2");
    EXPECT_EQ(label("GR3D_XFIX"), "Constant X=12.50(mm) Angle=0.00");
    EXPECT_EQ(label("GR3D_YFIX"), "Constant Y=2.00(mm) Angle=0.00");
    // The surface in both graphs, the cut curves as plots 2 and 3.
    for (const char* name : {"GR3D_GRPH", "GR3D_SRFCE"}) {
        auto g = graph(name);
        ASSERT_TRUE(g->plot(1) && g->plot(1)->surface) << name;
        EXPECT_EQ(g->plot(1)->surface->at(1, 2), 90);
        ASSERT_TRUE(g->plot(2) && g->plot(2)->curve);
        EXPECT_EQ(g->plot(2)->curve->z, (std::vector<float>{30, 90, 35}));
        ASSERT_TRUE(g->plot(3) && g->plot(3)->curve);
        EXPECT_EQ(g->plot(3)->curve->z, (std::vector<float>{50, 60, 90, 70}));
    }
    // The table: a row per X position, a column per Y position.
    ui::TableSnapshot t;
    ASSERT_TRUE(ui::snapshotTable(panel_, c("GR3D_TBL"), t));
    ASSERT_EQ(t.rows, 3);
    ASSERT_EQ(t.columns, 4);
    EXPECT_EQ(t.at(2, 3).number, 90);
    EXPECT_EQ(t.at(3, 1).number, 15);
    EXPECT_EQ(text("GR3D_GRPH_MAXZ"), "90.00");
    EXPECT_EQ(text("GR3D_GRPH_MINZ"), "10.00");
}

TEST_F(MapWorkTest, CutsAlongLines) {
    ASSERT_EQ(Graph3D_ReadFile(&Grpah3DWorking, scan_.c_str()), 1);
    // Angle 0 on a grid line: every X column, the grid's values on that line.
    ui::SetCtrlVal(panel_, c("GR3D_CONSTY"), 1.0);
    ui::SetCtrlVal(panel_, c("GR3D_CONSTX"), 25.0);
    EXPECT_EQ(GetPointsToPaint(&Grpah3DWorking, 1), 1);
    auto g = graph("GR3D_GRPH");
    EXPECT_EQ(g->plot(2)->curve->z, (std::vector<float>{20, 60, 25}));
    EXPECT_EQ(g->plot(3)->curve->z, (std::vector<float>{15, 25, 35, 45}));
    EXPECT_EQ(label("GR3D_YFIX"), "Constant Y=1.00(mm) Angle=0.00");
    EXPECT_EQ(label("GR3D_XFIX"), "Constant X=25.00(mm) Angle=0.00");
    // Between grid lines the value is interpolated.
    ui::SetCtrlVal(panel_, c("GR3D_CONSTY"), 1.5);
    EXPECT_EQ(GetPointsToPaint(&Grpah3DWorking, 1), 1);
    EXPECT_EQ(graph("GR3D_GRPH")->plot(2)->curve->z, (std::vector<float>{25, 75, 30}));

    // 80 degrees crosses fewer than 3 columns: a message, the Y cut unchanged.
    ui::SetCtrlVal(panel_, c("GR3D_CONSTY"), 0.0);
    ui::SetCtrlVal(panel_, c("GR3D_ANGLEY"), 80.0);
    fe_.reset();
    GetPointsToPaint(&Grpah3DWorking, 1);
    EXPECT_EQ(fe_.messages(), (std::vector<std::string>{"Incorrect angle: Angle to big"}));
    EXPECT_EQ(label("GR3D_YFIX"), "Constant Y=1.50(mm) Angle=0.00");
    EXPECT_EQ(graph("GR3D_GRPH")->plot(2)->curve->z, (std::vector<float>{25, 75, 30}));

    // A constant outside the axis draws nothing.
    ui::SetCtrlVal(panel_, c("GR3D_ANGLEY"), 0.0);
    ui::SetCtrlVal(panel_, c("GR3D_CONSTY"), 7.0);
    EXPECT_EQ(GetPointsToPaint(&Grpah3DWorking, 1), -1);
    EXPECT_EQ(label("GR3D_YFIX"), "Constant Y=1.50(mm) Angle=0.00");
}

TEST_F(MapWorkTest, Normalisations) {
    pick(scan_);
    ASSERT_EQ(Graph3D_ReadCSVFileD(&Grpah3DWorking), 1);
    // Twice in a row: the second reloads first, so the maximum is 1 both times.
    for (int run = 0; run < 2; ++run) {
        menu("GR3D_NIRMUL1");
        EXPECT_EQ(Grpah3DWorking.normalisation, 1);
        EXPECT_FLOAT_EQ(Grpah3DWorking.grid[6], 1.0f) << run;
        EXPECT_EQ(text("GR3D_GRPH_MAXZ"), "1.00");
    }
    // Power normalise with 25: the maximum becomes 25.
    fe_.answerPromptWith("25");
    menu("GR3D_NIRMUL2");
    EXPECT_EQ(Grpah3DWorking.normalisation, 2);
    EXPECT_FLOAT_EQ(Grpah3DWorking.grid[6], 25.0f);
    EXPECT_EQ(text("GR3D_GRPH_MAXZ"), "25.00");
    EXPECT_EQ(Grpah3DWorking.noInterpolation, 0);
    // "Show Irradiance" also shows colour bands.
    menu("GR3D_NIRMUL3");
    EXPECT_EQ(Grpah3DWorking.noInterpolation, 1);
    EXPECT_FALSE(graph("GR3D_GRPH")->plot(1)->colourMap.interpolate);
    // A cancelled prompt leaves the grid as reloaded.
    fe_.answerPromptWith(std::nullopt);
    menu("GR3D_NIRMUL2");
    EXPECT_FLOAT_EQ(Grpah3DWorking.grid[6], 90.0f);
    // "SHow Orginal" reloads.
    menu("GR3D_NIRMUL1");
    menu("GR3D_ORGINAL");
    EXPECT_EQ(Grpah3DWorking.normalisation, 0);
    EXPECT_FLOAT_EQ(Grpah3DWorking.grid[6], 90.0f);
    // With nothing picked, normalising does nothing.
    hlc::logging::LogWork.picked.clear();
    menu("GR3D_NIRMUL1");
    EXPECT_FLOAT_EQ(Grpah3DWorking.grid[6], 90.0f);
}

TEST_F(MapWorkTest, PowerNormaliseRefusesAPowerThatIsNoPositiveNumber) {
    pick(scan_);
    ASSERT_EQ(Graph3D_ReadCSVFileD(&Grpah3DWorking), 1);
    for (const char* reply : {"abc", "0", "-5", "nan", "inf", "1e60"}) {
        fe_.reset();
        fe_.answerPromptWith(reply);
        EXPECT_EQ(menu("GR3D_NIRMUL2"), -1) << reply;
        EXPECT_EQ(
            fe_.messages(),
            (std::vector<std::string>{"Incorrect power: Irradiance must be a positive number"}))
            << reply;
        EXPECT_EQ(Grpah3DWorking.normalisation, 0) << reply;
        EXPECT_EQ(Grpah3DWorking.grid[6], 90) << reply;
        EXPECT_EQ(Grpah3DWorking.grid[0], 10) << reply;
        EXPECT_EQ(graph("GR3D_GRPH")->plot(1)->surface->at(1, 2), 90) << reply;
        EXPECT_EQ(text("GR3D_GRPH_MAXZ"), "90.00") << reply;
    }
}

TEST_F(MapWorkTest, ColourCountsAndTableColours) {
    ASSERT_EQ(Graph3D_ReadFile(&Grpah3DWorking, scan_.c_str()), 1);
    struct Case {
        const char* reply;
        std::vector<int> colours;  // 0xRRGGBB, lowest stop first
    };
    const Case cases[] = {
        {"9", hlc::map::stopColours(8)},
        {"a", hlc::map::stopColours(8)},
        {"3", {kB0, kB1, kB1m, kB0m}},
    };
    for (const Case& k : cases) {
        fe_.answerPromptWith(k.reply);
        Graph3D_LoadFromMenu("GR3D_NMCOLORS");
        const auto& map = graph("GR3D_GRPH")->plot(1)->colourMap;
        ASSERT_EQ(map.colours.size(), k.colours.size()) << k.reply;
        for (std::size_t i = 0; i < k.colours.size(); ++i)
            EXPECT_EQ(ui::fromComponentColour(map.colours[i]), k.colours[i]) << k.reply;
        ASSERT_EQ(map.values.size(), k.colours.size());
        EXPECT_EQ(map.values.front(), 10);
        EXPECT_EQ(map.values.back(), 90);
        // The cells holding the minimum and the maximum show the end stops' colours.
        int cell = 0;
        ui::GetTableCellAttribute(panel_, c("GR3D_TBL"), 1, 1, ui::CellAttr::BackColor, cell);
        EXPECT_EQ(cell, k.colours.front()) << k.reply;
        ui::GetTableCellAttribute(panel_, c("GR3D_TBL"), 2, 3, ui::CellAttr::BackColor, cell);
        EXPECT_EQ(cell, k.colours.back()) << k.reply;
        // The legend: two columns of the stop values, highest first.
        auto legend = graph("GR3D_BARGRPH");
        ASSERT_TRUE(legend->plot(1)->surface);
        EXPECT_EQ(legend->plot(1)->surface->nY(), static_cast<int>(k.colours.size()));
        EXPECT_EQ(legend->plot(1)->surface->at(0, 0), 90);
        EXPECT_EQ(legend->latitude, 0);
        EXPECT_EQ(legend->longitude, 90);
    }
}

TEST_F(MapWorkTest, TogglesOfTheMenu) {
    ASSERT_EQ(Graph3D_ReadFile(&Grpah3DWorking, scan_.c_str()), 1);
    // Scale to zero: all values positive, the minimum text and first stop 0.
    EXPECT_EQ(Graph3D_LoadFromMenu("GR3D_SCALTO0"), 1);
    EXPECT_EQ(text("GR3D_GRPH_MINZ"), "0.00");
    EXPECT_EQ(graph("GR3D_GRPH")->plot(1)->colourMap.values.front(), 0);
    EXPECT_EQ(Graph3D_LoadFromMenu("GR3D_SCALTO0"), 0);
    EXPECT_EQ(text("GR3D_GRPH_MINZ"), "10.00");
    // Interpolation toggles back and forth.
    EXPECT_EQ(Graph3D_LoadFromMenu("GR3D_INTR"), -1);
    EXPECT_FALSE(graph("GR3D_SRFCE")->plot(1)->colourMap.interpolate);
    EXPECT_EQ(Graph3D_LoadFromMenu("GR3D_INTR"), -1);
    EXPECT_TRUE(graph("GR3D_SRFCE")->plot(1)->colourMap.interpolate);
    // "Show Table" twice: the table in place of the second graph, and back.
    int tableVisible = 0, surfaceVisible = 0;
    for (int expected : {1, 0}) {
        EXPECT_EQ(Graph3D_LoadFromMenu("GR3D_SHOWTBL"), expected);
        ui::GetCtrlAttribute(panel_, c("GR3D_TBL"), ui::Attr::Visible, tableVisible);
        ui::GetCtrlAttribute(panel_, c("GR3D_SRFCE"), ui::Attr::Visible, surfaceVisible);
        EXPECT_EQ(tableVisible, expected);
        EXPECT_EQ(surfaceVisible, 1 - expected);
    }
}

TEST_F(MapWorkTest, ScaleToZeroFollowsAGridDividedInPlace) {
    pick(scan_);
    ASSERT_EQ(Graph3D_ReadCSVFileD(&Grpah3DWorking), 1);
    ASSERT_EQ(Graph3D_LoadFromMenu("GR3D_SCALTO0"), 1);
    EXPECT_EQ(text("GR3D_GRPH_MAXZ"), "90.00");
    // Normalising the loaded map divides the grid without a reload, so scale
    // to zero stays on; the axis, the stops and the texts take the new range.
    menu("GR3D_NIRMUL1");
    ASSERT_EQ(Grpah3DWorking.scaleToZero, 1);
    for (const char* name : {"GR3D_GRPH", "GR3D_SRFCE"}) {
        const g3d::Plot& plot = *graph(name)->plot(1);
        EXPECT_EQ(plot.valueAxis.min, 0) << name;
        EXPECT_EQ(plot.valueAxis.max, 1) << name;
        ASSERT_FALSE(plot.colourMap.values.empty()) << name;
        EXPECT_EQ(plot.colourMap.values.front(), 0) << name;
        EXPECT_EQ(plot.colourMap.values.back(), 1) << name;
    }
    EXPECT_EQ(text("GR3D_GRPH_MAXZ"), "1.00");
    EXPECT_EQ(text("GR3D_GRPH_MINZ"), "0.00");
}

TEST_F(MapWorkTest, AllNegativeMapClampsToZeroWithoutAnError) {
    const std::string file =
        writeScan(dir_.file("negative.csv"), {0, 100}, {0, 100}, {-40, -10, -30, -20});
    fe_.reset();
    ASSERT_EQ(Graph3D_ReadFile(&Grpah3DWorking, file.c_str()), 1);
    EXPECT_TRUE(fe_.messages().empty());
    for (const char* name : {"GR3D_GRPH", "GR3D_SRFCE"}) {
        const g3d::Plot& plot = *graph(name)->plot(1);
        EXPECT_EQ(plot.valueAxis.min, 0) << name;
        EXPECT_EQ(plot.valueAxis.max, 0) << name;
        EXPECT_FALSE(plot.colourMap.values.empty()) << name;
    }
    EXPECT_EQ(text("GR3D_GRPH_MINZ"), "0.00");
    EXPECT_EQ(text("GR3D_GRPH_MAXZ"), "0.00");
}

TEST_F(MapWorkTest, OnePositionAlongAnAxis) {
    struct Case {
        std::vector<int> xs, ys, values;
        const char* xLabel;  // the X cut graph's label after a mode-1 cut
        const char* yLabel;
    };
    const Case cases[] = {
        {{0, 100, 200},
         {500},
         {1, 3, 2},
         "Constant X=1.00(mm) Angle=0.00",
         "No cut: one position along Y"},
        {{500},
         {0, 100, 200},
         {1, 3, 2},
         "No cut: one position along X",
         "Constant Y=1.00(mm) Angle=0.00"},
        {{500}, {700}, {4}, "No cut: one position along X", "No cut: one position along Y"},
    };
    for (const Case& k : cases) {
        const std::string file = writeScan(dir_.file("one.csv"), k.xs, k.ys, k.values);
        ASSERT_EQ(Graph3D_ReadFile(&Grpah3DWorking, file.c_str()), 1);
        EXPECT_EQ(Grpah3DWorking.nX, static_cast<int>(k.xs.size()));
        EXPECT_EQ(Grpah3DWorking.nY, static_cast<int>(k.ys.size()));
        // Through the maximum: the single line is drawn.
        EXPECT_EQ(graph("GR3D_GRPH")->plot(2)->curve->count(), Grpah3DWorking.nX);
        EXPECT_EQ(graph("GR3D_GRPH")->plot(3)->curve->count(), Grpah3DWorking.nY);
        GetPointsToPaint(&Grpah3DWorking, 1);
        EXPECT_EQ(label("GR3D_XFIX"), k.xLabel);
        EXPECT_EQ(label("GR3D_YFIX"), k.yLabel);
    }
}

TEST_F(MapWorkTest, UnreadableFileLeavesThePreviousMap) {
    ASSERT_EQ(Graph3D_ReadFile(&Grpah3DWorking, scan_.c_str()), 1);
    const std::string empty = dir_.file("empty.csv");
    std::ofstream(empty).flush();
    const std::string headerOnly = dir_.file("header.csv");
    std::ofstream(headerOnly) << "3,4\n";
    for (const std::string& bad : {empty, headerOnly, dir_.file("missing.csv"), dir_.path()}) {
        EXPECT_EQ(Graph3D_ReadFile(&Grpah3DWorking, bad.c_str()), -1) << bad;
        EXPECT_EQ(Grpah3DWorking.nX, 3);
        EXPECT_EQ(Grpah3DWorking.nY, 4);
        EXPECT_EQ(Grpah3DWorking.grid[6], 90);
        EXPECT_EQ(Grpah3DWorking.file, scan_);
        EXPECT_EQ(graph("GR3D_GRPH")->plot(1)->surface->at(1, 2), 90);
        std::string title;
        ui::GetPanelAttribute(panel_, ui::Attr::Title, title);
        EXPECT_EQ(title, bad);
    }
}

TEST_F(MapWorkTest, ScanSetUpShownBeforeTheLoad) {
    Graph3D_SetScanSetUp(&Grpah3DWorking, {40, 30, 2.5, 1.5});
    EXPECT_EQ(Graph3D_ReadCSVFileD(&Grpah3DWorking), 0);  // nothing picked
    EXPECT_EQ(text("GR3D_SIZEX"), "40");
    EXPECT_EQ(text("GR3D_SIZEY"), "30");
    EXPECT_EQ(text("GR3D_STEPX"), "2.5");
    EXPECT_EQ(text("GR3D_STEPY"), "1.5");
    EXPECT_EQ(Grpah3DWorking.normalisation, -1);
}

TEST_F(MapWorkTest, BindingTwiceIsOnce) {
    const int main = Grpah3DWorking.mainGraph;
    EXPECT_EQ(Graph3D_BindPanel(&Grpah3DWorking, panel_), 1);
    EXPECT_EQ(Grpah3DWorking.mainGraph, main);
    ASSERT_EQ(Graph3D_ReadFile(&Grpah3DWorking, scan_.c_str()), 1);
    ASSERT_EQ(Graph3D_ReadFile(&Grpah3DWorking, scan_.c_str()), 1);
    int plots = 0;
    g3d::getPlotCount(panel_, c("GR3D_GRPH"), plots);
    EXPECT_EQ(plots, 3);
    EXPECT_EQ(cutPlotCount("GR3D_XFIX"), 1);
}

}  // namespace

namespace {

// The panel bound as the control engine binds it: the whole panel at the
// graph, each other control again on its own.
class MapControlsTest : public MapWorkTest {
protected:
    void SetUp() override {
        MapWorkTest::SetUp();
        Graph3D_Close();
        ASSERT_EQ(Graph3D_Init(&Grpah3DWorking, panel_), 1);
        for (int control : ui::ctrlIds(panel_))
            Graph3D_InitControl(&Grpah3DWorking, panel_, control);
        ASSERT_EQ(Graph3D_Init(&Grpah3DWorking, panel_), 1);
        ASSERT_EQ(Graph3D_ReadFile(&Grpah3DWorking, scan_.c_str()), 1);
    }
    void press(const char* name) { ui::CallCtrlCallback(panel_, c(name), ui::EVENT_COMMIT, 0, 0); }
    void set(const char* name, int v) {
        ui::SetCtrlVal(panel_, c(name), v);
        press(name);
    }
    bool inverted(const char* graphName, int axis) {
        bool on = false;
        g3d::getAxisInverted(panel_, c(graphName), axis, on);
        return on;
    }
};

TEST_F(MapControlsTest, StyleAndProjection) {
    set("GR3D_CNGSTYL", g3d::kContours);
    EXPECT_EQ(graph("GR3D_GRPH")->plot(1)->style, g3d::kContours);
    EXPECT_EQ(graph("GR3D_SRFCE")->plot(1)->style, g3d::kSurface);
    set("GR3D_PRJCTION", 1);
    auto g = graph("GR3D_GRPH");
    EXPECT_EQ(g->latitude, 0);
    EXPECT_EQ(g->longitude, 90);
    EXPECT_TRUE(g->plot(1)->projectionXY);
    EXPECT_TRUE(g->plot(1)->projectionsOnly);
    EXPECT_TRUE(g->plot(1)->contourLabels);
    set("GR3D_PRJCTION", 0);
    g = graph("GR3D_GRPH");
    EXPECT_EQ(g->latitude, 45);
    EXPECT_EQ(g->longitude, 45);
    EXPECT_FALSE(g->plot(1)->projectionsOnly);
    EXPECT_TRUE(g->plot(1)->contourLabels);
}

TEST_F(MapControlsTest, InvertXOnAndOff) {
    // The binding leaves the main graph's X and Y inverted.
    EXPECT_TRUE(inverted("GR3D_GRPH", g3d::kAxisX));
    EXPECT_TRUE(inverted("GR3D_GRPH", g3d::kAxisY));
    const bool secondX = inverted("GR3D_SRFCE", g3d::kAxisX);
    set("GR3D_INVERTX", 1);
    EXPECT_TRUE(inverted("GR3D_GRPH", g3d::kAxisX));
    set("GR3D_INVERTX", 0);
    EXPECT_FALSE(inverted("GR3D_GRPH", g3d::kAxisX));
    EXPECT_TRUE(inverted("GR3D_GRPH", g3d::kAxisY));
    EXPECT_EQ(inverted("GR3D_SRFCE", g3d::kAxisX), secondX);
}

TEST_F(MapControlsTest, ClearChartThenChangeConst) {
    press("GR3D_CLEAR");
    for (const char* name : {"GR3D_GRPH", "GR3D_SRFCE"})
        for (const auto& p : graph(name)->plots) EXPECT_TRUE(p.empty()) << name;
    EXPECT_EQ(Grpah3DWorking.nX, 3);  // the map stays
    press("GR3D_CNG_CNST");
    for (const char* name : {"GR3D_GRPH", "GR3D_SRFCE"}) {
        auto g = graph(name);
        ASSERT_TRUE(g->plot(2)->curve) << name;
        ASSERT_TRUE(g->plot(3)->curve) << name;
        EXPECT_EQ(g->plot(3)->curve->z, (std::vector<float>{50, 60, 90, 70}));
    }
}

TEST_F(MapControlsTest, BackgroundAndAutoScaleOfTheCutGraphs) {
    // From a white plot area: black, then white again.
    for (const char* name : {"GR3D_XFIX", "GR3D_YFIX"})
        ui::setPlotAreaColor(panel_, c(name), 0xFFFFFF);
    int colour = -1;
    for (int expected : {0x000000, 0xFFFFFF}) {
        EXPECT_EQ(Graph3D_LoadFromMenu("GR3D_BCKGRND"), -1);
        for (const char* name : {"GR3D_XFIX", "GR3D_YFIX"}) {
            ui::getPlotAreaColor(panel_, c(name), colour);
            EXPECT_EQ(colour, expected) << name;
        }
    }
    int mode = -1;
    double lo = 0, hi = 0;
    for (int expected : {0, 1}) {
        EXPECT_EQ(Graph3D_LoadFromMenu("GR3D_AUTOSCAL"), expected);
        for (const char* name : {"GR3D_XFIX", "GR3D_YFIX"})
            for (int axis : {ui::VAL_XAXIS, ui::VAL_LEFT_YAXIS}) {
                ui::GetAxisScalingMode(panel_, c(name), axis, mode, lo, hi);
                EXPECT_EQ(mode, expected ? ui::VAL_AUTOSCALE : ui::VAL_MANUAL) << name;
            }
    }
}

TEST_F(MapControlsTest, NewScanShowsTheSecondGraphAgain) {
    pick(scan_);
    EXPECT_EQ(Graph3D_LoadFromMenu("GR3D_SHOWTBL"), 1);
    Graph3D_ReadCSVFileD(&Grpah3DWorking);
    int visible = 0;
    ui::GetCtrlAttribute(panel_, c("GR3D_SRFCE"), ui::Attr::Visible, visible);
    EXPECT_EQ(visible, 1);
    ui::GetCtrlAttribute(panel_, c("GR3D_TBL"), ui::Attr::Visible, visible);
    EXPECT_EQ(visible, 0);
}

}  // namespace

namespace {

// A load from the scan's thread while the main thread repaints and cuts: the
// map is never seen half loaded (run under ThreadSanitizer too).
TEST_F(MapWorkTest, LoadFromAnotherThreadDoesNotOverlapARepaint) {
    const std::string other =
        writeScan(dir_.file("other.csv"), {0, 100}, {0, 100, 200}, {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(Graph3D_ReadFile(&Grpah3DWorking, scan_.c_str()), 1);
    std::thread loader([&] {
        for (int k = 0; k < 40; ++k)
            Graph3D_ReadFile(&Grpah3DWorking, (k % 2 ? scan_ : other).c_str());
    });
    for (int k = 0; k < 40; ++k) {
        PaintGraphAgain(&Grpah3DWorking);
        GetPointsToPaint(&Grpah3DWorking, 1);
        std::lock_guard<std::recursive_mutex> g(Grpah3DWorking.lock);
        const Graph3DWork& o = Grpah3DWorking;
        ASSERT_EQ(o.grid.size(), static_cast<std::size_t>(o.nX) * o.nY);
        ASSERT_EQ(o.xAxis.size(), static_cast<std::size_t>(o.nX));
    }
    loader.join();
}

}  // namespace

namespace {

// The reader the background load uses: progress told as it goes, a stop
// request ends it without touching the map.
TEST_F(MapWorkTest, ScanReaderReportsProgressAndStops) {
    std::vector<int> axis, values;
    for (int i = 0; i < 160; ++i) axis.push_back(i * 10);
    for (int i = 0; i < 160 * 160; ++i) values.push_back(i % 97);
    const std::string big = writeScan(dir_.file("big.csv"), axis, axis, values);
    std::vector<std::pair<std::size_t, std::size_t>> reports;
    hlc::map::ScanGrid grid;
    std::string problem;
    ASSERT_EQ(hlc::map::readScanFile(big.c_str(), 100, grid, &problem,
                                     [&](std::size_t done, std::size_t size) {
                                         reports.emplace_back(done, size);
                                         return true;
                                     }),
              1)
        << problem;
    EXPECT_EQ(grid.nX, 160);
    EXPECT_EQ(grid.nY, 160);
    EXPECT_EQ(grid.xAxis.back(), 15.9f);
    EXPECT_EQ(grid.grid[161], 161 % 97);
    ASSERT_FALSE(reports.empty());
    for (std::size_t k = 0; k < reports.size(); ++k) {
        EXPECT_LE(reports[k].first, reports[k].second);
        EXPECT_EQ(reports[k].second, std::filesystem::file_size(big));
        if (k > 0) {
            EXPECT_GT(reports[k].first, reports[k - 1].first);
        }
    }
    hlc::map::ScanGrid stopped;
    EXPECT_EQ(hlc::map::readScanFile(big.c_str(), 100, stopped, &problem,
                                     [](std::size_t, std::size_t) { return false; }),
              -1);
    EXPECT_EQ(problem, "stopped");
    EXPECT_EQ(stopped.nX, 0);
}

// "Add File"'s load off the calling thread: the map drawn when it ends, the
// title back to the file's name, "Add File" usable again; a file that cannot
// be read is reported and leaves the map.
TEST_F(MapWorkTest, BackgroundLoadDrawsTheMapOrSaysWhyNot) {
    const int addFile = c("GR3D_BRWSE");
    ASSERT_EQ(hlc::map::loadInBackground(&Grpah3DWorking, scan_), 1);
    ASSERT_TRUE(hlc::map::waitForLoad(10000));
    EXPECT_FALSE(hlc::map::loadRunning());
    {
        std::lock_guard<std::recursive_mutex> g(Grpah3DWorking.lock);
        EXPECT_EQ(Grpah3DWorking.nX, 3);
        EXPECT_EQ(Grpah3DWorking.file, scan_);
    }
    EXPECT_EQ(graph("GR3D_SRFCE")->plot(1)->surface->at(1, 2), 90);
    std::string title;
    ui::GetPanelAttribute(panel_, ui::Attr::Title, title);
    EXPECT_EQ(title, scan_);
    int dimmed = -1;
    ui::GetCtrlAttribute(panel_, addFile, ui::Attr::Dimmed, dimmed);
    EXPECT_EQ(dimmed, 0);
    EXPECT_TRUE(fe_.messages().empty());

    const std::string missing = dir_.file("missing.csv");
    ASSERT_EQ(hlc::map::loadInBackground(&Grpah3DWorking, missing), 1);
    // The message is shown by the main thread, as every dialog is.
    for (int k = 0; k < 1000 && !hlc::map::waitForLoad(10); ++k) fe_.runPosted();
    ASSERT_FALSE(hlc::map::loadRunning());
    ASSERT_EQ(fe_.messages().size(), 1u);
    EXPECT_EQ(fe_.messages()[0].rfind("Map not loaded: " + missing + ": ", 0), 0u)
        << fe_.messages()[0];
    EXPECT_EQ(Grpah3DWorking.file, scan_);
    EXPECT_EQ(graph("GR3D_GRPH")->plot(1)->surface->at(1, 2), 90);
    ui::GetCtrlAttribute(panel_, addFile, ui::Attr::Dimmed, dimmed);
    EXPECT_EQ(dimmed, 0);
}

// A normalisation's work runs on the loader thread: the menu command returns
// at once ("Add File" dimmed), the file of a normalised map is read again
// there, and the map is divided and drawn only when the map's lock is free,
// so it never overlaps a repaint. Commands queued behind one another run in
// order, each from the file's values.
TEST_F(MapWorkTest, NormalisationsRunOffTheCallingThreadAndWaitForTheMap) {
    pick(scan_);
    ASSERT_EQ(Graph3D_ReadCSVFileD(&Grpah3DWorking), 1);
    const int addFile = c("GR3D_BRWSE");
    const auto title = [&] {
        std::string t;
        ui::GetPanelAttribute(panel_, ui::Attr::Title, t);
        return t;
    };
    struct Step {
        const char* item;
        const char* power;  // the prompt's answer, or null
        float peak;         // grid[6] once drawn
    };
    // As loaded (divided without a read), then normalised (read again first).
    const Step steps[] = {{"GR3D_NIRMUL1", nullptr, 1.0f},
                          {"GR3D_NIRMUL2", "25", 25.0f},
                          {"GR3D_ORGINAL", nullptr, 90.0f}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.item);
        const float before = Grpah3DWorking.grid[6];
        {
            // A repaint in progress: the loader waits for it.
            std::unique_lock<std::recursive_mutex> repaint(Grpah3DWorking.lock);
            if (step.power) fe_.answerPromptWith(step.power);
            EXPECT_EQ(Graph3D_LoadFromMenu(step.item), -1);
            // Returned with nothing changed yet: the work waits on the loader.
            EXPECT_TRUE(hlc::map::loadRunning());
            int dimmed = 0;
            ui::GetCtrlAttribute(panel_, addFile, ui::Attr::Dimmed, dimmed);
            EXPECT_EQ(dimmed, 1);
            EXPECT_EQ(Grpah3DWorking.grid[6], before);
        }
        ASSERT_TRUE(hlc::map::waitForLoad(10000));
        EXPECT_FLOAT_EQ(Grpah3DWorking.grid[6], step.peak);
        EXPECT_FLOAT_EQ(graph("GR3D_GRPH")->plot(1)->surface->at(1, 2), step.peak);
        EXPECT_EQ(title(), scan_);
        int dimmed = -1;
        ui::GetCtrlAttribute(panel_, addFile, ui::Attr::Dimmed, dimmed);
        EXPECT_EQ(dimmed, 0);
    }

    // Queued behind one another: to the maximum, then to a power, then the
    // maximum again, each from the file's values.
    fe_.answerPromptWith("40");
    Graph3D_LoadFromMenu("GR3D_NIRMUL1");
    Graph3D_LoadFromMenu("GR3D_NIRMUL2");
    ASSERT_TRUE(hlc::map::waitForLoad(10000));
    EXPECT_EQ(Grpah3DWorking.normalisation, 2);
    EXPECT_FLOAT_EQ(Grpah3DWorking.grid[6], 40.0f);
    EXPECT_FLOAT_EQ(Grpah3DWorking.grid[0], 40.0f * 10 / 90);
    Graph3D_LoadFromMenu("GR3D_NIRMUL1");
    ASSERT_TRUE(hlc::map::waitForLoad(10000));
    EXPECT_FLOAT_EQ(Grpah3DWorking.grid[0], 10.0f / 90);

    // The scan file gone: the normalised map stays and the message says why
    // (it was never divided again on top of itself).
    std::filesystem::remove(scan_);
    menu("GR3D_NIRMUL1");
    EXPECT_FLOAT_EQ(Grpah3DWorking.grid[0], 10.0f / 90);
    ASSERT_EQ(fe_.messages().size(), 1u);
    EXPECT_EQ(fe_.messages()[0].rfind("Map not loaded: " + scan_ + ": ", 0), 0u)
        << fe_.messages()[0];
}

// The title while a large file is read off the calling thread, for "Add File"
// and for the menu commands that read the file again: "<file>: reading",
// then its share read in rising steps, at most one title per 5 %, then
// "<file>: drawing" and the file's name. Every title the panel is given is
// recorded through the model's observer, so nothing depends on timing.
TEST_F(MapWorkTest, TheTitleShowsHowMuchOfALargeFileIsRead) {
    // 640 x 640 rows: the reader reports every 16384 rows, 25 times.
    std::vector<int> axis, values;
    for (int i = 0; i < 640; ++i) axis.push_back(i * 10);
    for (int i = 0; i < 640 * 640; ++i) values.push_back(1 + i % 89);
    const std::string big = writeScan(dir_.file("large.csv"), axis, axis, values);
    std::mutex seenLock;
    std::vector<std::string> seen;
    ui::setObserver([&](const ui::Change& ch) {
        if (ch.type != ui::Change::PanelChanged || ch.panel != panel_ || ch.control != 0) return;
        std::string now;
        ui::GetPanelAttribute(panel_, ui::Attr::Title, now);
        std::lock_guard<std::mutex> g(seenLock);
        if (seen.empty() || seen.back() != now) seen.push_back(now);
    });
    struct Case {
        const char* name;
        std::function<void()> start;
    };
    const std::vector<Case> cases = {
        {"Add File", [&] { ASSERT_EQ(hlc::map::loadInBackground(&Grpah3DWorking, big), 1); }},
        {"SHow Orginal", [&] { menu("GR3D_ORGINAL"); }},
        // A normalised map is read again before it is normalised anew.
        {"Power normalize",
         [&] {
             menu("GR3D_NIRMUL1");
             {
                 std::lock_guard<std::mutex> g(seenLock);
                 seen.clear();
             }
             fe_.answerPromptWith("25");
             menu("GR3D_NIRMUL2");
         }},
    };
    pick(big);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        {
            std::lock_guard<std::mutex> g(seenLock);
            seen.clear();
        }
        k.start();
        ASSERT_TRUE(hlc::map::waitForLoad(30000));
        std::vector<std::string> titles;
        {
            std::lock_guard<std::mutex> g(seenLock);
            titles = seen;
        }
        ASSERT_GE(titles.size(), 4u);
        EXPECT_EQ(titles.front(), big + ": reading");
        EXPECT_EQ(titles[titles.size() - 2], big + ": drawing");
        EXPECT_EQ(titles.back(), big);
        const std::regex reading(
            std::regex_replace(big, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
            R"(: reading (\d+) %)");
        int last = -1, lastStep = -1, steps = 0;
        for (std::size_t i = 1; i + 2 < titles.size(); ++i) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(titles[i], m, reading)) << titles[i];
            const int percent = std::stoi(m[1]);
            EXPECT_LE(percent, 100);
            EXPECT_GT(percent / 5, lastStep) << "two titles in one 5 % step: " << titles[i];
            lastStep = percent / 5;
            last = percent;
            ++steps;
        }
        // 25 reports over the file: most 5 % steps are shown.
        EXPECT_GE(steps, 15);
        EXPECT_GE(last, 90);
    }
    ui::setObserver(nullptr);
    EXPECT_EQ(Grpah3DWorking.normalisation, 2);
    EXPECT_EQ(Grpah3DWorking.nX, 640);
    EXPECT_TRUE(fe_.messages().empty());
}

}  // namespace
