#include "app/error_list.h"

#include <mutex>

#include "app/pages.h"
#include "engine/main_work.h"
#include "link/handover.h"
#include "link/port_combo.h"
#include "platform/log.h"
#include "platform/ui.h"

HelpFilesNameList ErrorNet;

namespace {

// One lock for every error list: the reply thread adds while the main thread
// shows.
std::mutex& listLock() {
    static std::mutex m;
    return m;
}

// Caller holds listLock(). Messages only add blue to a working connection;
// otherwise the status goes on saying what the port is.
void showWaiting(bool waiting) {
    hlc::link::showMessagesWaiting(&PortComboWork, waiting);
}

}  // namespace

void ERROR_INIT(HelpFilesNameList* list) {
    if (list == nullptr) return;
    std::lock_guard<std::mutex> g(listLock());
    HelpFilesName_Free(list);
}

int Error_AddError(HelpFilesNameList* list, const char* message) {
    if (list == nullptr || message == nullptr) return -1;
    std::lock_guard<std::mutex> g(listLock());
    if (list->items == nullptr &&
        HelpFilesName_initTotalFiles(list, hlc::app::kErrorListFirstRoom) != 1)
        return -1;
    const int index = HelpFilesName_AddFile(list, message, 1);
    if (index < 0) return -1;
    showWaiting(true);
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
    {
        std::lock_guard<std::mutex> g(listLock());
        taken = *list;
        HelpFilesName_Init(list);
    }
    for (int i = 0; i < taken.count; ++i)
        hlc::ui::InsertListItem(page, listBox, -1, taken.items[i], static_cast<double>(i));
    const int shown = taken.count;
    HelpFilesName_Free(&taken);

    std::lock_guard<std::mutex> g(listLock());
    // A message added since the take already asked for blue: keep it so, it
    // waits for the next showing.
    if (list->count == 0) showWaiting(false);
    return shown;
}

namespace hlc::app {

void installErrorList() {
    link::setErrorListHooks([](const char* text) { Error_AddError(&ErrorNet, text); },
                            [] { Error_ShowDialog(&ErrorNet); });
}

}  // namespace hlc::app
