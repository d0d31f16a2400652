// A main panel and a page bound to the engine, their one-shot lines and a
// send pass, received by the simulated controller over a real
// pseudo-terminal: exactly these lines, in this order.
#include <chrono>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace hlc::engine::testing
