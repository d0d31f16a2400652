// The spectrometer state, the library binding and the binding of the
// spectrum panel's "SPC_" controls.
#include "spectrum/spectrum.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/handover.h"
#include "engine/main_work.h"
#include "platform/frontend.h"
#include "platform/library.h"
#include "platform/log.h"
#include "platform/threads.h"
#include "platform/ui.h"
#include "spectrum/arithmetic.h"
#include "spectrum/run.h"

namespace ui = hlc::ui;
namespace log = hlc::log;

namespace hlc::spectrum {

SpectrumParam SpectrumParamters;
std::atomic<int> runCounter{0};
std::atomic<long long> rawtime{0};

namespace {

std::mutex nameLock;
std::string libraryName = kLibraryName;

std::string currentLibraryName() {
    std::lock_guard<std::mutex> g(nameLock);
    return libraryName;
}

// The loaded library lives until the process ends (or a test resets the
// module): the run thread may still be inside one of its entry points.
std::unique_ptr<platform::Library>& loadedLibrary() {
    static std::unique_ptr<platform::Library> lib;
    return lib;
}

// A failed load says so once, not at each of the panel's start controls
// and each binding after a port change.
bool& failureShown() {
    static bool shown = false;
    return shown;
}

std::vector<platform::EntryPoint> entryPoints(SpectrumParam* s) {
    return {HLC_ENTRY_POINT(s, SpectrumWork_INIT),
            HLC_ENTRY_POINT(s, SpectrumWork_Open),
            HLC_ENTRY_POINT(s, SpectrumWork_Close),
            HLC_ENTRY_POINT(s, SpectrumWork_GetSpectrum),
            HLC_ENTRY_POINT(s, SpectrumWork_FreeGraph),
            HLC_ENTRY_POINT(s, SpectrumWork_GetScannedGraph),
            HLC_ENTRY_POINT(s, SpectrumWork_SpectrumInit)};
}

bool containsText(const std::string& name, const char* text) {
    return name.find(text) != std::string::npos;
}

int pressStart(int, int, int event, void*, int, int) {
    if (event != ui::EVENT_COMMIT) return 0;
    int idle = kIdle;
    SpectrumParamters.state.compare_exchange_strong(idle, kStartRequested);
    return 0;
}

int pressStop(int, int, int event, void*, int, int) {
    if (event == ui::EVENT_COMMIT) requestRunStop();
    return 0;
}

}  // namespace

void setLibraryName(const std::string& name) {
    std::lock_guard<std::mutex> g(nameLock);
    libraryName = name.empty() ? kLibraryName : name;
}

int Envelop_LoadSpectInitFunc() {
    SpectrumParam* s = &SpectrumParamters;
    if (s->library != nullptr) return 1;
    auto lib = std::make_unique<platform::Library>();
    std::string detail;
    if (lib->load(currentLibraryName())) {
        const std::string missing = lib->resolve(entryPoints(s));
        // A library without one of them is not used at all: a run needs every
        // one, and an entry point that is missing is never called.
        if (missing.empty()) {
            s->library = lib.get();
            loadedLibrary() = std::move(lib);
            return 1;
        }
        detail = lib->path() + ": no entry point \"" + missing + "\"";
    } else {
        detail = lib->error();
    }
    platform::clearEntryPoints(entryPoints(s));
    s->library = nullptr;
    log::writef(log::Level::warning, "spectrometer library %s not loaded: %s", kLibraryName,
                detail.c_str());
    if (!failureShown()) {
        failureShown() = true;
        ui::messagePopupDetail(kLoadTitle, kLoadText,
                               std::string("Library ") + kLibraryName + " not loaded.\n" + detail);
    }
    return 0;
}

void Envelop_InitSpecParams(const char* constantName, PanelWork* record, int control) {
    SpectrumParam* s = &SpectrumParamters;
    const std::string name = constantName ? constantName : "";
    const int panel = record ? record->panel.load() : 0;
    {
        std::lock_guard<std::mutex> g(s->lock);
        for (AritRecord& r : s->arit) r = AritRecord{};
    }
    // "Save to File" begins like the start button, yet a check box that
    // starts a run when ticked is a trap: every run saves its files, so the
    // box only says so.
    if (name.starts_with(kSaveFileName)) {
        ui::SetCtrlVal(panel, control, 1);
        ui::SetCtrlAttribute(panel, control, ui::Attr::Dimmed, 1);
        ui::SetCtrlAttribute(panel, control, ui::Attr::ToolTip,
                             std::string("Every run saves its spectra and a parameter file"));
        return;
    }
    if (name.starts_with("SPC_1")) {
        if (!Envelop_LoadSpectInitFunc()) {
            s->state.store(kUnavailable);
            return;
        }
        s->SpectrumWork_INIT();
        // A run under way keeps its state; the panel bound again during a
        // run (a port change) must not start it a second time.
        int st = s->state.load();
        if (st == kUnavailable || st == kIdle) s->state.store(kIdle);
        if (UsingCritical.inUse.load() == 0) UsingCritical.inUse.store(1);
        {
            std::lock_guard<std::mutex> g(s->lock);
            for (int led = 0; led < kLeds; ++led) {
                s->backgroundX[led].clear();
                s->backgroundY[led].clear();
                s->backgroundCount[led] = 0;
            }
            s->record = record;
            s->panel = panel;
        }
        s->SpectrumWork_Open();
        startRunThread();
        {
            std::lock_guard<std::mutex> g(s->lock);
            s->startControl = control;
        }
        ui::InstallCtrlCallback(panel, control, &pressStart, record);
        return;
    }
    if (name.starts_with("SPC_2")) {
        ui::InstallCtrlCallback(panel, control, &pressStart, record);
        return;
    }
    if (name.starts_with("SPC_CALCULATE_0") || name.starts_with("SPC_CALCULATE_1")) {
        ui::InstallCtrlCallback(panel, control, &Envelop_CalCulateEvent, record);
        return;
    }
    if (name.starts_with("SPC_LINE_SUB")) {
        ui::InstallCtrlCallback(panel, control, &Envelop_BackGroundEvent, record);
        return;
    }
    if (name.starts_with("SPC_DEVIDE_0_1")) {
        ui::InstallCtrlCallback(panel, control, &Envelop_DeviedEvent, record);
        return;
    }
    if (name.starts_with("SPC_WRITE_ARIT")) {
        ui::InstallCtrlCallback(panel, control, &Envelop_SaveAritmaetic, record);
        return;
    }
    // Ours: the run's stop button and its progress line.
    if (name.starts_with(kStopName)) {
        ui::InstallCtrlCallback(panel, control, &pressStop, record);
        return;
    }
    std::lock_guard<std::mutex> g(s->lock);
    if (name.starts_with(kProgressName)) {
        s->progressControl = control;
        return;
    }
    if (name.starts_with("SPC_PREF")) {
        s->prefixControl = control;
        return;
    }
    if (name.starts_with("SPC_FILTER")) {
        s->filterControl = control;
        return;
    }
    if (name == "SPC_TIME_WAIT_NEXT") s->waitControl = control;
    const int led = !name.empty() && name.back() == '1' ? 1 : 0;
    const bool ledNamed = !name.empty() && (name.back() == '0' || name.back() == '1');
    if (ledNamed) {
        if (containsText(name, "SPC_DRK")) s->settings[kDark][led] = control;
        if (containsText(name, "SPC_SCN_AVRG")) s->settings[kScans][led] = control;
        if (containsText(name, "SPC_DTCT")) s->settings[kNonlinearity][led] = control;
        if (containsText(name, "SPC_INT_TIM")) s->settings[kIntegration][led] = control;
        if (containsText(name, "SPC_BXWDITH")) s->settings[kBoxWidth][led] = control;
    }
    if (containsText(name, "SPC_SYCL")) s->cyclesControl = control;
    if (containsText(name, "SPC_TIMEBT")) s->intervalControl = control;
    // The list of the last run's files is emptied, but never under a run
    // that is writing it: its files would drop out of the arithmetic.
    const int st = s->state.load();
    if (st != kRunning && st != kWaitingForPower) HelpFilesName_Free(&s->files);
}

void CloseEventSpect() {
    SpectrumParam* s = &SpectrumParamters;
    if (s->event.event && s->state.load() != kUnavailable) s->event.Close(&s->event);
}

void closeSpectrometer() {
    SpectrumParam* s = &SpectrumParamters;
    s->stop.store(1);
    requestRunStop();
    // The run thread leaves within a sleep step; it must have ended before
    // the library is closed under it and the event released.
    endRunThread(kThreadEndWaitMs);
    if (s->library != nullptr && s->state.load() > kUnavailable && s->SpectrumWork_Close)
        s->SpectrumWork_Close();
    CloseEventSpect();
}

void installSpectrum() {
    EventWorkingInit(&SpectrumParamters.event);
    engine::installModuleHandOver([](engine::ModuleHandOver& h) {
        h.spectrumControl = [](PanelWork* record, int, int control, const std::string& name) {
            Envelop_InitSpecParams(name.c_str(), record, control);
        };
        h.afterSendPass = [](const engine::SentLine* lines, int count) {
            powerPassDone(lines, count);
        };
        // The log module frees its picked list after this.
        auto previous = h.closeSpectrumSide;
        h.closeSpectrumSide = [previous] {
            closeSpectrometer();
            if (previous) previous();
        };
    });
}

void resetSpectrum() {
    closeSpectrometer();
    SpectrumParam* s = &SpectrumParamters;
    s->library = nullptr;
    platform::clearEntryPoints(entryPoints(s));
    loadedLibrary().reset();
    failureShown() = false;
    s->state.store(kUnavailable);
    s->stop.store(0);
    std::lock_guard<std::mutex> g(s->lock);
    s->record = nullptr;
    s->panel = 0;
    s->startControl = s->cyclesControl = s->prefixControl = s->filterControl = 0;
    s->intervalControl = s->waitControl = s->progressControl = 0;
    for (auto& row : s->settings)
        for (int& c : row) c = 0;
    for (int led = 0; led < kLeds; ++led) {
        s->backgroundX[led].clear();
        s->backgroundY[led].clear();
        s->backgroundCount[led] = 0;
    }
    HelpFilesName_Free(&s->files);
    for (AritRecord& r : s->arit) r = AritRecord{};
}

}  // namespace hlc::spectrum
