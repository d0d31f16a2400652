/*
 * Routes now, steady and sleepMs through an installed test Source when it has that member, and
 * otherwise through the system clock and sleep. install swaps in a shared immutable Source under
 * the mutex, and each reader copies the shared pointer. A reader therefore keeps the Source it
 * got, even if install replaces it meanwhile.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/datetime.h"
#include "platform/threads.h"
#include "platform/worker.h"

namespace hlc::platform::clock {
namespace {

struct Installed {
    std::mutex mutex;
    std::shared_ptr<const Source> source;  // guarded by mutex
    std::atomic<bool> any{false};          // a source is installed
};

// Read by threads that may still run while the process exits.
Installed& installed() {
    static NeverDestroyed<Installed> i;
    return *i;
}

std::shared_ptr<const Source> current() {
    Installed& i = installed();
    // The atomic flag lets the usual case, with nothing installed, skip the mutex; the acquire
    // pairs with the release in install.
    if (!i.any.load(std::memory_order_acquire)) return nullptr;
    std::lock_guard<std::mutex> g(i.mutex);
    return i.source;
}

}  // namespace

double now() {
    const auto s = current();
    return s && s->now ? s->now() : GetCurrentDateTime();
}

double steady() {
    const auto s = current();
    if (s && s->steady) return s->steady();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void sleepMs(int ms) {
    if (ms <= 0) return;
    const auto s = current();
    if (s && s->sleepMs)
        s->sleepMs(ms);
    else
        platform::sleepMs(ms);
}

void install(Source source) {
    Installed& i = installed();
    // A Source whose members are all empty counts as none, so installing Source{} stores null and
    // later readings skip the lock again.
    const bool any = source.now || source.steady || source.sleepMs;
    std::lock_guard<std::mutex> g(i.mutex);
    i.source = any ? std::make_shared<const Source>(std::move(source)) : nullptr;
    i.any.store(any, std::memory_order_release);
}

}  // namespace hlc::platform::clock
