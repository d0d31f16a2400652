/*
 * Exercises the thread pool, per-thread priority, thread ids, named events and the lock-guarded
 * variable. Pool tests schedule either a function taking a void pointer or a callable, receive the
 * task's id through an out parameter, and collect its result with waitForThreadPoolFunction; a
 * schedule returns 1 when accepted and a negative value when refused. Tasks that must stay busy or
 * start in a set order are held on NamedEvent objects or atomic flags that the test thread
 * releases. The fixture empties the pool before and after each pool test, so counts such as
 * threadPoolSize start from zero.
 */
#include "platform/threads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "tests/platform/util_test_support.h"

namespace hlc::platform {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

// Each test starts and ends with an empty pool, so thread counts are its own.
class ThreadPoolTest : public ::testing::Test {
protected:
    void SetUp() override { shutdownThreadPool(); }
    void TearDown() override { shutdownThreadPool(); }
};

// The data pointer must name an int that stays alive until the result is collected; the tests pass
// addresses of locals and vector elements.
int square(void* data) {
    int v = *static_cast<int*>(data);
    return v * v;
}

TEST_F(ThreadPoolTest, RunsFunctionsAndHandsBackTheirResults) {
    std::vector<int> inputs = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<int> ids(inputs.size(), 0);
    // Every accepted schedule writes a fresh id; the checks below require the eight ids to be
    // distinct and at least 1.
    for (std::size_t i = 0; i < inputs.size(); ++i)
        ASSERT_EQ(scheduleThreadPoolFunction(square, &inputs[i], &ids[i]), 1);
    std::set<int> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), ids.size());
    EXPECT_GE(*distinct.begin(), 1);
    // Results are collected by id in scheduling order, whatever order the tasks finished in; input
    // 3 gives 9.
    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(waitForThreadPoolFunction(ids[i]), inputs[i] * inputs[i]);
    // The result is handed out once; afterwards the id is unknown.
    EXPECT_EQ(waitForThreadPoolFunction(ids[0]), 0);
    // An id never issued also gives 0, so a result of 0 looks the same as an unknown or already
    // collected id.
    EXPECT_EQ(waitForThreadPoolFunction(123456789), 0);
    // A null function or task is refused with a negative status rather than queued.
    EXPECT_LT(scheduleThreadPoolFunction(nullptr, nullptr, &ids[0]), 0);
    EXPECT_LT(scheduleThreadPoolTask(nullptr), 0);
}

TEST_F(ThreadPoolTest, ReusesAnIdleThread) {
    std::set<std::uint64_t> threadIds;
    std::mutex m;
    // Each task is waited for before the next is scheduled, so an idle thread is always there to
    // take it and the set should end with one id.
    for (int i = 0; i < 5; ++i) {
        int id = 0;
        ASSERT_EQ(scheduleThreadPoolTask(
                      [&] {
                          std::lock_guard<std::mutex> g(m);
                          threadIds.insert(currentThreadId());
                      },
                      &id),
                  1);
        waitForThreadPoolFunction(id);
    }
    EXPECT_EQ(threadIds.size(), 1u);
    // The pool's thread is never the test thread, so tasks are not run inline by the scheduler.
    EXPECT_EQ(threadIds.count(currentThreadId()), 0u);
}

TEST_F(ThreadPoolTest, ATaskWaitingForALaterOneNeverStarves) {
    // Each task waits for the event of the one scheduled after it; only the
    // last one signals. With a fixed number of threads this would hang.
    constexpr int kChain = 12;
    std::vector<std::shared_ptr<NamedEvent>> events;
    // An empty name gives a new unshared event each time, so the twelve events are distinct.
    for (int i = 0; i < kChain; ++i) events.push_back(NamedEvent::open(""));
    std::atomic<int> released{0};
    std::vector<int> ids(kChain);
    for (int i = 0; i < kChain; ++i) {
        ASSERT_EQ(scheduleThreadPoolTask(
                      [&, i] {
                          // Task i blocks on event i+1, so task 0 finishes only after task 11 has
                          // run; all twelve must be running at once. A starved task gives up after
                          // 20s without counting, which makes the test fail instead of hang.
                          if (i + 1 < kChain && !events[i + 1]->wait(20s)) return;
                          ++released;
                          events[i]->signal();
                      },
                      &ids[i]),
                  1);
    }
    // Waiting in id order means the first wait returns only after the whole chain has unwound.
    for (int id : ids) waitForThreadPoolFunction(id);
    EXPECT_EQ(released.load(), kChain);
}

// Issue 13, fault 9: every queued task no idle thread could take started a
// thread, without limit, and the threads never went away.
TEST_F(ThreadPoolTest, AFloodStaysUnderTheCapAndIdleThreadsRetire) {
    // A short idle timeout lets retirement be seen well within the 10s wait below; the setting is
    // put back at the end.
    setThreadPoolIdleTimeout(100ms);
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
    // Every task spins until release, so none finishes while scheduling goes on and all tasks past
    // the cap must wait in the queue.
    for (int i = 0; i < 3 * kMaxPoolThreads; ++i)
        ASSERT_EQ(scheduleThreadPoolTask([&] {
                      while (!release.load()) std::this_thread::sleep_for(1ms);
                      ++ran;
                  }),
                  1);
    EXPECT_EQ(threadPoolSize(), kMaxPoolThreads);
    release.store(true);
    EXPECT_TRUE(waitUntil([&] { return ran.load() == 3 * kMaxPoolThreads; }, 10s));
    // Once all tasks have run, each thread retires after 100ms without work and the size falls to
    // zero.
    EXPECT_TRUE(waitUntil([] { return threadPoolSize() == 0; }, 10s));
    // A retired pool starts threads again.
    int id = 0;
    int value = 7;
    ASSERT_EQ(scheduleThreadPoolFunction(&square, &value, &id), 1);
    EXPECT_EQ(waitForThreadPoolFunction(id), 49);
    // The idle timeout is a pool-wide setting that outlives this test, so it is set back before
    // leaving.
    setThreadPoolIdleTimeout(30s);
}

TEST_F(ThreadPoolTest, WaitingForItselfDoesNotHang) {
    std::atomic<int> ownId{0};
    std::atomic<int> result{-1};
    auto go = NamedEvent::open("");
    int id = 0;
    // The id is only known after the schedule returns, so it reaches the task through ownId, and
    // the task waits on go before reading it.
    ASSERT_EQ(scheduleThreadPoolTask(
                  [&] {
                      go->wait(20s);
                      result = waitForThreadPoolFunction(ownId.load());
                  },
                  &id),
              1);
    ownId = id;
    go->signal();
    waitForThreadPoolFunction(id);
    // Waiting on its own id returns 0 at once instead of blocking the only thread that could
    // produce the result.
    EXPECT_EQ(result.load(), 0);
}

TEST_F(ThreadPoolTest, ShutdownRunsEveryQueuedTaskAndThePoolCanStartAgain) {
    std::atomic<int> done{0};
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(scheduleThreadPoolTask([&] {
                      sleepMs(5);
                      ++done;
                  }),
                  1);
    // Shutdown must run the whole queue before returning: 20 tasks of 5ms each give done 20 right
    // after the call.
    shutdownThreadPool();
    EXPECT_EQ(done.load(), 20);

    int id = 0;
    int seven = 7;
    ASSERT_EQ(scheduleThreadPoolFunction(square, &seven, &id), 1);
    EXPECT_EQ(waitForThreadPoolFunction(id), 49);
}

TEST_F(ThreadPoolTest, SchedulingIsRefusedWhileShuttingDown) {
    auto go = NamedEvent::open("");
    std::atomic<int> lateResult{0};
    // The task stays blocked on go, so the shutdown below cannot finish and the pool remains in
    // its stopping state while the test polls.
    ASSERT_EQ(scheduleThreadPoolTask([&] {
                  go->wait(20s);
                  lateResult = scheduleThreadPoolTask([] {});
              }),
              1);
    // Shutdown runs on its own thread because it blocks until the gated task ends.
    std::thread closer([] { shutdownThreadPool(); });
    // Once a schedule is refused, the pool is stopping.
    EXPECT_TRUE(waitUntil([] { return scheduleThreadPoolTask([] {}) < 0; }));
    // The gated task schedules only after refusal was seen, so its attempt falls inside shutdown
    // and must be refused too.
    go->signal();
    closer.join();
    EXPECT_LT(lateResult.load(), 0);
}

int niceOfThisThread() {
    // On Linux, PRIO_PROCESS with a thread id reads that thread's nice value; a lower value means
    // a higher priority.
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

TEST_F(ThreadPoolTest, PriorityIsRaisedForTheTaskAndDroppedAfterIt) {
    const int base = niceOfThisThread();
    int inTask = 0;
    int id = 0;
    ASSERT_EQ(
        scheduleThreadPoolTask([&] { inTask = niceOfThisThread(); }, &id, ThreadPriority::High), 1);
    waitForThreadPoolFunction(id);
    int after = 0;
    ASSERT_EQ(scheduleThreadPoolTask([&] { after = niceOfThisThread(); }, &id), 1);
    waitForThreadPoolFunction(id);
    // Raising needs privileges; without them the request is silently ignored.
    if (::geteuid() == 0) {
        EXPECT_LT(inTask, base);
    } else {
        EXPECT_LE(inTask, base);
    }
    // The following normal task must see the starting nice value, so the raised priority is
    // dropped when the high task ends.
    EXPECT_EQ(after, base);
}

TEST(ThreadPriority, ReturnsToTheStartingLevel) {
    int base = 0;
    int above = 0;
    int back = 0;
    // A fresh thread is used so the test thread's own priority is never changed.
    std::thread t([&] {
        base = niceOfThisThread();
        setCurrentThreadPriority(ThreadPriority::AboveNormal);
        above = niceOfThisThread();
        setCurrentThreadPriority(ThreadPriority::Normal);
        back = niceOfThisThread();
    });
    t.join();
    if (::geteuid() == 0) {
        EXPECT_LT(above, base);
    }
    EXPECT_EQ(back, base);
}

TEST(ThreadIds, MainAndOtherThreads) {
    // markMainThread records the calling thread, so the gtest thread counts as main from here on.
    markMainThread();
    const std::uint64_t self = currentThreadId();
    EXPECT_EQ(self, currentThreadId());
    EXPECT_EQ(mainThreadId(), self);
    EXPECT_TRUE(isMainThread());
    std::uint64_t other = 0;
    bool otherIsMain = true;
    std::thread t([&] {
        other = currentThreadId();
        otherIsMain = isMainThread();
    });
    t.join();
    EXPECT_NE(other, self);
    EXPECT_FALSE(otherIsMain);
    EXPECT_EQ(mainThreadId(), self);
}

TEST(NamedEventTest, SameNameGivesTheSameEventWhileAHandleLives) {
    auto a = NamedEvent::open("scan-done");
    auto b = NamedEvent::open("scan-done");
    auto c = NamedEvent::open("other");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Unnamed events are never shared, even with each other.
    EXPECT_NE(NamedEvent::open(""), NamedEvent::open(""));
    a->signal();
    EXPECT_TRUE(b->isSignalled());
    EXPECT_FALSE(c->isSignalled());
    // Once both handles are gone the name is forgotten, so the next open creates a new,
    // unsignalled event.
    a.reset();
    b.reset();
    // All handles gone: the name makes a new event, not signalled.
    auto d = NamedEvent::open("scan-done");
    EXPECT_FALSE(d->isSignalled());
}

TEST(NamedEventTest, ManualResetSemantics) {
    auto e = NamedEvent::open("");
    EXPECT_FALSE(e->wait(20ms));
    e->signal();
    EXPECT_TRUE(e->wait(0ms));
    // SignalWakesEveryWaiter uses a negative timeout as an unbounded wait; here the event is
    // already signalled, so it returns at once.
    EXPECT_TRUE(e->wait(-1ms));  // waiting does not reset
    EXPECT_TRUE(e->isSignalled());
    e->reset();
    EXPECT_FALSE(e->isSignalled());
    EXPECT_FALSE(e->wait(0ms));
}

TEST(NamedEventTest, SignalWakesEveryWaiter) {
    auto e = NamedEvent::open("wake-all");
    constexpr int kWaiters = 4;
    std::atomic<int> started{0};
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            // Each waiter opens the name while e is still held, so all of them get the same event.
            auto mine = NamedEvent::open("wake-all");
            ++started;
            if (mine->wait(std::chrono::milliseconds(-1))) ++woken;
        });
    }
    // started rises before wait is called, so some waiters may not be waiting yet when the signal
    // comes; the event stays signalled, so late waiters still return true.
    ASSERT_TRUE(waitUntil([&] { return started.load() == kWaiters; }));
    EXPECT_EQ(woken.load(), 0);
    e->signal();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), kWaiters);
}

TEST(ThreadSafeVarTest, LockedUpdatesFromSeveralThreadsAddUp) {
    ThreadSafeVar<int> counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                // lock hands out the value with the lock held until release; four threads of 1000
                // increments give 4000.
                int* p = counter.lock();
                *p += 1;
                counter.release();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter.get(), 4000);
    counter.set(-5);
    EXPECT_EQ(counter.get(), -5);
}

}  // namespace
}  // namespace hlc::platform
