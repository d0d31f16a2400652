#pragma once
// Ending the program by a signal (SIGINT, SIGTERM, SIGHUP: Ctrl+C, a logout,
// a service stop) must run the same shutdown as the Exit button, or the light
// source stays on. The handler only writes the signal's number to a pipe; a
// watcher thread reads it and calls the program's handler, which hands the
// work to the event loop. A second signal, once the first is being handled,
// ends the process at once (exit status 128 + signal).
//
// Threading rule: install and remove on the main thread, once each. The
// handler runs on the watcher thread; it must not wait for the main thread.
#include <functional>

namespace hlc::platform {

using TerminationHandler = std::function<void(int signal)>;

// Catches SIGINT, SIGTERM and SIGHUP from now on. False when the pipe or the
// thread could not be made (the signals then keep their default action).
bool installTerminationSignals(TerminationHandler handler);
// Gives the three signals back their default action and ends the watcher.
void removeTerminationSignals();

// "SIGTERM" and so on; "signal N" for others.
const char* signalName(int signal);

}  // namespace hlc::platform
