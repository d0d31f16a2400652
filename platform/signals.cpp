#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

namespace hlc::platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Written to the pipe to end the watcher; no signal has this number.
constexpr unsigned char kStopByte = 0;

// Shared with the signal handler: plain descriptors and a lock-free counter.
std::atomic<int> gWriteFd{-1};
std::atomic<int> gCaught{0};

struct Watcher {
    std::mutex mutex;
    std::thread thread;
    int readFd = -1;
    TerminationHandler handler;
};

Watcher& watcher() {
    static Watcher* w = new Watcher;  // the handler may still run late in the exit
    return *w;
}

void onSignal(int signal) {
    // A second signal while the first is being handled: the user insists.
    if (gCaught.fetch_add(1) > 0) ::_exit(128 + signal);
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    const int fd = gWriteFd.load();
    if (fd < 0 || ::write(fd, &byte, 1) != 1) ::_exit(128 + signal);
    errno = saved;
}

void watch(int fd) {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || byte == kStopByte) return;
        TerminationHandler handler;
        {
            std::lock_guard<std::mutex> g(watcher().mutex);
            handler = watcher().handler;
        }
        if (handler) handler(byte);
    }
}

}  // namespace

bool installTerminationSignals(TerminationHandler handler) {
    Watcher& w = watcher();
    if (w.thread.joinable()) return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    {
        std::lock_guard<std::mutex> g(w.mutex);
        w.handler = std::move(handler);
    }
    w.readFd = fds[0];
    gWriteFd.store(fds[1]);
    gCaught.store(0);
    try {
        w.thread = std::thread(watch, fds[0]);
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        gWriteFd.store(-1);
        w.readFd = -1;
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = &onSignal;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls resume: the rest of the program never sees EINTR
    // because of us.
    sa.sa_flags = SA_RESTART;
    for (int s : kSignals) ::sigaction(s, &sa, nullptr);
    return true;
}

void removeTerminationSignals() {
    Watcher& w = watcher();
    if (!w.thread.joinable()) return;
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) ::sigaction(s, &sa, nullptr);
    const int fd = gWriteFd.exchange(-1);
    const unsigned char stop = kStopByte;
    [[maybe_unused]] ssize_t n = ::write(fd, &stop, 1);
    w.thread.join();
    ::close(fd);
    ::close(w.readFd);
    w.readFd = -1;
    std::lock_guard<std::mutex> g(w.mutex);
    w.handler = nullptr;
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal";
    }
}

}  // namespace hlc::platform
