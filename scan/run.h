#pragma once
// The scan run: one thread that moves the stage over the grid, reads the
// sensor at each point and writes the scan file line by line.
#include <string>

#include "platform/worker.h"
#include "scan/scan.h"

namespace hlc::scan {

// How long shutdown waits for the run to end.
inline constexpr int kThreadEndWaitMs = 5000;
// Ours: the scan page's progress line.
inline constexpr const char* kProgressName = "SCN_PROGRESS";
inline constexpr int kEndBeeps = 50;
// How long a finished run waits for its page to close before the map takes
// the file (the main thread closes it; a stop ends the wait).
inline constexpr int kPageCloseWaitMs = 2000;
inline constexpr const char* kUncertainText =
    "The scan in this file was cut off while the stage was moving, so where the stage stands "
    "is not known. Bring the stage to the scan's centre with the jog buttons, then press SCAN "
    "again to resume.";
inline constexpr const char* kRestartedText =
    "The computer restarted since the scan in this file was cut off, so where the stage stands "
    "is not known. Bring the stage to the scan's centre with the jog buttons, then press SCAN "
    "again to resume.";
inline constexpr const char* kStoppedText =
    "Stopped: the file keeps no rows, the stage is back at the start";

platform::Worker& runWorker();
// Set on the run's thread: its waits end at a stop request.
extern thread_local bool onRunThread;
// Starts the run on the page; false when it could not start.
bool startRun(ScanPlotObject* object, int panel);
void resetRunState();

// "Line 3 of 11 · point 25 of 121 · 0:12 elapsed · about 0:45 left".
std::string progressText(int linesDone, int lines, int pointsDone, int points, double elapsed,
                         double left);
// Before a run: "121 points · about 1:40".
std::string estimateText(int points, double secondsPerPoint);
std::string durationText(double seconds);
// A move's time in the first estimate, before any run measured one.
inline constexpr int kFirstMoveMs = 100;
// Seconds per point before any run: the measurement time the page's "Time
// Misurement" ring names (item 0..5), plus a move.
double firstSecondsPerPoint(int measurementItem);
// The points and the time a scan of the page's set-up takes, on its
// progress line (while no run goes).
void showEstimate(ScanPlotObject* object, int panel);
int estimateCallback(int panel, int control, int event, void* data, int, int);

}  // namespace hlc::scan
