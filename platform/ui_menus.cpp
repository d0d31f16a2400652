// Menu bars, their menus and items.
#include "platform/ui.h"
#include "platform/ui_internal.h"

namespace hlc::ui {

using namespace detail;

// ------------------------------------------------------------- menu bars
int LoadMenuBar(int panel, const std::string& fileName, int resource) {
    // The panel file is read before the Transaction exists, so the model lock is not held during
    // file access.
    std::string path;
    PanelFileDef def;
    if (const int r = readPanelDef(fileName, path, def); r < 0) return r;
    // Only resource number 1 is accepted, and only when the file defines a menu bar. tlsLastError
    // says which number was asked for.
    if (resource != 1 || !def.menuBar) {
        tlsLastError = fileName + ": no menu bar number " + std::to_string(resource);
        return UIE_ResourceNotFound;
    }
    Transaction t;
    Model& m = t.model();
    // panel 0 skips the existence check; any other number must name a panel in the model.
    if (panel != 0 && !findPanel(m, panel)) {
        tlsLastError = fileName + ": panel " + std::to_string(panel) + " does not exist";
        return UIE_InvalidPanel;
    }
    // Whatever buildMenuBarLocked returns is passed back, and its changes go through t, which
    // reports them after the lock is released.
    return buildMenuBarLocked(m, panel, &*def.menuBar, t);
}

int NewMenuBar(int panel) {
    Transaction t;
    Model& m = t.model();
    if (panel != 0 && !findPanel(m, panel)) return UIE_InvalidPanel;
    return buildMenuBarLocked(m, panel, nullptr, t);
}

// The panel is detached only while it still refers to this bar, so a panel that now holds another
// bar keeps it. The discard is reported with the bar's recorded panel, which may be 0.
int DiscardMenuBar(int menuBar) {
    Transaction t;
    Model& m = t.model();
    auto it = m.menuBars.find(menuBar);
    if (it == m.menuBars.end()) return UIE_InvalidMenu;
    int panel = it->second->panel;
    if (Panel* p = findPanel(m, panel); p && p->menuBar == menuBar) p->menuBar = 0;
    m.menuBars.erase(it);
    t.add(Change::MenuBarDiscarded, panel, 0, -1, menuBar);
    return 0;
}

// Gives the panel's menu bar handle, which is 0 after its bar was discarded, or UIE_InvalidPanel.
int GetPanelMenuBar(int panel) {
    Transaction t;
    Panel* p = findPanel(t.model(), panel);
    return p ? p->menuBar : UIE_InvalidPanel;
}

// Menus and items take their ids from the bar's one nextId counter, and the result is the new
// menu's id. The attribute functions look an id up as an item first, then as a menu.
int NewMenu(int menuBar, const std::string& constantName, const std::string& title) {
    return withMenuBar(menuBar, true, [&](MenuBar& b) {
        Menu menu;
        menu.id = b.nextId++;
        menu.name = constantName;
        menu.title = title;
        b.menus.push_back(std::move(menu));
        return b.menus.back().id;
    });
}

// UIE_InvalidMenu when menu is not a menu of this bar, including when it is an item's id.
int NewMenuItem(int menuBar, int menu, const std::string& constantName, const std::string& text,
                bool separator) {
    return withMenuBar(menuBar, true, [&](MenuBar& b) {
        Menu* mn = b.findMenu(menu);
        if (!mn) return UIE_InvalidMenu;
        MenuItem it;
        it.id = b.nextId++;
        it.name = constantName;
        it.text = text;
        it.separator = separator;
        mn->items.push_back(std::move(it));
        return mn->items.back().id;
    });
}

// Ids in menu order. The status from withMenuBar is dropped, so a missing bar gives an empty
// vector; false means nothing is reported.
std::vector<int> menuIds(int menuBar) {
    std::vector<int> v;
    withMenuBar(menuBar, false, [&](MenuBar& b) {
        for (auto& m : b.menus) v.push_back(m.id);
        return 0;
    });
    return v;
}

std::vector<int> menuItemIds(int menuBar, int menu) {
    std::vector<int> v;
    withMenuBar(menuBar, false, [&](MenuBar& b) {
        if (Menu* m = b.findMenu(menu))
            for (auto& i : m->items) v.push_back(i.id);
        return 0;
    });
    return v;
}

// Finds the first menu or item with that constant name, checking each menu before its own items.
// The !found guards keep the first match while the loops run on. 0 means no match or no such bar.
int menuItemFromName(int menuBar, const std::string& constantName) {
    int found = 0;
    withMenuBar(menuBar, false, [&](MenuBar& b) {
        for (auto& m : b.menus) {
            if (!found && m.name == constantName) found = m.id;
            for (auto& i : m.items)
                if (!found && i.name == constantName) found = i.id;
        }
        return 0;
    });
    return found;
}

// Items have Checked and Dimmed; menus have only Dimmed. Any other attribute gives
// UIE_InvalidAttribute, and an id that is neither gives UIE_InvalidMenu. value is 0 or 1.
int GetMenuBarAttribute(int menuBar, int id, Attr attr, int& value) {
    return withMenuBar(menuBar, false, [&](MenuBar& b) {
        if (MenuItem* i = b.findItem(id)) {
            if (attr == Attr::Checked)
                value = i->checked;
            else if (attr == Attr::Dimmed)
                value = i->dimmed;
            else
                return UIE_InvalidAttribute;
            return 0;
        }
        if (Menu* m = b.findMenu(id)) {
            if (attr != Attr::Dimmed) return UIE_InvalidAttribute;
            value = m->dimmed;
            return 0;
        }
        return UIE_InvalidMenu;
    });
}

int GetMenuBarAttribute(int menuBar, int id, Attr attr, std::string& value) {
    return withMenuBar(menuBar, false, [&](MenuBar& b) {
        // id 0 with ConstantName reads the bar's own name. This is checked before the lookup, so
        // it applies even if some item or menu had id 0.
        if (id == 0 && attr == Attr::ConstantName) {
            value = b.name;
            return 0;
        }
        if (MenuItem* i = b.findItem(id)) {
            if (attr == Attr::ConstantName)
                value = i->name;
            else if (attr == Attr::Label)
                value = i->text;
            else if (attr == Attr::ToolTip)
                value = i->toolTip;
            else
                return UIE_InvalidAttribute;
            return 0;
        }
        if (Menu* m = b.findMenu(id)) {
            if (attr == Attr::ConstantName)
                value = m->name;
            else if (attr == Attr::Label)
                value = m->title;
            else
                return UIE_InvalidAttribute;
            return 0;
        }
        return UIE_InvalidMenu;
    });
}

// Any nonzero value sets the flag. withMenuBar reports MenuBarChanged only when the result is 0 or
// more.
int SetMenuBarAttribute(int menuBar, int id, Attr attr, int value) {
    return withMenuBar(menuBar, true, [&](MenuBar& b) {
        if (MenuItem* i = b.findItem(id)) {
            if (attr == Attr::Checked)
                i->checked = value != 0;
            else if (attr == Attr::Dimmed)
                i->dimmed = value != 0;
            else
                return UIE_InvalidAttribute;
            return 0;
        }
        if (Menu* m = b.findMenu(id)) {
            if (attr != Attr::Dimmed) return UIE_InvalidAttribute;
            m->dimmed = value != 0;
            return 0;
        }
        return UIE_InvalidMenu;
    });
}

// Items take Label and ToolTip; menus take only Label, stored as their title. Constant names
// cannot be set here.
int SetMenuBarAttribute(int menuBar, int id, Attr attr, const std::string& value) {
    return withMenuBar(menuBar, true, [&](MenuBar& b) {
        if (MenuItem* i = b.findItem(id)) {
            if (attr == Attr::Label)
                i->text = value;
            else if (attr == Attr::ToolTip)
                i->toolTip = value;
            else
                return UIE_InvalidAttribute;
            return 0;
        }
        if (Menu* m = b.findMenu(id)) {
            if (attr != Attr::Label) return UIE_InvalidAttribute;
            m->title = value;
            return 0;
        }
        return UIE_InvalidMenu;
    });
}

// Passes false, so installing a callback reports no MenuBarChanged.
int InstallMenuCallback(int menuBar, int item, MenuCallbackPtr fn, void* data) {
    return withMenuBar(menuBar, false, [&](MenuBar& b) {
        MenuItem* i = b.findItem(item);
        if (!i) return UIE_InvalidMenu;
        i->callback = fn;
        i->callbackData = data;
        return 0;
    });
}

// Also false when the bar or the item does not exist.
bool isSeparator(int menuBar, int item) {
    bool sep = false;
    withMenuBar(menuBar, false, [&](MenuBar& b) {
        if (MenuItem* i = b.findItem(item)) sep = i->separator;
        return 0;
    });
    return sep;
}

}  // namespace hlc::ui
