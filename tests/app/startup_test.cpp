// Start-up and shutdown: the first panel chosen from the configuration, the
// title with the version, the port selector hand-over, the exit paths and
// the shutdown sequence with its guard. The program runs in-process on the
// headless front-end, driven by a script as a user would drive it.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/shutdown.h"
#include "common/config.h"
#include "platform/headless/headless_frontend.h"
#include "platform/paths.h"
#include "platform/version_block.h"
#include "tests/app/program_fixture.h"

// This test binary carries a version record of its own, as hlc does.
HLC_DEFINE_VERSION_BLOCK(3, 14, 15, 92);

namespace fs = std::filesystem;
using namespace hlc;

namespace {

using Startup = app::testing::ProgramTest;

// Each case starts with no configuration file, writes the case's text when it is not empty, and
// checks which panel file the listing reports and that a main panel exists. Key wins when it is
// readable. A two-character Key counts as absent, so FirstTime decides, and GetProduct.uir is used
// when neither gives a file. Section and key names match regardless of case and of surrounding
// spaces.
TEST_F(Startup, FirstPanelComesFromKeyOrFirstTime) {
    // The panel is written as Other.json, but the configuration cases name it Other.uir.
    writePanel("Other.json", R"({"panels":[{"name":"OTHER","title":"o","size":[100,100],
        "controls":[]}]})");
    struct Case {
        const char* config;
        const char* expectedFile;
    } cases[] = {
        {"", "GetProduct.uir"},  // no file at all
        {"[Section]\r\nKey=Other.uir\r\n", "Other.uir"},
        {"[Section]\r\nKey=ab\r\n", "GetProduct.uir"},  // two characters count as absent
        {"[Section]\r\nKey=ab\r\nFirstTime=Other.uir\r\n", "Other.uir"},
        {"[section]\r\n  key  =  Other.uir  \r\n", "Other.uir"},  // as Windows tools write it
    };
    for (const auto& c : cases) {
        // The file is removed before each case so that the first case really has no file and no
        // case inherits keys from the one before.
        fs::remove(root / "HLC_Config.ini");
        // An empty case string means no file is written at all, which is not the same as an empty
        // file.
        if (*c.config) writeConfig(c.config);
        std::string out = run("panels\n");
        // The configuration text is printed on failure so that the failing case can be told apart
        // from the others.
        EXPECT_NE(out.find(std::string("file=\"") + c.expectedFile + "\""), std::string::npos)
            << c.config << "\n"
            << out;
        EXPECT_NE(out.find("role=main"), std::string::npos) << out;
    }
}

// The version suffix is made of the four numbers from this binary's HLC_DEFINE_VERSION_BLOCK
// record, joined by dots after " - ".
TEST_F(Startup, TitleIsSoftwareNameWithTheVersionSuffix) {
    writeConfig("[Section]\nSoftwareName=Lab Station\n");
    std::string out = run("get main 0 title\n");
    EXPECT_NE(out.find("\"Lab Station - 3.14.15.92\""), std::string::npos) << out;
    // This configuration has no SoftwareName, so the fallback name is used.
    writeConfig("[Section]\nMenu=\n");
    out = run("get main 0 title\n");
    // No name: the program's own, with the version all the same.
    EXPECT_NE(out.find("attr title \"HLC - 3.14.15.92\""), std::string::npos) << out;
}

// About Software names the program with the version the title carries.
TEST_F(Startup, AboutSoftwareShowsTheVersion) {
    // Runs once with an empty SoftwareName, which must show HLC, and once with a name, which is
    // shown as written. Both runs carry the same version suffix.
    for (const std::string name : {"", "Lab Station"}) {
        SCOPED_TRACE(name);
        writeConfig("[Section]\nKey=DINAMIC_LEDS.uir\nMenu=DefaultMenu.uir\nSoftwareName=" + name +
                    "\n");
        // Opens About Software through the main panel's menu, then reads the SET_SOFTNAME control
        // on the page that is shown.
        const std::string out = run("menu main LOAD0_AboutSoft\nget page SET_SOFTNAME\n");
        const std::string shown = (name.empty() ? "HLC" : name) + " - 3.14.15.92";
        EXPECT_NE(out.find("value \"" + shown + "\""), std::string::npos) << out;
    }
}

// buildTitle adds the version only when the given file carries a version block it can read. A
// foreign executable, a path that does not exist and a copy with a damaged signature all give the
// bare name.
TEST_F(Startup, TitleWithoutAReadableVersionBlockIsTheNameAlone) {
    fs::path copy = root / "no-version";
    // /bin/true is an executable that does not carry this test's version record.
    fs::copy_file("/bin/true", copy);
    EXPECT_EQ(app::buildTitle("Name", copy.string()), "Name");
    EXPECT_EQ(app::buildTitle("Name", (root / "missing").string()), "Name");
    // The same binary with its signature spoiled.
    fs::path spoiled = root / "spoiled";
    // This is a byte-for-byte copy of the test binary, which does carry the record, so only the
    // signature change below can make the difference.
    fs::copy_file(platform::executablePath(), spoiled);
    {
        std::fstream f(spoiled, std::ios::in | std::ios::out | std::ios::binary);
        // Reads the whole copy into memory so the record's position can be found.
        std::string bytes((std::istreambuf_iterator<char>(f)), {});
        const std::uint32_t sig = platform::kVersionSignature;
        // The signature's four bytes in host byte order, the way the record holds them in the
        // binary.
        std::string needle(reinterpret_cast<const char*>(&sig), 4);
        // The signature is searched together with the four bytes that follow it, so an unrelated
        // occurrence of the same four bytes elsewhere is not taken for the record.
        std::size_t at = bytes.find(needle + std::string("\x00\x00\x01\x00", 4));
        ASSERT_NE(at, std::string::npos);
        // Zeroes the signature in place. The fstream is closed at the end of the block, so the
        // change is on disk before buildTitle reads the copy.
        f.seekp(static_cast<std::streamoff>(at));
        f.write("\0\0\0\0", 4);
    }
    EXPECT_EQ(app::buildTitle("Name", spoiled.string()), "Name");
    // The untouched binary still gets the suffix, which shows the spoiled copy lost it only
    // through the signature.
    EXPECT_EQ(app::buildTitle("Name", platform::executablePath()), "Name - 3.14.15.92");
    // No configured name: the program's own, never a title starting " - ".
    EXPECT_EQ(app::buildTitle("", platform::executablePath()), "HLC - 3.14.15.92");
    EXPECT_EQ(app::buildTitle("", copy.string()), "HLC");
}

// engineStartValues keeps what the latest start-up read. A non-numeric Gain reads as 0, and
// without the file the values fall back to 5 and 3.
TEST_F(Startup, ReadsTheEngineStartValues) {
    writeConfig("[Section]\nExposeTime=12\nGain=abc\n");
    // An empty script still runs start-up, which is where the values are read.
    run("");
    EXPECT_EQ(app::engineStartValues().exposeTime, 12);
    EXPECT_EQ(app::engineStartValues().gain, 0);  // no number reads as 0
    fs::remove(root / "HLC_Config.ini");
    run("");
    EXPECT_EQ(app::engineStartValues().exposeTime, 5);
    EXPECT_EQ(app::engineStartValues().gain, 3);
}

// The attach hook must fire exactly once, for the first port selector in control order. An
// in-panel ring PORTCOMBO_1 beats a later PORTCOMBOUI decoration. The decoration MY_PORTCOMBOUI_X
// counts as embedded and beats a later ring named PORTCOMBO.
TEST_F(Startup, FirstPortSelectorInPanelOrderWins) {
    writePanel("Two.json", R"({"panels":[{"name":"PANEL","title":"t","size":[300,200],"controls":[
        {"name":"LABEL","kind":"text_message","value":"x","rect":[0,0,50,20]},
        {"name":"PORTCOMBO_1","kind":"ring","type":"string","rect":[0,30,100,20]},
        {"name":"PORTCOMBOUI","kind":"decoration","rect":[0,60,200,60]}]}]})");
    writePanel("Embedded.json", R"({"panels":[{"name":"PANEL","title":"t","size":[300,200],
        "controls":[{"name":"MY_PORTCOMBOUI_X","kind":"decoration","rect":[0,60,200,60]},
        {"name":"PORTCOMBO","kind":"ring","type":"string","rect":[0,30,100,20]}]}]})");
    struct Case {
        const char* file;
        app::PortSelectorKind kind;
        const char* control;
    } cases[] = {{"Two.uir", app::PortSelectorKind::InPanel, "PORTCOMBO_1"},
                 {"Embedded.uir", app::PortSelectorKind::Embedded, "MY_PORTCOMBOUI_X"},
                 {"GetProduct.uir", app::PortSelectorKind::Embedded, "PORTCOMBOUI"}};
    for (const auto& c : cases) {
        writeConfig(std::string("[Section]\nKey=") + c.file + "\n");
        int calls = 0;
        app::PortSelectorKind kind{};
        std::string name;
        // The hook is replaced before each run, so each case counts only its own calls. It
        // receives only panel and control handles, so the constant name is fetched inside it.
        app::setPortSelectorAttach([&](app::PortSelectorKind k, int panel, int control) {
            ++calls;
            kind = k;
            ui::GetCtrlAttribute(panel, control, ui::Attr::ConstantName, name);
        });
        run("");
        EXPECT_EQ(calls, 1) << c.file;
        EXPECT_EQ(kind, c.kind) << c.file;
        EXPECT_EQ(name, c.control) << c.file;
    }
}

// Each exit action runs in a fresh model with the shutdown guard reset. It must end the loop at
// once, write the two controller lines, run each shutdown step once and save the settings once.
TEST_F(Startup, ExitButtonAndQuitKeyRunShutdownOnceAndSettingsAreSaved) {
    writePanel("Exit.json", R"({"panels":[{"name":"PANEL","title":"t","size":[300,200],"controls":[
        {"name":"EXIT_BUTTON","kind":"command_button","label":"__Exit","callback":"ExitCallBak",
         "rect":[0,0,80,24]}]}]})");
    writeConfig("[Section]\nKey=Exit.uir\n");
    // Ctrl+Q is the Exit button's equivalent, on the panel and on a control.
    for (const char* action :
         {"press main EXIT_BUTTON", "key main 0 Ctrl+Q", "key main EXIT_BUTTON Ctrl+Q"}) {
        SCOPED_TRACE(action);
        // Without these resets, the guard set by the previous action would turn this action's
        // shutdown into a no-op.
        ui::resetModel();
        app::resetShutdown();
        std::vector<std::string> written;
        std::vector<std::string> order;
        // Controller lines go both to their own list and to the shared order list, so their place
        // among the shutdown steps can be checked.
        app::setControllerWriter([&](const char* line) {
            written.push_back(line);
            order.push_back(line);
        });
        app::setShutdownStep(app::ShutdownStep::StopEngine, [&] { order.push_back("stop"); });
        app::setShutdownStep(app::ShutdownStep::ClosePort, [&] { order.push_back("close"); });
        // Records whether the guard is already set when the map is released, showing the guard is
        // raised before the last step runs.
        app::setShutdownStep(app::ShutdownStep::ReleaseMap, [&] {
            order.push_back(app::shutdownHasRun() ? "map(guard set)" : "map(guard unset)");
        });
        int saves = 0;
        app::setSettingsSaver([&] {
            ++saves;
            order.push_back("save");
        });
        int result = -1;
        // The lines after the action must never run; a result of 0 with no "after" in the output
        // shows the loop stopped at the exit action.
        std::string out = run(std::string(action) + "\necho after\nquit 3\n", &result);
        EXPECT_EQ(result, 0) << out;
        EXPECT_EQ(out.find("after"), std::string::npos) << out;  // the loop ended there
        EXPECT_EQ(written, (std::vector<std::string>{"O:0", "I:"}));
        EXPECT_EQ(saves, 1);
        // Shutdown ran from the button, then the loop ended, then the settings
        // were saved; the second shutdown did nothing.
        EXPECT_EQ(order, (std::vector<std::string>{"stop", "O:0", "I:", "close", "map(guard set)",
                                                   "save"}));
        EXPECT_TRUE(app::shutdownHasRun());
    }
}

// Closing the main panel takes another path: the loop ends, the settings are saved, and only then
// do the shutdown steps run, which is the opposite order to the Exit button.
TEST_F(Startup, CloseBoxEndsTheLoopThenSavesThenShutsDown) {
    std::vector<std::string> order;
    app::setSettingsSaver([&] { order.push_back("save"); });
    app::setShutdownStep(app::ShutdownStep::StopEngine, [&] { order.push_back("stop"); });
    std::string out = run("close main\necho never\n");
    EXPECT_EQ(order, (std::vector<std::string>{"save", "stop"}));
    EXPECT_EQ(out.find("never"), std::string::npos) << out;  // the loop ended at the close
}

// When the first panel cannot be loaded, the run returns 1 after shutdown has run, saves no
// settings and leaves no panel loaded.
TEST_F(Startup, UnloadableFirstPanelEndsWithAFailureAfterShutdown) {
    writeConfig("[Section]\nKey=Nothing.uir\n");
    int saves = 0;
    app::setSettingsSaver([&] { ++saves; });
    int result = -1;
    std::string out = run("panels\n", &result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(app::shutdownHasRun());
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(ui::allPanels().empty());
}

// A loadable Menu file sets the main panel's menu_bar attribute to something other than "0". A
// Menu file that cannot be loaded leaves it at "0", and start-up still goes on.
TEST_F(Startup, MenuBarFromTheConfiguration) {
    writePanel("Bar.json", R"({"menubar":{"name":"BAR","menus":[{"name":"MENU1","title":"File",
        "items":[{"name":"EXIT_ALL","text":"Exit"}]}]}})");
    writeConfig("[Section]\nMenu=Bar.uir\n");
    std::string out = run("get main 0 menu_bar\n");
    EXPECT_EQ(out.find("attr menu_bar \"0\""), std::string::npos) << out;
    writeConfig("[Section]\nMenu=Missing.uir\n");
    out = run("get main 0 menu_bar\n");
    EXPECT_NE(out.find("attr menu_bar \"0\""), std::string::npos) << out;  // start-up goes on
}

// parseOptions returns 0 to go on, 1 to stop after --help or --version, and a negative value with
// a message in err on a bad argument. --script implies headless, and --log-level takes debug and
// INFO but not loud.
TEST(Options, CommandLine) {
    struct Case {
        std::vector<const char*> args;
        int result;
        bool headless;
        std::string script, configDir;
    } cases[] = {
        {{"hlc"}, 0, false, "", ""},
        {{"hlc", "--headless"}, 0, true, "", ""},
        {{"hlc", "--script", "s.txt"}, 0, true, "s.txt", ""},
        {{"hlc", "--config-dir", "/tmp/x"}, 0, false, "", "/tmp/x"},
        {{"hlc", "--help"}, 1, false, "", ""},
        {{"hlc", "--version"}, 1, false, "", ""},
        {{"hlc", "--script"}, -1, false, "", ""},
        {{"hlc", "--bogus"}, -1, false, "", ""},
        {{"hlc", "stray"}, -1, false, "", ""},
        {{"hlc", "--log-level", "debug", "--log-file", "/tmp/x.log"}, 0, false, "", ""},
        {{"hlc", "--log-level", "INFO"}, 0, false, "", ""},
        {{"hlc", "--log-level", "loud"}, -1, false, "", ""},
        {{"hlc", "--log-file"}, -1, false, "", ""},
    };
    for (const auto& c : cases) {
        app::Options o;
        std::string err;
        std::vector<char*> argv;
        // parseOptions takes a char** the way main does, so the literal arguments are cast.
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        int r = app::parseOptions(static_cast<int>(argv.size()), argv.data(), o, err);
        EXPECT_EQ(r, c.result) << c.args.back();
        // Fields are compared only on success; after --help or --version they are not checked.
        if (r == 0) {
            EXPECT_EQ(o.headless, c.headless) << c.args.back();
            EXPECT_EQ(o.script, c.script);
            EXPECT_EQ(o.configDir, c.configDir);
        } else if (r < 0) {
            EXPECT_FALSE(err.empty());
        }
    }
}

// The control socket is on by default with an empty path, and --control-socket sets the path.
// --no-control-socket turns it off, and giving both options is an error.
TEST(Options, ControlSocket) {
    const struct {
        std::vector<const char*> args;
        int result;
        bool on;
        std::string path;
    } cases[] = {
        {{"hlc"}, 0, true, ""},
        {{"hlc", "--headless"}, 0, true, ""},
        {{"hlc", "--control-socket", "/tmp/h.sock"}, 0, true, "/tmp/h.sock"},
        {{"hlc", "--no-control-socket"}, 0, false, ""},
        {{"hlc", "--control-socket"}, -1, false, ""},
        {{"hlc", "--no-control-socket", "--control-socket", "/tmp/h.sock"}, -1, false, ""},
    };
    for (const auto& c : cases) {
        app::Options o;
        std::string err;
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        const int r = app::parseOptions(static_cast<int>(argv.size()), argv.data(), o, err);
        EXPECT_EQ(r, c.result) << c.args.back();
        if (r == 0) {
            EXPECT_EQ(o.controlSocket, c.on) << c.args.back();
            EXPECT_EQ(o.controlSocketPath, c.path) << c.args.back();
        } else {
            EXPECT_FALSE(err.empty());
        }
    }
}

}  // namespace
