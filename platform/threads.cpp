#include "platform/threads.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/fault.h"

namespace hlc::platform {

namespace {

// Thread priority is a per-thread nice value on Linux. Each thread remembers
// its starting level so Normal can return to it.
thread_local bool tlsHaveBaseNice = false;
thread_local int tlsBaseNice = 0;

int niceOffset(ThreadPriority p) {
    switch (p) {
        case ThreadPriority::AboveNormal:
            return -5;
        case ThreadPriority::High:
            return -10;
        case ThreadPriority::Normal:
            break;
    }
    return 0;
}

// --- Thread pool -----------------------------------------------------------
// Threading rule: every member of Pool is guarded by `mutex`, except the
// std::thread objects moved out by shutdown, which only the shutting-down
// thread touches.

thread_local bool tlsPoolThread = false;
thread_local int tlsTaskId = 0;

struct Task {
    int id;
    std::function<int()> fn;
    ThreadPriority priority;
};

struct Record {
    bool keep = false;  // the caller asked for the id, so it may wait for it
    bool done = false;
    int result = 0;
    int waiters = 0;
};

struct Pool {
    std::mutex mutex;
    std::condition_variable workCv;
    std::condition_variable doneCv;
    std::deque<Task> queue;
    std::vector<std::thread> threads;
    std::size_t idle = 0;
    bool stopping = false;
    std::chrono::milliseconds idleTimeout{30000};
    int nextId = 1;
    std::unordered_map<int, Record> records;
};

// Never destroyed: pool threads may still run while static objects go away.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

void workerLoop(Pool& p) {
    tlsPoolThread = true;
    std::unique_lock<std::mutex> lock(p.mutex);
    for (;;) {
        ++p.idle;
        const bool woken =
            p.workCv.wait_for(lock, p.idleTimeout, [&] { return !p.queue.empty() || p.stopping; });
        --p.idle;
        if (!woken && !p.stopping) {
            // Idle too long: retire. Nobody will join this thread, so it
            // leaves the list detached and touches nothing after the lock.
            const auto self = std::this_thread::get_id();
            for (auto it = p.threads.begin(); it != p.threads.end(); ++it)
                if (it->get_id() == self) {
                    it->detach();
                    p.threads.erase(it);
                    break;
                }
            return;
        }
        // On shutdown the queue is drained before the thread leaves.
        if (p.queue.empty()) return;
        Task task = std::move(p.queue.front());
        p.queue.pop_front();
        lock.unlock();

        if (task.priority != ThreadPriority::Normal) setCurrentThreadPriority(task.priority);
        tlsTaskId = task.id;
        // A task that throws would end the process on the spot; it is
        // reported instead, and the program ends in order.
        int result = -1;
        runGuarded("pool task", [&] { result = task.fn(); });
        tlsTaskId = 0;
        if (task.priority != ThreadPriority::Normal)
            setCurrentThreadPriority(ThreadPriority::Normal);
        task.fn = nullptr;  // drop captured state outside the lock

        lock.lock();
        auto it = p.records.find(task.id);
        if (it != p.records.end()) {
            it->second.done = true;
            it->second.result = result;
            // Nobody holds the id of a fire-and-forget task; forget it now.
            if (!it->second.keep && it->second.waiters == 0) p.records.erase(it);
            p.doneCv.notify_all();
        }
    }
}

int schedule(std::function<int()> fn, int* functionId, ThreadPriority priority) {
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.mutex);
    if (p.stopping) return -1;
    int id = p.nextId;
    while (p.records.count(id) != 0 || id <= 0) id = id >= INT_MAX - 1 ? 1 : id + 1;
    p.nextId = id >= INT_MAX - 1 ? 1 : id + 1;
    p.records[id].keep = functionId != nullptr;
    p.queue.push_back(Task{id, std::move(fn), priority});
    // One thread per queued task that no idle thread will take, up to the
    // cap: a task that waits for a later one is not starved by a small pool,
    // and a flood of tasks cannot make threads without end.
    if (p.queue.size() > p.idle && p.threads.size() < static_cast<std::size_t>(kMaxPoolThreads)) {
        try {
            p.threads.emplace_back([&p] { workerLoop(p); });
        } catch (...) {
            // Out of threads: busy ones will take the task later, unless
            // there are none at all.
            if (p.threads.empty()) {
                p.queue.pop_back();
                p.records.erase(id);
                return -2;
            }
        }
    }
    p.workCv.notify_one();
    if (functionId != nullptr) *functionId = id;
    return 1;
}

// --- Named events ------------------------------------------------------------

struct EventRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, std::weak_ptr<NamedEvent>> events;
};

EventRegistry& eventRegistry() {
    static EventRegistry* r = new EventRegistry;
    return *r;
}

std::atomic<std::uint64_t> gMainThread{0};

}  // namespace

int scheduleThreadPoolFunction(ThreadFunction fn, void* data, int* functionId,
                               ThreadPriority priority) {
    if (fn == nullptr) return -3;
    return schedule([fn, data] { return fn(data); }, functionId, priority);
}

int scheduleThreadPoolTask(std::function<void()> task, int* functionId, ThreadPriority priority) {
    if (!task) return -3;
    return schedule(
        [t = std::move(task)] {
            t();
            return 0;
        },
        functionId, priority);
}

int waitForThreadPoolFunction(int functionId) {
    // A task waiting for itself would never return.
    if (functionId == tlsTaskId && tlsTaskId != 0) return 0;
    Pool& p = pool();
    std::unique_lock<std::mutex> lock(p.mutex);
    auto it = p.records.find(functionId);
    if (it == p.records.end()) return 0;
    ++it->second.waiters;
    p.doneCv.wait(lock, [&] {
        // Rehashing may move nodes' iterators; look the id up again.
        it = p.records.find(functionId);
        return it->second.done;
    });
    int result = it->second.result;
    if (--it->second.waiters == 0) p.records.erase(it);
    return result;
}

int threadPoolSize() {
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.mutex);
    return static_cast<int>(p.threads.size());
}

void setThreadPoolIdleTimeout(std::chrono::milliseconds timeout) {
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.mutex);
    p.idleTimeout = timeout;
}

void shutdownThreadPool() {
    // A pool thread cannot join itself.
    if (tlsPoolThread) return;
    // A second caller waits for the first one's shutdown to finish.
    static std::mutex shutdownMutex;
    std::lock_guard<std::mutex> serial(shutdownMutex);
    Pool& p = pool();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(p.mutex);
        p.stopping = true;
        p.workCv.notify_all();
        threads.swap(p.threads);
    }
    for (std::thread& t : threads) t.join();
    // Scheduling was refused while stopping, so no thread was added meanwhile;
    // from here on the pool starts threads anew.
    std::lock_guard<std::mutex> guard(p.mutex);
    p.stopping = false;
}

void setCurrentThreadPriority(ThreadPriority priority) {
    const id_t tid = static_cast<id_t>(::gettid());
    if (!tlsHaveBaseNice) {
        errno = 0;
        int current = ::getpriority(PRIO_PROCESS, tid);
        if (current == -1 && errno != 0) return;
        tlsBaseNice = current;
        tlsHaveBaseNice = true;
    }
    (void)::setpriority(PRIO_PROCESS, tid, tlsBaseNice + niceOffset(priority));
}

std::uint64_t currentThreadId() {
    thread_local const std::uint64_t id = static_cast<std::uint64_t>(::gettid());
    return id;
}

void markMainThread() {
    gMainThread.store(currentThreadId());
}

std::uint64_t mainThreadId() {
    std::uint64_t expected = 0;
    std::uint64_t self = currentThreadId();
    if (gMainThread.compare_exchange_strong(expected, self)) return self;
    return expected;
}

bool isMainThread() {
    return mainThreadId() == currentThreadId();
}

std::shared_ptr<NamedEvent> NamedEvent::open(const std::string& name) {
    if (name.empty()) return std::make_shared<NamedEvent>();
    EventRegistry& r = eventRegistry();
    std::lock_guard<std::mutex> guard(r.mutex);
    if (auto existing = r.events[name].lock()) return existing;
    // Forget names whose events are gone, so the registry stays small.
    for (auto it = r.events.begin(); it != r.events.end();) {
        if (it->second.expired() && it->first != name)
            it = r.events.erase(it);
        else
            ++it;
    }
    auto event = std::make_shared<NamedEvent>();
    r.events[name] = event;
    return event;
}

void NamedEvent::signal() {
    std::lock_guard<std::mutex> guard(mutex_);
    signalled_ = true;
    cv_.notify_all();
}

void NamedEvent::reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    signalled_ = false;
}

bool NamedEvent::isSignalled() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return signalled_;
}

bool NamedEvent::wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (timeout.count() < 0) {
        cv_.wait(lock, [&] { return signalled_; });
        return true;
    }
    return cv_.wait_for(lock, timeout, [&] { return signalled_; });
}

void sleepMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace hlc::platform
