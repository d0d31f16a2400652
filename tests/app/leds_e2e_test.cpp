// A newcomer's path to a lit channel, the whole program in-process on the
// headless front-end against the simulated controller: the LED panel unfolds
// after identification, "On All" lights every channel, and a controller whose
// LED button is off gets the reminder until "Not show again" is ticked.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sim/pty_simulator.h"
#include "tests/app/program_fixture.h"

using namespace hlc;

namespace {

class LedsEndToEnd : public app::testing::SimProgramTest {
protected:
    void SetUp() override {
        SimProgramTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startWithSim("DINAMIC_LEDS.uir", "Gain=3\n"));
    }
    std::size_t count(const std::string& line) {
        const auto all = sim.traffic().received();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
    }
};

TEST_F(LedsEndToEnd, FromConnectionToALitChannel) {
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait 2500\n"
            "get main P_F_INW_0 label\n"
            "get main 0 width\n"
            "set main P_F_INW_2 40\n"
            "press main B_OTH_5_1\n"
            "wait 400\n"
            "get main 1_P_F_INW_3\n"
            "key main 0 F3\n"
            "wait 400\n"
            "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    // The panel unfolded from the port strip to the full layout.
    EXPECT_EQ(out.find("attr width \"464\""), std::string::npos) << out;
    EXPECT_NE(out.find("value \"1\""), std::string::npos) << out;
    // The controller's names reached the sliders.
    EXPECT_NE(out.find("attr label \"LED1\""), std::string::npos) << out;
    EXPECT_GE(count("P:0,0,1638,0"), 1u);
    EXPECT_GE(count("P:0,0,0,0"), 1u);  // F3 switched channel 2 off again
    const auto lines = sim.traffic().received();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "O:0");
    EXPECT_EQ(lines.back(), "I:");
}

TEST_F(LedsEndToEnd, TheLedButtonReminderUntilNotShownAgain) {
    sim.withModel([](sim::ControllerModel& m) { m.ledButtonOn = false; });
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait 2500\n"
            "set main P_F_INW_0 10\n"
            "press main B_OTH_5_1\n"
            "wait 1500\n"
            "echo first\n"
            "panels\n"
            "press DialogLEDClose.uir NT_SHOW_AGAIN\n"
            "press DialogLEDClose.uir EXIT_DIALOG\n"
            "press main B_OTH_5_0\n"
            "press main B_OTH_5_1\n"
            "wait 1500\n"
            "echo second\n"
            "panels\n"
            "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    // Both lightings got their "BX" (10 % of 4095 is 410 on the wire).
    EXPECT_GE(count("P:410,0,0,0"), 2u) << out;
    const auto first = out.find("first");
    const auto second = out.find("second");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    const std::string dialog = "file=\"DialogLEDClose.uir\"";
    EXPECT_NE(out.substr(first, second - first).find(dialog), std::string::npos) << out;
    EXPECT_EQ(out.substr(second).find(dialog), std::string::npos) << out;
}

}  // namespace
