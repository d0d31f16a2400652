// The headless event loop and its dialogs when no driver is attached.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/frontend.h"
#include "platform/headless/headless_frontend.h"
#include "platform/threads.h"

namespace hlc::ui {
namespace {

using namespace std::chrono_literals;

class LoopTest : public ::testing::Test {
protected:
    // Marks this thread as the main one before installing the front end, so that work posted from
    // other threads and dialogs asked from workers are expected on the thread that later runs the
    // loop.
    void SetUp() override {
        platform::markMainThread();
        setFrontEnd(&fe_);
    }
    // Uninstalls fe_ before the fixture's members are destroyed, so the global front end never
    // points at a destroyed object between tests.
    void TearDown() override { setFrontEnd(nullptr); }

    // Declared before fe_ so it is constructed first and outlives the front end that keeps a
    // reference to it and writes every event line into it.
    std::ostringstream out_;
    HeadlessFrontEnd fe_{out_};
};

// Order is checked only within each thread, because posts from different threads may interleave
// freely.
TEST_F(LoopTest, PostsFromManyThreadsRunOnTheMainThreadInOrder) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    const auto mainId = std::this_thread::get_id();
    std::vector<std::vector<int>> seen(kThreads);  // main thread only
    int ran = 0;
    bool allOnMain = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                fe_.post([&, t, i] {
                    allOnMain = allOnMain && std::this_thread::get_id() == mainId;
                    seen[t].push_back(i);
                    // The 2000th function (4 × 500) quits with code 0. The counters are plain, not
                    // atomic, because every posted function runs on the main thread, which
                    // allOnMain confirms.
                    if (++ran == kThreads * kPerThread) fe_.quit(0);
                });
            }
        });
    }
    // The workers may still be posting while the loop runs, so they are joined only after it
    // returns.
    EXPECT_EQ(RunUserInterface(), 0);
    for (auto& th : threads) th.join();
    EXPECT_TRUE(allOnMain);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(seen[t][i], i);
    }
    // Only the quit prints a line; posting and running functions print nothing.
    EXPECT_EQ(out_.str(), "event quit 0\n");
}

// The inner post made during a posted function runs later in the same run, after the outer
// function finishes, which gives 1, 2, 3.
TEST_F(LoopTest, AFunctionPostedByAPostedFunctionRunsToo) {
    std::vector<int> order;
    fe_.post([&] {
        order.push_back(1);
        fe_.post([&] {
            order.push_back(3);
            fe_.quit(0);
        });
        order.push_back(2);
    });
    EXPECT_EQ(fe_.run(), 0);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// The promise holds the quitter back until the loop is already running functions, so this tests a
// quit that arrives during run rather than before it.
TEST_F(LoopTest, QuitFromAnotherThreadEndsRunWithItsCode) {
    std::promise<void> started;
    fe_.post([&] { started.set_value(); });
    std::thread quitter([&] {
        started.get_future().wait();
        QuitUserInterface(5);
    });
    EXPECT_EQ(RunUserInterface(), 5);
    quitter.join();
    EXPECT_EQ(out_.str(), "event quit 5\n");
}

// A quit before run is kept and makes run return at once; the later 8 is ignored and prints
// nothing, and run clears the quit state on return.
TEST_F(LoopTest, QuitBeforeRunReturnsAtOnceAndTheFirstCodeWins) {
    fe_.quit(7);
    fe_.quit(8);
    EXPECT_EQ(fe_.run(), 7);
    // The next run needs a quit of its own.
    std::thread quitter([&] { fe_.quit(9); });
    EXPECT_EQ(fe_.run(), 9);
    quitter.join();
    EXPECT_EQ(out_.str(), "event quit 7\nevent quit 9\n");
}

TEST_F(LoopTest, AWorkerWaitingForTheMainThreadIsReleasedWhenTheLoopEnds) {
    std::atomic<bool> ran{false};
    std::promise<bool> result;
    std::thread worker;
    fe_.post([&] {
        // Quit first, so the worker's call can only be dropped, queued or
        // posted after the end.
        fe_.quit(0);
        worker =
            std::thread([&] { result.set_value(runOnMainThreadAndWait([&] { ran = true; })); });
    });
    fe_.run();
    auto answer = result.get_future();
    // The wait is bounded so that a worker left blocked makes the test fail instead of waiting
    // forever; false means the function never ran.
    ASSERT_EQ(answer.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(answer.get());
    worker.join();
    EXPECT_FALSE(ran);
    // A dialog asked from a worker after the end answers with its default.
    std::thread late([] { EXPECT_EQ(ConfirmPopup("Late", "Still there?"), 0); });
    late.join();
}

// Each dialog prints one numbered line with its title and text quoted and escaped, and returns its
// default without touching the response; the file dialog empties the stale paths.
TEST_F(LoopTest, DialogsWithoutADriverPrintTheirLineAndAnswerTheDefault) {
    std::string response = "untouched";
    std::vector<std::string> paths{"stale"};
    FileDialogRequest request;
    request.title = "Save \"data\"";
    request.directory = "/tmp/x y";
    request.defaultName = "a.csv";
    request.filter = "*.csv;*.txt";
    request.save = true;
    fe_.message("Note", "line one\nline two");
    EXPECT_EQ(fe_.confirm("Ask", "Sure?"), 0);
    EXPECT_EQ(fe_.prompt("Name", "Your name:", 20, response), 0);
    EXPECT_EQ(response, "untouched");
    EXPECT_EQ(fe_.fileSelect(request, paths), VAL_NO_FILE_SELECTED);
    EXPECT_TRUE(paths.empty());
    fe_.beep();
    EXPECT_EQ(out_.str(),
              "dialog 1 message \"Note\" \"line one\\nline two\"\n"
              "dialog 2 confirm \"Ask\" \"Sure?\"\n"
              "dialog 3 prompt \"Name\" \"Your name:\"\n"
              "dialog 4 file \"Save \\\"data\\\"\" dir=\"/tmp/x y\" name=\"a.csv\" "
              "filter=\"*.csv;*.txt\" save=1 multiple=0\n"
              "event beep\n");
}

TEST_F(LoopTest, ADialogFromAWorkerRunsOnTheMainThread) {
    const auto mainId = std::this_thread::get_id();
    std::thread::id dialogThread;
    // Records the thread that confirm runs on, then defers to the base so the printed line stays
    // the same.
    struct Spy : HeadlessFrontEnd {
        using HeadlessFrontEnd::HeadlessFrontEnd;
        std::thread::id* where = nullptr;
        int confirm(const std::string& t, const std::string& x) override {
            *where = std::this_thread::get_id();
            return HeadlessFrontEnd::confirm(t, x);
        }
    };
    std::ostringstream out;
    Spy spy(out);
    spy.where = &dialogThread;
    setFrontEnd(&spy);
    int answer = -1;
    std::thread worker;
    // The worker starts from a posted function, so the loop is already running when ConfirmPopup
    // blocks it waiting for the main thread's answer.
    spy.post([&] {
        worker = std::thread([&] {
            answer = ConfirmPopup("From a worker", "Go on?");
            QuitUserInterface(3);
        });
    });
    EXPECT_EQ(RunUserInterface(), 3);
    worker.join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(dialogThread, mainId);
    // Only spy's own stream receives lines; fe_ stays installed but unused.
    EXPECT_EQ(out.str(), "dialog 1 confirm \"From a worker\" \"Go on?\"\nevent quit 3\n");
}

}  // namespace
}  // namespace hlc::ui
