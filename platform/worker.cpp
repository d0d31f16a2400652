/*
 * Provides waits that a stop request cuts short, and a worker that runs one body at a time on the
 * thread pool. Wakeup::waitFor waits on a condition variable in slices no longer than `step` and
 * checks a stop predicate on each pass; wake() notifies every waiter. Each Worker handle shares
 * one State holding the stop flag, a Wakeup, the running flag and the `ended` condition. start()
 * claims `running`, then hands the pool a task that owns that State; the task clears `running` and
 * notifies `ended` when the body returns, which is what join() waits for. requestStop() sets the
 * flag before it wakes, so a sleep() in the body returns false within one wait.
 */
#include "platform/worker.h"

#include <algorithm>
#include <atomic>

namespace hlc::platform {

bool Wakeup::waitFor(long long ms, const std::function<bool()>& stop,
                     std::chrono::milliseconds step) {
    using Clock = std::chrono::steady_clock;
    // A negative ms is clamped here only to build `end`; the no-limit case never reads `end`,
    // because every use checks ms >= 0 first.
    const auto end = Clock::now() + std::chrono::milliseconds(std::max<long long>(ms, 0));
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The stop predicate is checked before the deadline, so a stop that already holds returns
        // false even when ms is 0.
        if (stop && stop()) return false;
        const auto now = Clock::now();
        if (ms >= 0 && now >= end) return true;
        // Each wait is capped at `step`, so a flag set without wake() is seen within one step. For
        // example, ms 120 with step 50 wakes at 50, 100 and 120, then returns true.
        const auto until = ms >= 0 ? std::min(end, now + step) : now + step;
        cv_.wait_until(lock, until);
    }
}

void Wakeup::wake() {
    // Taken so a waiter between its check and its wait cannot miss the wake.
    { std::lock_guard<std::mutex> g(mutex_); }
    cv_.notify_all();
}

struct Worker::State {
    explicit State(std::chrono::milliseconds s) : step(s) {}
    const std::chrono::milliseconds step;
    Wakeup wakeup;
    std::atomic<bool> stop{false};
    std::mutex mutex;  // guards running
    std::condition_variable ended;
    bool running = false;
};

Worker::Worker(std::chrono::milliseconds step) : state_(std::make_shared<State>(step)) {}

bool Worker::start(std::function<void(const Worker&)> body, ThreadPriority priority) {
    {
        std::lock_guard<std::mutex> g(state_->mutex);
        // `running` is claimed under the lock, so two concurrent start() calls cannot both
        // schedule a body.
        if (state_->running) return false;
        state_->running = true;
    }
    // The flag is cleared only after the claim succeeds, so a requestStop() made before start()
    // does not reach the new body.
    state_->stop.store(false);
    // The task holds the state: the handle may be gone before the body ends.
    auto task = [state = state_, body = std::move(body)] {
        // The body gets a fresh handle on the same State, so its sleep() and stopRequested() see
        // this worker's flag.
        body(Worker(state));
        // Notified under the lock: a join that returns has seen the thread's
        // last touch of the state.
        std::lock_guard<std::mutex> g(state->mutex);
        state->running = false;
        state->ended.notify_all();
    };
    // Any result above 0 counts as accepted. Otherwise the claim is rolled back, and waiting
    // joiners are notified as if the body had ended.
    if (scheduleThreadPoolTask(std::move(task), nullptr, priority) > 0) return true;
    std::lock_guard<std::mutex> g(state_->mutex);
    state_->running = false;
    state_->ended.notify_all();
    return false;
}

void Worker::requestStop() const {
    state_->stop.store(true);
    state_->wakeup.wake();
}

bool Worker::stopRequested() const {
    return state_->stop.load();
}

bool Worker::sleep(long long ms, const std::function<bool()>& alsoStop) const {
    State& s = *state_;
    // A negative ms is clamped to 0, so sleep never means "until woken". sleep(0) still checks the
    // stop once and returns at once.
    return s.wakeup.waitFor(
        std::max<long long>(ms, 0),
        [&s, &alsoStop] { return s.stop.load() || (alsoStop && alsoStop()); }, s.step);
}

bool Worker::join(int timeoutMs) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (timeoutMs < 0) {
        // The predicate form ignores spurious wakes and returns at once when no body runs.
        state_->ended.wait(lock, [this] { return !state_->running; });
        return true;
    }
    // wait_for with a predicate returns the predicate's last value, so false means the timeout
    // passed while the body still ran.
    return state_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return !state_->running; });
}

bool Worker::running() const {
    std::lock_guard<std::mutex> g(state_->mutex);
    return state_->running;
}

}  // namespace hlc::platform
