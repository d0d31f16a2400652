#pragma once
// The menu bar of a panel window, drawn from the model's menu bar snapshot.
//
// Threading rule: GUI thread only.
#include <QPointer>
#include <functional>
#include <map>

#include "platform/ui.h"

class QAction;
class QMainWindow;
class QMenu;
class QObject;

namespace hlc::ui {

class WindowMenus {
public:
    // Shows menu bar `menuBar` of the model on the window (0, or a bar that
    // is gone, shows none). `chosen` runs when the user picks an item;
    // replaced menus go through `dispose` (one may be open, its action
    // running). Returns true when the bar's height changed.
    bool render(QMainWindow* window, int menuBar, const std::function<void(QObject*)>& dispose,
                const std::function<void(int menuBar, int item)>& chosen);
    // The bar shown, 0 for none.
    int menuBar() const { return menuBar_; }

private:
    int menuBar_ = 0;
    MenuBarSnapshot menus_;
    std::map<int, QPointer<QAction>> actions_;
    std::map<int, QPointer<QMenu>> menuWidgets_;
};

}  // namespace hlc::ui
