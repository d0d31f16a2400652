// A controller that reports what no panel can show, and work that fails in a
// way nobody planned for (issue 25): the program says so and still ends in
// order, so the light source hears "O:0" and then "I:".
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "platform/fault.h"
#include "platform/frontend.h"
#include "sim/pty_simulator.h"
#include "tests/app/program_fixture.h"

namespace fs = std::filesystem;
using namespace hlc;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Goodbye lines: "O:0" then "I:", once each, last.
void expectGoodbye(const std::vector<std::string>& lines) {
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "O:0");
    EXPECT_EQ(lines.back(), "I:");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "O:0"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "I:"), 1);
}

// The controller identifies itself with `identification`; everything else
// as the simulated controller answers it.
void identifyAs(sim::PtySimulator& controller, const std::string& identification) {
    controller.withModel([identification](sim::ControllerModel& m) {
        auto usual = m.handlerOf('V');
        m.setHandler('V',
                     [usual, identification](sim::ControllerModel& model, const sim::Command& c,
                                             std::vector<std::string>& replies) {
                         if (c.values.empty() || c.values[0] == 0)
                             replies.push_back(identification);
                         else if (usual)
                             usual(model, c, replies);
                     });
    });
}

// The real executable on the LED panel: a huge or a negative channel count
// from the controller is bounded when it is read, the build is refused with
// a message before anything is made, and the process ends normally.
TEST(ControllerFaults, AnImpossibleChannelCountIsRefusedAndTheLightIsSwitchedOff) {
    struct Case {
        const char* identification;
        const char* title;
        const char* text;
    } cases[] = {
        {"V_1_2147483647_x", "Too many channels", "reports more than 32 channels"},
        {"V_1_99999999999999_x", "Too many channels", "reports more than 32 channels"},
        {"V_1_33_x", "Too many channels", "reports more than 32 channels"},
        {"V_1_-5_x", "Error occured", "No DAC"},
    };
    const fs::path dir = fs::temp_directory_path() / ("hlc-faults-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identification);
        fs::remove_all(dir);
        fs::create_directories(dir);
        sim::PtySimulator controller{sim::SimOptions{}};
        std::string error;
        ASSERT_TRUE(controller.start(&error)) << error;
        identifyAs(controller, c.identification);
        std::ofstream(dir / "HLC_Config.ini")
            << "[Section]\nKey=DINAMIC_LEDS.uir\nCOM_Port=1\n[PORTS]\nCOM1=" << controller.path()
            << "\n";
        std::ofstream(dir / "in.txt") << "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
                                         "wait-dialog 5000\n"
                                         "answer\n"
                                         "wait 300\n"
                                         "controls main\n"
                                         "quit\n";
        const std::string cmd = std::string(HLC_BINARY_DIR) + "/hlc --headless --config-dir " +
                                dir.string() + " <" + (dir / "in.txt").string() + " >" +
                                (dir / "out.txt").string() + " 2>" + (dir / "err.txt").string();
        const int raw = std::system(cmd.c_str());
        controller.stop();
        const std::string out = slurp(dir / "out.txt");
        ASSERT_TRUE(WIFEXITED(raw)) << raw << slurp(dir / "err.txt");
        EXPECT_EQ(WEXITSTATUS(raw), 0) << slurp(dir / "err.txt");
        EXPECT_NE(out.find(std::string("message \"") + c.title + "\""), std::string::npos) << out;
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
        // No channel control was made.
        EXPECT_EQ(out.find("P_F_INW"), std::string::npos) << out;
        expectGoodbye(controller.traffic().received());
    }
    fs::remove_all(dir);
}

class FaultEnding : public app::testing::ProgramTest {
protected:
    void TearDown() override {
        controller.stop();
        engine::clearRestartRequest();
        ProgramTest::TearDown();
    }
    sim::PtySimulator controller{sim::SimOptions{}};
};

// Work on the main thread that throws (as the LED build did when it made two
// names per reported channel) no longer ends the process on the spot: the
// fault is reported, the program ends the way the Exit button ends it, the
// settings are saved, and the run ends with status 1.
TEST_F(FaultEnding, AThrowingDeferredCallEndsTheProgramInOrder) {
    std::string error;
    ASSERT_TRUE(controller.start(&error)) << error;
    // The controller's fifth status answer (about four seconds after the
    // connection) makes the program run a call that throws.
    controller.withModel([](sim::ControllerModel& m) {
        auto usual = m.handlerOf('D');
        m.setHandler('D', [usual, polls = 0](sim::ControllerModel& model, const sim::Command& c,
                                             std::vector<std::string>& replies) mutable {
            if (usual) usual(model, c, replies);
            if (++polls == 5)
                ui::postToMainThread([] { throw std::length_error("cannot create std::vector"); });
        });
    });
    writeConfig("[Section]\nKey=ZQDRV-4X-USB.uir\nCOM_Port=1\n[SAVE]\nG_D_INQ_1=2\n[PORTS]\nCOM1=" +
                controller.path() + "\n");
    int result = -1;
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait-until main D_S_OUT != \"\" 5000\n"
            "wait 1000\n"
            "set main G_D_INQ_1 X48\n"
            "wait 15000\n"
            "echo not-reached\n",
            &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out.find("not-reached"), std::string::npos) << out;
    EXPECT_GE(platform::faultCount(), 1);
    expectGoodbye(controller.traffic().received());
    EXPECT_NE(slurp(root / "HLC_Config.ini").find("G_D_INQ_1=5"), std::string::npos)
        << out << slurp(root / "HLC_Config.ini");
}

}  // namespace
