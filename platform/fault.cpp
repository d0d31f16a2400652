/*
 * Funnels exceptions from guarded work into one path. runGuarded catches them, reportFault counts
 * and logs each one and passes it to the installed handler, and faultCount and resetFaults read
 * and clear the count. The handler sits in a heap object that is never deleted, guarded by its
 * mutex.
 */
#include "platform/fault.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <new>

#include "platform/log.h"

namespace hlc::platform {
namespace {

// Never destroyed: a pool thread may report during the process's exit.
struct FaultState {
    std::mutex mutex;
    FaultHandler handler;
};
FaultState& state() {
    static FaultState* s = new FaultState;
    return *s;
}
std::atomic<int> gFaults{0};

}  // namespace

void setFaultHandler(FaultHandler handler) {
    std::lock_guard<std::mutex> g(state().mutex);
    state().handler = std::move(handler);
}

void reportFault(const char* where, const std::string& what) {
    // Counted first, so faultCount already includes this fault when the handler runs.
    gFaults.fetch_add(1);
    HLC_ERROR("%s failed: %s; ending the program in order", where ? where : "work", what.c_str());
    FaultHandler handler;
    {
        std::lock_guard<std::mutex> g(state().mutex);
        // Copied under the lock and called after it is released, so the handler may call
        // setFaultHandler without deadlocking.
        handler = state().handler;
    }
    if (handler) handler(where ? where : "work", what);
}

bool runGuarded(const char* where, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const std::bad_alloc&) {
        reportFault(where, "out of memory");
    } catch (const std::exception& e) {
        reportFault(where, e.what());
    } catch (...) {
        reportFault(where, "unknown exception");
    }
    return false;
}

int faultCount() {
    return gFaults.load();
}

void resetFaults() {
    gFaults.store(0);
}

}  // namespace hlc::platform
