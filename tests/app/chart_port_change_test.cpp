// The strip chart across a port change (issue 25): the chart starts again as
// "Clear Chart" starts it, so no trace joins the old controller's readings
// to the new one's. The whole program in-process on the headless front-end,
// two simulated controllers on pseudo-terminals.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "sim/pty_simulator.h"
#include "tests/app/program_fixture.h"

using namespace hlc;

namespace {

struct PlotLine {
    int points = 0;
    double lastY = -1;
};

// The "plot" lines of the graph dump that follows `marker` in the output.
std::vector<PlotLine> plotsAfter(const std::string& out, const std::string& marker) {
    std::vector<PlotLine> plots;
    const auto at = out.find(marker);
    if (at == std::string::npos) return plots;
    const auto end = out.find("\nok", at);
    const std::string part =
        out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    static const std::regex line(R"(plot \d+ "[^"]*" points=(\d+) last=([-0-9.e+]+),([-0-9.e+]+))");
    for (std::sregex_iterator it(part.begin(), part.end(), line), stop; it != stop; ++it)
        plots.push_back({std::stoi((*it)[1]), std::stod((*it)[3])});
    return plots;
}

class ChartPortChange : public app::testing::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(first.start(&error)) << error;
        ASSERT_TRUE(second.start(&error)) << error;
        first.withModel([](sim::ControllerModel& m) { m.temperatureTenths = 312; });
        second.withModel([](sim::ControllerModel& m) { m.temperatureTenths = 250; });
        writeConfig("[Section]\nKey=ZQDRV-4X-USB.uir\nCOM_Port=1\n[PORTS]\nCOM1=" + first.path() +
                    "\nCOM2=" + second.path() + "\n");
    }
    void TearDown() override {
        first.stop();
        second.stop();
        ProgramTest::TearDown();
    }
    static int statusPolls(sim::PtySimulator& s) {
        const auto lines = s.traffic().received();
        return static_cast<int>(std::count(lines.begin(), lines.end(), "D\r"));
    }
    sim::PtySimulator first{sim::SimOptions{}};
    sim::PtySimulator second{sim::SimOptions{}};
};

TEST_F(ChartPortChange, APortChangeStartsTheChartAgain) {
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "press GraphUI.uir RUN_STOP_GRAPH\n"
            "wait 3500\n"
            "echo before\n"
            "graph GraphUI.uir GRAPH1\n"
            "set COMCombo.uir PORTCOMBO COM2\n"
            "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait 2500\n"
            "echo after\n"
            "graph GraphUI.uir GRAPH1\n"
            "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    const auto before = plotsAfter(out, "before");
    ASSERT_EQ(before.size(), 2u) << out;
    EXPECT_GE(before[1].points, 2) << out;
    EXPECT_EQ(before[1].lastY, 312) << out;
    const auto after = plotsAfter(out, "after");
    ASSERT_EQ(after.size(), 2u) << out;
    EXPECT_EQ(after[1].lastY, 250) << out;
    // Every point drawn is one of the new controller's readings: none of the
    // old one's is left in the trace.
    EXPECT_GE(after[1].points, 1) << out;
    EXPECT_LE(after[1].points, statusPolls(second)) << out;
}

}  // namespace
