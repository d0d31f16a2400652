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
#include "link/link_clock.h"
#include "link/port_combo.h"
#include "link/port_list.h"
#include "link/port_work.h"
#include "platform/ui.h"
#include "tests/platform/util_test_support.h"

namespace hlc::link::testing {

using platform::testing::TempDir;
using platform::testing::waitUntil;

// Time stands still until a test or a pause moves it; every pause is noted.
class FakeClock {
public:
    static void install(double start = 1000.0) {
        now_.store(start);
        clearPauses();
        setLinkClock({&FakeClock::now, &FakeClock::sleep});
    }
    static void uninstall() { setLinkClock({}); }
    static double now() { return now_.load(); }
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

// A pseudo-terminal: the program opens path(); the test plays the device on
// the master side.
class RawPty {
public:
    RawPty() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = name;
    }
    ~RawPty() { closeAll(); }
    RawPty(const RawPty&) = delete;
    RawPty& operator=(const RawPty&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& path() const { return path_; }
    void send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else {
                pollfd p{master_, POLLOUT, 0};
                ::poll(&p, 1, 100);
            }
        }
    }
    // Sends what the terminal takes within `timeoutMs`; false when it stayed
    // full (nobody reads the other side).
    bool trySend(const std::string& bytes, int timeoutMs) {
        std::size_t done = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (done < bytes.size()) {
            ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
        return true;
    }
    // Everything the program wrote until `count` bytes arrived or the time
    // ran out.
    std::string receive(std::size_t count, int timeoutMs = 5000) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buf[1024];
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Whatever arrives within `ms`.
    std::string receiveFor(int ms) { return receive(static_cast<std::size_t>(-1), ms); }
    // Pulls the device away: both of our ends close.
    void closeAll() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        master_ = slave_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;  // held so the terminal lives while the program has it closed
    std::string path_;
};

// Calls seen by the hand-over hooks.
struct HookLog {
    std::mutex mutex;
    std::vector<int> engineStarts;
    int engineStops = 0;
    int notIdentified = 0;
    int graphClears = 0;
    int errorListShown = 0;
    int debugPages = 0;
    int shutdowns = 0;
    std::vector<std::string> errors;

    template <typename F>
    auto read(F f) {
        std::lock_guard<std::mutex> g(mutex);
        return f(*this);
    }
};

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        app::setConfigDirectory(dir.path());
        ui::resetModel();
        resetHandOver();
        PortWork_INIT_POINTERS();
        PortCombo_INIT_POINTERS(nullptr);
        initRing(&BufWork, 0);
        // Discovery looks at empty folders: the tests name their ports.
        setDeviceRoots({dir.file("no-dev"), dir.file("no-sys")});
        installHooks();
    }
    void TearDown() override {
        PortWork_Close(&PortWork);
        PortWork_StopCallBackThread(&PortWork);
        WritePortCritical.inUse.store(0);
        FakeClock::uninstall();
        resetHandOver();
        resetPortCombo();
        setDeviceRoots({});
        ui::resetModel();
        app::setConfigDirectory("");
    }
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
    void setPort(int number, const std::string& path) {
        ASSERT_EQ(app::writeConfigString(kPortsSection, "COM" + std::to_string(number), path), 1);
    }
    void setConfig(const char* section, const char* key, const std::string& value) {
        ASSERT_EQ(app::writeConfigString(section, key, value), 1);
    }
    // The next line of BufWork, waiting for it; "" when none came.
    std::string nextLine(int timeoutMs = 5000) {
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
        return BufWork.readPos.load() % kRingSize == BufWork.writePos.load() % kRingSize;
    }

    TempDir dir;
    HookLog hooks;
};

}  // namespace hlc::link::testing
