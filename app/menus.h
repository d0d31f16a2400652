#pragma once
// The main panel's menu bar: its items are bound by the prefixes of their
// constant names to pages, module menu handlers, external actions (web site,
// firmware updater, manuals), the error list and the end of the program.
// An item with nothing to do in this build is dimmed, never left inert.
//
// Threading rule: main thread only.
#include <functional>
#include <string>

#include "app/pages.h"
#include "common/config.h"

namespace hlc::app {

// Settings of the external actions (section "LINKS"); relative paths are
// taken from the program's folder.
inline constexpr const char* kSectionLinks = "LINKS";
inline constexpr common::TextSetting kWebSite{kSectionLinks, "WebSite", ""};
inline constexpr common::TextSetting kFirmwareUpdater{kSectionLinks, "FirmwareUpdater",
                                                      "Firmware/FrimwareUpdate.exe"};
inline constexpr common::TextSetting kSoftwareManual{kSectionLinks, "SoftwareManual",
                                                     "Software-User-Manual.pdf"};
inline constexpr common::TextSetting kHardwareManual{kSectionLinks, "HardwareManual",
                                                     "Hardware-User-Manual.pdf"};
inline constexpr common::TextSetting kUserManual{kSectionLinks, "UserManual", "User-Manual.pdf"};
// The product manual: "<folder>/<product name>-Manaul.pdf".
inline constexpr const char* kProductManualSuffix = "-Manaul.pdf";
// The message box of an action that cannot be done.
inline constexpr const char* kMissingTitle = "Not available";
// Pause between closing the port and starting the updater.
inline constexpr int kUpdaterPauseMs = 100;

// How documents and the updater are started; tests record them instead.
// Each returns 0 on success, negative on failure.
struct ExternalActions {
    std::function<int(const std::string& pathOrUrl)> open;
    std::function<int(const std::string& program)> launch;
};
void setExternalActions(ExternalActions actions);  // empty members: the defaults
// An item path relative to the program's folder made absolute.
std::string programFile(const std::string& relative);

}  // namespace hlc::app

// Stores the main panel, loads the menu bar and binds its items. Returns 1.
int MenuStruct_Init(MenuStructWorking* object, int mainPanel, const char* file, int resource);
// "LOAD_", "LOAD0_", "LOAD2_" items: the page named by the rest of the name.
void MenuStruct_LoadNewDialog(int menuBar, int item, void* object, int panel);
// A module's menu handler (callback data) with the item's name; its result
// sets (1) or clears (0) the item's check mark, any other leaves it.
using MenuHandler = int (*)(int menuBar, const char* itemName);
void MenuStruct_LoadOtherClass(int menuBar, int item, void* handler, int panel);
// "EXEC_" items: web site, firmware updater, manuals.
void MenuStruct_AppExecute(int menuBar, int item, void* object, int panel);
// "EROR_FIRM": the error list.
void MenuStruct_Errors(int menuBar, int item, void* object, int panel);
// "EXIT_ALL": ends the event loop (start-up then saves and shuts down).
void MenuStruct_CloseProgram(int menuBar, int item, void* object, int panel);
