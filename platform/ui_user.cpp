// User actions: what front-ends and the automation driver call when a user
// operates a control, a key, a menu item or a panel's close box.
#include <cmath>
#include <cstdlib>
#include <functional>

#include "platform/frontend.h"
#include "platform/ui.h"
#include "platform/ui_internal.h"

namespace hlc::ui {

using namespace detail;

// ------------------------------------------------------------- user actions
namespace {
// A user can only operate what is there to operate. Returns 0 or UIE_Refused.
int checkOperable(Model& m, int panel, int control, int& err) {
    // When the panel or control is missing, findCtrl leaves its error code in err and that code is
    // returned, so the panel lookup below can rely on the panel existing.
    Control* c = findCtrl(m, panel, control, err);
    if (!c) return err;
    Panel* p = findPanel(m, panel);
    // Indicators, hidden or dimmed controls and controls on a dimmed panel are refused even though
    // they exist.
    if (c->dimmed || !c->visible || c->indicator || p->dimmed) return UIE_Refused;
    // While a popup is up, only it (and its children) take input.
    if (!m.popups.empty()) {
        int top = m.popups.back();
        // Climbs from the control's panel through its parents until the topmost popup or 0. With
        // popup 7 up, a control on panel 9 whose parent is 7 passes; one on panel 3 with parent 0
        // ends at 0 and is refused.
        int walk = panel;
        while (walk && walk != top) {
            Panel* w = findPanel(m, walk);
            walk = w ? w->parent : 0;
        }
        if (walk != top) return UIE_Refused;
    }
    return 0;
}

// Accepts only text that strtod consumes to the very end, so "12abc" and "" fail; a NaN result is
// refused as well.
bool parseNumber(const std::string& text, double& v) {
    if (text.empty()) return false;
    char* end = nullptr;
    v = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && !std::isnan(v);
}
}  // namespace

int userSetValue(int panel, int control, const std::string& valueText) {
    {
        // The model is changed inside this block; the block ends the Transaction before the commit
        // callback below runs.
        Transaction t;
        Model& m = t.model();
        int err;
        int r = checkOperable(m, panel, control, err);
        if (r < 0) return r;
        Control& c = *findCtrl(m, panel, control, err);
        if (isTextKind(c.kind)) {
            r = setTextLocked(c, valueText);
        } else if (isListKind(c.kind)) {
            // A user picks an item: by its value, else by its label.
            r = c.type == DataType::String ? setListValueLocked(c, 0, &valueText)
                                           : setListValueLocked(c, 0, &valueText);
            // When setting by value fails, the first item whose label equals the text is chosen
            // instead; with no such item the error from setListValueLocked stands.
            if (r < 0) {
                for (std::size_t i = 0; i < c.items.size(); ++i)
                    if (c.items[i].label == valueText) {
                        c.index = static_cast<int>(i);
                        r = 0;
                        break;
                    }
            }
        } else if (isNumberKind(c.kind)) {
            double v;
            if (!parseNumber(valueText, v)) return UIE_InvalidValue;
            r = setNumberLocked(c, v);
        } else {
            r = UIE_InvalidControlType;
        }
        if (r < 0) return r;
        t.add(Change::CtrlValue, panel, control);
    }
    CallCtrlCallback(panel, control, EVENT_COMMIT, 0, 0);
    return 0;
}

namespace {

// Selects item `index` of a list control the user may operate; the kinds
// the caller accepts decide. 0 or an error.
int selectItem(int panel, int control, int index, bool (*kindAccepted)(CtrlKind)) {
    Transaction t;
    Model& m = t.model();
    int err;
    int r = checkOperable(m, panel, control, err);
    if (r < 0) return r;
    Control& c = *findCtrl(m, panel, control, err);
    if (!kindAccepted(c.kind)) return UIE_InvalidControlType;
    // index counts from 0 over the list's items: a list of 3 items accepts 0 to 2.
    if (index < 0 || index >= static_cast<int>(c.items.size())) return UIE_InvalidValue;
    c.index = index;
    t.add(Change::CtrlValue, panel, control);
    return 0;
}

}  // namespace

int userSetIndex(int panel, int control, int index) {
    const int r = selectItem(panel, control, index, [](CtrlKind k) { return isListKind(k); });
    if (r < 0) return r;
    CallCtrlCallback(panel, control, EVENT_COMMIT, 0, 0);
    return 0;
}

int userBrowseIndex(int panel, int control, int index) {
    const int r = selectItem(panel, control, index, [](CtrlKind k) { return k == CtrlKind::Ring; });
    if (r < 0) return r;
    // Only rings can be browsed. A nonzero return from the EVENT_VAL_CHANGED callback suppresses
    // EVENT_COMMIT, and the call still reports success.
    if (CallCtrlCallback(panel, control, EVENT_VAL_CHANGED, 0, 0) != 0) return 0;
    CallCtrlCallback(panel, control, EVENT_COMMIT, 0, 0);
    return 0;
}

int userPress(int panel, int control) {
    {
        Transaction t;
        Model& m = t.model();
        int err;
        int r = checkOperable(m, panel, control, err);
        if (r < 0) return r;
        Control& c = *findCtrl(m, panel, control, err);
        if (isBinaryKind(c.kind)) {
            // A binary control flips between its two values; any value other than onValue counts
            // as off, so with on 1 and off 0 a value of 0.5 becomes 1.
            c.number = (c.number == c.onValue) ? c.offValue : c.onValue;
            t.add(Change::CtrlValue, panel, control);
        } else if (c.kind != CtrlKind::CommandButton) {
            return UIE_InvalidControlType;
        }
    }
    // Command buttons keep no value and reach here with nothing recorded, yet still get
    // EVENT_COMMIT.
    CallCtrlCallback(panel, control, EVENT_COMMIT, 0, 0);
    return 0;
}

namespace {

std::mutex gQuitKeyMutex;
std::function<void()> gQuitKeyHandler;

}  // namespace

void setQuitKeyHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> g(gQuitKeyMutex);
    gQuitKeyHandler = std::move(handler);
}

int userKey(int panel, int control, int key) {
    if (!panelExists(panel)) return UIE_InvalidPanel;
    if (control != 0 && !ctrlExists(panel, control)) return UIE_InvalidControl;
    // The panel's shortcut keys act first, as a window's accelerators do.
    int target = 0;
    // Takes the first control whose ShortcutKey attribute is nonzero and equals key; controls
    // whose attribute cannot be read are passed over.
    for (int id : ctrlIds(panel)) {
        int k = 0;
        if (GetCtrlAttribute(panel, id, Attr::ShortcutKey, k) >= 0 && k != 0 && k == key) {
            target = id;
            break;
        }
    }
    // The given control sees the raw key press before the shortcut acts; its callback's return
    // value is not consulted.
    if (control != 0) CallCtrlCallback(panel, control, EVENT_KEYPRESS, key, 0);
    if (target) {
        CtrlSnapshot s;
        if (snapshotCtrl(panel, target, s) &&
            (s.kind == CtrlKind::CommandButton || isBinaryKind(s.kind)))
            return userPress(panel, target);
        CallCtrlCallback(panel, target, EVENT_COMMIT, 0, 0);
    } else if (key == kQuitKey) {
        std::function<void()> quit;
        {
            std::lock_guard<std::mutex> g(gQuitKeyMutex);
            // The handler is copied under the lock and called after it is released, so the handler
            // may itself call setQuitKeyHandler without deadlocking on the mutex.
            quit = gQuitKeyHandler;
        }
        if (quit)
            quit();
        else
            QuitUserInterface(0);
    }
    return 0;
}

int userLostFocus(int panel, int control) {
    if (!ctrlExists(panel, control)) return UIE_InvalidControl;
    CallCtrlCallback(panel, control, EVENT_LOST_FOCUS, 0, 0);
    return 0;
}

int userChooseMenuItem(int menuBar, int item) {
    MenuCallbackPtr fn = nullptr;
    void* data = nullptr;
    int panel = 0;
    int r = withMenuBar(menuBar, false, [&](MenuBar& b) {
        MenuItem* i = b.findItem(item);
        if (!i) return UIE_InvalidMenu;
        if (i->separator || i->dimmed) return UIE_Refused;
        // An item is also refused when a dimmed menu of the bar holds an item with this id.
        for (auto& m : b.menus)
            for (auto& it : m.items)
                if (it.id == item && m.dimmed) return UIE_Refused;
        fn = i->callback;
        data = i->callbackData;
        panel = b.panel;
        return 0;
    });
    if (r < 0) return r;
    // The callback and its data are copied out inside withMenuBar and called after it returns; an
    // item without a callback is accepted silently.
    if (fn) fn(menuBar, item, data, panel);
    return 0;
}

int userClosePanel(int panel) {
    if (!panelExists(panel)) return UIE_InvalidPanel;
    // Only the panel's callback is told; the panel itself is not closed here.
    CallPanelCallback(panel, EVENT_CLOSE, 0, 0);
    return 0;
}

int userPanelLostFocus(int panel) {
    if (!panelExists(panel)) return UIE_InvalidPanel;
    CallPanelCallback(panel, EVENT_LOST_FOCUS, 0, 0);
    return 0;
}

}  // namespace hlc::ui
