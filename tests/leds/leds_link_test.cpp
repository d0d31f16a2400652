// The LED panel against the simulated controller on a real pseudo-terminal:
// the identification follow-up, "On All"/"Off All", the function keys, the
// power range switch and the LED name; and the rebinding faults that left a
// lit panel deaf (issue 13, faults 12 to 14).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "leds/dinamic_ui.h"
#include "leds/leds.h"
#include "sim/pty_simulator.h"
#include "tests/engine/engine_test_support.h"

namespace hlc::leds::testing {
namespace {

using namespace std::chrono_literals;
using engine::testing::EngineTest;
using K = ui::CtrlKind;
using T = ui::DataType;

class LedsOnTheWire : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        installLeds();
        engine::installModuleHandOver([](engine::ModuleHandOver& h) {
            h.startThreads = [] { MainWorking_StartThreads(&MainWork); };
        });
        MainWork.gain = 3;
        MainWork.exposure = 5;
    }
    void TearDown() override {
        MainWorking_StopThreads(&MainWork);
        PortWork_Close(&PortWork);
        sim.stop();
        EngineTest::TearDown();
    }
    // Connects DINAMIC_LEDS.uir and runs until the columns are built.
    int connectLedPanel() {
        std::string error;
        EXPECT_TRUE(sim.start(&error)) << error;
        setPort(1, sim.path());
        EXPECT_EQ(PortWork_Init(&PortWork, 1), 1);
        const int panel = load("DINAMIC_LEDS.uir");
        MainWork.startTime = hlc::platform::clock::now();
        MainWorking_InitAllControlsBegin(&MainWork.main, panel);
        EXPECT_TRUE(pump([&] { return ui::ctrlFromName(panel, "B_OUD_5") > 0; }));
        // The follow-up ends with the second "V:1".
        EXPECT_TRUE(pump([&] { return count("V:1") >= 2; }));
        return panel;
    }
    // Runs what the engine posts to the main thread until done.
    bool pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        return platform::testing::waitUntil(
            [&] {
                frontEnd.runPosted();
                return done();
            },
            timeout);
    }
    std::size_t count(const std::string& line) {
        const auto all = sim.traffic().received();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
    }
    bool received(const std::string& line) {
        return pump([&] { return count(line) > 0; });
    }
    std::string label(int panel, const std::string& name) {
        std::string v;
        ui::GetCtrlAttribute(panel, ctrl(panel, name), ui::Attr::Label, v);
        return v;
    }
    double maximum(int panel, const std::string& name) {
        double v = 0;
        ui::GetCtrlAttribute(panel, ctrl(panel, name), ui::Attr::MaxValue, v);
        return v;
    }
    sim::PtySimulator sim;
};

TEST_F(LedsOnTheWire, IdentificationBuildsTheColumnsThenAsksInOrder) {
    const int panel = connectLedPanel();
    auto lines = sim.traffic().received();
    // Everything the follow-up sends, in its order, after the exposure.
    const std::vector<std::string> expected = {"E:15", "S:0", "V:3", "V:1", "G:1,3", "V:1"};
    auto from = std::find(lines.begin(), lines.end(), "E:15");
    ASSERT_NE(from, lines.end());
    std::vector<std::string> followUp;
    for (auto it = from; it != lines.end() && followUp.size() < expected.size(); ++it)
        if (*it != "D\r" && *it != "H") followUp.push_back(*it);
    EXPECT_EQ(followUp, expected);
    EXPECT_EQ(DinamicUI.count, 11);
    // The "S" answer relabelled the sliders.
    EXPECT_TRUE(pump([&] { return label(panel, "P_F_INW_0") == "LED1"; }));
    EXPECT_EQ(label(panel, "P_F_INW_3"), "LED4");
}

TEST_F(LedsOnTheWire, OnAllFunctionKeysAndOffAllSendThePowerLine) {
    const int panel = connectLedPanel();
    setValue(panel, "P_F_INW_0", 50);
    setValue(panel, "P_F_INW_1", 25);
    ASSERT_EQ(ui::userPress(panel, ctrl(panel, "B_OTH_5_1")), 0);
    // 50 % and 25 % of 4095, rounded; the unlit channels at 0 power send 0.
    ASSERT_TRUE(received("P:2048,1024,0,0"));
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(ui::valueText(panel, ctrl(panel, "1_P_F_INW_" + std::to_string(j))), "1");
    // F1 switches channel 0 off.
    ui::userKey(panel, 0, ui::fKey(1));
    EXPECT_EQ(ui::valueText(panel, ctrl(panel, "1_P_F_INW_0")), "0");
    ASSERT_TRUE(received("P:0,1024,0,0"));
    ASSERT_EQ(ui::userPress(panel, ctrl(panel, "B_OTH_5_0")), 0);
    ASSERT_TRUE(received("P:0,0,0,0"));
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(ui::valueText(panel, ctrl(panel, "1_P_F_INW_" + std::to_string(j))), "0");
    // The controller follows: its readings show what was lit.
    EXPECT_EQ(sim.withModel([](sim::ControllerModel& m) { return m.powerReadings(); }),
              "H0.00,0.00,0.00,0.00");
}

TEST_F(LedsOnTheWire, PowerRangeSwitchGoesTo4095AndBackProportionally) {
    const int panel = connectLedPanel();
    setValue(panel, "P_F_INW_0", 50);
    setValue(panel, "P_F_INW_1", 25);
    setValue(panel, "P_F_INW_2", 100);
    auto tip = [&](const std::string& name) {
        std::string t;
        ui::GetCtrlAttribute(panel, ctrl(panel, name), ui::Attr::ToolTip, t);
        return t;
    };
    // The unit is said where the value is set, and follows the range.
    EXPECT_NE(tip("P_F_INW_0").find("%"), std::string::npos) << tip("P_F_INW_0");
    EXPECT_EQ(MainWorking_LoadFromMenu(0, "MAIN_PWR_RND"), 1);
    EXPECT_EQ(maximum(panel, "P_F_INW_3"), 4095.0);
    for (int j = 0; j < 4; ++j) {
        const std::string t = tip("P_F_INW_" + std::to_string(j));
        EXPECT_NE(t.find("DAC counts (0 to 4095)"), std::string::npos) << t;
    }
    const std::vector<std::string> wide = {"2048", "1024", "4095", "0"};
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(ui::valueText(panel, ctrl(panel, "P_F_INW_" + std::to_string(j))), wide[j]);
    // With a maximum of 4095 the values go out unscaled.
    ASSERT_EQ(ui::userPress(panel, ctrl(panel, "B_OTH_5_1")), 0);
    ASSERT_TRUE(received("P:2048,1024,4095,0"));
    EXPECT_EQ(MainWorking_LoadFromMenu(0, "MAIN_PWR_RND"), 0);
    EXPECT_EQ(maximum(panel, "P_F_INW_0"), 100.0);
    EXPECT_NE(tip("P_F_INW_2").find("% (0 to 100)"), std::string::npos) << tip("P_F_INW_2");
    const std::vector<std::string> back = {"50", "25", "100", "0"};
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(ui::valueText(panel, ctrl(panel, "P_F_INW_" + std::to_string(j))), back[j]);
    // Shutting down: nothing changes.
    MainWork.stop.store(1);
    EXPECT_EQ(MainWorking_LoadFromMenu(0, "MAIN_PWR_RND"), -1);
    EXPECT_EQ(maximum(panel, "P_F_INW_0"), 100.0);
}

TEST_F(LedsOnTheWire, LedNameRenamesTheChannelsAndQuickModeToggles) {
    const int panel = connectLedPanel();
    frontEnd.answerPromptWith(std::nullopt);
    sim.traffic().clear();
    EXPECT_EQ(MainWorking_LoadFromMenu(0, "MAIN_LED_NAME"), 0);
    EXPECT_EQ(frontEnd.prompts(), std::vector<std::string>{"Name LED"});
    // A line end typed into the name must not become a second command.
    frontEnd.answerPromptWith(std::string("Blue\nO:1"));
    EXPECT_EQ(MainWorking_LoadFromMenu(0, "MAIN_LED_NAME"), 0);
    ASSERT_TRUE(received("S:0"));
    const auto lines = sim.traffic().received();
    auto name = std::find(lines.begin(), lines.end(), "S:1,BlueO:1");
    ASSERT_NE(name, lines.end());
    EXPECT_EQ(*(name + 1), "S:0");
    EXPECT_EQ(count("O:1"), 0u);
    EXPECT_TRUE(pump([&] { return label(panel, "P_F_INW_1") == "BlueO:12"; }));

    EXPECT_EQ(MainWorking_LoadFromMenu(0, "MAIN_QUICK_ONOF"), 1);
    EXPECT_EQ(WritePortCritical.inUse.load(), 1);
    EXPECT_EQ(MainWorking_LoadFromMenu(0, "MAIN_QUICK_ONOF"), 0);
    EXPECT_EQ(WritePortCritical.inUse.load(), 0);
    EXPECT_EQ(MainWorking_LoadFromMenu(0, "MAIN_NOTHING"), 0);
}

// Issue 13, fault 9: each "BX" line used to put a sleeping task on the pool,
// a thread each at the line rate.
TEST_F(LedsOnTheWire, AFloodOfLedButtonRemindersLeavesTheThreadCountFlat) {
    int dialogs = 0;
    engine::installModuleHandOver(
        [&](engine::ModuleHandOver& h) { h.ledCloseDialog = [&](int) { ++dialogs; }; });
    connectLedPanel();
    auto threads = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e :
             std::filesystem::directory_iterator("/proc/self/task"))
            ++n;
        return n;
    };
    const std::size_t before = threads();
    std::string flood;
    for (int i = 0; i < 2000; ++i) flood += "BX\r";
    sim.sendBytes(flood);
    ASSERT_TRUE(pump([&] { return dialogs >= 1 && MainWorking_PendingDeferredActions() == 0; }));
    EXPECT_LE(threads(), before + 1);  // at most the timer thread, once
    EXPECT_LE(dialogs, 20);            // one per waiting period, not one per line
}

// Issue 13, faults 12 and 13: a panel bound again (the LED columns, a port
// change) must keep sending with its switch ON and keep its power readings.
TEST_F(LedsOnTheWire, RebindingKeepsTheMasterSwitchAndThePowerReadings) {
    const int panel =
        build({{"2_ALL", K::Switch, T::Int, 0}, {"P_F_INW_0", K::Numeric, T::Float, 10, "", 100}});
    bindMain(panel);
    EXPECT_EQ(MainWork.allIn.load(), 0);
    ASSERT_EQ(ui::userPress(panel, ctrl(panel, "2_ALL")), 0);
    EXPECT_EQ(MainWork.allIn.load(), 1);
    bindMain(panel);
    EXPECT_EQ(MainWork.allIn.load(), 1);
    ASSERT_EQ(ui::userPress(panel, ctrl(panel, "2_ALL")), 0);
    EXPECT_EQ(MainWork.allIn.load(), 0);
    int dimmed = 0;
    ui::GetCtrlAttribute(panel, ctrl(panel, "P_F_INW_0"), ui::Attr::Dimmed, dimmed);
    EXPECT_EQ(dimmed, 1);

    // A page's switch is honoured too.
    const int page = build({{"2_ALL", K::Switch, T::Int, 0}, {"Q_D_IN0_0", K::Numeric, T::Int, 1}});
    PageOwner owner;
    MainWorking_InitOtherPanel(&MainWork, &owner, page);
    ASSERT_EQ(ui::userPress(page, ctrl(page, "2_ALL")), 0);
    EXPECT_EQ(MainWork.allIn.load(), 1);
    ui::GetCtrlAttribute(page, ctrl(page, "Q_D_IN0_0"), ui::Attr::Dimmed, dimmed);
    EXPECT_EQ(dimmed, 0);
    MainWorking_CloseOtherPanel(&MainWork);

    // Power readings: registered by "V1", cleared by a binding, registered
    // again by the next "V1".
    const int device = load("ZQDRV-4X-USB.uir");
    bindMain(device);
    MainWork.identified.store(1);
    MainWork.allIn.store(1);
    MainWork.hardwareFlag.store(1);
    auto hasReadings = [] {
        for (int i = 0; i < MainWork.main.inquiryCount; ++i)
            if (MainWork.main.inquiries[i].letter == 'H' &&
                MainWork.main.inquiries[i].period == 1000)
                return true;
        return false;
    };
    MainWorking_HandleReplyLine(&MainWork, "V15");
    EXPECT_TRUE(hasReadings());
    bindMain(device);
    EXPECT_FALSE(hasReadings());
    MainWorking_HandleReplyLine(&MainWork, "V15");
    EXPECT_TRUE(hasReadings());
    EXPECT_EQ(MainWork.productNumber.load(), 5);
}

// Issue 13, fault 14: binding a pop-up took the page's mark, so the page's
// one-time scripts never went out.
TEST_F(LedsOnTheWire, APopUpDoesNotTakeThePagesJustBoundMark) {
    const int page = load("HardwareInfo.uir");
    PageOwner owner;
    MainWorking_InitOtherPanel(&MainWork, &owner, page);
    ASSERT_TRUE(MainWorking_IsJustBound(&MainWork, &MainWork.page));
    PanelWork popup;
    popup.owner = &MainWork;
    const int dialog = load("DialogLEDClose.uir");
    popup.panel = dialog;
    MainWorking_InitAllControls(&popup, dialog, nullptr);
    EXPECT_TRUE(MainWorking_IsJustBound(&MainWork, &MainWork.page));
    EXPECT_TRUE(MainWorking_IsJustBound(&MainWork, &popup));
    EXPECT_EQ(MainWorking_JustBound(&MainWork), &MainWork.page);  // the older first
    MainWorking_ClearJustBound(&MainWork, &popup);
    MainWorking_CloseOtherPanel(&MainWork);
    EXPECT_EQ(MainWorking_JustBound(&MainWork), nullptr);
}

}  // namespace
}  // namespace hlc::leds::testing
