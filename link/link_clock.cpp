/*
 * Holds the link's time and sleep functions as atomic function pointers that start at the platform
 * clock. setLinkClock swaps them, and linkNow and linkSleepMs call whichever is current.
 */
#include "link/link_clock.h"

#include <atomic>

#include "platform/datetime.h"
#include "platform/threads.h"

namespace hlc::link {
namespace {

double realNow() {
    return platform::GetCurrentDateTime();
}
void realSleep(int ms) {
    platform::sleepMs(ms);
}

std::atomic<double (*)()> gNow{&realNow};
std::atomic<void (*)(int)> gSleep{&realSleep};

}  // namespace

void setLinkClock(LinkClock clock) {
    gNow.store(clock.now ? clock.now : &realNow);
    gSleep.store(clock.sleepMs ? clock.sleepMs : &realSleep);
}

double linkNow() {
    return gNow.load()();
}

void linkSleepMs(int ms) {
    // A delay of zero or less returns without calling the sleep function.
    if (ms > 0) gSleep.load()(ms);
}

}  // namespace hlc::link
