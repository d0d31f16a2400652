#pragma once
// The control engine's object and its binding records. A bound panel becomes
// a PanelWork: command groups (one line each), periodic inquiries and output
// entries, plus the requests waiting for the next send pass. MainWork holds
// the main panel's record and the open page's; the pop-up module holds its
// own record.
//
// Threading rule: binding runs on the main thread, send passes on the poll
// thread (and on the main thread in quick mode), reply dispatch on the reply
// thread. All of them hold the engine lock (engineLock(), recursive) while
// they read or rebuild a record's tables. Pending letters and the raw-text
// queue are guarded by UsingCritical, taken by every request and by the send
// pass that consumes them. Nothing holds the engine lock while it waits for
// the main thread (dialogs) or writes to the port.
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

#include "engine/naming.h"
#include "engine/scripts.h"
#include "platform/ui.h"

namespace hlc::engine {

inline constexpr int kMaxGroups = 16;
inline constexpr int kMaxInquiries = 16;
inline constexpr int kMaxOutputs = 30;
inline constexpr int kMaxMarkers = 30;
inline constexpr int kMarkerBufferSize = 20;
inline constexpr int kPendingLetters = 5;
inline constexpr int kRawTextQueue = 5;

// Group flags.
inline constexpr int kGroupOnRequest = 1;
inline constexpr int kGroupBothSweeps = 8;

// Enable companion of an "_AL1" inquiry: always on.
inline constexpr int kEnableAlways = -1;

// Line limits (characters, without the terminator).
inline constexpr int kGroupLineMax = 249;
inline constexpr int kOneShotLineMax = 99;
inline constexpr int kRawTextMax = 199;
inline constexpr int kOneShotTextMax = 499;
inline constexpr int kRequiredTextMax = 199;

// Retries of a failed port write.
inline constexpr int kGroupWriteRetries = 10;
inline constexpr int kGroupRetryPauseMs = 5;
inline constexpr int kOneShotWriteRetries = 10;
inline constexpr int kOneShotRetryPauseMs = 50;

// The must-fill refusal.
inline constexpr const char* kSubmitTitle = "Submit";
inline constexpr const char* kMissingMustText = "Missing MUST Info - Make nothing";

// Thread timing (milliseconds).
inline constexpr int kReplyCycleMs = 50;
inline constexpr int kPollCycleMs = 50;
inline constexpr int kHandshakeMs = 500;
inline constexpr int kDeferredDelayMs = 200;
// Records that can wait for their one-time scripts at once.
inline constexpr int kJustBoundSlots = 3;

// What the last "S" command handed to the port asked for. Only an answer to
// a naming inquiry ("S:0", or "S:1," with the names) names the LED channels;
// the pages' "S" inquiries (wavelengths, gain) are answered with other texts.
enum class LabelInquiry : int { None, Naming, Other };

// Port status colours of the identification test.
inline constexpr int kStatusGreen = 0x00FF00;
inline constexpr int kStatusRed = 0xFF0000;

// The engine lock: binding, send passes and reply dispatch hold it.
// Lock order (outermost first): the engine lock, then UsingCritical, then the
// panel model's lock; the hand-over, mapping-place, deferred-action and log
// locks are leaves. Nothing holds the engine lock while it writes to the
// port, waits for the main thread or runs a control's callback: a send pass
// and the reply dispatch take what they need under it and act after it.
std::recursive_mutex& engineLock();

}  // namespace hlc::engine

struct MainWorking;

// A command group or periodic inquiry.
struct GroupRecord {
    char letter = 0;
    float scale[hlc::engine::kMaxElements] = {};
    char type[hlc::engine::kMaxElements] = {};
    int waitMode = 0;
    int control[hlc::engine::kMaxElements] = {};  // 0 ends the line
    int enable[hlc::engine::kMaxElements] = {};   // 0 none, -1 always on
    int flags = 0;
    int period = 0;        // inquiries: milliseconds
    double nextDue = 0.0;  // inquiries: seconds
};

struct OutputRecord {
    char letter = 0;
    char type = 0;
    int index = -1;
    int mode = 0;
    int control = 0;
    int option = 0;
    float scale = 1.0f;
    int markerSlot = -1;
};

// The binding record of one panel.
struct PanelWork {
    std::atomic<int> panel{0};  // the poll thread looks at it without the engine lock
    std::atomic<int> changed{0};
    int markerCount = 0;
    char markers[hlc::engine::kMaxMarkers][hlc::engine::kMarkerBufferSize] = {};
    int groupCount = 0;
    int outputCount = 0;
    int inquiryCount = 0;
    GroupRecord groups[hlc::engine::kMaxGroups];
    GroupRecord inquiries[hlc::engine::kMaxInquiries];
    OutputRecord outputs[hlc::engine::kMaxOutputs];
    MainWorking* owner = nullptr;
    B_working script;
    // Guarded by UsingCritical.
    char pending[hlc::engine::kPendingLetters] = {};
    int rawQueue[hlc::engine::kRawTextQueue] = {};
    // The "H" power readings are in these tables (set by a "V1" reply,
    // cleared with the tables, so every binding registers them again).
    bool powerReadings = false;
};

// The page owner binding reaches: the menu module's page record. Its close
// handler is installed on the page's "EXIT_PAGE" control with the owner as
// data; the owner records that control.
struct PageOwner {
    hlc::ui::CtrlCallbackPtr closeHandler = nullptr;
    int exitControl = 0;
};

// The pending-letter lock. The spectrometer module marks it in use; requests
// and the send pass take it either way, so a request never meets a pass
// half-way through the letters. Taken inside the engine lock, never around it.
struct UsingLock {
    std::recursive_mutex mutex;
    std::atomic<int> inUse{0};
};
extern UsingLock UsingCritical;

struct MainWorking {
    std::atomic<int> channelCount{0};
    int ledReferenceControl = 0;
    std::atomic<int> hardwareFlag{-1};
    std::atomic<int> replyThreadId{0};
    std::atomic<int> stop{0};
    int dialogSuppressed = 0;
    int gain = -1;
    std::atomic<int> pollThreadStarted{0};
    std::atomic<int> replyThreadStarted{0};
    std::atomic<int> productNumber{-1};
    std::atomic<int> sendLogMode{0};
    std::string sendLogPath;  // main thread writes; read under the engine lock
    // Records bound but whose one-time scripts have not gone out yet: each
    // record keeps its own mark (main panel, page, pop-up).
    std::atomic<PanelWork*> justBound[hlc::engine::kJustBoundSlots];
    PanelWork main;
    PanelWork page;
    std::atomic<int> identified{0};
    // Counts the engine's starts and stops: an identification follow-up
    // carries the count it was made under and is dropped when it changed
    // (the port it was made for is gone).
    std::atomic<int> connection{0};
    std::atomic<int> allIn{1};
    std::atomic<int> allInSwitch{0};
    std::atomic<int> pageAllInSwitch{0};  // a "2_ALL" on the open page
    std::atomic<int> statusPollPeriod{0};
    // Set as each "S" line goes out (any thread), read by the reply thread.
    std::atomic<hlc::engine::LabelInquiry> labelInquiry{hlc::engine::LabelInquiry::None};
    int exposure = -1;
    double startTime = 0.0;

    // Operation slots, in this order.
    int (*InitAllControls)(PanelWork* record, int panel, PageOwner* owner) = nullptr;
    void (*InitAllControlsBegin)(PanelWork* record, int panel) = nullptr;
    void (*ArriveOutBuf)(MainWorking* work, const char* bytes, int length) = nullptr;
    void (*SendInComands)(MainWorking* work) = nullptr;
    int (*GetCtrlValAsInt)(int panel, int element, GroupRecord* group) = nullptr;
    int (*GetCtrlValAsChar)(int panel, int element, GroupRecord* group, char* text) = nullptr;
    int (*SetCtrlValAsChar)(int panel, OutputRecord* entry, const char* text) = nullptr;
    void (*CheckVersionStatus)(MainWorking* work, const char* line, int length) = nullptr;
    int (*GetIdCtrlFromName)(PanelWork* record, const char* name) = nullptr;
    hlc::ui::CtrlCallbackPtr BrowseCB = nullptr;
    hlc::ui::CtrlCallbackPtr QuitCallback = nullptr;
    hlc::ui::CtrlCallbackPtr CallBackAllIN = nullptr;
    hlc::ui::CtrlCallbackPtr Resize = nullptr;
    hlc::ui::CtrlCallbackPtr DEBUG_OPT = nullptr;
    hlc::ui::CtrlCallbackPtr Mapping = nullptr;
    void (*CloseOtherPanel)(MainWorking* work) = nullptr;
    void (*InitOtherPanel)(MainWorking* work, PageOwner* owner, int panel) = nullptr;
    int (*LoadFromMenu)(int menuBar, const char* itemName) = nullptr;
};

extern MainWorking MainWork;

// ------------------------------------------------------------ object
// Sets MainWork to its initial state and fills its slots. Start-up calls it
// first; tests call it between cases.
void MainWorking_INIT_POINTERS();
// Clears a record's tables (counts, groups, inquiries, outputs, markers) and
// resets its script object; pending letters and the raw-text queue stay.
void MainWorking_ClearTables(PanelWork* record);
// Clears the pending letters and the raw-text queue.
void MainWorking_ClearRequests(PanelWork* record);
// Unbound and empty: no panel, changed flag 0, tables and requests cleared,
// owner MainWork.
void MainWorking_ResetRecord(PanelWork* record);

// ------------------------------------------------------------ binding
int MainWorking_InitAllControls(PanelWork* record, int panel, PageOwner* owner);
void MainWorking_InitAllControlsBegin(PanelWork* record, int panel);
// After a binding of the main panel: the settings restore (debug send log,
// saved values), then the one-shot lines when the flags are exactly 1.
void MainWorking_InitSaveAndSendOne(PanelWork* record, int flags);
// The just-bound marks: set for a record, the oldest marked record (null when
// none), cleared for a record (when its scripts went out or it was unbound).
void MainWorking_MarkJustBound(MainWorking* work, PanelWork* record);
PanelWork* MainWorking_JustBound(MainWorking* work);
bool MainWorking_IsJustBound(MainWorking* work, PanelWork* record);
void MainWorking_ClearJustBound(MainWorking* work, PanelWork* record);
void MainWorking_InitOtherPanel(MainWorking* work, PageOwner* owner, int panel);
void MainWorking_CloseOtherPanel(MainWorking* work);
int MainWorking_GetIdCtrlByapnelFromName(int panel, const char* name);
int MainWorking_GetIdCtrlFromName(PanelWork* record, const char* name);
PanelWork* MainWorking_GetPanelWork(MainWorking* work, int panel);
GroupRecord* MainWorking_GetInActionP(PanelWork* record, const char* name);
// `except`: a control not to count (0: none).
int MainWorking_Is_HaveCntrl(int panel, int left, int right, int top, int bottom, int mode,
                             int* result, int except = 0);
int MainWorking_AddControl();

// ------------------------------------------------------------ sending
int MainWorking_CallBackSetSend(int panel, int control, int event, void* data, int, int);
int MainWorking_CallBackSetSendNoChange(int panel, int control, int event, void* data, int, int);
int MainWorking_CallBackAllIN(int panel, int control, int event, void* data, int, int);
int MainWorking_ControNmPointer(int panel, int control, int event, void* data, int, int);
int MainWorking_UpdateValOtherCnrl(int panel, int control, int event, void* data, int, int);
int MainWorking_Mapping(int panel, int control, int event, void* data, int, int);
void MainWorking_SendInComands(MainWorking* work);
int MainWorking_SendOne(PanelWork* record, int mode);
int MainWorking_AddToBuf(PanelWork* record, const char* name, int noChange);
int MainWorking_GetCtrlValAsChar(int panel, int element, GroupRecord* group, char* text);
int MainWorking_GetCtrlValAsInt(int panel, int element, GroupRecord* group);
int MainWorking_GetValFromCtrName(PanelWork* record, const char* name, char* text);
int MainWorking_GetAtrrValeAsInt(int panel, int control, hlc::ui::Attr attribute);
void MainWorking_SetCtrlAttribute(int panel, int control, hlc::ui::Attr attribute, int value);
void MainWorking_SetDimmedAll(MainWorking* work, int exceptedControl, int dimmed);

// ------------------------------------------------------------ script buttons
int MainWorking_Call_BG(int panel, int control, int event, void* data, int, int);
int MainWorking_Call_BChangeAttr(int panel, int control, int event, void* data, int, int);

// ------------------------------------------------------------ main panel commands
int MainWorking_Resize(int panel, int control, int event, void* data, int, int);
int MainWorking_BrowseFile(int panel, int control, int event, void* data, int, int);
int MainWorking_DEBUG_OPT(int panel, int control, int event, void* data, int, int);
// "_INI_" controls: the value as text ("%d", "%.2f", or the text) into the
// numbered setting given as data.
int MainWorking_WriteINI(int panel, int control, int event, void* data, int, int);

// ------------------------------------------------------------ engine commands
// "MAIN_PWR_RND", "MAIN_SAVE<d>", "MAIN_LED_NAME", "MAIN_QUICK_ONOF"; others 0.
int MainWorking_LoadFromMenu(int menuBar, const char* itemName);
// Power range switch of group P: 1 now 0..4095, 0 now 0..100, -1 nothing
// done (no P group, or shutting down).
int MainWorking_ChangePowerScal();
int MainWorking_QuitCallback(int panel, int control, int event, void* data, int, int);
int MainWorking_panelCB(int panel, int event, void* data, int, int);
// Start/stop toggle: data is a hlc::engine::StartStop.
int MainWorking_BrowseCB(int panel, int control, int event, void* data, int, int);
void MainWorking_CloseSpectrum();

// ------------------------------------------------------------ replies
// Converts a reply text into the entry's control: "D" integer, "F" real
// (times the scale), "S" text (appended with "\r\n" to a text box). -1 for
// other types.
int MainWorking_SetCtrlValAsChar(int panel, OutputRecord* entry, const char* text);
// 1 when the line was for the marked entry (and the control was set).
int MainWorking_InsertNet(PanelWork* record, OutputRecord* entry, const char* line);
void MainWorking_SetCtrlAttributeFromChar(int panel, int control, hlc::ui::Attr attribute,
                                          const char* text);
// The value (attribute kAttributeValue) as text by data type ("%d", "%.2f",
// the text), or another attribute's text (at most 30 characters). 1 when
// written; 0 with the size needed in *size when text is null or too small.
int MainWorking_GetAtrrValeAsChar(int panel, int control, int attribute, char* text, int* size);
// Appends received bytes (length taken modulo 256) to the receive ring.
void MainWorking_ArriveOutBuf(MainWorking* work, const char* bytes, int length);
// One reply line as the reply thread handles it.
void MainWorking_HandleReplyLine(MainWorking* work, const char* line);
namespace hlc::engine {
// The port's sent-line observer: an "S" line sets MainWork.labelInquiry.
void noteSentLine(const char* text, std::size_t length);
}  // namespace hlc::engine
int DataAcqThreadOutFunction(void* work);

// ------------------------------------------------------------ unknown state
// Once a controller's connection ended (lost, port changed, refreshed or
// closed), what the main panel's and the page's controller controls show
// is unknown, and operating them sends nothing: with `unknown` they are
// dimmed (command elements and their switches, inquiry switches, outputs
// except the debug text and the port choice, the script buttons); without,
// the controls dimmed here are enabled again. Main thread.
void MainWorking_MarkControlsUnknown(MainWorking* work, bool unknown);
// Whether controls are dimmed as unknown now.
bool MainWorking_ControlsUnknown();
// Dims or enables a control on purpose (a script, the strobe mode): the
// control leaves the unknown list, so enabling the unknown controls later
// keeps what was set here.
void MainWorking_SetCtrlDimmed(int panel, int control, int dimmed);

// ------------------------------------------------------------ threads
void MainWorking_CheckVersionStatus(MainWorking* work, const char* line, int length);
namespace hlc::engine {
// A power line carries at most this many channels (elements 0 to 31).
inline constexpr int kMaxChannels = kMaxElements;
// The channel count of an identification line: the integer value of its
// third "_"-separated field; -1 when there is none or it is negative, and
// kMaxChannels + 1 for any count above kMaxChannels (no build is made for
// it).
int identificationChannels(std::string_view line);
}  // namespace hlc::engine
int DataAcqThreadInFunction(void* work);
// Starts the reply and poll threads, each only when it is not running.
void MainWorking_StartThreads(MainWorking* work);
// Waits until both threads have ended (their stop flag must be set).
void MainWorking_WaitThreads(MainWorking* work);
// Sets the stop flag and waits for both threads.
void MainWorking_StopThreads(MainWorking* work);
// Sets the stop flag and wakes both threads from their waits, without
// waiting for them to end.
void MainWorking_RequestStop(MainWorking* work);

// Deferred actions run on the main thread about 200 ms after they were
// asked for, in the order they were asked for: kind 0 is the identification
// follow-up (LED columns, the main panel bound again, start-up inquiries;
// its control is the connection count it was made under),
// 1 an "Info" box with the control's text, 2 the LED-close dialog over the
// panel, 3 the record's one-time scripts again. An action equal to one still
// waiting is not queued twice, so a flood of requests costs nothing.
//
// Threading rule: queueing is safe from any thread (the queue has its own
// lock, never held while an action runs); actions run on the main thread
// through the front-end's timer, so no thread waits for them.
inline constexpr int kDeferredFollowUp = 0;
// Queues a deferred action of kind 1, 2 or 3 (the scripts' codes 31 and up).
void MainWorking_RunCallBack(int panel, int kind, int control, int onMainThread);
// The queue itself; onMainThread is kept for callers, every action runs on
// the main thread.
void MainWorking_QueueDeferredAction(int panel, int kind, int control, int onMainThread);
// The dispatcher, on the main thread.
void Callback(int kind, int panel, int control);
// Forgets every action still waiting (start-up, tests).
void MainWorking_ClearDeferredActions();
// Actions queued and not yet run.
int MainWorking_PendingDeferredActions();

namespace hlc::engine {
// Where MainWorking_RunCallBack hands its actions until the threads of the
// engine install their dispatcher. Tests install a recorder.
using DeferredActionHandler =
    std::function<void(int panel, int kind, int control, int onMainThread)>;
void setDeferredActionHandler(DeferredActionHandler handler);

// The storage place a MainWorking_Mapping callback writes: a single-precision
// scale or an int (option word, flag). The descriptor is the callback data, so
// a control's value is stored in the place's own type whatever the
// control's data type.
struct MapPlace {
    void* place = nullptr;
    bool real = false;
};
const MapPlace* mapPlace(void* place, bool real);

// What MainWorking_BrowseCB drives: start returns a negative value when it
// failed (the toggle is then set back).
struct StartStop {
    std::function<int()> start;
    std::function<void()> stop;
};
inline constexpr int kPowerPercent = 100;
inline constexpr int kLedNameMax = 30;

// GetAtrrValeAsChar's attribute for the control's value.
inline constexpr int kAttributeValue = -1;

// A control's data type and kind (None / Numeric when it is not there).
ui::DataType dataTypeOf(int panel, int control);
ui::CtrlKind kindOf(int panel, int control);

// Debug text boxes (every reply line, the debug window's own lines) keep
// this many lines; older ones are dropped from the top.
inline constexpr int kDebugTextMaxLines = 5000;
// Appends text to a debug text box (a "\n" in it starts a new line), drops
// the lines above kDebugTextMaxLines and, with keepView ("Stop Autoscroll"),
// keeps the same text in view; without it the view follows the newest line
// (the first visible line is the last). Returns the lines dropped. Callers hold the
// engine lock, so the reply thread and other writers never interleave.
int appendDebugText(int panel, int control, const std::string& text, bool keepView);

// The line the controller identified itself with (the last one accepted),
// "" before any; kept for the provenance of data files. Any thread.
std::string identificationLine();

// A control's constant name as binding reads it (at most kMaxNameLength).
std::string constantName(int panel, int control);
// The letter a control requests: the first character, or the third when the
// first is a digit ("4_Q" requests Q).
char requestLetterOf(const std::string& name);
}  // namespace hlc::engine
