// The menu bar: items bound by their names' prefixes.
#include "app/menus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/error_list.h"
#include "engine/main_work.h"
#include "link/port_combo.h"
#include "link/port_work.h"
#include "map/map_work.h"
#include "platform/frontend.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/threads.h"
#include "platform/ui.h"

namespace ui = hlc::ui;
using namespace hlc::app;
using namespace hlc::common;

namespace {

// Function-local static holding the optional open and launch overrides; an empty member makes each
// caller fall back to the platform's openDocument or launchProgram.
ExternalActions& actions() {
    static ExternalActions a;
    return a;
}

// True whenever stat succeeds, so an existing folder counts as well as a file.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The item's constant name; binding, page file names and the EXEC_ choice all go by this string.
std::string itemName(int menuBar, int item) {
    std::string name;
    ui::GetMenuBarAttribute(menuBar, item, ui::Attr::ConstantName, name);
    return name;
}

// The engine's menu handler, looked up when the item is chosen: the engine
// may install it after the menu bar is bound.
int engineMenuHandler(int menuBar, const char* itemName) {
    // MenuStruct_LoadOtherClass only sets or clears the check mark for 0 or 1, so 2 leaves the
    // item as it was.
    if (!MainWork.LoadFromMenu) return 2;  // nothing to do: the check mark stays
    return MainWork.LoadFromMenu(menuBar, itemName);
}

// The irradiance map's menu handler, looked up when the item is chosen.
int mapMenuHandler(int, const char* itemName) {
    if (!Grpah3DWorking.LoadFromMenu) return 2;
    return Grpah3DWorking.LoadFromMenu(itemName);
}

// The page file an item opens ("LOAD0_AboutSoft" -> "AboutSoft.uir").
std::string pageFileOf(const std::string& name) {
    // The prefix is found anywhere in the name, not only at its start. "LOAD_Scan" gives
    // "Scan.uir", "LOAD2_Help" gives "Help.uir"; a name no longer than its prefix gives ".uir".
    std::size_t from = 5;  // "LOAD_"
    if (name.find("LOAD2_") != std::string::npos || name.find("LOAD0_") != std::string::npos)
        from = 6;
    return (name.size() > from ? name.substr(from) : std::string()) + ".uir";
}

bool panelFileExists(const std::string& uir) {
    // Drops the four characters of ".uir", which pageFileOf always appends: "AboutSoft.uir" is
    // looked for as "<panels folder>/AboutSoft.json".
    const std::string stem = uir.substr(0, uir.size() - 4);
    return fileExists(ui::panelsDirectory() + "/" + stem + ".json");
}

void dim(int menuBar, int item) {
    ui::SetMenuBarAttribute(menuBar, item, ui::Attr::Dimmed, 1);
}

// Binds one item by its name's prefix. Items that would do nothing here are
// dimmed so the user sees that they are not available.
void bindItem(MenuStructWorking* menu, int bar, int item) {
    // Separators are neither bound nor dimmed.
    if (ui::isSeparator(bar, item)) return;
    const std::string name = itemName(bar, item);
    if (name.starts_with("LOAD_") || name.starts_with("LOAD0_") || name.starts_with("LOAD2_")) {
        ui::InstallMenuCallback(bar, item, &MenuStruct_LoadNewDialog, menu);
        if (!panelFileExists(pageFileOf(name))) dim(bar, item);
    } else if (name.starts_with("GR3D_")) {
        // The callback data is the handler function itself; MenuStruct_LoadOtherClass casts it
        // back to MenuHandler.
        ui::InstallMenuCallback(bar, item, &MenuStruct_LoadOtherClass,
                                reinterpret_cast<void*>(&mapMenuHandler));
        if (!Graph3D_HasMenuCommand(name.c_str())) dim(bar, item);
    } else if (name.starts_with("MAIN_")) {
        ui::InstallMenuCallback(bar, item, &MenuStruct_LoadOtherClass,
                                reinterpret_cast<void*>(&engineMenuHandler));
        // Whether the engine has a handler is judged here, when the bar is bound.
        if (!MainWork.LoadFromMenu) dim(bar, item);
    } else if (name.starts_with("EXEC_")) {
        ui::InstallMenuCallback(bar, item, &MenuStruct_AppExecute, menu);
    } else if (name.starts_with("EROR_FIRM")) {
        ui::InstallMenuCallback(bar, item, &MenuStruct_Errors, menu);
    } else if (name.starts_with("EXIT_ALL")) {
        ui::InstallMenuCallback(bar, item, &MenuStruct_CloseProgram, menu);
    } else {
        // An unknown prefix gets no callback and is dimmed.
        dim(bar, item);
    }
}

void reportMissing(const std::string& what, const std::string& path) {
    HLC_WARN("%s: %s not found", what.c_str(), path.c_str());
    ui::MessagePopup(kMissingTitle, what + " not found:\n" + path);
}

// Opens a document of the program's folder, or says it is missing.
void openDocumentOrSay(const std::string& what, const std::string& path) {
    if (!fileExists(path)) {
        reportMissing(what, path);
        return;
    }
    const auto& open = actions().open;
    // The override when one is set, otherwise the platform's opener; a negative result is reported
    // in a message box.
    const int r = open ? open(path) : hlc::platform::openDocument(path);
    if (r < 0) ui::MessagePopup(kMissingTitle, "No viewer could open " + path);
}

void openWebSite() {
    // The default address is empty, so nothing opens until the setting is given; the message names
    // section, key and configuration file.
    const std::string address = readConfig(kWebSite);
    if (address.empty()) {
        ui::MessagePopup(kMissingTitle, std::string("No web-site address is set ([") +
                                            kSectionLinks + "] " + kWebSite.key + " in " +
                                            kConfigFileName + ")");
        return;
    }
    const auto& open = actions().open;
    const int r = open ? open(address) : hlc::platform::openDocument(address);
    if (r < 0) ui::MessagePopup(kMissingTitle, "No viewer could open " + address);
}

void startFirmwareUpdate() {
    // Relative settings are taken from the configuration folder; the default is
    // "Firmware/FrimwareUpdate.exe".
    const std::string updater = programFile(readConfig(kFirmwareUpdater));
    // A missing updater leaves the connection as it was.
    if (!fileExists(updater)) {
        reportMissing("The firmware updater", updater);
        return;
    }
    // So does one that cannot be run: it would cost "I:0" and the port for
    // nothing.
    struct stat st {};
    // Must be a regular file the process may execute; a folder or a non-executable file stops here
    // before the port is touched.
    if (::stat(updater.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(updater.c_str(), X_OK) != 0) {
        HLC_WARN("firmware updater %s is not an executable file", updater.c_str());
        ui::MessagePopup(kMissingTitle,
                         "The firmware updater is not an executable file:\n" + updater);
        return;
    }
    // Sends "I:0" without waiting, closes the port, marks it red and pauses kUpdaterPauseMs (100
    // ms), so the updater starts only after the port is released.
    PortWork_Write(&PortWork, "I:0", hlc::link::kWaitNone);
    if (PortWork.Close) PortWork.Close(&PortWork);
    PortCombo_SetColorPort(&PortComboWork, hlc::link::kColorRed, 0);
    hlc::platform::sleepMs(kUpdaterPauseMs);
    const auto& launch = actions().launch;
    // launchProgram counts as started for a result above 0, mapped to 0; anything else becomes -1,
    // so both paths share the check below.
    const int r = launch ? launch(updater) : hlc::platform::launchProgram(updater, {}) > 0 ? 0 : -1;
    if (r < 0)
        ui::MessagePopup(kMissingTitle, "The firmware updater could not be started:\n" + updater);
}

// The product name comes from the configuration: it names a file of the
// program's folder, never a path.
bool confinedName(const std::string& name) {
    // Rejects either slash and ".." anywhere, so "a..b" is refused too.
    const bool plain = name.find('/') == std::string::npos &&
                       name.find('\\') == std::string::npos && name.find("..") == std::string::npos;
    if (!plain) HLC_WARN("product name \"%s\" is not a plain file name", name.c_str());
    return plain;
}

// Also what the name resolves to (a symbolic link may point elsewhere).
bool insideProgramFolder(const std::string& path) {
    std::error_code ec;
    // canonical resolves symbolic links and fails for a missing path; either failure counts as
    // outside. Only a file directly in the folder passes, not one in a subfolder.
    const auto folder = std::filesystem::canonical(configDirectory(), ec);
    if (ec) return false;
    const auto file = std::filesystem::canonical(path, ec);
    if (ec) return false;
    const bool inside = file.parent_path() == folder;
    if (!inside) HLC_WARN("product manual %s lies outside the program's folder", path.c_str());
    return inside;
}

void openProductManual() {
    // The product number is the key in the product-name section: a name "X1" leads to
    // "<configuration folder>/X1-Manaul.pdf". A name under 2 characters, one that is not plain, or
    // a manual that is missing or outside the folder falls back to the hardware manual.
    const int product = MainWork.productNumber.load();
    const std::string name =
        readConfigString(cfg::kSectionProductName, std::to_string(product), "", kStartupTextMax);
    if (name.size() >= 2 && confinedName(name)) {
        const std::string manual = configDirectory() + "/" + name + kProductManualSuffix;
        if (fileExists(manual) && insideProgramFolder(manual)) {
            openDocumentOrSay("The product manual", manual);
            return;
        }
    }
    openDocumentOrSay("The hardware manual", programFile(readConfig(kHardwareManual)));
}

}  // namespace

namespace hlc::app {

void setExternalActions(ExternalActions a) {
    // Replaces both members; an empty member restores that default.
    actions() = std::move(a);
}

std::string programFile(const std::string& relative) {
    // An absolute path is kept. Otherwise backslashes become slashes and leading slashes are
    // dropped: "\Docs\a.pdf" gives "<configuration folder>/Docs/a.pdf"; an empty path gives the
    // folder followed by "/".
    if (!relative.empty() && relative.front() == '/') return relative;
    std::string r = relative;
    for (char& c : r)
        if (c == '\\') c = '/';
    while (!r.empty() && r.front() == '/') r.erase(0, 1);
    return common::configDirectory() + "/" + r;
}

}  // namespace hlc::app

int MenuStruct_Init(MenuStructWorking* object, int mainPanel, const char* file, int resource) {
    // A null object means the global MenuWorking.
    MenuStructWorking* menu = object ? object : &MenuWorking;
    menu->mainPanel = mainPanel;
    const int bar = ui::LoadMenuBar(mainPanel, file ? file : "", resource);
    // A bar that fails to load leaves menuBar 0 and nothing bound; the result is still 1.
    if (bar <= 0) {
        menu->menuBar = 0;
        return 1;
    }
    menu->menuBar = bar;
    // Items directly in each menu, in order; items of submenus are not visited.
    for (int m : ui::menuIds(bar))
        for (int item : ui::menuItemIds(bar, m)) bindItem(menu, bar, item);
    return 1;
}

void MenuStruct_LoadNewDialog(int menuBar, int item, void* object, int) {
    auto* menu = static_cast<MenuStructWorking*>(object);
    if (!menu) menu = &MenuWorking;
    const std::string name = itemName(menuBar, item);
    // One page at a time: a dropped request leaves the open page's focus rule.
    if (MenuStruct_OpenPage() != 0) return;
    // Set only after the open-page check, so a dropped request leaves the open page's rule. A
    // "LOAD2_" page is exempt: losing focus does not pull focus back to it.
    menu->focusExemption = name.find("LOAD2_") != std::string::npos ? 1 : 0;
    // Only "LOAD0_" names open a top-level page; "LOAD2_" wins when both appear.
    const bool topLevel =
        name.find("LOAD2_") == std::string::npos && name.find("LOAD0_") != std::string::npos;
    const std::string file = pageFileOf(name);
    MenuStruct_LoadUIDialog(menu, file.c_str(), topLevel ? kPageTopLevel : kPageChild);
}

void MenuStruct_LoadOtherClass(int menuBar, int item, void* handler, int) {
    auto fn = reinterpret_cast<MenuHandler>(handler);
    if (!fn) return;
    const std::string name = itemName(menuBar, item);
    const int result = fn(menuBar, name.c_str());
    // Any other result, such as the 2 from a missing handler, leaves the check mark unchanged.
    if (result == 0 || result == 1)
        ui::SetMenuBarAttribute(menuBar, item, ui::Attr::Checked, result);
}

void MenuStruct_AppExecute(int menuBar, int item, void*, int) {
    const std::string name = itemName(menuBar, item);
    // The sixth character picks the action: "EXEC_2Update" starts the firmware updater. A shorter
    // name or an unlisted character opens the configuration folder.
    const char which = name.size() > 5 ? name[5] : '\0';
    switch (which) {
        case '1':
            openWebSite();
            break;
        case '2':
            startFirmwareUpdate();
            break;
        case '3':
            openDocumentOrSay("The software manual", programFile(readConfig(kSoftwareManual)));
            break;
        case '4':
            openProductManual();
            break;
        case '5':
            openDocumentOrSay("The user manual", programFile(readConfig(kUserManual)));
            break;
        default: {
            const auto& open = actions().open;
            const std::string dir = configDirectory();
            if ((open ? open(dir) : hlc::platform::openDocument(dir)) < 0)
                ui::MessagePopup(kMissingTitle, "No viewer could open " + dir);
            break;
        }
    }
}

void MenuStruct_Errors(int, int, void*, int) {
    // Always the program's list, whatever item or data the callback brings.
    Error_ShowDialog(&ErrorNet);
}

void MenuStruct_CloseProgram(int, int, void*, int) {
    // Ends the event loop; the callback itself saves and closes nothing.
    ui::QuitUserInterface(0);
}
