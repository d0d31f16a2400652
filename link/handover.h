#pragma once
// The points where the device link hands over to modules that sit above it
// (the control engine, the error list, the 2D graphs, the debug window) or
// around it (the shutdown sequence of the application shell). Each of those
// modules installs its part when it exists; until then the call does nothing.
//
// Threading rule: install at start-up, before a port opens (installing later
// is safe too: every hook is copied under a lock before it is called). The
// calls come from the main thread, and from the serial reader thread when a
// device vanishes, so an installed hook must not wait for the main thread.
#include <functional>

namespace hlc::link {

// The control engine's side of a connection.
struct EngineHandOver {
    // Starts the engine on the main panel: binds it, sends the saved settings,
    // clears the stop flag and starts the poll and reply threads.
    std::function<void(int mainPanel)> start;
    // Sets the engine's stop flag: its threads stop sending and end.
    std::function<void()> stop;
    // Clears the engine's identified flag.
    std::function<void()> markNotIdentified;
};
void setEngineHandOver(EngineHandOver handOver);

// Starting the control engine on the main panel. This is the one place where
// the link hands a connection to the engine; until the engine installs its
// start, nothing is started.
void startControlEngine(int mainPanel);
void stopControlEngine();
void markControllerNotIdentified();

// The 2D graph: clear all its plots.
void setGraphClearHook(std::function<void()> clear);
void clearGraphPlots();

// The error list: add a message (any thread), and show the list (main thread).
void setErrorListHooks(std::function<void(const char* text)> add, std::function<void()> show);
void reportToErrorList(const char* text);
void showErrorList();

// The debug window page: open it and note its start time (main thread).
void setDebugPageHook(std::function<void()> open);
void openDebugPage();

// The application's shutdown sequence (it runs at most once).
void setShutdownSequence(std::function<void()> run);
void runShutdownSequence();

// Removes every hook (tests).
void resetHandOver();

}  // namespace hlc::link
