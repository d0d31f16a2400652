// A main panel and a page bound to the engine, their one-shot lines and a
// send pass, received by the simulated controller over a real
// pseudo-terminal: exactly these lines, in this order.
#include <chrono>
#include <string>
#include <vector>

#include "link/cyclic_buf.h"
#include "sim/pty_simulator.h"
#include "tests/engine/engine_test_support.h"

namespace hlc::engine::testing {
namespace {

using ::testing::ElementsAre;

class SimulatorPass : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
        setPort(1, sim.path());
        ASSERT_EQ(PortWork_Init(&PortWork, 1), 1);
    }
    void TearDown() override {
        PortWork_Close(&PortWork);
        sim.stop();
        EngineTest::TearDown();
    }
    std::vector<std::string> received(std::size_t count) {
        EXPECT_TRUE(sim.traffic().waitForReceived(count, std::chrono::seconds(5)))
            << sim.traffic().receivedCount();
        return sim.traffic().received();
    }
    // The reply lines the reader stored, taken out of the ring in order until
    // one starts with `letter` (or the time ran out), as the reply thread
    // would take them.
    std::vector<std::string> storedUntil(char letter) {
        std::vector<std::string> lines;
        char line[link::kReplyLineBufferSize];
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            link::waitForUnread(&BufWork, 50, nullptr);
            const int n = CYCLIC_Read(&BufWork, line, sizeof line);
            if (n <= 0) continue;
            lines.emplace_back(line);
            if (line[0] == letter) break;
        }
        return lines;
    }
    void handle(const std::vector<std::string>& lines) {
        for (const std::string& l : lines) MainWorking_HandleReplyLine(&MainWork, l.c_str());
    }
    std::string label(int panel, const std::string& name) {
        std::string t;
        ui::GetCtrlAttribute(panel, ctrl(panel, name), ui::Attr::Label, t);
        return t;
    }
    sim::PtySimulator sim;
};

TEST_F(SimulatorPass, BindingAndOnePassWriteTheExpectedLines) {
    const int main = load("ZQDRV-4X-USB.uir");
    setValue(main, "G_D_INQ_0", 1);
    setValue(main, "G_D_INQ_1", 4);
    bindMain(main);

    const int page = load("ScanFile.uir");
    // Numerics take values; rings are set by index and send their items' values.
    setValue(page, "E_D_INQ_0", 5);
    ui::SetCtrlIndex(page, ctrl(page, "E_D_INQ_1"), 2);
    setValue(page, "E_D_INQ_2", 7);
    ui::SetCtrlIndex(page, ctrl(page, "E_D_INQ_3"), 4);
    ui::SetCtrlIndex(page, ctrl(page, "S_D_INQ"), 2);
    PageOwner owner;
    MainWorking_InitOtherPanel(&MainWork, &owner, page);  // "E_D_ONE1" goes out now
    ASSERT_THAT(received(1), ElementsAre("E:,5,3,7,4"));

    commit(main, "G_D_INQ_0");
    ASSERT_EQ(MainWorking_AddToBuf(&MainWork.page, "S_D_INQ", 0), 1);
    EXPECT_EQ(MainWork.page.changed.load(), 1);
    MainWorking_SendInComands(&MainWork);
    EXPECT_THAT(received(5), ElementsAre("E:,5,3,7,4", "G:1,4", "Y:0", "Y:0", "S:3"));
    // Nothing else follows.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(sim.traffic().receivedCount(), 5u);
}

// About Hardware asks for the wavelengths ("S:2") when it opens; closed
// before the answer is handled, the answer must not rename the LED channels.
TEST_F(SimulatorPass, AWavelengthAnswerAfterItsPageClosedKeepsTheChannelNames) {
    const int main = build({{"P_F_IN0_0", ui::CtrlKind::Numeric, ui::DataType::Float, 0, "", 100},
                            {"P_F_IN0_1", ui::CtrlKind::Numeric, ui::DataType::Float, 0, "", 100}});
    bindMain(main);
    MainWork.identified.store(1);
    MainWork.channelCount.store(2);
    // The names, asked for as after the LED build.
    ASSERT_GT(PortWork_Write(&PortWork, "S:0", 1), 0);
    handle(storedUntil('S'));
    ASSERT_EQ(label(main, "P_F_IN0_0"), "LED1");
    ASSERT_EQ(label(main, "P_F_IN0_1"), "LED2");

    const int page = load("HardwareInfo.uir");
    PageOwner owner;
    MainWorking_InitOtherPanel(&MainWork, &owner, page);
    B_working_SendOne(&MainWork.page.script, &MainWork.page);
    const std::vector<std::string> late = storedUntil('S');
    ASSERT_FALSE(late.empty());
    ASSERT_EQ(late.back(), "S450,530,625,850");
    MainWorking_CloseOtherPanel(&MainWork);
    handle(late);
    EXPECT_EQ(label(main, "P_F_IN0_0"), "LED1");
    EXPECT_EQ(label(main, "P_F_IN0_1"), "LED2");

    // A rename afterwards still names them.
    frontEnd.answerPromptWith(std::string("Blue"));
    ASSERT_EQ(MainWorking_LoadFromMenu(0, "MAIN_LED_NAME"), 0);
    std::vector<std::string> names;
    while (names.empty() || names.back().rfind("SBlue", 0) != 0) {
        const std::vector<std::string> more = storedUntil('S');
        ASSERT_FALSE(more.empty());
        names.insert(names.end(), more.begin(), more.end());
    }
    handle(names);
    EXPECT_EQ(label(main, "P_F_IN0_0"), "Blue1");
    EXPECT_EQ(label(main, "P_F_IN0_1"), "Blue2");
}

}  // namespace
}  // namespace hlc::engine::testing
