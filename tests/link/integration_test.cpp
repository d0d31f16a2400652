// The device link end to end against the simulated controller on a real
// pseudo-terminal: commands through PortWork, replies through BufWork, the
// exact traffic the controller saw, its fault modes, and its end pulled away
// while connected.
#include <gtest/gtest.h>

#include <future>

#include "link/port_status.h"
#include "sim/pty_simulator.h"
#include "tests/link/link_test_support.h"

namespace hlc::link::testing {
namespace {

using sim::FaultMode;

// Runs each test against a simulated controller on a pseudo-terminal, and points the panels
// directory at the source tree's panel files for the tests that load a panel.
class EndToEnd : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        ui::setPanelsDirectory(HLC_TEST_SOURCE_DIR "/../panels");
    }
    void TearDown() override {
        // The base teardown closes the link before the simulator stops, so the reader never sees
        // the controller's end vanish while the port is open and never reports it.
        LinkTest::TearDown();
        controller.stop();
        ui::setPanelsDirectory("");
    }
    // Starts the simulator, maps COM3 in the configuration to its terminal and opens that port;
    // PortWork_Init returns 1 on success.
    void connect() {
        std::string error;
        ASSERT_TRUE(controller.start(&error)) << error;
        setPort(3, controller.path());
        ASSERT_EQ(PortWork_Init(&PortWork, 3), 1);
    }
    std::vector<std::string> received() { return controller.traffic().received(); }

    // The options' three numbers and their version string reappear in the "V:0" reply,
    // "V0_SIM-5_4_1.0", that the exchanges below expect.
    sim::PtySimulator controller{sim::SimOptions{{4, 5, 1, "1.0"}}};
};

TEST_F(EndToEnd, CommandsAndRepliesTravelThroughChannelAndRing) {
    connect();
    struct Exchange {
        const char* command;
        int mode;
        std::string reply;
    } exchanges[] = {
        {"V:0", 1, "V0_SIM-5_4_1.0"},
        {"V:1", 1, "V15"},
        {"V:3", kWaitNone, "V31"},
        {"P:2048,1024,0,4095", 1, "P:2048,1024,0,4095"},
        {"O:1", 1, "O:1"},
        {"H", kWaitNone, "H50.01,25.01,0.00,100.00"},
        {"D\r\n", kWaitCountOnly, "D00015,00250,02048,01024,00000,04095"},
        {"S:0", 1, "SLED1,LED2,LED3,LED4"},
    };
    // Each command is written and its reply read from the ring before the next command goes out,
    // so a reply cannot be matched to the wrong command.
    for (const auto& e : exchanges) {
        // A count above 1 is expected here; in other tests writing "V:0" returns 4 (three
        // characters plus the newline), while writes after a lost connection return 1.
        EXPECT_GT(PortWork_Write(&PortWork, e.command, e.mode), 1) << e.command;
        EXPECT_EQ(nextLine(), e.reply) << e.command;
    }
    // The controller records "D\r\n" as "D\r": the line ends at the newline, and the carriage
    // return stays part of the command.
    EXPECT_EQ(received(), (std::vector<std::string>{"V:0", "V:1", "V:3", "P:2048,1024,0,4095",
                                                    "O:1", "H", "D\r", "S:0"}));
    // A line the controller sends unprompted, with no command before it, still lands in the ring
    // unchanged.
    controller.sendLine("Zoverheated");
    EXPECT_EQ(nextLine(), "Zoverheated");
}

TEST_F(EndToEnd, FaultModesArriveAsTheRingSeesThem) {
    connect();
    initRing(&BufWork, 1);
    BufWork.dumpFileName = dir.file("dump.csv");

    // The overlong reply comes back split in two lines: the first 254 characters ("V15" and 251
    // x's), then 46 more.
    controller.setFault(FaultMode::Overlong);
    PortWork_Write(&PortWork, "V:1", kWaitNone);
    EXPECT_EQ(nextLine(), "V15" + std::string(251, 'x'));
    EXPECT_EQ(nextLine(), std::string(46, 'x'));

    controller.setFault(FaultMode::NonLetter);
    PortWork_Write(&PortWork, "V:1", kWaitNone);
    // Waiting until the write position moves proves the reply reached the ring, so the empty read
    // that follows means the line was dropped and not merely late.
    ASSERT_TRUE(waitUntil([] { return BufWork.writePos.load() != BufWork.readPos.load(); }));
    EXPECT_EQ(nextLine(200), "");  // "0V15": a ring fault, reported
    EXPECT_TRUE(ringEmpty());

    controller.setFault(FaultMode::Silent);
    PortWork_Write(&PortWork, "V:1", kWaitNone);
    // The silent fault takes the command but answers nothing; three commands received means it got
    // this one before the fault is switched off.
    ASSERT_TRUE(controller.traffic().waitForReceived(3, std::chrono::seconds(10)));
    controller.setFault(FaultMode::None);
    PortWork_Write(&PortWork, "V:3", kWaitNone);
    EXPECT_EQ(nextLine(), "V31");  // the silent one never answered

    // Across the three faults exactly one message reaches the error list hook, and it begins with
    // the prefix checked below.
    auto errors = hooks.read([](HookLog& l) { return l.errors; });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("500,3-", 0), 0u) << errors[0];
}

TEST_F(EndToEnd, GarbageBytesAreStoredWithBitSevenCleared) {
    connect();
    // With the garbage fault, junk bytes come before the reply on the same line.
    controller.setFault(FaultMode::Garbage);
    PortWork_Write(&PortWork, "V:1", kWaitNone);
    ASSERT_TRUE(controller.traffic().waitForReceived(1, std::chrono::seconds(10)));
    // Whatever the junk, every stored byte has bit 7 clear and the line ends
    // with the reply.
    ASSERT_TRUE(waitUntil([] { return BufWork.writePos.load() != 0; }));
    // The ring stores a length byte ahead of each line's bytes; this line holds at least the junk
    // plus the three characters of "V15".
    const int length = BufWork.data[0];
    ASSERT_GE(length, sim::kGarbageLength + 3);
    for (int i = 1; i <= length; ++i) EXPECT_EQ(BufWork.data[i] & 0x80, 0) << i;
    // The last three stored bytes, at offsets length-2 through length, must be the reply itself.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(BufWork.data) + 1 + length - 3, 3), "V15");
}

TEST_F(EndToEnd, LineTestLoopSweepsUpAndDown) {
    connect();
    // The controller stays silent, so only the commands the loop sends and the lines it writes are
    // checked.
    controller.setFault(FaultMode::Silent);
    const int panel = ui::NewPanel(0, "Debug", 0, 0, 300, 400);
    const int box = ui::NewCtrl(panel, ui::CtrlKind::TextBox, "out", 0, 0, ui::DataType::String);
    LineTestRecord record;
    // Mode 4 is set on a record tied to a fresh panel and text box, and the loop writes one line
    // into that box per command.
    SetModeWork(&record, 4, panel, box);
    EXPECT_EQ(record.mode, 4);
    RunLoop(&record);
    // The loop sends 52 commands counting up from 0 to 1020 and 51 counting down from 1000 to 0,
    // 103 in all, each 20 apart.
    ASSERT_TRUE(controller.traffic().waitForReceived(103, std::chrono::seconds(20)));
    std::vector<std::string> expected;
    for (int v = 0; v <= 1020; v += 20) expected.push_back("M:" + std::to_string(v));
    for (int v = 1000; v >= 0; v -= 20) expected.push_back("M:" + std::to_string(v));
    EXPECT_EQ(received(), expected);
    int lines = 0;
    ui::GetNumTextBoxLines(panel, box, lines);
    EXPECT_EQ(lines, 103);
    std::string last;
    // Index 102 is the last of the 103 lines, the one for the final "M:0".
    ui::GetTextBoxLine(panel, box, 102, last);
    EXPECT_NE(last.find("  , M:0 "), std::string::npos) << last;
}

TEST_F(EndToEnd, CloseReturnsWhileTheControllerFloods) {
    connect();
    // Under the flood fault the controller keeps sending lines; a first non-empty read shows the
    // flood has reached the ring before the close is tried.
    controller.setFault(FaultMode::Flood);
    ASSERT_FALSE(nextLine().empty());
    // Close runs on its own thread so the test can check that it returns within 20 seconds while
    // lines keep arriving.
    auto closed = std::async(std::launch::async, [] { return PortWork_Close(&PortWork); });
    ASSERT_EQ(closed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_GT(controller.floodLinesSent(), 0u);
}

TEST_F(EndToEnd, PulledAwayControllerIsReportedAndNothingHangs) {
    // The port is opened the way start-up opens it: COM_Port 3 is saved and the product panel is
    // attached, so the port combo and its status take part when the controller goes away.
    std::string error;
    ASSERT_TRUE(controller.start(&error)) << error;
    setPort(3, controller.path());
    setConfig("Section", "COM_Port", "3");
    // The panel file's exit callback name is bound to the real handler before the panel loads.
    ui::registerCallbackName("ExitCallBak", &PortCombo_ExitCallBak);
    const int main = ui::LoadPanel(0, "GetProduct.uir", 1);
    ASSERT_GT(main, 0) << ui::lastError();
    PortCombo_InitPanelUI(&PortComboWork, main, ui::ctrlFromName(main, "PORTCOMBOUI"));
    ASSERT_EQ(PortWork.port.load(), 3);
    PortWork_Write(&PortWork, "V:0", 1);
    EXPECT_EQ(nextLine(), "V0_SIM-5_4_1.0");
    PortComboWork.SetColorPort(&PortComboWork, kColorGreen, 0);  // as the identification does

    // After the drop, the reader sets the port to -1, reports the loss once through the error list
    // hook, stops the engine and writes "Fail connect" in the failed style.
    controller.dropConnection();
    ASSERT_TRUE(waitUntil([] { return PortWork.port.load() == -1; }));
    // The status is the reader's last step.
    ASSERT_TRUE(waitUntil([] {
        return ui::valueText(PortComboWork.portPanel, PortComboWork.statusText) == "Fail connect";
    }));
    auto errors = hooks.read([](HookLog& l) { return l.errors; });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Connection lost: COM3 (" + controller.path() + ")");
    EXPECT_EQ(ui::valueText(PortComboWork.portPanel, PortComboWork.statusText), "Fail connect");
    int colour = 0;
    ui::GetCtrlAttribute(PortComboWork.portPanel, PortComboWork.statusText, ui::Attr::BackColor,
                         colour);
    EXPECT_EQ(colour, statusStyle(StatusState::Failed).background);
    EXPECT_GE(hooks.read([](HookLog& l) { return l.engineStops; }), 1);

    // Writing, waiting and closing all return.
    auto rest = std::async(std::launch::async, [] {
        // After the loss every call must return instead of blocking on the vanished terminal; the
        // write, the write that waits and the close each return 1 here.
        int a = PortWork_Write(&PortWork, "O:0", kWaitNone);
        int b = PortWork_Write(&PortWork, "I:", 1);
        int c = PortWork_Close(&PortWork);
        StatusWriteFinish();
        return a == 1 && b == 1 && c == 1;
    });
    ASSERT_EQ(rest.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(rest.get());
}

}  // namespace
}  // namespace hlc::link::testing
