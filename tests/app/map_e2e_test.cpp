// The irradiance map as a user drives it: the whole program on the map
// product's panel and menu bar, connected to the simulated controller, scan
// files picked through "Add File", menu items chosen from the menu bar, the
// prompts and messages answered as dialogs, and what the panel shows read
// back through the driver's graph3d, table, menus and get commands. The
// model-level cases (cuts, normalisations, colours) are in map_tests; these
// check the path a user takes to them: the engine's binding of the panel,
// the dialogs and the menu's check marks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/pty_simulator.h"
#include "tests/app/program_fixture.h"

using namespace hlc;
using app::testing::occurrences;

namespace {

// The driver's output between the line `echo <marker>` printed and the next
// "ok" line that ends a listing.
std::string section(const std::string& out, const std::string& marker) {
    const auto at = out.find(marker + "\n");
    if (at == std::string::npos) return {};
    const auto begin = at + marker.size() + 1;
    const auto end = out.find("\nok\n", begin);
    return out.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The words of the line that begins with `start`, after it.
std::vector<std::string> words(const std::string& text, const std::string& start) {
    std::vector<std::string> out;
    const auto at = text.find(start);
    if (at == std::string::npos) return out;
    std::istringstream line(
        text.substr(at + start.size(), text.find('\n', at) - at - start.size()));
    for (std::string w; line >> w;) out.push_back(w);
    return out;
}

class MapEndToEnd : public app::testing::SimProgramTest {
protected:
    void SetUp() override {
        SimProgramTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startWithSim("Graph3DUI.uir", "Menu=ScanFile.uir\n"));
        // 3 X positions (0, 12.5, 25 mm) by 4 Y positions (0 .. 3 mm), Y
        // fastest; the maximum 90 at X 12.5 mm, Y 2 mm.
        scan = (root / "scan.csv").string();
        std::ofstream f(scan);
        f << "3,4\n";
        const int values[] = {10, 20, 30, 40, 50, 60, 90, 70, 15, 25, 35, 45};
        int k = 0;
        for (int x : {0, 1250, 2500})
            for (int y : {0, 100, 200, 300}) f << x << "," << y << "," << values[k++] << "\n";
    }
    // Connected, bound again after the identification, the scan file shown.
    std::string start() {
        return "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
               "wait 800\n"
               "press main GR3D_BRWSE\n"
               "answer \"" +
               scan +
               "\"\n"
               // Read and drawn off the main thread: the panel's title becomes
               // the file's name once the whole map (cuts last) is drawn.
               "wait-until main 0 title = \"" +
               scan + "\" 5000\n";
    }
    std::string scan;
};

TEST_F(MapEndToEnd, MenuCommandsWithTheirDialogsAndCheckMarks) {
    const std::string out = run(start() +
                                "echo loaded\n"
                                "graph3d main GR3D_GRPH\n"
                                "echo table\n"
                                "table main GR3D_TBL\n"
                                "get main GR3D_XFIX label\n"
                                "get main GR3D_YFIX label\n"
                                "echo cut x\n"
                                "graph main GR3D_XFIX\n"
                                "get main 0 title\n"
                                // Toggles: the item's check mark follows the command's result.
                                "menu main GR3D_SCALTO0\n"
                                "get main GR3D_GRPH_MINZ\n"
                                "menu main GR3D_SHOWTBL\n"
                                "get main GR3D_TBL visible\n"
                                "get main GR3D_SRFCE visible\n"
                                "menu main GR3D_AUTOSCAL\n"
                                "echo marks on\n"
                                "menus main\n"
                                "menu main GR3D_SCALTO0\n"
                                "menu main GR3D_SHOWTBL\n"
                                "get main GR3D_TBL visible\n"
                                "get main GR3D_SRFCE visible\n"
                                "menu main GR3D_AUTOSCAL\n"
                                "echo marks off\n"
                                "menus main\n"
                                // Normalisations: twice to the maximum, then to an entered power.
                                // Each drawn by the map's loader thread.
                                "menu main GR3D_NIRMUL1\n"
                                "wait-until main GR3D_GRPH_MAXZ = 1.00 5000\n"
                                "menu main GR3D_NIRMUL1\n"
                                "get main GR3D_GRPH_MAXZ\n"
                                "menu main GR3D_NIRMUL2\n"
                                "answer 25\n"
                                "wait-until main GR3D_GRPH_MAXZ = 25.00 5000\n"
                                "get main GR3D_GRPH_MAXZ\n"
                                "menu main GR3D_ORGINAL\n"
                                "wait-until main GR3D_GRPH_MAXZ = 90.00 5000\n"
                                "get main GR3D_GRPH_MAXZ\n"
                                // Colour counts through the prompt.
                                "menu main GR3D_NMCOLORS\n"
                                "answer a\n"
                                "echo eight\n"
                                "graph3d main GR3D_SRFCE\n"
                                "menu main GR3D_NMCOLORS\n"
                                "answer 3\n"
                                "echo four\n"
                                "graph3d main GR3D_SRFCE\n"
                                // "Change Background" twice: the cut graphs' plot areas.
                                "menu main GR3D_BCKGRND\n"
                                "echo background 1\n"
                                "graph main GR3D_XFIX\n"
                                "graph main GR3D_YFIX\n"
                                "menu main GR3D_BCKGRND\n"
                                "echo background 2\n"
                                "graph main GR3D_XFIX\n"
                                "graph main GR3D_YFIX\n"
                                "echo marks after\n"
                                "menus main\n"
                                "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    // The file dialog of "Add File" takes several files.
    EXPECT_NE(out.find("file \"Select Files\""), std::string::npos) << out;
    EXPECT_NE(out.find("multiple=1"), std::string::npos) << out;

    // Loaded in scan order with the divisor 100: the surface 3 x 4, the
    // cuts through the maximum as curves of 3 and 4 points.
    const std::string loaded = section(out, "loaded");
    EXPECT_NE(loaded.find("plot 1 \"Plot-1\" surface 3x4"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("value_axis 1 auto 10 90"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("plot 2 \"Plot-FIXY\" curve 3"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("plot 3 \"Plot-FIXX\" curve 4"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("axis 1 \"X [mm]\" inverted=1"), std::string::npos) << loaded;
    const std::string table = section(out, "table");
    EXPECT_NE(table.find("table rows=3 columns=4"), std::string::npos) << table;
    EXPECT_NE(table.find("row 2 \"50\" \"60\" \"90\" \"70\""), std::string::npos) << table;
    // The minimum's cell dark blue, the maximum's dark red (the end stops).
    EXPECT_NE(table.find("colors 1 0x23009B/-"), std::string::npos) << table;
    EXPECT_EQ(words(table, "colors 2 ").at(2), "0x9B0023/-") << table;  // the 90 in column 3
    EXPECT_NE(out.find("attr label \"Constant X=12.50(mm) Angle=0.00\""), std::string::npos) << out;
    EXPECT_NE(out.find("attr label \"Constant Y=2.00(mm) Angle=0.00\""), std::string::npos) << out;
    EXPECT_NE(out.find("attr title \"" + scan + "\""), std::string::npos) << out;

    // Scale to zero, the table in place of the second graph, manual cut axes.
    EXPECT_NE(out.find("value \"0.00\""), std::string::npos) << out;
    const std::string on = section(out, "marks on");
    EXPECT_NE(on.find("item MENU1_4/GR3D_SCALTO0 \"Scal To 0\" checked=1"), std::string::npos)
        << on;
    EXPECT_NE(on.find("item MENU1_4/GR3D_SHOWTBL \"Show Table\" checked=1"), std::string::npos)
        << on;
    EXPECT_NE(on.find("item MENU1_4/GR3D_AUTOSCAL \"Change AutoScal\" checked=0"),
              std::string::npos)
        << on;
    const std::string off = section(out, "marks off");
    for (const char* item : {"GR3D_SCALTO0", "GR3D_SHOWTBL"})
        EXPECT_NE(off.find(std::string(item) + " \""), std::string::npos) << off;
    EXPECT_NE(off.find("GR3D_SCALTO0 \"Scal To 0\" checked=0"), std::string::npos) << off;
    EXPECT_NE(off.find("GR3D_SHOWTBL \"Show Table\" checked=0"), std::string::npos) << off;
    EXPECT_NE(off.find("GR3D_AUTOSCAL \"Change AutoScal\" checked=1"), std::string::npos) << off;
    // "Show Table" shows the table, then the second graph again.
    EXPECT_EQ(occurrences(out, "attr visible \"1\"\nattr visible \"0\"\n"), 1u) << out;
    EXPECT_EQ(occurrences(out, "attr visible \"0\"\nattr visible \"1\"\n"), 1u) << out;

    // Normalise to max twice: 1 both times; power 25; the original again.
    EXPECT_NE(out.find("value \"1.00\""), std::string::npos) << out;
    EXPECT_NE(out.find("prompt \"Power\" \"Irradiance at center [mW/cm2]\""), std::string::npos)
        << out;
    EXPECT_NE(out.find("value \"25.00\"\nok\nok\nvalue \"90.00\""), std::string::npos) << out;

    // "a" is the default (8 stops), "3" four stops B0 B1 B1' B0'.
    EXPECT_NE(section(out, "eight")
                  .find("colors=0x23009B,0x3349E3,0x5DA5FC,0x9FEAFE,0xFEEA9F,"
                        "0xFCA55D,0xE34933,0x9B0023"),
              std::string::npos)
        << out;
    EXPECT_NE(section(out, "four").find("values=10,36.6666"), std::string::npos) << out;
    EXPECT_NE(section(out, "four").find("colors=0x23009B,0x3349E3,0xE34933,0x9B0023"),
              std::string::npos)
        << out;

    // The cut at constant X = 12.5 mm through the maximum: the column's four
    // values along Y, on the front-end's own plot area until "Change
    // Background" makes both cut graphs white, then black.
    const std::string cutX = section(out, "cut x");
    EXPECT_NE(cutX.find("graph plots=1 legend=0 cursors=0 plot_area=- title="), std::string::npos)
        << cutX;
    EXPECT_NE(cutX.find(" points=4 last=3,70 "), std::string::npos) << cutX;
    EXPECT_NE(cutX.find("axis x auto 0 3 "), std::string::npos) << cutX;
    ASSERT_NE(out.find("background 1\n"), std::string::npos) << out;
    ASSERT_NE(out.find("background 2\n"), std::string::npos) << out;
    const std::string white = out.substr(out.find("background 1\n"));
    EXPECT_EQ(
        occurrences(white.substr(0, white.find("background 2\n")), "plot_area=0xFFFFFF title="), 2u)
        << out;
    const std::string black = out.substr(out.find("background 2\n"));
    EXPECT_EQ(
        occurrences(black.substr(0, black.find("marks after\n")), "plot_area=0x000000 title="), 2u)
        << out;

    // Normalisation, colours, background and the original leave their marks.
    const std::string after = section(out, "marks after");
    for (const char* item :
         {"GR3D_NIRMUL1", "GR3D_NIRMUL2", "GR3D_NMCOLORS", "GR3D_BCKGRND", "GR3D_ORGINAL"})
        EXPECT_NE(after.find(std::string(item) + " \""), std::string::npos) << item;
    EXPECT_EQ(occurrences(after, "checked=1"), 1u) << after;  // "Change AutoScal" only
}

TEST_F(MapEndToEnd, ControlsOfThePanelAndAFileThatCannotBeRead) {
    const std::string empty = (root / "empty.csv").string();
    std::ofstream(empty).flush();
    const std::string out = run(start() +
                                // An 80 degree line crosses too few X positions.
                                "set main GR3D_CONSTY 0\n"
                                "set main GR3D_ANGLEY 80\n"
                                "press main GR3D_CNG_CNST\n"
                                "answer\n"
                                "get main GR3D_YFIX label\n"
                                "echo cut y\n"
                                "graph3d main GR3D_GRPH\n"
                                // "Clear Chart", then "Change Const" draws the cuts again.
                                "set main GR3D_ANGLEY 0\n"
                                "set main GR3D_CONSTY 1\n"
                                "press main GR3D_CLEAR\n"
                                "echo cleared\n"
                                "graph3d main GR3D_GRPH\n"
                                "press main GR3D_CNG_CNST\n"
                                "echo drawn\n"
                                "graph3d main GR3D_GRPH\n"
                                "get main GR3D_YFIX label\n"
                                // "Invert X" on and off; the second graph keeps its axes.
                                "set main GR3D_INVERTX 1\n"
                                "echo inverted\n"
                                "graph3d main GR3D_GRPH\n"
                                "set main GR3D_INVERTX 0\n"
                                "echo normal\n"
                                "graph3d main GR3D_GRPH\n"
                                "echo second\n"
                                "graph3d main GR3D_SRFCE\n"
                                // An empty file leaves the map as it was.
                                "press main GR3D_BRWSE\n"
                                "answer \"" +
                                empty +
                                "\"\n"
                                "wait-dialog 5000\n"
                                "answer\n"
                                "echo after empty\n"
                                "graph3d main GR3D_SRFCE\n"
                                "table main GR3D_TBL\n"
                                "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(occurrences(out, "message \"Incorrect angle\" \"Angle to big\""), 1u) << out;
    // The Y cut graph keeps the cut through the maximum.
    EXPECT_NE(out.find("attr label \"Constant Y=2.00(mm) Angle=0.00\"\ncut y\n"), std::string::npos)
        << out;
    EXPECT_NE(section(out, "cut y").find("plot 2 \"Plot-FIXY\" curve 3"), std::string::npos) << out;

    const std::string cleared = section(out, "cleared");
    EXPECT_NE(cleared.find("plot 1 \"Plot-1\" empty"), std::string::npos) << cleared;
    EXPECT_NE(cleared.find("plot 2 \"Plot-FIXY\" empty"), std::string::npos) << cleared;
    EXPECT_NE(cleared.find("plot 3 \"Plot-FIXX\" empty"), std::string::npos) << cleared;
    const std::string drawn = section(out, "drawn");
    EXPECT_NE(drawn.find("plot 2 \"Plot-FIXY\" curve 3"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("plot 3 \"Plot-FIXX\" curve 4"), std::string::npos) << drawn;
    EXPECT_NE(out.find("attr label \"Constant Y=1.00(mm) Angle=0.00\""), std::string::npos) << out;

    EXPECT_NE(section(out, "inverted").find("axis 1 \"X [mm]\" inverted=1"), std::string::npos)
        << out;
    EXPECT_NE(section(out, "normal").find("axis 1 \"X [mm]\" inverted=0"), std::string::npos)
        << out;
    EXPECT_NE(section(out, "normal").find("axis 2 \"Y[mm]\" inverted=1"), std::string::npos) << out;
    EXPECT_NE(section(out, "second").find("axis 1 \"X [mm]\" inverted=0"), std::string::npos)
        << out;

    EXPECT_NE(out.find("message \"Map not loaded\" \"" + empty + ": "), std::string::npos) << out;
    const std::string after = section(out, "after empty");
    // The surfaces stay cleared ("Clear Chart" above); the table keeps the map.
    EXPECT_NE(after.find("plot 2 \"Plot-FIXY\" curve 3"), std::string::npos) << after;
    const auto table = out.find("table rows=", out.find("after empty"));
    ASSERT_NE(table, std::string::npos) << out;
    const std::string kept =
        "table rows=3 columns=4 format=shortest\nrow 1 \"10\" \"20\" \"30\" \"40\"\n";
    EXPECT_EQ(out.compare(table, kept.size(), kept), 0) << out;
}

}  // namespace
