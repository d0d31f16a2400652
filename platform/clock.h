#pragma once
// The one clock of the program's timed rules: date-time stamps (the reply
// wait, the debug send log's days, the error list's arrival times), a
// monotonic reading (the strip chart, the time a run has left) and the pauses
// of the link. The program uses the real clock; tests install their own so
// the rules can be checked exactly.
//
// Threading rule: callable from any thread, also while the process exits. A
// clock installed while threads run is seen at their next reading; the
// installed functions are called outside any lock and must be thread-safe.
#include <functional>

namespace hlc::platform::clock {

// Seconds since 1970-01-01 00:00:00 UTC (GetCurrentDateTime).
double now();
// Seconds of a monotonic clock (its origin is arbitrary).
double steady();
// Pauses the calling thread; nothing for ms <= 0.
void sleepMs(int ms);

// A test's clock: the members it leaves empty stay real.
struct Source {
    std::function<double()> now;
    std::function<double()> steady;
    std::function<void(int)> sleepMs;
};
// Replaces the whole clock; a default Source restores the real one.
void install(Source source);

}  // namespace hlc::platform::clock
