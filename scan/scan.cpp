// The scan state, the binding of the scan page's "SCN_" controls, the jogs,
// the stage moves and the hand-over of the stage's replies to the run.
#include "scan/scan.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/config.h"
#include "engine/handover.h"
#include "engine/main_work.h"
#include "link/cyclic_buf.h"
#include "link/port_work.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/worker.h"
#include "scan/grid.h"
#include "scan/named_values.h"
#include "scan/run.h"

namespace ui = hlc::ui;

// Init, InitControl, MoveToPlace, Close and the set-up functions fall back to this object when
// passed null; keepSetUp and the reply callback always use it.
ScanPlotObject ScanPlot;

namespace hlc::scan {
namespace {

// setReplyWaitMs stores it from any thread while awaitReply reads it on the run's thread, so it is
// atomic.
std::atomic<int> replyWaitMs{kReplyWaitMs};

// The sensor's times on the page ("E_D_INQ_1", "E_D_INQ_3") are not kept
// here: the controller reports them, and its reply sets them after the page
// opens. The run keeps them for the next page while the program runs.
// One remembered value: its key (the control's name) and its place in the
// module object.
struct Kept {
    // The key is both the control's constant name on the page and its key in kRememberedSection.
    const char* key;
    // Each row of kKept sets exactly one of real, integer and size; loadSetUp and saveSetUp choose
    // the conversion by which one is non-null.
    double ScanPlotObject::*real;
    int ScanPlotObject::*integer;
    unsigned ScanPlotObject::*size;
};

// saveSetUp writes keys in this order; keepSetUp reads the same controls by name on its own.
const Kept kKept[] = {
    {"SCN_SIZEX", nullptr, nullptr, &ScanPlotObject::sizeX},
    {"SCN_SIZEY", nullptr, nullptr, &ScanPlotObject::sizeY},
    {"SCN_STEPX", &ScanPlotObject::stepX, nullptr, nullptr},
    {"SCN_STEPY", &ScanPlotObject::stepY, nullptr, nullptr},
    {"SCN_MAKERADUS", nullptr, &ScanPlotObject::radiusOnly, nullptr},
    {"SCN_SETRADUIS", nullptr, &ScanPlotObject::outsideValue, nullptr},
    {"SCN_GETUV", nullptr, &ScanPlotObject::secondValue, nullptr},
};

}  // namespace

void loadSetUp(ScanPlotObject* object) {
    ScanPlotObject* s = object ? object : &ScanPlot;
    // readConfigString hands back this default for a missing key, so that key is skipped and its
    // field keeps its value.
    const std::string absent = "\x01";
    std::lock_guard<std::mutex> g(s->lock);
    for (const Kept& k : kKept) {
        const std::string text = common::readConfigString(kRememberedSection, k.key, absent, 64);
        if (text == absent) continue;
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // Limits by kind: a size takes 0..4294967295, an integer -2147483648..2147483647, a real
        // ±2147483647; so "-1" is skipped for SCN_SIZEX but kept for SCN_GETUV.
        const double high = k.size ? 4294967295.0 : 2147483647.0;
        const double low = k.size ? 0.0 : k.integer ? -2147483648.0 : -high;
        const bool inRange = v >= low && v <= high;  // false for NaN too
        // The cast to long long is reached only after inRange holds, so it never sees a value out
        // of its range.
        const bool whole = inRange && v == static_cast<double>(static_cast<long long>(v));
        // Examples: "12.5" for SCN_SIZEX is in range but not whole, so it is skipped with a
        // warning; "3e2" parses to 300 and is kept; "12abc" leaves end on 'a' and is skipped.
        if (text.empty() || *end != '\0' || !inRange || ((k.integer || k.size) && !whole)) {
            HLC_WARN("scan: remembered [%s] %s=%s is not a value for it, not used",
                     kRememberedSection, k.key, text.c_str());
            continue;
        }
        if (k.real) s->*k.real = v;
        if (k.integer) s->*k.integer = static_cast<int>(v);
        if (k.size) s->*k.size = static_cast<unsigned>(v);
    }
}

void saveSetUp(ScanPlotObject* object) {
    ScanPlotObject* s = object ? object : &ScanPlot;
    // The values become text under lock and the file is written after the lock is released, so
    // lock is not held during the configuration writes.
    std::vector<std::pair<const char*, std::string>> values;
    {
        std::lock_guard<std::mutex> g(s->lock);
        for (const Kept& k : kKept) {
            char buf[32];
            // std::to_chars with no format gives the shortest text that reads back to the same
            // double, so loadSetUp's strtod restores the value exactly.
            const auto r = k.real      ? std::to_chars(buf, buf + sizeof buf, s->*k.real)
                           : k.integer ? std::to_chars(buf, buf + sizeof buf, s->*k.integer)
                                       : std::to_chars(buf, buf + sizeof buf, s->*k.size);
            values.emplace_back(k.key, std::string(buf, r.ptr));
        }
    }
    for (const auto& [key, text] : values) {
        if (common::writeConfigString(kRememberedSection, key, text) < 1) {
            HLC_WARN("scan: the set-up could not be kept in [%s]", kRememberedSection);
            // The first refused write ends the save; keys after it keep whatever the file held.
            return;
        }
    }
}

void keepSetUp(int panel) {
    ScanPlotObject* s = &ScanPlot;
    {
        std::lock_guard<std::mutex> g(s->lock);
        // Only the page bound by the SCN_SCN binding counts; the lock is released while the
        // controls are read, then taken again to store all seven values together.
        if (panel <= 0 || panel != s->panel || !ui::panelExists(panel)) return;
    }
    const unsigned sizeX = readNamed<unsigned>(panel, "SCN_SIZEX", 0u);
    const unsigned sizeY = readNamed<unsigned>(panel, "SCN_SIZEY", 0u);
    const double stepX = readNamed<double>(panel, "SCN_STEPX", 0.0);
    const double stepY = readNamed<double>(panel, "SCN_STEPY", 0.0);
    const int radius = readNamed<int>(panel, "SCN_MAKERADUS", 0);
    const int outside = readNamed<int>(panel, "SCN_SETRADUIS", 0);
    const int second = readNamed<int>(panel, "SCN_GETUV", 0);
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->sizeX = sizeX;
        s->sizeY = sizeY;
        s->stepX = stepX;
        s->stepY = stepY;
        s->radiusOnly = radius;
        s->outsideValue = outside;
        s->secondValue = second;
    }
    // Called after the store's lock is released: saveSetUp takes lock itself, and std::mutex is
    // not recursive.
    saveSetUp(s);
}

thread_local bool onRunThread = false;

// Only the run's own waits end at a stop request; a caller on another thread
// (a test playing the run) is not the worker's.
bool stopAsked() {
    return onRunThread && runWorker().stopRequested();
}

platform::Worker& runWorker() {
    static platform::NeverDestroyed<platform::Worker> worker;
    return worker.get();
}

void setReplyWaitMs(int ms) {
    // Zero or a negative value restores kReplyWaitMs.
    replyWaitMs.store(ms > 0 ? ms : kReplyWaitMs);
}

// Writes a line, again while the channel refuses it, at most kWriteTries
// times; a refused line is a failed point, not a hang.
bool writeBounded(const std::string& line, bool negativeOnly) {
    for (int i = 0; i < kWriteTries; ++i) {
        // With kWaitNone the write does not block; a refused line waits kWriteRetryPauseMs and is
        // tried again, so 50 tries × 20 ms is about 1 s of pauses before the point fails.
        const int r = PortWork_Write(&PortWork, line.c_str(), link::kWaitNone);
        // For 'W' commands (negativeOnly) a result of 0 also counts as written; for others the
        // write must return more than 0.
        if (negativeOnly ? r >= 0 : r > 0) return true;
        if (stopAsked()) return false;
        platform::clock::sleepMs(kWriteRetryPauseMs);
    }
    HLC_WARN("scan: the port refused \"%.*s\" %d times", static_cast<int>(line.size() - 1),
             line.c_str(), kWriteTries);
    return false;
}

int awaitReply(ScanPlotObject* s, char letter, const char* preset, const std::string& command,
               std::string* reply) {
    {
        // awaited, the preset and the event are set before the command goes out, so a reply
        // arriving right after the write is accepted by SCAN_PLOT_CallBackFunc rather than dropped
        // as not awaited.
        std::lock_guard<std::mutex> g(s->replyLock);
        s->awaited = letter;
        s->replied = false;
        if (s->replyBuffer && s->replyCapacity > 0) {
            // A preset longer than the buffer is cut to capacity-1 characters, and the next line
            // terminates it.
            std::strncpy(s->replyBuffer, preset, static_cast<std::size_t>(s->replyCapacity - 1));
            s->replyBuffer[s->replyCapacity - 1] = 0;
        }
        if (s->event.event) s->event.event->reset();
    }
    bool ok = writeBounded(command, letter == 'W');
    if (ok) {
        // The deadline is on the steady clock: with the default 20000 ms, a command written at
        // 100.0 s waits until 120.0 s.
        const double end = platform::clock::steady() + replyWaitMs.load() / 1000.0;
        ok = false;
        for (;;) {
            {
                std::lock_guard<std::mutex> g(s->replyLock);
                if (s->replied) {
                    ok = true;
                    break;
                }
            }
            // A closed or lost port answers nothing: waiting on would only
            // hold the run and its progress line for the whole time-out.
            if (stopAsked() || !PortWork_IsOpen(&PortWork) || platform::clock::steady() >= end)
                break;
            // Each pass checks replied under the lock, then the exits, then waits at most 20 ms,
            // so a reply is seen within about 20 ms even when no event exists.
            if (s->event.event)
                s->event.event->wait(std::chrono::milliseconds(20));
            else
                platform::clock::sleepMs(20);
        }
    }
    std::lock_guard<std::mutex> g(s->replyLock);
    // A reply that came after the last look still counts; one that comes
    // later is dropped by the hand-over.
    ok = ok || s->replied;
    // With awaited cleared, SCAN_PLOT_CallBackFunc drops any later line of this letter.
    s->awaited = 0;
    // With no buffer the caller gets the preset; otherwise the buffer, which still holds the
    // preset when no reply came.
    if (reply) *reply = s->replyBuffer ? s->replyBuffer : preset;
    if (s->event.event) s->event.event->reset();
    return ok ? 1 : 0;
}

bool endScan(int ms) {
    // The stop is asked before the join so the run's own waits, through stopAsked, end early; join
    // returns false when the run still goes after ms.
    runWorker().requestStop();
    return runWorker().join(ms);
}

void installScan() {
    SCAN_PLOT_Init(&ScanPlot);
    // Loaded after SCAN_PLOT_Init, which zeroes sizes and steps and would otherwise wipe the
    // loaded values.
    loadSetUp(&ScanPlot);
    engine::installModuleHandOver([](engine::ModuleHandOver& h) {
        h.scanControl = [](int panel, int control, const std::string& name) {
            SCAN_PLOT_InitControl(&ScanPlot, panel, control, name.c_str());
        };
        // The scan ends first; the spectrometer side and the log follow.
        auto previous = h.closeSpectrumSide;
        // Each install wraps the earlier closeSpectrumSide, so the scan closes before what was
        // installed before it.
        h.closeSpectrumSide = [previous] {
            SCAN_PLOT_Close(&ScanPlot);
            if (previous) previous();
        };
    });
}

void resetScan() {
    // The run is ended and the port's callback thread stopped before the object is closed and
    // initialised again.
    endScan(10000);
    PortWork_StopCallBackThread(&PortWork);
    SCAN_PLOT_Close(&ScanPlot);
    SCAN_PLOT_Init(&ScanPlot);
    setReplyWaitMs(0);
    resetRunState();
}

}  // namespace hlc::scan

using namespace hlc::scan;

void SCAN_PLOT_Init(ScanPlotObject* object) {
    ScanPlotObject* s = object ? object : &ScanPlot;
    std::lock_guard<std::mutex> g(s->lock);
    s->panel = 0;
    s->running.store(0);
    s->infoControl = 0;
    {
        // Here replyLock is taken while lock is held.
        std::lock_guard<std::mutex> r(s->replyLock);
        s->replyCapacity = 0;
        // With no buffer and capacity 0, SCAN_PLOT_CallBackFunc drops every reply until
        // replyBuffer and replyCapacity are set again.
        delete[] s->replyBuffer;
        s->replyBuffer = nullptr;
        s->awaited = 0;
        s->replied = false;
    }
    EventWorkingInit(&s->event);
    s->currentX = s->currentY = 0;
    s->stepX = s->stepY = 0;
    s->sizeX = s->sizeY = 0;
    s->radiusOnly = s->outsideValue = 0;
    s->measurementTime = 0;
    // These defaults are what the SCN_SCN binding shows in E_D_INQ_3 and E_D_INQ_1 until a reply
    // sets them.
    s->integrationTime = 1;
    s->sensorKind = s->scanKind = 0;
    s->progressControl = 0;
    s->secondsPerPoint = 0;
    s->secondValue = 0;
    s->InitControl = &SCAN_PLOT_InitControl;
}

int SCAN_PLOT_InitControl(ScanPlotObject* object, int panel, int control,
                          const char* constantName) {
    ScanPlotObject* s = object ? object : &ScanPlot;
    std::string name;
    // A name given by the caller, as the hand-over's scanControl passes, saves asking the UI for
    // it.
    if (constantName)
        name = constantName;
    else
        ui::GetCtrlAttribute(panel, control, ui::Attr::ConstantName, name);
    if (name == "SCN_SCN") {
        const int sensor = hlc::common::readConfigInt(kConfigSection, "KIND_SENSOR", 0);
        const int kind = hlc::common::readConfigInt(kConfigSection, "KIND_SCAN", 0);
        // join(0) returns at once; false means a run still goes.
        const bool busy = !runWorker().join(0);
        int measurement = 0, integration = 1;
        {
            std::lock_guard<std::mutex> g(s->lock);
            s->sensorKind = sensor;
            s->scanKind = kind;
            s->panel = panel;
            measurement = s->measurementTime;
            integration = s->integrationTime;
        }
        // A page bound again while a run goes on (a port change) must not
        // cut the run off from its replies, nor let SCAN start a second one.
        if (!busy) {
            // With no run going, running is cleared so SCAN can start one.
            s->running.store(0);
            PortWork_StopCallBackThread(&PortWork);
        }
        // The event is created once and kept across rebindings; SCAN_PLOT_Close closes it.
        if (!s->event.event) EventWorkingCreateEvent(&s->event, kEventName);
        ui::InstallCtrlCallback(panel, control, &SCAN_PLOT_StartScan, s);
        setNamed(panel, "E_D_INQ_3", measurement);
        setNamed(panel, "E_D_INQ_1", integration);
        return 1;
    }
    // The estimate follows the set-up as it is typed.
    if (name == "SCN_SIZEX" || name == "SCN_SIZEY" || name == "SCN_STEPX" || name == "SCN_STEPY")
        ui::InstallCtrlCallback(panel, control, &estimateCallback, s);
    // A unique_lock so the progress branch can release it before calling showEstimate.
    std::unique_lock<std::mutex> g(s->lock);
    if (name == "SCN_SIZEX")
        ui::SetCtrlVal(panel, control, static_cast<double>(s->sizeX));
    else if (name == "SCN_SIZEY")
        ui::SetCtrlVal(panel, control, static_cast<double>(s->sizeY));
    else if (name == "SCN_STEPX")
        ui::SetCtrlVal(panel, control, s->stepX);
    else if (name == "SCN_STEPY")
        ui::SetCtrlVal(panel, control, s->stepY);
    else if (name == "SCN_MAKERADUS")
        ui::SetCtrlVal(panel, control, s->radiusOnly);
    else if (name == "SCN_SETRADUIS")
        ui::SetCtrlVal(panel, control, s->outsideValue);
    else if (name == "SCN_GETUV")
        ui::SetCtrlVal(panel, control, s->secondValue);
    else if (name == "SCN_X_Y")
        s->infoControl = control;
    else if (name.starts_with("SCN_RIGHT") || name.starts_with("SCN_LEFT") ||
             name.starts_with("SCN_UP") || name.starts_with("SCN_DOWN"))
        ui::InstallCtrlCallback(panel, control, &SCAN_MovePlot, s);
    else if (name.starts_with(kProgressName)) {
        s->progressControl = control;
        g.unlock();
        showEstimate(s, panel);
    }
    return 1;
}

int SCAN_PLOT_StartScan(int panel, int, int event, void* data, int, int) {
    if (event != ui::EVENT_COMMIT) return 0;
    auto* s = static_cast<ScanPlotObject*>(data ? data : &ScanPlot);
    int idle = 0;
    // Only a change from 0 to 1 starts a run: a second SCAN press while running is 1 does nothing.
    if (!s->running.compare_exchange_strong(idle, 1)) return 0;
    // When startRun fails the flag returns to 0 so SCAN can be pressed again.
    if (!startRun(s, panel)) s->running.store(0);
    return 0;
}

int SCAN_MovePlot(int panel, int control, int event, void*, int, int) {
    if (event != ui::EVENT_COMMIT) return 0;
    std::string name;
    ui::GetCtrlAttribute(panel, control, ui::Attr::ConstantName, name);
    // The defaults are the down jog: any name that matches none of the other three moves 10 down;
    // SCN_LEFT2 sends "G:-10,0".
    int dx = 0, dy = -10;
    if (name.starts_with("SCN_RIGHT"))
        dx = 10, dy = 0;
    else if (name.starts_with("SCN_LEFT"))
        dx = -10, dy = 0;
    else if (name.starts_with("SCN_UP"))
        dy = 10;
    char text[32];
    std::snprintf(text, sizeof text, "G:%d,%d", dx, dy);
    // A jog is written once and not awaited, unlike the run's moves, which go through awaitReply.
    PortWork_Write(&PortWork, text, hlc::link::kWaitNone);
    return 0;
}

int SCAN_PLOT_MoveToPlace(ScanPlotObject* object, double xMm, double yMm) {
    ScanPlotObject* s = object ? object : &ScanPlot;
    // The command is relative: at currentX 100 a target of 250 sends "H:150,…" for x.
    const int x = stepsOf(xMm), y = stepsOf(yMm);
    char text[64];
    std::snprintf(text, sizeof text, "H:%d,%d\n", x - s->currentX, y - s->currentY);
    // The target is stored before the answer, so the next move is measured from it whether or not
    // this one was answered.
    s->currentX = x;
    s->currentY = y;
    // text is both the command and the preset the buffer keeps when no answer comes.
    return awaitReply(s, 'H', text, text, nullptr);
}

int SCAN_PLOT_CallBackFunc(int dataWord) {
    ScanPlotObject* s = &ScanPlot;
    char line[hlc::link::kReplyLineBufferSize] = {};
    // dataWord packs place and length: 196620 = 3·65536 + 12 reads 12 bytes from place 3 of
    // BufWork; a length of 0, or one not below the buffer's size, is dropped, leaving room for the
    // terminator.
    const int length = dataWord % 65536;
    if (length <= 0 || length >= static_cast<int>(sizeof line)) return 0;
    if (CYCLIC_ReadFixPlace(&BufWork, line, dataWord / 65536, length) < 0) return 0;
    // Only stage ('H') and sensor ('W') lines go further.
    if (line[0] != 'H' && line[0] != 'W') return 0;
    std::lock_guard<std::mutex> g(s->replyLock);
    // A line is stored only while the run awaits its letter and has none yet, so a second line, or
    // one after a time-out, never overwrites what the run reads.
    if (s->awaited != line[0] || s->replied || !s->replyBuffer || s->replyCapacity <= 0) {
        HLC_DEBUG("scan: reply \"%s\" dropped (not awaited)", line);
        return 0;
    }
    // Lines longer than the buffer are cut to fit.
    std::strncpy(s->replyBuffer, line, static_cast<std::size_t>(s->replyCapacity - 1));
    s->replyBuffer[s->replyCapacity - 1] = 0;
    s->replied = true;
    EventWorkingSignal(&s->event);
    return 0;
}

void SCAN_PLOT_Close(ScanPlotObject* object) {
    ScanPlotObject* s = object ? object : &ScanPlot;
    // The run ends before its event goes away under it.
    endScan(kThreadEndWaitMs);
    if (s->event.event) EventWorkingClose(&s->event);
}
