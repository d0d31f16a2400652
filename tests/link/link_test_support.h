/*
 * Supplies the pieces each link test builds on. FakeClock replaces the platform clock's two time
 * readers and its sleep with a stored time that moves only when a test advances it or a sleep is
 * recorded, so pauses cost nothing and can be checked afterwards. HookLog collects every call the
 * hand-over hooks make, under its own mutex. LinkTest installs those hooks in SetUp after giving
 * the test a private configuration folder, a reset UI model, fresh link pointers and an empty
 * ring. Tests then name their ports with setPort and read replies with nextLine, and TearDown
 * closes the port and stops the callback thread before undoing the global settings.
 */
#pragma once
// Shared pieces of the link tests: a clock the tests drive, a pseudo-terminal
// whose far end a test holds itself, and a fixture that gives each test a
// configuration folder of its own and a fresh link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/config.h"
#include "link/cyclic_buf.h"
#include "link/handover.h"
#include "link/port_combo.h"
#include "link/port_list.h"
#include "link/port_work.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "sim/raw_pty.h"
#include "tests/platform/util_test_support.h"

namespace hlc::link::testing {

using platform::testing::TempDir;
using platform::testing::waitUntil;

// Time stands still until a test or a pause moves it; every pause is noted.
class FakeClock {
public:
    // The time is set and old pauses are cleared before installing, so the first reading a link
    // call makes is start (1000 s by default) and pauses() holds only this test's sleeps; now
    // serves as both time functions.
    static void install(double start = 1000.0) {
        now_.store(start);
        clearPauses();
        hlc::platform::clock::install({&FakeClock::now, &FakeClock::now, &FakeClock::sleep});
    }
    static void uninstall() { hlc::platform::clock::install({}); }
    static double now() { return now_.load(); }
    // A compare-exchange loop adds to the atomic double: if another thread moved the time in
    // between, t is reloaded and the sum is retried, so no advance is lost.
    static void advance(double seconds) {
        double t = now_.load();
        while (!now_.compare_exchange_weak(t, t + seconds)) {
        }
    }
    static std::vector<int> pauses() {
        std::lock_guard<std::mutex> g(mutex_);
        return pauses_;
    }
    static void clearPauses() {
        std::lock_guard<std::mutex> g(mutex_);
        pauses_.clear();
    }

private:
    // Records the requested milliseconds and then moves the time forward by them instead of
    // waiting, so sleep(250) adds 0.25 s at once; the lock covers only the list, since advance is
    // atomic on its own.
    static void sleep(int ms) {
        {
            std::lock_guard<std::mutex> g(mutex_);
            pauses_.push_back(ms);
        }
        advance(ms / 1000.0);
    }
    static inline std::atomic<double> now_{0.0};
    static inline std::mutex mutex_;
    static inline std::vector<int> pauses_;
};

using RawPty = hlc::sim::RawPty;

// Calls seen by the hand-over hooks.
struct HookLog {
    // The mutex guards every field below; all access goes through read.
    std::mutex mutex;
    std::vector<int> engineStarts;
    int engineStops = 0;
    int notIdentified = 0;
    int graphClears = 0;
    int errorListShown = 0;
    int debugPages = 0;
    int shutdowns = 0;
    std::vector<std::string> errors;

    // Runs f under the mutex and returns whatever f returns, so one call can either count a hook
    // or copy a field out; hooks may fire on the link's own threads, for example when the reader
    // reports a lost connection.
    template <typename F>
    auto read(F f) {
        std::lock_guard<std::mutex> g(mutex);
        return f(*this);
    }
};

class LinkTest : public ::testing::Test {
protected:
    // The folder is checked first because the configuration, and the port names tests write into
    // it, live there; discovery is pointed at two empty paths so that only ports set with setPort
    // are listed.
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        common::setConfigDirectory(dir.path());
        ui::resetModel();
        resetHandOver();
        PortWork_INIT_POINTERS();
        PortCombo_INIT_POINTERS(nullptr);
        initRing(&BufWork, 0);
        // Discovery looks at empty folders: the tests name their ports.
        setDeviceRoots({dir.file("no-dev"), dir.file("no-sys")});
        installHooks();
    }
    // The port is closed and its callback thread stopped before the hooks and UI are reset, and
    // the write-critical flag is cleared so that a test which left it taken does not hold up the
    // next one.
    void TearDown() override {
        PortWork_Close(&PortWork);
        PortWork_StopCallBackThread(&PortWork);
        WritePortCritical.inUse.store(0);
        FakeClock::uninstall();
        resetHandOver();
        resetPortCombo();
        setDeviceRoots({});
        ui::resetModel();
        common::setConfigDirectory("");
    }
    // Each hook captures the fixture's HookLog pointer and records through read, which keeps the
    // counts consistent when the link calls a hook from another thread.
    void installHooks() {
        HookLog* h = &hooks;
        EngineHandOver e;
        e.start = [h](int panel) { h->read([&](HookLog& l) { l.engineStarts.push_back(panel); }); };
        e.stop = [h] { h->read([](HookLog& l) { ++l.engineStops; }); };
        e.markNotIdentified = [h] { h->read([](HookLog& l) { ++l.notIdentified; }); };
        setEngineHandOver(e);
        setGraphClearHook([h] { h->read([](HookLog& l) { ++l.graphClears; }); });
        setErrorListHooks(
            [h](const char* text) { h->read([&](HookLog& l) { l.errors.push_back(text); }); },
            [h] { h->read([](HookLog& l) { ++l.errorListShown; }); });
        setDebugPageHook([h] { h->read([](HookLog& l) { ++l.debugPages; }); });
        setShutdownSequence([h] { h->read([](HookLog& l) { ++l.shutdowns; }); });
    }
    // Writes the device path under the key "COM<number>" in the ports section, so setPort(3, path)
    // creates the key COM3; writeConfigString must return 1.
    void setPort(int number, const std::string& path) {
        ASSERT_EQ(common::writeConfigString(kPortsSection, "COM" + std::to_string(number), path),
                  1);
    }
    void setConfig(const char* section, const char* key, const std::string& value) {
        ASSERT_EQ(common::writeConfigString(section, key, value), 1);
    }
    // The next line of BufWork, waiting for it; "" when none came.
    std::string nextLine(int timeoutMs = 5000) {
        // Polls CYCLIC_Read until it returns a positive count or the timeout passes, and copies
        // exactly that many bytes; a count of 0 or below keeps the loop waiting.
        char line[kReplyLineBufferSize];
        std::string got;
        waitUntil(
            [&] {
                int n = CYCLIC_Read(&BufWork, line, sizeof line);
                if (n > 0) got.assign(line, static_cast<std::size_t>(n));
                return n > 0;
            },
            std::chrono::milliseconds(timeoutMs));
        return got;
    }
    bool ringEmpty() const {
        // Both positions are taken modulo kRingSize, so the ring counts as empty whenever the read
        // side has caught up with the write side, even if the raw counters differ by whole turns.
        return BufWork.readPos.load() % kRingSize == BufWork.writePos.load() % kRingSize;
    }

    TempDir dir;
    HookLog hooks;
};

}  // namespace hlc::link::testing
