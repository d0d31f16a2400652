// The LED panel when the operator picks another port (issue 25): the
// identification follow-up of the old port is not played on the new one,
// and the columns follow the new controller's channel count. The real port
// selector on the port panel, two simulated controllers on pseudo-terminals;
// what the engine posts to the main thread runs only when the test pumps, so
// "the follow-up still waits" is a state the test holds, not a race.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "leds/dinamic_ui.h"
#include "leds/leds.h"
#include "link/handover.h"
#include "link/port_combo.h"
#include "platform/clock.h"
#include "sim/pty_simulator.h"
#include "tests/engine/engine_test_support.h"

namespace hlc::leds::testing {
namespace {

using namespace std::chrono_literals;
using engine::testing::EngineTest;

sim::SimOptions withChannels(int channels) {
    sim::SimOptions o;
    o.controller.channels = channels;
    return o;
}

class LedsPortChange : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        installLeds();
        engine::installModuleHandOver([](engine::ModuleHandOver& h) {
            h.startThreads = [] { MainWorking_StartThreads(&MainWork); };
        });
        // The engine's side of a connection, as the program installs it.
        link::EngineHandOver e;
        e.start = [](int panel) {
            if (MainWork.stop.load()) MainWorking_WaitThreads(&MainWork);
            MainWork.identified.store(0);
            MainWork.startTime = hlc::platform::clock::now();
            MainWorking_InitAllControlsBegin(&MainWork.main, panel);
        };
        e.stop = [] { MainWorking_RequestStop(&MainWork); };
        e.markNotIdentified = [] { MainWork.identified.store(0); };
        link::setEngineHandOver(e);
        MainWork.gain = 3;
        MainWork.exposure = 5;
    }
    void TearDown() override {
        MainWorking_StopThreads(&MainWork);
        PortWork_Close(&PortWork);
        first.stop();
        second.stop();
        link::resetHandOver();
        EngineTest::TearDown();
    }
    // DINAMIC_LEDS.uir with its port panel, connected to COM1.
    int connect() {
        std::string error;
        EXPECT_TRUE(first.start(&error)) << error;
        EXPECT_TRUE(second.start(&error)) << error;
        setPort(1, first.path());
        setPort(2, second.path());
        setConfig("Section", "COM_Port", "1");
        const int panel = load("DINAMIC_LEDS.uir");
        MainWork.main.panel = panel;
        PortCombo_InitPanelUI(&PortComboWork, panel, ctrl(panel, "PORTCOMBOUI"));
        return panel;
    }
    // The operator picks COM<n> in the port list.
    void pickPort(int n) {
        const int list = PortComboWork.portList;
        ASSERT_GT(list, 0);
        ASSERT_EQ(ui::userSetValue(PortComboWork.portPanel, list, "COM" + std::to_string(n)), 0);
    }
    bool pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        return platform::testing::waitUntil(
            [&] {
                frontEnd.runPosted();
                return done();
            },
            timeout);
    }
    static std::size_t count(sim::PtySimulator& s, const std::string& line) {
        const auto all = s.traffic().received();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
    }
    // The follow-up on `s` ends with its second "V:1".
    bool followUpDone(sim::PtySimulator& s) {
        return pump([&] { return count(s, "V:1") >= 2; });
    }
    sim::PtySimulator first{withChannels(4)};
    sim::PtySimulator second{withChannels(2)};
};

// The first controller identified itself; before its follow-up ran, the
// operator picked another port. The follow-up is dropped: the new
// controller hears the handshake first and is identified by its own answer.
TEST_F(LedsPortChange, TheOldPortsFollowUpIsNotPlayedOnTheNewPort) {
    const int panel = connect();
    // Identified (the exposure goes out with it), follow-up queued, not run.
    ASSERT_TRUE(platform::testing::waitUntil([&] { return count(first, "E:15") > 0; }));
    EXPECT_EQ(count(first, "S:0"), 0u);
    pickPort(2);
    ASSERT_TRUE(followUpDone(second));
    const auto lines = second.traffic().received();
    const auto hello = std::find(lines.begin(), lines.end(), "V:0");
    ASSERT_NE(hello, lines.end());
    for (const char* followUp : {"S:0", "V:3", "V:1", "G:1,3"})
        EXPECT_EQ(std::find(lines.begin(), hello, followUp), hello) << followUp << " before V:0";
    // Played once, for the new controller's own identification.
    EXPECT_EQ(count(second, "S:0"), 1u);
    EXPECT_EQ(count(second, "G:1,3"), 1u);
    EXPECT_EQ(MainWork.channelCount.load(), 2);
    EXPECT_TRUE(frontEnd.messages().empty());  // no "No DAC"
    EXPECT_GT(ui::ctrlFromName(panel, "P_F_INW_1"), 0);
    // Nothing of the old follow-up went to the old port either.
    EXPECT_EQ(count(first, "S:0"), 0u);
}

// 4 channels, then a controller with 2: the columns of channels 3 and 4 are
// gone, no key reaches them, and the power line has two values.
TEST_F(LedsPortChange, ARebuildWithFewerChannelsRemovesTheColumnsThatNoLongerExist) {
    const int panel = connect();
    ASSERT_TRUE(followUpDone(first));
    ASSERT_GT(ui::ctrlFromName(panel, "1_P_F_INW_3"), 0);
    EXPECT_EQ(DinamicUI.count, 11);
    pickPort(2);
    ASSERT_TRUE(followUpDone(second));
    for (const char* gone : {"P_F_INW_2", "P_F_INW_3", "1_P_F_INW_2", "1_P_F_INW_3"})
        EXPECT_LE(ui::ctrlFromName(panel, gone), 0) << gone;
    EXPECT_EQ(DinamicUI.count, 7);
    EXPECT_EQ(ui::valueText(panel, ctrl(panel, "B_OUD_5")), "ON=1_P_F_INW_0;1_P_F_INW_1;;VA1=");
    // F4 belonged to channel 4: nothing answers it now, nothing is sent.
    ui::userKey(panel, 0, ui::fKey(4));
    ASSERT_EQ(ui::SetCtrlVal(panel, ctrl(panel, "P_F_INW_0"), 50.0), 0);
    ui::userKey(panel, 0, ui::fKey(1));
    ASSERT_TRUE(pump([&] { return count(second, "P:2048,0") > 0; }));
    for (const std::string& l : second.traffic().received()) {
        if (l.starts_with("P:")) {
            EXPECT_EQ(std::count(l.begin(), l.end(), ','), 1) << l;
        }
    }
}

// Back to four channels: the columns come back, in the same places.
TEST_F(LedsPortChange, ARebuildWithMoreChannelsAddsThemAgain) {
    const int panel = connect();
    ASSERT_TRUE(followUpDone(first));
    int left3 = 0;
    ui::GetCtrlAttribute(panel, ctrl(panel, "P_F_INW_3"), ui::Attr::Left, left3);
    pickPort(2);
    ASSERT_TRUE(followUpDone(second));
    pickPort(1);
    ASSERT_TRUE(pump([&] { return count(first, "V:1") >= 4; }));
    EXPECT_EQ(DinamicUI.count, 11);
    int left = 0;
    ui::GetCtrlAttribute(panel, ctrl(panel, "P_F_INW_3"), ui::Attr::Left, left);
    EXPECT_EQ(left, left3);
}

}  // namespace
}  // namespace hlc::leds::testing
