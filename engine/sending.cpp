// Command composition and sending: commits only mark what is to be sent; a
// send pass turns the marked groups into lines. Lines are composed under the
// engine lock and written after it is released, so a write that waits for a
// reply never holds up binding or the main thread.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/log_writers.h"
#include "engine/command_line.h"
#include "engine/handover.h"
#include "engine/main_work.h"
#include "link/cyclic_buf.h"
#include "link/port_work.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/log.h"
#include "platform/threads.h"
#include "platform/ui.h"

namespace ui = hlc::ui;
using namespace hlc::engine;

namespace {

bool isCommit(int event) {
    return event == ui::EVENT_COMMIT;
}

int intValue(int panel, int control) {
    int v = 0;
    ui::GetCtrlVal(panel, control, v);
    return v;
}

// Appends text to a fixed line buffer, cutting at `limit` characters.
void append(char* line, std::size_t limit, const char* text) {
    std::size_t used = std::strlen(line);
    if (used >= limit) return;
    std::size_t n = std::strlen(text);
    if (n > limit - used) n = limit - used;
    std::memcpy(line + used, text, n);
    line[used + n] = '\0';
}

// Requests a letter: under the pending-letter lock, the first free slot takes
// it. Returns 1 when stored, 0 when all slots were taken.
int requestLetter(PanelWork* record, char letter, bool setChanged) {
    if (!record || letter == 0) return 0;
    std::lock_guard<std::recursive_mutex> g(UsingCritical.mutex);
    for (char& slot : record->pending) {
        if (slot == 0) {
            slot = letter;
            if (setChanged) record->changed.store(1);
            return 1;
        }
    }
    return 0;
}

// A line waiting to be written once the engine lock is released.
struct OutLine {
    char text[kGroupLineMax + 1];
    int waitMode;
    int retries;
    int pauseMs;
    bool sendLog;
    // A raw line sent from a panel with a debug text box is listed there
    // once written; 0: not listed.
    int echoPanel;
    int echoControl;
    bool echoKeepView;
};
// Two records, two sweeps, every group and the raw-text queue in each.
constexpr int kMaxPassLines = 2 * 2 * (kMaxGroups + kRawTextQueue);

struct PassLines {
    OutLine lines[kMaxPassLines];
    int count = 0;
    OutLine* next() { return count < kMaxPassLines ? &lines[count++] : nullptr; }
};

// Whether the line reached an open port.
bool writeWithRetries(const char* text, int waitMode, int retries, int pauseMs) {
    int result = PortWork_Write(&PortWork, text, waitMode);
    for (int i = 0; i < retries && result < 0; ++i) {
        hlc::platform::sleepMs(pauseMs);
        result = PortWork_Write(&PortWork, text, waitMode);
    }
    // A closed channel answers 1 without writing; a written line is at least
    // its letter and the line end.
    return result > 1 && PortWork_IsOpen(&PortWork);
}

// Whether an on-request group's letter is pending; consumes one slot.
bool takePending(PanelWork* record, char letter) {
    std::lock_guard<std::recursive_mutex> g(UsingCritical.mutex);
    for (char& slot : record->pending) {
        if (slot == letter) {
            slot = 0;
            return true;
        }
    }
    return false;
}

// "L:e1,e2,...". A line never passes kGroupLineMax characters, and it is cut
// only between elements: an element cut short would send a wrong value.
// Elements that do not fit are dropped and reported. False when not even the
// first element fits: "L:" alone would be another command, so nothing goes.
bool composeGroup(PanelWork* record, GroupRecord* group, char* line) {
    std::string out{group->letter, ':'};
    char text[kGroupLineMax + 1];
    int count = 0;
    int dropped = 0;
    for (int e = 0; e < kMaxElements && group->control[e] != 0; ++e) {
        ++count;
        if (dropped > 0) {
            ++dropped;
            continue;
        }
        const int enable = group->enable[e];
        if (enable > 0 && intValue(record->panel, enable) == 0) {
            std::strcpy(text, "0");
        } else {
            MainWorking_GetCtrlValAsChar(record->panel, e, group, text);
        }
        const std::size_t separator = count > 1 ? 1 : 0;
        if (out.size() + separator + std::strlen(text) > static_cast<std::size_t>(kGroupLineMax)) {
            dropped = 1;
            continue;
        }
        if (separator) out += ',';
        out += text;
    }
    if (dropped > 0 && dropped == count) {
        HLC_WARN("group line \"%c\" not sent: its first element alone is longer than %d characters",
                 group->letter, kGroupLineMax);
        return false;
    }
    if (dropped > 0)
        HLC_WARN("group line \"%c\" longer than %d characters: %d of its %d elements dropped: %s",
                 group->letter, kGroupLineMax, dropped, count, out.c_str());
    // "L:" alone becomes "L", as when a trailing "," is taken off.
    if (count == 0) out.pop_back();
    std::memcpy(line, out.c_str(), out.size() + 1);
    return true;
}

// What a command line held when Enter was pressed, by record and queue slot:
// the field is cleared at once, so the line goes out as it was typed. An
// entry counts only for the control it was taken from (a cleared queue may
// leave one behind). Guarded by UsingCritical.
struct CapturedText {
    int control = 0;
    std::string text;
};
std::map<std::pair<const PanelWork*, int>, CapturedText>& capturedTexts() {
    static std::map<std::pair<const PanelWork*, int>, CapturedText> texts;
    return texts;
}

// Under UsingCritical: the text captured for the slot's control, or "" when
// the control's text is to be read as the line goes out.
std::string takeCapturedText(const PanelWork* record, int slot, int control) {
    auto& texts = capturedTexts();
    const auto it = texts.find({record, slot});
    if (it == texts.end()) return {};
    std::string text = it->second.control == control ? std::move(it->second.text) : std::string();
    texts.erase(it);
    return text;
}

// The record's debug text box, if it has one. Under the engine lock.
const OutputRecord* debugTextEntry(const PanelWork* record) {
    for (int i = 0; i < record->outputCount && i < kMaxOutputs; ++i)
        if (record->outputs[i].letter == kDebugTextLetter) return &record->outputs[i];
    return nullptr;
}

void sweep(PanelWork* record, bool bothSweepsOnly, bool sendLog, PassLines& out) {
    for (int i = 0; i < record->groupCount && i < kMaxGroups; ++i) {
        GroupRecord* group = &record->groups[i];
        if (bothSweepsOnly && !(group->flags & kGroupBothSweeps)) continue;
        if ((group->flags & kGroupOnRequest) && !takePending(record, group->letter)) continue;
        OutLine* l = out.next();
        if (!l) return;
        if (!composeGroup(record, group, l->text)) {
            --out.count;  // the slot goes back unused
            continue;
        }
        l->waitMode = group->waitMode;
        l->retries = kGroupWriteRetries;
        l->pauseMs = kGroupRetryPauseMs;
        l->sendLog = sendLog;
        l->echoPanel = l->echoControl = 0;
        l->echoKeepView = false;
    }
    const OutputRecord* debugBox = debugTextEntry(record);
    // The raw-text queue, from the front while entries are set.
    for (int i = 0; i < kRawTextQueue; ++i) {
        int control = 0;
        std::string text;
        {
            std::lock_guard<std::recursive_mutex> g(UsingCritical.mutex);
            control = record->rawQueue[i];
            if (control == 0) break;
            record->rawQueue[i] = 0;
            text = takeCapturedText(record, i, control);
        }
        OutLine* l = out.next();
        if (!l) return;
        if (text.empty()) ui::GetCtrlVal(record->panel, control, text);
        if (text.size() > static_cast<std::size_t>(kRawTextMax)) text.resize(kRawTextMax);
        std::memcpy(l->text, text.c_str(), text.size() + 1);
        l->waitMode = 0;
        l->retries = 0;
        l->pauseMs = 0;
        l->sendLog = false;
        l->echoPanel = debugBox ? record->panel.load() : 0;
        l->echoControl = debugBox ? debugBox->control : 0;
        l->echoKeepView = debugBox && debugBox->option != 0;
    }
}

// Lists a written raw line in the debug text box among the replies: the
// replies' stamp, then "sent" where a reply has ",", so the two tell apart
// at a glance and line up.
void echoSentLine(MainWorking* w, const OutLine& l) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "\n%f  sent ", hlc::platform::clock::now() - w->startTime);
    std::lock_guard<std::recursive_mutex> g(engineLock());
    appendDebugText(l.echoPanel, l.echoControl, stamp + std::string(l.text), l.echoKeepView);
}

void showMustFillRefusal() {
    // From a worker thread (a simulated commit of a script) the box must not
    // make the caller wait: it may hold the engine lock the main thread needs.
    if (hlc::platform::isMainThread()) {
        ui::MessagePopup(kSubmitTitle, kMissingMustText);
    } else {
        ui::postToMainThread([] { ui::MessagePopup(kSubmitTitle, kMissingMustText); });
    }
}

}  // namespace

// ------------------------------------------------------------ callbacks

int MainWorking_CallBackSetSend(int, int control, int event, void* data, int, int) {
    if (!isCommit(event)) return 0;
    auto* record = static_cast<PanelWork*>(data);
    if (!record) return 0;
    requestLetter(record, requestLetterOf(constantName(record->panel, control)), true);
    if (WritePortCritical.inUse.load() != 0)
        MainWorking_SendInComands(record->owner ? record->owner : &MainWork);
    return 0;
}

int MainWorking_CallBackSetSendNoChange(int, int control, int event, void* data, int, int) {
    if (!isCommit(event)) return 0;
    auto* record = static_cast<PanelWork*>(data);
    if (!record) return 0;
    requestLetter(record, requestLetterOf(constantName(record->panel, control)), false);
    return 0;
}

namespace {
void dimAllExcept(int panel, int exceptedControl, int dimmed) {
    if (panel == 0) return;
    for (int id : ui::ctrlIds(panel)) {
        if (id == exceptedControl) continue;
        int visible = 0;
        ui::GetCtrlAttribute(panel, id, ui::Attr::Visible, visible);
        if (visible) ui::SetCtrlAttribute(panel, id, ui::Attr::Dimmed, dimmed);
    }
}
}  // namespace

void MainWorking_SetDimmedAll(MainWorking* work, int exceptedControl, int dimmed) {
    MainWorking* w = work ? work : &MainWork;
    dimAllExcept(w->main.panel, exceptedControl, dimmed);
}

int MainWorking_CallBackAllIN(int panel, int control, int event, void* data, int, int) {
    if (!isCommit(event)) return 0;
    auto* record = static_cast<PanelWork*>(data);
    if (!record) return 0;
    MainWorking* work = record->owner ? record->owner : &MainWork;
    const bool mainSwitch = control == work->allInSwitch && panel == work->main.panel;
    const bool pageSwitch = control == work->pageAllInSwitch && panel == work->page.panel;
    if (control != 0 && (mainSwitch || pageSwitch)) {
        const int on = intValue(panel, control);
        work->allIn.store(on);
        dimAllExcept(panel, control, on == 1 ? 0 : 1);
        return 0;
    }
    int ok = 1;
    {
        std::lock_guard<std::recursive_mutex> g(engineLock());
        ok = B_working_GetIsMustOk(&record->script, record, control);
    }
    if (ok)
        record->changed.store(1);
    else
        showMustFillRefusal();
    return 0;
}

namespace {

PanelWork* recordOfPanel(int panel) {
    if (MainWork.main.panel == panel) return &MainWork.main;
    if (MainWork.page.panel == panel) return &MainWork.page;
    return nullptr;
}

bool isCommandLine(int panel, int control) {
    ui::CtrlCallbackPtr fn = nullptr;
    void* data = nullptr;
    ui::getCtrlCallback(panel, control, fn, data);
    return fn == &MainWorking_CommandLine;
}

// Queues the command line's text as it is now and clears the field for the
// next command; the sent line is listed in the debug box.
void queueCommandLine(PanelWork* record, int panel, int control) {
    std::string text;
    ui::GetCtrlVal(panel, control, text);
    if (text.empty()) return;
    if (text.size() > static_cast<std::size_t>(kRawTextMax)) text.resize(kRawTextMax);
    {
        std::lock_guard<std::recursive_mutex> g(UsingCritical.mutex);
        int i = 0;
        while (i < kRawTextQueue && record->rawQueue[i] != 0) ++i;
        // A full queue leaves the text in the field: nothing typed is lost.
        if (i == kRawTextQueue) return;
        record->rawQueue[i] = control;
        capturedTexts()[{record, i}] = {control, text};
        record->changed.store(1);
    }
    ui::SetCtrlVal(panel, control, std::string());
}

}  // namespace

int MainWorking_ControNmPointer(int panel, int, int event, void* data, int, int) {
    if (!isCommit(event)) return 0;
    const int textControl = static_cast<int>(reinterpret_cast<std::intptr_t>(data));
    PanelWork* record = recordOfPanel(panel);
    if (!record) return 0;
    // The button of a command line sends as Enter does.
    if (isCommandLine(panel, textControl)) {
        queueCommandLine(record, panel, textControl);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> g(UsingCritical.mutex);
    for (int& entry : record->rawQueue) {
        if (entry == 0) {
            entry = textControl;
            record->changed.store(1);
            return 0;
        }
    }
    return 0;
}

int MainWorking_CommandLine(int panel, int control, int event, void*, int key, int) {
    if (event != ui::EVENT_KEYPRESS || (key & 0xFFFF) != ui::VAL_ENTER_VKEY) return 0;
    if (PanelWork* record = recordOfPanel(panel)) queueCommandLine(record, panel, control);
    return 0;
}

int MainWorking_UpdateValOtherCnrl(int panel, int control, int event, void* data, int, int) {
    if (!isCommit(event)) return 0;
    const int target = static_cast<int>(reinterpret_cast<std::intptr_t>(data));
    ui::SetCtrlVal(panel, target, intValue(panel, control));
    return 0;
}

int MainWorking_Mapping(int panel, int control, int event, void* data, int, int) {
    if (!isCommit(event) || !data) return 0;
    const auto* place = static_cast<const MapPlace*>(data);
    if (!place->place) return 0;
    double v = 0.0;
    if (ui::GetCtrlVal(panel, control, v) < 0) return 0;
    // An int place takes the value saturated: a control may hold a double far
    // beyond int's range (a panel file, a reply).
    int i = 0;
    if (!place->real) ui::GetCtrlVal(panel, control, i);
    std::lock_guard<std::recursive_mutex> g(engineLock());
    if (place->real)
        *static_cast<float*>(place->place) = static_cast<float>(v);
    else
        *static_cast<int*>(place->place) = i;
    return 0;
}

// ------------------------------------------------------------ requests

int MainWorking_AddToBuf(PanelWork* record, const char* name, int noChange) {
    if (!name) return 0;
    return requestLetter(record, requestLetterOf(name), noChange == 0);
}

// ------------------------------------------------------------ values

int MainWorking_GetAtrrValeAsInt(int panel, int control, ui::Attr attribute) {
    double v = 0.0;
    if (ui::GetCtrlAttribute(panel, control, attribute, v) < 0) {
        int i = 0;
        ui::GetCtrlAttribute(panel, control, attribute, i);
        return i;
    }
    switch (dataTypeOf(panel, control)) {
        case ui::DataType::Float:
        case ui::DataType::Double:
            return roundHalfAwayToInt(static_cast<float>(v));
        default:
            return truncateToInt(static_cast<float>(v));
    }
}

void MainWorking_SetCtrlAttribute(int panel, int control, ui::Attr attribute, int value) {
    switch (dataTypeOf(panel, control)) {
        case ui::DataType::Int:
            if (ui::SetCtrlAttribute(panel, control, attribute, static_cast<double>(value)) < 0)
                ui::SetCtrlAttribute(panel, control, attribute, value);
            break;
        case ui::DataType::Float:
        case ui::DataType::Double:
            ui::SetCtrlAttribute(panel, control, attribute, static_cast<double>(value));
            break;
        default:
            break;
    }
}

int MainWorking_GetCtrlValAsChar(int panel, int element, GroupRecord* group, char* text) {
    if (!text) return -1;
    text[0] = '\0';
    if (!group || element < 0 || element >= kMaxElements) return -1;
    const char type = group->type[element];
    const int control = group->control[element];
    ControlReading reading;
    int result = 0;
    switch (type) {
        case kTypeInteger:
        case kTypeReciprocal:
            result = ui::GetCtrlVal(panel, control, reading.integer);
            break;
        case kTypeReal: {
            double v = 0.0;
            result = ui::GetCtrlVal(panel, control, v);
            reading.real = static_cast<float>(v);
            break;
        }
        case kTypeText:
            result = ui::GetCtrlVal(panel, control, reading.text);
            break;
        default:
            return 0;
    }
    if (group->letter == kPowerLetter)
        reading.maximum = MainWorking_GetAtrrValeAsInt(panel, control, ui::Attr::MaxValue);
    const std::string wire = wireText(type, group->letter, group->scale[element], reading);
    const std::size_t n = std::min(wire.size(), static_cast<std::size_t>(kGroupLineMax));
    std::memcpy(text, wire.data(), n);
    text[n] = '\0';
    return result;
}

int MainWorking_GetCtrlValAsInt(int panel, int element, GroupRecord* group) {
    if (!group || element < 0 || element >= kMaxElements) return 0;
    const int control = group->control[element];
    const int v = intValue(panel, control);
    const int maximum = group->letter == kPowerLetter
                            ? MainWorking_GetAtrrValeAsInt(panel, control, ui::Attr::MaxValue)
                            : 0;
    return elementIntValue(group->letter, v, group->scale[element], maximum);
}

int MainWorking_GetValFromCtrName(PanelWork* record, const char* name, char* text) {
    if (text) text[0] = '\0';
    if (!record || !name || !text) return -1;
    std::lock_guard<std::recursive_mutex> g(engineLock());
    for (int i = 0; i < record->groupCount && i < kMaxGroups; ++i) {
        GroupRecord* group = &record->groups[i];
        for (int e = 0; e < kMaxElements; ++e) {
            // Elements after a gap are looked up too, though lines stop there.
            if (group->control[e] != 0 && constantName(record->panel, group->control[e]) == name) {
                MainWorking_GetCtrlValAsChar(record->panel, e, group, text);
                return 1;
            }
        }
    }
    return -1;
}

// ------------------------------------------------------------ send pass

void MainWorking_SendInComands(MainWorking* work) {
    MainWorking* w = work ? work : &MainWork;
    // One pass's lines; thread-local so two overlapping passes (quick mode)
    // never share a buffer, and nothing is allocated per pass.
    thread_local PassLines pass;
    pass.count = 0;
    std::string logPath;
    int logMode = 0;
    {
        std::lock_guard<std::recursive_mutex> g(engineLock());
        logMode = w->sendLogMode.load();
        if (logMode > 0) logPath = w->sendLogPath;
        const bool log = logMode > 0;
        w->main.changed.store(0);
        sweep(&w->main, false, log, pass);
        sweep(&w->main, true, log, pass);
        if (w->page.panel != 0 && w->page.changed.load() == 1) {
            w->page.changed.store(0);
            sweep(&w->page, false, log, pass);
            sweep(&w->page, true, log, pass);
        }
    }
    thread_local SentLine sent[kMaxPassLines];
    for (int i = 0; i < pass.count; ++i) {
        const OutLine& l = pass.lines[i];
        if (l.sendLog) LogFile_OpenWriteStringCSV(nullptr, l.text, logPath.c_str(), logMode);
        sent[i].letter = l.text[0];
        sent[i].written = writeWithRetries(l.text, l.waitMode, l.retries, l.pauseMs);
        if (sent[i].written && l.echoControl > 0) echoSentLine(w, l);
    }
    if (auto after = moduleHandOver()->afterSendPass) after(sent, pass.count);
}

// ------------------------------------------------------------ one-shot lines

int MainWorking_SendOne(PanelWork* record, int mode) {
    if (!record || (mode != 0 && mode != 1)) return 0;
    struct Line {
        char text[kOneShotLineMax + 1];
    };
    std::vector<Line> lines;
    {
        std::lock_guard<std::recursive_mutex> g(engineLock());
        const int panel = record->panel;
        for (int id : ui::ctrlIds(panel)) {
            const std::string name = constantName(panel, id);
            if (!contains(name, "_ONE")) continue;
            if ((mode == 1) != contains(name, "_ONE1")) continue;
            std::string text;
            ui::GetCtrlVal(panel, id, text);
            if (text.size() > static_cast<std::size_t>(kOneShotTextMax))
                text.resize(kOneShotTextMax);
            // ";A1;B1;A2;B2;": pairs of a literal and "-NO-" or a control name.
            std::size_t pos = !text.empty() && text[0] == ';' ? 1 : 0;
            Line line{};
            line.text[0] = name.empty() ? '\0' : name[0];
            line.text[1] = ':';
            line.text[2] = '\0';
            const char* separator = "";
            bool anyPair = false;
            char wire[kGroupLineMax + 1];
            while (true) {
                const std::size_t endA = text.find(';', pos);
                if (endA == std::string::npos) break;
                const std::size_t endB = text.find(';', endA + 1);
                if (endB == std::string::npos) break;
                const std::string a = text.substr(pos, endA - pos);
                const std::string b = text.substr(endA + 1, endB - endA - 1);
                pos = endB + 1;
                anyPair = true;
                if (beginsWith(b, "-NO-")) {
                    append(line.text, kOneShotLineMax, separator);
                    append(line.text, kOneShotLineMax, a.c_str());
                    separator = ",";
                    continue;
                }
                if (MainWorking_GetValFromCtrName(record, b.c_str(), wire) != 1) continue;
                if (a.empty()) separator = "";
                append(line.text, kOneShotLineMax, separator);
                append(line.text, kOneShotLineMax, a.c_str());
                append(line.text, kOneShotLineMax, ",");
                append(line.text, kOneShotLineMax, wire);
                separator = ",";
            }
            if (anyPair) lines.push_back(line);
        }
    }
    for (const Line& l : lines)
        writeWithRetries(l.text, 0, kOneShotWriteRetries, kOneShotRetryPauseMs);
    return 0;
}

// ------------------------------------------------------------ main panel commands

int MainWorking_Resize(int panel, int control, int event, void*, int, int) {
    if (!isCommit(event)) return 1;
    const ui::CtrlKind k = kindOf(panel, control);
    if (k != ui::CtrlKind::Switch && k != ui::CtrlKind::ToggleButton) return 1;
    ui::SetPanelAttribute(panel, ui::Attr::ScaleContentsOnResize, 0);
    double onValue = 1.0, value = 0.0;
    ui::GetCtrlAttribute(panel, control, ui::Attr::OnValue, onValue);
    ui::GetCtrlVal(panel, control, value);
    const std::string name = constantName(panel, control);
    const int amount = numberAt(name, 9);
    const ui::Attr dimension = contains(name, "RESIZE_V") ? ui::Attr::Width : ui::Attr::Height;
    int size = 0;
    ui::GetPanelAttribute(panel, dimension, size);
    ui::SetPanelAttribute(panel, dimension, value == onValue ? size + amount : size - amount);
    return 1;
}

int MainWorking_BrowseFile(int panel, int control, int event, void*, int, int) {
    if (!isCommit(event)) return 0;
    if (kindOf(panel, control) == ui::CtrlKind::CheckBox && intValue(panel, control) != 1) {
        std::lock_guard<std::recursive_mutex> g(engineLock());
        MainWork.sendLogMode.store(0);
        MainWork.sendLogPath.clear();
        return 0;
    }
    std::string path;
    if (auto choose = moduleHandOver()->chooseLogFile) {
        path = choose("New log file");
    } else {
        ui::FileDialogRequest request;
        request.title = "New log file";
        request.filter = "*.csv";
        request.save = true;
        if (ui::FileSelectPopup(request, path) == ui::VAL_NO_FILE_SELECTED) path.clear();
    }
    if (path.empty()) return 0;
    std::lock_guard<std::recursive_mutex> g(engineLock());
    MainWork.sendLogPath = path;
    MainWork.sendLogMode.store(2);
    return 0;
}

int MainWorking_DEBUG_OPT(int panel, int control, int event, void* data, int, int) {
    if (!isCommit(event)) return 0;
    auto* record = static_cast<PanelWork*>(data);
    if (!record) return 0;
    int textBox = 0;
    {
        std::lock_guard<std::recursive_mutex> g(engineLock());
        for (int i = 0; i < record->outputCount && i < kMaxOutputs; ++i) {
            if (record->outputs[i].letter == kDebugTextLetter) {
                textBox = record->outputs[i].control;
                break;
            }
        }
    }
    if (textBox == 0) return 0;
    static LineTestRecord lineTest;
    SetModeWork(&lineTest, intValue(panel, control), panel, textBox);
    RunLoop(&lineTest);
    return 0;
}
