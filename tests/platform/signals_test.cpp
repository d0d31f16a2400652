// Termination signals reach the program's handler on the watcher thread, one
// signal per installation (a second one ends the process, which the process
// tests of hlc cover); removing gives the signals their default action back.
#include "platform/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/platform/util_test_support.h"

namespace hlc::platform {
namespace {

using testing::waitUntil;

bool isDefault(int sig) {
    struct sigaction sa {};
    ::sigaction(sig, nullptr, &sa);
    return sa.sa_handler == SIG_DFL;
}

TEST(TerminationSignals, EachReachesTheHandlerOffTheSignalledThread) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalName(sig));
        std::atomic<int> got{0};
        std::atomic<bool> otherThread{false};
        const auto self = std::this_thread::get_id();
        ASSERT_TRUE(installTerminationSignals([&, self](int s) {
            otherThread.store(std::this_thread::get_id() != self);
            got.store(s);
        }));
        EXPECT_FALSE(isDefault(sig));
        ASSERT_EQ(::raise(sig), 0);
        EXPECT_TRUE(waitUntil([&] { return got.load() != 0; }));
        EXPECT_EQ(got.load(), sig);
        EXPECT_TRUE(otherThread.load());
        removeTerminationSignals();
        EXPECT_TRUE(isDefault(sig));
    }
}

TEST(TerminationSignals, NamesAndASecondInstallation) {
    EXPECT_STREQ(signalName(SIGINT), "SIGINT");
    EXPECT_STREQ(signalName(SIGTERM), "SIGTERM");
    EXPECT_STREQ(signalName(SIGHUP), "SIGHUP");
    ASSERT_TRUE(installTerminationSignals([](int) {}));
    EXPECT_FALSE(installTerminationSignals([](int) {}));  // one watcher at a time
    removeTerminationSignals();
    removeTerminationSignals();  // a second removal does nothing
    EXPECT_TRUE(isDefault(SIGTERM));
}

}  // namespace
}  // namespace hlc::platform
