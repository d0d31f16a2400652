// Arithmetic on saved spectrum files: window sums of a run's files per LED,
// their ratio, the table file, Fit To 0 on picked files, and what happens
// with unreadable files, empty lists and missing data. The spectrum panel
// and its graph window are the shipped panel files; the buttons are pressed
// as a user would, with dialogs answered by the test's front-end.
#include "spectrum/arithmetic.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/main_work.h"
#include "graphs/graph_work.h"
#include "logging/point_files.h"
#include "logging/provenance.h"
#include "tests/logging/logging_test_support.h"

namespace hlc::spectrum::testing {
namespace {

using logging::LogWork;
using logging::testing::LoggingTest;

using Points = std::vector<std::pair<double, double>>;

// A spectrum from 240 to 710 nm every 10 nm, at one level (the reader keeps
// 250 to 700).
Points flat(double level) {
    // Runs from 240 to 710 nm in 10 nm steps, so there are 48 points. The 46 points that a reader
    // clipping to 250–700 keeps all sit at the same level, so a window of k points sums to k times
    // that level.
    Points p;
    for (int nm = 240; nm <= 710; nm += 10) p.emplace_back(nm, level);
    return p;
}

// Loads the spectrum panel, builds the shared graph into its GRAPH_SPC placeholder and wires the
// five arithmetic buttons, all with `work` as callback data. The tests then drive the global
// SpectrumParamters and GraphWork through button presses or direct calls, and read the results
// back from those globals and the graph.
class ArithmeticTest : public LoggingTest {
protected:
    // The base SetUp runs first. The panels directory must be set before LoadPanel so that the
    // shipped .uir file is found.
    void SetUp() override {
        LoggingTest::SetUp();
        ui::setPanelsDirectory(std::string(HLC_BINARY_DIR) + "/panels");
        panel = ui::LoadPanel(0, "MainUISpectra.uir", 1);
        ASSERT_GT(panel, 0) << ui::lastError();
        // GraphWork is global. It is reset here, and again in TearDown, before it is built on the
        // placeholder control, so that no plot handles from another test remain.
        GraphWorkingInitPointer(&GraphWork);
        const int placeholder = ui::ctrlFromName(panel, "GRAPH_SPC");
        ASSERT_GT(placeholder, 0);
        ASSERT_GT(GraphWorking_InitAndUI(&GraphWork, panel, placeholder, 0, 0, 0, "GRAPH_SPC"), 0)
            << ui::lastError();
        // Clears the files, records and state left by any earlier test before the buttons can act
        // on them.
        resetState();
        // The callbacks receive &work as their data and find the panel through it.
        work.panel = panel;
        // Both Calculate buttons share one callback and the same callback data.
        const std::pair<const char*, ui::CtrlCallbackPtr> buttons[] = {
            {"SPC_CALCULATE_0", &Envelop_CalCulateEvent},
            {"SPC_CALCULATE_1", &Envelop_CalCulateEvent},
            {"SPC_LINE_SUB", &Envelop_BackGroundEvent},
            {"SPC_DEVIDE_0_1", &Envelop_DeviedEvent},
            {"SPC_WRITE_ARIT", &Envelop_SaveAritmaetic},
        };
        // ASSERT stops SetUp at the first callback that fails to install and names its control.
        for (const auto& [name, fn] : buttons)
            ASSERT_EQ(ui::InstallCtrlCallback(panel, ctrl(name), fn, &work), 0) << name;
    }
    // Clears the globals before the base TearDown, so that no file list or record carries over
    // into the next test.
    void TearDown() override {
        resetState();
        GraphWorkingInitPointer(&GraphWork);
        LoggingTest::TearDown();
    }
    // Frees the experiment file list, resets every arithmetic record to its default (no points, no
    // hasY) and sets the idle state.
    static void resetState() {
        SpectrumParam& s = SpectrumParamters;
        HelpFilesName_Free(&s.files);
        for (AritRecord& r : s.arit) r = AritRecord{};
        s.state = kIdle;
    }

    // Uses EXPECT rather than ASSERT, so an unknown name records a failure but still returns the
    // id, which is not positive, and lets the test go on.
    int ctrl(const std::string& name) {
        const int id = ui::ctrlFromName(panel, name);
        EXPECT_GT(id, 0) << name;
        return id;
    }
    // Sets the value as text through the user path, as typing would, so the panel's own parsing is
    // exercised.
    void set(const std::string& name, int value) {
        ASSERT_EQ(ui::userSetValue(panel, ctrl(name), std::to_string(value)), 0) << name;
    }
    // A user press fires the control's callback with a commit event. The last test shows that
    // other events do nothing.
    void press(const std::string& name) { ui::userPress(panel, ctrl(name)); }
    // The LED's three controls, then its Calculate button.
    void calculate(int led, int wavelength, int width, int workOn) {
        // As the tests use it, workOn 1 builds the LED's series from the run's experiment files
        // and workOn 0 from the picked list. For example, calculate(0, 500, 50, 1) gives LED 0 a
        // 475–525 nm window over the run's files.
        const std::string n = std::to_string(led);
        set("SPC_WAVELENGTH_" + n, wavelength);
        set("SPC_WIDTHW_" + n, width);
        set("SPC_WORKON_" + n, workOn);
        press("SPC_CALCULATE_" + n);
    }

    // A point list as the run saves it: the count, then "x,y" lines.
    std::string spectrum(const std::string& name, const Points& points) {
        std::string text = std::to_string(points.size()) + "\n";
        char line[64];
        for (const auto& [x, y] : points) {
            std::snprintf(line, sizeof line, "%5.2f,%1.2f\n", x, y);
            text += line;
        }
        // The file goes into the fixture's directory, and its full path is returned for the lists.
        const std::string path = dir.file(name);
        EXPECT_TRUE(logging::testing::writeFile(path, text));
        return path;
    }
    // The list is sized for exactly paths.size() entries before any are added. Sizing is expected
    // to return 1, and each add must return a non-negative index.
    void experimentFiles(const std::vector<std::string>& paths) {
        HelpFilesNameList& l = SpectrumParamters.files;
        ASSERT_EQ(HelpFilesName_initTotalFiles(&l, static_cast<int>(paths.size())), 1);
        for (const std::string& p : paths) ASSERT_GE(HelpFilesName_AddFile(&l, p.c_str(), 0), 0);
    }
    // Copies only the first count names, which are the ones the list holds.
    std::vector<std::string> experimentList() {
        const HelpFilesNameList& l = SpectrumParamters.files;
        return std::vector<std::string>(l.items, l.items + l.count);
    }
    // Three cycles of both LEDs as a run names them: slot n + 2c, LED n last.
    std::vector<std::string> threeCycleRun(const double led0[3], const double led1[3]) {
        std::vector<std::string> paths;
        for (int c = 0; c < 3; ++c)
            for (int n = 0; n < 2; ++n) {
                char name[64];
                std::snprintf(name, sizeof name, "run_%05d_%u_%d_%d.csv", 1, 1700000000u, n + 2 * c,
                              n);
                paths.push_back(spectrum(name, flat(n == 0 ? led0[c] : led1[c])));
            }
        return paths;
    }

    // Records may hold more room than points (bytes is checked below), so only the first count
    // values are compared.
    std::vector<double> ys(const AritRecord& r) {
        return std::vector<double>(r.y.begin(), r.y.begin() + r.count);
    }
    std::vector<double> xs(const AritRecord& r) {
        return std::vector<double>(r.x.begin(), r.x.begin() + r.count);
    }
    // What the graph shows in a slot.
    Points drawn(int slot) {
        Points out;
        std::shared_ptr<const ui::GraphSnapshot> s;
        if (!ui::snapshotGraph(GraphWork.panel, GraphWork.graph, s)) return out;
        const ui::PlotSnapshot* p = s->find(GraphWork.plotHandles[slot]);
        for (std::size_t i = 0; p && i < p->count; ++i) {
            double x = 0, y = 0;
            p->point(i, x, y);
            out.emplace_back(x, y);
        }
        return out;
    }
    // Stays at -1 if the attribute cannot be read for the slot's handle.
    int drawnColour(int slot) {
        int c = -1;
        ui::GetPlotAttribute(GraphWork.panel, GraphWork.graph, GraphWork.plotHandles[slot],
                             ui::PlotAttr::Color, c);
        return c;
    }
    // Copied under the front-end's mutex, so the test compares a stable list.
    std::vector<std::string> messages() {
        std::lock_guard<std::mutex> g(frontEnd.mutex_);
        return frontEnd.messages;
    }

    // The panel loaded in SetUp. Its controls are looked up by name.
    int panel = 0;
    // Callback data for every button. SetUp sets its panel before any press.
    PanelWork work;
};

// windowSum walks the points in the order given. It skips x below lo, adds y for lo ≤ x ≤ hi and
// stops at the first x above hi, counting the points it added. For "below skipped, above ends",
// x=1 is skipped, x=2 and x=3 add 2+4=6, and x=4 stops the walk.
TEST(WindowSum, WalksInFileOrderAndStopsAfterTheWindow) {
    struct Case {
        const char* what;
        std::vector<double> x, y;
        double lo, hi;
        double sum;
        int inWindow;
    } cases[] = {
        {"all inside", {1, 2, 3}, {10, 20, 30}, 0, 5, 60, 3},
        {"bounds belong to the window", {1, 2, 3, 4}, {1, 2, 4, 8}, 2, 3, 6, 2},
        {"below skipped, above ends", {1, 2, 3, 4}, {1, 2, 4, 8}, 1.5, 3.5, 6, 2},
        {"nothing reaches the window", {1, 2}, {5, 5}, 3, 4, 0, 0},
        {"all above", {5, 6}, {5, 5}, 1, 4, 0, 0},
        // Not rising: the first point above the window ends the walk.
        {"first point above ends it", {2, 9, 3}, {1, 100, 1000}, 1, 5, 1, 1},
        {"no points", {}, {}, 0, 10, 0, 0},
        {"negative values add up", {1, 2}, {-3, 1}, 0, 5, -2, 2},
    };
    // Each case runs twice, once with a count pointer and once with nullptr. The count starts at
    // -1 so that a result which leaves it untouched fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int n = -1;
        EXPECT_EQ(windowSum(c.x.data(), c.y.data(), static_cast<int>(c.x.size()), c.lo, c.hi, &n),
                  c.sum);
        EXPECT_EQ(n, c.inWindow);
        EXPECT_EQ(
            windowSum(c.x.data(), c.y.data(), static_cast<int>(c.x.size()), c.lo, c.hi, nullptr),
            c.sum);
    }
}

// BK goes before the last four characters whatever they are, so a name of four characters or fewer
// gets it as a prefix: "abc" becomes "BKabc".
TEST(BaselineName, BkBeforeTheLastFourCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"run_00001_1700000000_0_0.csv", "run_00001_1700000000_0_0BK.csv"},
        {"run_00001_1700000000_0_0BK.csv", "run_00001_1700000000_0_0BKBK.csv"},
        {"/data/a.txt", "/data/aBK.txt"},
        {".csv", "BK.csv"},
        {"abc", "BKabc"},
        {"", "BK"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(baselineName(in), out) << in;
}

// The window 475–525 takes the points at 480, 490, 500, 510 and 520. LED 0 sums 10, 20 and 30,
// each divided by the first file's 10, giving 1, 2, 3. LED 1 sums 50, 25 and 100, giving 1, 0.5,
// 2. x is the file's 1-based place in the LED's series.
TEST_F(ArithmeticTest, ThreeCycleRunGivesOneSeriesPerLed) {
    const double led0[3] = {2, 4, 6}, led1[3] = {10, 5, 20};
    experimentFiles(threeCycleRun(led0, led1));

    calculate(0, 500, 50, 1);  // 475 to 525: five points
    const AritRecord& r0 = SpectrumParamters.arit[0];
    EXPECT_EQ(r0.count, 3);
    EXPECT_EQ(xs(r0), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(ys(r0), (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(r0.hasY);
    // Room is taken for all six listed files, although only three of them are LED 0's.
    EXPECT_EQ(r0.bytes, 6 * static_cast<int>(sizeof(double)));  // room for every listed file
    EXPECT_EQ(drawn(0), (Points{{1, 1}, {2, 2}, {3, 3}}));
    // The series for LED n is drawn in slot n with colour n+2. The ratio later uses slot 2 with
    // colour 4.
    EXPECT_EQ(drawnColour(0), GraphWork.colours[2]);

    calculate(1, 500, 50, 1);
    const AritRecord& r1 = SpectrumParamters.arit[1];
    EXPECT_EQ(xs(r1), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(ys(r1), (std::vector<double>{1, 0.5, 2}));
    EXPECT_EQ(drawn(1), (Points{{1, 1}, {2, 0.5}, {3, 2}}));
    EXPECT_EQ(drawnColour(1), GraphWork.colours[3]);
    // LED 0's series is still drawn and held.
    EXPECT_EQ(drawn(0).size(), 3u);
    EXPECT_EQ(ys(r0), (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(messages().empty());
}

// extra.csv carries no _0 or _1, so both LEDs take it. Its sum of 15 over the first file's 5 gives
// 3.
TEST_F(ArithmeticTest, FilesOfNeitherLedCountForBoth) {
    const double led0[3] = {1, 1, 1}, led1[3] = {1, 1, 1};
    std::vector<std::string> files = threeCycleRun(led0, led1);
    files.push_back(spectrum("extra.csv", flat(3)));
    experimentFiles(files);
    calculate(0, 500, 50, 1);
    EXPECT_EQ(ys(SpectrumParamters.arit[0]), (std::vector<double>{1, 1, 1, 3}));
    calculate(1, 500, 50, 1);
    EXPECT_EQ(ys(SpectrumParamters.arit[1]), (std::vector<double>{1, 1, 1, 3}));
}

// With a width of 21, half of it rounds down to 10, so the window is 490 to 510. File a sums 3 and
// file b sums 2 (489.5 is skipped and 510.5 ends the walk). The series is the ratio of sums, 2/3,
// and not the ratio of means, which would be 1.
TEST_F(ArithmeticTest, TheWindowIsHalfTheWidthRoundedDownEachSide) {
    // Width 21: 490 to 510, so the strong points at 489.5 and 510.5 stay out.
    const std::string a = spectrum("a_0.csv", flat(1));
    const std::string b = spectrum("b_0.csv", {{489.5, 1000}, {490, 1}, {510, 1}, {510.5, 1000}});
    experimentFiles({a, b});
    calculate(0, 500, 21, 1);  // a: 490, 500, 510
    EXPECT_EQ(ys(SpectrumParamters.arit[0]), (std::vector<double>{1, 2.0 / 3.0}));
}

// With workOn 0, both picked files count for LED 1, including p_0. Their sums at 400 nm, 10 and
// 40, give 1 and 4. The experiment file is ignored.
TEST_F(ArithmeticTest, ThePickedListIsUsedWithoutFilter) {
    LogWork.picked.set({spectrum("p_0.csv", flat(2)), spectrum("p_1.csv", flat(8))});
    experimentFiles({spectrum("other_0.csv", flat(1))});
    calculate(1, 400, 20, 0);
    EXPECT_EQ(ys(SpectrumParamters.arit[1]), (std::vector<double>{1, 4}));
    EXPECT_EQ(drawn(1).size(), 2u);
}

// The first file sums 0 in the window, so no division takes place. The second file's raw sum of 10
// is kept next to the 0.
TEST_F(ArithmeticTest, AFirstSpectrumWithoutLightLeavesTheSeriesUndivided) {
    Points dark = flat(5);
    for (auto& [x, y] : dark)
        if (x >= 450 && x <= 550) y = 0;
    experimentFiles({spectrum("a_0.csv", dark), spectrum("b_0.csv", flat(2))});
    calculate(0, 500, 50, 1);
    EXPECT_EQ(ys(SpectrumParamters.arit[0]), (std::vector<double>{0, 10}));
}

// One message goes out per unreadable file, in list order. The skipped files take no x, so the two
// readable files get 1 and 2, and their sums of 10 and 30 give 1 and 3.
TEST_F(ArithmeticTest, AnUnreadableFileIsReportedAndSkipped) {
    const std::string missing = dir.file("gone_0.csv");
    const std::string tiny = dir.file("tiny_0.csv");
    ASSERT_TRUE(logging::testing::writeFile(tiny, "1\n"));  // too short to hold a list
    experimentFiles({spectrum("a_0.csv", flat(2)), missing, tiny, spectrum("b_0.csv", flat(6))});
    calculate(0, 500, 50, 1);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Fails open FIle: " + missing,
                                                    "Fails open FIle: " + tiny}));
    const AritRecord& r = SpectrumParamters.arit[0];
    EXPECT_EQ(xs(r), (std::vector<double>{1, 2}));
    EXPECT_EQ(ys(r), (std::vector<double>{1, 3}));
}

// Issue 25: picked files that are a FIFO or larger than memory are refused
// with their reason: "Calculate" says it per file as for any unreadable
// file, "Fit To 0" (which skips unreadable files quietly) in one message.
TEST_F(ArithmeticTest, AFifoOrAHugePickedFileIsRefusedWithItsReason) {
    const std::string pipe = dir.file("pipe_0.csv");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string huge = dir.file("huge_0.csv");
    ASSERT_TRUE(logging::testing::writeFile(huge, "2\n300,1\n400,1\n"));
    // 64 GiB, well above the 256 MiB limit named in the refusal.
    std::filesystem::resize_file(huge, 64ull << 30);
    const std::string good = spectrum("a_0.csv", flat(2));
    LogWork.picked.set({pipe, good, huge});
    calculate(0, 500, 50, 0);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"Fails open FIle: " + pipe + "\nnot a regular file",
                                        "Fails open FIle: " + huge + "\nlarger than 256 MiB"}));
    EXPECT_EQ(xs(SpectrumParamters.arit[0]), (std::vector<double>{1}));
    frontEnd.messages.clear();
    // A list argument of 0 corrects the picked list. Only the readable file is renamed to its BK
    // name, here at index 1.
    EXPECT_EQ(Envelop_DeleteLine(nullptr, &SpectrumParamters, 0), 1);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Fit To 0: These files were not read:\n" +
                                                    pipe + ": not a regular file\n" + huge +
                                                    ": larger than 256 MiB"}));
    EXPECT_EQ(LogWork.picked.names()[1], dir.file("a_0BK.csv"));
}

// With nothing listed, picked or calculated, every button returns without a message or a plot, and
// every record keeps count 0.
TEST_F(ArithmeticTest, EmptyListsCostNothing) {
    calculate(0, 500, 50, 1);  // no run yet
    calculate(1, 500, 50, 0);  // nothing picked
    press("SPC_LINE_SUB");
    press("SPC_DEVIDE_0_1");
    EXPECT_TRUE(messages().empty());
    for (const AritRecord& r : SpectrumParamters.arit) {
        EXPECT_EQ(r.count, 0);
        EXPECT_FALSE(r.hasY);
    }
    EXPECT_TRUE(drawn(0).empty());
    // Nothing to save.
    frontEnd.answer({dir.file("table.csv")});
    press("SPC_WRITE_ARIT");
    EXPECT_EQ(messages(), std::vector<std::string>{"Save to File: Missing Data . Make nothing"});
    EXPECT_FALSE(std::filesystem::exists(dir.file("table.csv")));
}

// LED 0 sums 5, 10, 20, 30 and 40, giving 1, 2, 4, 6, 8. LED 1 gives 1, 4, 0.5. The ratio runs
// over the shorter series only: 1/1, 2/4 and 4/0.5 give 1, 0.5, 8.
TEST_F(ArithmeticTest, RatioTakesTheShorterSeriesAndTheTableHoldsItsRows) {
    std::vector<std::string> picked;
    const double led0[5] = {1, 2, 4, 6, 8};
    for (int i = 0; i < 5; ++i)
        picked.push_back(spectrum("a" + std::to_string(i) + ".csv", flat(led0[i])));
    LogWork.picked.set(picked);
    calculate(0, 500, 50, 0);
    ASSERT_EQ(SpectrumParamters.arit[0].count, 5);

    const double led1[3] = {2, 8, 1};  // 1, 4, 0.5
    picked.clear();
    for (int i = 0; i < 3; ++i)
        picked.push_back(spectrum("b" + std::to_string(i) + ".csv", flat(led1[i])));
    LogWork.picked.set(picked);
    calculate(1, 500, 50, 0);
    ASSERT_EQ(SpectrumParamters.arit[1].count, 3);

    press("SPC_DEVIDE_0_1");
    const AritRecord& r = SpectrumParamters.arit[2];
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(ys(r), (std::vector<double>{1, 0.5, 8}));
    EXPECT_EQ(drawn(2), (Points{{1, 1}, {2, 0.5}, {3, 8}}));
    EXPECT_EQ(drawnColour(2), GraphWork.colours[4]);

    const std::string table = dir.file("table.csv");
    frontEnd.answer({table});
    press("SPC_WRITE_ARIT");
    // Each row holds x, LED 0, LED 1 and the ratio, under a count of 3. The %5.2f width pads 1.00
    // to " 1.00".
    EXPECT_EQ(logging::testing::readFile(table),
              "3\n"
              " 1.00,1.00,1.00,1.00\n"
              " 2.00,2.00,4.00,0.50\n"
              " 3.00,4.00,0.50,8.00\n");
    EXPECT_TRUE(std::filesystem::exists(logging::sidecarPath(table)));
    ASSERT_EQ(frontEnd.requests.size(), 1u);
    const ui::FileDialogRequest& q = frontEnd.requests[0];
    EXPECT_EQ(q.directory, dir.path() + "/DATA/");
    EXPECT_EQ(q.filter, "*.csv");
    EXPECT_EQ(q.typeList, "csv files(*.csv);txt files(*.txt);log files(*.log);all files(*.*)");
    EXPECT_EQ(q.title, "New log file");
    EXPECT_TRUE(messages().empty());
    // The next save starts where this one went, not in DATA.
    frontEnd.answer({});
    press("SPC_WRITE_ARIT");
    ASSERT_EQ(frontEnd.requests.size(), 2u);
    EXPECT_EQ(frontEnd.requests[1].directory, dir.path());
}

// LED 1's second file has no light below 600 nm, so its window sum is 0 and its series holds 1, 0.
// The ratio's second point, 2/0, is expected as NaN, and it is drawn and written as nan.
TEST_F(ArithmeticTest, AZeroDivisorGivesNan) {
    LogWork.picked.set({spectrum("a0.csv", flat(2)), spectrum("a1.csv", flat(4))});
    calculate(0, 500, 50, 0);  // 1, 2
    Points none = flat(3);
    for (auto& [x, y] : none) y = x < 600 ? 0 : 3;  // no light in the window
    LogWork.picked.set({spectrum("b0.csv", flat(3)), spectrum("b1.csv", none)});
    calculate(1, 500, 50, 0);  // 1, 0
    ASSERT_EQ(ys(SpectrumParamters.arit[1]), (std::vector<double>{1, 0}));

    press("SPC_DEVIDE_0_1");
    const AritRecord& r = SpectrumParamters.arit[2];
    ASSERT_EQ(r.count, 2);
    EXPECT_EQ(r.y[0], 2.0 / 2.0);
    EXPECT_TRUE(std::isnan(r.y[1]));
    const Points shown = drawn(2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(std::isnan(shown[1].second));

    const std::string table = dir.file("table.csv");
    frontEnd.answer({table});
    press("SPC_WRITE_ARIT");
    EXPECT_EQ(logging::testing::readFile(table),
              "2\n"
              " 1.00,1.00,1.00,1.00\n"
              " 2.00,2.00,0.00,nan\n");
}

// The table needs both LED series and the ratio. Without the ratio, no file dialog is even
// requested.
TEST_F(ArithmeticTest, SavingNeedsAllThreeRecordsAndAChosenFile) {
    LogWork.picked.set({spectrum("a0.csv", flat(2))});
    calculate(0, 500, 50, 0);
    calculate(1, 500, 50, 0);
    const std::string table = dir.file("table.csv");
    frontEnd.answer({table});
    press("SPC_WRITE_ARIT");  // no ratio yet
    EXPECT_EQ(messages(), std::vector<std::string>{"Save to File: Missing Data . Make nothing"});
    EXPECT_TRUE(frontEnd.requests.empty());
    EXPECT_FALSE(std::filesystem::exists(table));

    press("SPC_DEVIDE_0_1");
    {
        std::lock_guard<std::mutex> g(frontEnd.mutex_);
        frontEnd.answers.clear();
        frontEnd.answers.push_back({});  // cancelled
    }
    press("SPC_WRITE_ARIT");
    EXPECT_EQ(frontEnd.requests.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(table));
    // Only the source spectrum remains: neither a table nor its sidecar was written.
    EXPECT_EQ(platform::testing::listDir(dir.path()), std::set<std::string>{"a0.csv"});
}

// Issue 25: a table or corrected file that could not be written was only in
// the diagnostic log. "Save Aritmatics" now says so with the reason; "Fit
// To 0" names every file it could not write in one message and keeps the
// uncorrected name in the list.
TEST_F(ArithmeticTest, FilesThatCannotBeWrittenAreSaid) {
    // The table goes into a folder that does not exist, and a directory blocks b0's corrected
    // name. Each write fails with its own reason, and a0 is still corrected.
    LogWork.picked.set({spectrum("a0.csv", flat(2)), spectrum("b0.csv", flat(4))});
    calculate(0, 500, 50, 0);
    calculate(1, 500, 50, 0);
    press("SPC_DEVIDE_0_1");
    const std::string table = dir.file("no-folder/table.csv");
    frontEnd.answer({table});
    press("SPC_WRITE_ARIT");
    // Where the corrected "b0BK.csv" would go stands a folder.
    std::filesystem::create_directory(dir.file("b0BK.csv"));
    EXPECT_EQ(Envelop_DeleteLine(nullptr, &SpectrumParamters, 0), 1);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"Save to File: The file was not written: " + table +
                                            ": No such file or directory",
                                        "Fit To 0: These files were not written:\n" +
                                            dir.file("b0BK.csv") + ": not a regular file"}));
    EXPECT_EQ(LogWork.picked.names(),
              (std::vector<std::string>{dir.file("a0BK.csv"), dir.file("b0.csv")}));
}

// The ratio keeps 3 points, but LED 0 now has 1. The table holds only the rows that every series
// has.
TEST_F(ArithmeticTest, ASeriesShortenedAfterTheRatioLimitsTheTable) {
    LogWork.picked.set(
        {spectrum("a0.csv", flat(2)), spectrum("a1.csv", flat(4)), spectrum("a2.csv", flat(8))});
    calculate(0, 500, 50, 0);
    calculate(1, 500, 50, 0);
    press("SPC_DEVIDE_0_1");
    ASSERT_EQ(SpectrumParamters.arit[2].count, 3);
    LogWork.picked.set({spectrum("c0.csv", flat(1))});
    calculate(0, 500, 50, 0);  // one point now
    const std::string table = dir.file("table.csv");
    frontEnd.answer({table});
    press("SPC_WRITE_ARIT");
    EXPECT_EQ(logging::testing::readFile(table), "1\n 1.00,1.00,1.00,1.00\n");
}

// The band's mean of a list read back as the arithmetic reads it.
double bandMean(const std::string& path) {
    std::vector<double> x, y;
    int k = 0;
    EXPECT_EQ(hlc::common::LogFile_ReadBufToDouble(nullptr, path.c_str(), x, y, &k, 250, 700), 1)
        << path;
    int n = 0;
    const double sum = windowSum(x.data(), y.data(), k, 225, 325, &n);
    EXPECT_GT(n, 0);
    return n > 0 ? sum / n : 0;
}

// Every 5 nm from 240 to 710 gives 95 points, of which the reader keeps 91 from 250 to 700. The
// band from 250 to 325 holds 16 of them, with a mean x of 287.5 and so a mean baseline of 128.75.
TEST_F(ArithmeticTest, FitToZeroTwiceOnPickedFiles) {
    // A sloping baseline with a peak outside the band.
    Points a, b;
    for (int nm = 240; nm <= 710; nm += 5) {
        a.emplace_back(nm, 100 + 0.1 * nm + (nm == 500 ? 1000 : 0));
        b.emplace_back(nm, 7.25);
    }
    const std::string pa = spectrum("run_00001_1700000000_0_0.csv", a);
    const std::string pb = spectrum("run_00001_1700000000_1_1.csv", b);
    LogWork.picked.set({pa, pb});
    // A plot in slot 40 before Fit To 0 lets the test see that the graph is cleared first.
    GraphWorking_AddXYArrayDouble(&GraphWork, std::vector<double>{1, 2}.data(),
                                  std::vector<double>{1, 2}.data(), 2, 40, -1, 0, 0);

    press("SPC_LINE_SUB");
    const std::string pa1 = dir.file("run_00001_1700000000_0_0BK.csv");
    const std::string pb1 = dir.file("run_00001_1700000000_1_1BK.csv");
    EXPECT_EQ(LogWork.picked.names(), (std::vector<std::string>{pa1, pb1}));
    EXPECT_NEAR(bandMean(pa1), 0, 0.01);
    EXPECT_NEAR(bandMean(pb1), 0, 0.01);
    EXPECT_TRUE(std::filesystem::exists(logging::sidecarPath(pa1)));
    // Every point read (250 to 700) shifted by the same mean: the peak stays.
    std::vector<double> x, y;
    int k = 0;
    // Limits of 0, 0 read the corrected file whole. It holds only the 91 points read from 250 to
    // 700, not the 95 of the source.
    ASSERT_EQ(hlc::common::LogFile_ReadBufToDouble(nullptr, pa1.c_str(), x, y, &k, 0, 0), 1);
    ASSERT_EQ(k, 91);
    EXPECT_EQ(x[0], 250);
    EXPECT_EQ(x[90], 700);
    const double mean = 100 + 0.1 * 287.5;  // 250 to 325 every 5 nm
    // The point at 500 nm is 100 + 50 + 1000 minus 128.75, so the peak survives the shift.
    EXPECT_NEAR(y[50], 100 + 50 + 1000 - mean, 0.01);
    // The graph was cleared, then shows each corrected spectrum in its slot.
    EXPECT_EQ(GraphWork.plotHandles[40], -1);
    EXPECT_EQ(drawn(0).size(), 91u);
    EXPECT_EQ(drawnColour(0), GraphWork.colours[0]);
    EXPECT_EQ(drawnColour(1), GraphWork.colours[1]);
    EXPECT_NEAR(drawn(1)[0].second, 0, 1e-9);

    // A second Fit To 0 works on the BK files now in the picked list and appends BK again. Their
    // band mean is already about 0.
    press("SPC_LINE_SUB");
    const std::string pa2 = dir.file("run_00001_1700000000_0_0BKBK.csv");
    const std::string pb2 = dir.file("run_00001_1700000000_1_1BKBK.csv");
    EXPECT_EQ(LogWork.picked.names(), (std::vector<std::string>{pa2, pb2}));
    EXPECT_NEAR(bandMean(pa2), 0, 0.01);
    // The originals are untouched.
    EXPECT_EQ(bandMean(pb), 7.25);
    EXPECT_TRUE(messages().empty());

    // Later arithmetic works on the corrected files.
    calculate(0, 500, 10, 0);
    EXPECT_EQ(SpectrumParamters.arit[0].count, 2);
}

// No point lies in the 225–325 band, so the file is copied unchanged to its BK name, and only the
// diagnostic log mentions it.
TEST_F(ArithmeticTest, FitToZeroWithoutPointsInTheBand) {
    Points p;
    for (int nm = 400; nm <= 600; nm += 50) p.emplace_back(nm, 3);
    const std::string path = spectrum("high_0.csv", p);
    const std::string missing = dir.file("gone_0.csv");
    LogWork.picked.set({missing, path});
    press("SPC_LINE_SUB");
    // The unreadable file is skipped silently and keeps its entry.
    EXPECT_TRUE(messages().empty());
    const std::string corrected = dir.file("high_0BK.csv");
    EXPECT_EQ(LogWork.picked.names(), (std::vector<std::string>{missing, corrected}));
    EXPECT_EQ(logging::testing::readFile(corrected),
              "5\n400.00,3.00\n450.00,3.00\n500.00,3.00\n550.00,3.00\n600.00,3.00\n");
    bool warned = false;
    for (const std::string& e : errors()) warned |= e.find(path) != std::string::npos;
    EXPECT_TRUE(warned);
    EXPECT_EQ(drawn(1).size(), 5u);  // slot of its place in the list
}

TEST_F(ArithmeticTest, FitToZeroOnTheExperimentList) {
    const std::string a = spectrum("e_0.csv", flat(4));
    experimentFiles({a});
    // With kExperimentList, the run's own list is corrected and its entries are replaced by the BK
    // names.
    EXPECT_EQ(Envelop_DeleteLine(nullptr, &SpectrumParamters, kExperimentList), 1);
    EXPECT_EQ(experimentList(), std::vector<std::string>{dir.file("e_0BK.csv")});
    EXPECT_NEAR(bandMean(dir.file("e_0BK.csv")), 0, 1e-9);
}

// While a run is starting, running or waiting for power, any work on the experiment list returns
// -1 with a message and changes nothing. Three states with two refusals each make the six
// messages.
TEST_F(ArithmeticTest, TheFilesOfARunStillGoingAreLeftAlone) {
    const std::string a = spectrum("e_0.csv", flat(4));
    experimentFiles({a});
    LogWork.picked.set({spectrum("p.csv", flat(2))});
    for (int s : {kStartRequested, kRunning, kWaitingForPower}) {
        SCOPED_TRACE(s);
        SpectrumParamters.state = s;
        EXPECT_EQ(Envelop_CalculatePower(nullptr, &SpectrumParamters, 500, 50, kExperimentList, 0),
                  -1);
        EXPECT_EQ(Envelop_DeleteLine(nullptr, &SpectrumParamters, kExperimentList), -1);
        EXPECT_FALSE(SpectrumParamters.arit[0].hasY);
        EXPECT_EQ(experimentList(), std::vector<std::string>{a});
        // The picked files are the user's own: they still work.
        EXPECT_EQ(Envelop_CalculatePower(nullptr, &SpectrumParamters, 500, 50, 0, 1), 1);
    }
    EXPECT_EQ(messages().size(), 6u);  // one per refused operation
    SpectrumParamters.state = kIdle;
    EXPECT_EQ(Envelop_CalculatePower(nullptr, &SpectrumParamters, 500, 50, kExperimentList, 0), 1);
}

// A non-commit event returns 0 and changes nothing. Direct calls with LED 2 or with no parameters
// return -1.
TEST_F(ArithmeticTest, OnlyACommitActs) {
    experimentFiles({spectrum("e_0.csv", flat(4))});
    for (const char* name : {"SPC_CALCULATE_0", "SPC_LINE_SUB", "SPC_DEVIDE_0_1"}) {
        EXPECT_EQ(ui::CallCtrlCallback(panel, ctrl(name), ui::EVENT_COMMIT + 1, 0, 0), 0);
    }
    EXPECT_FALSE(SpectrumParamters.arit[0].hasY);
    EXPECT_FALSE(SpectrumParamters.arit[2].hasY);
    EXPECT_FALSE(std::filesystem::exists(dir.file("e_0BK.csv")));
    EXPECT_EQ(Envelop_CalculatePower(nullptr, &SpectrumParamters, 500, 50, kExperimentList, 2), -1);
    EXPECT_EQ(Envelop_CalculatePower(nullptr, nullptr, 500, 50, kExperimentList, 0), -1);
}

}  // namespace
}  // namespace hlc::spectrum::testing
