// The program run more than once in one process (as these tests and a tool
// embedding it do): every run ends as the Exit button ends it, with the
// farewell to the controller and its port closed. A run that skipped this
// left a reader thread on the port after the program had returned.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link/port_work.h"
#include "sim/pty_simulator.h"
#include "tests/app/program_fixture.h"

using namespace hlc;

namespace {

class RepeatedRuns : public app::testing::SimProgramTest {
protected:
    void SetUp() override {
        SimProgramTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startWithSim("ZQDRV-4X-USB.uir"));
    }
};

TEST_F(RepeatedRuns, EveryRunSaysFarewellAndClosesItsPort) {
    for (int runNumber = 1; runNumber <= 3; ++runNumber) {
        SCOPED_TRACE("run " + std::to_string(runNumber));
        sim.traffic().clear();
        const std::string out =
            run("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\nquit\n");
        EXPECT_EQ(out.find("error"), std::string::npos) << out;
        const std::vector<std::string> lines = sim.traffic().received();
        ASSERT_GE(lines.size(), 2u);
        // The farewell comes last: every channel off, then the hand-back.
        EXPECT_EQ(lines[lines.size() - 2], "O:0");
        EXPECT_EQ(lines.back(), "I:");
        EXPECT_LE(::PortWork.port.load(), 0);
        EXPECT_EQ(::PortWork.readerTask, 0);
    }
}

}  // namespace
