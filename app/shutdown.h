#pragma once
// The shutdown sequence and the places where each module joins it. A module
// that exists installs its step once at start-up; a step without a module is
// skipped. The sequence runs at most once per run of the program (the guard).
//
// Threading rule: main thread only, like all of start-up and shutdown.
#include <functional>

namespace hlc::app {

enum class ShutdownStep {
    CloseFilterWheel,  // the filter wheel's close slot
    CloseSpectrum,     // spectrometer and scan work stopped
    StopGraphRun,      // the 2D graph module's run flag cleared
    StopEngine,        // the control engine's stop flag set
    CloseLog,          // the log file closed
    ClosePort,         // the serial channel closed
    FinishReplyWait,   // one last pass of the reply wait, then discarded
    ReleaseMap,        // the 3D map's buffers released (after the guard is set)
};

void setShutdownStep(ShutdownStep step, std::function<void()> action);
bool hasShutdownStep(ShutdownStep step);

// Writes a line to the controller without waiting for a reply; installed by
// the serial channel. Without it the "O:0" and "I:" steps are skipped.
void setControllerWriter(std::function<void(const char* line)> writer);

// Runs the sequence in its fixed order unless it ran already.
void PortCombo_CloseAll();
bool shutdownHasRun();

// Clears the guard: a run of the program starts with its shutdown still to
// come, even when an earlier run in the same process ended (tests, a tool
// embedding the program); otherwise that run would end with its port open.
void armShutdown();

// Clears the guard and every installed step (tests).
void resetShutdown();

}  // namespace hlc::app
