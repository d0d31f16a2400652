#pragma once
// The XY scan: the scan page's "SCN_" controls, the stage's jogs and moves,
// the replies of the stage and the sensor, and the run that moves over a
// grid, reads the sensor at each point and writes the scan file.
//
// Threading rule: binding and the buttons run on the main thread, and so
// does SCAN_PLOT_CallBackFunc (the serial channel posts each reply line to
// it). The run has a thread of its own. The reply buffer, the awaited letter
// and the replied flag are shared by the two and only touched under
// `replyLock`: a reply is stored only while the run waits for a line of its
// letter, so a reply that comes after a time-out never overwrites what the
// run reads. The remembered set-up is written by the run and read by binding
// under `lock`. `running` is atomic.
#include <atomic>
#include <mutex>
#include <string>

#include "common/helpers.h"

struct PanelWork;

namespace hlc::scan {
// Capacity of the reply buffer while a scan runs.
inline constexpr int kReplyCapacity = 30;
// How long a move or a reading waits for its answer.
inline constexpr int kReplyWaitMs = 20000;
inline constexpr const char* kEventName = "SCAN_PLOT";
// A write the channel refuses is tried again, at most this many times with
// this pause between: then the point counts as failed and the run goes on.
inline constexpr int kWriteTries = 50;
inline constexpr int kWriteRetryPauseMs = 20;
// This many failed points in a row end the run: a stage or sensor that
// never answers would otherwise cost 20 s at every point.
inline constexpr int kFailuresInARow = 5;
inline constexpr const char* kConfigSection = "SCAN_PLOT";
// The set-up typed on the scan page, kept for the next start: a section of
// the configuration file of our own, one key per control.
inline constexpr const char* kRememberedSection = "Remembered ScanFile";
inline constexpr const char* kTitle = "Scan";
}  // namespace hlc::scan

struct ScanPlotObject;
using ScanInitControlFn = int (*)(ScanPlotObject* object, int panel, int control,
                                  const char* constantName);

struct ScanPlotObject {
    int panel = 0;
    std::atomic<int> running{0};
    int replyCapacity = 0;
    int infoControl = 0;
    char* replyBuffer = nullptr;
    EventWorking event;
    int currentX = 0, currentY = 0;
    double stepX = 0, stepY = 0;
    unsigned sizeX = 0, sizeY = 0;
    int radiusOnly = 0;
    int outsideValue = 0;
    int measurementTime = 0, integrationTime = 1;
    int sensorKind = 0, scanKind = 0;
    ScanInitControlFn InitControl = nullptr;

    // Ours.
    std::mutex replyLock;
    char awaited = 0;            // the letter the run waits for; 0 when none
    bool replied = false;        // a line of that letter was stored
    std::mutex lock;             // the remembered set-up and the control handles
    int progressControl = 0;     // "SCN_PROGRESS"
    double secondsPerPoint = 0;  // measured by the last complete run
    int secondValue = 0;         // "Look At UV"
};

extern ScanPlotObject ScanPlot;

void SCAN_PLOT_Init(ScanPlotObject* object);
int SCAN_PLOT_InitControl(ScanPlotObject* object, int panel, int control, const char* constantName);
int SCAN_PLOT_StartScan(int panel, int control, int event, void* data, int, int);
int SCAN_MovePlot(int panel, int control, int event, void* data, int, int);
// 1 when the stage answered the move, 0 when not (time-out, stop, or the
// write was refused kWriteTries times).
int SCAN_PLOT_MoveToPlace(ScanPlotObject* object, double xMm, double yMm);
int SCAN_PLOT_CallBackFunc(int dataWord);
int SCAN_PLOT_ThreadFunc(void* data);
void SCAN_PLOT_Close(ScanPlotObject* object);

namespace hlc::scan {
// Installs the module's part of the binding and its shutdown step.
void installScan();
// The remembered set-up (sizes, steps, radius only, outside value, UV) read
// from / written to kRememberedSection. A key missing or not a
// number leaves that value as it is.
void loadSetUp(ScanPlotObject* object);
void saveSetUp(ScanPlotObject* object);
// Takes the set-up from `panel` when it is the bound scan page, and keeps it
// (a page closing, the program ending). Main thread.
void keepSetUp(int panel);
// Asks a run to end and waits at most ms for it; true when none runs.
bool endScan(int ms);
// Tests: the wait for a reply (0 restores kReplyWaitMs); everything back to
// the start (a run ended first).
void setReplyWaitMs(int ms);
void resetScan();

// Writes `command` and waits for a reply line beginning with `letter`;
// `preset` is what the reply buffer holds when none comes. 1 and the line in
// *reply when it came, else 0: at the time-out, a stop, or as soon as the
// port is closed or lost. The run's thread only.
int awaitReply(ScanPlotObject* object, char letter, const char* preset, const std::string& command,
               std::string* reply);
}  // namespace hlc::scan
