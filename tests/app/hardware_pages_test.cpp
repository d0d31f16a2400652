// About Hardware and Hardware Status on the real program against the
// simulated controller over a pseudo-terminal: every display the pages'
// inquiries feed shows the controller's answer.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "sim/pty_simulator.h"
#include "tests/app/program_fixture.h"

using namespace hlc;

namespace {

// Owns its simulator: SetUp starts it before writing a configuration that names its path, and
// TearDown stops it before the base class tears down.
class HardwarePages : public app::testing::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
        // Seeds the model before the program connects, so the first inquiries already see these
        // values: 94 tenths of temperature, 2048 on power 0 and switch 0 on.
        sim.withModel([](sim::ControllerModel& m) {
            m.temperatureTenths = 94;
            m.powers[0] = 2048;
            m.switches[0] = 1;
        });
        // COM_Port=1 with COM1 mapped to the simulator's path makes port 1 open the
        // pseudo-terminal; product 5 gets the name the About page is expected to show.
        writeConfig(
            "[Section]\nKey=DINAMIC_LEDS.uir\nMenu=DefaultMenu.uir\nCOM_Port=1\n"
            "[PRODUCT_NAME]\n5=Bench Source\n[PORTS]\nCOM1=" +
            sim.path() + "\n");
    }
    void TearDown() override {
        sim.stop();
        ProgramTest::TearDown();
    }
    // The values of the controls listed after `marker` ("ctrl <id> NAME kind
    // type "value"" lines up to the next "ok").
    static std::map<std::string, std::string> valuesAfter(const std::string& out,
                                                          const std::string& marker) {
        std::map<std::string, std::string> values;
        const auto at = out.find(marker);
        // A missing marker yields an empty map, so the callers' ASSERTs on count report the absent
        // control by name.
        if (at == std::string::npos) return values;
        // When no "\nok" follows, end is npos and substr keeps everything up to the end of the
        // output.
        const auto end = out.find("\nok", at);
        const std::string part = out.substr(at, end - at);
        // Captures the control name and its quoted value; a name listed twice keeps its last
        // value.
        static const std::regex line(R"re(ctrl \d+ (\S+) \S+ \S+ "([^"]*)")re");
        for (std::sregex_iterator it(part.begin(), part.end(), line), stop; it != stop; ++it)
            values[(*it)[1]] = (*it)[2];
        return values;
    }

    sim::PtySimulator sim;
};

TEST_F(HardwarePages, EveryDisplayShowsTheControllersAnswer) {
    // Each wait-until holds the script until the page's field has left its blank or initial value,
    // so the following listing shows answers, not placeholders; EXIT_PAGE closes About before
    // Hardware Status opens.
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait 1500\n"
            "menu main LOAD0_AboutFile\n"
            "wait-until page S_S_OU1_1 != \" \" 5000\n"
            "wait-until page V_S_OUO_0 != \" \" 5000\n"
            "wait-until page V_S_OUO_1 != \" \" 5000\n"
            "echo about\n"
            "controls page\n"
            "press page EXIT_PAGE\n"
            "menu main LOAD0_HardwareInfo\n"
            "wait-until page d$D_C101$0$2$_R0 != -1 5000\n"
            "wait-until page Y$D_C1_R2 != -1 5000\n"
            "wait-until page V_D_OUO_5 != 0 5000\n"
            "wait-until page V$S_OUT_CXB$_R0 != \"\" 5000\n"
            "wait 600\n"
            "echo status\n"
            "controls page\n"
            "quit\n");
    // Any occurrence of "error" anywhere in the output fails the test, whatever page produced it.
    EXPECT_EQ(out.find("error"), std::string::npos) << out;

    // The marker carries both newlines so it matches only the echoed line, not the word inside
    // other output.
    const auto about = valuesAfter(out, "\nabout\n");
    struct Case {
        const char* control;
        const char* value;
    };
    for (const Case& c : {Case{"V_S_OUO_0", "_SIM-5_4_1.0"},  // the identification
                          Case{"V_S_OUO_1", "Bench Source"},  // product 5 by its name
                          Case{"S_S_OU1_1", "450,530,625,850"}}) {
        // ASSERT rather than EXPECT so that at() below never throws for a control the listing
        // lacked.
        ASSERT_TRUE(about.count(c.control)) << c.control << "\n" << out;
        EXPECT_EQ(about.at(c.control), c.value) << c.control;
    }

    const auto status = valuesAfter(out, "\nstatus\n");
    // The listing writes carriage returns and line feeds as two-character escapes, hence the
    // doubled backslashes in the expected texts.
    for (const Case& c : {
             Case{"V_S_OUO_1", "Bench Source"},
             Case{"V_S_OUO_3", "1"},
             Case{"S_S_OU1_1", "450,530,625,850"},
             Case{"V_S_OUO_2",
                  " LED1: 450 nm, order 1\\r\\nLED2: 530 nm, order 1\\r\\nLED3: 625 nm, order "
                  "1\\r\\nLED4: 850 nm, order 1\\r\\n"},
             Case{"V$S_OUT_CXB$_R0", "DAC0=2048 DAC1=0 DAC2=0 DAC3=0\\r\\n"},
             Case{"V_D_OUO_5", "9"},
             Case{"C_D_OU1_1", "4"},
             Case{"Y$S_C1_M0", "1"},
             Case{"Y$D_C1_R2", "0"},
             Case{"d$S_C101$0$0$_R0", "1"},
             Case{"d$D_C101$0$2$_R0", "1"},
         }) {
        ASSERT_TRUE(status.count(c.control)) << c.control << "\n" << out;
        EXPECT_EQ(status.at(c.control), c.value) << c.control;
    }
}

}  // namespace
