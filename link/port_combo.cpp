#include "link/port_combo.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "common/config.h"
#include "link/handover.h"
#include "link/link_clock.h"
#include "link/port_list.h"
#include "link/port_work.h"
#include "platform/frontend.h"
#include "platform/log.h"
#include "platform/ui.h"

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

// The choice in the port panel's list.
void handleSelection(PortComboWorking* o, int panel, int control) {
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
        linkSleepMs(kReopenPauseMs);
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
        linkSleepMs(kRefreshPauseMs);
        closePort();
        markControllerNotIdentified();
    }
}

void markListFailed(int panel, int control) {
    ui::SetCtrlAttribute(panel, control, ui::Attr::TextColor, kColorRed);
}

}  // namespace

void resetPortCombo() {
    PortComboWork = PortComboWorking{};
    ControlCombo = PanelX = PanalY = ComboXLeft = ComboYLeft = ComboWidth = ComboHeight = 0;
    gInPanelCompact = false;
    gPortState.store(static_cast<int>(PortState::Unknown));
}

PortState portState() {
    return static_cast<PortState>(gPortState.load());
}

void showMessagesWaiting(PortComboWorking* object, bool waiting) {
    PortComboWorking* o = objectOr(object);
    switch (portState()) {
        case PortState::Connected:
            // The port may have gone without the status being told.
            if (PortWork.port.load() <= 0) return;
            colour(o, waiting ? kColorBlue : kColorGreen);
            return;
        case PortState::Failed:
            colour(o, kColorRed);
            return;
        case PortState::Unknown:
            return;
    }
}

void reportOpenFailure(int panel, int control) {
    const std::string& why = PortWork.openError;
    if (why.empty()) return;
    const std::string text = "Cannot open " + why;
    HLC_ERROR("%s", text.c_str());
    if (panel > 0 && control > 0) ui::SetCtrlAttribute(panel, control, ui::Attr::ToolTip, text);
    reportToErrorList(text.c_str());
}

void clearOpenFailure(int panel, int control) {
    if (panel > 0 && control > 0) ui::SetCtrlAttribute(panel, control, ui::Attr::ToolTip, "");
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
        } else if (name.find("EXIT_BUTTON") != std::string::npos) {
            ui::InstallCtrlCallback(portPanel, id, &PortCombo_ExitCallBak, o);
        } else if (name.find("CONNECT_STATUS") != std::string::npos) {
            o->statusText = id;
        }
    }
    // 6.
    const int savedPort = app::readConfig(app::cfg::kComPort);
    const int forceOpen = app::readConfig(app::cfg::kForceOpen);
    // 7.-9.
    if (forceOpen == 1) {
        PortCombo_RestoreAll(o);
        startControlEngine(mainPanel);
    } else if (savedPort >= 1) {
        if (openPort(savedPort) == 1) {
            // Compact until the controller identifies itself.
            startControlEngine(mainPanel);
        } else {
            // The status keeps its first text; the reason is in its tool
            // tip and in the list.
            reportOpenFailure(o->portPanel, o->statusText);
        }
    }
}

int PortCombo_SetColorPort(PortComboWorking* object, int rgb, int) {
    PortComboWorking* o = objectOr(object);
    if (rgb == kColorRed)
        gPortState.store(static_cast<int>(PortState::Failed));
    else if (rgb == kColorGreen)
        gPortState.store(static_cast<int>(PortState::Connected));
    ui::SetCtrlAttribute(o->portPanel, o->statusText, ui::Attr::BackColor, rgb);
    if (rgb == kColorRed) {
        ui::SetCtrlVal(o->portPanel, o->statusText, kStatusFailed);
    } else {
        ui::SetCtrlVal(o->portPanel, o->statusText, kStatusConnected);
        char value[32];
        std::snprintf(value, sizeof value, "COM%d", PortWork.port.load());
        ui::SetCtrlVal(o->portPanel, o->portList, value);
    }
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
    if (event == ui::EVENT_COMMIT || isEnter(event, key)) {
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
    if (event == ui::EVENT_KEYPRESS && key == kKeyF10) {
        openDebugPage();
        return 0;
    }
    if (!(event == ui::EVENT_COMMIT || isEnter(event, key))) return 0;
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
        linkSleepMs(kRefreshPauseMs);
        closePort();
        markControllerNotIdentified();
    }
    return 0;
}
