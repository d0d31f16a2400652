/*
 * Keeps an in-memory model of panels, their controls and menu bars behind one process-wide mutex,
 * and gives callers numeric ids to create, query and change them. Most public calls take the lock
 * and look up the panel, control or menu bar by id. They apply the change through shared helpers
 * that coerce values to each control's data type, and record what changed in a Notifier. The
 * Notifier is declared before the lock guard, so it is destroyed after the guard releases and only
 * then passes the gathered changes to the registered observer, which may call back into this API.
 * The user* functions act for a person at the interface: they refuse controls that cannot be
 * operated, update the value under the lock, then run the control's callback with the lock
 * released. Snapshots copy state out so a front end can draw without holding the lock.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/frontend.h"
#include "platform/panel_file.h"
#include "platform/paths.h"

namespace hlc::ui {
namespace {

// One entry of a list control: the label shown to the user and a value, held in number or in text
// depending on whether the owning control's data type is String.
struct Item {
    std::string label;
    double number = 0;
    std::string text;
};

// All state of one control, whatever its kind. Text kinds use text, list kinds use index into
// items, and number kinds use number; the def* fields are what DefaultCtrl copies back into those
// three.
struct Control {
    int id = 0;
    CtrlKind kind = CtrlKind::Decoration;
    DataType type = DataType::None;
    std::string name, label, callbackName, onText = "ON", offText = "OFF";
    std::string toolTip;
    double number = 0, defNumber = 0;
    std::string text, defText;
    // An index of -1 means no item is selected; ClearListCtrl sets it, and DeleteListItem sets it
    // when the list becomes empty.
    int index = -1, defIndex = -1;
    // The range starts unbounded. makeControl narrows it for binary kinds and integer data types,
    // and a panel file or SetCtrlAttribute can replace it.
    double minValue = -std::numeric_limits<double>::infinity();
    double maxValue = std::numeric_limits<double>::infinity();
    // onValue and offValue are the only two numbers a binary control holds; coerce turns anything
    // that is not exactly offValue into onValue.
    double increment = 1, onValue = 1, offValue = 0;
    // An indicator control is display-only: checkOperable refuses user input on it, though
    // SetCtrlVal still changes it.
    bool dimmed = false, visible = true, indicator = false;
    int top = 0, left = 0, width = 0, height = 0;
    int textColor = 0, backColor = -1, labelColor = 0;
    // firstVisibleLine is clamped to the line or item count whenever it is set, and whenever text
    // is replaced through setTextLocked or lines are deleted.
    int shortcutKey = 0, firstVisibleLine = 0;
    // Toggle buttons' on and off colours, a slider's fill colour, digits
    // after the point of a numeric (-1: as the value needs), label shown.
    int onColor = -1, offColor = -1, fillColor = -1, precision = -1;
    bool labelVisible = true;
    std::vector<Item> items;
    // Filled from a registered callback name when the panel comes from a file, or by
    // InstallCtrlCallback; CallCtrlCallback runs it with the lock released.
    CtrlCallbackPtr callback = nullptr;
    void* callbackData = nullptr;
};

// A top-level window has parent 0, and menuBar is 0 while no bar is attached. Control ids come
// from nextCtrl, so they start at 1 within each panel and are not reused after DiscardCtrl.
struct Panel {
    int id = 0, parent = 0, menuBar = 0;
    std::string name, title, file;
    std::string windowTitle;  // from the panel file, see PanelSnapshot
    int top = 0, left = 0, width = 400, height = 300;
    bool visible = false, popup = false, scaleContents = false, dimmed = false;
    // Focus is 0 when no control has it. DiscardCtrl clears it if the focused control goes, and
    // SetPanelAttribute only accepts an existing control id or 0.
    int focus = 0;
    int nextCtrl = 1;
    // The vector's order is the panel order behind FirstCtrl, NextCtrl, ctrlIds and snapshots. New
    // controls are appended, so it follows creation order.
    std::vector<std::unique_ptr<Control>> controls;  // panel order
    PanelCallbackPtr callback = nullptr;
    void* callbackData = nullptr;

    // Linear search by id. It returns nullptr for an unknown id, including 0, because no control
    // is given id 0.
    Control* find(int id) {
        for (auto& c : controls)
            if (c->id == id) return c.get();
        return nullptr;
    }
};

// A menu entry. A separator is listed with its id but userChooseMenuItem refuses to choose it.
struct MenuItem {
    int id = 0;
    std::string name, text;
    bool separator = false, checked = false, dimmed = false;
    MenuCallbackPtr callback = nullptr;
    void* callbackData = nullptr;
};

struct Menu {
    int id = 0;
    std::string name, title;
    bool dimmed = false;
    std::vector<MenuItem> items;
};

// Menus and items draw ids from the one nextId counter, so within a bar an id names either a menu
// or an item, never both. Ids start at 1 and are local to the bar.
struct MenuBar {
    int id = 0, panel = 0, nextId = 1;
    std::string name;
    std::vector<Menu> menus;
    // Searches the items of every menu in bar order; menus themselves are not matched here.
    MenuItem* findItem(int id) {
        for (auto& m : menus)
            for (auto& i : m.items)
                if (i.id == id) return &i;
        return nullptr;
    }
    Menu* findMenu(int id) {
        for (auto& m : menus)
            if (m.id == id) return &m;
        return nullptr;
    }
};

// Everything the API manages. The mutex guards all other fields; panel and menu bar ids come from
// counters that only resetModel rewinds.
struct Model {
    std::mutex mutex;
    std::map<int, std::unique_ptr<Panel>> panels;
    std::map<int, std::unique_ptr<MenuBar>> menuBars;
    // The last entry is the topmost popup: checkOperable gives it exclusive input, and
    // panelForRole("popup") returns it.
    std::vector<int> popups;  // installed popups, topmost last
    // Maps role names to panel ids. DiscardPanel drops every role that points at a discarded
    // panel.
    std::map<std::string, int> roles;
    int activePanel = 0;
    // Resolves the callback names written in panel files. LoadPanel fails if any name in the panel
    // has not been registered first.
    std::unordered_map<std::string, CtrlCallbackPtr> callbackNames;
    // Held through a shared_ptr so Notifier can copy it under the lock and call it afterwards,
    // even if setObserver replaces it in between.
    std::shared_ptr<Observer> observer;
    std::string panelsDir;
    int nextPanel = 1;
    int nextMenuBar = 1;
};

// A function-local static, built on first use and shared by every thread; all access goes through
// its mutex.
Model& model() {
    static Model m;
    return m;
}

// Per thread. LoadPanel and LoadMenuBar clear it on entry and fill it on failure, so lastError
// describes the calling thread's most recent load.
thread_local std::string tlsLastError;

// Changes gathered under the lock and handed to the observer after it.
class Notifier {
public:
    explicit Notifier(Model& m) : m_(m) {}
    // Flushing takes the same non-recursive mutex, so each caller declares its Notifier before its
    // lock_guard; the guard is then destroyed first and the flush does not deadlock.
    ~Notifier() { flush(); }
    // A control of 0 marks a panel-level change, and an attr of -1 means no particular attribute.
    void add(Change::Type t, int panel, int control = 0, int attr = -1, int menuBar = 0) {
        Change c;
        c.type = t;
        c.panel = panel;
        c.control = control;
        c.attr = attr;
        c.menuBar = menuBar;
        changes_.push_back(c);
    }
    void flush() {
        if (changes_.empty()) return;
        std::shared_ptr<Observer> obs;
        {
            // Only the pointer copy is done under the lock; the observer itself runs after the
            // guard goes out of scope.
            std::lock_guard<std::mutex> g(m_.mutex);
            obs = m_.observer;
        }
        // The observer runs unlocked, so it may query or change the model. A null pointer or an
        // empty std::function means nobody is listening, and the changes are dropped.
        if (obs && *obs)
            for (const auto& c : changes_) (*obs)(c);
        // Cleared so that the destructor's flush after an explicit flush does not report the same
        // changes twice.
        changes_.clear();
    }

private:
    Model& m_;
    std::vector<Change> changes_;
};

bool isTextKind(CtrlKind k) {
    return k == CtrlKind::String || k == CtrlKind::TextMessage || k == CtrlKind::TextBox;
}

// List kinds keep their value as an index into items rather than in number or text.
bool isListKind(CtrlKind k) {
    return k == CtrlKind::Ring || k == CtrlKind::ListBox || k == CtrlKind::RadioGroup;
}

bool isBinaryKind(CtrlKind k) {
    return k == CtrlKind::ToggleButton || k == CtrlKind::CheckBox || k == CtrlKind::Switch ||
           k == CtrlKind::Led;
}

// Binary kinds and command buttons count as number kinds, so SetCtrlVal and GetCtrlVal with
// numbers work on them too.
bool isNumberKind(CtrlKind k) {
    return k == CtrlKind::Numeric || k == CtrlKind::NumericSlide || k == CtrlKind::SlideIndicator ||
           k == CtrlKind::Splitter || k == CtrlKind::CommandButton || isBinaryKind(k);
}

// A number as the control's data type holds it.
double coerce(const Control& c, double v) {
    // NaN becomes 0 before any clamping, so clamp, round and the binary comparison work on a real
    // number.
    if (std::isnan(v)) v = 0;
    // Only these three kinds are held to minValue..maxValue here; a splitter or command button
    // keeps any number its data type allows.
    if (c.kind == CtrlKind::Numeric || c.kind == CtrlKind::NumericSlide ||
        c.kind == CtrlKind::SlideIndicator) {
        v = std::clamp(v, c.minValue, c.maxValue);
    }
    switch (c.type) {
        case DataType::Int:
            // For Int, 2.5 rounds to 3 and 3e10 saturates to 2147483647. UShort and UInt saturate
            // the same way at 0 and their maxima.
            v = std::clamp(std::round(v), -2147483648.0, 2147483647.0);
            break;
        case DataType::UShort:
            v = std::clamp(std::round(v), 0.0, 65535.0);
            break;
        case DataType::UInt:
            v = std::clamp(std::round(v), 0.0, 4294967295.0);
            break;
        case DataType::Float:
            // The value is narrowed to single precision and widened back, so the stored double is
            // exactly what a float holds; for example, 0.1 becomes 0.100000001490116. Infinities
            // pass through unchanged.
            if (std::isfinite(v)) v = static_cast<double>(static_cast<float>(v));
            break;
        default:
            break;
    }
    // With the default 0 and 1, a binary control given 5 stores 1, and one given 0 stores 0.
    if (isBinaryKind(c.kind)) v = (v == c.offValue) ? c.offValue : c.onValue;
    return v;
}

// Integral values below 1e15 print with no decimals, so 42.0 gives "42". Other values use the
// lowest %g precision from 6 to 17 that strtod reads back as the same double, so 0.1 gives "0.1".
std::string formatNumber(double v) {
    // Infinities are spelled out here, before the integral test, because floor(inf) equals inf.
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        char b[32];
        std::snprintf(b, sizeof b, "%.0f", v);
        return b;
    }
    char b[64];
    std::snprintf(b, sizeof b, "%.15g", v);
    // Prefer the shortest text that reads back as the same value.
    for (int p = 6; p <= 17; ++p) {
        char s[64];
        std::snprintf(s, sizeof s, "%.*g", p, v);
        if (std::strtod(s, nullptr) == v) return s;
    }
    // Reached only when no precision round-trips. NaN always lands here, since it never compares
    // equal, and is printed through %.15g.
    return b;
}

// A single-precision value printed with the digits a float holds, so 0.1f
// reads "0.1" and not its double expansion.
std::string formatFloat(double v) {
    if (!std::isfinite(v)) return formatNumber(v);
    float f = static_cast<float>(v);
    double d = static_cast<double>(f);
    char s[64];
    // Plain decimals for the values people type; exponents only for the
    // very large or very small.
    if (std::fabs(d) >= 1e-4 && std::fabs(d) < 1e15) {
        // Tries 0 to 12 decimals in plain notation until strtof reads back the same float. For
        // 0.1f, "0" fails and "0.1" matches.
        for (int decimals = 0; decimals <= 12; ++decimals) {
            std::snprintf(s, sizeof s, "%.*f", decimals, d);
            if (std::strtof(s, nullptr) == f) return s;
        }
    }
    // For very large or very small magnitudes, up to 9 significant digits are tried; 9 digits
    // always suffice to round-trip a float.
    for (int p = 1; p <= 9; ++p) {
        std::snprintf(s, sizeof s, "%.*g", p, d);
        if (std::strtof(s, nullptr) == f) return s;
    }
    return formatNumber(v);
}

// String lists give the item's text; numeric lists give formatNumber of its number.
// GetIndexFromValue and snapshots compare against this text.
std::string itemValueText(const Control& c, const Item& it) {
    return c.type == DataType::String ? it.text : formatNumber(it.number);
}

// With no valid selection, a list reads as "" if its type is String and as "0" otherwise. Graphs,
// tables, decorations and other kinds that hold no value give "".
std::string valueTextOf(const Control& c) {
    if (isTextKind(c.kind)) return c.text;
    if (isListKind(c.kind)) {
        // Guards both -1 (nothing selected) and an index beyond items, which a panel file's
        // default index can produce.
        if (c.index < 0 || c.index >= static_cast<int>(c.items.size()))
            return c.type == DataType::String ? "" : "0";
        return itemValueText(c, c.items[c.index]);
    }
    if (isNumberKind(c.kind))
        return c.type == DataType::Float ? formatFloat(c.number) : formatNumber(c.number);
    return "";
}

// Only dimensions that are zero or negative are filled. If both are positive it returns at once;
// if only one is, the other takes the kind's default, so a ListBox sized 200 by 0 becomes 200 by
// 120.
void defaultSize(Control& c) {
    if (c.width > 0 && c.height > 0) return;
    // These values apply to every kind the switch does not list, such as Numeric, String and
    // CommandButton.
    int w = 96, h = 24;
    switch (c.kind) {
        case CtrlKind::TextBox:
            w = 240;
            h = 120;
            break;
        case CtrlKind::ListBox:
            w = 160;
            h = 120;
            break;
        case CtrlKind::Graph:
        case CtrlKind::Graph3D:
            w = 320;
            h = 220;
            break;
        case CtrlKind::Table:
            w = 240;
            h = 160;
            break;
        case CtrlKind::Decoration:
            w = 160;
            h = 80;
            break;
        case CtrlKind::NumericSlide:
        case CtrlKind::SlideIndicator:
            w = 160;
            h = 40;
            break;
        case CtrlKind::Led:
            w = 24;
            h = 24;
            break;
        case CtrlKind::CheckBox:
            w = 120;
            h = 24;
            break;
        case CtrlKind::RadioGroup:
            w = 120;
            h = 96;
            break;
        case CtrlKind::Splitter:
            w = 200;
            h = 6;
            break;
        default:
            break;
    }
    if (c.width <= 0) c.width = w;
    if (c.height <= 0) c.height = h;
}

// Builds a control with defaults that depend on its kind but no id yet; addControlLocked assigns
// the id and fills in the size.
std::unique_ptr<Control> makeControl(CtrlKind kind, DataType type) {
    auto c = std::make_unique<Control>();
    c->kind = kind;
    // DataType::None picks the kind's default, so a Numeric made with None holds a Double.
    c->type = type == DataType::None ? defaultDataType(kind) : type;
    if (isBinaryKind(kind)) {
        // Binary kinds get the range 0..1. coerce then ignores it because these kinds are not
        // range-clamped, but the range is what attribute reads and snapshots report.
        c->minValue = 0;
        c->maxValue = 1;
    }
    if (kind == CtrlKind::Switch) {
        c->offText = "Off";
        c->onText = "On";
    }
    // These kinds start as display-only; LoadPanel can add the flag to other kinds but never
    // removes it from these.
    if (kind == CtrlKind::TextMessage || kind == CtrlKind::Led || kind == CtrlKind::Decoration ||
        kind == CtrlKind::SlideIndicator)
        c->indicator = true;
    // Numeric kinds with an integer type take that type's full range, so coerce clamps to it.
    // Double and Float keep the infinite defaults.
    if (kind == CtrlKind::Numeric || kind == CtrlKind::NumericSlide ||
        kind == CtrlKind::SlideIndicator) {
        switch (c->type) {
            case DataType::Int:
                c->minValue = -2147483648.0;
                c->maxValue = 2147483647.0;
                break;
            case DataType::UShort:
                c->minValue = 0;
                c->maxValue = 65535;
                break;
            case DataType::UInt:
                c->minValue = 0;
                c->maxValue = 4294967295.0;
                break;
            default:
                break;
        }
    }
    return c;
}

Panel* findPanel(Model& m, int panel) {
    auto it = m.panels.find(panel);
    return it == m.panels.end() ? nullptr : it->second.get();
}

// Sets err to 0 on success, or to the error for whichever lookup failed first: the panel, then the
// control.
Control* findCtrl(Model& m, int panel, int control, int& err) {
    Panel* p = findPanel(m, panel);
    if (!p) {
        err = UIE_InvalidPanel;
        return nullptr;
    }
    Control* c = p->find(control);
    if (!c) {
        err = UIE_InvalidControl;
        return nullptr;
    }
    err = 0;
    return c;
}

// Depth-first, pushing each child after its own descendants, so deeper panels come first. Panel 1
// with child 2, which has child 3, yields 3 then 2; DiscardPanel relies on this order.
void collectDescendants(Model& m, int panel, std::vector<int>& out) {
    for (auto& [id, p] : m.panels)
        if (p->parent == panel) {
            collectDescendants(m, id, out);
            out.push_back(id);
        }
}

// Empty text has zero lines, while "a\n" has two, the second empty. joinLines reverses a split
// exactly, except that a single empty line joins back to "", which then splits into zero lines.
void splitLines(const std::string& text, std::vector<std::string>& lines) {
    lines.clear();
    if (text.empty()) return;
    std::size_t start = 0;
    while (true) {
        auto nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) s += '\n';
        s += lines[i];
    }
    return s;
}

// The caller must hold the lock. The new panel takes the next id from the model's counter, and a
// PanelCreated change is queued for the caller's Notifier.
int createPanelLocked(Model& m, int parent, Notifier& n) {
    auto p = std::make_unique<Panel>();
    p->id = m.nextPanel++;
    p->parent = parent;
    int id = p->id;
    m.panels[id] = std::move(p);
    n.add(Change::PanelCreated, id);
    return id;
}

// The control is appended, so it becomes last in panel order. Its id comes from the panel's own
// counter, and a zero size is replaced by the kind's default.
int addControlLocked(Panel& p, std::unique_ptr<Control> c, Notifier& n) {
    c->id = p.nextCtrl++;
    defaultSize(*c);
    int id = c->id;
    p.controls.push_back(std::move(c));
    n.add(Change::CtrlCreated, p.id, id);
    return id;
}

// Numbers menus and items from one counter in file order: two menus of two items each get 1
// (menu), 2, 3, 4 (menu), 5, 6. A null def gives an empty bar.
int buildMenuBarLocked(Model& m, int panel, const MenuBarDef* def, Notifier& n) {
    auto bar = std::make_unique<MenuBar>();
    bar->id = m.nextMenuBar++;
    bar->panel = panel;
    if (def) {
        bar->name = def->name;
        for (const auto& md : def->menus) {
            Menu menu;
            menu.id = bar->nextId++;
            menu.name = md.name;
            menu.title = md.title;
            for (const auto& id : md.items) {
                MenuItem it;
                it.id = bar->nextId++;
                it.name = id.name;
                it.text = id.text;
                it.separator = id.separator;
                it.checked = id.checked;
                menu.items.push_back(std::move(it));
            }
            bar->menus.push_back(std::move(menu));
        }
    }
    int id = bar->id;
    // Panel 0 leaves the bar unattached. Callers check beforehand that a nonzero panel exists.
    if (panel) {
        if (Panel* p = findPanel(m, panel)) {
            // A panel holds at most one bar, so the previous one is erased. Only MenuBarCreated is
            // reported for the new bar, with no discard change for the old.
            if (p->menuBar) m.menuBars.erase(p->menuBar);
            p->menuBar = id;
        }
    }
    m.menuBars[id] = std::move(bar);
    n.add(Change::MenuBarCreated, panel, 0, -1, id);
    return id;
}

// With text, string items match on their text and numeric items on their formatNumber text, so "2"
// selects 2.0. With no text, only numeric lists match, by exact number. The first match wins; no
// match leaves index unchanged.
int setListValueLocked(Control& c, double number, const std::string* text) {
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        bool match = text ? (c.type == DataType::String ? c.items[i].text == *text
                                                        : formatNumber(c.items[i].number) == *text)
                          : (c.type != DataType::String && c.items[i].number == number);
        if (match) {
            c.index = static_cast<int>(i);
            return 0;
        }
    }
    return UIE_InvalidValue;
}

// A text kind given a number is a wrong value (InvalidValue). A kind that holds no value is the
// wrong control type (InvalidControlType).
int setNumberLocked(Control& c, double v) {
    if (isListKind(c.kind)) return setListValueLocked(c, v, nullptr);
    if (!isNumberKind(c.kind))
        return isTextKind(c.kind) ? UIE_InvalidValue : UIE_InvalidControlType;
    c.number = coerce(c, v);
    return 0;
}

int setTextLocked(Control& c, const std::string& v) {
    if (isListKind(c.kind)) {
        // A numeric list cannot be set from text here; userSetValue is the path that matches such
        // lists by text.
        if (c.type != DataType::String) return UIE_InvalidValue;
        return setListValueLocked(c, 0, &v);
    }
    if (!isTextKind(c.kind))
        return isNumberKind(c.kind) ? UIE_InvalidValue : UIE_InvalidControlType;
    c.text = v;
    // After replacing a text box's text, firstVisibleLine is pulled back into the new line count,
    // e.g. to 0 when the text shrinks to one line.
    if (c.kind == CtrlKind::TextBox) {
        std::vector<std::string> lines;
        splitLines(c.text, lines);
        c.firstVisibleLine =
            std::clamp(c.firstVisibleLine, 0, std::max(0, static_cast<int>(lines.size()) - 1));
    }
    return 0;
}

// Attribute access shared by the get/set overloads.
enum class AttrForm { Int, Double, Text, None };

// Every attribute not listed counts as Int, including panel-only and menu-only ones; the Int
// handlers then reject those with InvalidAttribute.
AttrForm formOf(Attr a) {
    switch (a) {
        case Attr::ConstantName:
        case Attr::Label:
        case Attr::Title:
        case Attr::OnText:
        case Attr::OffText:
        case Attr::CallbackName:
        case Attr::ToolTip:
            return AttrForm::Text;
        case Attr::MinValue:
        case Attr::MaxValue:
        case Attr::Increment:
        case Attr::OnValue:
        case Attr::OffValue:
            return AttrForm::Double;
        default:
            return AttrForm::Int;
    }
}

// Reads one Int-form attribute. p is needed only to find the next control in panel order.
int ctrlAttrInt(Panel& p, Control& c, Attr a, int& v) {
    switch (a) {
        case Attr::Kind:
            v = static_cast<int>(c.kind);
            return 0;
        case Attr::DataType:
            v = static_cast<int>(c.type);
            return 0;
        case Attr::Dimmed:
            v = c.dimmed;
            return 0;
        case Attr::Visible:
            v = c.visible;
            return 0;
        case Attr::Indicator:
            v = c.indicator;
            return 0;
        case Attr::Top:
            v = c.top;
            return 0;
        case Attr::Left:
            v = c.left;
            return 0;
        case Attr::Width:
            v = c.width;
            return 0;
        case Attr::Height:
            v = c.height;
            return 0;
        case Attr::TextColor:
            v = c.textColor;
            return 0;
        case Attr::BackColor:
            v = c.backColor;
            return 0;
        case Attr::LabelColor:
            v = c.labelColor;
            return 0;
        case Attr::ShortcutKey:
            v = c.shortcutKey;
            return 0;
        case Attr::OnColor:
            v = c.onColor;
            return 0;
        case Attr::OffColor:
            v = c.offColor;
            return 0;
        case Attr::FillColor:
            v = c.fillColor;
            return 0;
        case Attr::Precision:
            v = c.precision;
            return 0;
        case Attr::LabelVisible:
            v = c.labelVisible;
            return 0;
        case Attr::FirstVisibleLine:
            v = c.firstVisibleLine;
            return 0;
        // Text boxes count split lines and lists count items; other kinds have no line count.
        case Attr::TotalLines: {
            if (c.kind == CtrlKind::TextBox) {
                std::vector<std::string> lines;
                splitLines(c.text, lines);
                v = static_cast<int>(lines.size());
                return 0;
            }
            if (isListKind(c.kind)) {
                v = static_cast<int>(c.items.size());
                return 0;
            }
            return UIE_InvalidAttribute;
        }
        // The id of the control after this one in panel order, or 0 for the last.
        case Attr::NextCtrl: {
            v = 0;
            for (std::size_t i = 0; i < p.controls.size(); ++i)
                if (p.controls[i]->id == c.id && i + 1 < p.controls.size())
                    v = p.controls[i + 1]->id;
            return 0;
        }
        default:
            return UIE_InvalidAttribute;
    }
}

// Kind, DataType, TotalLines and NextCtrl are readable but fall through to InvalidAttribute here.
int ctrlSetAttrInt(Control& c, Attr a, int v) {
    switch (a) {
        case Attr::Dimmed:
            c.dimmed = v != 0;
            return 0;
        case Attr::Visible:
            c.visible = v != 0;
            return 0;
        case Attr::Indicator:
            c.indicator = v != 0;
            return 0;
        case Attr::Top:
            c.top = v;
            return 0;
        case Attr::Left:
            c.left = v;
            return 0;
        case Attr::Width:
            if (v < 0) return UIE_InvalidValue;
            c.width = v;
            return 0;
        case Attr::Height:
            if (v < 0) return UIE_InvalidValue;
            c.height = v;
            return 0;
        case Attr::TextColor:
            c.textColor = v;
            return 0;
        case Attr::BackColor:
            c.backColor = v;
            return 0;
        case Attr::LabelColor:
            c.labelColor = v;
            return 0;
        case Attr::ShortcutKey:
            c.shortcutKey = v;
            return 0;
        case Attr::OnColor:
            c.onColor = v;
            return 0;
        case Attr::OffColor:
            c.offColor = v;
            return 0;
        case Attr::FillColor:
            c.fillColor = v;
            return 0;
        case Attr::Precision:
            // Accepts -1 through 15; other values are refused and the precision is left unchanged.
            if (v < -1 || v > 15) return UIE_InvalidValue;
            c.precision = v;
            return 0;
        case Attr::LabelVisible:
            c.labelVisible = v != 0;
            return 0;
        // Only text boxes and list boxes scroll. The value is clamped to the last line or item:
        // with 3 lines, 10 becomes 2, and with none it becomes 0.
        case Attr::FirstVisibleLine: {
            if (c.kind != CtrlKind::TextBox && c.kind != CtrlKind::ListBox)
                return UIE_InvalidAttribute;
            int total = 0;
            if (c.kind == CtrlKind::TextBox) {
                std::vector<std::string> lines;
                splitLines(c.text, lines);
                total = static_cast<int>(lines.size());
            } else {
                total = static_cast<int>(c.items.size());
            }
            c.firstVisibleLine = std::clamp(v, 0, std::max(0, total - 1));
            return 0;
        }
        default:
            return UIE_InvalidAttribute;
    }
}

}  // namespace

// ------------------------------------------------------------- names
namespace {
struct KindNameRow {
    CtrlKind kind;
    const char* name;
};
// Stable text names for kinds; the kindName and kindFromName pairs convert both ways through this
// table.
constexpr KindNameRow kKindNames[] = {
    {CtrlKind::Numeric, "numeric"},
    {CtrlKind::NumericSlide, "numeric_slide"},
    {CtrlKind::SlideIndicator, "slide_indicator"},
    {CtrlKind::String, "string"},
    {CtrlKind::TextMessage, "text_message"},
    {CtrlKind::TextBox, "text_box"},
    {CtrlKind::CommandButton, "command_button"},
    {CtrlKind::ToggleButton, "toggle_button"},
    {CtrlKind::CheckBox, "check_box"},
    {CtrlKind::Switch, "switch"},
    {CtrlKind::Led, "led"},
    {CtrlKind::Decoration, "decoration"},
    {CtrlKind::Ring, "ring"},
    {CtrlKind::ListBox, "list_box"},
    {CtrlKind::Graph, "graph"},
    {CtrlKind::Table, "table"},
    {CtrlKind::Splitter, "splitter"},
    {CtrlKind::Graph3D, "graph3d"},
    {CtrlKind::RadioGroup, "radio_group"},
};
struct TypeNameRow {
    DataType type;
    const char* name;
};
constexpr TypeNameRow kTypeNames[] = {
    {DataType::None, "none"},     {DataType::Int, "int"},       {DataType::Float, "float"},
    {DataType::Double, "double"}, {DataType::String, "string"}, {DataType::UShort, "ushort"},
    {DataType::UInt, "uint"},
};
struct AttrNameRow {
    Attr attr;
    const char* name;
};
// Each attribute has one row; some names differ from the enum, such as "min", "max" and
// "scale_contents".
constexpr AttrNameRow kAttrNames[] = {
    {Attr::ConstantName, "constant_name"},
    {Attr::Label, "label"},
    {Attr::Title, "title"},
    {Attr::OnText, "on_text"},
    {Attr::OffText, "off_text"},
    {Attr::CallbackName, "callback_name"},
    {Attr::ToolTip, "tool_tip"},
    {Attr::Kind, "kind"},
    {Attr::DataType, "data_type"},
    {Attr::Dimmed, "dimmed"},
    {Attr::Visible, "visible"},
    {Attr::Indicator, "indicator"},
    {Attr::Top, "top"},
    {Attr::Left, "left"},
    {Attr::Width, "width"},
    {Attr::Height, "height"},
    {Attr::TextColor, "text_color"},
    {Attr::BackColor, "back_color"},
    {Attr::LabelColor, "label_color"},
    {Attr::ShortcutKey, "shortcut_key"},
    {Attr::OnColor, "on_color"},
    {Attr::OffColor, "off_color"},
    {Attr::FillColor, "fill_color"},
    {Attr::Precision, "precision"},
    {Attr::LabelVisible, "label_visible"},
    {Attr::FirstVisibleLine, "first_visible_line"},
    {Attr::TotalLines, "total_lines"},
    {Attr::NextCtrl, "next_ctrl"},
    {Attr::FirstCtrl, "first_ctrl"},
    {Attr::PanelParent, "panel_parent"},
    {Attr::MenuBar, "menu_bar"},
    {Attr::ScaleContentsOnResize, "scale_contents"},
    {Attr::Focus, "focus"},
    {Attr::NumCtrls, "num_ctrls"},
    {Attr::Checked, "checked"},
    {Attr::MinValue, "min"},
    {Attr::MaxValue, "max"},
    {Attr::Increment, "increment"},
    {Attr::OnValue, "on_value"},
    {Attr::OffValue, "off_value"},
};
}  // namespace

// Linear scan; a kind without a row gives "?".
const char* kindName(CtrlKind k) {
    for (const auto& r : kKindNames)
        if (r.kind == k) return r.name;
    return "?";
}
// Exact, case-sensitive match. On failure, out is left untouched and false is returned.
bool kindFromName(const std::string& name, CtrlKind& out) {
    for (const auto& r : kKindNames)
        if (name == r.name) {
            out = r.kind;
            return true;
        }
    return false;
}
const char* dataTypeName(DataType t) {
    for (const auto& r : kTypeNames)
        if (r.type == t) return r.name;
    return "?";
}
bool dataTypeFromName(const std::string& name, DataType& out) {
    for (const auto& r : kTypeNames)
        if (name == r.name) {
            out = r.type;
            return true;
        }
    return false;
}
const char* attrName(Attr a) {
    for (const auto& r : kAttrNames)
        if (r.attr == a) return r.name;
    return "?";
}
bool attrFromName(const std::string& name, Attr& out) {
    for (const auto& r : kAttrNames)
        if (name == r.name) {
            out = r.attr;
            return true;
        }
    return false;
}
// True for kinds whose value can be read or set through GetCtrlVal or SetCtrlVal.
bool kindHoldsValue(CtrlKind k) {
    return isTextKind(k) || isListKind(k) || isNumberKind(k);
}
// For example, String and TextBox give String, NumericSlide gives Double, CheckBox and Ring give
// Int, and Graph gives None.
DataType defaultDataType(CtrlKind k) {
    if (isTextKind(k)) return DataType::String;
    if (k == CtrlKind::Numeric || k == CtrlKind::NumericSlide || k == CtrlKind::SlideIndicator)
        return DataType::Double;
    if (isNumberKind(k) || isListKind(k)) return DataType::Int;
    return DataType::None;
}

// ------------------------------------------------------------- panels
void setPanelsDirectory(const std::string& dir) {
    std::lock_guard<std::mutex> g(model().mutex);
    model().panelsDir = dir;
}

// A directory set through setPanelsDirectory wins. Otherwise dir/panels beside the executable is
// used if it exists; if not, an existing ../share/hlc/panels is used, normalised; failing both,
// dir/panels is returned anyway.
std::string panelsDirectory() {
    {
        std::lock_guard<std::mutex> g(model().mutex);
        if (!model().panelsDir.empty()) return model().panelsDir;
    }
    std::string exe = platform::executablePath();
    auto slash = exe.find_last_of('/');
    // An executable path with no slash resolves relative to the current directory.
    std::string dir = slash == std::string::npos ? "." : exe.substr(0, slash);
    // Beside the executable in a build tree; <prefix>/share/hlc/panels for
    // an installed <prefix>/bin/hlc.
    std::error_code ec;
    // The error_code overloads do not throw; an unreadable path simply counts as not a directory.
    const std::string installed = dir + "/../share/hlc/panels";
    if (!std::filesystem::is_directory(dir + "/panels", ec) &&
        std::filesystem::is_directory(installed, ec))
        return std::filesystem::path(installed).lexically_normal().string();
    return dir + "/panels";
}

// A later registration under the same name replaces the earlier one. It affects only panels loaded
// afterwards, because LoadPanel copies the function pointer into each control.
void registerCallbackName(const std::string& name, CtrlCallbackPtr fn) {
    std::lock_guard<std::mutex> g(model().mutex);
    model().callbackNames[name] = fn;
}

std::string lastError() {
    return tlsLastError;
}

// resource is a 1-based index into the file's panels. Errors are returned as negative codes, with
// a message left in lastError.
int LoadPanel(int parent, const std::string& fileName, int resource) {
    tlsLastError.clear();
    std::string path, error;
    if (!resolvePanelFile(fileName, path, error)) {
        tlsLastError = error;
        return UIE_FileNotFound;
    }
    PanelFileDef def;
    if (!readPanelFile(path, def, error)) {
        tlsLastError = error;
        // A read failure whose message contains "cannot open" is reported as file-not-found; any
        // other failure is reported as a bad file.
        return error.find("cannot open") != std::string::npos ? UIE_FileNotFound : UIE_BadFile;
    }
    if (resource < 1 || resource > static_cast<int>(def.panels.size())) {
        tlsLastError = fileName + ": no panel number " + std::to_string(resource);
        return UIE_ResourceNotFound;
    }
    const PanelDef& pd = def.panels[resource - 1];
    Model& m = model();
    Notifier n(m);
    // The lock is taken only after the file has been read, so file input and output never block
    // other threads.
    std::lock_guard<std::mutex> g(m.mutex);
    if (parent != 0 && !findPanel(m, parent)) {
        tlsLastError = fileName + ": parent panel " + std::to_string(parent) + " does not exist";
        return UIE_InvalidPanel;
    }
    // Resolve callbacks first so a failed load leaves nothing behind.
    std::vector<CtrlCallbackPtr> callbacks;
    for (const auto& cd : pd.controls) {
        CtrlCallbackPtr fn = nullptr;
        if (!cd.callback.empty()) {
            auto it = m.callbackNames.find(cd.callback);
            if (it == m.callbackNames.end()) {
                // The message names only the file part of the resolved path, along with the panel
                // and the control.
                tlsLastError = path.substr(path.find_last_of('/') + 1) + ": panel " + pd.name +
                               ", control " + cd.name + ": callback \"" + cd.callback +
                               "\" is not known to the program";
                return UIE_BadFile;
            }
            fn = it->second;
        }
        callbacks.push_back(fn);
    }
    // From here on nothing can fail, so a panel is created only once every callback has resolved.
    int id = createPanelLocked(m, parent, n);
    Panel& p = *m.panels[id];
    p.name = pd.name;
    p.title = pd.title;
    p.windowTitle = pd.windowTitle;
    p.file = fileName;
    p.width = pd.width;
    p.height = pd.height;
    // Top-level panels start at VAL_AUTO_CENTER; child panels keep the default 0,0.
    if (parent == 0) p.top = p.left = VAL_AUTO_CENTER;
    for (std::size_t i = 0; i < pd.controls.size(); ++i) {
        const CtrlDef& cd = pd.controls[i];
        auto c = makeControl(cd.kind, cd.type);
        c->name = cd.name;
        c->label = cd.label;
        c->callbackName = cd.callback;
        c->callback = callbacks[i];
        if (cd.hasRange) {
            c->minValue = cd.minValue;
            c->maxValue = cd.maxValue;
            c->increment = cd.increment;
        }
        if (cd.hasCaptions) {
            c->offText = cd.offText;
            c->onText = cd.onText;
        }
        // The file can make a control display-only but cannot clear the flag that makeControl sets
        // for indicator kinds.
        c->indicator = c->indicator || cd.indicator;
        c->visible = !cd.hidden;
        c->dimmed = cd.dimmed;
        for (const auto& it : cd.items) c->items.push_back({it.label, it.number, it.text});
        if (isTextKind(c->kind)) {
            c->text = c->defText = cd.text;
        } else if (isListKind(c->kind)) {
            // For list kinds the file's number is the default index, truncated toward zero; it is
            // not checked against the item count.
            c->index = c->defIndex = static_cast<int>(cd.number);
        } else if (isNumberKind(c->kind)) {
            // The file's number is coerced like any other value, so an Int numeric given 2.6
            // starts at 3.
            c->number = c->defNumber = coerce(*c, cd.number);
        }
        c->left = cd.left;
        c->top = cd.top;
        // A zero or negative size from the file is replaced by the kind's default in
        // addControlLocked.
        c->width = cd.width;
        c->height = cd.height;
        // Negative colours in the file mean "not given" and keep the control's defaults.
        if (cd.textColor >= 0) c->textColor = cd.textColor;
        if (cd.backColor >= 0) c->backColor = cd.backColor;
        c->shortcutKey = cd.shortcutKey;
        addControlLocked(p, std::move(c), n);
    }
    return id;
}

// A height or width of zero or less falls back to 300 or 400. top and left are taken as given, and
// the name is always "PANEL".
int NewPanel(int parent, const std::string& title, int top, int left, int height, int width) {
    Model& m = model();
    Notifier n(m);
    std::lock_guard<std::mutex> g(m.mutex);
    if (parent != 0 && !findPanel(m, parent)) return UIE_InvalidPanel;
    int id = createPanelLocked(m, parent, n);
    Panel& p = *m.panels[id];
    p.name = "PANEL";
    p.title = title;
    p.top = top;
    p.left = left;
    p.height = height > 0 ? height : 300;
    p.width = width > 0 ? width : 400;
    return id;
}

// Shared by DisplayPanel and HidePanel: it sets the flag and reports PanelShown or PanelHidden
// even if the panel was already in that state.
static int showPanel(int panel, bool show) {
    Model& m = model();
    Notifier n(m);
    std::lock_guard<std::mutex> g(m.mutex);
    Panel* p = findPanel(m, panel);
    if (!p) return UIE_InvalidPanel;
    p->visible = show;
    n.add(show ? Change::PanelShown : Change::PanelHidden, panel);
    return 0;
}

int DisplayPanel(int panel) {
    return showPanel(panel, true);
}

int SetActivePanel(int panel) {
    Model& m = model();
    Notifier n(m);
    std::lock_guard<std::mutex> g(m.mutex);
    if (!findPanel(m, panel)) return UIE_InvalidPanel;
    m.activePanel = panel;
    n.add(Change::PanelActivated, panel);
    return 0;
}

// Returns 0 once the active panel has been discarded, since DiscardPanel leaves activePanel
// unchanged.
int GetActivePanel() {
    Model& m = model();
    std::lock_guard<std::mutex> g(m.mutex);
    return findPanel(m, m.activePanel) ? m.activePanel : 0;
}
int HidePanel(int panel) {
    return showPanel(panel, false);
}

// Removes the panel and all its descendants, deepest first. For each it drops the attached menu
// bar, any popup entry and every role naming it, then erases the panel together with its controls.
int DiscardPanel(int panel) {
    Model& m = model();
    Notifier n(m);
    std::lock_guard<std::mutex> g(m.mutex);
    if (!findPanel(m, panel)) return UIE_InvalidPanel;
    std::vector<int> doomed;
    collectDescendants(m, panel, doomed);
    doomed.push_back(panel);
    for (int id : doomed) {
        Panel* p = findPanel(m, id);
        if (p->menuBar) {
            m.menuBars.erase(p->menuBar);
            n.add(Change::MenuBarDiscarded, id, 0, -1, p->menuBar);
        }
        std::erase(m.popups, id);
        // Erasing from a std::map invalidates only the erased iterator, so the loop continues from
        // the iterator that erase returns.
        for (auto it = m.roles.begin(); it != m.roles.end();)
            it = it->second == id ? m.roles.erase(it) : std::next(it);
        m.panels.erase(id);
        n.add(Change::PanelDiscarded, id);
    }
    return 0;
}

// Installing a popup that is already installed moves it to the top, so it appears only once in the
// stack.
int InstallPopup(int panel) {
    Model& m = model();
    Notifier n(m);
    std::lock_guard<std::mutex> g(m.mutex);
    Panel* p = findPanel(m, panel);
    if (!p) return UIE_InvalidPanel;
    std::erase(m.popups, panel);
    m.popups.push_back(panel);
    p->popup = true;
    p->visible = true;
    n.add(Change::PopupInstalled, panel);
    return 0;
}

int RemovePopup(int panel) {
    Model& m = model();
    Notifier n(m);
    std::lock_guard<std::mutex> g(m.mutex);
    Panel* p = findPanel(m, panel);
    // A panel that exists but is not installed as a popup is refused with InvalidPanel.
    if (!p || !p->popup) return UIE_InvalidPanel;
    std::erase(m.popups, panel);
    p->popup = false;
    p->visible = false;
    n.add(Change::PopupRemoved, panel);
    return 0;
}

bool panelExists(int panel) {
    std::lock_guard<std::mutex> g(model().mutex);
    return findPanel(model(), panel) != nullptr;
}

std::vector<int> allPanels() {
    std::lock_guard<std::mutex> g(model().mutex);
    std::vector<int> v;
    for (auto& [id, p] : model().panels) v.push_back(id);
    return v;
}

std::vector<int> childPanels(int panel) {
    std::lock_guard<std::mutex> g(model().mutex);
    std::vector<int> v;
    for (auto& [id, p] : model().panels)
        if (p->parent == panel) v.push_back(id);
    return v;
}

std::string panelFileName(int panel) {
    std::lock_guard<std::mutex> g(model().mutex);
    Panel* p = findPanel(model(), panel);
    return p ? p->file : std::string();
}

// Panel 0 removes the role. The panel id is stored without checking that it exists.
void setPanelRole(const std::string& role, int panel) {
    std::lock_guard<std::mutex> g(model().mutex);
    if (panel == 0)
        model().roles.erase(role);
    else
        model().roles[role] = panel;
}

int panelForRole(const std::string& role) {
    std::lock_guard<std::mutex> g(model().mutex);
    Model& m = model();
    // "popup" is reserved: it always returns the topmost installed popup, or 0 if there is none,
    // and never consults roles.
    if (role == "popup") return m.popups.empty() ? 0 : m.popups.back();
    auto it = m.roles.find(role);
    return it == m.roles.end() ? 0 : it->second;
}

// Only replaces the pointer and its data; no change is reported to the observer.
int InstallPanelCallback(int panel, PanelCallbackPtr fn, void* data) {
    std::lock_guard<std::mutex> g(model().mutex);
    Panel* p = findPanel(model(), panel);
    if (!p) return UIE_InvalidPanel;
    p->callback = fn;
    p->callbackData = data;
    return 0;
}

// ------------------------------------------------------------- controls
int NewCtrl(int panel, CtrlKind kind, const std::string& label, int top, int left, DataType type) {
    Model& m = model();
    Notifier n(m);
    std::lock_guard<std::mutex> g(m.mutex);
    Panel* p = findPanel(m, panel);
    if (!p) return UIE_InvalidPanel;
    auto c = makeControl(kind, type);
    c->label = label;
    c->top = top;
    c->left = left;
    // A new number control's current and default values both start at 0, as its data type stores
    // it; binary kinds keep 0, their offValue.
    if (isNumberKind(kind) && !isBinaryKind(kind)) c->number = c->defNumber = coerce(*c, 0);
    return addControlLocked(*p, std::move(c), n);
}

// Remaining controls keep their ids and order. A focus on the removed control is cleared.
int DiscardCtrl(int panel, int control) {
    Model& m = model();
    Notifier n(m);
    std::lock_guard<std::mutex> g(m.mutex);
    Panel* p = findPanel(m, panel);
    if (!p) return UIE_InvalidPanel;
    auto it = std::find_if(p->controls.begin(), p->controls.end(),
                           [&](auto& c) { return c->id == control; });
    if (it == p->controls.end()) return UIE_InvalidControl;
    p->controls.erase(it);
    if (p->focus == control) p->focus = 0;
    n.add(Change::CtrlDiscarded, panel, control);
    return 0;
}

bool ctrlExists(int panel, int control) {
    std::lock_guard<std::mutex> g(model().mutex);
    int err;
    return findCtrl(model(), panel, control, err) != nullptr;
}

std::vector<int> ctrlIds(int panel) {
    std::lock_guard<std::mutex> g(model().mutex);
    std::vector<int> v;
    if (Panel* p = findPanel(model(), panel))
        for (auto& c : p->controls) v.push_back(c->id);
    return v;
}

// Returns the first control in panel order with that constant name, or 0 if there is none or the
// panel is missing.
int ctrlFromName(int panel, const std::string& constantName) {
    std::lock_guard<std::mutex> g(model().mutex);
    if (Panel* p = findPanel(model(), panel))
        for (auto& c : p->controls)
            if (c->name == constantName) return c->id;
    return 0;
}

namespace {
// Runs fn on the control under the lock and returns its result. A non-negative result queues
// change with attr -1, while PanelChanged is used as the marker for "report nothing".
template <typename Fn>
int withCtrl(int panel, int control, Change::Type change, Fn fn) {
    Model& m = model();
    Notifier n(m);
    std::lock_guard<std::mutex> g(m.mutex);
    int err;
    Control* c = findCtrl(m, panel, control, err);
    if (!c) return err;
    // findCtrl has just found the control, so the panel lookup cannot fail here.
    int r = fn(*c, *findPanel(m, panel));
    if (r >= 0 && change != Change::PanelChanged) n.add(change, panel, control);
    return r;
}

// Read-only access: no change is reported.
template <typename Fn>
int readCtrl(int panel, int control, Fn fn) {
    return withCtrl(panel, control, Change::PanelChanged, fn);
}
}  // namespace

// For list kinds the number selects the first item with exactly that value; for number kinds it is
// coerced to the type and range.
int SetCtrlVal(int panel, int control, double value) {
    return withCtrl(panel, control, Change::CtrlValue,
                    [&](Control& c, Panel&) { return setNumberLocked(c, value); });
}
int SetCtrlVal(int panel, int control, int value) {
    return SetCtrlVal(panel, control, static_cast<double>(value));
}
int SetCtrlVal(int panel, int control, const std::string& value) {
    return withCtrl(panel, control, Change::CtrlValue,
                    [&](Control& c, Panel&) { return setTextLocked(c, value); });
}
// A null pointer is treated as an empty string.
int SetCtrlVal(int panel, int control, const char* value) {
    return SetCtrlVal(panel, control, std::string(value ? value : ""));
}

int GetCtrlVal(int panel, int control, double& value) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        if (isListKind(c.kind)) {
            // A numeric list returns the selected item's value, or 0.0 with no selection; a string
            // list refuses a number read.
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
// The value saturates to int's range and then truncates toward zero, so 2.7 reads as 2 and -2.7 as
// -2.
int GetCtrlVal(int panel, int control, int& value) {
    double d = 0;
    int r = GetCtrlVal(panel, control, d);
    if (r >= 0) value = static_cast<int>(std::clamp(d, -2147483648.0, 2147483647.0));
    return r;
}
int GetCtrlVal(int panel, int control, unsigned& value) {
    double d = 0;
    int r = GetCtrlVal(panel, control, d);
    // For example, -1.0 reads as 4294967295, and 5e9 saturates to 4294967295.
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
// The length is in bytes of the stored string, with no terminator counted.
int GetCtrlValStringLength(int panel, int control, int& length) {
    std::string s;
    int r = GetCtrlVal(panel, control, s);
    if (r >= 0) length = static_cast<int>(s.size());
    return r;
}

// Restores number, text and index together whatever the kind, and reports CtrlValue even if
// nothing changed.
int DefaultCtrl(int panel, int control) {
    return withCtrl(panel, control, Change::CtrlValue, [&](Control& c, Panel&) {
        c.number = c.defNumber;
        c.text = c.defText;
        c.index = c.defIndex;
        return 0;
    });
}

// Returns "" for a missing panel or control, the same as for a control with no value.
std::string valueText(int panel, int control) {
    std::string s;
    readCtrl(panel, control, [&](Control& c, Panel&) {
        s = valueTextOf(c);
        return 0;
    });
    return s;
}

// Double-form attributes are widened and forwarded; Text-form ones are refused. Successful changes
// are reported through withCtrl, so their attr is -1.
int SetCtrlAttribute(int panel, int control, Attr attr, int value) {
    if (formOf(attr) == AttrForm::Double)
        return SetCtrlAttribute(panel, control, attr, static_cast<double>(value));
    if (formOf(attr) != AttrForm::Int) return UIE_InvalidAttribute;
    return withCtrl(panel, control, Change::CtrlAttr,
                    [&](Control& c, Panel&) { return ctrlSetAttrInt(c, attr, value); });
}

int SetCtrlAttribute(int panel, int control, Attr attr, double value) {
    if (formOf(attr) == AttrForm::Int) {
        // Saturated: a double out of int's range (or NaN) must not be cast.
        const int v =
            value != value ? 0 : static_cast<int>(std::clamp(value, -2147483648.0, 2147483647.0));
        return SetCtrlAttribute(panel, control, attr, v);
    }
    if (formOf(attr) != AttrForm::Double) return UIE_InvalidAttribute;
    // Done inline rather than through withCtrl so that a min or max change can report CtrlAttr
    // with the attribute, plus CtrlValue if re-clamping moves the value.
    Model& m = model();
    Notifier n(m);
    std::lock_guard<std::mutex> g(m.mutex);
    int err;
    Control* c = findCtrl(m, panel, control, err);
    if (!c) return err;
    switch (attr) {
        case Attr::MinValue:
            c->minValue = value;
            break;
        case Attr::MaxValue:
            c->maxValue = value;
            break;
        case Attr::Increment:
            c->increment = value;
            break;
        case Attr::OnValue:
            c->onValue = value;
            break;
        case Attr::OffValue:
            c->offValue = value;
            break;
        default:
            return UIE_InvalidAttribute;
    }
    n.add(Change::CtrlAttr, panel, control, static_cast<int>(attr));
    if (attr == Attr::MinValue || attr == Attr::MaxValue) {
        double before = c->number;
        // With number 50, setting MaxValue to 10 moves a Numeric to 10 and reports CtrlValue.
        // Binary kinds and lists are left alone.
        if (isNumberKind(c->kind) && !isBinaryKind(c->kind)) c->number = coerce(*c, c->number);
        if (before != c->number) n.add(Change::CtrlValue, panel, control);
    }
    return 0;
}

// Title and CallbackName are Text-form but cannot be set on a control, so they fall to
// InvalidAttribute.
int SetCtrlAttribute(int panel, int control, Attr attr, const std::string& value) {
    if (formOf(attr) != AttrForm::Text) return UIE_InvalidAttribute;
    return withCtrl(panel, control, Change::CtrlAttr, [&](Control& c, Panel&) {
        switch (attr) {
            case Attr::ConstantName:
                c.name = value;
                return 0;
            case Attr::Label:
                c.label = value;
                return 0;
            case Attr::OnText:
                c.onText = value;
                return 0;
            case Attr::OffText:
                c.offText = value;
                return 0;
            case Attr::ToolTip:
                c.toolTip = value;
                return 0;
            default:
                return UIE_InvalidAttribute;
        }
    });
}

// Double-form values saturate to int's range and truncate, so an infinite MaxValue reads as
// 2147483647.
int GetCtrlAttribute(int panel, int control, Attr attr, int& value) {
    if (formOf(attr) == AttrForm::Double) {
        double d = 0;
        int r = GetCtrlAttribute(panel, control, attr, d);
        if (r >= 0) value = static_cast<int>(std::clamp(d, -2147483648.0, 2147483647.0));
        return r;
    }
    if (formOf(attr) != AttrForm::Int) return UIE_InvalidAttribute;
    return readCtrl(panel, control,
                    [&](Control& c, Panel& p) { return ctrlAttrInt(p, c, attr, value); });
}

int GetCtrlAttribute(int panel, int control, Attr attr, double& value) {
    if (formOf(attr) == AttrForm::Int) {
        int i = 0;
        int r = GetCtrlAttribute(panel, control, attr, i);
        if (r >= 0) value = i;
        return r;
    }
    if (formOf(attr) != AttrForm::Double) return UIE_InvalidAttribute;
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        switch (attr) {
            case Attr::MinValue:
                value = c.minValue;
                return 0;
            case Attr::MaxValue:
                value = c.maxValue;
                return 0;
            case Attr::Increment:
                value = c.increment;
                return 0;
            case Attr::OnValue:
                value = c.onValue;
                return 0;
            case Attr::OffValue:
                value = c.offValue;
                return 0;
            default:
                return UIE_InvalidAttribute;
        }
    });
}

int GetCtrlAttribute(int panel, int control, Attr attr, std::string& value) {
    if (formOf(attr) != AttrForm::Text) return UIE_InvalidAttribute;
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        switch (attr) {
            case Attr::ConstantName:
                value = c.name;
                return 0;
            case Attr::Label:
                value = c.label;
                return 0;
            case Attr::OnText:
                value = c.onText;
                return 0;
            case Attr::OffText:
                value = c.offText;
                return 0;
            case Attr::CallbackName:
                value = c.callbackName;
                return 0;
            case Attr::ToolTip:
                value = c.toolTip;
                return 0;
            default:
                return UIE_InvalidAttribute;
        }
    });
}

// Visible reports PanelShown or PanelHidden, like DisplayPanel. Every other accepted attribute
// reports PanelChanged with that attribute.
int SetPanelAttribute(int panel, Attr attr, int value) {
    Model& m = model();
    Notifier n(m);
    std::lock_guard<std::mutex> g(m.mutex);
    Panel* p = findPanel(m, panel);
    if (!p) return UIE_InvalidPanel;
    switch (attr) {
        case Attr::Top:
            p->top = value;
            break;
        case Attr::Left:
            p->left = value;
            break;
        case Attr::Width:
            if (value < 0) return UIE_InvalidValue;
            p->width = value;
            break;
        case Attr::Height:
            if (value < 0) return UIE_InvalidValue;
            p->height = value;
            break;
        case Attr::Visible:
            p->visible = value != 0;
            n.add(value ? Change::PanelShown : Change::PanelHidden, panel);
            return 0;
        case Attr::Dimmed:
            p->dimmed = value != 0;
            break;
        case Attr::ScaleContentsOnResize:
            p->scaleContents = value != 0;
            break;
        case Attr::Focus:
            // Focus must name an existing control on this panel, or be 0 to clear it.
            if (value != 0 && !p->find(value)) return UIE_InvalidControl;
            p->focus = value;
            break;
        default:
            return UIE_InvalidAttribute;
    }
    n.add(Change::PanelChanged, panel, 0, static_cast<int>(attr));
    return 0;
}

int SetPanelAttribute(int panel, Attr attr, const std::string& value) {
    Model& m = model();
    Notifier n(m);
    std::lock_guard<std::mutex> g(m.mutex);
    Panel* p = findPanel(m, panel);
    if (!p) return UIE_InvalidPanel;
    switch (attr) {
        case Attr::Title:
            p->title = value;
            break;
        case Attr::ConstantName:
            p->name = value;
            break;
        default:
            return UIE_InvalidAttribute;
    }
    n.add(Change::PanelChanged, panel, 0, static_cast<int>(attr));
    return 0;
}

int GetPanelAttribute(int panel, Attr attr, int& value) {
    std::lock_guard<std::mutex> g(model().mutex);
    Panel* p = findPanel(model(), panel);
    if (!p) return UIE_InvalidPanel;
    switch (attr) {
        case Attr::Top:
            value = p->top;
            return 0;
        case Attr::Left:
            value = p->left;
            return 0;
        case Attr::Width:
            value = p->width;
            return 0;
        case Attr::Height:
            value = p->height;
            return 0;
        case Attr::Visible:
            value = p->visible;
            return 0;
        case Attr::Dimmed:
            value = p->dimmed;
            return 0;
        case Attr::ScaleContentsOnResize:
            value = p->scaleContents;
            return 0;
        case Attr::Focus:
            value = p->focus;
            return 0;
        case Attr::FirstCtrl:
            // Returns 0 for a panel with no controls; NextCtrl on each control then walks the
            // rest.
            value = p->controls.empty() ? 0 : p->controls.front()->id;
            return 0;
        case Attr::PanelParent:
            value = p->parent;
            return 0;
        case Attr::MenuBar:
            value = p->menuBar;
            return 0;
        case Attr::NumCtrls:
            value = static_cast<int>(p->controls.size());
            return 0;
        default:
            return UIE_InvalidAttribute;
    }
}

int GetPanelAttribute(int panel, Attr attr, std::string& value) {
    std::lock_guard<std::mutex> g(model().mutex);
    Panel* p = findPanel(model(), panel);
    if (!p) return UIE_InvalidPanel;
    switch (attr) {
        case Attr::Title:
            value = p->title;
            return 0;
        case Attr::ConstantName:
            value = p->name;
            return 0;
        default:
            return UIE_InvalidAttribute;
    }
}

// ------------------------------------------------------------- lists
namespace {
// An index of -1 appends; any other index inserts before that position, and a selection at or
// after it moves up one so it still names the same item. With items A, B, C and C selected,
// inserting at 1 makes the index 3, still C.
int insertItem(int panel, int control, int index, Item item, bool textValue) {
    return withCtrl(panel, control, Change::CtrlItems, [&](Control& c, Panel&) {
        if (!isListKind(c.kind)) return UIE_InvalidControlType;
        // The value's form must match the list: text values only for String lists, numbers only
        // for the others.
        if (textValue != (c.type == DataType::String)) return UIE_InvalidValue;
        int count = static_cast<int>(c.items.size());
        if (index < -1 || index > count) return UIE_InvalidValue;
        if (index == -1) index = count;
        c.items.insert(c.items.begin() + index, std::move(item));
        if (c.index >= index) ++c.index;
        // A ring with items always shows one of them.
        if (c.index < 0 && c.kind == CtrlKind::Ring) c.index = 0;
        return 0;
    });
}
}  // namespace

int InsertListItem(int panel, int control, int index, const std::string& label, double value) {
    return insertItem(panel, control, index, Item{label, value, {}}, false);
}
int InsertListItem(int panel, int control, int index, const std::string& label,
                   const std::string& value) {
    return insertItem(panel, control, index, Item{label, 0, value}, true);
}

// A count of -1 removes through the end. A selection after the range moves back by the number
// removed, and a selection inside it moves to index, clamped to the new last item, or -1 when
// empty. With five items, selection 3, index 1 and count 2, it becomes 1.
int DeleteListItem(int panel, int control, int index, int count) {
    return withCtrl(panel, control, Change::CtrlItems, [&](Control& c, Panel&) {
        if (!isListKind(c.kind)) return UIE_InvalidControlType;
        int n = static_cast<int>(c.items.size());
        // A count of 0 is accepted and removes nothing; the index itself must name an existing
        // item.
        if (index < 0 || index >= n || count < -1) return UIE_InvalidValue;
        int last = (count == -1) ? n : std::min(n, index + count);
        c.items.erase(c.items.begin() + index, c.items.begin() + last);
        n = static_cast<int>(c.items.size());
        if (c.index >= last)
            c.index -= last - index;
        else if (c.index >= index)
            c.index = n == 0 ? -1 : std::min(index, n - 1);
        return 0;
    });
}

int ClearListCtrl(int panel, int control) {
    return withCtrl(panel, control, Change::CtrlItems, [&](Control& c, Panel&) {
        if (!isListKind(c.kind)) return UIE_InvalidControlType;
        c.items.clear();
        c.index = -1;
        return 0;
    });
}

int GetNumListItems(int panel, int control, int& count) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        if (!isListKind(c.kind)) return UIE_InvalidControlType;
        count = static_cast<int>(c.items.size());
        return 0;
    });
}

int GetCtrlIndex(int panel, int control, int& index) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        if (!isListKind(c.kind)) return UIE_InvalidControlType;
        // -1 is a valid result and means nothing is selected.
        index = c.index;
        return 0;
    });
}

int SetCtrlIndex(int panel, int control, int index) {
    return withCtrl(panel, control, Change::CtrlValue, [&](Control& c, Panel&) {
        if (!isListKind(c.kind)) return UIE_InvalidControlType;
        if (index < 0 || index >= static_cast<int>(c.items.size())) return UIE_InvalidValue;
        c.index = index;
        return 0;
    });
}

int GetLabelFromIndex(int panel, int control, int index, std::string& label) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        if (!isListKind(c.kind)) return UIE_InvalidControlType;
        if (index < 0 || index >= static_cast<int>(c.items.size())) return UIE_InvalidValue;
        label = c.items[index].label;
        return 0;
    });
}

int GetValueFromIndex(int panel, int control, int index, std::string& value) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        if (!isListKind(c.kind)) return UIE_InvalidControlType;
        if (c.type != DataType::String) return UIE_InvalidValue;
        if (index < 0 || index >= static_cast<int>(c.items.size())) return UIE_InvalidValue;
        value = c.items[index].text;
        return 0;
    });
}

int GetValueFromIndex(int panel, int control, int index, double& value) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        if (!isListKind(c.kind)) return UIE_InvalidControlType;
        if (c.type == DataType::String) return UIE_InvalidValue;
        if (index < 0 || index >= static_cast<int>(c.items.size())) return UIE_InvalidValue;
        value = c.items[index].number;
        return 0;
    });
}

// Compares each item's value text, so for numeric lists "2" finds 2.0 but "2.0" finds nothing. The
// first match wins.
int GetIndexFromValue(int panel, int control, const std::string& value, int& index) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        if (!isListKind(c.kind)) return UIE_InvalidControlType;
        for (std::size_t i = 0; i < c.items.size(); ++i)
            if (itemValueText(c, c.items[i]) == value) {
                index = static_cast<int>(i);
                return 0;
            }
        return UIE_InvalidValue;
    });
}

// ------------------------------------------------------------- text boxes
int InsertTextBoxLine(int panel, int control, int index, const std::string& text) {
    return withCtrl(panel, control, Change::CtrlValue, [&](Control& c, Panel&) {
        if (c.kind != CtrlKind::TextBox) return UIE_InvalidControlType;
        std::vector<std::string> lines;
        splitLines(c.text, lines);
        int n = static_cast<int>(lines.size());
        if (index < -1 || index > n) return UIE_InvalidValue;
        lines.insert(index == -1 ? lines.end() : lines.begin() + index, text);
        c.text = joinLines(lines);
        return 0;
    });
}

// Unlike SetCtrlVal, this always scrolls back to the first line.
int ResetTextBox(int panel, int control, const std::string& text) {
    return withCtrl(panel, control, Change::CtrlValue, [&](Control& c, Panel&) {
        if (c.kind != CtrlKind::TextBox) return UIE_InvalidControlType;
        c.text = text;
        c.firstVisibleLine = 0;
        return 0;
    });
}

int GetNumTextBoxLines(int panel, int control, int& count) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        if (c.kind != CtrlKind::TextBox) return UIE_InvalidControlType;
        std::vector<std::string> lines;
        splitLines(c.text, lines);
        count = static_cast<int>(lines.size());
        return 0;
    });
}

int GetTextBoxLine(int panel, int control, int index, std::string& text) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        if (c.kind != CtrlKind::TextBox) return UIE_InvalidControlType;
        std::vector<std::string> lines;
        splitLines(c.text, lines);
        if (index < 0 || index >= static_cast<int>(lines.size())) return UIE_InvalidValue;
        text = lines[index];
        return 0;
    });
}

// A count of -1 removes through the last line. The first line must exist, and the scroll position
// is then clamped to the remaining lines.
int DeleteTextBoxLines(int panel, int control, int first, int count) {
    return withCtrl(panel, control, Change::CtrlValue, [&](Control& c, Panel&) {
        if (c.kind != CtrlKind::TextBox) return UIE_InvalidControlType;
        std::vector<std::string> lines;
        splitLines(c.text, lines);
        int n = static_cast<int>(lines.size());
        if (first < 0 || first >= n || count < -1) return UIE_InvalidValue;
        int last = count == -1 ? n : std::min(n, first + count);
        lines.erase(lines.begin() + first, lines.begin() + last);
        c.text = joinLines(lines);
        c.firstVisibleLine =
            std::clamp(c.firstVisibleLine, 0, std::max(0, static_cast<int>(lines.size()) - 1));
        return 0;
    });
}

// ------------------------------------------------------------- callbacks
int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr fn, void* data) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        c.callback = fn;
        c.callbackData = data;
        return 0;
    });
}

int GetCtrlCallback(int panel, int control, CtrlCallbackPtr& fn, void*& data) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        fn = c.callback;
        data = c.callbackData;
        return 0;
    });
}

// The pointer is copied under the lock and called after it is released, so the callback may use
// this API. Lookup errors come back negative; a control without a callback gives 0.
int CallCtrlCallback(int panel, int control, int event, int eventData1, int eventData2) {
    CtrlCallbackPtr fn = nullptr;
    void* data = nullptr;
    int r = GetCtrlCallback(panel, control, fn, data);
    if (r < 0) return r;
    if (!fn) return 0;
    return fn(panel, control, event, data, eventData1, eventData2);
}

// Same pattern as CallCtrlCallback: copy under the lock, call outside it, and return 0 when no
// callback is installed.
int CallPanelCallback(int panel, int event, int eventData1, int eventData2) {
    PanelCallbackPtr fn = nullptr;
    void* data = nullptr;
    {
        std::lock_guard<std::mutex> g(model().mutex);
        Panel* p = findPanel(model(), panel);
        if (!p) return UIE_InvalidPanel;
        fn = p->callback;
        data = p->callbackData;
    }
    if (!fn) return 0;
    return fn(panel, event, data, eventData1, eventData2);
}

// ------------------------------------------------------------- menu bars
int LoadMenuBar(int panel, const std::string& fileName, int resource) {
    tlsLastError.clear();
    std::string path, error;
    if (!resolvePanelFile(fileName, path, error)) {
        tlsLastError = error;
        return UIE_FileNotFound;
    }
    PanelFileDef def;
    if (!readPanelFile(path, def, error)) {
        tlsLastError = error;
        return error.find("cannot open") != std::string::npos ? UIE_FileNotFound : UIE_BadFile;
    }
    // A file's menuBar holds at most one bar, so resource must be 1 and the file must define one.
    if (resource != 1 || !def.menuBar) {
        tlsLastError = fileName + ": no menu bar number " + std::to_string(resource);
        return UIE_ResourceNotFound;
    }
    Model& m = model();
    Notifier n(m);
    std::lock_guard<std::mutex> g(m.mutex);
    if (panel != 0 && !findPanel(m, panel)) {
        tlsLastError = fileName + ": panel " + std::to_string(panel) + " does not exist";
        return UIE_InvalidPanel;
    }
    return buildMenuBarLocked(m, panel, &*def.menuBar, n);
}

int NewMenuBar(int panel) {
    Model& m = model();
    Notifier n(m);
    std::lock_guard<std::mutex> g(m.mutex);
    if (panel != 0 && !findPanel(m, panel)) return UIE_InvalidPanel;
    return buildMenuBarLocked(m, panel, nullptr, n);
}

// The panel is detached only if it still points at this bar; a bar already replaced on its panel
// is simply erased.
int DiscardMenuBar(int menuBar) {
    Model& m = model();
    Notifier n(m);
    std::lock_guard<std::mutex> g(m.mutex);
    auto it = m.menuBars.find(menuBar);
    if (it == m.menuBars.end()) return UIE_InvalidMenu;
    int panel = it->second->panel;
    if (Panel* p = findPanel(m, panel); p && p->menuBar == menuBar) p->menuBar = 0;
    m.menuBars.erase(it);
    n.add(Change::MenuBarDiscarded, panel, 0, -1, menuBar);
    return 0;
}

// 0 means the panel has no bar; an unknown panel gives a negative error rather than 0.
int GetPanelMenuBar(int panel) {
    std::lock_guard<std::mutex> g(model().mutex);
    Panel* p = findPanel(model(), panel);
    return p ? p->menuBar : UIE_InvalidPanel;
}

namespace {
// Runs fn on the bar under the lock. When changes is true and fn succeeds, MenuBarChanged is
// reported for the bar's panel.
template <typename Fn>
int withMenuBar(int menuBar, bool changes, Fn fn) {
    Model& m = model();
    Notifier n(m);
    std::lock_guard<std::mutex> g(m.mutex);
    auto it = m.menuBars.find(menuBar);
    if (it == m.menuBars.end()) return UIE_InvalidMenu;
    int r = fn(*it->second);
    if (r >= 0 && changes) n.add(Change::MenuBarChanged, it->second->panel, 0, -1, menuBar);
    return r;
}
}  // namespace

// The returned id is positive and comes from the bar's shared counter, so it can be passed
// straight to NewMenuItem.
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

int NewMenuItem(int menuBar, int menu, const std::string& constantName, const std::string& text,
                bool separator) {
    // The item is appended to the end of the menu; its id is returned, or InvalidMenu if the menu
    // id names no menu.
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

// Empty for an unknown bar, since the error from withMenuBar is discarded.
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

// Each menu is checked before its own items, in bar order, and the first match wins; 0 means
// nothing matched.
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

// Items are tried before menus. Because menus and items share one id space, at most one lookup can
// match. Checked exists only on items.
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
        // An id of 0 with ConstantName reads the bar's own name; no menu or item has id 0.
        if (id == 0 && attr == Attr::ConstantName) {
            value = b.name;
            return 0;
        }
        if (MenuItem* i = b.findItem(id)) {
            if (attr == Attr::ConstantName)
                value = i->name;
            else if (attr == Attr::Label)
                value = i->text;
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

// Only Label can be set: it is an item's text or a menu's title. Constant names are fixed once
// created.
int SetMenuBarAttribute(int menuBar, int id, Attr attr, const std::string& value) {
    return withMenuBar(menuBar, true, [&](MenuBar& b) {
        if (MenuItem* i = b.findItem(id)) {
            if (attr != Attr::Label) return UIE_InvalidAttribute;
            i->text = value;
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

// Only items take callbacks; a menu id gives InvalidMenu. No change is reported.
int InstallMenuCallback(int menuBar, int item, MenuCallbackPtr fn, void* data) {
    return withMenuBar(menuBar, false, [&](MenuBar& b) {
        MenuItem* i = b.findItem(item);
        if (!i) return UIE_InvalidMenu;
        i->callback = fn;
        i->callbackData = data;
        return 0;
    });
}

// False for an unknown bar or item, the same as for an ordinary item.
bool isSeparator(int menuBar, int item) {
    bool sep = false;
    withMenuBar(menuBar, false, [&](MenuBar& b) {
        if (MenuItem* i = b.findItem(item)) sep = i->separator;
        return 0;
    });
    return sep;
}

// ------------------------------------------------------------- user actions
namespace {
// A user can only operate what is there to operate. Returns 0 or UIE_Refused.
int checkOperable(Model& m, int panel, int control, int& err) {
    Control* c = findCtrl(m, panel, control, err);
    if (!c) return err;
    Panel* p = findPanel(m, panel);
    if (c->dimmed || !c->visible || c->indicator || p->dimmed) return UIE_Refused;
    // While a popup is up, only it (and its children) take input.
    if (!m.popups.empty()) {
        int top = m.popups.back();
        int walk = panel;
        while (walk && walk != top) {
            Panel* w = findPanel(m, walk);
            walk = w ? w->parent : 0;
        }
        if (walk != top) return UIE_Refused;
    }
    return 0;
}

// The whole string must parse, so "12" passes while "12abc" and "" fail. Leading spaces and "inf"
// are accepted by strtod; NaN is rejected.
bool parseNumber(const std::string& text, double& v) {
    if (text.empty()) return false;
    char* end = nullptr;
    v = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && !std::isnan(v);
}
}  // namespace

int userSetValue(int panel, int control, const std::string& valueText) {
    {
        // The lock and Notifier live only in this block. The observer therefore sees CtrlValue
        // before the commit callback runs, and the callback can re-enter the API without deadlock.
        Model& m = model();
        Notifier n(m);
        std::lock_guard<std::mutex> g(m.mutex);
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
            // If no item matched by value, the first item whose label equals the text is selected
            // instead.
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
            // Returning inside the block discards nothing, because no change has been queued yet.
            if (!parseNumber(valueText, v)) return UIE_InvalidValue;
            r = setNumberLocked(c, v);
        } else {
            r = UIE_InvalidControlType;
        }
        if (r < 0) return r;
        n.add(Change::CtrlValue, panel, control);
    }
    // The callback's return value is ignored; the user action itself has already succeeded.
    CallCtrlCallback(panel, control, EVENT_COMMIT, 0, 0);
    return 0;
}

int userSetIndex(int panel, int control, int index) {
    {
        Model& m = model();
        Notifier n(m);
        std::lock_guard<std::mutex> g(m.mutex);
        int err;
        int r = checkOperable(m, panel, control, err);
        if (r < 0) return r;
        Control& c = *findCtrl(m, panel, control, err);
        if (!isListKind(c.kind)) return UIE_InvalidControlType;
        if (index < 0 || index >= static_cast<int>(c.items.size())) return UIE_InvalidValue;
        c.index = index;
        n.add(Change::CtrlValue, panel, control);
    }
    CallCtrlCallback(panel, control, EVENT_COMMIT, 0, 0);
    return 0;
}

// Only rings can be browsed. EVENT_VAL_CHANGED goes first, and a nonzero return from that callback
// suppresses the EVENT_COMMIT.
int userBrowseIndex(int panel, int control, int index) {
    {
        Model& m = model();
        Notifier n(m);
        std::lock_guard<std::mutex> g(m.mutex);
        int err;
        int r = checkOperable(m, panel, control, err);
        if (r < 0) return r;
        Control& c = *findCtrl(m, panel, control, err);
        if (c.kind != CtrlKind::Ring) return UIE_InvalidControlType;
        if (index < 0 || index >= static_cast<int>(c.items.size())) return UIE_InvalidValue;
        c.index = index;
        n.add(Change::CtrlValue, panel, control);
    }
    if (CallCtrlCallback(panel, control, EVENT_VAL_CHANGED, 0, 0) != 0) return 0;
    CallCtrlCallback(panel, control, EVENT_COMMIT, 0, 0);
    return 0;
}

int userPress(int panel, int control) {
    {
        Model& m = model();
        Notifier n(m);
        std::lock_guard<std::mutex> g(m.mutex);
        int err;
        int r = checkOperable(m, panel, control, err);
        if (r < 0) return r;
        Control& c = *findCtrl(m, panel, control, err);
        if (isBinaryKind(c.kind)) {
            // The control toggles: a number equal to onValue becomes offValue, and anything else
            // becomes onValue. Command buttons keep their value but still get the commit.
            c.number = (c.number == c.onValue) ? c.offValue : c.onValue;
            n.add(Change::CtrlValue, panel, control);
        } else if (c.kind != CtrlKind::CommandButton) {
            return UIE_InvalidControlType;
        }
    }
    CallCtrlCallback(panel, control, EVENT_COMMIT, 0, 0);
    return 0;
}

namespace {

// A mutex separate from the model's, so installing or reading the quit handler never contends with
// model access.
std::mutex gQuitKeyMutex;
std::function<void()> gQuitKeyHandler;

}  // namespace

// An empty handler restores the default, so the quit key then calls QuitUserInterface(0).
void setQuitKeyHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> g(gQuitKeyMutex);
    gQuitKeyHandler = std::move(handler);
}

// Built on the public helpers, so the lock is taken and released several times and the model can
// change between steps. Returns 0 whether or not the key did anything.
int userKey(int panel, int control, int key) {
    if (!panelExists(panel)) return UIE_InvalidPanel;
    if (control != 0 && !ctrlExists(panel, control)) return UIE_InvalidControl;
    // The panel's shortcut keys act first, as a window's accelerators do.
    int target = 0;
    // Looks for the first control in panel order whose nonzero shortcut equals the key.
    for (int id : ctrlIds(panel)) {
        int k = 0;
        if (GetCtrlAttribute(panel, id, Attr::ShortcutKey, k) >= 0 && k != 0 && k == key) {
            target = id;
            break;
        }
    }
    // The control with focus gets the keypress before any shortcut acts, whether or not the key is
    // a shortcut.
    if (control != 0) CallCtrlCallback(panel, control, EVENT_KEYPRESS, key, 0);
    if (target) {
        CtrlSnapshot s;
        // Buttons and binaries go through userPress, so the operability check applies and binaries
        // toggle. Other kinds get a commit directly, without that check.
        if (snapshotCtrl(panel, target, s) &&
            (s.kind == CtrlKind::CommandButton || isBinaryKind(s.kind)))
            return userPress(panel, target);
        CallCtrlCallback(panel, target, EVENT_COMMIT, 0, 0);
    } else if (key == kQuitKey) {
        std::function<void()> quit;
        {
            std::lock_guard<std::mutex> g(gQuitKeyMutex);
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

// The callback, its data and the owning panel are copied under the lock and called after it is
// released. An unattached bar passes panel 0.
int userChooseMenuItem(int menuBar, int item) {
    MenuCallbackPtr fn = nullptr;
    void* data = nullptr;
    int panel = 0;
    int r = withMenuBar(menuBar, false, [&](MenuBar& b) {
        MenuItem* i = b.findItem(item);
        if (!i) return UIE_InvalidMenu;
        if (i->separator || i->dimmed) return UIE_Refused;
        // An item inside a dimmed menu is refused even if the item itself is not dimmed.
        for (auto& m : b.menus)
            for (auto& it : m.items)
                if (it.id == item && m.dimmed) return UIE_Refused;
        fn = i->callback;
        data = i->callbackData;
        panel = b.panel;
        return 0;
    });
    if (r < 0) return r;
    if (fn) fn(menuBar, item, data, panel);
    return 0;
}

// Only the panel callback runs with EVENT_CLOSE; the panel stays in the model unless the callback
// discards it.
int userClosePanel(int panel) {
    if (!panelExists(panel)) return UIE_InvalidPanel;
    CallPanelCallback(panel, EVENT_CLOSE, 0, 0);
    return 0;
}

int userPanelLostFocus(int panel) {
    if (!panelExists(panel)) return UIE_InvalidPanel;
    CallPanelCallback(panel, EVENT_LOST_FOCUS, 0, 0);
    return 0;
}

// ------------------------------------------------------------- observers
void setObserver(Observer observer) {
    std::lock_guard<std::mutex> g(model().mutex);
    model().observer = observer ? std::make_shared<Observer>(std::move(observer)) : nullptr;
}

namespace {
void fillSnapshot(const Control& c, CtrlSnapshot& s) {
    s.id = c.id;
    s.kind = c.kind;
    s.type = c.type;
    s.name = c.name;
    s.label = c.label;
    s.onText = c.onText;
    s.offText = c.offText;
    s.toolTip = c.toolTip;
    // The text is the formatted value text, not the raw text field, so number and list controls
    // carry readable text too.
    s.text = valueTextOf(c);
    // For list kinds the number field carries the selected index rather than number.
    s.number = isListKind(c.kind) ? c.index : c.number;
    s.minValue = c.minValue;
    s.maxValue = c.maxValue;
    s.increment = c.increment;
    s.onValue = c.onValue;
    s.offValue = c.offValue;
    s.dimmed = c.dimmed;
    s.visible = c.visible;
    s.indicator = c.indicator;
    s.top = c.top;
    s.left = c.left;
    s.width = c.width;
    s.height = c.height;
    s.textColor = c.textColor;
    s.backColor = c.backColor;
    s.labelColor = c.labelColor;
    s.shortcutKey = c.shortcutKey;
    s.onColor = c.onColor;
    s.offColor = c.offColor;
    s.fillColor = c.fillColor;
    s.precision = c.precision;
    s.labelVisible = c.labelVisible;
    s.firstVisibleLine = c.firstVisibleLine;
    s.index = c.index;
    s.items.clear();
    // Each item is reduced to its label and its value text, so the snapshot does not depend on the
    // list's data type.
    for (const auto& it : c.items) s.items.push_back({it.label, itemValueText(c, it)});
}
}  // namespace

// The panel and all its controls are copied under one lock, so the result is a consistent picture
// even while other threads change the model.
bool snapshotPanel(int panel, PanelSnapshot& out) {
    std::lock_guard<std::mutex> g(model().mutex);
    Model& m = model();
    Panel* p = findPanel(m, panel);
    if (!p) return false;
    out.id = p->id;
    out.parent = p->parent;
    out.menuBar = p->menuBar;
    out.name = p->name;
    out.title = p->title;
    out.windowTitle = p->windowTitle;
    out.file = p->file;
    out.top = p->top;
    out.left = p->left;
    out.width = p->width;
    out.height = p->height;
    out.visible = p->visible;
    out.popup = p->popup;
    out.scaleContents = p->scaleContents;
    out.controls.clear();
    for (auto& c : p->controls) {
        CtrlSnapshot s;
        fillSnapshot(*c, s);
        out.controls.push_back(std::move(s));
    }
    return true;
}

bool snapshotCtrl(int panel, int control, CtrlSnapshot& out) {
    std::lock_guard<std::mutex> g(model().mutex);
    int err;
    Control* c = findCtrl(model(), panel, control, err);
    if (!c) return false;
    fillSnapshot(*c, out);
    return true;
}

// Returns false for an unknown bar; fn itself never fails.
bool snapshotMenuBar(int menuBar, MenuBarSnapshot& out) {
    return withMenuBar(menuBar, false, [&](MenuBar& b) {
               out.id = b.id;
               out.panel = b.panel;
               out.name = b.name;
               out.menus.clear();
               for (auto& m : b.menus) {
                   MenuSnapshot ms;
                   ms.id = m.id;
                   ms.name = m.name;
                   ms.title = m.title;
                   ms.dimmed = m.dimmed;
                   for (auto& i : m.items)
                       ms.items.push_back({i.id, i.name, i.text, i.separator, i.checked, i.dimmed});
                   out.menus.push_back(std::move(ms));
               }
               return 0;
           }) >= 0;
}

// Empties panels, bars, popups and roles and rewinds both id counters, so the next panel is 1
// again. The observer, callback names, panels directory and activePanel are kept, and no changes
// are reported.
void resetModel() {
    Model& m = model();
    std::lock_guard<std::mutex> g(m.mutex);
    m.panels.clear();
    m.menuBars.clear();
    m.popups.clear();
    m.roles.clear();
    m.nextPanel = 1;
    m.nextMenuBar = 1;
}

}  // namespace hlc::ui
