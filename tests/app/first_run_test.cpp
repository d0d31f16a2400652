// The first run, the configuration save with its restart, the settings that
// come back on the next start, and the menu bar: the whole program
// in-process on the headless front-end, against the simulated controller
// on real pseudo-terminals. A restart is played as the executable does it:
// the run ends with the restart requested, then the program starts again on
// the same folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/menus.h"
#include "app/pages.h"
#include "app/product_select.h"
#include "engine/handover.h"
#include "engine/main_work.h"
#include "engine/settings.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "sim/pty_simulator.h"
#include "tests/app/program_fixture.h"

using namespace hlc;

namespace {

std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

class FirstRun : public app::testing::ProgramTest {
protected:
    void TearDown() override {
        for (auto& s : sims) s->stop();
        app::setExternalActions({});
        hlc::platform::clock::install({});
        engine::clearRestartRequest();
        ProgramTest::TearDown();
    }
    sim::PtySimulator& startSim(sim::ControllerConfig config = {}) {
        sim::SimOptions o;
        o.controller = config;
        sims.push_back(std::make_unique<sim::PtySimulator>(o));
        std::string error;
        EXPECT_TRUE(sims.back()->start(&error)) << error;
        return *sims.back();
    }
    // One start of the program; each start begins with a fresh shutdown
    // sequence, as a new process does.
    std::string start(const std::string& script) {
        app::resetShutdown();
        app::setPortSelectorAttach(nullptr);
        app::setSettingsSaver(nullptr);
        return run(script);
    }
    std::string ini() const { return (root / "HLC_Config.ini").string(); }
    std::string cfg(const char* section, const char* key) {
        return platform::profileGetString(ini(), section, key, "<none>");
    }
    // The controller reports its product number ("V1<n>") with its answer
    // to the start-up inquiry, as the LED follow-up would ask for it.
    static void reportProductEarly(sim::PtySimulator& controller) {
        controller.withModel([](sim::ControllerModel& m) {
            auto echo = m.handlerOf('E');
            m.setHandler('E', [echo](sim::ControllerModel& model, const sim::Command& c,
                                     std::vector<std::string>& replies) {
                if (echo) echo(model, c, replies);
                replies.push_back("V1" + std::to_string(model.config().productNumber));
            });
        });
    }
    std::vector<std::unique_ptr<sim::PtySimulator>> sims;
};

// Goodbye lines: "O:0" then "I:", once each, last.
void expectGoodbye(const std::vector<std::string>& lines) {
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "O:0");
    EXPECT_EQ(lines.back(), "I:");
    EXPECT_EQ(count(lines, "O:0"), 1u);
    EXPECT_EQ(count(lines, "I:"), 1u);
}

// A first-time user connects on "GetProduct.uir" and presses "Save
// Configuration and Reload": the product's panel, its menu bar and the port
// in use are written, the program ends normally and asks for its restart,
// and the restarted program shows the product's panel and connects.
TEST_F(FirstRun, SaveOnTheFirstRunPanelChoosesThePanelAndRestartsOnIt) {
    struct Case {
        int photoSensor;
        const char* panel;
    };
    for (const Case c : {Case{0, "DINAMIC_LEDS.uir"}, Case{1, "ZQDRV-4X-USB.uir"}}) {
        SCOPED_TRACE(c.panel);
        sim::ControllerConfig config;
        config.photoSensor = c.photoSensor;
        auto& controller = startSim(config);
        writeConfig("[Section]\nCOM_Port=3\n[PORTS]\nCOM3=" + controller.path() + "\n");

        std::string out = start(
            "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait-until main V_D_OUO_2 = " +
            std::to_string(c.photoSensor) +
            " 5000\n"
            "press main SAVE_LOAD\n"
            "echo not-reached\n");
        EXPECT_EQ(out.find("error"), std::string::npos) << out;
        EXPECT_EQ(out.find("not-reached"), std::string::npos) << out;
        EXPECT_TRUE(engine::restartRequested());
        EXPECT_EQ(cfg("Section", "Key"), c.panel);
        EXPECT_EQ(cfg("Section", "COM_Port"), "3");
        EXPECT_EQ(cfg("Section", "Menu"), "DefaultMenu.uir");
        auto first = controller.traffic().received();
        expectGoodbye(first);
        controller.traffic().clear();

        out = start(
            "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "panels\n"
            "get main 0 menu_bar\n"
            "quit\n");
        EXPECT_EQ(out.find("error"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("file=\"") + c.panel + "\" parent=0 visible=1 role=main"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("attr menu_bar \"0\""), std::string::npos) << out;
        EXPECT_FALSE(engine::restartRequested());
        const auto second = controller.traffic().received();
        ASSERT_FALSE(second.empty());
        EXPECT_EQ(second.front(), "V:0");
        expectGoodbye(second);
        controller.stop();
        sims.clear();
    }
}

// The "Configuration" page of a device panel: the controller reports its
// port ("f" reply), the user picks another and the photo sensor; the save
// writes both and restarts. "Refresh" picks no port.
TEST_F(FirstRun, ConfigurationPageSavesThePickedPortAndPhotoSensor) {
    struct Case {
        const char* pick;
        const char* port;  // "COM_Port" after the save
        int sensor;
        const char* panel;
    };
    for (const Case c : {Case{"COM2", "2", 1, "ZQDRV-4X-USB.uir"},
                         Case{"\"Select Port / Refresh\"", "1", 0, "DINAMIC_LEDS.uir"}}) {
        SCOPED_TRACE(c.pick);
        sim::ControllerConfig config;
        config.comPort = 1;
        auto& controller = startSim(config);
        auto& other = startSim();
        writeConfig(
            "[Section]\nKey=DINAMIC_LEDS.uir\nMenu=DefaultMenu.uir\nCOM_Port=1\n[PORTS]\nCOM1=" +
            controller.path() + "\nCOM2=" + other.path() + "\n");
        const std::string out = start(
            "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "menu main LOAD0_GetProductIn\n"
            "wait-until page COM_POWER = COM1 5000\n"
            "set page COM_POWER " +
            std::string(c.pick) + "\nset page V_D_OUO_2 " + std::to_string(c.sensor) +
            "\npress page SAVE2_LOAD\n");
        EXPECT_EQ(out.find("error"), std::string::npos) << out;
        EXPECT_TRUE(engine::restartRequested());
        EXPECT_EQ(cfg("Section", "Key"), c.panel);
        EXPECT_EQ(cfg("Section", "COM_Port"), c.port);
        expectGoodbye(controller.traffic().received());
        for (auto& s : sims) s->stop();
        sims.clear();
        engine::clearRestartRequest();
    }
}

// "Cancel" on the Configuration page closes it and saves nothing: the port
// and product picked there are dropped, the program does not restart, and
// the page can be opened again.
TEST_F(FirstRun, ConfigurationPageCancelSavesNothing) {
    sim::ControllerConfig config;
    config.comPort = 1;
    auto& controller = startSim(config);
    auto& other = startSim();
    writeConfig(
        "[Section]\nKey=DINAMIC_LEDS.uir\nMenu=DefaultMenu.uir\nCOM_Port=1\n[PORTS]\nCOM1=" +
        controller.path() + "\nCOM2=" + other.path() + "\n");
    const std::string out = start(
        "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
        "menu main LOAD0_GetProductIn\n"
        "wait-until page COM_POWER = COM1 5000\n"
        "set page COM_POWER COM2\n"
        "set page V_D_OUO_2 1\n"
        "press page EXIT_PAGE\n"
        "panels\n"
        "menu main LOAD0_GetProductIn\n"
        "panels\n"
        "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    const auto reopened = out.find("file=\"GetProductIn.uir\" parent=0 visible=1 role=page");
    ASSERT_NE(reopened, std::string::npos) << out;
    // Listed once: after the second opening, not after "Cancel".
    EXPECT_EQ(out.find("file=\"GetProductIn.uir\"", reopened + 1), std::string::npos) << out;
    EXPECT_FALSE(engine::restartRequested());
    EXPECT_EQ(cfg("Section", "Key"), "DINAMIC_LEDS.uir");
    EXPECT_EQ(cfg("Section", "COM_Port"), "1");
}

// Saved values come back at binding and go out at quit in their wire form;
// on product 2 the gain ring is saved as "Gain" too and read at the next
// start. Keys that name no control stay as they are.
TEST_F(FirstRun, SavedValuesAndGainSurviveARestart) {
    sim::ControllerConfig config;
    config.productNumber = 2;
    auto& controller = startSim(config);
    reportProductEarly(controller);
    writeConfig(
        "[Section]\nKey=ZQDRV-4X-USB.uir\nCOM_Port=1\nGain=3\n[SAVE]\nG_D_INQ_0=3\n"
        "G_D_INQ_1=2\nNO_SUCH_CTRL=9\n[PORTS]\nCOM1=" +
        controller.path() + "\n");
    std::string out = start(
        "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
        "get main G_D_INQ_0\n"
        "get main G_D_INQ_1\n"
        "wait-until main D_S_OUT != \"\" 5000\n"
        "set main G_D_INQ_1 X48\n"
        "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_NE(out.find("value \"3\"\nvalue \"2\""), std::string::npos) << out;
    EXPECT_EQ(cfg("SAVE", "G_D_INQ_0"), "3");
    EXPECT_EQ(cfg("SAVE", "G_D_INQ_1"), "5");
    EXPECT_EQ(cfg("SAVE", "NO_SUCH_CTRL"), "9");
    EXPECT_EQ(cfg("Section", "Gain"), "5");

    out = start(
        "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
        "get main G_D_INQ_1\n"
        "quit\n");
    EXPECT_NE(out.find("value \"5\""), std::string::npos) << out;
    EXPECT_EQ(MainWork.gain, 5);
}

// Any other product leaves "Gain" alone.
TEST_F(FirstRun, GainIsSavedOnProductTwoOnly) {
    auto& controller = startSim();  // product 5
    reportProductEarly(controller);
    writeConfig("[Section]\nKey=ZQDRV-4X-USB.uir\nCOM_Port=1\nGain=3\n[PORTS]\nCOM1=" +
                controller.path() + "\n");
    const std::string out = start(
        "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
        "set main G_D_INQ_1 X48\n"
        "wait-until main D_S_OUT != \"\" 5000\n"
        "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(cfg("Section", "Gain"), "3");
}

// The pulser panels switch between each other with their menu items
// "nStrobe" and "nFire": the engine's save with restart.
TEST_F(FirstRun, PulserMenuItemRestartsOnTheOtherPanel) {
    auto& controller = startSim();
    writeConfig("[Section]\nKey=QuickPulser.uir\nMenu=QuickPulser.uir\nCOM_Port=1\n[PORTS]\nCOM1=" +
                controller.path() + "\n");
    std::string out = start(
        "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
        "menu main MAIN_SAVE4\n"
        "echo not-reached\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(out.find("not-reached"), std::string::npos) << out;
    EXPECT_TRUE(engine::restartRequested());
    EXPECT_EQ(cfg("Section", "Key"), "PulserFramesTriger.uir");
    expectGoodbye(controller.traffic().received());

    out = start("panels\nquit\n");
    EXPECT_NE(out.find("file=\"PulserFramesTriger.uir\" parent=0 visible=1 role=main"),
              std::string::npos)
        << out;
}

// Saved before any port is open: the panel is chosen, the configured port
// is kept for the next start.
TEST_F(FirstRun, SaveWithoutAConnectionKeepsTheConfiguredPort) {
    writeConfig("[Section]\nCOM_Port=7\n[PORTS]\nCOM7=" + (root / "no-such-tty").string() + "\n");
    const std::string out = start("press main SAVE_LOAD\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_TRUE(engine::restartRequested());
    EXPECT_EQ(cfg("Section", "Key"), "DINAMIC_LEDS.uir");
    EXPECT_EQ(cfg("Section", "COM_Port"), "7");
}

// Issue 25: a save that cannot be written must not restart into the old
// configuration (a first run that never ends). The save says which file it
// is, and the program goes on running; the file is left as it was. Cases: a
// read-only configuration file on the first-run panel, on the
// "Configuration" page and through the pulser's menu item, and a folder
// where no file can be created.
TEST_F(FirstRun, SaveThatCannotBeWrittenSaysSoAndDoesNotRestart) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* config;  // written before the start; empty: none
        const char* script;
        bool missingFolder;
    };
    const Case cases[] = {
        {"first-run panel, read-only file", "[Section]\nCOM_Port=7\n", "press main SAVE_LOAD\n",
         false},
        {"configuration page, read-only file",
         "[Section]\nKey=DINAMIC_LEDS.uir\nMenu=DefaultMenu.uir\n",
         "menu main LOAD0_GetProductIn\nset page V_D_OUO_2 1\npress page SAVE2_LOAD\n", false},
        {"pulser menu item, read-only file",
         "[Section]\nKey=QuickPulser.uir\nMenu=QuickPulser.uir\n", "menu main MAIN_SAVE4\n", false},
        {"first-run panel, folder missing", "", "press main SAVE_LOAD\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = root / "HLC_Config.ini";
        if (c.missingFolder) {
            options.configDir = (root / "gone").string();
            file = root / "gone" / "HLC_Config.ini";
        } else {
            writeConfig(c.config);
            fs::permissions(file,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
        const std::string out = start(std::string(c.script) + "answer\necho still-running\nquit\n");
        fs::remove(root / "HLC_Config.ini");  // read-only for the test's own clean-up too
        options.configDir = root.string();
        EXPECT_FALSE(engine::restartRequested()) << out;
        EXPECT_NE(out.find("dialog 1 message \"Configuration not saved\""), std::string::npos)
            << out;
        EXPECT_NE(out.find(file.string() + "\""), std::string::npos) << out;
        EXPECT_NE(out.find("still-running"), std::string::npos) << out;
        EXPECT_EQ(app::testing::occurrences(out, "dialog "), 1u) << out;
        EXPECT_FALSE(fs::exists(root / "gone"));
        engine::clearRestartRequest();
    }
}

// What the user set on the spectrum page comes back at the next start, from
// a section of our own; the LED power field and the value the run sends
// come back in step. A value that is not a number is left at the default.
TEST_F(FirstRun, SpectrumPageValuesComeBackAtTheNextStart) {
    auto& controller = startSim();
    writeConfig(
        "[Section]\nKey=MainUISpectra.uir\nMenu=DefaultMenu.uir\nCOM_Port=1\n[PORTS]\nCOM1=" +
        controller.path() + "\n");
    std::string out = start(
        "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
        "set main SPC_INT_TIM0 300\n"
        "set main SPC_PREF blue-green\n"
        "set main SPC_SYCL 5\n"
        "set main 6_P_D_INQ_0 40\n"
        "get main P_D_INQ_0\n"
        "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(cfg("Remembered MainUISpectra", "SPC_INT_TIM0"), "300");
    EXPECT_EQ(cfg("Remembered MainUISpectra", "SPC_PREF"), "blue-green");
    EXPECT_EQ(cfg("Remembered MainUISpectra", "6_P_D_INQ_0"), "40");
    const std::string sent = cfg("Remembered MainUISpectra", "P_D_INQ_0");
    EXPECT_NE(out.find("value \"" + sent + "\""), std::string::npos) << sent << "\n" << out;
    EXPECT_NE(sent, "0");

    platform::profileWriteString(ini(), "Remembered MainUISpectra", "SPC_SYCL", "many");
    out = start(
        "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
        "get main SPC_INT_TIM0\n"
        "get main SPC_PREF\n"
        "get main 6_P_D_INQ_0\n"
        "get main P_D_INQ_0\n"
        "get main SPC_SYCL\n"
        "quit\n");
    EXPECT_NE(out.find("value \"300\"\nvalue \"blue-green\"\nvalue \"40\"\nvalue \"" + sent +
                       "\"\nvalue \"1\""),
              std::string::npos)
        << out;
}

// The scan page's set-up comes back when the page is opened again and at the
// next start, from a section of our own: typed and closed, or still open when
// the program ends. A hand-edited value that is not one is left alone.
TEST_F(FirstRun, ScanPageSetUpComesBackAtTheNextStart) {
    struct Value {
        const char* control;
        const char* typed;
        const char* kept;   // in the section
        const char* shown;  // as `get` prints it
    };
    const std::vector<Value> values = {
        {"SCN_SIZEX", "24", "24", "24"},  // changed again while the page is open
        {"SCN_SIZEY", "16", "16", "16"},       {"SCN_STEPX", "0.5", "0.5", "0.5"},
        {"SCN_STEPY", "0.25", "0.25", "0.25"}, {"SCN_MAKERADUS", "1", "1", "1"},
        {"SCN_SETRADUIS", "1", "1", "1"},      {"SCN_GETUV", "1", "1", "1"},
    };
    auto& controller = startSim();
    writeConfig("[Section]\nKey=Graph3DUI.uir\nMenu=ScanFile.uir\nCOM_Port=1\n[PORTS]\nCOM1=" +
                controller.path() + "\n");
    const std::string connected = "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n";
    std::string typed, gets, shown;
    for (const Value& v : values) {
        typed += std::string("set page ") + v.control + " " + v.typed + "\n";
        gets += std::string("get page ") + v.control + "\n";
        shown += std::string("value \"") + v.shown + "\"\n";
    }
    // Typed, closed, opened again: the module's own memory; then one value
    // changed on the open page when the program ends.
    std::string out = start(connected + "menu main LOAD2_ScanFile\n" + typed +
                            "set page SCN_SIZEX 20\n"
                            "press page EXIT_PAGE\n"
                            "menu main LOAD2_ScanFile\n" +
                            gets + "set page SCN_SIZEX 24\nquit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    std::string reopened = shown;
    reopened.replace(reopened.find("\"24\""), 4, "\"20\"");
    EXPECT_NE(out.find(reopened), std::string::npos) << out;
    for (const Value& v : values)
        EXPECT_EQ(cfg("Remembered ScanFile", v.control), v.kept) << v.control;

    out = start(connected + "menu main LOAD2_ScanFile\n" + gets + "quit\n");
    EXPECT_NE(out.find(shown), std::string::npos) << out;

    platform::profileWriteString(ini(), "Remembered ScanFile", "SCN_SIZEY", "wide");
    platform::profileWriteString(ini(), "Remembered ScanFile", "SCN_SETRADUIS", "2.5");
    out =
        start(connected + "menu main LOAD2_ScanFile\nget page SCN_SIZEY\nget page SCN_SETRADUIS\n" +
              "get page SCN_SIZEX\nquit\n");
    EXPECT_NE(out.find("value \"0\"\nvalue \"0\"\nvalue \"24\""), std::string::npos) << out;
}

// File dialogs start in the folder the data of their kind went to last, also
// after a restart: the map's scan files, its exports (beside the scan before
// the first one), the data log; a new data log is offered a timestamped name.
TEST_F(FirstRun, FileDialogsStartWhereTheDataWentLast) {
    namespace fs = std::filesystem;
    auto& controller = startSim();
    const fs::path scans = root / "scans", exports = root / "exports", logs = root / "logs";
    for (const fs::path& d : {scans, exports, logs}) fs::create_directories(d);
    const std::string scan = (scans / "scan.csv").string();
    {
        std::ofstream f(scan);
        f << "2,2\n0,0,10\n0,100,20\n100,0,30\n100,100,90\n";
    }
    const std::string connected = "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n";
    const std::string mapProduct =
        "[Section]\nKey=Graph3DUI.uir\nMenu=ScanFile.uir\nCOM_Port=1\n[PORTS]\nCOM1=" +
        controller.path() + "\n";
    writeConfig(mapProduct);
    std::error_code ec;
    const std::string cwd = fs::current_path(ec).string();
    auto dialogDir = [](const std::string& out, const std::string& title) {
        const auto at = out.find("file \"" + title + "\" dir=\"");
        if (at == std::string::npos) return std::string("<no dialog>");
        const auto from = out.find("dir=\"", at) + 5;
        return out.substr(from, out.find('"', from) - from);
    };

    std::string out = start(connected + "wait 800\npress main GR3D_BRWSE\nanswer \"" + scan +
                            "\"\nwait-until main GR3D_GRPH_MAXZ = 90.00 5000\n"
                            "menu main GR3D_SAVECSV\nanswer \"" +
                            (exports / "grid.csv").string() + "\"\nquit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(dialogDir(out, "Select Files"), cwd) << out;
    EXPECT_EQ(dialogDir(out, "Save Grid"), scans.string()) << out;
    EXPECT_NE(out.find("name=\"scan_grid.csv\""), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(exports / "grid.csv"));

    out = start(connected + "wait 800\npress main GR3D_BRWSE\ncancel\n" +
                "menu main GR3D_SAVECSV\ncancel\nquit\n");
    EXPECT_EQ(dialogDir(out, "Select Files"), scans.string()) << out;
    EXPECT_EQ(dialogDir(out, "Save Grid"), exports.string()) << out;

    writeConfig("[Section]\nKey=ZQDRV-4X-USB.uir\nCOM_Port=1\n[PORTS]\nCOM1=" + controller.path() +
                "\n" + slurp(ini()).substr(slurp(ini()).find("[Remembered Folders]")));
    const std::regex offered(R"(name="log_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.csv")");
    out = start(connected + "press main LGFILD_1_2_0\nanswer \"" + (logs / "first.csv").string() +
                "\"\nwait 300\npress main LGFILD_1_2_0\nquit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, offered)) << out;
    EXPECT_TRUE(fs::exists(logs / "first.csv"));

    out = start(connected + "press main LGFILD_1_2_0\ncancel\nquit\n");
    EXPECT_EQ(dialogDir(out, "New log file"), logs.string()) << out;
    EXPECT_TRUE(std::regex_search(out, offered)) << out;
    // The map's folders were kept through the other product's runs.
    EXPECT_EQ(cfg("Remembered Folders", "Scan"), scans.string());
    EXPECT_EQ(cfg("Remembered Folders", "Map"), exports.string());
}

// A "Key" of two characters counts as absent: the first-run panel again.
TEST_F(FirstRun, ShortKeyBringsTheFirstRunPanelBack) {
    writeConfig("[Section]\nKey=ab\n");
    const std::string out = start("panels\nquit\n");
    EXPECT_NE(out.find("file=\"GetProduct.uir\" parent=0 visible=1 role=main"), std::string::npos)
        << out;
}

// ------------------------------------------------------------ menu bar

class Menus : public FirstRun {
protected:
    void SetUp() override {
        FirstRun::SetUp();
        app::ExternalActions a;
        a.open = [this](const std::string& path) {
            opened.push_back(path);
            return 0;
        };
        a.launch = [this](const std::string& path) {
            launched.push_back(path);
            return 0;
        };
        app::setExternalActions(a);
    }
    void connectTo(sim::PtySimulator& controller, const std::string& extra = "") {
        writeConfig("[Section]\nKey=ZQDRV-4X-USB.uir\nMenu=DefaultMenu.uir\nCOM_Port=1\n" + extra +
                    "[PORTS]\nCOM1=" + controller.path() + "\n");
    }
    std::vector<std::string> opened, launched;
};

TEST_F(Menus, FileExitEndsTheProgramWithTheGoodbyeLines) {
    auto& controller = startSim();
    connectTo(controller);
    const std::string out = start(
        "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
        "menu main EXIT_ALL\n"
        "echo not-reached\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(out.find("not-reached"), std::string::npos) << out;
    EXPECT_FALSE(engine::restartRequested());
    expectGoodbye(controller.traffic().received());
}

TEST_F(Menus, FirmwareMessagesShowsTheErrorList) {
    auto& controller = startSim();
    controller.withModel([](sim::ControllerModel& m) { m.pendingErrors = {"fan stalled"}; });
    connectTo(controller);
    const std::string out = start(
        "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
        "wait-until main D_S_OUT != \"\" 5000\n"
        "press main Z_D_INQ\n"
        "wait 600\n"
        "menu main EROR_FIRM\n"
        "items page ERR_LIST\n"
        "quit\n");
    EXPECT_EQ(out.find("error "), std::string::npos) << out;
    // "item 0 "14:03:12  fan stalled"": the message with the time it arrived.
    EXPECT_TRUE(std::regex_search(out, std::regex("item 0 \"\\d\\d:\\d\\d:\\d\\d  fan stalled\"")))
        << out;
}

// "About Software..." opens its page once; asked again, or with another page
// open, nothing more opens.
TEST_F(Menus, AboutSoftwareOpensItsPageOnce) {
    const std::string out = [&] {
        writeConfig("[Section]\nKey=ZQDRV-4X-USB.uir\nMenu=DefaultMenu.uir\n");
        return start(
            "menu main LOAD0_AboutSoft\n"
            "menu main LOAD0_AboutSoft\n"
            "menu main LOAD0_GetProductIn\n"
            "panels\n"
            "close page\n"
            "menu main LOAD0_GetProductIn\n"
            "menu main LOAD0_AboutSoft\n"
            "panels\n"
            "quit\n");
    }();
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    const auto firstList = out.find("file=\"AboutSoft.uir\" parent=0 visible=1 role=page");
    ASSERT_NE(firstList, std::string::npos) << out;
    EXPECT_EQ(out.find("file=\"AboutSoft.uir\"", firstList + 1), std::string::npos) << out;
    const auto secondList = out.find("file=\"GetProductIn.uir\" parent=0 visible=1 role=page");
    ASSERT_NE(secondList, std::string::npos) << out;
    EXPECT_GT(secondList, firstList);
}

// The external actions: a document that is there is opened, a missing one
// is reported; the updater is started without a shell after the port is
// closed; the web site needs its address.
TEST_F(Menus, ExternalActionsOpenTheirDocumentOrSayItIsMissing) {
    std::ofstream(root / "Software-User-Manual.pdf") << "%PDF";
    std::filesystem::create_directories(root / "Firmware");
    std::ofstream(root / "Firmware/FrimwareUpdate.exe") << "#!/bin/sh\n";
    std::filesystem::permissions(root / "Firmware/FrimwareUpdate.exe",
                                 std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    auto& controller = startSim();
    connectTo(controller, "");
    const std::string out = start(
        "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
        "menu main EXEC_3\n"
        "menu main EXEC_4\n"
        "answer\n"
        "menu main EXEC_1\n"
        "answer\n"
        "menu main EXEC_2\n"
        "get COMCombo.uir CONNECT_STATUS\n"
        "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (root / "Software-User-Manual.pdf").string());
    EXPECT_NE(out.find("dialog 1 message \"Not available\" \"The hardware manual not found:\\n" +
                       (root / "Hardware-User-Manual.pdf").string() + "\""),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("dialog 2 message \"Not available\" \"No web-site address is set"),
              std::string::npos)
        << out;
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (root / "Firmware/FrimwareUpdate.exe").string());
    EXPECT_NE(out.find("value \"Fail connect\""), std::string::npos) << out;
    const auto lines = controller.traffic().received();
    EXPECT_EQ(count(lines, "I:0"), 1u);
}

// Issue 25: an updater that exists but cannot be run (no execute bit, a
// folder) used to cost "I:0" and the connection for nothing.
TEST_F(Menus, AnUpdaterThatCannotRunLeavesTheConnectionAlone) {
    namespace fs = std::filesystem;
    fs::create_directories(root / "Firmware");
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "no execute bit");
        const fs::path updater = root / "Firmware/FrimwareUpdate.exe";
        fs::remove_all(updater);
        if (folder)
            fs::create_directories(updater);
        else
            std::ofstream(updater) << "#!/bin/sh\n";
        auto& controller = startSim();
        connectTo(controller, "");
        const std::string out = start(
            "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "menu main EXEC_2\n"
            "answer\n"
            "get COMCombo.uir CONNECT_STATUS\n"
            "quit\n");
        EXPECT_NE(out.find("dialog 1 message \"Not available\" \"The firmware updater is not an "
                           "executable file:\\n" +
                           updater.string() + "\""),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("value \"Connected\""), std::string::npos) << out;
        EXPECT_TRUE(launched.empty());
        EXPECT_EQ(count(controller.traffic().received(), "I:0"), 0u);
        controller.stop();
        sims.clear();
    }
}

// Issue 25: the product manual's name comes from the configuration and must
// name a file of the program's folder: a name with a separator or "..", or
// a manual that is a link out of the folder, gives the hardware manual.
TEST_F(Menus, TheProductManualStaysInTheProgramsFolder) {
    namespace fs = std::filesystem;
    const fs::path outside = root.string() + "-outside";
    fs::create_directories(outside);
    std::ofstream(outside / "Lamp-Manaul.pdf") << "%PDF";
    std::ofstream(root / "Hardware-User-Manual.pdf") << "%PDF";
    fs::create_symlink(outside / "Lamp-Manaul.pdf", root / "Linked-Manaul.pdf");
    const std::string escape = "../" + outside.filename().string() + "/Lamp";
    for (const std::string& name : {escape, outside.string() + "/Lamp", std::string("Linked")}) {
        SCOPED_TRACE(name);
        opened.clear();
        auto& controller = startSim();  // product 5
        reportProductEarly(controller);
        connectTo(controller, "[PRODUCT_NAME]\n5=" + name + "\n");
        const std::string out = start(
            "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait-until main D_S_OUT != \"\" 5000\n"
            "menu main EXEC_4\n"
            "quit\n");
        ASSERT_EQ(opened.size(), 1u) << out;
        EXPECT_EQ(opened[0], (root / "Hardware-User-Manual.pdf").string());
        controller.stop();
        sims.clear();
    }
    fs::remove_all(outside);
}

// "EXEC_4" after identification opens the product's own manual when it is
// there; the web site opens at its configured address.
TEST_F(Menus, ProductManualAndWebSiteFromTheConfiguration) {
    std::ofstream(root / "Bench Light-Manaul.pdf") << "%PDF";
    auto& controller = startSim();  // product 5
    reportProductEarly(controller);
    connectTo(controller, "[PRODUCT_NAME]\n5=Bench Light\n[LINKS]\nWebSite=https://lab.invalid/\n");
    const std::string out = start(
        "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
        "wait-until main D_S_OUT != \"\" 5000\n"
        "menu main EXEC_4\n"
        "menu main EXEC_1\n"
        "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(out.find("dialog"), std::string::npos) << out;
    ASSERT_EQ(opened.size(), 2u) << out;
    EXPECT_EQ(opened[0], (root / "Bench Light-Manaul.pdf").string());
    EXPECT_EQ(opened[1], "https://lab.invalid/");
}

// ------------------------------------------------------------ binding rules

class MenuBinding : public ::testing::Test {
protected:
    void SetUp() override {
        ui::resetModel();
        dir = std::filesystem::temp_directory_path() / ("hlc-menus-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        for (const auto& e :
             std::filesystem::directory_iterator(std::filesystem::path(HLC_BINARY_DIR) / "panels"))
            if (e.path().extension() == ".json")
                std::filesystem::copy_file(e.path(), dir / e.path().filename());
        std::ofstream(dir / "TestMenu.json") << R"({"menubar": {"name": "BAR", "menus": [
            {"name": "M1", "title": "One", "items": [
              {"name": "LOAD2_AboutSoft", "text": "child, may lose focus"},
              {"name": "LOAD_AboutFile", "text": "child"},
              {"name": "LOAD0_NoSuchPage", "text": "missing"},
              {"name": "MAIN_CHECK", "text": "engine"},
              {"name": "GR3D_SURFACE", "text": "3D"},
              {"name": "GR3D_SHOWTBL", "text": "Show Table"},
              {"name": "MENU9", "text": "nothing"},
              {"name": "SEP", "separator": true},
              {"name": "EXIT_ALL", "text": "Exit"}]}]}})";
        ui::setPanelsDirectory(dir.string());
        engine::resetModuleHandOver();
        MainWorking_INIT_POINTERS();
        MenuStruct_INIT_POINTERS();
        mainPanel = ui::NewPanel(0, "main", 0, 0, 600, 900);
        MainWork.main.panel = mainPanel;
    }
    void TearDown() override {
        // The debug send log test's clock reads a local of the test: the
        // program's clock must not outlive it.
        hlc::platform::clock::install({});
        MainWorking_INIT_POINTERS();
        engine::resetModuleHandOver();
        ui::resetModel();
        ui::setPanelsDirectory("");
        std::filesystem::remove_all(dir);
    }
    int item(const char* name) { return ui::menuItemFromName(MenuWorking.menuBar, name); }
    int attr(const char* name, ui::Attr a) {
        int v = -1;
        ui::GetMenuBarAttribute(MenuWorking.menuBar, item(name), a, v);
        return v;
    }
    std::filesystem::path dir;
    int mainPanel = 0;
};

// Items with nothing to do in this build are dimmed; the others are bound.
TEST_F(MenuBinding, ItemsWithNothingToDoAreDimmed) {
    MainWork.LoadFromMenu = nullptr;  // an engine without menu items
    ASSERT_EQ(MenuWorking.Init(&MenuWorking, mainPanel, "TestMenu.uir", 1), 1);
    ASSERT_GT(MenuWorking.menuBar, 0);
    struct Case {
        const char* name;
        int dimmed;
    };
    for (const Case c :
         {Case{"LOAD2_AboutSoft", 0}, Case{"LOAD_AboutFile", 0}, Case{"LOAD0_NoSuchPage", 1},
          Case{"MAIN_CHECK", 1}, Case{"GR3D_SURFACE", 1}, Case{"GR3D_SHOWTBL", 0}, Case{"MENU9", 1},
          Case{"EXIT_ALL", 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(attr(c.name, ui::Attr::Dimmed), c.dimmed);
    }
    EXPECT_LT(ui::userChooseMenuItem(MenuWorking.menuBar, item("MENU9")), 0);
}

// The engine's handler decides the check mark: 1 sets, 0 clears, 2 keeps.
TEST_F(MenuBinding, EngineResultSetsClearsOrKeepsTheCheckMark) {
    static int next = 0;
    MainWork.LoadFromMenu = [](int, const char* name) {
        EXPECT_STREQ(name, "MAIN_CHECK");
        return next;
    };
    ASSERT_EQ(MenuWorking.Init(&MenuWorking, mainPanel, "TestMenu.uir", 1), 1);
    EXPECT_EQ(attr("MAIN_CHECK", ui::Attr::Dimmed), 0);
    for (const auto& [result, checked] :
         std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {0, 0}, {2, 0}, {1, 1}}) {
        next = result;
        ASSERT_EQ(ui::userChooseMenuItem(MenuWorking.menuBar, item("MAIN_CHECK")), 0);
        EXPECT_EQ(attr("MAIN_CHECK", ui::Attr::Checked), checked) << "result " << result;
    }
}

// A "LOAD2_" page may lose the focus; "LOAD_" pages take it back. A dropped
// request leaves the open page's rule as it was.
TEST_F(MenuBinding, FocusExemptionFollowsThePageThatOpened) {
    ASSERT_EQ(MenuWorking.Init(&MenuWorking, mainPanel, "TestMenu.uir", 1), 1);
    ui::userChooseMenuItem(MenuWorking.menuBar, item("LOAD2_AboutSoft"));
    const int free = MenuStruct_OpenPage();
    ASSERT_GT(free, 0);
    EXPECT_EQ(ui::panelFileName(free), "AboutSoft.uir");
    EXPECT_EQ(MenuWorking.focusExemption, 1);
    ui::userChooseMenuItem(MenuWorking.menuBar, item("LOAD_AboutFile"));  // dropped
    EXPECT_EQ(MenuStruct_OpenPage(), free);
    EXPECT_EQ(MenuWorking.focusExemption, 1);
    ui::SetActivePanel(mainPanel);
    ui::userPanelLostFocus(free);
    EXPECT_EQ(ui::GetActivePanel(), mainPanel);
    ui::userClosePanel(free);

    ui::userChooseMenuItem(MenuWorking.menuBar, item("LOAD_AboutFile"));
    const int held = MenuStruct_OpenPage();
    ASSERT_GT(held, 0);
    int parent = -1;
    ui::GetPanelAttribute(held, ui::Attr::PanelParent, parent);
    EXPECT_EQ(parent, mainPanel);
    EXPECT_EQ(MenuWorking.focusExemption, 0);
    ui::SetActivePanel(mainPanel);
    ui::userPanelLostFocus(held);
    EXPECT_EQ(ui::GetActivePanel(), held);
}

// ------------------------------------------------------------ product list

TEST_F(MenuBinding, ProductListFromTheConfiguration) {
    struct Case {
        const char* section;
        std::vector<std::pair<std::string, std::string>> items;  // label, value
    };
    const Case cases[] = {
        {"[PRODUCT_NAME]\n", {{"Select Product", ""}}},
        {"[PRODUCT_NAME]\n3=Bench=Light\nno equals sign\n12=Lab 12\n",
         {{"Select Product", ""}, {"Bench=Light", "3"}, {"Lab 12", "12"}}},
    };
    common::setConfigDirectory(dir.string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        std::ofstream(dir / "HLC_Config.ini") << c.section;
        const int panel = ui::LoadPanel(0, "SetHardwareInfo.uir", 1);
        ASSERT_GT(panel, 0);
        const int list = MainWorking_GetIdCtrlByapnelFromName(panel, "D_S_INN_1");
        ASSERT_GT(list, 0);
        ComboProductNumber_InitCombo(panel, list);
        ComboProductNumber_InitCombo(panel, list);  // emptied first, not appended
        int n = 0;
        ui::GetNumListItems(panel, list, n);
        ASSERT_EQ(n, static_cast<int>(c.items.size()));
        for (int i = 0; i < n; ++i) {
            std::string label, value;
            ui::GetLabelFromIndex(panel, list, i, label);
            ui::GetValueFromIndex(panel, list, i, value);
            EXPECT_EQ(label, c.items[i].first);
            EXPECT_EQ(value, c.items[i].second);
        }
        ui::DiscardPanel(panel);
    }
    common::setConfigDirectory("");
}

// ------------------------------------------------------------ debug send log

// Switched on with "TIME" = 0 on day N, it runs until day N + 2 into
// "data/<N+2>d.csv" and switches itself off on day N + 3.
TEST_F(MenuBinding, DebugSendLogRunsThreeDaysThenSwitchesOff) {
    common::setConfigDirectory(dir.string());
    std::ofstream(dir / "HLC_Config.ini") << "[DEBUG]\nWRITE_IN=1\nTIME=0\n";
    const unsigned n = 20000;
    unsigned day = n;
    hlc::platform::clock::install({.now = [&] { return day * 86400.0 + 3600.0; }});
    const std::string ini = (dir / "HLC_Config.ini").string();
    const std::string file = (dir / "data" / (std::to_string(n + 2) + "d.csv")).string();

    MainWorking_CheckOpenFileActions(&MainWork.main);
    EXPECT_EQ(platform::profileGetString(ini, "DEBUG", "TIME", ""), std::to_string(n + 2));
    EXPECT_EQ(MainWork.sendLogMode.load(), 1);
    EXPECT_EQ(MainWork.sendLogPath, file);
    EXPECT_NE(slurp(file).find("*****Begin Run****"), std::string::npos);

    day = n + 2;  // still on; the first line is not written again
    MainWorking_CheckOpenFileActions(&MainWork.main);
    EXPECT_EQ(MainWork.sendLogMode.load(), 1);
    std::string text = slurp(file);
    EXPECT_EQ(text.find("Begin Run"), text.rfind("Begin Run"));

    day = n + 3;
    MainWorking_CheckOpenFileActions(&MainWork.main);
    EXPECT_EQ(MainWork.sendLogMode.load(), 0);
    EXPECT_EQ(platform::profileGetString(ini, "DEBUG", "TIME", ""), "0");
    EXPECT_EQ(platform::profileGetString(ini, "DEBUG", "WRITE_IN", ""), "0");

    // Not switched on: the log is off whatever it was.
    MainWork.sendLogMode.store(2);
    MainWorking_CheckOpenFileActions(&MainWork.main);
    EXPECT_EQ(MainWork.sendLogMode.load(), 0);
    common::setConfigDirectory("");
}

// The restart keeps the command line but not the script of the first run.
TEST(Restart, ArgumentsDropTheScriptAndStayHeadless) {
    using V = std::vector<std::string>;
    EXPECT_EQ(app::restartArguments(V{"hlc", "--config-dir", "/lab", "--script", "s.txt"}),
              (V{"hlc", "--config-dir", "/lab", "--headless"}));
    EXPECT_EQ(app::restartArguments(V{"hlc", "--headless", "--panels-dir", "p"}),
              (V{"hlc", "--headless", "--panels-dir", "p"}));
    EXPECT_EQ(app::restartArguments(V{"hlc"}), (V{"hlc"}));
}

}  // namespace
