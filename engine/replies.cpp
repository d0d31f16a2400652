// Reply handling: the reply thread takes the controller's lines out of the
// receive ring and turns them into control values, labels, script actions
// and error-list entries.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "engine/handover.h"
#include "engine/main_work.h"
#include "link/cyclic_buf.h"
#include "link/handover.h"
#include "platform/clock.h"
#include "platform/fault.h"
#include "platform/log.h"
#include "platform/threads.h"
#include "platform/ui.h"

namespace ui = hlc::ui;
using namespace hlc::engine;

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A text that is a number as a whole: optional blanks and sign, digits.
bool isNumberText(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t digits = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i > digits && i == s.size();
}

void appendToTextBox(int panel, int control, const std::string& text) {
    std::string now;
    ui::GetCtrlVal(panel, control, now);
    ui::SetCtrlVal(panel, control, now + text);
}

// Comma field n of a line: field 0 from character 1 to the first ",".
std::string_view commaField(std::string_view line, int n) {
    std::size_t begin = 1;
    for (int k = 0; k < n; ++k) {
        const std::size_t comma = line.find(',', begin);
        if (comma == std::string_view::npos) return {};
        begin = comma + 1;
    }
    if (begin > line.size()) return {};
    const std::size_t end = line.find(',', begin);
    return line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

std::string productName(int number) {
    return hlc::common::readConfigString("PRODUCT_NAME", std::to_string(number), "0");
}

// Sets the entry's control from the line by the entry's rule.
void setByRule(PanelWork* record, OutputRecord* entry, std::string_view line, MainWorking* w) {
    const int panel = record->panel;
    std::string value;
    if (entry->option & kOptionMarked) {
        MainWorking_InsertNet(record, entry, std::string(line).c_str());
        return;
    }
    switch (entry->mode) {
        case kModeOffset: {
            const std::size_t from = entry->index < 0 ? 0 : static_cast<std::size_t>(entry->index);
            value.assign(from < line.size() ? line.substr(from) : std::string_view{});
            break;
        }
        case kModePowerReading:
            value.assign(commaField(line, entry->index < 0 ? 0 : entry->index));
            break;
        case kModeKeyed: {
            // Keys are single digits: an index of 10 or more never matches.
            if (line.size() < 2 || !isDigit(line[1]) || entry->index != line[1] - '0') return;
            std::size_t from = 2;
            if (line.size() > 2 && line[2] == ',') from = 3;
            value.assign(from < line.size() ? line.substr(from) : std::string_view{});
            if (line[0] == 'V' && entry->index == 1 && isNumberText(value)) {
                const int number = textToInt(value);
                w->productNumber.store(number);
                value = productName(number);
            }
            break;
        }
        default:
            if (entry->index < 0) {
                value.assign(line);
            } else {
                const std::size_t from = static_cast<std::size_t>(entry->index) *
                                             static_cast<std::size_t>(kPlainFieldStride) +
                                         1;
                if (from < line.size()) value.assign(line.substr(from, kPlainFieldWidth));
            }
            break;
    }
    MainWorking_SetCtrlValAsChar(panel, entry, value.c_str());
}

// Script feed items: set like an output entry of the line's letter.
void feedScriptItems(PanelWork* record, const ScriptWork& work, const char* line, MainWorking* w) {
    if (!work.feeds || record->groupCount < 1) return;
    const ScriptFeedItem* items = work.feed;
    for (int i = 0; i < kScriptFeedSize && items[i].control != 0; ++i) {
        OutputRecord entry;
        entry.letter = line[0];
        entry.type = record->groups[0].type[0];
        entry.index = items[i].field;
        entry.mode = items[i].rule == 0   ? kModePlain
                     : items[i].rule == 2 ? kModeOffset
                                          : kModeKeyed;
        entry.control = items[i].control;
        entry.option = 0;
        entry.scale = 1.0f;
        setByRule(record, &entry, line, w);
    }
}

// Under the engine lock: finds the record's entries for the line, sets their
// controls, and takes what its scripts are to do into `work`, which runs
// after the lock is released.
void dispatch(MainWorking* w, PanelWork* record, const char* line, bool mainRecord,
              ScriptWork& work) {
    // The slot entry of a "B" line is taken first, so that it runs first.
    B_working_TakeReplyWork(&record->script, record, line, work, true, false);
    const std::string_view text(line);
    std::string stamp;
    for (int i = 0; i < record->outputCount && i < kMaxOutputs; ++i) {
        if (w->stop.load()) return;
        OutputRecord* entry = &record->outputs[i];
        if (entry->letter == kDebugTextLetter) {
            if (stamp.empty()) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "\n%f  ,    ",
                              hlc::platform::clock::now() - w->startTime);
                stamp = buf;
            }
            appendDebugText(record->panel, entry->control, stamp + line, entry->option != 0);
        }
        if (mainRecord && line[0] == 'S') return;  // the page's record still gets it
        if (entry->letter == line[0]) setByRule(record, entry, text, w);
    }
    // Applied once per line and record: every-reply entries and feed items.
    B_working_TakeReplyWork(&record->script, record, line, work, false, true);
    feedScriptItems(record, work, line, w);
}

void labelChannels(MainWorking* w, const char* line) {
    // The letter counts as the first ",".
    std::vector<std::string> fields;
    std::string_view rest(line + 1);
    while (true) {
        const std::size_t comma = rest.find(',');
        fields.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    PanelWork* record = &w->main;
    for (int g = 0; g < record->groupCount && g < kMaxGroups; ++g) {
        const GroupRecord& group = record->groups[g];
        if (group.letter != kPowerLetter) continue;
        for (int e = 0;
             e < kMaxElements && group.control[e] != 0 && e < static_cast<int>(fields.size()); ++e)
            ui::SetCtrlAttribute(record->panel, group.control[e], ui::Attr::Label, fields[e]);
    }
}

void registerPowerReadings(MainWorking* w, int product) {
    PanelWork* record = &w->main;
    if (record->powerReadings) return;
    record->powerReadings = true;
    if (record->inquiryCount < kMaxInquiries) {
        GroupRecord& g = record->inquiries[record->inquiryCount++];
        g = GroupRecord{};
        g.letter = 'H';
        g.type[0] = kTypeInteger;
        g.scale[0] = 0.0f;
        g.period = 1000;
        g.enable[0] = kEnableAlways;
    }
    if (record->outputCount + 2 > kMaxOutputs - 1) return;
    const int readings = product == 5 ? 2 : 1;
    const int channels = w->channelCount.load();
    for (int i = 0; i < readings && channels <= 1; ++i) {
        std::string name = std::string(kPowerReadingName);
        if (channels != 1) name += "_" + std::to_string(i);
        OutputRecord& e = record->outputs[record->outputCount++];
        e = OutputRecord{};
        e.letter = 'H';
        e.type = kTypeReal;
        e.mode = kModePowerReading;
        e.index = i;
        e.control = std::max(0, MainWorking_GetIdCtrlFromName(record, name.c_str()));
        e.scale = product == 5 ? 1.0f : 0.09775171f;
    }
}

void versionLine(MainWorking* w, const char* line) {
    const std::string_view rest = line[1] ? std::string_view(line + 2) : std::string_view{};
    if (line[1] == '3' && w->hardwareFlag.load() == -1 && isNumberText(rest)) {
        w->hardwareFlag.store(1);
    } else if (line[1] == '1' && isNumberText(rest)) {
        // The first answer names the product; every answer registers the
        // readings again after a binding cleared them (issue 13, fault 13).
        if (w->productNumber.load() == -1) w->productNumber.store(textToInt(rest));
        const int product = w->productNumber.load();
        if (w->hardwareFlag.load() == 1 && w->page.panel == 0 && (product == 5 || product == 6))
            registerPowerReadings(w, product);
    }
}

}  // namespace

// ------------------------------------------------------------ conversions

int MainWorking_SetCtrlValAsChar(int panel, OutputRecord* entry, const char* text) {
    if (!entry || !text) return -1;
    const bool textBox = (entry->option & kOptionTextBox) != 0;
    const DisplayValue d = displayValue(entry->type, text, entry->scale, textBox);
    switch (d.kind) {
        case DisplayKind::Integer:
            return ui::SetCtrlVal(panel, entry->control, d.integer);
        case DisplayKind::Real:
            return ui::SetCtrlVal(panel, entry->control, static_cast<double>(d.real));
        case DisplayKind::Text:
            if (textBox) {
                appendToTextBox(panel, entry->control, d.text);
                return 0;
            }
            return ui::SetCtrlVal(panel, entry->control, d.text);
        default:
            return -1;
    }
}

int MainWorking_InsertNet(PanelWork* record, OutputRecord* entry, const char* line) {
    if (!record || !entry || !line) return 0;
    if (entry->markerSlot < 0 || entry->markerSlot >= kMaxMarkers) return 0;
    const char* marker = record->markers[entry->markerSlot];
    if (marker[0] == '\0') return 0;
    const std::string_view text(line);
    if (text.find(marker) != 1) return 0;
    const std::size_t after = 1 + std::strlen(marker);
    const std::size_t index = entry->index < 0 ? 0 : static_cast<std::size_t>(entry->index);
    std::string value;
    if (entry->option & kOptionFieldR) {
        if (after + index < text.size()) value.assign(text.substr(after + index));
    } else if (entry->option & kOptionFieldM) {
        std::string_view rest = text.substr(after);
        for (std::size_t k = 0; k < index; ++k) {
            const std::size_t comma = rest.find(',');
            if (comma == std::string_view::npos) {
                rest = {};
                break;
            }
            rest.remove_prefix(comma + 1);
        }
        value.assign(rest.substr(0, rest.find(',')));
        if (value.size() > kMaxMarkerLength) value.resize(kMaxMarkerLength);
    } else {
        value.assign(text.substr(1));
    }
    MainWorking_SetCtrlValAsChar(record->panel, entry, value.c_str());
    return 1;
}

void MainWorking_SetCtrlAttributeFromChar(int panel, int control, ui::Attr attribute,
                                          const char* text) {
    if (!text) return;
    switch (dataTypeOf(panel, control)) {
        case ui::DataType::Int:
            MainWorking_SetCtrlAttribute(panel, control, attribute, textToInt(text));
            break;
        case ui::DataType::Float:
        case ui::DataType::Double:
            ui::SetCtrlAttribute(panel, control, attribute, static_cast<double>(textToReal(text)));
            break;
        case ui::DataType::String:
            ui::SetCtrlAttribute(panel, control, attribute, std::string(text));
            break;
        default:
            break;
    }
}

int MainWorking_GetAtrrValeAsChar(int panel, int control, int attribute, char* text, int* size) {
    std::string out;
    int needed = 10;  // numbers
    if (attribute == kAttributeValue) {
        char buf[64];
        switch (dataTypeOf(panel, control)) {
            case ui::DataType::String:
                ui::GetCtrlVal(panel, control, out);
                needed = static_cast<int>(out.size()) + 1;
                break;
            case ui::DataType::Float:
            case ui::DataType::Double: {
                double v = 0.0;
                ui::GetCtrlVal(panel, control, v);
                std::snprintf(buf, sizeof buf, "%.2f", v);
                out = buf;
                break;
            }
            default: {
                int v = 0;
                ui::GetCtrlVal(panel, control, v);
                std::snprintf(buf, sizeof buf, "%d", v);
                out = buf;
                break;
            }
        }
    } else {
        ui::GetCtrlAttribute(panel, control, static_cast<ui::Attr>(attribute), out);
        if (out.size() > 30) out.resize(30);
        needed = 31;
    }
    if (needed <= static_cast<int>(out.size())) needed = static_cast<int>(out.size()) + 1;
    if (!text || !size || *size < needed) {
        if (size) *size = needed;
        return 0;
    }
    std::memcpy(text, out.c_str(), out.size() + 1);
    return 1;
}

// ------------------------------------------------------------ reply thread

// One line, one way: parse it, find its entries and set their controls under
// the engine lock, then run the scripts it drives (simulated commits, their
// callbacks and, in quick mode, their port writes), the dialogs it asks for
// and the error-list report after the lock is released.
void MainWorking_HandleReplyLine(MainWorking* work, const char* line) {
    MainWorking* w = work ? work : &MainWork;
    if (!line || !line[0]) return;
    if (!w->identified.load()) {
        MainWorking_CheckVersionStatus(w, line, static_cast<int>(std::strlen(line)));
        return;
    }
    if (!w->allIn.load()) return;
    const auto table = moduleHandOver();
    const ModuleHandOver& ho = *table;
    if (ho.logLine) ho.logLine(line);
    if (ho.graphLine) ho.graphLine(line);
    if (line[0] == 'Z') {
        hlc::link::reportToErrorList(line + 1);
        return;
    }
    // On the heap: the entries are large and a commit may drive scripts in turn.
    const auto mainWork = std::make_unique<ScriptWork>();
    const auto pageWork = std::make_unique<ScriptWork>();
    bool page = false;
    {
        std::lock_guard<std::recursive_mutex> g(engineLock());
        switch (line[0]) {
            case 'V':
                versionLine(w, line);
                break;
            case 'S':
                if (w->page.panel == 0) {
                    // A page's inquiry answered after the page closed is not
                    // a list of channel names.
                    if (w->labelInquiry.load() == LabelInquiry::Naming)
                        labelChannels(w, line);
                    else
                        HLC_INFO("\"%s\" does not answer a naming inquiry: channel names kept",
                                 line);
                    return;
                }
                break;
            default:
                break;
        }
        dispatch(w, &w->main, line, true, *mainWork);
        page = w->page.panel != 0 && !w->stop.load();
        if (page) dispatch(w, &w->page, line, false, *pageWork);
    }
    B_working_RunReplyWork(*mainWork, line);
    if (page) B_working_RunReplyWork(*pageWork, line);
}

void hlc::engine::noteSentLine(const char* text, std::size_t length) {
    if (!text || length == 0 || text[0] != 'S') return;
    std::string_view line(text, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    const bool naming = line == "S:0" || line.starts_with("S:1,");
    MainWork.labelInquiry.store(naming ? LabelInquiry::Naming : LabelInquiry::Other);
}

int DataAcqThreadOutFunction(void* data) {
    MainWorking* w = data ? static_cast<MainWorking*>(data) : &MainWork;
    w->replyThreadId.store(static_cast<int>(hlc::platform::currentThreadId()));
    // A fault is reported (the program then ends in order) and the thread
    // still ends as usual, so a restart would start it again.
    hlc::platform::runGuarded("reply thread", [w] {
        char line[hlc::link::kReplyLineBufferSize];
        while (!w->stop.load()) {
            // Woken by a stored line; at the latest after one cycle.
            hlc::link::waitForUnread(&BufWork, kReplyCycleMs, &w->stop);
            // Every waiting line in each cycle: a controller that talks faster
            // than one line per cycle would otherwise fill the ring.
            while (!w->stop.load()) {
                const int n = CYCLIC_Read(&BufWork, line, sizeof line);
                // A line that cannot be taken stays unread: wait out the cycle
                // rather than spin on it.
                if (n < 0) hlc::platform::sleepMs(kReplyCycleMs);
                if (n <= 0) break;
                MainWorking_HandleReplyLine(w, line);
            }
        }
    });
    w->replyThreadStarted.store(0);
    return 0;
}

int hlc::engine::appendDebugText(int panel, int control, const std::string& text, bool keepView) {
    int first = 0;
    if (keepView) ui::GetCtrlAttribute(panel, control, ui::Attr::FirstVisibleLine, first);
    std::string all;
    ui::GetCtrlVal(panel, control, all);
    all += text;
    // The oldest lines go first: a window left open for hours stays small.
    std::size_t lines = 1 + static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n'));
    int dropped = 0;
    if (lines > static_cast<std::size_t>(kDebugTextMaxLines)) {
        std::size_t cut = 0;
        for (std::size_t n = lines - kDebugTextMaxLines; n > 0; --n) cut = all.find('\n', cut) + 1;
        all.erase(0, cut);
        dropped = static_cast<int>(lines - kDebugTextMaxLines);
    }
    ui::SetCtrlVal(panel, control, all);
    // The same text stays in view, however many lines went above it; else
    // the view follows the newest line.
    const int last = static_cast<int>(std::min<std::size_t>(lines, kDebugTextMaxLines)) - 1;
    ui::SetCtrlAttribute(panel, control, ui::Attr::FirstVisibleLine,
                         keepView ? (first > dropped ? first - dropped : 0) : last);
    return dropped;
}
