/*
 * Keeps one page slot and one pop-up record for the main panel. MenuStruct_LoadUIDialog opens a
 * page only while MainWork.page.panel is 0 and binds it to MainWork through the page owner in
 * MenuWorking. closePage ends it, reached from the panel's close event, the EXIT_PAGE handler,
 * MenuStruct_CloseComit or MenuStruct_GenerateButonClose. Pop-ups go through the single WorkDialog
 * record: PoUpDialog_InitLoad marks it in use and PoUpDialog_FreeOne frees it only for the same
 * panel. MenuStruct_INIT_POINTERS fills MenuWorking's members before the menu bar is set up
 * through them.
 */
#include "app/pages.h"

#include "app/menus.h"
#include "platform/ui.h"
#include "scan/scan.h"

namespace ui = hlc::ui;

MenuStructWorking MenuWorking;
WorkDialogRecord WorkDialog;

namespace {

// Unbinds the open page and discards its panel.
void closePage() {
    const int page = MainWork.page.panel;
    if (page == 0) return;
    // The scan page's set-up is offered again next time, also after a restart.
    hlc::scan::keepSetUp(page);
    // Unbinding comes before the discard so MainWork never refers to a discarded panel; clearing
    // exitControl makes MenuStruct_GenerateButonClose do nothing until the next page.
    MainWorking_CloseOtherPanel(&MainWork);
    MenuWorking.page.exitControl = 0;
    ui::setPanelRole("page", 0);
    ui::DiscardPanel(page);
}

// The "EXIT_PAGE" close handler binding installs with the page owner as data.
int exitPage(int, int, int event, void*, int, int) {
    if (event == ui::EVENT_COMMIT) closePage();
    return 0;
}

}  // namespace

void MenuStruct_INIT_POINTERS() {
    MenuWorking.menuBar = 0;
    MenuWorking.focusExemption = 0;
    MenuWorking.mainPanel = 0;
    MenuWorking.Init = &MenuStruct_Init;
    MenuWorking.LoadUIDialog = &MenuStruct_LoadUIDialog;
    MenuWorking.CloseComit = &MenuStruct_CloseComit;
    MenuWorking.LoadNewDialog = &MenuStruct_LoadNewDialog;
    MenuWorking.AppExecute = &MenuStruct_AppExecute;
    // Every page owner starts with exitPage as its close handler and no exit control.
    MenuWorking.page = PageOwner{&exitPage, 0};
}

int MenuStruct_OpenPage() {
    return MainWork.page.panel;
}

int MenuStruct_LoadUIDialog(MenuStructWorking* object, const char* file, int mode) {
    MenuStructWorking* menu = object ? object : &MenuWorking;
    if (!file || MainWork.page.panel != 0) return 0;  // one page at a time
    // A child page gets the main panel as parent, a top-level page none (0).
    const int parent = mode == hlc::app::kPageChild ? menu->mainPanel : 0;
    const int page = ui::LoadPanel(parent, file, 1);
    if (page < 0) return 0;
    ui::DisplayPanel(page);
    ui::InstallPanelCallback(page, &MenuStruct_panelClose, menu);
    // A close handler already in the owner is kept.
    if (!menu->page.closeHandler) menu->page.closeHandler = &exitPage;
    MainWorking_InitOtherPanel(&MainWork, &menu->page, page);
    ui::setPanelRole("page", page);
    // The page's command lines go out with the next poll cycle.
    MainWork.page.changed.store(1);
    ui::SetActivePanel(page);
    return 1;
}

int MenuStruct_panelClose(int panel, int event, void* data, int, int) {
    auto* menu = static_cast<MenuStructWorking*>(data);
    if (!menu) menu = &MenuWorking;
    if (event == ui::EVENT_CLOSE) {
        // A close event from a panel that is not the current page only discards that panel.
        if (MainWork.page.panel == panel) {
            closePage();
        } else {
            ui::DiscardPanel(panel);
        }
    } else if (event == ui::EVENT_LOST_FOCUS) {
        // Without the exemption, a page losing focus takes it back at once.
        if (!menu->focusExemption) ui::SetActivePanel(panel);
    }
    return 0;
}

int MenuStruct_CloseComit(int, int, int event, void*, int, int) {
    if (event == ui::EVENT_COMMIT) closePage();
    return 0;
}

void MenuStruct_GenerateButonClose() {
    const int page = MainWork.page.panel;
    const int control = MenuWorking.page.exitControl;
    if (page == 0 || control == 0) return;
    // Runs the exit control's callback as if the user committed it.
    ui::CallCtrlCallback(page, control, ui::EVENT_COMMIT, 0, 0);
}

// ------------------------------------------------------------ pop-ups

void INIT_PopUpDialog_PoUpStruct() {
    WorkDialog.panel = 0;
    WorkDialog.inUse = 0;
    MainWorking_ResetRecord(&WorkDialog.record);
}

int PoUpDialog_InitLoad(const char* file, int parentPanel) {
    // One record: a second pop-up while one is open is refused.
    if (!file || WorkDialog.inUse) return 0;
    const int panel = ui::LoadPanel(parentPanel, file, 1);
    if (panel < 0) return 0;
    WorkDialog.inUse = 1;
    WorkDialog.record.owner = &MainWork;
    WorkDialog.panel = panel;
    WorkDialog.record.panel = panel;
    MainWorking_InitAllControls(&WorkDialog.record, panel, nullptr);
    ui::InstallPopup(panel);
    return 1;
}

int PoUpDialog_FreeOne(int panel, int, int event, void*, int, int) {
    if (event != ui::EVENT_COMMIT) return 0;
    // Events other than commit, and panels other than the record's own, change nothing.
    if (!WorkDialog.inUse || WorkDialog.panel != panel) return 0;
    WorkDialog.inUse = 0;
    WorkDialog.panel = 0;
    WorkDialog.record.panel = 0;
    // Bindings are cleared before the pop-up is removed and its panel discarded.
    MainWorking_ClearJustBound(&MainWork, &WorkDialog.record);
    ui::RemovePopup(panel);
    ui::DiscardPanel(panel);
    return 0;
}
