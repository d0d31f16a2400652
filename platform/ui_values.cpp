// Panel model: control values and callbacks.
#include <string>

#include "platform/ui.h"
#include "platform/ui_internal.h"

namespace hlc::ui {

using namespace detail;

int SetCtrlVal(int panel, int control, double value) {
    return withCtrl(panel, control, Change::CtrlValue,
                    [&](Control& c, Panel&) { return setNumberLocked(c, value); });
}
int SetCtrlVal(int panel, int control, int value) {
    // Integers go through the double overload, so they follow its rules for each control kind.
    return SetCtrlVal(panel, control, static_cast<double>(value));
}
int SetCtrlVal(int panel, int control, const std::string& value) {
    return withCtrl(panel, control, Change::CtrlValue,
                    [&](Control& c, Panel&) { return setTextLocked(c, value); });
}
int SetCtrlVal(int panel, int control, const char* value) {
    // A null pointer is stored as an empty string.
    return SetCtrlVal(panel, control, std::string(value ? value : ""));
}

int GetCtrlVal(int panel, int control, double& value) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        // For a list the value is the number of the selected item; a string-typed list is refused,
        // and an index outside the items reads as 0.
        if (isListKind(c.kind)) {
            if (c.type == DataType::String) return UIE_InvalidValue;
            value = (c.index >= 0 && c.index < static_cast<int>(c.items.size()))
                        ? c.items[c.index].number
                        : 0.0;
            return 0;
        }
        if (!isNumberKind(c.kind))
            return isTextKind(c.kind) ? UIE_InvalidValue : UIE_InvalidControlType;
        value = c.number;
        return 0;
    });
}
int GetCtrlVal(int panel, int control, int& value) {
    double d = 0;
    int r = GetCtrlVal(panel, control, d);
    // Clamped to the int range before the cast, which truncates toward zero: 3e9 reads as
    // 2147483647 and -2.7 as -2.
    if (r >= 0) value = static_cast<int>(std::clamp(d, -2147483648.0, 2147483647.0));
    return r;
}
int GetCtrlVal(int panel, int control, unsigned& value) {
    double d = 0;
    int r = GetCtrlVal(panel, control, d);
    // Worked cases: -1.0 becomes int -1 and so 4294967295, while 5e9 is capped by the min at
    // 4294967295.
    if (r >= 0) {
        // Negative values wrap as they do when an int is read into an unsigned.
        value = d < 0 ? static_cast<unsigned>(static_cast<int>(std::max(d, -2147483648.0)))
                      : static_cast<unsigned>(std::min(d, 4294967295.0));
    }
    return r;
}
int GetCtrlVal(int panel, int control, std::string& value) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        if (isListKind(c.kind)) {
            // Mirrors the numeric overload: only string-typed lists give text, and an index
            // outside the items gives "".
            if (c.type != DataType::String) return UIE_InvalidValue;
            value = (c.index >= 0 && c.index < static_cast<int>(c.items.size()))
                        ? c.items[c.index].text
                        : std::string();
            return 0;
        }
        if (!isTextKind(c.kind))
            return isNumberKind(c.kind) ? UIE_InvalidValue : UIE_InvalidControlType;
        value = c.text;
        return 0;
    });
}
int GetCtrlValStringLength(int panel, int control, int& length) {
    std::string s;
    int r = GetCtrlVal(panel, control, s);
    // The length counts the string's bytes, not characters.
    if (r >= 0) length = static_cast<int>(s.size());
    return r;
}

int DefaultCtrl(int panel, int control) {
    return withCtrl(panel, control, Change::CtrlValue, [&](Control& c, Panel&) {
        // All three defaults are restored whatever the control's kind, and the change is recorded
        // as a value change.
        c.number = c.defNumber;
        c.text = c.defText;
        c.index = c.defIndex;
        return 0;
    });
}

std::string valueText(int panel, int control) {
    std::string s;
    // A failed lookup is ignored, so a missing control yields "".
    readCtrl(panel, control, [&](Control& c, Panel&) {
        s = valueTextOf(c);
        return 0;
    });
    return s;
}

// ------------------------------------------------------------- callbacks
int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr fn, void* data) {
    // A null fn clears the callback: CallCtrlCallback then returns 0 without calling anything.
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        c.callback = fn;
        c.callbackData = data;
        return 0;
    });
}

int getCtrlCallback(int panel, int control, CtrlCallbackPtr& fn, void*& data) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        fn = c.callback;
        data = c.callbackData;
        return 0;
    });
}

int CallCtrlCallback(int panel, int control, int event, int eventData1, int eventData2) {
    CtrlCallbackPtr fn = nullptr;
    void* data = nullptr;
    // The callback and its data are copied out first and called after readCtrl has returned; the
    // callback's own return value becomes the result.
    int r = getCtrlCallback(panel, control, fn, data);
    if (r < 0) return r;
    if (!fn) return 0;
    return fn(panel, control, event, data, eventData1, eventData2);
}

int CallPanelCallback(int panel, int event, int eventData1, int eventData2) {
    PanelCallbackPtr fn = nullptr;
    void* data = nullptr;
    {
        // The Transaction is confined to this block, so it has ended before the panel callback
        // runs.
        Transaction t;
        Panel* p = findPanel(t.model(), panel);
        if (!p) return UIE_InvalidPanel;
        fn = p->callback;
        data = p->callbackData;
    }
    if (!fn) return 0;
    return fn(panel, event, data, eventData1, eventData2);
}

// ------------------------------------------------------------- observers
void setObserver(Observer observer) {
    Transaction t;
    // An empty observer is stored as null rather than as a shared empty function.
    t.model().observer = observer ? std::make_shared<Observer>(std::move(observer)) : nullptr;
}

void resetModel() {
    Transaction t;
    Model& m = t.model();
    // Panel and menu bar ids restart at 1 afterwards; the observer is left in place.
    m.panels.clear();
    m.menuBars.clear();
    m.popups.clear();
    m.roles.clear();
    m.nextPanel = 1;
    m.nextMenuBar = 1;
}

}  // namespace hlc::ui
