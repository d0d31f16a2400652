// Saved control values across starts and quits of the whole program
// (issue 25): the quit writes each "SAVE" key in the form its value is sent
// in, the next start gives the control back the value it had, so nothing
// drifts however often the program starts and ends. In-process on the
// headless front-end, against the simulated controller on a pseudo-terminal,
// with real panel files and the real configuration file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "platform/profile.h"
#include "sim/pty_simulator.h"
#include "tests/app/program_fixture.h"

using namespace hlc;

namespace {

// A main panel with one command element of every conversion kind.
const char* kRoundTripPanel = R"({
  "panels": [{
    "name": "PANEL", "title": "Round trip", "size": [600, 400],
    "controls": [
      { "name": "P_F_INW_0", "kind": "numeric_slide", "type": "double", "label": "percent",
        "value": 0, "range": [0, 100, 1], "rect": [8, 8, 40, 200] },
      { "name": "P_D_INW_1", "kind": "numeric", "type": "int", "label": "raw",
        "value": 0, "range": [0, 4095, 1], "rect": [56, 8, 80, 24] },
      { "name": "P_D_INW_2", "kind": "numeric", "type": "int", "label": "whole percent",
        "value": 0, "range": [0, 100, 1], "rect": [144, 8, 80, 24] },
      { "name": "O_F_IN0_0", "kind": "numeric", "type": "float", "label": "scaled real",
        "value": 4, "range": [0, 30000, 0.5], "rect": [232, 8, 80, 24] },
      { "name": "O_D_IN0_1", "kind": "numeric", "type": "int", "label": "scaled integer",
        "value": 0, "range": [0, 100000, 1], "rect": [320, 8, 80, 24] },
      { "name": "5_O_F_IN0_0", "kind": "numeric", "type": "float", "label": "scale",
        "value": 10, "hidden": true, "rect": [232, 40, 80, 24] },
      { "name": "5_O_D_IN0_1", "kind": "numeric", "type": "float", "label": "scale",
        "value": 10, "hidden": true, "rect": [320, 40, 80, 24] },
      { "name": "I_D_INR_0", "kind": "numeric", "type": "int", "label": "current",
        "value": 0, "range": [0, 100, 1], "rect": [408, 8, 80, 24] },
      { "name": "T_S_IN0", "kind": "string", "type": "string", "label": "text",
        "value": "", "rect": [56, 80, 200, 24] },
      { "name": "G_D_INQ_0", "kind": "numeric", "type": "int", "label": "plain",
        "value": 0, "range": [0, 100, 1], "rect": [264, 80, 80, 24] },
      { "name": "PORTCOMBOUI", "kind": "decoration", "rect": [8, 300, 580, 90] }
    ]
  }]
})";

class SavedValues : public app::testing::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        sim::SimOptions o;
        controller = std::make_unique<sim::PtySimulator>(o);
        std::string error;
        ASSERT_TRUE(controller->start(&error)) << error;
    }
    void TearDown() override {
        controller->stop();
        engine::clearRestartRequest();
        ProgramTest::TearDown();
    }
    // One start of the program, as a new process.
    std::string start(const std::string& script) {
        app::resetShutdown();
        app::setPortSelectorAttach(nullptr);
        app::setSettingsSaver(nullptr);
        return run(script);
    }
    std::string saved(const std::string& key) {
        return platform::profileGetString((root / "HLC_Config.ini").string(), "SAVE", key,
                                          "<none>");
    }
    std::string ports() const { return "[PORTS]\nCOM1=" + controller->path() + "\n"; }
    std::unique_ptr<sim::PtySimulator> controller;
};

// Saved text -> what the control shows -> what the quit writes; the same
// three starts in a row change nothing after the first.
TEST_F(SavedValues, EveryConversionKindComesBackAsItWasSaved) {
    struct Case {
        const char* name;
        const char* saved;
        const char* shown;
        const char* savedAgain;
    } cases[] = {
        {"P_F_INW_0", "2048", "50", "2048"},  // not 2048 %, clamped to full power
        {"P_D_INW_1", "3000", "3000", "3000"},  {"P_D_INW_2", "2047", "50", "2047"},
        {"O_F_IN0_0", "45", "4.5", "45"},  // not 45 (then 450, 4500, ...)
        {"O_D_IN0_1", "40", "4", "40"},         {"I_D_INR_0", "511", "50", "511"},
        {"T_S_IN0", "a,b c", "a,b c", "a,b c"}, {"G_D_INQ_0", "3", "3", "3"},
    };
    writePanel("RoundTrip.json", kRoundTripPanel);
    std::string config = "[Section]\nKey=RoundTrip.uir\nCOM_Port=1\n[SAVE]\n";
    for (const Case& c : cases) config += std::string(c.name) + "=" + c.saved + "\n";
    writeConfig(config + ports());

    std::string script = "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n";
    for (const Case& c : cases) script += std::string("get main ") + c.name + "\n";
    script += "quit\n";
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("start " + std::to_string(run));
        const std::string out = start(script);
        EXPECT_EQ(out.find("error"), std::string::npos) << out;
        std::string expected;
        for (const Case& c : cases) expected += std::string("value \"") + c.shown + "\"\n";
        EXPECT_NE(out.find(expected), std::string::npos) << out;
        for (const Case& c : cases) EXPECT_EQ(saved(c.name), c.savedAgain) << c.name;
    }
}

// The shipped pulse generator: its pulse duration is sent times 10. Saved as
// 40 (4 us), it stays 40 over repeated starts, and the pulse line carries 40.
TEST_F(SavedValues, AScaledPulserValueDoesNotGrowAtEveryStart) {
    writeConfig("[Section]\nKey=QuickPulser.uir\nCOM_Port=1\n[SAVE]\nO_F_IN0_0=40\nO_F_IN0_5=25\n" +
                ports());
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("start " + std::to_string(run));
        const std::string out = start(
            "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "get main O_F_IN0_0\n"
            "get main O_F_IN0_5\n"
            "wait 1000\n"
            "press main 4_O\n"
            "wait 1000\n"
            "quit\n");
        EXPECT_NE(out.find("value \"4\"\nvalue \"2.5\""), std::string::npos) << out;
        EXPECT_EQ(saved("O_F_IN0_0"), "40");
        EXPECT_EQ(saved("O_F_IN0_5"), "25");
    }
    // Every pulse line that went out carried the saved 4 us as 40.
    const auto lines = controller->traffic().received();
    int pulseLines = 0;
    for (const std::string& l : lines) {
        if (l.rfind("O:", 0) != 0 || l == "O:0") continue;
        ++pulseLines;
        EXPECT_EQ(l.rfind("O:40,", 0), 0u) << l;
    }
    EXPECT_GE(pulseLines, 3);
}

// The LED panel: a channel saved at 50 % comes back at 50 %, and switching it
// on sends 2048, not full power.
TEST_F(SavedValues, AHalfPowerChannelIsLitAtHalfPower) {
    writeConfig("[Section]\nKey=DINAMIC_LEDS.uir\nCOM_Port=1\n[SAVE]\nP_F_INW_1=2048\n" + ports());
    const std::string out = start(
        "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
        "wait 1500\n"
        "wait-until main P_F_INW_1 = 50 5000\n"
        "key main 0 F2\n"
        "wait 500\n"
        "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    const auto lines = controller->traffic().received();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "P:0,2048,0,0"), lines.end());
    for (const std::string& l : lines) EXPECT_EQ(l.find("4095"), std::string::npos) << l;
    EXPECT_EQ(saved("P_F_INW_1"), "2048");
}

}  // namespace
