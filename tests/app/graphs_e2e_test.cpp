// The strip chart of the ZQDRV-4X-USB panel against the simulated controller,
// the whole program in-process on the headless front-end: once "Graph ON" is
// pressed its two plots follow status fields 0 (the lit channels) and 1 (the
// temperature), read back through the driver's graph command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/pty_simulator.h"
#include "tests/app/program_fixture.h"

using namespace hlc;
using app::testing::plotsAfter;

namespace {

class GraphsEndToEnd : public app::testing::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
        sim.withModel([](sim::ControllerModel& m) { m.temperatureTenths = 312; });
        writeConfig("[Section]\nKey=ZQDRV-4X-USB.uir\nCOM_Port=1\n[PORTS]\nCOM1=" + sim.path() +
                    "\n");
    }
    void TearDown() override {
        sim.stop();
        ProgramTest::TearDown();
    }
    sim::PtySimulator sim;
};

TEST_F(GraphsEndToEnd, TheStripChartFollowsStatusFieldsZeroAndOne) {
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait 2500\n"
            "echo off\n"
            "graph GraphUI.uir GRAPH1\n"
            "press GraphUI.uir RUN_STOP_GRAPH\n"
            "wait 1500\n"
            "echo before\n"
            "graph GraphUI.uir GRAPH1\n"
            "set main P_F_INW_0 40\n"
            "set main P_F_INW_2 40\n"
            "press main B_OTH_5_1\n"
            "wait 2500\n"
            "echo after\n"
            "graph GraphUI.uir GRAPH1\n"
            "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    // "Graph OFF" at start: no readings drawn.
    EXPECT_NE(out.find("graph plots=0"), std::string::npos) << out;
    const auto before = plotsAfter(out, "before");
    ASSERT_EQ(before.size(), 2u) << out;
    EXPECT_GE(before[0].points, 1) << out;
    EXPECT_EQ(before[0].lastY, 0) << out;  // nothing lit
    EXPECT_EQ(before[1].lastY, 312) << out;
    const auto after = plotsAfter(out, "after");
    ASSERT_EQ(after.size(), 2u) << out;
    EXPECT_GT(after[0].points, before[0].points) << out;
    EXPECT_EQ(after[0].lastY, 5) << out;  // channels 1 and 3 lit, as bits
    EXPECT_EQ(after[1].lastY, 312) << out;
}

}  // namespace
