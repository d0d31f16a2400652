#pragma once
// Panel API: menu bars, their menus and items. Part of ui.h.
//
// Threading rule: as ui.h says for the whole panel API.
#include <string>
#include <vector>

#include "platform/ui_attrs.h"

namespace hlc::ui {

// ------------------------------------------------------------ menu bars
// Loads menu bar number `resource` of a panel file onto a panel (0 = not
// shown on any panel). Returns the menu bar handle or a negative error.
int LoadMenuBar(int panel, const std::string& fileName, int resource);
int NewMenuBar(int panel);
int DiscardMenuBar(int menuBar);
int GetPanelMenuBar(int panel);
int NewMenu(int menuBar, const std::string& constantName, const std::string& title);
int NewMenuItem(int menuBar, int menu, const std::string& constantName, const std::string& text,
                bool separator = false);
std::vector<int> menuIds(int menuBar);                // menus in order
std::vector<int> menuItemIds(int menuBar, int menu);  // items in order
int menuItemFromName(int menuBar, const std::string& constantName);
int GetMenuBarAttribute(int menuBar, int id, Attr attr, int& value);
int GetMenuBarAttribute(int menuBar, int id, Attr attr, std::string& value);
int SetMenuBarAttribute(int menuBar, int id, Attr attr, int value);
int SetMenuBarAttribute(int menuBar, int id, Attr attr, const std::string& value);
// The callback runs on the main thread when the user chooses the item.
int InstallMenuCallback(int menuBar, int item, MenuCallbackPtr fn, void* data);
bool isSeparator(int menuBar, int item);

}  // namespace hlc::ui
