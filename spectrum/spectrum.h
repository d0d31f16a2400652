#pragma once
// Spectrometer experiments: the spectrometer maker's library, loaded by name
// ("SpectrumDll.dll", libSpectrumDll.so here) when the spectrum panel is
// bound; the experiment run on its own thread; the arithmetic on saved
// spectrum files.
//
// Threading rule: binding, the start buttons and the arithmetic buttons run
// on the main thread; the run thread reads and sets panel controls (the
// panel model is thread-safe) and shows its dialogs through the front-end,
// which runs them on the main thread. `state`, `stop` and the event are
// shared with the send pass on the poll thread. The experiment file list and
// the arithmetic records are written by the run thread only while the state
// is 3 or 4 and by the main thread only while it is not, so the two never
// write them at once.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "common/helpers.h"

struct PanelWork;

namespace hlc::spectrum {

// The library's entry points. Every result is ignored; every integer is 32
// bits.
using SpecVoidFn = int (*)();
using SpecInitFn = int (*)(int darkCorrection, int scansToAverage, int nonlinearity,
                           int integrationMicroseconds, int boxcarWidth);
using SpecGraphFn = int (*)(double** wavelengths, double** intensities, int* count);

inline constexpr const char* kLibraryName = "SpectrumDll.dll";
// Tests point the program at another file (a path names exactly one file).
void setLibraryName(const std::string& name);

// States of a run.
inline constexpr int kUnavailable = 0;
inline constexpr int kIdle = 1;
inline constexpr int kStartRequested = 2;
inline constexpr int kRunning = 3;
inline constexpr int kWaitingForPower = 4;

inline constexpr int kLeds = 2;
inline constexpr int kSettings = 5;  // dark, scans, nonlinearity, integration, box width
enum Setting { kDark = 0, kScans = 1, kNonlinearity = 2, kIntegration = 3, kBoxWidth = 4 };

// The window spectra are drawn and saved in, and the baseline's band (nm).
inline constexpr double kLowerNm = 250.0;
inline constexpr double kUpperNm = 700.0;
inline constexpr double kBandLowerNm = 225.0;
inline constexpr double kBandUpperNm = 325.0;

// One arithmetic result: x, y, count and the allocated size in bytes.
struct AritRecord {
    std::vector<double> x;
    std::vector<double> y;
    int count = 0;
    int bytes = 0;
    bool hasY = false;  // false until a calculation made the y array
};

struct SpectrumParam {
    void* library = nullptr;
    std::atomic<int> threadStarted{0};
    SpecVoidFn SpectrumWork_INIT = nullptr;
    SpecVoidFn SpectrumWork_Open = nullptr;
    SpecVoidFn SpectrumWork_Close = nullptr;
    SpecVoidFn SpectrumWork_GetSpectrum = nullptr;
    SpecVoidFn SpectrumWork_FreeGraph = nullptr;
    SpecGraphFn SpectrumWork_GetScannedGraph = nullptr;
    SpecInitFn SpectrumWork_SpectrumInit = nullptr;
    std::atomic<int> state{kUnavailable};
    int cycles = 0;
    int startControl = 0;
    EventWorking event;
    int cyclesControl = 0;
    int prefixControl = 0;
    int filterControl = 0;
    std::atomic<int> stop{0};
    int intervalControl = 0;
    int backgroundMode = 0;
    int settings[kSettings][kLeds] = {};
    std::vector<double> backgroundX[kLeds];
    std::vector<double> backgroundY[kLeds];
    int backgroundCount[kLeds] = {};
    HelpFilesNameList files;
    AritRecord arit[3];

    // Ours. Guards the control handles, the record, the backgrounds, the
    // experiment files and the arithmetic records: binding (main thread)
    // and a run (its thread) both touch them.
    std::mutex lock;
    PanelWork* record = nullptr;  // the spectrum panel's binding record
    int panel = 0;
    int waitControl = 0;      // "SPC_TIME_WAIT_NEXT"
    int progressControl = 0;  // "SPC_PROGRESS": what the run is doing
};

extern SpectrumParam SpectrumParamters;

inline constexpr const char* kLoadTitle = "SpectrumDll";
inline constexpr const char* kLoadText = "Fail To load";
// Our controls: the run's stop button and its progress line.
inline constexpr const char* kStopName = "SPC_STOP";
inline constexpr const char* kProgressName = "SPC_PROGRESS";
// The "Save to File" box: not a start control (see the binding).
inline constexpr const char* kSaveFileName = "SPC_1SAVE_FILE";

// Loads the library and resolves its entry points: 1, or 0 after the
// "Fail To load" message (shown once).
int Envelop_LoadSpectInitFunc();
// Binds one "SPC_" control of the spectrum panel.
void Envelop_InitSpecParams(const char* constantName, PanelWork* record, int control);
void CloseEventSpect();
// Shutdown: the run ends, the spectrometer is closed, the event released.
void closeSpectrometer();
// Installs the module's places in the engine. Start-up calls it once.
void installSpectrum();
// Tests: everything back to the start (the run thread ended first).
void resetSpectrum();

// The run counter and the run's start time (seconds since 1970).
extern std::atomic<int> runCounter;
extern std::atomic<long long> rawtime;

}  // namespace hlc::spectrum
