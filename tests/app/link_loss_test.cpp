// After the link to the controller is lost (issue 25): the controls that
// show or drive the controller's state are dimmed while no controller is
// identified, so nobody reads a stale value as the truth and no key toggles
// a button that sends nothing; the status says why in its tool tip; the
// next controller's identification brings them back. The whole program
// in-process on the headless front-end, the simulated controllers on
// pseudo-terminals, the first one pulling its cable when it is told to
// light a channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/two_controllers.h"

using namespace hlc;

namespace {

class LinkLoss : public app::testing::TwoControllerTest {
protected:
    void SetUp() override {
        TwoControllerTest::SetUp();
        sim::PtySimulator* cable = &first;
        first.withModel([cable](sim::ControllerModel& m) {
            auto usual = m.handlerOf('P');
            m.setHandler('P', [usual, cable](sim::ControllerModel& model, const sim::Command& c,
                                             std::vector<std::string>& replies) {
                if (usual) usual(model, c, replies);
                cable->dropConnection();
            });
        });
    }
};

TEST_F(LinkLoss, ControlsAreDimmedUntilAControllerAnswersAgain) {
    const char* controls[] = {"1_P_F_INW_0", "P_F_INW_0", "B_OTH_5_1", "D_S_OUT_0",
                              "D_D_OUT_1",   "Y_D_OUT_0", "G_D_INQ_1"};
    std::string dimmedQuery;
    for (const char* c : controls) dimmedQuery += std::string("get main ") + c + " dimmed\n";
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait-until main D_S_OUT != \"\" 5000\n"
            "wait 500\n"
            "echo connected\n" +
            dimmedQuery +
            "key main 0 F1\n"
            "wait 1500\n"
            "echo lost\n" +
            dimmedQuery +
            "key main 0 F1\n"
            "get main 1_P_F_INW_0\n"
            "get COMCombo.uir CONNECT_STATUS tool_tip\n"
            "set COMCombo.uir PORTCOMBO COM2\n"
            "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait 1000\n"
            "echo again\n" +
            dimmedQuery + "get COMCombo.uir CONNECT_STATUS tool_tip\nquit\n");
    auto section = [&](const std::string& from, std::size_t lines) {
        std::size_t at = out.find(from + "\n");
        if (at == std::string::npos) return std::string();
        at += from.size() + 1;
        std::size_t end = at;
        for (std::size_t i = 0; i < lines && end != std::string::npos; ++i)
            end = out.find('\n', end) + 1;
        return out.substr(at, end - at);
    };
    std::string allOn, allOff;
    for (std::size_t i = 0; i < std::size(controls); ++i) {
        allOn += "attr dimmed \"1\"\n";
        allOff += "attr dimmed \"0\"\n";
    }
    EXPECT_EQ(section("connected", std::size(controls)), allOff) << out;
    EXPECT_EQ(section("lost", std::size(controls)), allOn) << out;
    // F1 lit channel 1 before the loss; afterwards it toggles nothing.
    const std::string after = out.substr(out.find("lost\n"));
    EXPECT_NE(after.find("value \"1\"\nattr tool_tip \"Connection lost: COM1"), std::string::npos)
        << out;
    EXPECT_EQ(section("again", std::size(controls)), allOff) << out;
    EXPECT_NE(out.find("again\n" + allOff + "attr tool_tip \"\""), std::string::npos) << out;
}

}  // namespace
