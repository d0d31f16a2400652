// The stage's replies handed to the run: only a line of the awaited letter
// wakes it, only while it waits, cut to the reply buffer; the move's text;
// over the real serial channel with the test as the stage.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "link/cyclic_buf.h"
#include "link/port_work.h"
#include "platform/threads.h"
#include "scan/scan.h"
#include "tests/link/link_test_support.h"
#include "tests/support/post_queue.h"

namespace hlc::scan {
namespace {

using link::testing::LinkTest;
using link::testing::RawPty;

class ScanReplies : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        resetScan();
        ui::setFrontEnd(&fe);
        platform::markMainThread();
        EventWorkingCreateEvent(&ScanPlot.event, kEventName);
        std::lock_guard<std::mutex> g(ScanPlot.replyLock);
        ScanPlot.replyCapacity = kReplyCapacity;
        ScanPlot.replyBuffer = new char[kReplyCapacity]();
    }
    void TearDown() override {
        resetScan();
        ui::setFrontEnd(nullptr);
        LinkTest::TearDown();
    }
    // Stores a line in the ring and hands its place to the scan, as the
    // serial reader's notification does.
    static void deliver(const std::string& line) {
        const int at = CYCLIC_Write(&BufWork, line.c_str(), static_cast<int>(line.size()));
        ASSERT_GE(at, 0);
        SCAN_PLOT_CallBackFunc(at * 65536 + static_cast<int>(line.size()));
        char skip[link::kReplyLineBufferSize];
        CYCLIC_Read(&BufWork, skip, sizeof skip);
    }
    static void await(char letter) {
        std::lock_guard<std::mutex> g(ScanPlot.replyLock);
        ScanPlot.awaited = letter;
        ScanPlot.replied = false;
        std::strcpy(ScanPlot.replyBuffer, "W,-10");
    }
    static std::string buffer(bool* replied = nullptr) {
        std::lock_guard<std::mutex> g(ScanPlot.replyLock);
        if (replied) *replied = ScanPlot.replied;
        return ScanPlot.replyBuffer;
    }
    test_support::PostQueue fe;
};

TEST_F(ScanReplies, OnlyTheAwaitedLetterIsTaken) {
    struct Case {
        char awaited;
        const char* line;
        bool taken;
        const char* stored;
    } cases[] = {
        {'W', "W,812,203", true, "W,812,203"},
        {'H', "H:57,-29", true, "H:57,-29"},
        {'W', "R,5000", false, "W,-10"},  // neither H nor W
        {'W', "V_1_4", false, "W,-10"},
        {'H', "D00001", false, "W,-10"},
        {'W', "H:57,0", false, "W,-10"},  // a late move answer while reading
        {'H', "W,99,1", false, "W,-10"},  // a late reading while moving
        {0, "W,99,1", false, "W,-10"},    // after a time-out nothing waits
        {'W', "W,1234567890,1234567890,1234567890", true, "W,1234567890,1234567890,12345"},
    };
    for (const Case& c : cases) {
        await(c.awaited);
        deliver(c.line);
        bool replied = false;
        EXPECT_EQ(buffer(&replied), c.stored) << c.line;
        EXPECT_EQ(replied, c.taken) << c.line;
        EXPECT_EQ(ScanPlot.event.event->isSignalled(), c.taken) << c.line;
        ScanPlot.event.event->reset();
    }
    // One reply per wait: a second line does not overwrite the first.
    await('W');
    deliver("W,1,1");
    deliver("W,2,2");
    EXPECT_EQ(buffer(), "W,1,1");
}

// Runs f on a thread of its own while the test plays the stage and the main
// thread's loop; the result of f.
int whileStage(RawPty& pty, test_support::PostQueue& fe, const std::function<int()>& f,
               const std::function<void(const std::string&)>& stage, std::string* heard) {
    std::atomic<int> result{-1};
    std::thread t([&] { result.store(f()); });
    std::string got;
    fe.runFor(10000, [&] {
        got += pty.receive(1, 5);
        const auto end = got.find('\n');
        if (end != std::string::npos) {
            stage(got.substr(0, end));
            if (heard) *heard += got.substr(0, end + 1);
            got.erase(0, end + 1);
        }
        return result.load() >= 0;
    });
    t.join();
    return result.load();
}

TEST_F(ScanReplies, MovesAreRelativeStepsAndALateReplyIsDropped) {
    RawPty pty;
    ASSERT_TRUE(pty.ok());
    setPort(9, pty.path());
    ASSERT_EQ(PortWork_Init(&PortWork, 9), 1);
    PortWork_InitCallBackThread(&PortWork, 1, &SCAN_PLOT_CallBackFunc);
    setReplyWaitMs(300);
    const auto echo = [&](const std::string& l) { pty.send(l + "\r"); };
    std::string heard;
    EXPECT_EQ(
        whileStage(
            pty, fe, [] { return SCAN_PLOT_MoveToPlace(&ScanPlot, 1.0, -0.5); }, echo, &heard),
        1);
    EXPECT_EQ(whileStage(
                  pty, fe, [] { return SCAN_PLOT_MoveToPlace(&ScanPlot, 0, 0); }, echo, &heard),
              1);
    EXPECT_EQ(heard, "H:57,-29\nH:-57,29\n");
    // A reading that is not answered in time keeps its default; its answer
    // coming during the next move wakes nothing, and the next reading is its
    // own.
    std::string reply;
    const auto silent = [](const std::string&) {};
    EXPECT_EQ(whileStage(
                  pty, fe, [&] { return awaitReply(&ScanPlot, 'W', "W,-10", "W:\n", &reply); },
                  silent, nullptr),
              0);
    EXPECT_EQ(reply, "W,-10");
    const auto lateThenEcho = [&](const std::string& l) {
        pty.send("W,777,1\r");  // the late reading
        pty.send(l + "\r");
    };
    EXPECT_EQ(whileStage(
                  pty, fe, [] { return SCAN_PLOT_MoveToPlace(&ScanPlot, 1.0, 0); }, lateThenEcho,
                  nullptr),
              1);
    const auto reading = [&](const std::string&) { pty.send("W,500,125\r"); };
    EXPECT_EQ(whileStage(
                  pty, fe, [&] { return awaitReply(&ScanPlot, 'W', "W,-10", "W:\n", &reply); },
                  reading, nullptr),
              1);
    EXPECT_EQ(reply, "W,500,125");
}

}  // namespace
}  // namespace hlc::scan
