#include "platform/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "platform/clock.h"
#include "platform/threads.h"
#include "tests/platform/util_test_support.h"

namespace hlc::platform {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

// A gate a worker's body waits at until the test opens it.
struct Gate {
    std::promise<void> opened;
    std::shared_future<void> waitFor = opened.get_future().share();
    void open() { opened.set_value(); }
};

// Long enough that a test passing through it means the stop cut it short.
constexpr long long kLongMs = 600'000;

TEST(Worker, AStopRequestEndsAWaitAtOnce) {
    Worker w;
    std::atomic<int> sleeps{0};
    std::atomic<bool> slept{true};
    ASSERT_TRUE(w.start([&](const Worker& self) {
        ++sleeps;
        slept = self.sleep(kLongMs);
    }));
    ASSERT_TRUE(waitUntil([&] { return sleeps.load() == 1; }));
    EXPECT_TRUE(w.running());
    w.requestStop();
    // Ten minutes of waiting left: ending within a minute means the stop did it.
    ASSERT_TRUE(w.join(60'000));
    EXPECT_FALSE(slept.load());
    EXPECT_FALSE(w.running());
    EXPECT_TRUE(w.stopRequested());
}

// Flags set without waking (a module's own stop flag) are seen within a step.
TEST(Worker, AWaitEndsWhenItsOwnFlagIsSetWithoutAWake) {
    Worker w(5ms);
    std::atomic<bool> flag{false};
    std::atomic<bool> slept{true};
    std::atomic<bool> waiting{false};
    ASSERT_TRUE(w.start([&](const Worker& self) {
        waiting = true;
        slept = self.sleep(kLongMs, [&] { return flag.load(); });
    }));
    ASSERT_TRUE(waitUntil([&] { return waiting.load(); }));
    flag = true;
    ASSERT_TRUE(w.join(60'000));
    EXPECT_FALSE(slept.load());
    EXPECT_FALSE(w.stopRequested());
}

TEST(Worker, AWaitThatRunsItsCourseSaysSo) {
    Worker w;
    std::promise<bool> result;
    ASSERT_TRUE(w.start([&](const Worker& self) { result.set_value(self.sleep(1)); }));
    EXPECT_TRUE(result.get_future().get());
    EXPECT_TRUE(w.join(-1));
}

// A stop requested before the wait began still ends it, and a zero wait
// reports the stop.
TEST(Worker, AWaitAfterAStopReturnsAtOnce) {
    Worker w;
    Gate gate;
    std::promise<std::pair<bool, bool>> result;
    ASSERT_TRUE(w.start([&](const Worker& self) {
        gate.waitFor.wait();
        result.set_value({self.sleep(kLongMs), self.sleep(0)});
    }));
    w.requestStop();
    gate.open();
    EXPECT_EQ(result.get_future().get(), std::make_pair(false, false));
    EXPECT_TRUE(w.join(-1));
}

TEST(Worker, JoinGivesUpAfterItsTimeAndTheWorkerEndsLater) {
    Worker w;
    Gate gate;
    ASSERT_TRUE(w.start([&](const Worker&) { gate.waitFor.wait(); }));
    EXPECT_FALSE(w.join(20));
    EXPECT_TRUE(w.running());
    // A second body is refused while the first runs.
    EXPECT_FALSE(w.start([](const Worker&) {}));
    gate.open();
    EXPECT_TRUE(w.join(-1));
    EXPECT_FALSE(w.running());
    // Done: it can run again, with the stop request cleared.
    w.requestStop();
    std::promise<bool> stopped;
    ASSERT_TRUE(w.start([&](const Worker& self) { stopped.set_value(self.stopRequested()); }));
    EXPECT_FALSE(stopped.get_future().get());
    EXPECT_TRUE(w.join(-1));
}

TEST(Worker, JoinWithoutABodyReturnsAtOnce) {
    Worker w;
    EXPECT_TRUE(w.join(0));
    EXPECT_FALSE(w.running());
}

// The handle may go before its thread ends (shutdown gave up on it): the
// thread's waits and its end still find their state.
TEST(Worker, TheThreadOutlivesItsHandle) {
    auto w = std::make_unique<Worker>(1ms);
    Gate gate;
    std::promise<bool> slept;
    ASSERT_TRUE(w->start([&](const Worker& self) {
        gate.waitFor.wait();
        slept.set_value(self.sleep(2));
    }));
    w.reset();
    gate.open();
    EXPECT_TRUE(slept.get_future().get());
    // Every scheduled task, the worker's end included, has returned.
    shutdownThreadPool();
}

// The process exits while a worker's thread is still ending: no crash, no
// hang, whatever order the exit and the thread's end take.
TEST(WorkerDeathTest, AThreadStillEndingAtExitIsHarmless) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static Worker w(1ms);
            static std::atomic<bool> going{false};
            w.start([](const Worker& self) {
                going = true;
                for (int i = 0; i < 20 && self.sleep(1); ++i) {
                }
            });
            while (!going.load()) std::this_thread::yield();
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(Wakeup, AWakeEndsAWaitWithoutLimitOnceItsFlagIsSet) {
    Wakeup wakeup;
    std::atomic<bool> flag{false};
    // A long step: only the wake can end the wait in time.
    auto waited = std::async(std::launch::async, [&] {
        return wakeup.waitFor(
            -1, [&] { return flag.load(); }, std::chrono::hours(1));
    });
    flag = true;
    wakeup.wake();
    EXPECT_FALSE(waited.get());
}

TEST(NeverDestroyed, ItsObjectOutlivesTheHolder) {
    struct Counted {
        explicit Counted(int* d) : destroyed(d) {}
        ~Counted() { ++*destroyed; }
        int* destroyed;
    };
    int destroyed = 0;
    {
        NeverDestroyed<Counted> held(&destroyed);
        EXPECT_EQ(held->destroyed, &destroyed);
    }
    EXPECT_EQ(destroyed, 0);
}

// ------------------------------------------------------------ the clock

class Clock : public ::testing::Test {
protected:
    void TearDown() override { clock::install({}); }
};

TEST_F(Clock, AnInstalledSourceReplacesOnlyWhatItGives) {
    std::atomic<int> sleeps{0};
    clock::install({.now = [] { return 1000.0; }, .sleepMs = [&](int ms) { sleeps += ms; }});
    EXPECT_EQ(clock::now(), 1000.0);
    clock::sleepMs(7);
    clock::sleepMs(0);  // no pause at all
    EXPECT_EQ(sleeps.load(), 7);
    // The monotonic reading stays real: it moves.
    const double a = clock::steady();
    EXPECT_TRUE(waitUntil([&] { return clock::steady() > a; }));

    clock::install({.steady = [] { return 5.0; }});
    EXPECT_EQ(clock::steady(), 5.0);
    EXPECT_GT(clock::now(), 1.0e9);  // the real date again
    clock::install({});
    EXPECT_GT(clock::steady(), 0.0);
    EXPECT_NE(clock::steady(), 5.0);
}

// Threads read the clock while a test installs another (under TSan too).
TEST_F(Clock, ReadingsWhileAClockIsInstalledAreSafe) {
    std::atomic<bool> done{false};
    std::atomic<long> readings{0};
    std::thread reader([&] {
        while (!done.load()) {
            const double t = clock::now();
            if (t == 42.0 || t > 1.0e9) ++readings;
        }
    });
    for (int i = 0; i < 200; ++i) {
        clock::install({.now = [] { return 42.0; }});
        clock::install({});
    }
    ASSERT_TRUE(waitUntil([&] { return readings.load() > 0; }));
    done = true;
    reader.join();
}

}  // namespace
}  // namespace hlc::platform
