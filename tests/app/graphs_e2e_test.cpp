// The strip chart of the ZQDRV-4X-USB panel against the simulated controller,
// the whole program in-process on the headless front-end: once "Graph ON" is
// pressed its two plots follow status fields 0 (the lit channels) and 1 (the
// temperature), read back through the driver's graph command.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "sim/pty_simulator.h"
#include "tests/app/program_fixture.h"

using namespace hlc;
using app::testing::plotsAfter;

namespace {

class GraphsEndToEnd : public app::testing::SimProgramTest {
protected:
    void SetUp() override {
        SimProgramTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startWithSim("ZQDRV-4X-USB.uir"));
        sim.withModel([](sim::ControllerModel& m) { m.temperatureTenths = 312; });
    }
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

TEST_F(GraphsEndToEnd, TheChartSaysWhatItShowsWithRoomAroundItsTraces) {
    // Nothing lit and a steady temperature: two constant traces, 0 and 312.
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "press GraphUI.uir RUN_STOP_GRAPH\n"
            "wait 1500\n"
            "echo chart\n"
            "graph GraphUI.uir GRAPH1\n"
            "get GraphUI.uir GRAPH1 label\n"
            "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    const std::string chart = out.substr(out.find("chart"));
    // The panel file's placeholder label "AAA" stays the control's label but
    // is no title.
    EXPECT_NE(chart.find(" title=\"\"\n"), std::string::npos) << chart;
    EXPECT_NE(chart.find("attr label \"AAA\""), std::string::npos) << chart;
    // The plots by the labels of the fields on the panel, in colours apart.
    const std::regex plot(
        R"re(plot \d+ "([^"]*)" points=\d+ last=\S+ visible=1 color=(0x[0-9A-F]{6}))re");
    std::vector<std::string> names, colours;
    for (std::sregex_iterator it(chart.begin(), chart.end(), plot), end; it != end; ++it) {
        names.push_back((*it)[1]);
        colours.push_back((*it)[2]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"DAC", "Light Sensor"})) << chart;
    ASSERT_EQ(colours.size(), 2u) << chart;
    EXPECT_NE(colours[0], colours[1]) << chart;
    // Time along x; the fields' labels along y, whose range leaves 5 % of
    // the span above 312 and below 0: neither trace lies on the frame.
    EXPECT_NE(chart.find("axis x manual "), std::string::npos) << chart;
    EXPECT_NE(chart.find(" \"Time since start (h:mm:ss)\"\n"), std::string::npos) << chart;
    std::smatch y;
    const std::regex yAxis(R"re(axis y auto (\S+) (\S+) "DAC / Light Sensor"\n)re");
    ASSERT_TRUE(std::regex_search(chart, y, yAxis)) << chart;
    EXPECT_NEAR(std::stod(y[1]), -15.6, 1e-9) << chart;
    EXPECT_NEAR(std::stod(y[2]), 327.6, 1e-9) << chart;
}

}  // namespace
