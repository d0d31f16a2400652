// The engine's menu items ("MAIN_..."), the power range switch, the quit and
// close callbacks of the main panel, the log toggle and the shutdown of the
// spectrometer side. All run on the main thread.
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/handover.h"
#include "engine/main_work.h"
#include "engine/power_unit.h"
#include "link/port_work.h"
#include "platform/frontend.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace ui = hlc::ui;
using namespace hlc::engine;

namespace {

// A label goes into a command line: a line end or another control character
// would end the command early and start another one.
std::string commandSafe(const std::string& text) {
    // Keeps only bytes from 0x20 upward, except 0x7F. "Red\nLED" becomes "RedLED", so the prompt's
    // text can't split into two port commands.
    std::string out;
    for (unsigned char c : text)
        if (c >= 0x20 && c != 0x7F) out.push_back(static_cast<char>(c));
    return out;
}

// Asks for a name and sends it as "S:1,<name>", followed by "S:0". Any answer other than 1 from
// the prompt, such as a cancel, sends nothing. The result is always 0.
int ledName() {
    std::string name;
    if (ui::PromptPopup("Name LED", "Give Name ( With out LED word)", name, kLedNameMax) != 1)
        return 0;
    const std::string safe = commandSafe(name);
    if (safe != name) HLC_WARN("LED name: control characters removed from \"%s\"", safe.c_str());
    const std::string command = "S:1," + safe;
    PortWork_Write(&PortWork, command.c_str(), 0);
    PortWork_Write(&PortWork, "S:0", 0);
    return 0;
}

// Flips WritePortCritical.inUse between 0 and 1 and returns the new value. A flag of 1 becomes 0
// and the call returns 0.
int toggleQuickMode() {
    const int now = WritePortCritical.inUse.load() ? 0 : 1;
    WritePortCritical.inUse.store(now);
    return now;
}

}  // namespace

// Items are matched by prefix, so anything after the known names is ignored. An unknown or null
// name is a no-op that returns 0.
int MainWorking_LoadFromMenu(int, const char* itemName) {
    if (!itemName) return 0;
    const std::string_view name(itemName);
    if (name.starts_with("MAIN_PWR_RND")) return MainWorking_ChangePowerScal();
    // Only the kinds the panels' items use: "MAIN_SAVE1" or "MAIN_SAVE2"
    // would save a product panel chosen from no panel at all.
    if (name.starts_with("MAIN_SAVE") && (itemName[9] == '3' || itemName[9] == '4')) {
        // "MAIN_SAVE" is 9 characters, so index 9 is the character after it, or the terminator at
        // worst. "MAIN_SAVE3" gives kind 3.
        const int kind = itemName[9] - '0';
        if (auto save = moduleHandOver()->saveConfigAndRestart) {
            save(kind);
        } else {
            HLC_WARN("menu item %s: no configuration save installed", itemName);
        }
        return 0;
    }
    if (name.starts_with("MAIN_LED_NAME")) return ledName();
    if (name.starts_with("MAIN_QUICK_ONOF")) return toggleQuickMode();
    return 0;
}

// Switches every control of the main panel's 'P' group between the two power maxima and rescales
// each value to match. It returns 1 after switching away from kPowerPercent and 0 after switching
// to it. It returns -1 when the panel has no groups, a stop is set, there is no 'P' group, or the
// group has no controls.
int MainWorking_ChangePowerScal() {
    std::vector<int> controls;
    int panel = 0;
    {
        std::lock_guard<std::recursive_mutex> g(engineLock());
        PanelWork& record = MainWork.main;
        if (record.groupCount == 0 || MainWork.stop.load()) return -1;
        const GroupRecord* power = nullptr;
        for (int i = 0; i < record.groupCount && i < kMaxGroups; ++i)
            if (record.groups[i].letter == 'P') {
                power = &record.groups[i];
                break;
            }
        if (!power) return -1;
        panel = record.panel;
        for (int e = 0; e < kMaxElements && power->control[e] != 0; ++e)
            controls.push_back(power->control[e]);
    }
    if (controls.empty()) return -1;
    double first = 0;
    // The first control's current maximum decides the direction for the whole group. Any maximum
    // other than kPowerPercent counts as full scale.
    ui::GetCtrlAttribute(panel, controls[0], ui::Attr::MaxValue, first);
    const int from = static_cast<int>(first);
    const int to = from == kPowerPercent ? kPowerFullScale : kPowerPercent;
    for (int control : controls) {
        double value = 0;
        ui::GetCtrlVal(panel, control, value);
        const int v = static_cast<int>(std::lround(value));
        MainWorking_SetCtrlAttribute(panel, control, ui::Attr::MaxValue, to);
        ui::SetCtrlAttribute(panel, control, ui::Attr::ToolTip, hlc::engine::powerUnitTip(to));
        // The value keeps its share of the range: one at half the old maximum lands at half the
        // new one. A maximum of 0 is treated as 1, so the division can't be by zero.
        const float scaled = static_cast<float>(to) * static_cast<float>(v) /
                             static_cast<float>(from == 0 ? 1 : from);
        const int rounded = static_cast<int>(std::lround(scaled));
        if (dataTypeOf(panel, control) == ui::DataType::Int)
            ui::SetCtrlVal(panel, control, rounded);
        else
            ui::SetCtrlVal(panel, control, static_cast<double>(rounded));
    }
    return from == kPowerPercent ? 1 : 0;
}

int MainWorking_QuitCallback(int, int, int event, void*, int, int) {
    if (event != ui::EVENT_COMMIT) return 0;
    // The installed quit-time save, if any, runs before the user interface is told to quit.
    if (auto save = moduleHandOver()->quitSave) save();
    ui::QuitUserInterface(0);
    return 0;
}

int MainWorking_panelCB(int, int event, void*, int, int) {
    if (event == ui::EVENT_CLOSE) ui::QuitUserInterface(0);
    return 0;
}

// Works only on commit, and only for switches or toggle buttons that carry a StartStop object. Any
// value other than the on value counts as off.
int MainWorking_BrowseCB(int panel, int control, int event, void* data, int, int) {
    if (event != ui::EVENT_COMMIT || !data) return 0;
    const ui::CtrlKind kind = kindOf(panel, control);
    if (kind != ui::CtrlKind::Switch && kind != ui::CtrlKind::ToggleButton) return 0;
    auto* object = static_cast<StartStop*>(data);
    double onValue = 1, offValue = 0, value = 0;
    ui::GetCtrlAttribute(panel, control, ui::Attr::OnValue, onValue);
    ui::GetCtrlAttribute(panel, control, ui::Attr::OffValue, offValue);
    ui::GetCtrlVal(panel, control, value);
    if (value == onValue) {
        // If start fails, the switch is set back to off, so it doesn't show a run that never
        // began.
        if (object->start && object->start() < 0) ui::SetCtrlVal(panel, control, offValue);
    } else if (object->stop) {
        object->stop();
    }
    return 0;
}

void MainWorking_CloseSpectrum() {
    const auto table = moduleHandOver();
    // Modules not built yet leave their parts empty; quick mode is ours.
    if (table->closeSpectrumSide) table->closeSpectrumSide();
    // Both flags are cleared whether or not the spectrometer side was installed. Quick mode ends
    // along with it.
    UsingCritical.inUse.store(0);
    WritePortCritical.inUse.store(0);
}
