// The whole program in-process on the headless front-end: the main panel
// with the filter wheel placeholder, the simulated controller on a
// pseudo-terminal and the simulated wheel library loaded by name.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "sim/pty_simulator.h"
#include "tests/app/program_fixture.h"
#include "wheel/wheel.h"

using namespace hlc;
using hlc::app::testing::occurrences;

namespace {

class WheelEndToEnd : public app::testing::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
        writeConfig("[Section]\nKey=DINAMIC_LEDS_WHELL.uir\nCOM_Port=1\n[PORTS]\nCOM1=" +
                    sim.path() + "\n");
        logPath = (root / "wheel-calls.txt").string();
        ::setenv("HLC_EFW_LOG", logPath.c_str(), 1);
        ::setenv("HLC_EFW_MS_PER_SLOT", "60", 1);
        wheel::setLibraryName("");
    }
    void TearDown() override {
        sim.stop();
        ProgramTest::TearDown();
        // After the program's threads have ended.
        for (const char* name :
             {"HLC_EFW_LOG", "HLC_EFW_MS_PER_SLOT", "HLC_EFW_START_SLOT", "HLC_EFW_WHEELS"})
            ::unsetenv(name);
    }
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        std::ifstream in(logPath);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    sim::PtySimulator sim;
    std::string logPath;
};

TEST_F(WheelEndToEnd, TheSelectorShowsTheWheelAndMovesIt) {
    ::setenv("HLC_EFW_START_SLOT", "3", 1);
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait 1500\n"
            "get WhellUI.uir WLL_RADIO\n"
            "echo picking\n"
            "set WhellUI.uir WLL_RADIO 0\n"
            "get WhellUI.uir WLL_RADIO dimmed\n"
            "wait 1500\n"
            "get WhellUI.uir WLL_RADIO dimmed\n"
            "get WhellUI.uir WLL_RADIO\n"
            "panels\n"
            "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(out.find("dialog"), std::string::npos) << out;
    const std::size_t picking = out.find("picking");
    ASSERT_NE(picking, std::string::npos) << out;
    // The wheel stood at its fourth slot; after the pick it stands at the first.
    EXPECT_NE(out.rfind("value \"3\"", picking), std::string::npos) << out;
    EXPECT_NE(out.find("attr dimmed \"1\"", picking), std::string::npos) << out;
    EXPECT_NE(out.find("attr dimmed \"0\"", picking), std::string::npos) << out;
    EXPECT_NE(out.find("value \"0\"", picking), std::string::npos) << out;
    // One selector on the main panel, however often the panel was bound.
    EXPECT_EQ(occurrences(out, "file=\"WhellUI.uir\""), 1u) << out;
    const auto c = calls();
    EXPECT_EQ(std::count(c.begin(), c.end(), "EFWSetPosition 0 0"), 1) << out;
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.back(), "EFWClose 0");  // the shutdown sequence closed it
}

TEST_F(WheelEndToEnd, NoWheelIsSaidOnceAndTheRestWorks) {
    ::setenv("HLC_EFW_WHEELS", "0", 1);
    const std::string out =
        run("answer\n"
            "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait 1500\n"
            "set WhellUI.uir WLL_RADIO 2\n"
            "get main 0 width\n"
            "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(occurrences(out, "message \"Whell Problem\""), 1u) << out;
    EXPECT_NE(out.find("Whell not found."), std::string::npos) << out;
    const auto c = calls();
    EXPECT_EQ(std::count(c.begin(), c.end(), "EFWSetPosition 0 2"), 0) << out;
    // The LED panel unfolded after identification as without a wheel.
    EXPECT_EQ(out.find("attr width \"464\""), std::string::npos) << out;
    const auto lines = sim.traffic().received();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "I:");
}

}  // namespace
