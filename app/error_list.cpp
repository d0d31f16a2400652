#include "app/error_list.h"

#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/pages.h"
#include "engine/main_work.h"
#include "link/handover.h"
#include "link/port_combo.h"
#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/worker.h"

HelpFilesNameList ErrorNet;

namespace {

// One lock for every error list: the reply thread adds while the main thread
// shows.
std::mutex& listLock() {
    static hlc::platform::NeverDestroyed<std::mutex> m;
    return *m;
}

// When each message of a list arrived, in the list's order (guarded by
// listLock()). Kept beside the list so the list holds the messages as they
// came. Never destroyed: a reader thread may still report a lost
// connection while the process exits.
std::map<const HelpFilesNameList*, std::vector<double>>& arrivals() {
    static hlc::platform::NeverDestroyed<std::map<const HelpFilesNameList*, std::vector<double>>> m;
    return *m;
}

double now() {
    return hlc::platform::clock::now();
}

// "14:03:12  "; "" when the time is unknown.
std::string stampOf(const double* time) {
    hlc::platform::LocalDateTime t;
    if (time == nullptr || !hlc::platform::toLocalDateTime(*time, &t)) return {};
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d  ", t.hour, t.minute, t.second);
    return stamp;
}

// The receive ring's fault kinds (the reader's checks, in order).
constexpr const char* kRingFaults[] = {
    "receive buffer fault: a line wrapping round the buffer's end was out of place; unread "
    "lines dropped",
    "receive buffer fault: the end of a line wrapping round the buffer was out of place; "
    "unread lines dropped",
    "receive buffer fault: a line too long to read; unread lines dropped",
    "receive buffer fault: a line that did not start with a letter; unread lines dropped",
};

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Caller holds listLock(). Messages only add blue to a working connection;
// otherwise the status goes on saying what the port is.
void showWaiting(int count) {
    hlc::link::showMessagesWaiting(&PortComboWork, count);
}

}  // namespace

void ERROR_INIT(HelpFilesNameList* list) {
    if (list == nullptr) return;
    std::lock_guard<std::mutex> g(listLock());
    HelpFilesName_Free(list);
    arrivals().erase(list);
    showWaiting(0);
}

int Error_AddError(HelpFilesNameList* list, const char* message) {
    if (list == nullptr || message == nullptr) return -1;
    std::lock_guard<std::mutex> g(listLock());
    if (list->items == nullptr &&
        HelpFilesName_initTotalFiles(list, hlc::app::kErrorListFirstRoom) != 1)
        return -1;
    const double arrived = now();
    const int index = HelpFilesName_AddFile(list, message, 1);
    if (index < 0) return -1;
    std::vector<double>& times = arrivals()[list];
    times.resize(static_cast<std::size_t>(index));  // a list changed by other hands
    times.push_back(arrived);
    showWaiting(list->count);
    return index;
}

int Error_ShowDialog(HelpFilesNameList* list) {
    if (list == nullptr) return -1;
    // The loader drops the request when a page is open; the messages then go
    // to that page's list, if it has one.
    MenuStruct_LoadUIDialog(&MenuWorking, hlc::app::kErrorDialogFile, hlc::app::kPageTopLevel);
    const int page = MainWork.page.panel;
    const int listBox = MainWorking_GetIdCtrlFromName(&MainWork.page, hlc::app::kErrorListControl);
    if (listBox <= 0) {
        // Nowhere to show them (another page is open): they stay for the next
        // showing rather than being thrown away unseen.
        std::lock_guard<std::mutex> g(listLock());
        HLC_INFO("error list: a page without \"%s\" is open; %d message(s) kept",
                 hlc::app::kErrorListControl, list->count);
        return 0;
    }

    // Take the messages out, so the reply thread can go on adding while they
    // are inserted.
    HelpFilesNameList taken;
    std::vector<double> times;
    {
        std::lock_guard<std::mutex> g(listLock());
        taken = *list;
        HelpFilesName_Init(list);
        if (auto it = arrivals().find(list); it != arrivals().end()) {
            times = std::move(it->second);
            arrivals().erase(it);
        }
    }
    for (int i = 0; i < taken.count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const std::string label = hlc::app::errorListLabel(
            stampOf(at < times.size() ? &times[at] : nullptr), taken.items[i]);
        hlc::ui::InsertListItem(page, listBox, -1, label, static_cast<double>(i));
    }
    const int shown = taken.count;
    HelpFilesName_Free(&taken);

    std::lock_guard<std::mutex> g(listLock());
    // Messages added since the take keep the status blue: they wait for the
    // next showing.
    showWaiting(list->count);
    return shown;
}

namespace hlc::app {

std::string plainExplanation(std::string_view message) {
    // "500,<kind>-Read=<r>;Write=<w>", with or without its line end.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.remove_suffix(1);
    constexpr std::string_view prefix = "500,";
    if (message.substr(0, prefix.size()) != prefix) return {};
    message.remove_prefix(prefix.size());
    const auto dash = message.find("-Read=");
    const auto semicolon = message.find(";Write=");
    if (dash == std::string_view::npos || semicolon == std::string_view::npos || semicolon < dash)
        return {};
    const std::string_view kind = message.substr(0, dash);
    const std::string_view read = message.substr(dash + 6, semicolon - dash - 6);
    const std::string_view write = message.substr(semicolon + 7);
    if (kind.size() != 1 || !allDigits(kind) || !allDigits(read) || !allDigits(write)) return {};
    const auto k = static_cast<std::size_t>(kind[0] - '0');
    return k < std::size(kRingFaults) ? kRingFaults[k] : std::string{};
}

std::string errorListLabel(const std::string& stamp, const std::string& message) {
    const std::string explanation = plainExplanation(message);
    if (explanation.empty()) return stamp + message;
    const bool lineEnd = !message.empty() && message.back() == '\n';
    return stamp + message + (lineEnd ? "\u2014 " : " \u2014 ") + explanation;
}

void installErrorList() {
    link::setErrorListHooks([](const char* text) { Error_AddError(&ErrorNet, text); },
                            [] { Error_ShowDialog(&ErrorNet); });
}

}  // namespace hlc::app
