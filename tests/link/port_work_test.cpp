// The serial channel against a pseudo-terminal the test plays the device on:
// framing, the write buffer, the reply wait (on a clock the test drives), the
// reader's pieces and notifications, the quick-mode lock, port changes, and a
// device that vanishes.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "link/serial_device.h"
#include "platform/frontend.h"
#include "platform/threads.h"
#include "tests/link/link_test_support.h"
#include "tests/support/post_queue.h"

namespace hlc::link::testing {
namespace {

class Channel : public LinkTest {
protected:
    // Opens `pty` as port 9.
    void open(RawPty& pty, int number = 9) {
        ASSERT_TRUE(pty.ok());
        setPort(number, pty.path());
        ASSERT_EQ(PortWork_Init(&PortWork, number), 1);
        ASSERT_EQ(PortWork.port.load(), number);
    }
    int write(const char* text, int mode) { return PortWork_Write(&PortWork, text, mode); }
};

TEST_F(Channel, EveryLineEndsWithOneLineFeed) {
    RawPty pty;
    open(pty);
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"V:1", "V:1\n"},   {"P:2048,0", "P:2048,0\n"},
        {"X\n", "X\n"},  // already ended: sent unchanged
        {"D\r\n", "D\r\n"}, {"", "\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write(c.text, kWaitNone), static_cast<int>(c.bytes.size())) << c.text;
        EXPECT_EQ(pty.receive(c.bytes.size()), c.bytes) << c.text;
    }
    EXPECT_EQ(pty.receiveFor(50), "");
}

TEST_F(Channel, WriteBufferGrowsByItsRuleAndIsFreedAtClose) {
    EXPECT_EQ(writeCapacity(&PortWork), 14);
    const std::string forty(40, 'a');
    write(forty.c_str(), kWaitNone);
    EXPECT_EQ(writeCapacity(&PortWork), 48);
    write("abcde", kWaitNone);
    EXPECT_EQ(writeCapacity(&PortWork), 48);  // reused
    write(std::string(42, 'b').c_str(), kWaitNone);
    EXPECT_EQ(writeCapacity(&PortWork), 50);  // 48 is not more than 42 + 6
    write("already\n", kWaitNone);
    EXPECT_EQ(writeCapacity(&PortWork), 50);  // not copied at all
    PortWork_Close(&PortWork);
    EXPECT_EQ(writeCapacity(&PortWork), 0);
    EXPECT_EQ(PortWork.writeBuffer, nullptr);
    write("abc", kWaitNone);
    EXPECT_EQ(writeCapacity(&PortWork), 11);
}

// Issue 13, fault 18: a write buffer that cannot grow refuses the write; it
// never copies a longer line into the old, smaller buffer.
TEST_F(Channel, WriteBufferThatCannotGrowRefusesTheWrite) {
    RawPty pty;
    open(pty);
    ASSERT_EQ(write("abc", kWaitNone), 4);
    ASSERT_EQ(pty.receive(4), "abc\n");
    const int before = writeCapacity(&PortWork);
    setWriteBufferRealloc([](void*, std::size_t) -> void* { return nullptr; });
    const std::string longer(static_cast<std::size_t>(before) * 4, 'x');
    EXPECT_EQ(write(longer.c_str(), kWaitNone), -1);
    EXPECT_EQ(write(longer.c_str(), 1), -1);  // refused before the reply wait too
    EXPECT_EQ(write("ok", kWaitNone), 3);     // a line that fits still goes out
    setWriteBufferRealloc(nullptr);
    EXPECT_EQ(writeCapacity(&PortWork), before);
    EXPECT_EQ(pty.receive(3), "ok\n");
    EXPECT_EQ(pty.receiveFor(50), "");
    EXPECT_EQ(write(longer.c_str(), kWaitNone), static_cast<int>(longer.size() + 1));
}

TEST_F(Channel, ClosedChannelWritesNothingAndSaysSo) {
    EXPECT_EQ(PortWork.port.load(), -1);
    EXPECT_EQ(write("V:0", kWaitNone), 1);
    EXPECT_EQ(write("V:0", 1), 1);
}

TEST_F(Channel, WaitingWriteIsHeldBackOnceWhileAReplyIsOutstanding) {
    FakeClock::install(1000.0);
    write("A", 1);
    EXPECT_TRUE(FakeClock::pauses().empty());  // starts the outstanding period
    FakeClock::advance(0.2);
    write("B", 1);
    EXPECT_EQ(FakeClock::pauses(), std::vector<int>{150});
    FakeClock::advance(1.1 - 0.2 - 0.15);  // 1.1 s after the first
    write("C", 1);
    EXPECT_EQ(FakeClock::pauses(), std::vector<int>{150});  // the period restarted at once
    FakeClock::advance(0.5);
    write("D", -1);  // any mode other than 0 and -2 waits
    EXPECT_EQ(FakeClock::pauses(), (std::vector<int>{150, 150}));
    write("E", kWaitNone);
    EXPECT_EQ(FakeClock::pauses().size(), 2u);  // mode 0 never waits
}

TEST_F(Channel, CountOnlyWritesEndThePeriodAfterTheTwentyFirstPass) {
    struct Case {
        int countOnly;
        std::vector<int> pausesOfTheNextWait;
    } cases[] = {{20, {150}},
                 {21, {}},
                 // The 22nd finds no period and opens a new one, like any write that waits.
                 {30, {150}}};
    for (const auto& c : cases) {
        PortWork_INIT_POINTERS();  // a fresh reply wait
        FakeClock::install(1000.0);
        write("A", 1);
        for (int i = 0; i < c.countOnly; ++i) write("D\r\n", kWaitCountOnly);
        EXPECT_TRUE(FakeClock::pauses().empty()) << c.countOnly;  // counting never pauses
        write("B", 1);
        EXPECT_EQ(FakeClock::pauses(), c.pausesOfTheNextWait) << c.countOnly;
    }
}

TEST_F(Channel, AnyReceivedLineEndsThePeriod) {
    RawPty pty;
    open(pty);
    FakeClock::install(1000.0);
    write("V:0", 1);
    pty.send("Kok\r");
    EXPECT_EQ(nextLine(), "Kok");
    write("V:0", 1);
    EXPECT_TRUE(FakeClock::pauses().empty());
    write("V:0", 1);  // no reply this time
    EXPECT_EQ(FakeClock::pauses(), std::vector<int>{150});
}

// A clock whose pauses last until the test opens the gate.
class GateClock {
public:
    static void install() {
        open_.store(false);
        pausing_.store(0);
        hlc::platform::clock::install({&GateClock::now, {}, &GateClock::sleep});
    }
    static void open() {
        std::lock_guard<std::mutex> g(mutex_);
        open_.store(true);
        opened_.notify_all();
    }
    static int pausing() { return pausing_.load(); }

private:
    static double now() { return 1000.0; }
    static void sleep(int) {
        pausing_.fetch_add(1);
        std::unique_lock<std::mutex> g(mutex_);
        opened_.wait(g, [] { return open_.load(); });
    }
    static inline std::mutex mutex_;
    static inline std::condition_variable opened_;
    static inline std::atomic<bool> open_{false};
    static inline std::atomic<int> pausing_{0};
};

// While a waiting write pauses, holding the reply wait, the reader goes on:
// a line that arrives is stored at once, and it still ends the period.
TEST_F(Channel, LinesArriveWhileAWaitingWritePauses) {
    RawPty pty;
    open(pty);
    GateClock::install();
    write("V:0", 1);  // opens the period
    auto paused = std::async(std::launch::async, [this] { return write("V:1", 1); });
    ASSERT_TRUE(waitUntil([] { return GateClock::pausing() == 1; }));
    pty.send("Kfirst\rKsecond\r");
    EXPECT_EQ(nextLine(), "Kfirst");
    EXPECT_EQ(nextLine(), "Ksecond");
    EXPECT_EQ(GateClock::pausing(), 1);  // still paused
    GateClock::open();
    ASSERT_EQ(paused.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(paused.get(), 4);
    // The period the lines ended is over: the next waiting write opens a new
    // one without pausing.
    write("V:2", 1);
    EXPECT_EQ(GateClock::pausing(), 1);
    EXPECT_EQ(pty.receive(12), "V:0\nV:1\nV:2\n");
    hlc::platform::clock::install({});
}

TEST_F(Channel, AfterTheReplyWaitIsDiscardedWaitingWritesAreRefused) {
    RawPty pty;
    open(pty);
    StatusWriteFinish();
    EXPECT_EQ(write("V:1", 1), -1);
    EXPECT_EQ(write("V:1", kWaitCountOnly), -1);
    EXPECT_EQ(pty.receiveFor(50), "");
    EXPECT_EQ(write("O:0", kWaitNone), 4);  // the farewell lines need no wait
    EXPECT_EQ(pty.receive(4), "O:0\n");
    EXPECT_EQ(SetWaitCom(1), 0);
}

TEST_F(Channel, LongLineArrivesAsPiecesOfTheLargestSize) {
    RawPty pty;
    open(pty);
    const std::string text = "H" + std::string(299, 'y');
    pty.send(text);
    EXPECT_EQ(nextLine(), text.substr(0, 254));
    pty.send("\r");
    EXPECT_EQ(nextLine(), text.substr(254));
    EXPECT_EQ(text.substr(254).size(), 46u);
}

TEST_F(Channel, ReaderClearsBitSevenAndSkipsEmptyLines) {
    RawPty pty;
    open(pty);
    pty.send("\r\r\xC8\xE9\r");
    EXPECT_EQ(nextLine(), "Hi");
    EXPECT_TRUE(ringEmpty());
}

TEST_F(Channel, LineWithoutItsCarriageReturnIsDeliveredAfterTheReadTimeOut) {
    RawPty pty;
    open(pty);
    pty.send("Vpart");
    EXPECT_EQ(nextLine(kReadTimeoutMs * 10), "Vpart");
}

using hlc::test_support::PostQueue;

int gNotified = 0;
std::vector<int> gWords;
int recordWord(int word) {
    gWords.push_back(word);  // main thread: posted there
    ++gNotified;
    return 0;
}

TEST_F(Channel, StoredLinesAreNotifiedToTheMainThreadWhileWanted) {
    PostQueue fe;
    ui::setFrontEnd(&fe);
    platform::markMainThread();
    gWords.clear();
    RawPty pty;
    open(pty);
    PortWork_InitCallBackThread(&PortWork, 7, &recordWord);
    pty.send("Wreading\r");
    EXPECT_TRUE(fe.runFor(5000, [] { return !gWords.empty(); }));
    ASSERT_EQ(gWords.size(), 1u);
    char line[kReplyLineBufferSize];
    EXPECT_EQ(CYCLIC_ReadFixPlace(&BufWork, line, gWords[0] / 65536, gWords[0] % 65536), 8);
    EXPECT_STREQ(line, "Wreading");
    EXPECT_EQ(nextLine(), "Wreading");  // in place did not consume it

    PortWork_StopCallBackThread(&PortWork);
    pty.send("Wlater\r");
    EXPECT_EQ(nextLine(), "Wlater");
    fe.runFor(100, {});
    EXPECT_EQ(gWords.size(), 1u);
    PortWork_Close(&PortWork);
    ui::setFrontEnd(nullptr);
}

TEST_F(Channel, QuickModeSerialisesWholeWrites) {
    RawPty pty;
    open(pty);
    WritePortCritical.inUse.store(1);
    WritePortCritical.mutex.lock();
    std::thread writer([&] { write("Q:1", kWaitNone); });
    EXPECT_EQ(pty.receiveFor(100), "");  // held by the lock
    WritePortCritical.mutex.unlock();
    EXPECT_EQ(pty.receive(4), "Q:1\n");
    writer.join();
    // Without quick mode the lock is not taken.
    WritePortCritical.inUse.store(0);
    std::lock_guard<std::mutex> held(WritePortCritical.mutex);
    EXPECT_EQ(write("Q:2", kWaitNone), 4);
    EXPECT_EQ(pty.receive(4), "Q:2\n");
}

TEST_F(Channel, OpeningAnotherPortEndsTheOldReader) {
    RawPty first, second;
    open(first, 9);
    open(second, 10);
    first.send("Hold\r");
    second.send("Hnew\r");
    EXPECT_EQ(nextLine(), "Hnew");
    write("V:0", kWaitNone);
    EXPECT_EQ(second.receive(4), "V:0\n");
    EXPECT_EQ(first.receiveFor(50), "");
    EXPECT_TRUE(ringEmpty());
}

// Each failure says why, naming the port (issue 13, fault 6). A user outside
// the port's group gets "permission denied ... dialout"; the tests run as a
// user who may open anything, so that reason is not reached here.
TEST_F(Channel, PortsThatCannotBeOpenedSayWhy) {
    RawPty busy;
    ASSERT_TRUE(busy.ok());
    std::string error;
    auto holder = SerialDevice::open(busy.path(), kBaudRate, kParityNone, 8, 1, &error);
    ASSERT_NE(holder, nullptr) << error;
    platform::testing::writeFile(dir.file("plain.txt"), "x");
    setPort(3, dir.file("plain.txt"));
    setPort(4, dir.file("missing"));
    setPort(5, busy.path());
    const struct {
        int port;
        std::string why;
    } cases[] = {
        {3, "COM3: " + dir.file("plain.txt") + ": not a serial device"},
        {4, "COM4: " + dir.file("missing") + ": no such device"},
        {5, "COM5: " + busy.path() + ": in use by another program"},
        {6, "COM6: no device has this number"},
        {0, "COM0: no port chosen"},
        {-1, "COM-1: no port chosen"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortWork_Init(&PortWork, c.port), 0) << c.port;
        EXPECT_EQ(PortWork.port.load(), -1) << c.port;
        EXPECT_EQ(PortWork.openError, c.why);
    }
    RawPty good;
    open(good);
    EXPECT_EQ(PortWork.openError, "");
}

// The kernel keeps every other program out while the port is open, not only
// those that use flock; closing gives the terminal back (issue 13, fault 7).
TEST_F(Channel, OpenPortIsExclusiveUntilClosed) {
    RawPty pty;
    ASSERT_TRUE(pty.ok());
    // A descriptor of our own, opened before, to ask the terminal.
    const int probe = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    auto exclusive = [probe] {
        int on = -1;
        EXPECT_EQ(::ioctl(probe, TIOCGEXCL, &on), 0);
        return on;
    };
    EXPECT_EQ(exclusive(), 0);
    open(pty);
    EXPECT_EQ(exclusive(), 1);
    if (::geteuid() != 0) {
        // Only root may open an exclusive terminal.
        const int second = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_LT(second, 0);
        EXPECT_EQ(errno, EBUSY);
        if (second >= 0) ::close(second);
    }
    PortWork_Close(&PortWork);
    EXPECT_EQ(exclusive(), 0);
    ::close(probe);
    // And the same port opens again.
    open(pty);
}

// Lines the old controller sent before the change, still unread, never reach
// the new port's consumer, and a reply the old one owed is not waited for
// (issue 13, fault 4).
TEST_F(Channel, OpeningAnotherPortDropsTheOldPortsUnreadLines) {
    FakeClock::install();
    RawPty first, second;
    open(first, 9);
    first.send("V_old_4_identity\rHold\r");
    // Both lines are in the ring, unread.
    ASSERT_TRUE(waitUntil([] { return BufWork.writePos.load() == 1 + 16 + 1 + 4; }));
    ASSERT_EQ(write("V:0", 1), 4);  // a reply is outstanding now
    open(second, 10);
    {
        StatusWriteValue* s = StatusWrite.lock();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->busy, 0);
        StatusWrite.release();
    }
    FakeClock::clearPauses();
    EXPECT_EQ(write("V:0", 1), 4);
    EXPECT_TRUE(FakeClock::pauses().empty());  // not held back for the old reply
    second.send("Hnew\r");
    EXPECT_EQ(nextLine(), "Hnew");
    EXPECT_TRUE(ringEmpty());
}

// Bit 7 cleared, 0x80 is a zero byte: it used to end the line there and lose
// the rest. Zero bytes are dropped, the line survives (issue 13, fault 8).
TEST_F(Channel, ZeroBytesAreDroppedAndTheLineSurvives) {
    RawPty pty;
    open(pty);
    const struct {
        std::string sent;
        std::string stored;  // "" for nothing stored
    } cases[] = {
        {std::string("Da\x80") + "bc\r", "Dabc"},   {std::string("\x80\x80Vx\r"), "Vx"},
        {std::string("Hab\0cd\x80\r", 8), "Habcd"}, {std::string("\x80\r"), ""},
        {std::string("\xC8\x80\xE9\r"), "Hi"},
    };
    for (const auto& c : cases) {
        pty.send(c.sent);
        pty.send("Zend\r");
        if (!c.stored.empty()) {
            EXPECT_EQ(nextLine(), c.stored);
        }
        EXPECT_EQ(nextLine(), "Zend");
    }
    EXPECT_TRUE(ringEmpty());
}

TEST_F(Channel, CloseIsBoundedWhileTheControllerKeepsTalking) {
    RawPty pty;
    open(pty);
    std::atomic<bool> talking{true};
    std::thread controller([&] {
        while (talking.load()) pty.trySend("Hflood,0.00\r", 50);
    });
    ASSERT_FALSE(nextLine().empty());
    auto closed = std::async(std::launch::async, [] { return PortWork_Close(&PortWork); });
    const bool finished = closed.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    talking.store(false);
    controller.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(closed.get(), 1);
    EXPECT_EQ(PortWork.port.load(), -1);
}

TEST_F(Channel, VanishedDeviceEndsTheReaderAndReportsTheLostConnection) {
    auto pty = std::make_unique<RawPty>();
    open(*pty);
    const std::string path = pty->path();
    pty.reset();  // the adapter is pulled out
    ASSERT_TRUE(waitUntil([] { return PortWork.port.load() == -1; }));
    // The port is marked closed first, so nobody can mistake it for open
    // while the loss is being reported.
    ASSERT_TRUE(
        waitUntil([&] { return hooks.read([](HookLog& l) { return l.notIdentified > 0; }); }));
    ASSERT_TRUE(
        waitUntil([&] { return hooks.read([](HookLog& l) { return !l.errors.empty(); }); }));
    auto errors = hooks.read([](HookLog& l) { return l.errors; });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Connection lost: COM9 (" + path + ")");
    EXPECT_GE(hooks.read([](HookLog& l) { return l.engineStops; }), 1);
    EXPECT_GE(hooks.read([](HookLog& l) { return l.notIdentified; }), 1);
    EXPECT_EQ(write("V:0", kWaitNone), 1);  // closed now
    auto closed = std::async(std::launch::async, [] { return PortWork_Close(&PortWork); });
    EXPECT_EQ(closed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST_F(Channel, ClosingOnPurposeReportsNothing) {
    RawPty pty;
    open(pty);
    EXPECT_EQ(PortWork_Close(&PortWork), 1);
    pty.closeAll();
    platform::sleepMs(50);
    EXPECT_TRUE(hooks.read([](HookLog& l) { return l.errors.empty(); }));
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.engineStops; }), 0);
}

TEST_F(Channel, StartUpAgainClosesWhatWasOpen) {
    RawPty pty;
    open(pty);
    PortWork_INIT_POINTERS();
    EXPECT_EQ(PortWork.port.load(), -1);
    EXPECT_EQ(writeCapacity(&PortWork), 14);
    EXPECT_EQ(write("V:0", kWaitNone), 1);
    EXPECT_EQ(pty.receiveFor(50), "");
}

// The reader's wait: it blocks on the device and its wake-up descriptor, and
// each of these ends the wait with its own answer, however long it has been
// blocked.
TEST(ReaderWait, EachEventEndsABlockedWait) {
    struct Case {
        const char* name;
        SerialDevice::Wait expected;
    };
    const Case cases[] = {
        {"bytes", SerialDevice::Wait::Data},
        {"wake", SerialDevice::Wait::Idle},
        {"stop", SerialDevice::Wait::Stopped},
        {"hang-up", SerialDevice::Wait::Gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pty = std::make_unique<RawPty>();
        ASSERT_TRUE(pty->ok());
        std::string error;
        auto dev = SerialDevice::open(pty->path(), kBaudRate, kParityNone, 8, 1, &error);
        ASSERT_NE(dev, nullptr) << error;
        std::atomic<bool> entered{false};
        auto waited = std::async(std::launch::async, [&] {
            entered.store(true);
            return dev->waitInput(-1);
        });
        ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
        platform::sleepMs(20);  // well into the wait
        const std::string name = c.name;
        if (name == "bytes") pty->send("H\r");
        if (name == "wake") dev->wake();
        if (name == "stop") dev->requestStop();
        if (name == "hang-up") pty.reset();
        ASSERT_EQ(waited.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(waited.get(), c.expected);
        if (name == "bytes") {
            EXPECT_EQ(dev->pendingBytes(), 2);
        }
    }
}

// A wake-up is taken by the wait it ends: the next wait blocks again instead
// of returning at once for ever.
TEST(ReaderWait, AWakeUpCountsOnce) {
    RawPty pty;
    ASSERT_TRUE(pty.ok());
    std::string error;
    auto dev = SerialDevice::open(pty.path(), kBaudRate, kParityNone, 8, 1, &error);
    ASSERT_NE(dev, nullptr) << error;
    dev->wake();
    EXPECT_EQ(dev->waitInput(-1), SerialDevice::Wait::Idle);
    EXPECT_EQ(dev->waitInput(30), SerialDevice::Wait::Idle);
    pty.send("Hx\r");
    EXPECT_EQ(dev->waitInput(-1), SerialDevice::Wait::Data);
    char line[kLongestPiece + 1];
    EXPECT_EQ(dev->readTerm(line, kLongestPiece, '\r', kReadTimeoutMs), 2);
    EXPECT_EQ(std::string(line, 2), "Hx");
    EXPECT_EQ(dev->pendingBytes(), 0);
}

// Voluntary context switches of every thread of this process but the caller.
long otherThreadsSwitches() {
    const long self = static_cast<long>(::syscall(SYS_gettid));
    long total = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    while (dirent* e = ::readdir(tasks)) {
        if (e->d_name[0] == '.' || std::atol(e->d_name) == self) continue;
        std::ifstream status(std::string("/proc/self/task/") + e->d_name + "/status");
        std::string key;
        long value = 0;
        while (status >> key) {
            if (key == "voluntary_ctxt_switches:" && status >> value) total += value;
        }
    }
    ::closedir(tasks);
    return total;
}

// An idle open port costs nothing: the reader sleeps until something happens
// instead of looking at an empty queue every few milliseconds.
TEST_F(Channel, IdleReaderDoesNotWakeUp) {
    RawPty pty;
    open(pty);
    pty.send("Hready\r");
    ASSERT_EQ(nextLine(), "Hready");
    platform::sleepMs(50);  // the reader is back in its wait
    const long before = otherThreadsSwitches();
    ASSERT_GE(before, 0);
    platform::sleepMs(300);
    // A reader polling every 5 ms would wake some 60 times here.
    EXPECT_LE(otherThreadsSwitches() - before, 5);
    pty.send("Hstill\r");
    EXPECT_EQ(nextLine(), "Hstill");
}

// A blocked reader ends as soon as the port is closed, replaced or set up
// again; none of them waits on it.
TEST_F(Channel, BlockedReaderEndsOnEveryWayOut) {
    struct Case {
        const char* name;
        std::function<void(RawPty&)> leave;
    };
    const Case cases[] = {
        {"close", [](RawPty&) { PortWork_Close(&PortWork); }},
        {"another port", [this](RawPty& other) { open(other, 10); }},
        {"start-up again", [](RawPty&) { PortWork_INIT_POINTERS(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPty pty, other;
        open(pty);
        pty.send("Hfirst\r");
        ASSERT_EQ(nextLine(), "Hfirst");
        platform::sleepMs(20);  // the reader is blocked again
        auto left = std::async(std::launch::async, [&] { c.leave(other); });
        ASSERT_EQ(left.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        left.get();
        EXPECT_EQ(PortWork.readerTask > 0, std::string(c.name) == "another port");
        // The old reader is gone: what the old device says now goes nowhere.
        pty.send("Hlate\r");
        EXPECT_EQ(nextLine(100), "");
        EXPECT_TRUE(hooks.read([](HookLog& l) { return l.errors.empty(); }));
        PortWork_Close(&PortWork);
        PortWork_INIT_POINTERS();
    }
}

// The far end closing while half a line waits: the half line is delivered and
// the loss reported.
TEST_F(Channel, DroppedEndDeliversTheHalfLineAndIsReported) {
    auto pty = std::make_unique<RawPty>();
    open(*pty);
    pty->send("Hcomplete\rHhal");
    ASSERT_EQ(nextLine(), "Hcomplete");
    platform::sleepMs(20);
    pty.reset();
    EXPECT_EQ(nextLine(), "Hhal");
    ASSERT_TRUE(waitUntil([] { return PortWork.port.load() == -1; }));
    ASSERT_TRUE(
        waitUntil([&] { return hooks.read([](HookLog& l) { return !l.errors.empty(); }); }));
}

}  // namespace
}  // namespace hlc::link::testing
