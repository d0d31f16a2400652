#include "link/port_combo.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "common/config.h"
#include "link/handover.h"
#include "link/port_list.h"
#include "link/port_status.h"
#include "link/port_work.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/worker.h"

PortComboWorking PortComboWork;

int ControlCombo = 0;
int PanelX = 0;
int PanalY = 0;
int ComboXLeft = 0;
int ComboYLeft = 0;
int ComboWidth = 0;
int ComboHeight = 0;

namespace hlc::link {
namespace {

// The in-panel form is compact: its full geometry is already recorded.
bool gInPanelCompact = false;

// What the status last said about the connection (a PortState).
std::atomic<int> gPortState{static_cast<int>(PortState::Unknown)};
// When the handshake began (the clock's steady seconds), and whether the
// status already says that it had no answer.
std::atomic<double> gConnectingSince{0.0};
std::atomic<bool> gSilent{false};
// A state is told under this lock, so a late look at the handshake cannot
// paint over the identification that came meanwhile. Recursive: a colour
// slot may call PortCombo_SetColorPort.
std::recursive_mutex& statusMutex() {
    static std::recursive_mutex m;
    return m;
}
// Messages the error list holds, unseen.
std::atomic<int> gMessagesWaiting{0};
// A choice in the port list is being handled (main thread): the list shows
// that choice, not the port still open while the old one is let go.
std::atomic<bool> gChoosing{false};

// A closed list browsed with the keyboard and not confirmed yet (main
// thread): the list and its panel, 0 when none.
struct Browsed {
    int panel = 0;
    int control = 0;
};
Browsed gBrowsed;
// Any thread may read it: a colour set meanwhile leaves the list alone.
std::atomic<bool> gBrowsing{false};

PortComboWorking* objectOr(PortComboWorking* o) {
    return o != nullptr ? o : &PortComboWork;
}

int openPort(int port) {
    return PortWork.Init != nullptr ? PortWork.Init(&PortWork, port)
                                    : PortWork_Init(&PortWork, port);
}

void closePort() {
    if (PortWork.Close != nullptr)
        PortWork.Close(&PortWork);
    else
        PortWork_Close(&PortWork);
}

void writeNoWait(const char* line) {
    if (PortWork.Write != nullptr) PortWork.Write(&PortWork, line, kWaitNone);
}

void colour(PortComboWorking* o, int rgb) {
    if (o->SetColorPort != nullptr)
        o->SetColorPort(o, rgb, 0);
    else
        PortCombo_SetColorPort(o, rgb, 0);
}

bool isEnter(int event, int key) {
    return event == ui::EVENT_KEYPRESS && (key & kKeyCodeMask) == ui::VAL_ENTER_VKEY;
}

int intAttr(int panel, int control, ui::Attr a) {
    int v = 0;
    if (control == 0)
        ui::GetPanelAttribute(panel, a, v);
    else
        ui::GetCtrlAttribute(panel, control, a, v);
    return v;
}

// Marks the handling of a choice for the colour calls made meanwhile.
struct Choosing {
    Choosing() { gChoosing.store(true); }
    ~Choosing() { gChoosing.store(false); }
};

// The list shows "COM<n>" of the open port.
void showOpenPort(PortComboWorking* o) {
    const int port = PortWork.port.load();
    if (port <= 0 || o->portList <= 0) return;
    char value[32];
    std::snprintf(value, sizeof value, "COM%d", port);
    ui::SetCtrlVal(o->portPanel, o->portList, value);
}

// Arrow keys on a closed list only move what it shows: the callback keeps
// the change uncommitted, so nothing opens until Enter or a pick in the
// opened list confirms it.
int keepBrowsing(int panel, int control) {
    gBrowsed = {panel, control};
    gBrowsing.store(true);
    return 1;
}

// A confirmed choice ends the browsing.
void endBrowsing() {
    gBrowsed = {};
    gBrowsing.store(false);
}

// Left without confirming: the list shows again the open port, or the first
// item when none is open, never a port that nobody chose.
void dropBrowsing(int panel, int control, const std::string& noPortValue) {
    if (gBrowsed.panel != panel || gBrowsed.control != control) return;
    endBrowsing();
    const int port = PortWork.port.load();
    if (port > 0) {
        char value[32];
        std::snprintf(value, sizeof value, "COM%d", port);
        if (ui::SetCtrlVal(panel, control, value) >= 0) return;
    }
    if (!noPortValue.empty() && ui::SetCtrlVal(panel, control, noPortValue) >= 0) return;
    ui::SetCtrlIndex(panel, control, 0);
}

// The choice in the port panel's list.
void handleSelection(PortComboWorking* o, int panel, int control) {
    Choosing choosing;
    std::string value;
    ui::GetCtrlVal(panel, control, value);
    if (value.find("COM") != std::string::npos) {
        const int port = portNumberOfValue(value);
        if (port == PortWork.port.load()) return;
        markControllerNotIdentified();
        stopControlEngine();
        clearGraphPlots();
        colour(o, kColorRed);
        // The engine's threads see the stop flag within this pause.
        hlc::platform::clock::sleepMs(kReopenPauseMs);
        if (openPort(port) == 1) {
            clearOpenFailure(o->portPanel, o->statusText);
            startControlEngine(o->mainPanel);
        } else {
            markControllerNotIdentified();
            stopControlEngine();
            clearGraphPlots();
            colour(o, kColorRed);
            reportOpenFailure(o->portPanel, o->statusText);
        }
    } else if (value.find("Refresh") != std::string::npos) {
        writeNoWait("I:");
        PortCombo_MoveComboSmall(o);
        PortCombo_InputComboValues(panel, control);
        stopControlEngine();
        markControllerNotIdentified();
        colour(o, kColorRed);
        clearGraphPlots();
        hlc::platform::clock::sleepMs(kRefreshPauseMs);
        closePort();
        markControllerNotIdentified();
    }
}

// The compact strip alone is all a user without a connection sees: it says
// what to do.
void askForPort(PortComboWorking* o) {
    if (o->statusText <= 0) return;
    int items = 0;
    if (o->portList > 0) ui::GetNumListItems(o->portPanel, o->portList, items);
    ui::SetCtrlVal(o->portPanel, o->statusText, pickPortText(items > 1));
}

void markListFailed(int panel, int control) {
    ui::SetCtrlAttribute(panel, control, ui::Attr::TextColor, kColorRed);
}

}  // namespace

void resetPortCombo() {
    stopReplugWatch();
    PortComboWork = PortComboWorking{};
    ControlCombo = PanelX = PanalY = ComboXLeft = ComboYLeft = ComboWidth = ComboHeight = 0;
    gInPanelCompact = false;
    gPortState.store(static_cast<int>(PortState::Unknown));
    gMessagesWaiting.store(0);
    gConnectingSince.store(0.0);
    gSilent.store(false);
    gChoosing.store(false);
    gBrowsed = {};
    gBrowsing.store(false);
}

PortState portState() {
    return static_cast<PortState>(gPortState.load());
}

void showMessagesWaiting(PortComboWorking* object, int count) {
    PortComboWorking* o = objectOr(object);
    gMessagesWaiting.store(std::max(0, count));
    switch (portState()) {
        case PortState::Connected:
            // The port may have gone without the status being told.
            if (PortWork.port.load() <= 0) return;
            colour(o, count > 0 ? kColorBlue : kColorGreen);
            return;
        case PortState::Failed:
            colour(o, kColorRed);
            return;
        case PortState::Connecting:
        case PortState::Unknown:
            return;
    }
}

int messagesWaiting() {
    return gMessagesWaiting.load();
}

void showConnecting(PortComboWorking* object) {
    if (PortWork.port.load() <= 0) return;
    std::lock_guard<std::recursive_mutex> g(statusMutex());
    gConnectingSince.store(hlc::platform::clock::steady());
    gSilent.store(false);
    colour(objectOr(object), kColorAmber);
}

bool noteHandshakeSilence(PortComboWorking* object) {
    std::lock_guard<std::recursive_mutex> g(statusMutex());
    if (portState() != PortState::Connecting || gSilent.load() || PortWork.port.load() <= 0)
        return false;
    if (hlc::platform::clock::steady() - gConnectingSince.load() < kSilenceHintSeconds)
        return false;
    gSilent.store(true);
    colour(objectOr(object), kColorAmber);
    return true;
}

void reportPortProblem(int panel, int control, const std::string& text) {
    HLC_ERROR("%s", text.c_str());
    if (panel > 0 && control > 0) ui::SetCtrlAttribute(panel, control, ui::Attr::ToolTip, text);
    reportToErrorList(text.c_str());
}

void reportOpenFailure(int panel, int control) {
    const std::string& why = PortWork.openError;
    if (why.empty()) return;
    reportPortProblem(panel, control, "Cannot open " + why);
}

void clearOpenFailure(int panel, int control) {
    if (panel > 0 && control > 0) ui::SetCtrlAttribute(panel, control, ui::Attr::ToolTip, "");
}

namespace {

// The lost port whose device is watched for, 0 when none.
std::atomic<int> gWaitingFor{0};
// A lost port may be reported while the process exits.
platform::NeverDestroyed<platform::Worker> gReplugWatch;

void startWatch(int port);

// Main thread: the device is back. Opened as a manual choice opens it; a
// device that is there but cannot be opened yet (its permissions are still
// being set) is watched again.
void tryReplug(int port) {
    if (gWaitingFor.load() != port || PortWork.port.load() > 0) return;
    PortComboWorking* o = &PortComboWork;
    if (openPort(port) == 1) {
        clearOpenFailure(o->portPanel, o->statusText);
        startControlEngine(o->mainPanel);
        char text[512];
        std::snprintf(text, sizeof text, "Reconnected to COM%d (%s)", port,
                      portDevicePath(port).c_str());
        HLC_INFO("%s", text);
        reportToErrorList(text);
        return;
    }
    gWaitingFor.store(port);
    startWatch(port);
}

void startWatch(int port) {
    platform::Worker& watch = *gReplugWatch;
    watch.join(1000);
    watch.start([port](const platform::Worker& self) {
        while (self.sleep(kReplugPollMs)) {
            if (gWaitingFor.load() != port) return;
            const std::string path = portDevicePath(port);
            if (path.empty() || ::access(path.c_str(), F_OK) != 0) continue;
            ui::postToMainThread([port] { tryReplug(port); });
            return;
        }
    });
}

}  // namespace

void watchForReplug(int port) {
    if (port <= 0) return;
    // A pseudo-terminal that went away never comes back: a new one under the
    // same number belongs to whatever program opened it next.
    if (portDevicePath(port).starts_with("/dev/pts/")) return;
    gWaitingFor.store(port);
    startWatch(port);
}

void stopReplugWatch() {
    gWaitingFor.store(0);
    gReplugWatch->requestStop();
    gReplugWatch->join(1000);
}

int replugWaitingFor() {
    return gWaitingFor.load();
}

}  // namespace hlc::link

using namespace hlc;
using namespace hlc::link;

void PortCombo_INIT_POINTERS(PortComboWorking* object) {
    // Start-up's call (null) begins the run with a fresh record.
    if (object == nullptr) resetPortCombo();
    PortComboWorking* o = objectOr(object);
    o->RestoreAll = &PortCombo_RestoreAll;
    o->InitParentSize = &PortCombo_InitParentSize;
}

void PortCombo_InitPanelUI(PortComboWorking* object, int mainPanel, int hostControl) {
    PortComboWorking* o = objectOr(object);
    // 1.
    o->SetColorPort = &PortCombo_SetColorPort;
    o->mainPanel = mainPanel;
    o->hostControl = hostControl;
    // 2.
    const int portPanel = ui::LoadPanel(mainPanel, kPortPanelFile, 1);
    if (portPanel < 0) return;  // no port panel: the program runs without a selector
    o->portPanel = portPanel;
    ui::SetPanelAttribute(portPanel, ui::Attr::ScaleContentsOnResize, 1);
    // 3.
    o->fullHeight = intAttr(mainPanel, 0, ui::Attr::Height);
    o->fullWidth = intAttr(mainPanel, 0, ui::Attr::Width);
    o->portPanelHeight = intAttr(portPanel, 0, ui::Attr::Height);
    o->portPanelWidth = intAttr(portPanel, 0, ui::Attr::Width);
    // 4.
    PortCombo_MoveComboSmall(o);
    ui::DisplayPanel(portPanel);
    // 5.
    for (int id : ui::ctrlIds(portPanel)) {
        std::string name;
        ui::GetCtrlAttribute(portPanel, id, ui::Attr::ConstantName, name);
        if (name.find("PORTCOMBO") != std::string::npos) {
            ui::InstallCtrlCallback(portPanel, id, &PortCombo__COMSELECT, o);
            PortCombo_MoveComboSmall(o);
            o->portList = id;
            PortCombo_InputComboValues(portPanel, id);
            ui::SetCtrlAttribute(portPanel, id, ui::Attr::ToolTip, kPortListTip);
        } else if (name.find("EXIT_BUTTON") != std::string::npos) {
            ui::InstallCtrlCallback(portPanel, id, &PortCombo_ExitCallBak, o);
        } else if (name.find("CONNECT_STATUS") != std::string::npos) {
            o->statusText = id;
        }
    }
    // 6.
    const int savedPort = common::readConfig(common::cfg::kComPort);
    const int forceOpen = common::readConfig(common::cfg::kForceOpen);
    // 7.-9.
    if (forceOpen == 1) {
        PortCombo_RestoreAll(o);
        startControlEngine(mainPanel);
    } else if (savedPort >= 1) {
        if (openPort(savedPort) == 1) {
            showOpenPort(o);
            // Compact until the controller identifies itself.
            startControlEngine(mainPanel);
        } else {
            // No colour: the reason is in the status's tool tip and in the
            // error list; the status says what to do.
            reportOpenFailure(o->portPanel, o->statusText);
            askForPort(o);
        }
    } else {
        askForPort(o);
    }
}

int PortCombo_SetColorPort(PortComboWorking* object, int rgb, int) {
    PortComboWorking* o = objectOr(object);
    std::lock_guard<std::recursive_mutex> g(statusMutex());
    const int waiting = gMessagesWaiting.load();
    StatusState state = StatusState::Connected;
    std::string text = kStatusConnected;
    if (rgb == kColorRed) {
        gPortState.store(static_cast<int>(PortState::Failed));
        state = StatusState::Failed;
        const int waitingFor = replugWaitingFor();
        text = waitingFor > 0 ? lostWaitingText(waitingFor) : kStatusFailed;
    } else if (rgb == kColorAmber) {
        gPortState.store(static_cast<int>(PortState::Connecting));
        state = StatusState::Connecting;
        const int port = PortWork.port.load();
        text = gSilent.load() ? noAnswerText(port) : connectingText(port);
    } else {
        if (rgb == kColorGreen) gPortState.store(static_cast<int>(PortState::Connected));
        // Messages that came during the handshake still wait behind F11.
        if (rgb == kColorBlue || (rgb == kColorGreen && waiting > 0))
            state = StatusState::MessagesWaiting;
        if (state == StatusState::MessagesWaiting && waiting > 0)
            text = messagesWaitingText(waiting);
    }
    const bool known =
        rgb == kColorRed || rgb == kColorAmber || rgb == kColorGreen || rgb == kColorBlue;
    const StatusStyle& style = statusStyle(state);
    ui::SetCtrlAttribute(o->portPanel, o->statusText, ui::Attr::BackColor,
                         known ? style.background : rgb);
    ui::SetCtrlAttribute(o->portPanel, o->statusText, ui::Attr::TextColor, known ? style.text : 0);
    ui::SetCtrlVal(o->portPanel, o->statusText, text);
    // While a choice is handled or browsed, the list shows that choice.
    if (!gChoosing.load() && !gBrowsing.load()) showOpenPort(o);
    return 1;
}

void PortCombo_InitParentSize(PortComboWorking* object, int width, int height, int flags) {
    PortComboWorking* o = objectOr(object);
    bool changed = true;
    if (flags & kSizeGrowOnly) {
        changed = width > o->fullWidth || height > o->fullHeight;
        o->fullWidth = std::max(o->fullWidth, width);
        o->fullHeight = std::max(o->fullHeight, height);
    } else {
        o->fullWidth = width;
        o->fullHeight = height;
    }
    if ((flags & kSizeApply) && changed) PortCombo_RestoreAll(o);
}

void PortCombo_SetComboSizeChange(PortComboWorking* object, int amount) {
    objectOr(object)->fullWidth += amount;
}

void PortCombo_RestoreAll(PortComboWorking* object) {
    PortComboWorking* o = objectOr(object);
    ui::SetPanelAttribute(o->portPanel, ui::Attr::ScaleContentsOnResize, 1);
    ui::SetPanelAttribute(o->mainPanel, ui::Attr::Height, o->fullHeight);
    ui::SetPanelAttribute(o->mainPanel, ui::Attr::Width, o->fullWidth);
    const int left = intAttr(o->mainPanel, o->hostControl, ui::Attr::Left);
    const int top = intAttr(o->mainPanel, o->hostControl, ui::Attr::Top);
    const int height = intAttr(o->mainPanel, o->hostControl, ui::Attr::Height);
    const int width = intAttr(o->mainPanel, o->hostControl, ui::Attr::Width);
    ui::SetPanelAttribute(o->portPanel, ui::Attr::Left, left + kHostInset);
    ui::SetPanelAttribute(o->portPanel, ui::Attr::Top, top + kHostInset);
    ui::SetPanelAttribute(o->portPanel, ui::Attr::Height, height - 2 * kHostInset);
    ui::SetPanelAttribute(o->portPanel, ui::Attr::Width, width - 2 * kHostInset);
}

void PortCombo_MoveComboSmall(PortComboWorking* object) {
    PortComboWorking* o = objectOr(object);
    ui::SetPanelAttribute(o->mainPanel, ui::Attr::Height, o->portPanelHeight + kCompactTop);
    ui::SetPanelAttribute(o->mainPanel, ui::Attr::Width, o->portPanelWidth);
    // The port panel keeps the size it was loaded with.
    ui::SetPanelAttribute(o->portPanel, ui::Attr::Left, 0);
    ui::SetPanelAttribute(o->portPanel, ui::Attr::Top, kCompactTop);
    ui::SetPanelAttribute(o->portPanel, ui::Attr::Height, o->portPanelHeight);
    ui::SetPanelAttribute(o->portPanel, ui::Attr::Width, o->portPanelWidth);
}

void PortCombo_InputComboValues(int panel, int control) {
    ui::ClearListCtrl(panel, control);
    ui::InsertListItem(panel, control, -1, kRefreshItem, std::string(kRefreshItem));
    for (const PortEntry& p : listSerialPorts())
        ui::InsertListItem(panel, control, -1, p.label, p.value);
    ui::SetCtrlIndex(panel, control, 0);
}

int PortCombo__COMSELECT(int panel, int control, int event, void* data, int key, int) {
    auto* o = objectOr(static_cast<PortComboWorking*>(data));
    if (event == ui::EVENT_VAL_CHANGED) return keepBrowsing(panel, control);
    if (event == ui::EVENT_LOST_FOCUS) {
        dropBrowsing(panel, control, kRefreshItem);
    } else if (event == ui::EVENT_COMMIT || isEnter(event, key)) {
        endBrowsing();
        handleSelection(o, panel, control);
    } else if (event == ui::EVENT_KEYPRESS && key == kKeyF11) {
        showErrorList();
    } else if (event == ui::EVENT_KEYPRESS && key == kKeyF10) {
        openDebugPage();
    }
    return 0;
}

int PortCombo_ExitCallBak(int, int, int event, void* data, int, int) {
    if (event != ui::EVENT_COMMIT) return 0;
    if (!objectOr(static_cast<PortComboWorking*>(data))->closed) runShutdownSequence();
    ui::QuitUserInterface(0);
    return 0;
}

void MoveCOmboSmall(int panel, int control) {
    // A second compact step (a refresh before any connection) must not record
    // the compact geometry as the one to restore.
    if (!gInPanelCompact || control != ControlCombo) {
        ControlCombo = control;
        PanalY = intAttr(panel, 0, ui::Attr::Height);
        PanelX = intAttr(panel, 0, ui::Attr::Width);
        ComboXLeft = intAttr(panel, control, ui::Attr::Left);
        ComboYLeft = intAttr(panel, control, ui::Attr::Top);
        ComboWidth = intAttr(panel, control, ui::Attr::Width);
        ComboHeight = intAttr(panel, control, ui::Attr::Height);
        gInPanelCompact = true;
    }
    ui::SetCtrlAttribute(panel, control, ui::Attr::Left, kInPanelOffset);
    ui::SetCtrlAttribute(panel, control, ui::Attr::Top, kInPanelOffset);
    ui::SetPanelAttribute(panel, ui::Attr::Height, ComboHeight + kInPanelOffset);
    ui::SetPanelAttribute(panel, ui::Attr::Width, ComboWidth + kInPanelOffset);
}

void InputComboValues(int panel, int control) {
    for (const PortEntry& p : listSerialPorts())
        ui::InsertListItem(panel, control, -1, p.label, p.value);
    ui::InsertListItem(panel, control, -1, kRefreshItemInPanel, std::string(kRefreshItemInPanel));
    ui::SetCtrlIndex(panel, control, 0);
}

int Main_COMSELECT(int panel, int control, int event, void*, int key, int) {
    if (event == ui::EVENT_VAL_CHANGED) return keepBrowsing(panel, control);
    if (event == ui::EVENT_LOST_FOCUS) {
        dropBrowsing(panel, control, "");
        return 0;
    }
    if (event == ui::EVENT_KEYPRESS && key == kKeyF10) {
        openDebugPage();
        return 0;
    }
    if (!(event == ui::EVENT_COMMIT || isEnter(event, key))) return 0;
    endBrowsing();
    std::string text;
    ui::GetCtrlVal(panel, control, text);
    if (text.find("COM") != std::string::npos) {
        const int port = portNumberOfValue(text);
        if (port == PortWork.port.load()) return 0;
        if (openPort(port) == 1) {
            ui::SetPanelAttribute(panel, ui::Attr::Height, PanalY);
            ui::SetPanelAttribute(panel, ui::Attr::Width, PanelX);
            ui::SetCtrlAttribute(panel, control, ui::Attr::Left, ComboXLeft);
            ui::SetCtrlAttribute(panel, control, ui::Attr::Top, ComboYLeft);
            gInPanelCompact = false;
            clearOpenFailure(panel, control);
            startControlEngine(panel);
        } else {
            markControllerNotIdentified();
            stopControlEngine();
            clearGraphPlots();
            markListFailed(panel, control);
            reportOpenFailure(panel, control);
        }
    } else if (text.find("Refresh") != std::string::npos) {
        MoveCOmboSmall(panel, control);
        InputComboValues(panel, control);
        stopControlEngine();
        markControllerNotIdentified();
        markListFailed(panel, control);
        clearGraphPlots();
        hlc::platform::clock::sleepMs(kRefreshPauseMs);
        closePort();
        markControllerNotIdentified();
    }
    return 0;
}
