#pragma once
// Pages and pop-ups: one secondary panel at a time, bound to the control
// engine like the main panel (its page record), and one modal pop-up bound
// into a record of its own. The menu bar's items open pages through
// MenuStruct_LoadUIDialog; other modules open the error list and the debug
// window the same way.
//
// Threading rule: everything here runs on the main thread. The scan thread
// reaches MenuStruct_GenerateButonClose through a deferred call.
#include "engine/main_work.h"

struct MenuStructWorking {
    int menuBar = 0;
    int focusExemption = 0;  // the open page came from a "LOAD2_" item
    int mainPanel = 0;
    // Operation slots, in this order. The menu bar's binding fills the
    // ones it owns (Init, LoadNewDialog, AppExecute).
    int (*Init)(MenuStructWorking* object, int mainPanel, const char* file, int resource) = nullptr;
    int (*LoadUIDialog)(MenuStructWorking* object, const char* file, int mode) = nullptr;
    hlc::ui::CtrlCallbackPtr CloseComit = nullptr;
    hlc::ui::MenuCallbackPtr LoadNewDialog = nullptr;
    hlc::ui::MenuCallbackPtr AppExecute = nullptr;
    // The page owner binding reaches: the "EXIT_PAGE" close handler and the
    // control it was installed on.
    PageOwner page;
};
extern MenuStructWorking MenuWorking;

namespace hlc::app {
// Page loader modes.
inline constexpr int kPageTopLevel = 0;
inline constexpr int kPageChild = 1;
}  // namespace hlc::app

// Clears MenuWorking and fills its slots.
void MenuStruct_INIT_POINTERS();
// Opens a page (panel 1 of the file): mode 1 as a child of the main panel, 0
// as a top-level panel. Returns 1 when the page opened; 0 when one is already
// open or the file cannot be loaded (nothing reported, nothing bound).
int MenuStruct_LoadUIDialog(MenuStructWorking* object, const char* file, int mode);
// Panel callback of every page: the close box unbinds and discards it; a page
// that loses the focus takes it back unless it came from a "LOAD2_" item.
int MenuStruct_panelClose(int panel, int event, void* data, int, int);
// Close button callback (commit): unbinds and discards the open page.
int MenuStruct_CloseComit(int panel, int control, int event, void* data, int, int);
// Closes the open page from code, through its "EXIT_PAGE" control.
void MenuStruct_GenerateButonClose();
// The page that is open, 0 when none.
int MenuStruct_OpenPage();

// The pop-up record.
struct WorkDialogRecord {
    int panel = 0;
    int inUse = 0;
    PanelWork record;
};
extern WorkDialogRecord WorkDialog;

void INIT_PopUpDialog_PoUpStruct();
// Opens panel 1 of the file as a modal pop-up over the parent panel and binds
// it. Returns 1; 0 when a pop-up is already open or the file cannot be loaded.
int PoUpDialog_InitLoad(const char* file, int parentPanel);
// "EXIT_DIALOG" callback (commit): closes the pop-up the event came from.
int PoUpDialog_FreeOne(int panel, int control, int event, void* data, int, int);
