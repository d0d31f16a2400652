// The strip chart across a port change (issue 25): the chart starts again as
// "Clear Chart" starts it, so no trace joins the old controller's readings
// to the new one's. The whole program in-process on the headless front-end,
// two simulated controllers on pseudo-terminals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/two_controllers.h"

using namespace hlc;
using app::testing::plotsAfter;

namespace {

class ChartPortChange : public app::testing::TwoControllerTest {
protected:
    void SetUp() override {
        TwoControllerTest::SetUp();
        first.withModel([](sim::ControllerModel& m) { m.temperatureTenths = 312; });
        second.withModel([](sim::ControllerModel& m) { m.temperatureTenths = 250; });
    }
    static int statusPolls(sim::PtySimulator& s) {
        const auto lines = s.traffic().received();
        return static_cast<int>(std::count(lines.begin(), lines.end(), "D\r"));
    }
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
