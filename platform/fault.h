#pragma once
// Work that fails in a way nobody planned for (an exception out of a
// thread's or a deferred call's work) must not end the process on the spot:
// the light source would stay lit and the settings unsaved. The places that
// start work at the top of a thread or from the event loop run it guarded;
// a fault is logged and handed to the handler the program installs, which
// ends the program in order (the controller hears "O:0" and "I:").
//
// Threading rule: every function is safe from any thread. The handler runs
// on the thread that caught the fault, without any lock of this module held.
#include <functional>
#include <string>

namespace hlc::platform {

// where: the work that failed ("poll thread", "deferred call"); what: the
// exception's text.
using FaultHandler = std::function<void(const std::string& where, const std::string& what)>;
// Replaces the handler (null: faults are only logged and counted).
void setFaultHandler(FaultHandler handler);

// Runs fn; an exception out of it is reported as a fault of `where`.
// Returns false when fn threw.
bool runGuarded(const char* where, const std::function<void()>& fn);
// Logs the fault, counts it and calls the handler.
void reportFault(const char* where, const std::string& what);
// Faults reported since the start or the last resetFaults().
int faultCount();
void resetFaults();

}  // namespace hlc::platform
