/*
 * Holds the engine's global state, MainWork and UsingCritical, and the reset that returns both to
 * their starting values. MainWorking_INIT_POINTERS stops the earlier run's threads, clears every
 * field, resets both panel records and the deferred queue, and fills the function-pointer table.
 * Deferred actions go to an installed handler when there is one, and to the timer queue otherwise.
 * Lookups map panels, control names and group letters to records and ids. A small fixed set of
 * atomic slots marks panels just bound, whose one-time scripts have not yet gone out.
 */
#include "engine/main_work.h"

#include <cstring>
#include <functional>
#include <mutex>

#include "engine/handover.h"
#include "link/cyclic_buf.h"
#include "link/port_work.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace ui = hlc::ui;

MainWorking MainWork;
UsingLock UsingCritical;

namespace hlc::engine {

namespace {

// Function-local statics are built on first use, so a handler can be installed before or after
// other globals start up.
std::mutex& deferredMutex() {
    static std::mutex m;
    return m;
}
DeferredActionHandler& deferredHandler() {
    static DeferredActionHandler handler;
    return handler;
}

}  // namespace

void setDeferredActionHandler(DeferredActionHandler handler) {
    std::lock_guard<std::mutex> g(deferredMutex());
    deferredHandler() = std::move(handler);
}

}  // namespace hlc::engine

using namespace hlc::engine;

// Empties the binding tables and the script pointers but keeps the panel number and the queued
// requests.
void MainWorking_ClearTables(PanelWork* record) {
    if (!record) return;
    record->markerCount = 0;
    std::memset(record->markers, 0, sizeof record->markers);
    record->groupCount = 0;
    record->outputCount = 0;
    record->inquiryCount = 0;
    for (GroupRecord& g : record->groups) g = GroupRecord{};
    for (GroupRecord& g : record->inquiries) g = GroupRecord{};
    for (OutputRecord& o : record->outputs) o = OutputRecord{};
    record->powerReadings = false;
    B_working_INIT_POINTERS(&record->script);
}

void MainWorking_ClearRequests(PanelWork* record) {
    if (!record) return;
    // The pending entries and the raw-text queue are shared with other threads, so both are
    // cleared under UsingCritical's mutex.
    std::lock_guard<std::recursive_mutex> g(UsingCritical.mutex);
    std::memset(record->pending, 0, sizeof record->pending);
    std::memset(record->rawQueue, 0, sizeof record->rawQueue);
}

void MainWorking_ResetRecord(PanelWork* record) {
    if (!record) return;
    record->panel = 0;
    record->changed.store(0);
    MainWorking_ClearTables(record);
    MainWorking_ClearRequests(record);
    record->owner = &MainWork;
}

void MainWorking_INIT_POINTERS() {
    // Threads of an earlier run end before their object is reset.
    if (MainWork.replyThreadStarted.load() != 0 || MainWork.pollThreadStarted.load() != 0)
        MainWorking_StopThreads(&MainWork);
    std::lock_guard<std::recursive_mutex> g(engineLock());
    MainWorking& w = MainWork;
    w.channelCount.store(0);
    w.ledReferenceControl = 0;
    w.hardwareFlag.store(-1);
    w.replyThreadId.store(0);
    w.stop.store(0);
    w.dialogSuppressed = 0;
    w.gain = -1;
    w.pollThreadStarted.store(0);
    w.replyThreadStarted.store(0);
    w.productNumber.store(-1);
    w.sendLogMode.store(0);
    w.sendLogPath.clear();
    for (auto& mark : w.justBound) mark.store(nullptr);
    MainWorking_ResetRecord(&w.main);
    MainWorking_ResetRecord(&w.page);
    w.identified.store(0);
    w.allIn.store(1);
    w.allInSwitch = 0;
    w.pageAllInSwitch = 0;
    w.statusPollPeriod.store(0);
    w.labelInquiry.store(hlc::engine::LabelInquiry::None);
    w.exposure = -1;
    w.startTime = 0.0;
    // Drops waiting actions and bumps the generation, so timers already posted find nothing to
    // run.
    MainWorking_ClearDeferredActions();

    // The table is filled after the reset, so callers see the engine's own functions again.
    w.InitAllControls = &MainWorking_InitAllControls;
    w.InitAllControlsBegin = &MainWorking_InitAllControlsBegin;
    w.ArriveOutBuf = &MainWorking_ArriveOutBuf;
    w.SendInComands = &MainWorking_SendInComands;
    w.GetCtrlValAsInt = &MainWorking_GetCtrlValAsInt;
    w.GetCtrlValAsChar = &MainWorking_GetCtrlValAsChar;
    w.SetCtrlValAsChar = &MainWorking_SetCtrlValAsChar;
    w.CheckVersionStatus = &MainWorking_CheckVersionStatus;
    w.GetIdCtrlFromName = &MainWorking_GetIdCtrlFromName;
    w.BrowseCB = &MainWorking_BrowseCB;
    w.QuitCallback = &MainWorking_QuitCallback;
    w.CallBackAllIN = &MainWorking_CallBackAllIN;
    w.Resize = &MainWorking_Resize;
    w.DEBUG_OPT = &MainWorking_DEBUG_OPT;
    w.Mapping = &MainWorking_Mapping;
    w.CloseOtherPanel = &MainWorking_CloseOtherPanel;
    w.InitOtherPanel = &MainWorking_InitOtherPanel;
    w.LoadFromMenu = &MainWorking_LoadFromMenu;

    hlc::link::setSentLineObserver(&hlc::engine::noteSentLine);

    // The spectrometer side sets the pending-letter lock up when it starts.
    UsingCritical.inUse.store(0);
    // Called last, once the state it may look at has been reset.
    if (auto gone = moduleHandOver()->debugPanelGone) gone();
}

// ------------------------------------------------------------ lookups

int MainWorking_GetIdCtrlByapnelFromName(int panel, const char* name) {
    // Panel 0 returns 0, while a null name or no match returns -1. Otherwise the result is the
    // first control whose constant name is equal.
    if (panel == 0) return 0;
    if (!name) return -1;
    for (int id : ui::ctrlIds(panel))
        if (constantName(panel, id) == name) return id;
    return -1;
}

int MainWorking_GetIdCtrlFromName(PanelWork* record, const char* name) {
    if (!record) return 0;
    return MainWorking_GetIdCtrlByapnelFromName(record->panel, name);
}

PanelWork* MainWorking_GetPanelWork(MainWorking* work, int panel) {
    MainWorking* w = work ? work : &MainWork;
    // Any panel that isn't the page record's panel gets the main record, including unknown panels.
    if (w->page.panel == panel) return &w->page;
    return &w->main;
}

GroupRecord* MainWorking_GetInActionP(PanelWork* record, const char* name) {
    if (!record || !name || !name[0]) return nullptr;
    std::lock_guard<std::recursive_mutex> g(engineLock());
    // Only the first character of name is compared, and all kMaxGroups slots are scanned, not just
    // groupCount of them.
    for (int i = 0; i < kMaxGroups; ++i)
        if (record->groups[i].letter == name[0]) return &record->groups[i];
    return nullptr;
}

// Returns 0 as soon as a control other than except touches the rectangle (edges inclusive), and 1
// if none does. Example: a control at l=10, w=20 against left=25, right=40 overlaps because 10<=40
// and 30>=25; mode 2 then gives 30.
int MainWorking_Is_HaveCntrl(int panel, int left, int right, int top, int bottom, int mode,
                             int* result, int except) {
    for (int id : ui::ctrlIds(panel)) {
        if (id == except) continue;
        int l = 0, t = 0, w = 0, h = 0;
        ui::GetCtrlAttribute(panel, id, ui::Attr::Left, l);
        ui::GetCtrlAttribute(panel, id, ui::Attr::Top, t);
        ui::GetCtrlAttribute(panel, id, ui::Attr::Width, w);
        ui::GetCtrlAttribute(panel, id, ui::Attr::Height, h);
        if (l <= right && l + w >= left && t + h >= top && t <= bottom) {
            if (result) {
                // Modes 1 and 3 give the left edge, 2 the right edge and 4 the bottom. Any other
                // mode leaves *result unchanged.
                if (mode == 1 || mode == 3)
                    *result = l;
                else if (mode == 2)
                    *result = l + w;
                else if (mode == 4)
                    *result = t + h;
            }
            return 0;
        }
    }
    return 1;
}

void MainWorking_MarkJustBound(MainWorking* work, PanelWork* record) {
    MainWorking* w = work ? work : &MainWork;
    // A record already marked is left as it is, so a panel holds at most one slot.
    if (!record || MainWorking_IsJustBound(w, record)) return;
    for (auto& mark : w->justBound) {
        PanelWork* expected = nullptr;
        // The compare-exchange claims only an empty slot, so two concurrent marks can't overwrite
        // each other.
        if (mark.compare_exchange_strong(expected, record)) return;
    }
    HLC_WARN("one-time scripts of panel %d not sent: %d bound panels are already waiting",
             record->panel.load(), kJustBoundSlots);
}

PanelWork* MainWorking_JustBound(MainWorking* work) {
    MainWorking* w = work ? work : &MainWork;
    // Returns the first filled slot in slot order, which need not be the one marked first.
    for (auto& mark : w->justBound)
        if (PanelWork* r = mark.load()) return r;
    return nullptr;
}

bool MainWorking_IsJustBound(MainWorking* work, PanelWork* record) {
    MainWorking* w = work ? work : &MainWork;
    for (auto& mark : w->justBound)
        if (mark.load() == record) return true;
    return false;
}

void MainWorking_ClearJustBound(MainWorking* work, PanelWork* record) {
    MainWorking* w = work ? work : &MainWork;
    for (auto& mark : w->justBound) {
        // Clears every slot holding this record and leaves slots holding other records untouched.
        PanelWork* expected = record;
        mark.compare_exchange_strong(expected, nullptr);
    }
}

int MainWorking_AddControl() {
    return 1;
}

void MainWorking_RunCallBack(int panel, int kind, int control, int onMainThread) {
    DeferredActionHandler handler;
    {
        std::lock_guard<std::mutex> g(deferredMutex());
        // The handler is copied under the mutex and called after it is released, so a handler may
        // install another one.
        handler = deferredHandler();
    }
    if (handler)
        handler(panel, kind, control, onMainThread);
    else
        MainWorking_QueueDeferredAction(panel, kind, control, onMainThread);
}

// Arriving bytes go into the shared cyclic buffer BufWork. A null pointer is ignored.
void MainWorking_ArriveOutBuf(MainWorking*, const char* bytes, int length) {
    if (!bytes) return;
    CYCLIC_Write(&BufWork, bytes, length % 256);
}
