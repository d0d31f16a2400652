// The experiment run thread.
#include "spectrum/run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/config.h"
#include "engine/main_work.h"
#include "engine/scripts.h"
#include "graphs/graph_work.h"
#include "link/port_work.h"
#include "logging/debug_work.h"
#include "logging/point_files.h"
#include "logging/provenance.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/log.h"
#include "platform/threads.h"
#include "platform/ui.h"
#include "platform/worker.h"

namespace ui = hlc::ui;
namespace log = hlc::log;

namespace hlc::spectrum {

namespace {

// Every function here reaches the shared SpectrumParamters through this one accessor; its fields
// that other threads also touch are read either atomically or under s.lock.
SpectrumParam& S() {
    return SpectrumParamters;
}

// A run's own stop (the stop button, shutdown); `stop` ends the thread.
std::atomic<int> stopRun{0};
// What the send pass made of the power line a run waits for: 0 not yet,
// 1 written, -1 not written.
std::atomic<int> powerResult{0};
// Read afresh by each setLeds call. setPowerSendTimeout replaces it, and a value of 0 or below
// falls back to kPowerSendTimeoutMs.
std::atomic<int> powerTimeoutMs{kPowerSendTimeoutMs};

// The run thread. Its state outlives the handle, so a thread that shutdown
// gave up on may still end while the process exits.
platform::Worker& runThread() {
    static platform::NeverDestroyed<platform::Worker> w{std::chrono::milliseconds(kSleepStepMs)};
    return *w;
}

// The steady clock in seconds, as a double: deadlines add ms / 1000 to it, and left() turns its
// differences into whole seconds.
double now() {
    return platform::clock::steady();
}

// Either stop ends every wait. stopRun ends only the current run, while S().stop also ends the
// polling loop in DataAcqThreadSpectraWork.
bool stopping() {
    return stopRun.load() != 0 || S().stop.load() != 0;
}

// Sleeps ms unless the run is asked to stop; false when it was.
bool sleepUnlessStopped(long long ms) {
    return runThread().sleep(ms, [] { return stopping(); });
}

// A linear search over the panel's controls by constant name. It returns 0 when none matches, and
// intOf then reads that control as 0.
int findControl(int panel, const char* name) {
    for (int c : ui::ctrlIds(panel)) {
        std::string n;
        ui::GetCtrlAttribute(panel, c, ui::Attr::ConstantName, n);
        if (n == name) return c;
    }
    return 0;
}

// A control id of 0 or below is not asked for, so a control the panel lacks reads as 0.
int intOf(int panel, int control) {
    int v = 0;
    if (control > 0) ui::GetCtrlVal(panel, control, v);
    return v;
}

// What a run works with, taken from the binding once at its start.
struct Run {
    // These control ids are copied under s.lock in oneRun, so a run keeps the binding it started
    // with even if the binding changes meanwhile.
    PanelWork* record = nullptr;
    int panel = 0;
    int power0 = 0, power1 = 0;  // "P_D_INQ_0", "P_D_INQ_1"
    int progress = 0, wait = 0, prefix = 0, filter = 0, cyclesControl = 0, interval = 0;
    int cycles = 0;
    // The Interval control is in seconds; this value is that number times 1000.
    long long intervalMs = 0;
    // folder is "<program folder>/DATA/<prefix>", and base is folder + "/" + prefix, the start of
    // every file name of the run.
    std::string folder, base;
    // Counts the lit spectra that were written; dark spectra are never written and never counted
    // here.
    int saved = 0;
    std::string failure;                   // why the run ended early, "" when it did not fail
    int filesTried = 0, filesWritten = 0;  // the parameter file and the lit spectra
    std::string writeProblem;              // the first file not written, and why
    // Only the first failure's reason is kept. filesTried against filesWritten decides whether the
    // summary reads "Failed".
    void fileResult(bool written, const std::string& problem) {
        ++filesTried;
        if (written)
            ++filesWritten;
        else if (writeProblem.empty())
            writeProblem = problem;
    }
    // Set by now() just before the cycle loop. left() measures the estimate from this point.
    double started = 0;
    long long cycleMs = 0;  // what a cycle is expected to take
    // Seconds the run still needs by the estimate.
    long long left() const {
        // Rounded to the nearest second and never negative. Example: started 100 s, 3 cycles of
        // 20000 ms: end is 160; at now() 130.2 this gives 29.8 + 0.5, cast to 30.
        const double end = started + static_cast<double>(cycles) * cycleMs / 1000.0;
        return std::max<long long>(0, static_cast<long long>(end - now() + 0.5));
    }
};

// A binding without a progress control gets no text.
void showProgress(const Run& r, const std::string& text) {
    if (r.progress > 0) ui::SetCtrlVal(r.panel, r.progress, text);
}

// Sets the LEDs to (a, b) and waits until the engine has written the power
// line. False when the run is stopped or the line cannot be written; the
// reason is then in r.failure (empty for a stop).
bool setLeds(Run& r, int a, int b) {
    SpectrumParam& s = S();
    ui::SetCtrlVal(r.panel, r.power1, b);
    ui::SetCtrlVal(r.panel, r.power0, a);
    // Cleared before the state turns to kWaitingForPower, because powerPassDone writes powerResult
    // only in that state. A result from an earlier wait can therefore never end this one.
    powerResult.store(0);
    s.event.Wait(&s.event, 1);  // a signal left from before does not count
    s.state.store(kWaitingForPower);
    const double deadline = now() + powerTimeoutMs.load() / 1000.0;
    bool requested = false;
    // A closed port fails at once: no request is queued and no wait is made.
    int result = PortWork_IsOpen(&PortWork) ? 0 : -1;
    while (result == 0) {
        // The request is offered again on each pass until MainWorking_AddToBuf takes it (returns
        // 1). It is never queued twice.
        if (!requested) requested = MainWorking_AddToBuf(r.record, kPowerRequest, 0) == 1;
        // Wakes early on a signal from powerPassDone or requestRunStop; otherwise it wakes after
        // kSleepStepMs to check the port, the stop and the deadline.
        s.event.Wait(&s.event, kSleepStepMs);
        result = powerResult.load();
        // A port that closes meanwhile (a pulled cable) stops the engine's
        // passes: the line will never go.
        if (result == 0 && !PortWork_IsOpen(&PortWork)) result = -1;
        // A deadline reached with result still 0 leads to the "not sent in time" text; -1 leads to
        // the "could not be written" text.
        if (result != 0 || stopping() || now() >= deadline) break;
    }
    // Set back before returning on every path, so later send passes leave powerResult alone.
    s.state.store(kRunning);
    if (result == 1) return true;
    // A stop returns false with r.failure left empty, so the summary says "Stopped" and not
    // "Failed".
    if (stopping()) return false;
    char text[200];
    std::snprintf(text, sizeof text, "The LED power command \"P:%d,%d\" %s.", a, b,
                  result < 0 ? "could not be written: no controller is connected, or it is gone"
                             : "was not sent in time: the controller does not take commands");
    r.failure = text;
    return false;
}

void debugLine(const char* text) {
    logging::DebugWork_AddBuf(&logging::DebugWork, &MainWork, text, 1, 1);
}

// The settings are read from the panel when the file is written. The "led" entry and the run
// number follow, and the time span runs from the run's start stamp to now.
logging::Provenance runProvenance(const Run& r, int led) {
    logging::Provenance p = logging::currentProvenance();
    SpectrumParam& s = S();
    static const char* keys[kSettings] = {"dark_correction", "scans_to_average",
                                          "nonlinearity_correction", "integration_time_ms",
                                          "box_width"};
    for (int k = 0; k < kSettings; ++k)
        p.settings.emplace_back(keys[k], std::to_string(intOf(r.panel, s.settings[k][led])));
    p.settings.emplace_back("led", std::to_string(led));
    p.settings.emplace_back(
        "power", std::to_string(led == 0 ? intOf(r.panel, r.power0) : intOf(r.panel, r.power1)));
    p.settings.emplace_back("run", std::to_string(runCounter.load()));
    p.start = logging::isoTime(static_cast<double>(rawtime.load()));
    p.end = logging::isoTime(static_cast<double>(std::time(nullptr)));
    return p;
}

// The folder of a run's files; "" after telling the user why there is none.
bool makeFolder(Run& r, const std::string& prefix) {
    // At least 260 bytes, even where PATH_MAX is smaller.
    char here[PATH_MAX > 260 ? PATH_MAX : 260];
    // When GetThisPath fails, the root is "" and the data folder becomes "/DATA".
    std::string root = GetThisPath(here, sizeof here) ? here : "";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    const std::string data = root + "/DATA";
    // A missing "DATA" folder is made: a first run on a new installation
    // must not look like a refused folder.
    if (::mkdir(data.c_str(), 0775) != 0 && errno != EEXIST) {
        ui::messagePopupDetail(kRunTitle, "Cannot create the data folder.",
                               data + ": " + std::strerror(errno));
        return false;
    }
    r.folder = data + "/" + prefix;
    // An existing run folder is not an error: the user decides, and files already in it may be
    // overwritten when names repeat.
    if (::mkdir(r.folder.c_str(), 0775) != 0) {
        if (errno != EEXIST) {
            ui::messagePopupDetail(kRunTitle, "Cannot create the run's folder.",
                                   r.folder + ": " + std::strerror(errno));
            return false;
        }
        if (ui::ConfirmPopup(kRunTitle, "Directory is exist. To continue?") != 1) return false;
    }
    // Returning true means r.folder exists and r.base is set; oneRun writes nothing before this
    // succeeds.
    r.base = r.folder + "/" + prefix;
    return true;
}

// The prefix names a folder and files: a plain name only, never a path.
bool plainName(const std::string& prefix) {
    // An empty prefix passes here; oneRun rejects it earlier.
    return prefix != "." && prefix != ".." && prefix.find('/') == std::string::npos &&
           prefix.find('\\') == std::string::npos;
}

// What one acquisition of the LED takes by its settings, in ms.
long long acquisitionMs(const Run& r, int led) {
    // The control ids are read under s.lock and their values outside it. Example: scans 2 and
    // integration 100 give (2 + 1) × 100 = 300 ms; negative values count as 0.
    SpectrumParam& s = S();
    int scans = 0, integration = 0;
    {
        std::lock_guard<std::mutex> g(s.lock);
        scans = s.settings[kScans][led];
        integration = s.settings[kIntegration][led];
    }
    return (std::max<long long>(intOf(r.panel, scans), 0) + 1) *
           std::max<long long>(intOf(r.panel, integration), 0);
}

// What keeps a run from measuring anything real; "" when it can start.
std::string settingsProblem(const Run& r, int p0, int p1) {
    // Only LEDs with power are checked. An LED set to 0 is skipped during the run, so its settings
    // do not matter.
    if (p0 == 0 && p1 == 0)
        return "No LED has power, so nothing would be measured. Set the power of LED 0 or LED 1.";
    for (int led = 0; led < kLeds; ++led) {
        if ((led == 0 ? p0 : p1) == 0) continue;
        // Scans count from 0, so only the integration time can make it 0.
        if (acquisitionMs(r, led) > 0) continue;
        return "LED " + std::to_string(led) +
               " has power but an integration time of 0 ms: its lit spectrum would be a "
               "dark one. Set its \"Integration Time\" above 0, or its power to 0.";
    }
    return "";
}

// One LED in one cycle: settings, then a dark capture with both LEDs off, then a lit capture at
// `power`. Each capture waits one acquisition time `a`. It returns `a`, or -1 on a refused
// setting, a failed power line or a stop. `counted` grows by 2a, which the next cycle's wait
// subtracts.
long long measureLed(Run& r, int led, int power, int cycle, long long& counted) {
    SpectrumParam& s = S();
    int status = 0;
    const long long a = SpectrumParamters_InitSpect(r.record, led, &status);
    if (status != 0) {
        r.failure = "The spectrometer refused the settings of LED " + std::to_string(led) +
                    " (status " + std::to_string(status) + ").";
        return -1;
    }
    // This must be 1 before the dark PaintGraph, which then stores the spectrum as this LED's
    // background instead of writing it.
    s.backgroundMode = 1;
    showProgress(r, progressText(cycle, r.cycles, led, true, -1, r.left()));
    if (!setLeds(r, 0, 0) || !sleepUnlessStopped(a)) return -1;
    SpectrumParamters_PaintGraph(led, r.base.c_str(), 0, cycle, r.record);
    // Back to 0 before the lit capture, so PaintGraph subtracts the stored background and writes
    // the file.
    s.backgroundMode = 0;
    showProgress(r, progressText(cycle, r.cycles, led, false, -1, r.left()));
    if (!(led == 0 ? setLeds(r, power, 0) : setLeds(r, 0, power)) || !sleepUnlessStopped(a))
        return -1;
    std::string problem;
    const bool written =
        SpectrumParamters_PaintGraph(led, r.base.c_str(), 0, cycle, r.record, &problem) == 1;
    // A lit spectrum that was not written still counts as a tried file through fileResult.
    if (written) ++r.saved;
    r.fileResult(written, problem);
    counted += 2 * a;
    return a;
}

void oneRun() {
    SpectrumParam& s = S();
    Run r;
    {
        std::lock_guard<std::mutex> g(s.lock);
        r.record = s.record;
        r.panel = s.panel;
        r.progress = s.progressControl;
        r.wait = s.waitControl;
        r.prefix = s.prefixControl;
        r.filter = s.filterControl;
        r.cyclesControl = s.cyclesControl;
        r.interval = s.intervalControl;
    }
    // Cleared at the start, so a stop asked for between runs does not end this one.
    stopRun.store(0);
    // Without a record or panel there is nothing to drive, and the state goes back to idle without
    // a message.
    if (r.record == nullptr || r.panel <= 0) {
        s.state.store(kIdle);
        return;
    }
    r.power0 = findControl(r.panel, "P_D_INQ_0");
    r.power1 = findControl(r.panel, "P_D_INQ_1");
    // Every later exit sends "B0,0": the refused path below and the end of the run.
    B_working_SetOnOff(&r.record->script, r.record, "B0,1");
    s.state.store(kRunning);
    showProgress(r, "Starting");
    std::string prefix;
    if (r.prefix > 0) ui::GetCtrlVal(r.panel, r.prefix, prefix);
    while (!prefix.empty() && (prefix.back() == ' ' || prefix.back() == '\t')) prefix.pop_back();
    // The counter grows even for a run that is then refused. Files carry this number, so the
    // numbers of the runs on disk may have gaps.
    ++runCounter;
    const int p0 = intOf(r.panel, r.power0);
    const int p1 = intOf(r.panel, r.power1);
    bool refused = false;
    // Only the first problem found, in this order, is shown. No folder or file exists when any
    // check fails.
    if (const std::string what = settingsProblem(r, p0, p1); !what.empty()) {
        // Said before anything is made: a run of dark spectra or of none at
        // all would only look like a result.
        ui::MessagePopup(kRunTitle, what);
        refused = true;
    } else if (prefix.empty()) {
        ui::MessagePopup(kRunTitle, "You must give PrefixFileName ");
        refused = true;
    } else if (!plainName(prefix)) {
        ui::MessagePopup(kRunTitle,
                         "The prefix names a folder under DATA: give a plain name, without \"/\".");
        refused = true;
    } else if (const std::string tooLong = prefixLengthProblem(
                   prefix, runCounter.load(), std::max(intOf(r.panel, r.cyclesControl), 1));
               !tooLong.empty()) {
        ui::MessagePopup(kRunTitle, tooLong);
        refused = true;
    } else if (!makeFolder(r, prefix)) {
        refused = true;
    }
    if (refused) {
        B_working_SetOnOff(&r.record->script, r.record, "B0,0");
        s.state.store(kIdle);
        showProgress(r, "Run refused");
        return;
    }
    const int filterBox = intOf(r.panel, r.filter);
    if (filterBox == 1) ui::MessagePopup("Filter", "Check Filter 0 selected\r\n");
    GraphWorking_ClearGraphFunc(&GraphWork);
    s.backgroundMode = 0;
    // A negative cycle count becomes 0: the parameter file is still written, but no cycle runs.
    // The list has room for two files, one per LED, in each cycle.
    r.cycles = std::max(intOf(r.panel, r.cyclesControl), 0);
    {
        std::lock_guard<std::mutex> g(s.lock);
        HelpFilesName_initTotalFiles(&s.files, 2 * r.cycles);
    }
    // This stamp goes into every file name of the run and is the start of each provenance record.
    rawtime.store(static_cast<long long>(std::time(nullptr)));
    {
        // The parameter file counts as the first tried file.
        std::string problem;
        r.fileResult(SpectrumParamters_WriteParams(r.record, r.base.c_str(), p0, p1, &problem) == 1,
                     problem);
    }
    r.intervalMs = static_cast<long long>(intOf(r.panel, r.interval)) * 1000;
    debugLine("*** Begin Loop");
    debugLine(r.base.c_str());
    r.started = now();
    // A cycle takes the interval, or its acquisitions when they take longer.
    long long acquisitions = 0;
    if (p0 != 0) acquisitions += 2 * acquisitionMs(r, 0) + (p1 != 0 ? 10 : 0);
    if (p1 != 0) acquisitions += 2 * acquisitionMs(r, 1);
    r.cycleMs = std::max(r.intervalMs, acquisitions);
    long long counted = 0;
    bool stopped = false;
    for (int c = 0; c < r.cycles && !stopped; ++c) {
        if (c > 0) {
            if (!setLeds(r, 0, 0)) break;
            // The wait is the interval minus what the previous cycle spent measuring. Example:
            // 5000 − 1010 = 3990 ms sleeps three 1 s steps, showing 2, 1 and 0 s, then 990 ms.
            long long left = r.intervalMs - counted;
            while (left > 1000) {
                // This break leaves only the countdown; the stopping() test below then ends the
                // cycle loop.
                if (!sleepUnlessStopped(1000)) break;
                left -= 1000;
                ui::SetCtrlVal(r.panel, r.wait, static_cast<int>(left / 1000));
                showProgress(r, progressText(c, r.cycles, -1, false, static_cast<int>(left / 1000),
                                             r.left()));
            }
            if (stopping() || !sleepUnlessStopped(left)) break;
            ui::SetCtrlVal(r.panel, r.wait, 0);
        }
        // Reset here, because the countdown above has already used the previous cycle's time.
        counted = 0;
        if (p0 != 0) {
            if (measureLed(r, 0, p0, c, counted) < 0) break;
            if (p1 != 0) {
                // Both LEDs off for 10 ms between LED 0's lit spectrum and LED 1's dark one,
                // counted as in the cycle estimate.
                if (!setLeds(r, 0, 0) || !sleepUnlessStopped(10)) break;
                counted += 10;
            }
        }
        if (p1 != 0) {
            if (filterBox == 1) {
                // The popup blocks the run thread. d is how long the user took, in seconds, which
                // the rules below weigh against a minute and the interval.
                const double asked = now();
                ui::MessagePopup("Filter", "Check Filter 2 selected\r\n");
                const double d = now() - asked;
                if (d > 60) {
                    if (d * 1000 > static_cast<double>(r.intervalMs)) {
                        ui::MessagePopup("Error experiment",
                                         "Too much time passed|\rStop the experiment  ");
                        stopped = true;
                        break;
                    }
                    if (ui::ConfirmPopup("Stop experiment",
                                         "More then 1Min pass.\r\nTo stop the experiment?") == 1) {
                        stopped = true;
                        break;
                    }
                }
            }
            if (measureLed(r, 1, p1, c, counted) < 0) break;
        }
    }
    // Ended by the filter prompt's minute rule: stopped, not finished.
    const bool userStop = stopRun.load() != 0 || stopped;
    // The LEDs are switched off only after a run that did not fail, while the thread is not
    // shutting down. stopRun is cleared first, because setLeds gives up at once while stopping()
    // is true.
    if (r.failure.empty() && S().stop.load() == 0) {
        stopRun.store(0);
        setLeds(r, 0, 0);
    }
    // The powers the user entered are put back, since setLeds wrote other values into the same
    // controls.
    ui::SetCtrlVal(r.panel, r.power1, p1);
    ui::SetCtrlVal(r.panel, r.power0, p0);
    // Idle before the summary popups, so the arithmetic may use the experiment list as soon as a
    // popup shows.
    s.state.store(kIdle);
    B_working_SetOnOff(&r.record->script, r.record, "B0,0");
    debugLine("*** End Loop");
    ui::SetCtrlVal(r.panel, r.wait, 0);
    // Unwritten files take precedence over a failure or a stop, both in the summary line and in
    // the popup.
    const bool unwritten = r.filesWritten < r.filesTried;
    char summary[PATH_MAX + 160];
    if (unwritten)
        std::snprintf(summary, sizeof summary, "Failed: %d of %d files written in %s",
                      r.filesWritten, r.filesTried, r.folder.c_str());
    else
        std::snprintf(summary, sizeof summary, "%s: %d spectr%s saved in %s",
                      !r.failure.empty() ? "Failed"
                      : userStop         ? "Stopped"
                                         : "Finished",
                      r.saved, r.saved == 1 ? "um" : "a", r.folder.c_str());
    showProgress(r, summary);
    if (unwritten) {
        // Files that were not written are never a finished run.
        log::writef(log::Level::error, "spectrum run %d: %d of %d files written; first failure: %s",
                    runCounter.load(), r.filesWritten, r.filesTried, r.writeProblem.c_str());
        char text[160];
        std::snprintf(text, sizeof text, "Failed: %d of %d files written.", r.filesWritten,
                      r.filesTried);
        std::string detail = r.writeProblem;
        if (!r.failure.empty()) detail += "\n" + r.failure;
        ui::messagePopupDetail(kRunTitle, text, detail + "\nFiles: " + r.folder);
    } else if (!r.failure.empty()) {
        log::writef(log::Level::error, "spectrum run %d: %s", runCounter.load(), r.failure.c_str());
        char text[160];
        std::snprintf(text, sizeof text, "The experiment stopped: %d spectr%s saved.", r.saved,
                      r.saved == 1 ? "um was" : "a were");
        ui::messagePopupDetail(kRunTitle, text, r.failure + "\nFiles: " + r.folder);
    }
}

}  // namespace

std::string prefixLengthProblem(const std::string& prefix, int runNumber, int cycles) {
    // The longest name a run makes: a spectrum of its last slot, corrected
    // by "Fit To 0" ("BK"), with its sidecar. The time stamp at its widest.
    char tail[96];
    // The widest name: the largest unsigned time stamp, the last slot 2 × cycles − 1 and the last
    // LED. Example: run 7, 10 cycles and 2 LEDs give "_00007_4294967295_19_1BK.csv.meta.json", 38
    // characters. With a NAME_MAX of 255, a prefix may then have at most 217.
    std::snprintf(tail, sizeof tail, "_%05d_%u_%d_%dBK.csv.meta.json", runNumber, UINT_MAX,
                  2 * std::max(cycles, 1) - 1, kLeds - 1);
    const std::size_t longest = prefix.size() + std::strlen(tail);
    if (longest <= NAME_MAX) return "";
    const std::size_t fits = prefix.size() - (longest - NAME_MAX);
    return "The prefix is too long: the run's file names would have " + std::to_string(longest) +
           " characters, and a file name may have at most " + std::to_string(NAME_MAX) +
           ". Give a prefix of at most " + std::to_string(fits) + " characters.";
}

// Seconds are dropped from an hour on. Examples: 125 gives "2 min 5 s", and 3725 gives "1 h 2
// min". Negative input reads as 0 s.
std::string durationText(long long seconds) {
    if (seconds < 0) seconds = 0;
    char text[64];
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%lld s", seconds);
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%lld min %lld s", seconds / 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%lld h %lld min", seconds / 3600, seconds / 60 % 60);
    return text;
}

// cycle counts from 0 and is shown from 1. A negative led, nextInSeconds or leftSeconds leaves
// that part out. Example: (0, 3, 1, true, -1, 42) gives "Cycle 1 of 3 · LED 1 dark · about 42 s
// left".
std::string progressText(int cycle, int cycles, int led, bool dark, int nextInSeconds,
                         long long leftSeconds) {
    std::string t = "Cycle " + std::to_string(cycle + 1) + " of " + std::to_string(cycles);
    if (led >= 0) t += " \u00b7 LED " + std::to_string(led) + (dark ? " dark" : " lit");
    if (nextInSeconds >= 0) t += " \u00b7 next cycle in " + durationText(nextInSeconds);
    if (leftSeconds >= 0) t += " \u00b7 about " + durationText(leftSeconds) + " left";
    return t;
}

void setPowerSendTimeout(int ms) {
    powerTimeoutMs.store(ms > 0 ? ms : kPowerSendTimeoutMs);
}

// Ends only the current run. The thread keeps polling and can take the next start request.
void requestRunStop() {
    stopRun.store(1);
    // A run waiting for its power line sees the stop at once.
    EventWorkingSignal(&S().event);
}

// Ignored unless a run is waiting in setLeds. The first line with the power letter decides the
// result, and the signal wakes the waiting loop at once.
void powerPassDone(const engine::SentLine* lines, int count) {
    if (S().state.load() != kWaitingForPower) return;
    for (int i = 0; i < count; ++i) {
        if (lines[i].letter != engine::kPowerLetter) continue;
        powerResult.store(lines[i].written ? 1 : -1);
        EventWorkingSignal(&S().event);
        return;
    }
}

void startRunThread() {
    SpectrumParam& s = S();
    // The exchange makes a second call a no-op while the thread is marked as started.
    if (s.threadStarted.exchange(1) == 1) return;
    s.stop.store(0);
    // The event is initialised only once, judged by its Wait pointer still being null.
    if (s.event.Wait == nullptr) EventWorkingInit(&s.event);
    EventWorkingCreateEvent(&s.event, kEventName);
    const auto body = [](const platform::Worker&) { DataAcqThreadSpectraWork(nullptr); };
    // A thread that has just cleared its mark may not have returned yet.
    if (runThread().start(body)) return;
    // When start fails, an old thread may still be ending: it is joined, then a start is tried
    // once more. If either step fails, the mark is cleared so that a later call can try again.
    if (!runThread().join(kThreadEndWaitMs) || !runThread().start(body)) s.threadStarted.store(0);
}

bool endRunThread(int ms) {
    // True when the thread ended within ms; a stop is only requested, so a thread busy in a run
    // ends once its waits see the stop.
    runThread().requestStop();
    return runThread().join(ms);
}

// Polls every kSleepStepMs and runs one whole run when the state is kStartRequested. Leaving the
// loop clears threadStarted, which lets startRunThread start a new thread.
int DataAcqThreadSpectraWork(void*) {
    SpectrumParam& s = S();
    const auto stopped = [&s] { return s.stop.load() != 0; };
    while (runThread().sleep(kSleepStepMs, stopped)) {
        if (s.state.load() == kStartRequested) oneRun();
    }
    s.threadStarted.store(0);
    return 0;
}

long long SpectrumParamters_InitSpect(PanelWork*, int led, int* status) {
    SpectrumParam& s = S();
    int panel = 0;
    int controls[kSettings] = {};
    {
        std::lock_guard<std::mutex> g(s.lock);
        panel = s.panel;
        for (int k = 0; k < kSettings; ++k) controls[k] = s.settings[k][led];
    }
    const int dark = intOf(panel, controls[kDark]);
    const int scans = intOf(panel, controls[kScans]);
    const int nonlinear = intOf(panel, controls[kNonlinearity]);
    // Integration is in ms and clamped to 0 or more. Example: 3000000 ms would be 3e9 µs, above
    // INT_MAX, so the library gets 2147483647.
    const long long integration = std::max(intOf(panel, controls[kIntegration]), 0);
    const int box = intOf(panel, controls[kBoxWidth]);
    // The panel allows integration times whose microseconds do not fit in
    // 32 bits: the library gets the largest it can take.
    const long long us = std::min<long long>(integration * 1000, INT_MAX);
    // Without a library function the status is 0, and the settings count as taken.
    const int result =
        s.SpectrumWork_SpectrumInit
            ? s.SpectrumWork_SpectrumInit(dark, scans, nonlinear, static_cast<int>(us), box)
            : 0;
    if (result != 0)
        log::writef(log::Level::error, "spectrometer settings of LED %d refused: status %d", led,
                    result);
    if (status) *status = result;
    // The wait, (scans + 1) × integration in ms, uses the integration time before the µs cap, the
    // same as acquisitionMs.
    return (static_cast<long long>(std::max(scans, 0)) + 1) * integration;
}

int SpectrumParamters_WriteParams(PanelWork*, const char* base, int power0, int power1,
                                  std::string* problem) {
    SpectrumParam& s = S();
    char name[PATH_MAX];
    std::snprintf(name, sizeof name, "%s_%05d_%u.txt", base, runCounter.load(),
                  static_cast<unsigned>(rawtime.load()));
    int panel = 0;
    int controls[kSettings][kLeds] = {};
    {
        std::lock_guard<std::mutex> g(s.lock);
        panel = s.panel;
        // The control ids are copied under s.lock; their values are read from the panel
        // afterwards.
        std::memcpy(controls, s.settings, sizeof controls);
    }
    static const char* keys[] = {"Dark",      "ScanAvg", "Detect", "Integration Time",
                                 "Box Width", "POWER"};
    std::string text;
    for (int led = 0; led < kLeds; ++led) {
        // Five settings then POWER for LED 0, then the same for LED 1, as lines such as
        // "Dark_0=1". Index kSettings and above takes the power given by the caller.
        for (int k = 0; k < 6; ++k) {
            const int v =
                k < kSettings ? intOf(panel, controls[k][led]) : (led == 0 ? power0 : power1);
            char line[64];
            std::snprintf(line, sizeof line, "%s_%d=%d\n", keys[k], led, v);
            text += line;
        }
    }
    std::FILE* f = std::fopen(name, "wb");
    if (!f) {
        const std::string why = std::strerror(errno);
        log::writef(log::Level::error, "spectrum parameters %s not written: %s", name, why.c_str());
        if (problem) *problem = std::string(name) + ": " + why;
        return -1;
    }
    // The write and the close are both checked, so a short write or a failed flush returns -1 with
    // a reason.
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !ok) {
        log::writef(log::Level::error, "spectrum parameters %s not written completely", name);
        if (problem) *problem = std::string(name) + ": not written completely";
        return -1;
    }
    // The sidecar marks the file by the run's stamp alone; its start and end are the same moment.
    logging::Provenance p = logging::currentProvenance();
    p.start = p.end = logging::isoTime(static_cast<double>(rawtime.load()));
    p.columns = {"key_led", "value"};
    p.settings.emplace_back("run", std::to_string(runCounter.load()));
    logging::writeProvenance(name, p);
    return 1;
}

int SpectrumParamters_PaintGraph(int led, const char* base, int, int cycle, PanelWork*,
                                 std::string* problem) {
    SpectrumParam& s = S();
    // Without the library functions, nothing is taken and nothing is released.
    if (!s.SpectrumWork_GetSpectrum || !s.SpectrumWork_GetScannedGraph) return -1;
    s.SpectrumWork_GetSpectrum();
    double* x = nullptr;
    double* y = nullptr;
    int k = 0;
    s.SpectrumWork_GetScannedGraph(&x, &y, &k);
    const auto release = [&s] {
        if (s.SpectrumWork_FreeGraph) s.SpectrumWork_FreeGraph();
    };
    if (x == nullptr || y == nullptr || k <= 0) {
        log::writef(log::Level::warning, "spectrometer gave no spectrum (%d points)", k);
        if (problem) *problem = "the spectrometer gave no spectrum";
        release();
        return -1;
    }
    // A dark capture only replaces this LED's background, under s.lock. It returns 0 and writes no
    // file.
    if (s.backgroundMode == 1) {
        std::lock_guard<std::mutex> g(s.lock);
        s.backgroundX[led].assign(x, x + k);
        s.backgroundY[led].assign(y, y + k);
        s.backgroundCount[led] = k;
        release();
        return 0;
    }
    {
        std::lock_guard<std::mutex> g(s.lock);
        // Subtracted over the shorter of the two lengths. Example: a 1000-point background and a
        // 1024-point spectrum leave the last 24 points as captured.
        const int m = std::min(s.backgroundCount[led], k);
        for (int i = 0; i < m; ++i) y[i] -= s.backgroundY[led][static_cast<std::size_t>(i)];
    }
    // Two slots per cycle, one per LED: LED 1 in cycle 3 (counting from 0) is slot 7. The same
    // number names the file and picks the graph slot.
    const int slot = led + 2 * cycle;
    const int plot =
        GraphWorking_AddXYArrayDouble(&GraphWork, x, y, k, slot, -1, kLowerNm, kUpperNm);
    if (plot > 0)
        ui::SetPlotAttribute(GraphWork.panel, GraphWork.graph, plot, ui::PlotAttr::Name,
                             "LED " + std::to_string(led) + ", cycle " + std::to_string(cycle + 1));
    char name[PATH_MAX];
    std::snprintf(name, sizeof name, "%s_%05d_%u_%d_%d.csv", base, runCounter.load(),
                  static_cast<unsigned>(rawtime.load()), slot, led);
    char line[PATH_MAX + 80];
    std::snprintf(line, sizeof line, "nmPixels=%d,NmLoop=%d,LedNum=%d,File=%s", k, cycle, led,
                  name);
    debugLine(line);
    std::string why;
    const int written =
        logging::LogFile_OpenWriteDouble(nullptr, x, y, k, name, kLowerNm, kUpperNm, &why);
    if (written != 1 && problem) *problem = std::string(name) + ": " + why;
    if (written == 1) {
        // A temporary Run filled with just the panel and power controls, which is all
        // runProvenance reads.
        Run r;
        {
            std::lock_guard<std::mutex> g(s.lock);
            r.panel = s.panel;
        }
        r.power0 = findControl(r.panel, "P_D_INQ_0");
        r.power1 = findControl(r.panel, "P_D_INQ_1");
        logging::Provenance p = runProvenance(r, led);
        p.columns = {"wavelength_nm", "intensity_counts"};
        logging::writeProvenance(name, p);
        std::lock_guard<std::mutex> g(s.lock);
        // Only written lit spectra join the experiment list, under s.lock; the arithmetic refuses
        // that list while a run is going.
        HelpFilesName_AddFile(&s.files, name, 0);
    }
    // Reached after every capture that gave data, so each spectrum the library handed over is
    // freed.
    release();
    return written == 1 ? 1 : -1;
}

}  // namespace hlc::spectrum
