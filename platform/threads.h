#pragma once
// Thread services: a small thread pool, thread-safe variables, named
// manual-reset events, thread ids and priorities.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace hlc::platform {

using ThreadFunction = int (*)(void* data);

enum class ThreadPriority { Normal, AboveNormal, High };

// Runs `fn(data)` on a pool thread. Returns 1 and the function id (>= 1) on
// success, a negative value when the pool is shutting down. Threads are
// created on demand up to kMaxPoolThreads; past that a task waits for a free
// thread. A thread idle for the idle time retires, so a burst leaves nothing
// behind.
int scheduleThreadPoolFunction(ThreadFunction fn, void* data, int* functionId,
                               ThreadPriority priority = ThreadPriority::Normal);
// Same with a callable.
int scheduleThreadPoolTask(std::function<void()> task, int* functionId = nullptr,
                           ThreadPriority priority = ThreadPriority::Normal);
// Waits until the function with that id has returned (or was never known).
// Returns its result, or 0 when unknown.
int waitForThreadPoolFunction(int functionId);
// Waits for every scheduled function and stops the pool threads. Used at the
// end of the process and by tests.
void shutdownThreadPool();
inline constexpr int kMaxPoolThreads = 32;
// Threads the pool holds now (busy and idle).
int threadPoolSize();
// How long an idle thread waits for work before it retires (tests shorten it).
void setThreadPoolIdleTimeout(std::chrono::milliseconds timeout);

// Raises the calling thread's scheduling priority where the system allows it
// (a raise may need privileges); Normal returns to the thread's starting
// level. Failure is silent: priority is a wish, never a requirement.
void setCurrentThreadPriority(ThreadPriority priority);

// Ids of the calling thread and of the thread that called markMainThread()
// (the first thread to ask when nobody did).
std::uint64_t currentThreadId();
void markMainThread();
std::uint64_t mainThreadId();
bool isMainThread();

// A value behind a mutex: lock, get a pointer, release; or set at once.
// Threading rule: the pointer is valid only between lock() and release().
template <typename T>
class ThreadSafeVar {
public:
    explicit ThreadSafeVar(T initial = T{}) : value_(std::move(initial)) {}
    T* lock() {
        mutex_.lock();
        return &value_;
    }
    void release() { mutex_.unlock(); }
    void set(T v) {
        std::lock_guard<std::mutex> g(mutex_);
        value_ = std::move(v);
    }
    T get() const {
        std::lock_guard<std::mutex> g(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    T value_;
};

// Named manual-reset event: opening the same name twice gives the same event
// (as long as one handle to it lives).
class NamedEvent {
public:
    // Creates or opens the event of that name, initially not signalled when
    // created. An empty name makes an unnamed event.
    static std::shared_ptr<NamedEvent> open(const std::string& name);

    void signal();
    void reset();
    bool isSignalled() const;
    // Waits until signalled; a negative timeout waits without limit.
    // Returns true when signalled. Does not reset the event.
    bool wait(std::chrono::milliseconds timeout);

    NamedEvent() = default;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

void sleepMs(int ms);

}  // namespace hlc::platform
