#pragma once
// The worker-thread plumbing every module shares: a wait that a stop request
// cuts short, a worker with a stop request and a bounded join, and storage
// for state that threads may still touch while the process exits.
//
// Threading rule: every member of Wakeup and Worker may be called from any
// thread. A Worker is a handle: its state lives as long as the handle or the
// worker's thread needs it, so a thread that shutdown gave up on may still end
// (and notify its end) after the handle is gone, even during the process's
// exit.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "platform/threads.h"

namespace hlc::platform {

// State built on first use and never destroyed: a thread still running while
// the process exits (a reader reporting a lost port, a run that shutdown gave
// up on) must find it intact.
template <typename T>
class NeverDestroyed {
public:
    template <typename... Args>
    explicit NeverDestroyed(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;
    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    T& operator*() { return get(); }
    T* operator->() { return &get(); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

// Waits that end early when woken: pauses of a thread that a stop request
// must reach at once.
class Wakeup {
public:
    // Sleeps ms (a negative value: until woken) or until `stop` holds after a
    // wake() or a step; `stop` is also checked every `step`, for flags that
    // are set without waking. False when it ended because `stop` held.
    bool waitFor(long long ms, const std::function<bool()>& stop,
                 std::chrono::milliseconds step = std::chrono::milliseconds(50));
    // Wakes every waiter (after the flag it looks at is set).
    void wake();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
};

// One thread running one body at a time on the thread pool.
class Worker {
public:
    // Waits of the body check flags set without waking at least every step.
    explicit Worker(std::chrono::milliseconds step = std::chrono::milliseconds(50));

    // Runs body on a pool thread, the stop request cleared. The body gets a
    // handle on this worker for its waits. False when a body still runs or
    // the pool refused.
    bool start(std::function<void(const Worker&)> body,
               ThreadPriority priority = ThreadPriority::Normal);
    // Asks the body to end: its waits return false at once.
    void requestStop() const;
    bool stopRequested() const;
    // The body's pause: ms, in steps, cut short by a stop request or by
    // `alsoStop` (checked each step). False when it was cut short, or when a
    // stop was requested before it began.
    bool sleep(long long ms, const std::function<bool()>& alsoStop = {}) const;
    // Waits at most timeoutMs (negative: without limit) for the body to
    // return; true when no body runs.
    bool join(int timeoutMs) const;
    bool running() const;

private:
    struct State;
    explicit Worker(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace hlc::platform
