// Settings that persist across runs, and the configuration save with its
// restart.
#include "engine/settings.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/config.h"
#include "common/log_writers.h"
#include "engine/handover.h"
#include "link/port_combo.h"
#include "link/port_work.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/log.h"

namespace ui = hlc::ui;
using namespace hlc::engine;
using hlc::common::readConfig;
using hlc::common::writeConfigString;
namespace cfg = hlc::common::cfg;

namespace {

std::atomic<bool> gRestart{false};

bool isCommit(int event) {
    return event == ui::EVENT_COMMIT;
}

// Element of the record's command groups whose control carries `name`:
// its wire text, as the next send pass would put it on the line.
bool wireTextOf(PanelWork* record, const std::string& name, std::string& text) {
    const int panel = record->panel;
    for (int g = 0; g < record->groupCount && g < kMaxGroups; ++g) {
        GroupRecord* group = &record->groups[g];
        for (int e = 0; e < kMaxElements; ++e) {
            const int control = group->control[e];
            if (control == 0) break;
            if (constantName(panel, control) != name) continue;
            char buf[kGroupLineMax + 1];
            MainWorking_GetCtrlValAsChar(panel, e, group, buf);
            text = buf;
            return true;
        }
    }
    return false;
}

// Splits "key=value" at its first "=".
bool splitEntry(const std::string& line, std::string& key, std::string& value) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) return false;
    key = line.substr(0, eq);
    value = line.substr(eq + 1);
    return !key.empty();
}

// The conversion of the command element a control feeds: letter, type,
// scale and (for "P") the control's maximum. False when the control is no
// element of the record's groups.
struct ElementConversion {
    char letter = 0;
    char type = 0;
    float scale = 1.0f;
    int maximum = 0;
};
bool conversionOf(PanelWork* record, int control, ElementConversion& out) {
    for (int g = 0; g < record->groupCount && g < kMaxGroups; ++g) {
        const GroupRecord& group = record->groups[g];
        for (int e = 0; e < kMaxElements; ++e) {
            if (group.control[e] == 0) break;
            if (group.control[e] != control) continue;
            out.letter = group.letter;
            out.type = group.type[e];
            out.scale = group.scale[e];
            if (group.letter == kPowerLetter)
                out.maximum =
                    MainWorking_GetAtrrValeAsInt(record->panel, control, ui::Attr::MaxValue);
            return true;
        }
    }
    return false;
}

// The saved values back into the main panel's controls. They were written
// in the form they are sent in, so a command element's value comes back
// through the inverse of its conversion (a 50 % slider saved as 2048 shows
// 50 again); other controls take the text by the type at position 2 of the
// name ("D", "F", "S").
void restoreSaved(PanelWork* record) {
    const int panel = record->panel;
    if (panel <= 0) return;
    for (const std::string& line : hlc::common::readConfigSectionLines(cfg::kSectionSave)) {
        std::string key, value;
        if (!splitEntry(line, key, value) || key.size() < 3) continue;
        const int control = MainWorking_GetIdCtrlByapnelFromName(panel, key.c_str());
        if (control <= 0) continue;
        ElementConversion c;
        {
            std::lock_guard<std::recursive_mutex> g(engineLock());
            if (!conversionOf(record, control, c)) {
                c = ElementConversion{};
                c.type = key[2];
            }
        }
        if (c.type != kTypeInteger && c.type != kTypeReal && c.type != kTypeText) continue;
        const DisplayValue d = restoredValue(c.type, c.letter, c.scale, c.maximum, value);
        switch (d.kind) {
            case DisplayKind::Integer:
                ui::SetCtrlVal(panel, control, d.integer);
                break;
            case DisplayKind::Real:
                ui::SetCtrlVal(panel, control, static_cast<double>(d.real));
                break;
            case DisplayKind::Text:
                ui::SetCtrlVal(panel, control, d.text);
                break;
            default:
                HLC_WARN("saved value %s=%s not restored: no value of the control is sent as it",
                         key.c_str(), value.c_str());
                break;
        }
    }
}

void switchSendLogOff() {
    std::lock_guard<std::recursive_mutex> g(engineLock());
    MainWork.sendLogMode.store(0);
}

}  // namespace

namespace hlc::engine {

unsigned dayNumber(double seconds) {
    if (seconds <= 0) return 0;
    return static_cast<unsigned>(seconds / kSecondsPerDay);
}

std::string debugSendLogPath(unsigned lastDay) {
    char name[32];
    std::snprintf(name, sizeof name, "/data/%ud.csv", lastDay);
    return hlc::common::configDirectory() + name;
}

void requestRestart() {
    gRestart.store(true);
}
bool restartRequested() {
    return gRestart.load();
}
void clearRestartRequest() {
    gRestart.store(false);
}

void installSettings() {
    installModuleHandOver([](ModuleHandOver& h) {
        h.comSelectOnly = &MainWorking_COMSELECT_ONLY;
        h.saveAndReload = &MainWorking_SaveAndReload;
        h.saveAndReload2 = &MainWorking_SaveAndReload2;
        h.restoreSettings = [](PanelWork* record) {
            MainWorking_CheckOpenFileActions(record);
            if (record) restoreSaved(record);
        };
        h.saveConfigAndRestart = &MainWorking_SaveConfigAndRestart;
        h.quitSave = &MainWorking_SaveToIni;
    });
}

}  // namespace hlc::engine

void MainWorking_InitSaveAndSendOne(PanelWork* record, int flags) {
    if (!record) return;
    // The settings restore is a hand-over place so that a tool binding panels
    // without the settings module still gets its one-shot lines.
    if (auto restore = moduleHandOver()->restoreSettings) restore(record);
    if (flags == kOneShotFlag) MainWorking_SendOne(record, 0);
}

void MainWorking_CheckOpenFileActions(PanelWork*) {
    if (readConfig(cfg::kWriteIn) != 1) {
        switchSendLogOff();
        return;
    }
    const int stored = readConfig(cfg::kDebugTime);
    const unsigned today = dayNumber(hlc::platform::clock::now());
    unsigned lastDay = 0;
    if (stored == 0) {
        lastDay = today + kDebugLogExtraDays;
        writeConfigString(cfg::kSectionDebug, cfg::kDebugTime.key, std::to_string(lastDay));
    } else if (static_cast<unsigned>(stored) < today) {
        writeConfigString(cfg::kSectionDebug, cfg::kDebugTime.key, "0");
        writeConfigString(cfg::kSectionDebug, cfg::kWriteIn.key, "0");
        switchSendLogOff();
        return;
    } else {
        lastDay = static_cast<unsigned>(stored);
    }
    const std::string path = debugSendLogPath(lastDay);
    // The log writer does not make folders; a missing "data" folder would
    // lose every line silently.
    ::mkdir((hlc::common::configDirectory() + "/data").c_str(), 0755);
    const bool wasOff = MainWork.sendLogMode.load() == 0;
    if (wasOff && LogFile_OpenWriteStringCSV(nullptr, kDebugLogFirstLine, path.c_str(),
                                             hlc::common::kWriteStamped) != 1)
        HLC_WARN("debug send log %s cannot be written", path.c_str());
    std::lock_guard<std::recursive_mutex> g(engineLock());
    MainWork.sendLogPath = path;
    MainWork.sendLogMode.store(1);
}

void MainWorking_SaveToIni() {
    std::vector<std::pair<std::string, std::string>> writes;  // section + key, value
    std::string gain;
    bool haveGain = false;
    {
        std::lock_guard<std::recursive_mutex> g(engineLock());
        PanelWork* record = &MainWork.main;
        if (record->panel <= 0) return;
        if (MainWork.productNumber.load() == 2) haveGain = wireTextOf(record, "G_D_INQ_1", gain);
        for (const std::string& line : hlc::common::readConfigSectionLines(cfg::kSectionSave)) {
            std::string key, value, text;
            if (!splitEntry(line, key, value)) continue;
            if (wireTextOf(record, key, text)) writes.emplace_back(key, text);
        }
    }
    if (haveGain) writeConfigString(cfg::kSectionMain, cfg::kGain.key, gain);
    for (const auto& [key, text] : writes) writeConfigString(cfg::kSectionSave, key, text);
}

namespace {

// The choices of a configuration panel: "V_D_OUO_2" (photo sensor) and
// "COM_POWER" (picked port), read from the controls `pick` lists.
void readChoices(int panel, const std::vector<int>& controls, int& sensor, int& chosenPort) {
    for (int control : controls) {
        const std::string name = constantName(panel, control);
        if (name.starts_with("V_D_OUO_2")) {
            ui::GetCtrlVal(panel, control, sensor);
        } else if (name.starts_with("COM_POWER")) {
            std::string text;
            ui::GetCtrlVal(panel, control, text);
            chosenPort = -1;
            if (text.find("COM") != std::string::npos && text.size() > 3)
                chosenPort = std::atoi(text.c_str() + 3);
        }
    }
}

// Returns 1 when every entry was written, 0 when one could not be.
int saveConfiguration(int kind, PanelWork* record, int unboundPanel) {
    bool written = true;
    auto write = [&written](const char* key, const std::string& value) {
        if (writeConfigString(cfg::kSectionMain, key, value) != 1) written = false;
    };
    if (kind == 1 || kind == 2) {
        int sensor = -1;
        int chosenPort = -1;
        if (record && record->panel > 0) {
            std::lock_guard<std::recursive_mutex> g(engineLock());
            std::vector<int> controls;
            for (int i = 0; i < record->outputCount && i < kMaxOutputs; ++i)
                controls.push_back(record->outputs[i].control);
            readChoices(record->panel, controls, sensor, chosenPort);
        } else if (unboundPanel > 0) {
            // Not bound yet (no controller connected): the panel's own controls.
            readChoices(unboundPanel, ui::ctrlIds(unboundPanel), sensor, chosenPort);
        }
        write(cfg::kFirstPanel.key, sensor != 0 ? kPanelWithSensor : kPanelWithoutSensor);
        if (readConfig(cfg::kMenu).empty()) write(cfg::kMenu.key, kDefaultMenuBar);
        // Kind 1 records the port in use; with none open the port already
        // configured is kept rather than replaced by "none".
        const int openPort = PortWork.port.load();
        if (kind == 1 && openPort > 0) {
            write(cfg::kComPort.key, std::to_string(openPort));
        } else if (kind == 2 && chosenPort > 0) {
            write(cfg::kComPort.key, std::to_string(chosenPort));
        }
    } else if (kind == 3) {
        write(cfg::kFirstPanel.key, kPanelQuickPulser);
    } else if (kind == 4) {
        write(cfg::kFirstPanel.key, kPanelPulserFrames);
    }
    return written ? 1 : 0;
}

// A restart after a save that did not reach the file would start the old
// configuration again (a first run that never ends): say which file it is
// and stay.
int restartAfterSave(int saved) {
    if (saved != 1) {
        const std::string file = hlc::common::configFilePath();
        HLC_ERROR("configuration save: %s cannot be written; no restart", file.c_str());
        ui::MessagePopup(kSaveFailedTitle, std::string(kSaveFailedText) + file);
        return 0;
    }
    requestRestart();
    ui::QuitUserInterface(0);
    return 0;
}

}  // namespace

int MainWorking_SaveCnfig(int kind, PanelWork* record) {
    return saveConfiguration(kind, record, 0);
}

int MainWorking_SaveConfigAndRestart(int kind) {
    return restartAfterSave(MainWorking_SaveCnfig(kind, nullptr));
}

int MainWorking_SaveAndReload2(int, int, int event, void* data, int, int) {
    if (!isCommit(event)) return 0;
    return restartAfterSave(MainWorking_SaveCnfig(2, static_cast<PanelWork*>(data)));
}

int MainWorking_SaveAndReload(int panel, int, int event, void* data, int, int) {
    if (!isCommit(event)) return 0;
    return restartAfterSave(saveConfiguration(1, static_cast<PanelWork*>(data), panel));
}

int MainWorking_COMSELECT_ONLY(int panel, int control, int event, void*, int, int) {
    if (!isCommit(event)) return 0;
    std::string text;
    ui::GetCtrlVal(panel, control, text);
    if (text.find("COM") == std::string::npos && text.find("Refresh") != std::string::npos)
        PortCombo_InputComboValues(panel, control);
    return 0;
}
