/*
 * Keeps a panel window's Qt menu bar in line with the model's menu bar snapshot.
 * WindowMenus::render compares the new snapshot with the one it last drew: when the menus and
 * items match, it updates check marks, dimming and tooltips in place; otherwise it clears the bar
 * and builds every menu and action again. Menus and actions are kept by model id in QPointer maps,
 * so one destroyed elsewhere reads as null. Picked items reach the caller through the `chosen`
 * callback as bar and item ids.
 */
#include "platform/qt/menu_bars.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "platform/qt/qt_text.h"
#include "platform/qt/window_placement.h"

namespace hlc::ui {

namespace {

// Check marks, dimming and tooltips are left out of the comparison: those alone changing need no
// rebuild.
bool sameMenuStructure(const MenuBarSnapshot& a, const MenuBarSnapshot& b) {
    if (a.menus.size() != b.menus.size()) return false;
    for (std::size_t i = 0; i < a.menus.size(); ++i) {
        const MenuSnapshot& x = a.menus[i];
        const MenuSnapshot& y = b.menus[i];
        if (x.id != y.id || x.title != y.title || x.items.size() != y.items.size()) return false;
        for (std::size_t j = 0; j < x.items.size(); ++j) {
            const MenuItemSnapshot& p = x.items[j];
            const MenuItemSnapshot& q = y.items[j];
            if (p.id != q.id || p.text != q.text || p.separator != q.separator) return false;
        }
    }
    return true;
}

}  // namespace

bool WindowMenus::render(QMainWindow* window, int menuBar,
                         const std::function<void(QObject*)>& dispose,
                         const std::function<void(int, int)>& chosen) {
    // Measured first so the return value can report a change of the bar's height.
    const int before = menuHeight(window);
    MenuBarSnapshot mb;
    // Id 0 or a failed snapshot both take the no-bar branch below.
    const bool exists = menuBar > 0 && snapshotMenuBar(menuBar, mb);
    // The window keeps one QMenuBar for good; only its menus come and go
    // (a menu may be open, its action running, while the bar changes).
    auto* bar = qobject_cast<QMenuBar*>(window->menuWidget());
    // Menus go through `dispose` and are not deleted here, since one may be open with its action
    // running.
    auto clearMenus = [&] {
        if (bar) bar->clear();
        for (auto& [id, menu] : menuWidgets_) dispose(menu);
        menuWidgets_.clear();
        actions_.clear();
    };
    if (!exists) {
        clearMenus();
        if (bar) bar->hide();
        menuBar_ = 0;
        menus_ = {};
    } else if (menuBar_ == menuBar && bar && !bar->isHidden() && sameMenuStructure(menus_, mb)) {
        // Only check marks and dimming changed: keep the menus (one may be open).
        for (const MenuSnapshot& m : mb.menus) {
            // operator[] gives a null QPointer for an id never drawn or a menu already destroyed,
            // so those are skipped.
            if (QMenu* w = menuWidgets_[m.id]) w->setEnabled(!m.dimmed);
            for (const MenuItemSnapshot& item : m.items) {
                QAction* a = actions_[item.id];
                if (!a) continue;
                // An item is checkable only while checked, so an unchecked item shows no check
                // box.
                a->setCheckable(item.checked);
                a->setChecked(item.checked);
                a->setEnabled(!item.dimmed);
                std::string tip;
                if (GetMenuBarAttribute(menuBar, item.id, Attr::ToolTip, tip) == 0)
                    a->setToolTip(QString::fromStdString(tip));
            }
        }
        menus_ = mb;
    } else {
        // The bar is made only once; later rebuilds reuse it.
        if (!bar) {
            bar = new QMenuBar;
            window->setMenuBar(bar);
        }
        clearMenus();
        bar->setObjectName(QString::fromStdString(mb.name));
        for (const MenuSnapshot& m : mb.menus) {
            auto* menu = new QMenu(menuText(m.title), bar);
            bar->addMenu(menu);
            menu->setObjectName(QString::fromStdString(m.name));
            menu->setEnabled(!m.dimmed);
            menuWidgets_[m.id] = menu;
            for (const MenuItemSnapshot& item : m.items) {
                if (item.separator) {
                    menu->addSeparator();
                    continue;
                }
                QAction* a = menu->addAction(menuText(item.text));
                a->setObjectName(QString::fromStdString(item.name));
                std::string tip;
                if (GetMenuBarAttribute(menuBar, item.id, Attr::ToolTip, tip) == 0 &&
                    !tip.empty()) {
                    a->setToolTip(QString::fromStdString(tip));
                    menu->setToolTipsVisible(true);
                }
                a->setCheckable(item.checked);
                a->setChecked(item.checked);
                a->setEnabled(!item.dimmed);
                // The id and `chosen` are copied into the lambda because the snapshot and the
                // reference parameter do not outlive this call.
                const int itemId = item.id;
                QObject::connect(a, &QAction::triggered, a,
                                 [chosen, menuBar, itemId] { chosen(menuBar, itemId); });
                actions_[item.id] = a;
            }
        }
        bar->show();
        menuBar_ = menuBar;
        menus_ = mb;
    }
    return menuHeight(window) != before;
}

}  // namespace hlc::ui
