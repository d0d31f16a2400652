// Control scripts: parsing the "B_OUD_" texts into a B_working object and
// driving its entries from "B" lines, reply letters, buttons and binding.
//
// The tables are read and changed under the engine lock. What a script does
// to controls (attributes, values, simulated commits, deferred actions,
// port writes) happens after the lock is let go, on a copy of the entry: a
// commit callback may ask for a dialog and a port write may pause for a
// reply, and neither may keep the other threads off the tables meanwhile.
#include "engine/scripts.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/main_work.h"
#include "engine/naming.h"
#include "link/port_work.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace ui = hlc::ui;
using namespace hlc::engine;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

enum class Table { Slot, Letter, OneTime, EveryReply };

struct Keyword {
    std::string_view text;
    Table table;
    char kind;
};

// Tried in this order; the first one found anywhere in the text decides.
constexpr Keyword kKeywords[] = {
    {";OFF=", Table::Slot, kScriptDim},      {";VA1=", Table::Slot, kScriptValue},
    {";VA5=", Table::Slot, kScriptVisible},  {";MST=", Table::Slot, kScriptMust},
    {";OTM=", Table::Letter, kScriptLetter}, {";ONE=", Table::OneTime, kScriptOneTime},
    {";ON9=", Table::OneTime, kScriptCoded}, {";VA8=", Table::Slot, kScriptColour},
    {";VA9=", Table::Slot, kScriptCoded},    {";ALL=", Table::EveryReply, kScriptCoded},
};
constexpr std::size_t kKeywordLength = 5;
constexpr std::size_t kMinItemLength = 3;
constexpr int kLedCloseAction = 2;

struct Found {
    const Keyword* keyword = nullptr;
    std::size_t pos = 0;
};

Found findKeyword(std::string_view text) {
    for (const Keyword& k : kKeywords) {
        const std::size_t pos = text.find(k.text);
        if (pos != std::string_view::npos) return {&k, pos};
    }
    return {};
}

std::string scriptText(int panel, int control) {
    std::string text;
    if (ui::GetCtrlVal(panel, control, text) < 0) return {};
    if (text.size() > static_cast<std::size_t>(kScriptTextMax)) text.resize(kScriptTextMax);
    return text;
}

std::string nameOf(int panel, int control) {
    std::string name;
    if (ui::GetCtrlAttribute(panel, control, ui::Attr::ConstantName, name) < 0) return {};
    return name;
}

// Items are separated by ";". A last item without its ";" still counts: the
// panels end their lists with one, hand-typed scripts may not.
template <typename Fn>
void forEachItem(std::string_view list, Fn fn) {
    while (!list.empty()) {
        const std::size_t end = list.find(';');
        fn(list.substr(0, end));
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Control items: "NAME", or for coded lists "NAME<digit>" / "NAME<digit><digit>@".
// A coded item with neither ending keeps its whole text as the name and
// code 0 (dimming).
void parseControlList(std::string_view list, int panel, bool coded, int* controls,
                      ScriptEntry& entry, int side) {
    int n = 0;
    forEachItem(list, [&](std::string_view item) {
        if (n >= kScriptListSize || item.size() < kMinItemLength) return;
        int code = 0;
        std::string_view name = item;
        if (coded) {
            const std::size_t len = item.size();
            if (item[len - 1] == '@' && isDigit(item[len - 2]) && isDigit(item[len - 3])) {
                code = (item[len - 3] - '0') * 10 + (item[len - 2] - '0');
                name = item.substr(0, len - 3);
            } else if (isDigit(item[len - 1])) {
                code = item[len - 1] - '0';
                name = item.substr(0, len - 1);
            }
        }
        if (name.empty()) return;
        const int control = ui::ctrlFromName(panel, std::string(name));
        if (control <= 0) return;
        controls[n] = control;
        entry.codes[n][side] = static_cast<unsigned char>(code);
        ++n;
    });
    controls[n] = 0;
}

// Feed items: up to two digits (field index, then field rule), then a name.
void parseFeedList(std::string_view list, int panel, ScriptEntry& entry) {
    int n = 0;
    forEachItem(list, [&](std::string_view item) {
        if (n >= kScriptFeedSize || item.size() < kMinItemLength) return;
        std::size_t digits = 0;
        while (digits < 2 && digits < item.size() && isDigit(item[digits])) ++digits;
        ScriptFeedItem feed;
        if (digits == 2) {
            feed.field = item[0] - '0';
            feed.rule = item[1] - '0';
        } else if (digits == 1) {
            feed.field = item[0] - '0';
            feed.rule = 1;
        }
        const std::string_view name = item.substr(digits);
        if (name.empty()) return;
        feed.control = ui::ctrlFromName(panel, std::string(name));
        if (feed.control <= 0) return;
        entry.feed[n++] = feed;
    });
    entry.feed[n] = ScriptFeedItem{};
}

// The value a driving line carries: character 2, or 3 after a ",".
// "B1" and "B0" (a ";ON9=" entry after binding) carry none there: a
// two-character "B" line takes its value from the digit at character 1, so
// those drive with 1 and 0. Any other line whose value character is no digit
// (a reply cut short, "K8") drives nothing.
bool lineValue(const char* line, int& v) {
    if (line == nullptr || line[0] == '\0' || line[1] == '\0') return false;
    char c = line[2];
    if (c == ',')
        c = line[3];
    else if (c == '\0' && line[0] == 'B')
        c = line[1];
    if (!isDigit(c)) return false;
    v = c - '0';
    return true;
}

enum class Action { Dim, Visible, Value, Colour, Deferred, None };

Action actionOfKind(char kind) {
    switch (kind) {
        case kScriptColour:
            return Action::Colour;
        case kScriptVisible:
            return Action::Visible;
        case kScriptValue:
            return Action::Value;
        case kScriptDim:
        case kScriptMust:
        case kScriptCoded:
            return Action::Dim;
        default:
            return Action::None;  // letter and one-time command entries are not driven
    }
}

Action actionOfCode(int code) {
    if (code > kCodeDeferredBase) return Action::Deferred;
    switch (code) {
        case kCodeValue:
            return Action::Value;
        case kCodeVisible:
            return Action::Visible;
        case kCodeColour:
            return Action::Colour;
        default:
            return Action::Dim;
    }
}

void applyList(const ScriptEntry& e, int panel, const int* controls, int side, int v) {
    const bool second = side == 1;
    const int value = second ? (v ^ 1) : v;
    // Colour is not "not v": the second list is grey exactly when v is 1.
    const int colour = (v == 1) != second ? kScriptGreen : kScriptGrey;
    const Action byKind = actionOfKind(e.kind);
    if (byKind == Action::None) return;
    for (int i = 0; i < kScriptListSize && controls[i] != 0; ++i) {
        const int control = controls[i];
        const int code = e.codes[i][side];
        const Action action = e.kind == kScriptCoded ? actionOfCode(code) : byKind;
        switch (action) {
            case Action::Dim:
                MainWorking_SetCtrlDimmed(panel, control, value);
                break;
            case Action::Visible:
                ui::SetCtrlAttribute(panel, control, ui::Attr::Visible, value);
                break;
            case Action::Colour:
                ui::SetCtrlAttribute(panel, control, ui::Attr::BackColor, colour);
                break;
            case Action::Value:
                ui::SetCtrlVal(panel, control, value);
                ui::CallCtrlCallback(panel, control, ui::EVENT_COMMIT, 0, 0);
                break;
            case Action::Deferred:
                MainWorking_RunCallBack(panel, code - kCodeDeferredBase, control, 0);
                break;
            case Action::None:
                break;
        }
    }
}

// The entries being driven on this thread, outermost first. A value item
// commits its control, and that commit may drive a script in turn (a script
// button): a script never re-enters itself, and the chain is bounded.
struct ActiveEntry {
    int panel;
    int scriptControl;
};
thread_local std::vector<ActiveEntry> activeEntries;

// Each cycle is reported once per binding, not once per line that runs
// into it.
std::mutex reportedMutex;
std::set<std::pair<int, int>> reportedCycles;

bool firstReportOf(int panel, int scriptControl) {
    std::lock_guard<std::mutex> g(reportedMutex);
    return reportedCycles.insert({panel, scriptControl}).second;
}

bool mayDrive(const ScriptEntry& e, int panel) {
    bool again = false;
    for (const ActiveEntry& a : activeEntries)
        again = again || (a.panel == panel && a.scriptControl == e.scriptControl);
    if (!again && activeEntries.size() < static_cast<std::size_t>(kMaxScriptDepth)) return true;
    if (firstReportOf(panel, e.scriptControl)) {
        std::string chain;
        for (const ActiveEntry& a : activeEntries)
            chain += nameOf(a.panel, a.scriptControl) + " -> ";
        chain += nameOf(panel, e.scriptControl);
        if (again)
            HLC_ERROR(
                "script cycle stopped: %s runs itself again through a button it commits "
                "(%s)",
                nameOf(panel, e.scriptControl).c_str(), chain.c_str());
        else
            HLC_ERROR("script chain stopped after %d scripts: %s", kMaxScriptDepth, chain.c_str());
    }
    return false;
}

// Runs outside the engine lock, on a copy taken under it.
void driveEntry(const ScriptEntry& e, int panel, const char* line) {
    int v = 0;
    if (!lineValue(line, v)) return;
    if (!mayDrive(e, panel)) return;
    activeEntries.push_back({panel, e.scriptControl});
    applyList(e, panel, e.first, 0, v);
    applyList(e, panel, e.second, 1, v);
    activeEntries.pop_back();
}

// "%d" becomes the channel number; anything else, a lone "%" included,
// stays as it is. Panel text is never a format string.
std::string withChannel(std::string_view item, int channel) {
    std::string out;
    const std::string number = std::to_string(channel);
    for (std::size_t i = 0; i < item.size(); ++i) {
        if (item[i] == '%' && i + 1 < item.size() && item[i + 1] == 'd') {
            out += number;
            ++i;
        } else {
            out += item[i];
        }
    }
    return out;
}

}  // namespace

void B_working_INIT_POINTERS(B_working* object) {
    if (object == nullptr) return;
    Lock g(engineLock());
    object->letterCount = 0;
    object->oneTimeCount = 0;
    object->everyReplyCount = 0;
    for (int i = 0; i < kScriptTableSize; ++i) {
        object->slots[i] = ScriptEntry{};
        object->letters[i] = ScriptEntry{};
        object->oneTime[i] = ScriptEntry{};
        object->everyReply[i] = ScriptEntry{};
    }
    {
        std::lock_guard<std::mutex> r(reportedMutex);
        reportedCycles.clear();
    }
    object->InitB_Command = &B_working_InitB_Command;
    object->SetOnOff = &B_working_SetOnOff;
}

void B_working_InitB_Command(B_working* object, PanelWork* record, int scriptControl, int slot) {
    if (object == nullptr || record == nullptr) return;
    Lock g(engineLock());
    const int panel = record->panel;
    const std::string text = scriptText(panel, scriptControl);
    const Found found = findKeyword(text);
    if (found.keyword == nullptr) return;

    ScriptEntry* entry = nullptr;
    switch (found.keyword->table) {
        case Table::Slot:
            if (slot < 0 || slot > kMaxScriptSlot) return;
            entry = &object->slots[slot];
            break;
        case Table::Letter:
            if (object->letterCount >= kScriptTableSize) return;
            entry = &object->letters[object->letterCount++];
            break;
        case Table::OneTime:
            if (object->oneTimeCount >= kScriptTableSize) return;
            entry = &object->oneTime[object->oneTimeCount++];
            break;
        case Table::EveryReply:
            if (object->everyReplyCount >= kScriptTableSize) return;
            entry = &object->everyReply[object->everyReplyCount++];
            break;
    }
    // A slot parsed again must not keep items of its earlier script.
    *entry = ScriptEntry{};
    entry->kind = found.keyword->kind;
    entry->scriptControl = scriptControl;
    if (found.keyword->table == Table::EveryReply) entry->letter = text.size() > 1 ? text[1] : 0;

    // The first list ends with the ";" that starts the keyword; the "=" after
    // the two leading characters becomes a separator, so those two form an
    // item of their own, too short to count.
    std::string first = text.substr(0, found.pos + 1);
    if (first.size() > 2) first[2] = ';';
    const std::string_view second = std::string_view(text).substr(found.pos + kKeywordLength);

    if (entry->kind == kScriptLetter || entry->kind == kScriptOneTime) {
        entry->letter = first.size() > 3 ? first[3] : 0;
        parseFeedList(second, panel, *entry);
        return;
    }
    const bool coded = entry->kind == kScriptCoded;
    parseControlList(first, panel, coded, entry->first, *entry, 0);
    parseControlList(second, panel, coded, entry->second, *entry, 1);
}

namespace {
// The slot entry of a "B" line and/or the every-reply entries and feed items
// of the line's letter; `table` gets the feed items' place in the tables.
void takeWork(B_working* object, PanelWork* record, const char* line, ScriptWork& work,
              bool withSlot, bool withFeeds, const ScriptFeedItem** table) {
    if (object == nullptr || record == nullptr || line == nullptr || line[0] == '\0') return;
    Lock g(engineLock());
    work.panel = record->panel;
    const char letter = line[0];
    if (withSlot && letter == 'B') {
        const char which = line[1];
        if (which == 'X')
            work.ledClose = true;
        else if (which >= '0' && which <= '0' + kMaxScriptSlot)
            work.drives[work.driveCount++] = object->slots[which - '0'];
    }
    if (!withFeeds) return;

    const int every = std::min(object->everyReplyCount, kScriptTableSize);
    for (int i = 0; i < every; ++i)
        if (object->everyReply[i].letter == letter && work.driveCount < 1 + kScriptTableSize)
            work.drives[work.driveCount++] = object->everyReply[i];

    // A line starting with the used-up mark must not match used-up entries.
    const ScriptFeedItem* feed = nullptr;
    const int once = std::min(object->oneTimeCount, kScriptTableSize);
    if (letter != kUsedUpLetter && once > 0) {
        bool allUsed = true;
        for (int i = 0; i < once; ++i) {
            ScriptEntry& e = object->oneTime[i];
            if (e.letter == letter) {
                e.letter = kUsedUpLetter;
                feed = e.feed;
                break;
            }
            if (e.letter != kUsedUpLetter) allUsed = false;
        }
        if (feed == nullptr && allUsed) object->oneTimeCount = 0;
    }
    if (feed == nullptr) {
        const int letters = std::min(object->letterCount, kScriptTableSize);
        for (int i = 0; i < letters; ++i) {
            if (object->letters[i].letter == letter) {
                feed = object->letters[i].feed;
                break;
            }
        }
    }
    if (table) *table = feed;
    if (feed != nullptr) {
        work.feeds = true;
        std::copy(feed, feed + kScriptFeedSize + 1, work.feed);
    }
}

}  // namespace

void B_working_TakeReplyWork(B_working* object, PanelWork* record, const char* line,
                             ScriptWork& work, bool slot, bool feeds) {
    takeWork(object, record, line, work, slot, feeds, nullptr);
}

void B_working_RunReplyWork(const ScriptWork& work, const char* line) {
    if (work.ledClose) MainWorking_RunCallBack(work.panel, kLedCloseAction, 0, 1);
    for (int i = 0; i < work.driveCount; ++i) driveEntry(work.drives[i], work.panel, line);
}

void B_working_SetOnOff(B_working* object, PanelWork* record, const char* line) {
    // Heap: an entry is large and a commit may drive scripts in turn.
    auto work = std::make_unique<ScriptWork>();
    takeWork(object, record, line, *work, true, false, nullptr);
    B_working_RunReplyWork(*work, line);
}

void B_working_SetOnOffCommand(ScriptEntry* entry, PanelWork* record, const char* line) {
    if (entry == nullptr || record == nullptr || line == nullptr) return;
    ScriptEntry copy;
    int panel = 0;
    {
        Lock g(engineLock());
        copy = *entry;
        panel = record->panel;
    }
    driveEntry(copy, panel, line);
}

void B_working_SendOne(B_working* object, PanelWork* record) {
    if (object == nullptr || record == nullptr) return;
    // What to do, in table order: drive a ";ON9=" entry, or write a line.
    struct Step {
        int entry = -1;  // index into `coded`, or -1 for a line
        std::string text;
    };
    std::vector<Step> steps;
    ScriptEntry coded[kScriptTableSize];
    int panel = 0;
    {
        Lock g(engineLock());
        panel = record->panel;
        const int channels = record->owner ? record->owner->channelCount.load() : 0;
        const int count = std::min(object->oneTimeCount, kScriptTableSize);
        for (int i = 0; i < count; ++i) {
            const ScriptEntry& e = object->oneTime[i];
            if (e.kind == kScriptCoded) {
                coded[i] = e;
                steps.push_back({i, {}});
                continue;
            }
            if (e.kind != kScriptOneTime) continue;
            // The texts are read again: binding kept only the reply letter.
            const std::string text = scriptText(panel, e.scriptControl);
            const Found found = findKeyword(text);
            // A script changed since binding into something else sends nothing.
            if (found.keyword == nullptr || found.keyword->kind != kScriptOneTime) continue;
            if (found.pos <= 3) continue;
            const std::string_view list = std::string_view(text).substr(3, found.pos - 3);
            forEachItem(list, [&](std::string_view item) {
                if (item.empty()) return;
                if (item.find('%') == std::string_view::npos) {
                    steps.push_back({-1, std::string(item)});
                    return;
                }
                // One line per channel; none without channels. An item with
                // a "%" but no "%d" is still written once per channel.
                for (int ch = 0; ch < channels; ++ch) steps.push_back({-1, withChannel(item, ch)});
            });
        }
    }
    for (const Step& s : steps) {
        if (s.entry >= 0) {
            driveEntry(coded[s.entry], panel, "B1");
            driveEntry(coded[s.entry], panel, "B0");
        } else {
            PortWork_Write(&PortWork, s.text.c_str(), 1);
        }
    }
}

const ScriptFeedItem* GetCtrlInfoSendTo(B_working* object, PanelWork* record, const char* line) {
    if (object == nullptr || record == nullptr || line == nullptr || line[0] == '\0')
        return nullptr;
    auto work = std::make_unique<ScriptWork>();
    const ScriptFeedItem* result = nullptr;
    takeWork(object, record, line, *work, false, true, &result);
    B_working_RunReplyWork(*work, line);
    return result;
}

int B_working_GetIsMustOk(B_working* object, PanelWork* record, int control) {
    if (object == nullptr || record == nullptr || control == 0) return 1;
    Lock g(engineLock());
    const int panel = record->panel;
    // Every slot entry that lists the control as a submit control must have
    // its required controls filled. A required control that holds no text at
    // all (a number) cannot be empty and counts as filled.
    for (const ScriptEntry& e : object->slots) {
        bool holds = false;
        for (int i = 0; i < kScriptListSize && e.second[i] != 0; ++i)
            if (e.second[i] == control) holds = true;
        if (!holds) continue;
        for (int i = 0; i < kScriptListSize && e.first[i] != 0; ++i) {
            std::string text;
            if (ui::GetCtrlVal(panel, e.first[i], text) >= 0 && text.empty()) return 0;
        }
    }
    return 1;
}

void B_working_SetAttrCommand(B_working* object, PanelWork* record, const char* text, int slot) {
    if (object == nullptr || record == nullptr || text == nullptr) return;
    if (slot < 0 || slot > kMaxScriptSlot) return;
    const int number = textToInt(text);
    Lock g(engineLock());
    const ScriptEntry& e = object->slots[slot];
    for (int i = 0; i < kScriptListSize && e.first[i] != 0; ++i)
        if (e.codes[i][0] == kCodeValue)
            MainWorking_SetCtrlAttribute(record->panel, e.first[i], ui::Attr::MaxValue, number);
}

int MainWorking_Call_BG(int panel, int control, int event, void* data, int, int) {
    if (event != ui::EVENT_COMMIT || data == nullptr) return 0;
    auto* record = static_cast<PanelWork*>(data);
    const NameClass name = classifyName(nameOf(panel, control));
    if (!name.has(BindRule::ScriptRun) || name.scriptButton.slot < 0) return 0;
    // Drives the script as a "B" reply would; nothing goes to the controller.
    char line[32];
    std::snprintf(line, sizeof line, "B%d,%d", name.scriptButton.slot, name.scriptButton.value);
    B_working_SetOnOff(&record->script, record, line);
    return 0;
}

int MainWorking_Call_BChangeAttr(int panel, int control, int event, void* data, int, int) {
    if (event != ui::EVENT_COMMIT || data == nullptr) return 0;
    auto* record = static_cast<PanelWork*>(data);
    const std::string own = nameOf(panel, control);
    const NameClass name = classifyName(own);
    if (!name.has(BindRule::ScriptMaximum) || name.scriptButton.slot < 0) return 0;

    int companion = ui::ctrlFromName(panel, std::string(kMapReciprocalPrefix) + own);
    const bool reciprocal = companion > 0;
    if (!reciprocal) companion = ui::ctrlFromName(panel, std::string(kMapProductPrefix) + own);
    float m = 0.0f;
    if (companion > 0) {
        double d = 0.0;
        if (ui::GetCtrlVal(panel, companion, d) >= 0) m = static_cast<float>(d);
    }

    int dataType = 0;
    if (ui::GetCtrlAttribute(panel, control, ui::Attr::DataType, dataType) < 0) return 0;
    ControlReading reading;
    char type = 0;
    switch (static_cast<ui::DataType>(dataType)) {
        case ui::DataType::Int: {
            type = reciprocal ? kTypeReciprocal : kTypeInteger;
            if (ui::GetCtrlVal(panel, control, reading.integer) < 0) return 0;
            break;
        }
        case ui::DataType::Float: {
            type = kTypeReal;
            double d = 0.0;
            if (ui::GetCtrlVal(panel, control, d) < 0) return 0;
            reading.real = static_cast<float>(d);
            break;
        }
        case ui::DataType::String:
            type = kTypeText;
            if (ui::GetCtrlVal(panel, control, reading.text) < 0) return 0;
            break;
        default:
            return 0;
    }
    // No letter: the letter rules of power and current do not apply here.
    const std::string text = wireText(type, 0, m, reading);
    B_working_SetAttrCommand(&record->script, record, text.c_str(), name.scriptButton.slot);
    return 0;
}
