#pragma once
// The measurement log, the file dialogs of the log module, the controls dump
// and the list of files picked for the graph windows.
//
// Threading rule: LogFile_AddPoints runs on the reply thread while the log
// toggle starts and stops the log on the main thread; the file, the open
// flag, the start time and the column list are guarded by LogFileStrct::lock,
// so a close never cuts a line being written. The picked list has a lock of
// its own.
#include <mutex>
#include <string>
#include <vector>

#include "engine/main_work.h"
#include "logging/picked_list.h"
#include "logging/provenance.h"

namespace hlc::logging {

// Every dialog of this module offers these types.
inline constexpr const char* kTypeList =
    "csv files(*.csv);txt files(*.txt);log files(*.log);all files(*.*)";
inline constexpr const char* kLogDialogTitle = "New log file";
inline constexpr const char* kMultiFileTitle = "Select Files";
inline constexpr const char* kCsvPattern = "*.csv";
inline constexpr const char* kTxtPattern = "*.txt";
// LogFile_SelectOpenFile: choose only, open nothing.
inline constexpr int kSelectOnly = 4;
// Kinds of data file whose last folder is kept (common/last_folder.h).
inline constexpr const char* kLogKind = "Log";
inline constexpr const char* kScanKind = "Scan";
inline constexpr const char* kControlsKind = "Controls";
// Added to a write mode: the file's content is replaced.
inline constexpr int kReplaceBit = 8;
inline constexpr int kStarLine = 72;

struct LogFileStrct;
using LogCloseFn = int (*)(LogFileStrct* object);
using LogBeginFn = int (*)(LogFileStrct* object);
using LogStopFn = int (*)(LogFileStrct* object);
using LogAddPointsFn = void (*)(LogFileStrct* object, const char* line, int length);
using LogInitFn = void (*)(LogFileStrct* object, int panel, int reserved, const char* name);

struct LogFileStrct {
    int fd = -1;  // the open measurement log, or -1
    int open = 0;
    int timeColumns = 1;
    double startTime = 0;  // first logged line of the whole run; 0 = not yet
    std::vector<int> columns;
    PickedList picked;

    LogCloseFn Close = nullptr;
    LogBeginFn BeginWork = nullptr;
    LogStopFn StopWork = nullptr;
    LogAddPointsFn AddPoints = nullptr;
    LogInitFn Init = nullptr;

    // Guards fd, open, startTime, columns and the fields below.
    std::mutex lock;
    std::string path;          // the open log's file, absolute
    bool writeFailed = false;  // reported once per log
    Provenance sidecar;        // written when the log opens and again when it closes
    // The panel of the log switch: its status displays name the columns, and
    // the status line under the switch says what the log writes.
    int panel = 0;
    int statusControl = 0;   // the status line; 0: none
    long linesWritten = 0;   // lines of the open (or last) log written by this run
    double lastStatus = -1;  // steady time of the status line's last update
    // What the engine's log toggle drives (start = BeginWork, stop = StopWork).
    engine::StartStop toggle;
};

extern LogFileStrct LogWork;

// Empty log, time columns on, start time 0, slots filled.
void LogFile_INIT_POINTERS();

void LogFile_Init(LogFileStrct* object, int panel, int reserved, const char* name);
// 1 when a log file is open, -1 when the user cancelled (or it cannot open).
int LogFile_BeginWork(LogFileStrct* object);
int LogFile_StopWork(LogFileStrct* object);
int LogFile_Close(LogFileStrct* object);
void LogFile_AddPoints(LogFileStrct* object, const char* line, int length);

// The log line a "D" reply makes (without taking the lock): what AddPoints
// writes, "" for a line it does not log. `now` is on the date-time scale.
std::string logLineFor(const std::vector<int>& columns, bool timeColumns, double startTime,
                       double now, const char* line, int length);
// The column list of a control name or of the configured "LOG" "NUM" text.
std::vector<int> columnList(const char* name);
// The label of the panel's display of field `field` of the "D" replies (a
// plain "D" output with that index, "Light Sensor"); "field <n>" when the
// panel has none or it has no label.
std::string fieldLabel(int panel, int field);

// The status line the log module puts on the log switch's panel, where it
// stands (the free band of the device panels' left column) and how often it
// follows the lines written (at most every kStatusInterval seconds; the last
// count is shown when the log closes).
inline constexpr const char* kStatusName = "DATA_LOG_STATE";
inline constexpr int kStatusTop = 550, kStatusLeft = 16, kStatusWidth = 320, kStatusHeight = 20;
inline constexpr double kStatusInterval = 0.25;
// Its text: "Logging to data.csv: 12 lines", "Last log: data.csv, 12 lines".
std::string logStatusText(const std::string& path, long lines, bool open);

// Opens (creating when missing) for reading and writing, at its start.
std::FILE* LogFile_OpenFile(const char* fileName);
// Single-file dialog ("*.csv", the common types, "New log file"), started in
// the folder the last file of `kind` went to, offering a new timestamped name
// ("scan_2026-..." for "Scan"). 0 when cancelled; else the path in outName
// and, unless mode is kSelectOnly, the opened file in *opened (null when it
// cannot be opened). Returns 1.
int LogFile_SelectOpenFile(std::string* outName, int mode, std::FILE** opened,
                           const char* kind = kLogKind);
// The log dialog with another title (the send log's), "" when cancelled.
std::string chooseLogFile(const std::string& title);

// Control callback: on commit, dumps the panel's controls. Returns 0.
int LogFile_SaveCtrlsHd(int panel, int control, int event, void* data, int, int);
// Controls dump after a "*.txt" dialog; appended unless mode has kReplaceBit.
// 1 when written, 0 when cancelled, -1 when the file could not be written.
int LogFile_OpenWriteCotrolsTxt(void* reserved, int panel, int mode);
// The dump's text of one panel.
std::string controlsDump(int panel);

// Picks files of `kind` for the picked list, starting in the folder the
// last one went to (else the current folder). The number picked, 0 when
// cancelled.
int LogFile_OpenMUltipleFiles(LogFileStrct* object, const char* kind = kLogKind);
int LogFile_CreateOneName(LogFileStrct* object, const char* name);
int LogFile_ReplaceName(LogFileStrct* object, int index, const char* name);
void LogFile_FreeList(LogFileStrct* object);

// The folder the log dialog starts in: $HOME/Documents when it exists.
std::string defaultLogFolder();

// Installs the log module's places in the engine (columns, the toggle, the
// controls dump, the send log's dialog, the reply lines, freeing the picked
// list when the spectrometer side closes). Start-up calls it once.
void installLogging();

}  // namespace hlc::logging
