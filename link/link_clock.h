#pragma once
// The time source of the link's timed rules (the reply wait, the pauses of the
// port selection, the bounded drain at close). The program uses the real clock;
// tests install a clock of their own so the rules can be checked exactly.
//
// Threading rule: install before the link is used; the functions are read
// atomically, so a clock installed while threads run is seen at their next
// call.
namespace hlc::link {

struct LinkClock {
    double (*now)() = nullptr;  // seconds, the run-time's date-time values
    void (*sleepMs)(int ms) = nullptr;
};

// Null members restore the real clock.
void setLinkClock(LinkClock clock);
double linkNow();
void linkSleepMs(int ms);

}  // namespace hlc::link
