// A cable pulled and put back in: the program says it waits for the port,
// opens the same device when it is back under its stable name, runs the
// handshake again and says so; the reconnect itself switches nothing on.
// The whole program in-process on the headless front-end; the simulated
// controller behind a symbolic link (the stable name) pulls its cable when
// it is first told to light a channel and comes back under the same name.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "sim/pty_simulator.h"
#include "tests/app/program_fixture.h"

using namespace hlc;

namespace {

class Replug : public app::testing::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        sim::SimOptions o;
        o.linkPath = (root / "ttyCONTROLLER").string();
        o.replugAfterMs = 800;
        sim = std::make_unique<sim::PtySimulator>(o);
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
        sim::PtySimulator* cable = sim.get();
        auto pulled = std::make_shared<std::atomic<bool>>(false);
        auto lit = litOnly;
        sim->withModel([cable, pulled, lit](sim::ControllerModel& m) {
            auto usual = m.handlerOf('P');
            m.setHandler(
                'P', [usual, cable, pulled, lit](sim::ControllerModel& model, const sim::Command& c,
                                                 std::vector<std::string>& replies) {
                    if (usual) usual(model, c, replies);
                    const bool anyPower =
                        std::any_of(c.values.begin(), c.values.end(), [](long v) { return v > 0; });
                    if ((anyPower || !lit->load()) && !pulled->exchange(true))
                        cable->dropConnection();
                });
        });
        writeConfig("[Section]\nKey=ZQDRV-4X-USB.uir\nCOM_Port=1\n[PORTS]\nCOM1=" + o.linkPath +
                    "\n");
    }
    void TearDown() override {
        sim->stop();
        ProgramTest::TearDown();
    }
    std::unique_ptr<sim::PtySimulator> sim;
    // Pulled at the first power line that lights something (else at the first).
    std::shared_ptr<std::atomic<bool>> litOnly = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(Replug, TheSameDeviceIsOpenedAgainWhenItComesBack) {
    const std::string firstTerminal = sim->path();
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait-until main D_S_OUT != \"\" 5000\n"
            "key main 0 F1\n"
            "wait-until COMCombo.uir CONNECT_STATUS ~ \"waiting for COM1\" 5000\n"
            "get COMCombo.uir CONNECT_STATUS\n"
            "echo lost\n"
            // Connected again, and the error list holds a second message: the
            // reconnect (a status that is not connected never shows the count).
            "wait-until COMCombo.uir CONNECT_STATUS = \"2 controller messages \u2014 press F11\" "
            "10000\n"
            "echo back\n"
            "wait 1000\n"
            "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_NE(out.find("value \"Connection lost \u2014 waiting for COM1\""), std::string::npos)
        << out;
    ASSERT_NE(out.find("back\n"), std::string::npos) << out;
    EXPECT_EQ(sim->replugs(), 1);

    // The handshake went out on the new terminal; from then on the program
    // asked and listened, and sent no power or switch line of its own.
    const std::vector<std::string> lines = sim->traffic().received();
    std::size_t handshakes = 0, afterReplug = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "V:0" && ++handshakes == 2) afterReplug = i;
    ASSERT_EQ(handshakes, 2u) << "received: " << lines.size();
    for (std::size_t i = afterReplug; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_FALSE(lines[i].starts_with("P:") || lines[i].starts_with("O:1"));
    }
}

// The controller keeps its light while its adapter is out, and the panel
// found again shows it: the slider set before the pull is where it was (the
// rebuild after the identification resets only sliders it makes anew), and
// nothing is sent to make it so.
TEST_F(Replug, TheSlidersShowThePowersTheControllerKept) {
    litOnly->store(true);
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait-until main D_S_OUT != \"\" 5000\n"
            "key main 0 F1\n"
            "set main P_F_INW_0 40\n"
            "wait-until COMCombo.uir CONNECT_STATUS ~ \"waiting for COM1\" 5000\n"
            "wait-until COMCombo.uir CONNECT_STATUS = \"2 controller messages \u2014 press F11\" "
            "10000\n"
            "wait 1000\n"
            "echo back\n"
            "get main P_F_INW_0\n"
            "get main P_F_INW_1\n"
            "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    ASSERT_NE(out.find("back\n"), std::string::npos) << out;
    const std::string back = out.substr(out.find("back\n"));
    EXPECT_NE(back.find("value \"40\"\nvalue \"0\"\n"), std::string::npos) << back;
    const int kept = sim->withModel([](sim::ControllerModel& m) { return m.powers.at(0); });
    EXPECT_EQ(kept, 1638);  // 40 % of full scale, as set before the pull
    const std::vector<std::string> lines = sim->traffic().received();
    // The slider's line, the one that lit the channel; none after the pull.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("P:"); }),
              1);
}

}  // namespace
