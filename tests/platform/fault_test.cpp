// Work that throws at the top of a pool thread or of a call posted to the
// main thread is reported to the fault handler instead of ending the process
// (issue 25), and the pool and the loop go on serving.
#include "platform/fault.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/frontend.h"
#include "platform/threads.h"
#include "tests/platform/util_test_support.h"
#include "tests/support/post_queue.h"

namespace hlc::platform {
namespace {

using testing::waitUntil;

using PostedCalls = hlc::test_support::PostQueue;

// Each test collects the faults, reported as "where: what" lines. The handler takes the mutex
// because pool tasks report from their own thread, and resetFaults makes faultCount start from
// zero.
class FaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        markMainThread();
        resetFaults();
        setFaultHandler([this](const std::string& where, const std::string& what) {
            std::lock_guard<std::mutex> g(mutex);
            reported.push_back(where + ": " + what);
        });
    }
    // The handler is removed before the fixture it writes into is destroyed. The front end is
    // cleared because the PostQueue it points to is local to one test.
    void TearDown() override {
        setFaultHandler(nullptr);
        ui::setFrontEnd(nullptr);
        resetFaults();
    }
    std::vector<std::string> faults() {
        std::lock_guard<std::mutex> g(mutex);
        return reported;
    }
    std::mutex mutex;
    std::vector<std::string> reported;
};

// runGuarded returns false when the work throws and true otherwise. A bad_alloc is reported as out
// of memory, any other std::exception by its what() text, and a thrown int as unknown exception.
// Only the three throwing calls are counted.
TEST_F(FaultTest, EveryKindOfExceptionIsReportedWithWhereItHappened) {
    struct Case {
        std::function<void()> work;
        const char* expected;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, "test: out of memory"},
        {[] { throw std::length_error("cannot create std::vector larger than max_size()"); },
         "test: cannot create std::vector larger than max_size()"},
        {[] { throw 7; }, "test: unknown exception"},
    };
    for (const Case& c : cases) EXPECT_FALSE(runGuarded("test", c.work));
    EXPECT_TRUE(runGuarded("test", [] {}));
    ASSERT_EQ(faults().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(faults()[i], cases[i].expected);
    EXPECT_EQ(faultCount(), 3);
}

// scheduleThreadPoolTask returns 1 on success and fills in the id; the second task still runs
// after the first one threw.
TEST_F(FaultTest, APoolTaskThatThrowsIsReportedAndThePoolGoesOn) {
    int id = 0;
    ASSERT_EQ(scheduleThreadPoolTask([] { throw std::runtime_error("boom"); }, &id), 1);
    waitForThreadPoolFunction(id);
    EXPECT_EQ(faults(), std::vector<std::string>{"pool task: boom"});
    int after = 0;
    ASSERT_EQ(scheduleThreadPoolTask([&after] { after = 1; }, &id), 1);
    waitForThreadPoolFunction(id);
    EXPECT_EQ(after, 1);
}

// Posted calls run only inside runPosted, and the call posted after the throwing one still runs.
TEST_F(FaultTest, ACallPostedToTheMainThreadThatThrowsIsReportedThere) {
    PostedCalls loop;
    ui::setFrontEnd(&loop);
    bool later = false;
    ASSERT_EQ(ui::postToMainThread([] { throw std::runtime_error("bad build"); }), 0);
    ASSERT_EQ(ui::postToMainThread([&later] { later = true; }), 0);
    loop.runPosted();
    EXPECT_TRUE(later);
    EXPECT_EQ(faults(), std::vector<std::string>{"deferred call: bad build"});
    // A caller waiting on another thread for a call that threw is released.
    bool ran = true;
    int id = 0;
    ASSERT_EQ(
        scheduleThreadPoolTask(
            [&ran] { ran = ui::runOnMainThreadAndWait([] { throw std::runtime_error("x"); }); },
            &id),
        1);
    // runOnMainThreadAndWait blocks the pool thread until the main thread runs the call. The test
    // must keep calling runPosted while it waits, or the task would never finish; the second fault
    // shows that the call ran.
    ASSERT_TRUE(waitUntil([&] {
        loop.runPosted();
        return faults().size() == 2;
    }));
    waitForThreadPoolFunction(id);
    // The waiting task gets false back for the call that threw.
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace hlc::platform
