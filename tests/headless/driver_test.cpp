// The automation driver: scripts run against panels built here, the answers
// they print, the callbacks they fire and the dialogs they answer.
#include "platform/headless/driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/frontend.h"
#include "platform/headless/headless_frontend.h"
#include "platform/ui.h"
#include "platform/ui_graph3d.h"

namespace hlc::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Menu callbacks get no event argument, so record stores this value in the event field. That way a
// menu call in the log never compares equal to a control or panel call that has the same ids.
constexpr int kMenuEvent = -100;  // marks menu callbacks in the log

// One entry in the callback log. The defaulted == lets a test compare a whole vector of expected
// calls in one EXPECT_EQ.
struct Call {
    int panel = 0;
    int control = 0;  // the menu item for menu callbacks, 0 for panel callbacks
    int event = 0;
    int data1 = 0;
    // Callers pass false here; record overwrites it by comparing the calling thread with the
    // fixture's main thread.
    bool onMainThread = false;
    bool operator==(const Call&) const = default;
};

// gtest uses this printer to show both sides when a Call comparison fails.
std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << "{panel " << c.panel << " control " << c.control << " event " << c.event
              << " data1 " << c.data1 << " main " << c.onMainThread << "}";
}

// A folder that disappears with the test.
class TempDir {
public:
    // mkdtemp replaces the XXXXXX inside tmpl's own buffer, so on success tmpl already holds the
    // created folder's path. On failure path_ stays empty.
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "hlc-headless-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    // The error_code overload of remove_all reports a failure in ec instead of throwing, which
    // keeps the destructor from throwing.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    // Binary mode writes "\r\n" exactly as given, which the CRLF script in RunsAScriptFile needs.
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the path is returned.
    fs::path write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
        return path_ / name;
    }

private:
    fs::path path_;
};

// Before each test the fixture builds a displayed main panel with six controls, a hidden child
// panel and a menu bar. Every callback logs into calls_, and GO's and GO2's commits also run the
// test's hooks.
class DriverTest : public ::testing::Test {
protected:
    // Each test starts from resetModel, so handles begin fresh.
    // UserActionsReachTheirCallbacksWithTheirEvents relies on this: it asserts that NUMERIC is 1,
    // RING is 3 and GO is 4, which holds only while the controls are created in this order.
    void SetUp() override {
        resetModel();
        // run() calls RunUserInterface on this same thread, so record can tell main-thread
        // callbacks from worker-thread ones by comparing with this id.
        mainId_ = std::this_thread::get_id();
        // Parent 0 makes this a top-level panel; the panels listing prints it with parent=0.
        panel_ = NewPanel(0, "Test panel", 0, 0, 300, 400);
        // The constant name is a second way for scripts to reach the panel, as in "close
        // MAIN_PANEL".
        SetPanelAttribute(panel_, Attr::ConstantName, "MAIN_PANEL");
        // Scripts address the panel by this role name, as in "get main NUMERIC".
        setPanelRole("main", panel_);
        DisplayPanel(panel_);
        InstallPanelCallback(panel_, panelCallback, this);

        // The 0 to 100 range is what "get main NUMERIC max" reads back as "100".
        numeric_ = addCtrl(CtrlKind::Numeric, "Power", "NUMERIC", DataType::Double);
        SetCtrlAttribute(panel_, numeric_, Attr::MinValue, 0.0);
        SetCtrlAttribute(panel_, numeric_, Attr::MaxValue, 100.0);
        name_ = addCtrl(CtrlKind::String, "Name", "NAME");
        ring_ = addCtrl(CtrlKind::Ring, "Mode", "RING", DataType::Int);
        // Index -1 appends. The three items carry the values 1, 2 and 3, and the third label holds
        // quotes so the items output has to escape them.
        InsertListItem(panel_, ring_, -1, "One", 1.0);
        InsertListItem(panel_, ring_, -1, "Two", 2.0);
        InsertListItem(panel_, ring_, -1, "Three \"3\"", 3.0);
        // Selecting index 0 makes the ring's value "1" in the controls listing.
        SetCtrlIndex(panel_, ring_, 0);
        go_ = addCtrl(CtrlKind::CommandButton, "Go", "GO");
        // With F2 as the shortcut, "key main 0 F2" sent to the panel commits GO instead of
        // producing a keypress.
        SetCtrlAttribute(panel_, go_, Attr::ShortcutKey, fKey(2));
        go2_ = addCtrl(CtrlKind::CommandButton, "Go too", "GO2");
        led_ = addCtrl(CtrlKind::Led, "Busy", "LED");
        // As an indicator the LED refuses "set", which gives the refusal case in the failure
        // table.
        SetCtrlAttribute(panel_, led_, Attr::Indicator, 1);

        // The page is a child of the main panel, prints with parent set to that handle and
        // visible=0, and is later installed as a popup.
        page_ = NewPanel(panel_, "Page", 0, 0, 100, 100);
        SetPanelAttribute(page_, Attr::ConstantName, "PAGE");
        setPanelRole("page", page_);

        // Two items share the constant name OPEN under different menus. A bare "menu main OPEN"
        // reaches the File item; the Tools one needs the TOOLS/OPEN path.
        bar_ = NewMenuBar(panel_);
        const int file = NewMenu(bar_, "FILE", "File");
        fileOpen_ = NewMenuItem(bar_, file, "OPEN", "Open...");
        const int tools = NewMenu(bar_, "TOOLS", "Tools");
        toolsOpen_ = NewMenuItem(bar_, tools, "OPEN", "Open tool");
        grey_ = NewMenuItem(bar_, tools, "GREY", "Not now");
        // The dimmed GREY item makes "menu main GREY" refused.
        SetMenuBarAttribute(bar_, grey_, Attr::Dimmed, 1);
        // A callback is installed even on the dimmed item, so a wrongly accepted menu command on
        // it would show up in the log.
        for (int item : {fileOpen_, toolsOpen_, grey_}) {
            InstallMenuCallback(bar_, item, menuCallback, this);
        }
    }

    // Workers are joined here as well as in run(), because
    // WaitRunsPostedFunctionsButTakesNoCommands starts one without going through run(). The front
    // end is cleared before resetModel.
    void TearDown() override {
        for (auto& t : workers_) t.join();
        setFrontEnd(nullptr);
        resetModel();
    }

    // Creates the control at 0,0 on the main panel, names it and hooks ctrlCallback with the
    // fixture as its data, then returns the new id.
    int addCtrl(CtrlKind kind, const std::string& label, const std::string& name,
                DataType type = DataType::None) {
        const int id = NewCtrl(panel_, kind, label, 0, 0, type);
        SetCtrlAttribute(panel_, id, Attr::ConstantName, name);
        InstallCtrlCallback(panel_, id, ctrlCallback, this);
        return id;
    }

    // Every event is logged, but the hooks run only on a commit of GO or GO2. So a press, an F2
    // shortcut or a script's dialog test all reach them the same way.
    static int ctrlCallback(int panel, int control, int event, void* data, int d1, int) {
        auto* self = static_cast<DriverTest*>(data);
        // The false is a placeholder; record fills in the real thread flag.
        self->record({panel, control, event, d1, false});
        if (event == EVENT_COMMIT) {
            if (control == self->go_ && self->onGo_) self->onGo_();
            if (control == self->go2_ && self->onGo2_) self->onGo2_();
        }
        return 0;
    }
    static int panelCallback(int panel, int event, void* data, int d1, int) {
        static_cast<DriverTest*>(data)->record({panel, 0, event, d1, false});
        return 0;
    }
    // The arguments are the bar, the item, the data and the panel; the item is logged in the
    // control field.
    static void menuCallback(int, int item, void* data, int panel) {
        static_cast<DriverTest*>(data)->record({panel, item, kMenuEvent, 0, false});
    }
    // The thread is checked before taking the lock. The mutex is there because callbacks may run
    // on worker threads while the test reads the log through calls().
    void record(Call c) {
        c.onMainThread = std::this_thread::get_id() == mainId_;
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(c);
    }
    // Returns a copy taken under the lock, so the caller compares it without holding the mutex.
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

    // Runs a script through the driver on this (the main) thread; returns
    // everything printed.
    std::string run(const std::string& script, int* code = nullptr) {
        // makeHeadless reads the script's commands from this in-memory stream and writes every
        // answer line to out.
        std::istringstream in(script);
        std::ostringstream out;
        auto fe = makeHeadless(&in, out);
        // The headless front end is installed only for this one RunUserInterface. It is cleared
        // before fe is destroyed, so nothing keeps pointing at a freed front end.
        setFrontEnd(fe.get());
        // The return value is the quit code that the output's last "event quit N" line also
        // prints.
        const int rc = RunUserInterface();
        setFrontEnd(nullptr);
        fe.reset();
        // Joining makes every worker's writes to test locals visible before the test reads them.
        // Clearing lets the next run() in the same test start empty.
        for (auto& t : workers_) t.join();
        workers_.clear();
        if (code) *code = rc;
        return out.str();
    }

    // The thread starts at once; run() or TearDown joins it.
    void startWorker(std::function<void()> fn) { workers_.emplace_back(std::move(fn)); }

    std::thread::id mainId_;
    int panel_ = 0, page_ = 0;
    int numeric_ = 0, name_ = 0, ring_ = 0, go_ = 0, go2_ = 0, led_ = 0;
    int bar_ = 0, fileOpen_ = 0, toolsOpen_ = 0, grey_ = 0;
    // The hooks usually capture test locals by reference, so those locals must outlive every run
    // that can fire them.
    std::function<void()> onGo_, onGo2_;  // run on GO's / GO2's commit
    std::vector<std::thread> workers_;    // started by callbacks, joined after the run
    std::mutex mutex_;
    std::vector<Call> calls_;
};

// Turns a handle into text for building expected output lines.
std::string q(int n) {
    return std::to_string(n);
}

// "panels" prints one line per panel: handle, constant name, title, file, parent, visibility and
// role. "controls" prints id, name, kind, data type and quoted value. Each command ends with "ok",
// and with no quit the run ends with code 0.
TEST_F(DriverTest, ListsPanelsAndControls) {
    int code = -1;
    const std::string out = run("panels\ncontrols main\n", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "panel " + q(panel_) +
                       " MAIN_PANEL \"Test panel\" file=\"\" parent=0 visible=1 role=main\n"
                       "panel " +
                       q(page_) + " PAGE \"Page\" file=\"\" parent=" + q(panel_) +
                       " visible=0 role=page\n"
                       "ok\n"
                       "ctrl " +
                       q(numeric_) +
                       " NUMERIC numeric double \"0\"\n"
                       "ctrl " +
                       q(name_) +
                       " NAME string string \"\"\n"
                       "ctrl " +
                       q(ring_) +
                       " RING ring int \"1\"\n"
                       "ctrl " +
                       q(go_) +
                       " GO command_button int \"0\"\n"
                       "ctrl " +
                       q(go2_) +
                       " GO2 command_button int \"0\"\n"
                       "ctrl " +
                       q(led_) +
                       " LED led int \"0\"\n"
                       "ok\n"
                       "event quit 0\n");
}

// The set value has two spaces and escaped quotes, and get prints it back with the quotes escaped
// again. Control 0 addresses the panel itself, and num_ctrls counts the six controls made in
// SetUp.
TEST_F(DriverTest, GetsValuesAttributesAndItems) {
    const std::string out =
        run("set main NAME \"two  words \\\"quoted\\\"\"\n"
            "get main NAME\n"
            "get main NUMERIC max\n"
            "get main NUMERIC label\n"
            "get main LED indicator\n"
            "get main 0 title\n"
            "get main 0 num_ctrls\n"
            "index main RING 2\n"
            "items main RING\n"
            "get main RING\n");
    // "index main RING 2" selects "Three", so the final get prints that item's value, "3".
    EXPECT_EQ(out,
              "ok\n"
              "value \"two  words \\\"quoted\\\"\"\n"
              "attr max \"100\"\n"
              "attr label \"Power\"\n"
              "attr indicator \"1\"\n"
              "attr title \"Test panel\"\n"
              "attr num_ctrls \"6\"\n"
              "ok\n"
              "item 0 \"One\" \"1\"\n"
              "item 1 \"Two\" \"2\"\n"
              "item 2 \"Three \\\"3\\\"\" \"3\"\n"
              "index 2\n"
              "value \"3\"\n"
              "event quit 0\n");
}

// Covers a plot with a quoted name, a hidden plot, a plot with no points, a manual y axis, a
// cursor and a 2x2 table. It also checks errors for the wrong control kind and for an unknown
// name.
TEST_F(DriverTest, ReadsGraphsAndTables) {
    const int chart = addCtrl(CtrlKind::Graph, "Chart", "CHART");
    const int cells = addCtrl(CtrlKind::Table, "Cells", "CELLS");
    const double x[] = {0, 1, 2.5}, y[] = {5, 6, 7};
    const int power = PlotXY(panel_, chart, x, y, 3, 0xFF0000);
    SetPlotAttribute(panel_, chart, power, PlotAttr::Name, std::string("Power \"1\""));
    const int hidden = PlotY(panel_, chart, y, 2, 0x00FF00);
    SetPlotAttribute(panel_, chart, hidden, PlotAttr::Visible, 0);
    // With no points the plot prints points=0 and last=-.
    const int empty = PlotY(panel_, chart, nullptr, 0, 0x0000FF);
    // Manual scaling fixes y at 0 to 10, printed as "axis y manual 0 10".
    SetAxisScalingMode(panel_, chart, VAL_LEFT_YAXIS, VAL_MANUAL, 0, 10);
    SetGraphCursor(panel_, chart, 1, 1, 5.5);
    SetCtrlAttribute(panel_, chart, Attr::LegendVisible, 1);
    InsertTableColumns(panel_, cells, -1, 2);
    InsertTableRows(panel_, cells, -1, 2);
    SetTableCellVal(panel_, cells, 1, 1, 1.5);
    SetTableCellVal(panel_, cells, 1, 2, std::string("a b"));
    // Cell (2,2) is never set, so it prints as "" in row 2.
    SetTableCellVal(panel_, cells, 2, 1, 3.0);

    const std::string out =
        run("graph main CHART\n"
            "table main CELLS\n"
            "graph main NUMERIC\n"
            "table main CHART\n"
            "graph main NOPE\n");
    EXPECT_EQ(out,
              "graph plots=3 legend=1 cursors=1 plot_area=- title=\"Chart\"\n"
              "plot " +
                  q(power) +
                  " \"Power \\\"1\\\"\" points=3 last=2.5,7 visible=1 color=0xFF0000\n"
                  "plot " +
                  q(hidden) +
                  " \"\" points=2 last=1,6 visible=0 color=0x00FF00\n"
                  "plot " +
                  q(empty) +
                  " \"\" points=0 last=- visible=1 color=0x0000FF\n"
                  // The hidden plot does not stretch the automatic x axis.
                  "axis x auto 0 2.5 \"\"\n"
                  "axis y manual 0 10 \"\"\n"
                  "cursor 1 1 5.5\n"
                  "ok\n"
                  "table rows=2 columns=2 format=shortest\n"
                  "row 1 \"1.5\" \"a b\"\n"
                  "row 2 \"3\" \"\"\n"
                  "ok\n"
                  "error not a graph control\n"
                  "error not a table control\n"
                  "error unknown control NOPE\n"
                  "event quit 0\n");
}

// The 3D graph gets three plots through one Edit chain that commit applies together: a 3x2 surface
// on plot 1, a 3-point curve on plot 2, and nothing on plot 3. The table adds row labels, a fixed
// number format and per-cell colours.
TEST_F(DriverTest, A3DGraphAndTableColoursAtOneMoment) {
    const int map = addCtrl(CtrlKind::Graph3D, "Map", "MAP");
    const int cells = addCtrl(CtrlKind::Table, "Cells", "CELLS");
    const float x[] = {0, 1, 2}, y[] = {0, 5}, z[] = {1, 2, 3, 4, 5, 6.5f};
    g3d::Edit e(panel_, map);
    e.addPlot("Plot-1")
        .addPlot("Plot-FIXY")
        .addPlot("")
        .drawSurface(1, x, 3, y, 2, z)
        .drawCurve(2, x, x, x, 3)
        .setStyle(1, 8)
        .setProjectionXY(1, true)
        .setContourLabels(1, true)
        .setColourMapStyle(1, g3d::kColourMapStops)
        .setColourMapValues(1, {1, 6.5})
        .setColourMapColours(1, {toComponentColour(0x23009B), toComponentColour(0x9B0023)})
        .setColourMapInterpolate(1, false)
        .setValueAxisAutoScale(2, false)
        .setValueAxisMinimum(2, -1)
        .setAxisInverted(g3d::kAxisX, true)
        .setAxisCaption(g3d::kAxisX, "X [mm]")
        .setAxisCaption(g3d::kAxisZ, "Z[mm]")
        .setView(0, 90);
    // commit returns 0 on success; the setup stops here if the edit is rejected.
    ASSERT_EQ(e.commit(), 0);
    InsertTableColumns(panel_, cells, -1, 2);
    InsertTableRows(panel_, cells, -1, 2);
    SetTableCellVal(panel_, cells, 1, 1, 1.5);
    // Each cell in the colours line prints as text/back colour with "-" where unset. (2,1) has
    // only white text and (2,2) only a back colour, so the line reads "-/0xFFFFFF 0x23009B/-".
    SetTableCellAttribute(panel_, cells, 2, 2, CellAttr::BackColor, 0x23009B);
    SetTableCellAttribute(panel_, cells, 2, 1, CellAttr::TextColor, 0xFFFFFF);
    // Only row labels are given; the column label list is left empty.
    ASSERT_EQ(setTableLabels(panel_, cells, {"x=0", "x \"1\""}, {}), 0);
    // Fixed with 3 decimals makes 1.5 print as "1.500".
    ASSERT_EQ(setTableNumberFormat(panel_, cells, {TableNumberFormat::Style::Fixed, 3}), 0);

    // Plot 2's value axis is manual with its minimum set to -1. Its maximum, 2, is the largest of
    // the curve's z values {0, 1, 2}. Empty plot 3 falls back to 0 to 1.
    EXPECT_EQ(run("graph3d main MAP\n"
                  "graph3d main CELLS\n"
                  "table main CELLS\n"),
              "graph3d plots=3 view=0,90\n"
              "axis 1 \"X [mm]\" inverted=1\n"
              "axis 2 \"\" inverted=0\n"
              "axis 3 \"Z[mm]\" inverted=0\n"
              "plot 1 \"Plot-1\" surface 3x2 style=8 projection_xy=1 projections_only=0 "
              "contour_labels=1 contour_levels=0\n"
              // The value range drawn last, read back at once.
              "value_axis 1 auto 1 6.5\n"
              "colour_map 1 style=4 auto=1 interpolate=0 values=1,6.5 colors=0x23009B,0x9B0023\n"
              "plot 2 \"Plot-FIXY\" curve 3 style=5 projection_xy=0 projections_only=0 "
              "contour_labels=0 contour_levels=0\n"
              "value_axis 2 manual -1 2\n"
              "colour_map 2 style=0 auto=1 interpolate=1 values=- colors=-\n"
              "plot 3 \"\" empty style=5 projection_xy=0 projections_only=0 contour_labels=0 "
              "contour_levels=0\n"
              "value_axis 3 auto 0 1\n"
              "colour_map 3 style=0 auto=1 interpolate=1 values=- colors=-\n"
              "ok\n"
              "error not a 3D graph control\n"
              "table rows=2 columns=2 format=fixed:3\n"
              "row_labels \"x=0\" \"x \\\"1\\\"\"\n"
              "row 1 \"1.500\" \"\"\n"
              "row 2 \"\" \"\"\n"
              "colors 2 -/0xFFFFFF 0x23009B/-\n"
              "ok\n"
              "event quit 0\n");
}

// What a graph shows beside its points: a colour-map plot's grid, extent and
// colour scale, the axis captions and the plot area's colour.
TEST_F(DriverTest, AGraphsColourMapCaptionsAndPlotArea) {
    // The colour-map plot is 3x2 cells over x -1 to 1 and y 0 to 2.5. Its data runs from 1 to 9.5,
    // which prints as range=1,9.5, and the banded blend prints as interpolate=0.
    const int chart = addCtrl(CtrlKind::Graph, "Chart", "CHART");
    ColourScale scale;
    ASSERT_TRUE(scale.setStops({{0, 0x23009B}, {5, 0xFEEA9F}, {10, 0x9B0023}}));
    scale.setBlend(ColourBlend::Banded);
    const int map = plotColourMap(panel_, chart,
                                  makeColourMap(3, 2, -1, 1, 0, 2.5, {1, 2, 3, 4, 5, 9.5}, scale),
                                  "Irradiance");
    ASSERT_GT(map, 0);
    const double x[] = {0, 1}, y[] = {3, 4};
    // The curve's x from 0 to 1 lies inside the map's -1 to 1, so the x axis stays at -1 to 1.
    const int line = PlotXY(panel_, chart, x, y, 2, 0x00FF00);
    ASSERT_EQ(setAxisCaption(panel_, chart, VAL_XAXIS, "X [mm]"), 0);
    ASSERT_EQ(setAxisCaption(panel_, chart, VAL_LEFT_YAXIS, "Power \"W\""), 0);
    ASSERT_EQ(setPlotAreaColor(panel_, chart, 0xFFFFFF), 0);
    EXPECT_EQ(run("graph main CHART\n"),
              "graph plots=2 legend=0 cursors=0 plot_area=0xFFFFFF title=\"Chart\"\n"
              "plot " +
                  q(map) +
                  " \"Irradiance\" points=0 last=- visible=1 color=0xFFFF00\n"
                  "colour_map " +
                  q(map) +
                  " 3x2 x=-1,1 y=0,2.5 range=1,9.5 interpolate=0 values=0,5,10 "
                  "colors=0x23009B,0xFEEA9F,0x9B0023\n"
                  "plot " +
                  q(line) +
                  " \"\" points=2 last=1,4 visible=1 color=0x00FF00\n"
                  "axis x auto -1 1 \"X [mm]\"\n"
                  // The curve's 3 to 4 with room (3.95 to 4.05) joined to the
                  // map's 0 to 2.5.
                  "axis y auto 0 4.05 \"Power \\\"W\\\"\"\n"
                  "ok\n"
                  "event quit 0\n");
    // Black prints as 0x000000, not "-", so "-" in the earlier tests means no colour was set.
    ASSERT_EQ(setPlotAreaColor(panel_, chart, 0x000000), 0);
    // A placeholder label left in a panel file is no title.
    ASSERT_EQ(SetCtrlAttribute(panel_, chart, Attr::Label, std::string("AAA")), 0);
    // Only the first line of the output is compared: the graph header with the new colour and the
    // empty title.
    const std::string black = run("graph main CHART\n");
    EXPECT_EQ(black.substr(0, black.find('\n')),
              "graph plots=2 legend=0 cursors=0 plot_area=0x000000 title=\"\"");
}

// Three points are plotted and two more appended, giving x 0 to 4 with y 9 down to 5. Dropping two
// from the front keeps x 2 to 4 with y 7, 6 and 5. The y span of 2 gets 5 % of it, 0.1, on each
// side: 4.9 to 7.1.
TEST_F(DriverTest, AGraphAfterPointsLeftItsFront) {
    const int chart = addCtrl(CtrlKind::Graph, "Chart", "CHART");
    const double x[] = {0, 1, 2, 3, 4}, y[] = {9, 8, 7, 6, 5};
    const int plot = PlotXY(panel_, chart, x, y, 3, 0xFF0000);
    appendPlotPoints(panel_, chart, plot, x + 3, y + 3, 2);  // a second chunk
    dropGraphPlotFront(panel_, chart, plot, 2);
    const std::string within = run("graph main CHART\n");
    // A second drop of two leaves only (4,5). So x gets 0.2 and y 0.25 on each side.
    dropGraphPlotFront(panel_, chart, plot, 2);
    EXPECT_EQ(within + run("graph main CHART\n"),
              "graph plots=1 legend=0 cursors=0 plot_area=- title=\"Chart\"\n"
              "plot " +
                  q(plot) +
                  " \"\" points=3 last=4,5 visible=1 color=0xFF0000\n"
                  // The axes follow the points kept, y with room around them.
                  "axis x auto 2 4 \"\"\n"
                  "axis y auto 4.9 7.1 \"\"\n"
                  "ok\n"
                  "event quit 0\n"
                  "graph plots=1 legend=0 cursors=0 plot_area=- title=\"Chart\"\n"
                  "plot " +
                  q(plot) +
                  " \"\" points=1 last=4,5 visible=1 color=0xFF0000\n"
                  // One point: 5 % of it each side.
                  "axis x auto 3.8 4.2 \"\"\n"
                  "axis y auto 4.75 5.25 \"\"\n"
                  "ok\n"
                  "event quit 0\n");
}

// A scripted set gives exactly one commit callback, run on the main thread. The value is stored in
// the model, so GetCtrlVal after the run reads 42.5.
TEST_F(DriverTest, SetCommitsOnTheMainThreadAndChangesTheValue) {
    const std::string out = run("set main NUMERIC 42.5\nget main NUMERIC\n");
    EXPECT_EQ(out, "ok\nvalue \"42.5\"\nevent quit 0\n");
    EXPECT_EQ(calls(), (std::vector<Call>{{panel_, numeric_, EVENT_COMMIT, 0, true}}));
    double v = 0;
    GetCtrlVal(panel_, numeric_, v);
    EXPECT_EQ(v, 42.5);
}

// The table uses the literal ids 1, 3 and 4 and panel 0 as placeholders; the asserts below check
// those ids against the fixture. The menu item ids are not known ahead, so -1 and -2 stand for the
// File and Tools OPEN items.
TEST_F(DriverTest, UserActionsReachTheirCallbacksWithTheirEvents) {
    const struct {
        const char* line;
        Call call;
    } cases[] = {
        {"index main RING 1", {0, 3, EVENT_COMMIT, 0, true}},
        {"set main RING Two", {0, 3, EVENT_COMMIT, 0, true}},
        {"press main GO", {0, 4, EVENT_COMMIT, 0, true}},
        {"key main NUMERIC Enter", {0, 1, EVENT_KEYPRESS, VAL_ENTER_VKEY, true}},
        {"key main NUMERIC Ctrl+F5", {0, 1, EVENT_KEYPRESS, fKey(5) | VAL_MENUKEY_MODIFIER, true}},
        {"key main NUMERIC 0x41", {0, 1, EVENT_KEYPRESS, 0x41, true}},
        {"key main NUMERIC 97", {0, 1, EVENT_KEYPRESS, 97, true}},
        {"key main 0 F2", {0, 4, EVENT_COMMIT, 0, true}},  // GO's shortcut
        {"focus-lost main NAME", {0, 2, EVENT_LOST_FOCUS, 0, true}},
        {"close main", {0, 0, EVENT_CLOSE, 0, true}},
        {"close MAIN_PANEL", {0, 0, EVENT_CLOSE, 0, true}},
        {"menu main OPEN", {0, -1, kMenuEvent, 0, true}},
        {"menu main TOOLS/OPEN", {0, -2, kMenuEvent, 0, true}},
        {"menu main FILE/OPEN", {0, -1, kMenuEvent, 0, true}},
    };
    // If these asserts fail, the literal ids in the table no longer name NUMERIC, RING and GO.
    ASSERT_EQ(numeric_, 1);
    ASSERT_EQ(ring_, 3);
    ASSERT_EQ(go_, 4);
    // Each line runs as its own script with a cleared log, so each must produce exactly its one
    // expected call.
    for (const auto& c : cases) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.clear();
        }
        Call expected = c.call;
        expected.panel = panel_;
        if (expected.control == -1) expected.control = fileOpen_;
        if (expected.control == -2) expected.control = toolsOpen_;
        EXPECT_EQ(run(c.line), "ok\nevent quit 0\n") << c.line;
        EXPECT_EQ(calls(), std::vector<Call>{expected}) << c.line;
    }
}

// A check mark or dim state a menu callback changes is read back as the user sees it.
TEST_F(DriverTest, MenusListsCheckMarksAndDimmedItems) {
    // A check mark set by the program shows as checked=1 in the menus listing.
    SetMenuBarAttribute(bar_, toolsOpen_, Attr::Checked, 1);
    EXPECT_EQ(run("menus main\n"
                  "menus page\n"),
              "item FILE/OPEN \"Open...\" checked=0 dimmed=0\n"
              "item TOOLS/OPEN \"Open tool\" checked=1 dimmed=0\n"
              "item TOOLS/GREY \"Not now\" checked=0 dimmed=1\n"
              "ok\n"
              "error the panel has no menu bar\n"
              "event quit 0\n");
}

// Each bad line is followed by "echo next". The expected "next" proves the script goes on after
// exactly one error line.
TEST_F(DriverTest, FailuresPrintOneErrorLineAndTheScriptGoesOn) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"frobnicate", "error unknown command frobnicate"},
        {"get main", "error usage: get <panel> <control> [<attribute>]"},
        {"panels extra", "error usage: panels"},
        {"get nowhere NUMERIC", "error unknown panel nowhere"},
        {"get 99 NUMERIC", "error no panel 99"},
        {"get popup NUMERIC", "error no popup panel"},
        {"get main NOPE", "error unknown control NOPE"},
        {"get main 42", "error unknown control 42"},
        {"get main NUMERIC colour", "error unknown attribute colour"},
        {"get main NUMERIC title", "error invalid attribute"},
        {"items main NUMERIC", "error not a list control"},
        {"set main NUMERIC abc", "error invalid value"},
        {"set main LED 1", "error refused: dimmed, hidden, an indicator or behind a popup"},
        {"press main NUMERIC", "error not possible on this kind of control"},
        {"index main RING 7", "error invalid value"},
        {"index main RING x", "error bad index x"},
        {"key main NUMERIC Hyper+Q", "error unknown key Hyper+Q"},
        {"menu main NOTHING", "error unknown menu item NOTHING"},
        {"menu main FILE/GREY", "error unknown menu item FILE/GREY"},
        {"menu main GREY", "error refused: dimmed, hidden, an indicator or behind a popup"},
        {"menu page OPEN", "error the panel has no menu bar"},
        {"answer", "error no dialog is open"},
        {"cancel", "error no dialog is open"},
        {"wait soon", "error bad time soon"},
        {"wait-until main NUMERIC ?= 1 10", "error unknown comparison ?="},
        {"wait-until main NUMERIC > x 10", "error not a number x"},
        {"wait-until main NUMERIC colour = 1 10", "error unknown attribute colour"},
        {"wait-until main NUMERIC title = x 0", "error invalid attribute"},
        {"wait-until main 0 title = x 1 2",
         "error usage: wait-until <panel> <control> [<attribute>] <op> <value> <timeout-ms>"},
        {"wait-dialog 20", "error timeout after 20 ms, no dialog"},
        {"quit now", "error bad exit code now"},
        {"echo \"open", "error missing closing quote for the text at column 6"},
    };
    // The whole script is run through run(), so every case ends with its own quit line.
    for (const auto& c : cases) {
        EXPECT_EQ(run(std::string(c.line) + "\necho next\n"),
                  std::string(c.error) + "\nnext\nevent quit 0\n")
            << c.line;
    }
    // No failed command reached a callback across all the cases.
    EXPECT_TRUE(calls().empty());
}

// A bare answer and "yes" return 1; "no" and "cancel" return 0. The dialog line is printed as the
// popup opens inside the press. The answer's "ok" comes next, and the press's "ok" follows only
// once the callback returns.
TEST_F(DriverTest, AnswersAConfirmationOpenedByACallback) {
    const struct {
        const char* answer;
        int result;
    } cases[] = {{"answer", 1}, {"answer yes", 1}, {"answer no", 0}, {"cancel", 0}};
    // The hooks are reassigned on each pass, so result and onMain belong to the current case.
    for (const auto& c : cases) {
        int result = -1;
        bool onMain = false;
        onGo_ = [&] {
            result = ConfirmPopup("Check", "Sure?");
            onMain = std::this_thread::get_id() == mainId_;
        };
        EXPECT_EQ(run(std::string("press main GO\n") + c.answer + "\necho after\n"),
                  "dialog 1 confirm \"Check\" \"Sure?\"\nok\nok\nafter\nevent quit 0\n")
            << c.answer;
        EXPECT_EQ(result, c.result) << c.answer;
        EXPECT_TRUE(onMain);
    }
}

// An answer the dialog cannot take prints an error but leaves the dialog open, so the following
// "answer no" still closes it.
TEST_F(DriverTest, AConfirmationTakesOnlyYesOrNo) {
    int result = -1;
    onGo_ = [&] { result = ConfirmPopup("Check", "Sure?"); };
    EXPECT_EQ(run("press main GO\nanswer maybe\nanswer no\n"),
              "dialog 1 confirm \"Check\" \"Sure?\"\n"
              "error answer a confirmation with nothing, yes or no\nok\nok\nevent quit 0\n");
    EXPECT_EQ(result, 0);
}

// The prompt's field holds 6 characters. The message refuses a text answer and takes a bare one. A
// cancelled prompt returns 0 and leaves the response untouched, while a bare answer returns 1 with
// an empty response.
TEST_F(DriverTest, AnswersPromptsAndMessages) {
    int result = -1;
    std::string response = "none";
    onGo_ = [&] { result = PromptPopup("Name", "Your name:", response, 6); };
    onGo2_ = [&] { MessagePopup("Done", "Saved."); };
    EXPECT_EQ(run("press main GO\nanswer \"Jane Doe\"\n"
                  "press main GO2\nanswer text\nanswer\n"),
              "dialog 1 prompt \"Name\" \"Your name:\"\nok\nok\n"
              "dialog 2 message \"Done\" \"Saved.\"\n"
              "error a message takes a plain answer\nok\nok\nevent quit 0\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(response, "Jane D");  // the field holds 6 characters

    response = "kept";
    EXPECT_EQ(run("press main GO\ncancel\n"),
              "dialog 1 prompt \"Name\" \"Your name:\"\nok\nok\nevent quit 0\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(response, "kept");

    EXPECT_EQ(run("press main GO\nanswer\n"),
              "dialog 1 prompt \"Name\" \"Your name:\"\nok\nok\nevent quit 0\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(response, "");
}

// Relative names are joined to the request's directory. An open dialog refuses a missing file,
// more than one name in single mode, and no name at all. A save dialog returns NEW or EXISTING
// depending on whether the file exists.
TEST_F(DriverTest, AnswersFileDialogs) {
    TempDir dir;
    dir.write("data.csv", "1,2\n");
    dir.write("more.csv", "3,4\n");
    const std::string d = dir.path().string();
    FileDialogRequest request;
    request.directory = d;
    request.filter = "*.csv";
    request.title = "Open";
    int result = -1;
    std::string path;
    std::vector<std::string> paths;
    onGo_ = [&] { result = FileSelectPopup(request, path); };
    onGo2_ = [&] { result = MultiFileSelectPopup(request, paths); };
    // This is the dialog line every single-file open run prints first.
    const std::string line =
        "dialog 1 file \"Open\" dir=\"" + d + "\" name=\"\" filter=\"*.csv\" save=0 multiple=0\n";

    // An open dialog takes existing files only; names are taken from its folder.
    EXPECT_EQ(run("press main GO\nanswer missing.csv\nanswer a.csv b.csv\nanswer\n"
                  "answer data.csv\n"),
              line + "error no such file " + d +
                  "/missing.csv\n"
                  "error this file dialog takes one path\n"
                  "error a file dialog needs a path\nok\nok\nevent quit 0\n");
    EXPECT_EQ(result, VAL_EXISTING_FILE_SELECTED);
    EXPECT_EQ(path, d + "/data.csv");

    // An absolute path is taken as it is.
    EXPECT_EQ(run("press main GO\nanswer \"" + d + "/more.csv\"\n"),
              line + "ok\nok\nevent quit 0\n");
    EXPECT_EQ(path, d + "/more.csv");

    // After a cancel, path keeps this value and the result is VAL_NO_FILE_SELECTED.
    path = "kept";
    EXPECT_EQ(run("press main GO\ncancel\n"), line + "ok\nok\nevent quit 0\n");
    EXPECT_EQ(result, VAL_NO_FILE_SELECTED);
    EXPECT_EQ(path, "kept");

    // A save dialog takes a new name, and OK alone takes the name offered.
    request.save = true;
    request.defaultName = "out.csv";
    const std::string saveLine = "dialog 1 file \"Open\" dir=\"" + d +
                                 "\" name=\"out.csv\" filter=\"*.csv\" save=1 multiple=0\n";
    EXPECT_EQ(run("press main GO\nanswer new.csv\n"), saveLine + "ok\nok\nevent quit 0\n");
    EXPECT_EQ(result, VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(path, d + "/new.csv");
    EXPECT_EQ(run("press main GO\nanswer\n"), saveLine + "ok\nok\nevent quit 0\n");
    EXPECT_EQ(result, VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(path, d + "/out.csv");
    // data.csv already exists in the folder, so the save dialog reports it as an existing file.
    EXPECT_EQ(run("press main GO\nanswer data.csv\n"), saveLine + "ok\nok\nevent quit 0\n");
    EXPECT_EQ(result, VAL_EXISTING_FILE_SELECTED);

    // Several files at once.
    request.save = false;
    request.defaultName.clear();
    // In multiple mode the paths come back in the order the answer lists them.
    EXPECT_EQ(run("press main GO2\nanswer data.csv more.csv\n"),
              "dialog 1 file \"Open\" dir=\"" + d +
                  "\" name=\"\" filter=\"*.csv\" save=0 multiple=1\nok\nok\nevent quit 0\n");
    EXPECT_EQ(result, VAL_EXISTING_FILE_SELECTED);
    EXPECT_EQ(paths, (std::vector<std::string>{d + "/data.csv", d + "/more.csv"}));
}

// The second press runs while the confirmation is still open. So commands keep being read during a
// dialog, and "answer" goes to the newest one. The "ok" lines then unwind from the inner dialog
// outwards.
TEST_F(DriverTest, NestedDialogsAreAnsweredInnermostFirst) {
    int outer = -1;
    bool innerClosed = false;
    onGo_ = [&] { outer = ConfirmPopup("Outer", "Continue?"); };
    onGo2_ = [&] {
        MessagePopup("Inner", "Hello");
        innerClosed = true;
    };
    EXPECT_EQ(run("press main GO\npress main GO2\nanswer\nanswer no\necho end\n"),
              "dialog 1 confirm \"Outer\" \"Continue?\"\n"
              "dialog 2 message \"Inner\" \"Hello\"\n"
              "ok\n"  // answer: the message
              "ok\n"  // press GO2
              "ok\n"  // answer no: the confirmation
              "ok\n"  // press GO
              "end\n"
              "event quit 0\n");
    EXPECT_TRUE(innerClosed);
    EXPECT_EQ(outer, 0);
}

// The press returns at once because GO only starts a thread. Each wait-dialog waits up to 20 s for
// the worker's next dialog. The final wait-until sees the value the worker sets after both
// answers.
TEST_F(DriverTest, DialogsAskedFromAWorkerThreadAreAnswered) {
    int first = -1, second = -1;  // written by the worker, read after the join
    onGo_ = [&] {
        startWorker([&] {
            first = ConfirmPopup("Worker", "Proceed?");
            second = ConfirmPopup("Worker", "Really?");
            SetCtrlVal(panel_, name_, "answered");
        });
    };
    // Whether a dialog opens before or during wait-dialog, the output is the
    // same: the dialog's line, then the answer's and the wait's "ok".
    EXPECT_EQ(run("press main GO\n"
                  "wait-dialog 20000\nanswer yes\n"
                  "wait-dialog 20000\nanswer no\n"
                  "wait-until main NAME = answered 20000\necho done\n"),
              "ok\n"
              "dialog 1 confirm \"Worker\" \"Proceed?\"\nok\nok\n"
              "dialog 2 confirm \"Worker\" \"Really?\"\nok\nok\n"
              "ok\n"  // wait-until
              "done\n"
              "event quit 0\n");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

// The worker posts a function while the confirmation is open. The wait-until succeeding before the
// answer shows that posted functions run while a dialog waits.
TEST_F(DriverTest, AnOpenDialogKeepsRunningPostedFunctions) {
    int result = -1;
    onGo_ = [&] {
        startWorker([this] { postToMainThread([this] { SetCtrlVal(panel_, numeric_, 9.0); }); });
        result = ConfirmPopup("Busy", "Wait?");
    };
    EXPECT_EQ(run("press main GO\nwait-until main NUMERIC = 9 20000\nanswer\n"),
              "dialog 1 confirm \"Busy\" \"Wait?\"\nok\nok\nok\nevent quit 0\n");
    EXPECT_EQ(result, 1);
}

// When the script ends with a dialog open, the dialog closes with its default: 0 for a
// confirmation. The press then prints its "ok" and the run quits with 0. An empty script prints
// only the quit line.
TEST_F(DriverTest, TheEndOfTheScriptAnswersAnOpenDialogAndQuitsWithZero) {
    int result = -1;
    onGo_ = [&] { result = ConfirmPopup("Check", "Sure?"); };
    int code = -1;
    EXPECT_EQ(run("press main GO\n", &code),
              "dialog 1 confirm \"Check\" \"Sure?\"\nok\nevent quit 0\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(result, 0);

    EXPECT_EQ(run("", &code), "event quit 0\n");
    EXPECT_EQ(code, 0);
}

// quit prints its own "ok" and ends the run at once, so the later echo never runs.
TEST_F(DriverTest, QuitEndsTheRunWithItsCode) {
    int code = -1;
    EXPECT_EQ(run("echo a\nquit 3\necho never\n", &code), "a\nok\nevent quit 3\n");
    EXPECT_EQ(code, 3);

    // Quitting while a dialog is open closes it with its default.
    int result = -1;
    onGo_ = [&] { result = ConfirmPopup("Check", "Sure?"); };
    EXPECT_EQ(run("press main GO\nquit 2\necho never\n", &code),
              "dialog 1 confirm \"Check\" \"Sure?\"\nok\nok\nevent quit 2\n");
    EXPECT_EQ(code, 2);
    EXPECT_EQ(result, 0);
}

// GO opens the page as a popup and runs a nested loop until EVENT_CLOSE on the page quits it with
// 4. Script commands go through that inner loop, so set on the main panel is refused behind the
// popup. The inner quit prints no "event quit" line, and the outer run still ends with 0.
TEST_F(DriverTest, AModalLoopOfTheProgramRunsInsideTheMainLoop) {
    // A popup with a loop of its own, ended by its close box.
    InstallPanelCallback(
        page_,
        [](int, int event, void*, int, int) {
            if (event == EVENT_CLOSE) QuitUserInterface(4);
            return 0;
        },
        nullptr);
    int inner = -1;
    onGo_ = [&] {
        InstallPopup(page_);
        inner = RunUserInterface();
        RemovePopup(page_);
    };
    int code = -1;
    EXPECT_EQ(run("press main GO\nget popup 0 title\nset main NUMERIC 1\nclose popup\n"
                  "set main NUMERIC 2\n",
                  &code),
              "attr title \"Page\"\n"
              "error refused: dimmed, hidden, an indicator or behind a popup\n"
              "ok\n"  // close
              "ok\n"  // press, once the popup's loop ended
              "ok\n"
              "event quit 0\n");
    // The nested RunUserInterface returns the code its QuitUserInterface gave.
    EXPECT_EQ(inner, 4);
    EXPECT_EQ(code, 0);
}

// Comment lines, blank lines and whitespace-only lines are skipped, and a trailing CR is dropped.
// A quoted argument keeps its spaces, and a lone echo prints an empty line. The script's
// backslash-n is echoed as those two characters. The last line runs without a newline.
TEST_F(DriverTest, SkipsCommentsAndBlankLinesAndReadsCrLf) {
    EXPECT_EQ(run("# a comment\n\n   \t\n  # indented\r\necho a\r\necho \"b  c\" d\r\necho\n"
                  "echo \"x\\ny\""),
              "a\nb  c d\n\nx\\ny\nevent quit 0\n");
}

// This test bypasses run() so the worker can start before the loop does; TearDown joins it. "wait
// 500" runs the posted SetCtrlVal but reads no command until the time is up, so get then sees 5.
TEST_F(DriverTest, WaitRunsPostedFunctionsButTakesNoCommands) {
    std::istringstream in("wait 500\nget main NUMERIC\n");
    std::ostringstream out;
    auto fe = makeHeadless(&in, out);
    setFrontEnd(fe.get());
    // The worker posts at once; the script looks only after its wait.
    startWorker([this] { postToMainThread([this] { SetCtrlVal(panel_, numeric_, 5.0); }); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunUserInterface(), 0);
    setFrontEnd(nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_EQ(out.str(), "ok\nvalue \"5\"\nevent quit 0\n");
}

// The worker sets 7 after 20 ms without posting, and ">= 6.5" waits for it. A timeout of 0 still
// checks once and passes when the value is already there. The failing waits print their timeout
// with the current value, and "~" matches a part of the text.
TEST_F(DriverTest, WaitUntilComparesTheValueText) {
    onGo_ = [&] {
        startWorker([this] {
            std::this_thread::sleep_for(20ms);
            SetCtrlVal(panel_, numeric_, 7.0);  // from a worker, without posting
        });
    };
    EXPECT_EQ(run("press main GO\n"
                  "wait-until main NUMERIC >= 6.5 20000\n"
                  "wait-until main NUMERIC = 7 0\n"
                  "wait-until main NUMERIC != 7 30\n"
                  "wait-until main NUMERIC < 7 30\n"
                  "wait-until main NAME = \"\" 1000\n"
                  "set main NAME \"first line\\nsecond line\"\n"
                  "wait-until main NAME ~ \"second\" 0\n"
                  "wait-until main NAME ~ \"third\" 0\n"),
              "ok\nok\nok\n"
              "error timeout after 30 ms, value \"7\"\n"
              "error timeout after 30 ms, value \"7\"\n"
              "ok\nok\nok\n"
              "error timeout after 0 ms, value \"first line\\nsecond line\"\n"
              "event quit 0\n");
}

// With an attribute, the attribute's value as `get` prints it; control 0 is
// the panel.
TEST_F(DriverTest, WaitUntilComparesAnAttribute) {
    onGo_ = [&] {
        startWorker([this] {
            std::this_thread::sleep_for(20ms);
            SetPanelAttribute(panel_, Attr::Title, std::string("Done"));
            SetCtrlAttribute(panel_, numeric_, Attr::Dimmed, true);
        });
    };
    // The first wait passes at once against the initial title. The last fails because the worker
    // has already changed the title to "Done".
    EXPECT_EQ(run("wait-until main 0 title = \"Test panel\" 0\n"
                  "press main GO\n"
                  "wait-until main 0 title = Done 20000\n"
                  "wait-until main NUMERIC dimmed = 1 20000\n"
                  "wait-until main 0 title ~ Test 30\n"),
              "ok\nok\nok\nok\n"
              "error timeout after 30 ms, value \"Done\"\n"
              "event quit 0\n");
}

// The panel file and the schema copy go into a temp folder set as the panels directory. The loaded
// panel is then reached by its file name, its constant name and its handle. The installed page is
// reached as both "popup" and "page".
TEST_F(DriverTest, AddressesPanelsByRoleHandleFileAndConstantName) {
    TempDir dir;
    fs::copy_file(fs::path(HLC_TEST_SOURCE_DIR) / ".." / "panels" / "panel.schema.json",
                  dir.path() / "panel.schema.json");
    dir.write("Probe.json", R"({"panels": [{"name": "PROBE_PANEL", "title": "Probe",
        "size": [200, 100], "controls": [{"name": "LEVEL", "kind": "numeric",
        "type": "double", "value": 3.5, "rect": [8, 8, 80, 24]}]}]})");
    setPanelsDirectory(dir.path().string());
    const int probe = LoadPanel(0, "Probe.uir", 1);
    ASSERT_GT(probe, 0) << lastError();
    InstallPopup(page_);
    const std::string out =
        run("get Probe.uir LEVEL\n"
            "get PROBE_PANEL 1\n"
            "get " +
            q(probe) +
            " LEVEL\n"
            "get popup 0 title\n"
            "get page 0 title\n"
            "set main NUMERIC 1\n");
    EXPECT_EQ(out,
              "value \"3.5\"\nvalue \"3.5\"\nvalue \"3.5\"\n"
              "attr title \"Page\"\nattr title \"Page\"\n"
              "error refused: dimmed, hidden, an indicator or behind a popup\n"
              "event quit 0\n");
    // The panels directory is reset so later tests do not load from the deleted folder.
    setPanelsDirectory("");
}

// The script file uses CRLF and ends without a newline. Its quit 6 becomes the return value of
// RunUserInterface.
TEST_F(DriverTest, RunsAScriptFile) {
    TempDir dir;
    const fs::path script = dir.write(
        "check.txt", "# set and read back\r\nset main NUMERIC 12\r\nget main NUMERIC\r\nquit 6");
    std::ostringstream out;
    std::string error;
    auto fe = makeHeadlessFromFile(script.string(), out, &error);
    ASSERT_NE(fe, nullptr) << error;
    setFrontEnd(fe.get());
    EXPECT_EQ(RunUserInterface(), 6);
    setFrontEnd(nullptr);
    fe.reset();
    EXPECT_EQ(out.str(), "ok\nvalue \"12\"\nok\nevent quit 6\n");

    // A missing file gives no front end, and the error text names the path.
    EXPECT_EQ(makeHeadlessFromFile((dir.path() / "absent.txt").string(), out, &error), nullptr);
    EXPECT_NE(error.find("absent.txt"), std::string::npos) << error;
}

// The first script quits with 4 while the write end is still open. Destroying its front end must
// not hang on the blocked reader.
TEST_F(DriverTest, ReadsAPipeAndStopsWhileTheWriterIsStillThere) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string first = "echo one\nquit 4\n";
    ASSERT_EQ(::write(fds[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    {
        std::ostringstream out;
        auto fe = makeHeadlessFromFd(fds[0], out);
        setFrontEnd(fe.get());
        EXPECT_EQ(RunUserInterface(), 4);
        setFrontEnd(nullptr);
        fe.reset();  // the reader waits in poll() for a line that never comes
        EXPECT_EQ(out.str(), "one\nok\nevent quit 4\n");
    }
    // The end of the pipe ends the script; a last line needs no newline.
    const std::string second = "echo two\necho three";
    ASSERT_EQ(::write(fds[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
    ::close(fds[1]);
    std::ostringstream out;
    auto fe = makeHeadlessFromFd(fds[0], out);
    setFrontEnd(fe.get());
    EXPECT_EQ(RunUserInterface(), 0);
    setFrontEnd(nullptr);
    fe.reset();
    EXPECT_EQ(out.str(), "two\nthree\nevent quit 0\n");
    ::close(fds[0]);
}

}  // namespace
}  // namespace hlc::ui
