// The panel model's core: the model object and its transactions, value
// forms, panels, controls and their values, callbacks, the observer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/frontend.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "platform/ui_internal.h"

namespace hlc::ui {
namespace detail {

// Returns the single Model shared by every caller in the process. A function-local static is built
// on first use, and C++ makes that first initialisation thread-safe.
Model& model() {
    static Model m;
    return m;
}

// Each thread keeps its own last error text. readPanelDef clears it, failed loads fill it, and
// lastError returns the calling thread's copy, so one thread's failure never overwrites another's
// message.
thread_local std::string tlsLastError;

// The observer pointer is copied while the lock is still held, and only when something changed.
// The lock is released before notifying, so the observer runs without the model locked. Changes
// are delivered in the order they were recorded.
Transaction::~Transaction() {
    std::shared_ptr<Observer> obs;
    if (!changes_.empty()) obs = m_.observer;
    lock_.unlock();
    if (obs && *obs)
        for (const auto& c : changes_) (*obs)(c);
}

// Only records the change; observers hear about it when the Transaction is destroyed. Callers omit
// the trailing arguments, as in add(Change::PanelCreated, id).
void Transaction::add(Change::Type type, int panel, int control, int attr, int menuBar) {
    Change c;
    c.type = type;
    c.panel = panel;
    c.control = control;
    c.attr = attr;
    c.menuBar = menuBar;
    changes_.push_back(c);
}

// Applies the rules in a fixed order: NaN becomes 0, numeric kinds are clamped to their range,
// then the value is rounded or narrowed for the data type, then binary kinds are snapped. For
// example, UShort -3.7 rounds to -4 and clamps to 0. On a binary control with off 0 and on 1, the
// value 0.3 becomes 1.
double coerce(const Control& c, double v) {
    if (std::isnan(v)) v = 0;
    if (c.kind == CtrlKind::Numeric || c.kind == CtrlKind::NumericSlide ||
        c.kind == CtrlKind::SlideIndicator) {
        v = std::clamp(v, c.minValue, c.maxValue);
    }
    switch (c.type) {
        case DataType::Int:
            v = std::clamp(std::round(v), -2147483648.0, 2147483647.0);
            break;
        case DataType::UShort:
            v = std::clamp(std::round(v), 0.0, 65535.0);
            break;
        case DataType::UInt:
            v = std::clamp(std::round(v), 0.0, 4294967295.0);
            break;
        case DataType::Float:
            // Infinities skip the narrowing; finite values are rounded to the nearest float, so
            // 0.1 is stored as about 0.100000001490116.
            if (std::isfinite(v)) v = static_cast<double>(static_cast<float>(v));
            break;
        default:
            break;
    }
    // Any value other than exactly offValue counts as on.
    if (isBinaryKind(c.kind)) v = (v == c.offValue) ? c.offValue : c.onValue;
    return v;
}

// Integral values under 1e15 print without a fraction, so 42.0 gives "42". Other values use the
// fewest significant digits, from 6 up to 17, that read back exactly. 0.1 stops at "0.1", while
// 1.0/3 needs 16 or 17 digits.
std::string formatNumber(double v) {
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
    // Reached for NaN, which never compares equal to its reparsed text, so NaN prints as "%.15g"
    // formats it.
    return b;
}

// A single-precision value printed with the digits a float holds, so 0.1f
// reads "0.1" and not its double expansion.
std::string formatFloat(double v) {
    if (!std::isfinite(v)) return formatNumber(v);
    // Narrowed first, so the search below targets the float's own value rather than the double
    // passed in.
    float f = static_cast<float>(v);
    double d = static_cast<double>(f);
    char s[64];
    // Plain decimals for the values people type; exponents only for the
    // very large or very small.
    if (std::fabs(d) >= 1e-4 && std::fabs(d) < 1e15) {
        // Tries 0 to 12 fixed decimals until strtof gives back the same float. For 0.1f, "0" fails
        // and "0.1" matches.
        for (int decimals = 0; decimals <= 12; ++decimals) {
            std::snprintf(s, sizeof s, "%.*f", decimals, d);
            if (std::strtof(s, nullptr) == f) return s;
        }
    }
    // Reached for magnitudes under 1e-4 or at least 1e15, or when 12 decimals were not enough. For
    // example 1e-5f stops at p=1 with "1e-05".
    for (int p = 1; p <= 9; ++p) {
        std::snprintf(s, sizeof s, "%.*g", p, d);
        if (std::strtof(s, nullptr) == f) return s;
    }
    return formatNumber(v);
}

// String-typed lists show the item's text; all other lists show the item's number as formatNumber
// prints it.
std::string itemValueText(const Control& c, const Item& it) {
    return c.type == DataType::String ? it.text : formatNumber(it.number);
}

std::string valueTextOf(const Control& c) {
    if (isTextKind(c.kind)) return c.text;
    if (isListKind(c.kind)) {
        // A list index outside its items, such as -1 or one loaded from a file, reads as "" for
        // string lists and "0" for numeric ones.
        if (c.index < 0 || c.index >= static_cast<int>(c.items.size()))
            return c.type == DataType::String ? "" : "0";
        return itemValueText(c, c.items[c.index]);
    }
    if (isNumberKind(c.kind))
        return c.type == DataType::Float ? formatFloat(c.number) : formatNumber(c.number);
    return "";
}

Panel* findPanel(Model& m, int panel) {
    auto it = m.panels.find(panel);
    return it == m.panels.end() ? nullptr : it->second.get();
}

// err is always written: 0 on success, otherwise the code naming whether the panel or the control
// was missing.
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

namespace {
// Depth-first and post-order: each child's descendants are appended before the child itself.
// DiscardPanel therefore removes the deepest panels first and the named panel last. Every level
// rescans all panels.
void collectDescendants(Model& m, int panel, std::vector<int>& out) {
    for (auto& [id, p] : m.panels)
        if (p->parent == panel) {
            collectDescendants(m, id, out);
            out.push_back(id);
        }
}
}  // namespace

// Empty text gives no lines. "a\nb" gives ["a","b"] and "a\n" gives ["a",""], so joinLines
// rebuilds the exact original text.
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

// Puts one '\n' between lines and none after the last, which is the inverse of splitLines.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) s += '\n';
        s += lines[i];
    }
    return s;
}

// Selects the first matching item, so with duplicate entries the earliest wins. Text is compared
// against item text on string lists and against formatNumber output on numeric lists. A number
// never matches on a string list. With no match the index is left unchanged and UIE_InvalidValue
// is returned.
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

// List kinds select an item by number. Text kinds reject numbers as an invalid value, and kinds
// that hold no value report the wrong control type.
int setNumberLocked(Control& c, double v) {
    if (isListKind(c.kind)) return setListValueLocked(c, v, nullptr);
    if (!isNumberKind(c.kind))
        return isTextKind(c.kind) ? UIE_InvalidValue : UIE_InvalidControlType;
    c.number = coerce(c, v);
    return 0;
}

int setTextLocked(Control& c, const std::string& v) {
    if (isListKind(c.kind)) {
        // Numeric lists reject text; setNumberLocked is the way to select on them.
        if (c.type != DataType::String) return UIE_InvalidValue;
        return setListValueLocked(c, 0, &v);
    }
    if (!isTextKind(c.kind))
        return isNumberKind(c.kind) ? UIE_InvalidValue : UIE_InvalidControlType;
    c.text = v;
    if (c.kind == CtrlKind::TextBox) {
        std::vector<std::string> lines;
        splitLines(c.text, lines);
        c.firstVisibleLine =
            std::clamp(c.firstVisibleLine, 0, std::max(0, static_cast<int>(lines.size()) - 1));
    }
    return 0;
}

}  // namespace detail

using namespace detail;

namespace {
// Fills only the dimensions that are zero or negative, so a given width with a zero height keeps
// the width. Kinds not listed get 96 by 24.
void defaultSize(Control& c) {
    if (c.width > 0 && c.height > 0) return;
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

// A DataType of None picks the kind's default type. Binary kinds get a 0..1 range. Numeric kinds
// with integer types get the full range of that type; Double and Float keep the Control's own
// defaults.
std::unique_ptr<Control> makeControl(CtrlKind kind, DataType type) {
    auto c = std::make_unique<Control>();
    c->kind = kind;
    c->type = type == DataType::None ? defaultDataType(kind) : type;
    if (isBinaryKind(kind)) {
        c->minValue = 0;
        c->maxValue = 1;
    }
    if (kind == CtrlKind::Switch) {
        c->offText = "Off";
        c->onText = "On";
    }
    // Graph and Table controls start with empty, shared, immutable content objects rather than
    // null pointers.
    if (kind == CtrlKind::Graph) c->graph = std::make_shared<const GraphSnapshot>();
    if (kind == CtrlKind::Table) c->table = std::make_shared<const TableContent>();
    if (kind == CtrlKind::TextMessage || kind == CtrlKind::Led || kind == CtrlKind::Decoration ||
        kind == CtrlKind::SlideIndicator)
        c->indicator = true;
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

int createPanelLocked(Model& m, int parent, Transaction& t) {
    auto p = std::make_unique<Panel>();
    // Panel ids come from a counter that only grows here, so a discarded panel's id is not handed
    // out again.
    p->id = m.nextPanel++;
    p->parent = parent;
    int id = p->id;
    m.panels[id] = std::move(p);
    t.add(Change::PanelCreated, id);
    return id;
}

int addControlLocked(Panel& p, std::unique_ptr<Control> c, Transaction& t) {
    // Control ids are counted per panel. The controls vector keeps creation order, which ctrlIds
    // reports.
    c->id = p.nextCtrl++;
    defaultSize(*c);
    int id = c->id;
    p.controls.push_back(std::move(c));
    t.add(Change::CtrlCreated, p.id, id);
    return id;
}

}  // namespace

namespace detail {
// Menus and their items draw ids from one counter on the bar. A menu numbered n gets items n+1 and
// n+2, and the next menu gets n+3. With no definition the bar is empty.
int buildMenuBarLocked(Model& m, int panel, const MenuBarDef* def, Transaction& t) {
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
                it.toolTip = id.toolTip;
                menu.items.push_back(std::move(it));
            }
            bar->menus.push_back(std::move(menu));
        }
    }
    int id = bar->id;
    // Panel 0, or a panel id that no longer exists, leaves the bar stored but attached to no
    // panel.
    if (panel) {
        if (Panel* p = findPanel(m, panel)) {
            // The panel's previous bar is erased from the model before the new one replaces it.
            if (p->menuBar) m.menuBars.erase(p->menuBar);
            p->menuBar = id;
        }
    }
    m.menuBars[id] = std::move(bar);
    t.add(Change::MenuBarCreated, panel, 0, -1, id);
    return id;
}

}  // namespace detail

// ------------------------------------------------------------- names
namespace {
struct KindNameRow {
    CtrlKind kind;
    const char* name;
};
// A single table serves both directions: kindName and kindFromName. Kinds missing from it print as
// "?" and cannot be parsed back.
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
}  // namespace

const char* kindName(CtrlKind k) {
    for (const auto& r : kKindNames)
        if (r.kind == k) return r.name;
    return "?";
}
// The match is exact and case-sensitive; out is left untouched when no name matches.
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
bool kindHoldsValue(CtrlKind k) {
    return isTextKind(k) || isListKind(k) || isNumberKind(k);
}
// Text kinds are tested first. The numeric and slider kinds default to Double, any other number or
// list kind to Int, and the rest hold no value.
DataType defaultDataType(CtrlKind k) {
    if (isTextKind(k)) return DataType::String;
    if (k == CtrlKind::Numeric || k == CtrlKind::NumericSlide || k == CtrlKind::SlideIndicator)
        return DataType::Double;
    if (isNumberKind(k) || isListKind(k)) return DataType::Int;
    return DataType::None;
}

// ------------------------------------------------------------- panels
void setPanelsDirectory(const std::string& dir) {
    Transaction t;
    // An empty string brings back the automatic lookup, because panelsDirectory uses the setting
    // only when it is non-empty.
    t.model().panelsDir = dir;
}

namespace {
// Splits only on '/'. A path without one yields ".".
std::string executableFolderOf() {
    std::string exe = platform::executablePath();
    auto slash = exe.find_last_of('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}
}  // namespace

// True only when there is no panels folder beside the executable and ../share/hlc/panels does
// exist, so a build-tree folder always wins. The error_code turns filesystem errors into false
// instead of exceptions.
bool installedLayout() {
    const std::string dir = executableFolderOf();
    std::error_code ec;
    return !std::filesystem::is_directory(dir + "/panels", ec) &&
           std::filesystem::is_directory(dir + "/../share/hlc/panels", ec);
}

std::string panelsDirectory() {
    {
        // Scoped so the Transaction ends before the filesystem checks below run.
        Transaction t;
        if (!t.model().panelsDir.empty()) return t.model().panelsDir;
    }
    // Beside the executable in a build tree; <prefix>/share/hlc/panels for
    // an installed <prefix>/bin/hlc.
    const std::string dir = executableFolderOf();
    if (installedLayout())
        return std::filesystem::path(dir + "/../share/hlc/panels").lexically_normal().string();
    return dir + "/panels";
}

void registerCallbackName(const std::string& name, CtrlCallbackPtr fn) {
    Transaction t;
    // Registering a name again replaces the earlier function. LoadPanel resolves names at load
    // time, so they must be registered before the panel file is loaded.
    t.model().callbackNames[name] = fn;
}

std::string lastError() {
    return tlsLastError;
}

// Clears the thread's error first, so a successful read leaves it empty. Read failures whose
// message contains "cannot open" become UIE_FileNotFound; any other read failure becomes
// UIE_BadFile.
int detail::readPanelDef(const std::string& fileName, std::string& path, PanelFileDef& def) {
    tlsLastError.clear();
    std::string error;
    if (!resolvePanelFile(fileName, path, error)) {
        tlsLastError = error;
        return UIE_FileNotFound;
    }
    if (!readPanelFile(path, def, error)) {
        tlsLastError = error;
        return error.find("cannot open") != std::string::npos ? UIE_FileNotFound : UIE_BadFile;
    }
    return 0;
}

int LoadPanel(int parent, const std::string& fileName, int resource) {
    std::string path;
    PanelFileDef def;
    // The file is read and parsed before any Transaction is opened.
    if (const int r = readPanelDef(fileName, path, def); r < 0) return r;
    // resource is 1-based: resource 1 selects def.panels[0].
    if (resource < 1 || resource > static_cast<int>(def.panels.size())) {
        tlsLastError = fileName + ": no panel number " + std::to_string(resource);
        return UIE_ResourceNotFound;
    }
    const PanelDef& pd = def.panels[resource - 1];
    Transaction t;
    Model& m = t.model();
    if (parent != 0 && !findPanel(m, parent)) {
        tlsLastError = fileName + ": parent panel " + std::to_string(parent) + " does not exist";
        return UIE_InvalidPanel;
    }
    // Resolve callbacks first so a failed load leaves nothing behind.
    std::vector<CtrlCallbackPtr> callbacks;
    // Builds one entry per control, with nullptr for controls without a callback, so callbacks[i]
    // lines up with pd.controls[i] below.
    for (const auto& cd : pd.controls) {
        CtrlCallbackPtr fn = nullptr;
        if (!cd.callback.empty()) {
            auto it = m.callbackNames.find(cd.callback);
            if (it == m.callbackNames.end()) {
                // Reports only the file name after the last '/'. With no '/' the search yields
                // npos, npos + 1 wraps to 0, and the whole path is used.
                tlsLastError = path.substr(path.find_last_of('/') + 1) + ": panel " + pd.name +
                               ", control " + cd.name + ": callback \"" + cd.callback +
                               "\" is not known to the program";
                return UIE_BadFile;
            }
            fn = it->second;
        }
        callbacks.push_back(fn);
    }
    // Only reached after every check has passed, so errors above create nothing and record no
    // changes.
    int id = createPanelLocked(m, parent, t);
    // Stays valid while more controls are added, because the map holds the Panel through a
    // unique_ptr.
    Panel& p = *m.panels[id];
    p.name = pd.name;
    p.title = pd.title;
    p.windowTitle = pd.windowTitle;
    p.file = fileName;
    p.width = pd.width;
    p.height = pd.height;
    // Only top-level panels loaded from a file are auto-centred; child panels keep the model's
    // default position.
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
        // The file can turn the indicator flag on but cannot clear it for kinds that are
        // indicators by default.
        c->indicator = c->indicator || cd.indicator;
        c->visible = !cd.hidden;
        c->dimmed = cd.dimmed;
        for (const auto& it : cd.items) c->items.push_back({it.label, it.number, it.text});
        if (isTextKind(c->kind)) {
            // Each starting value is stored as both the current value and the default.
            c->text = c->defText = cd.text;
        } else if (isListKind(c->kind)) {
            // The index is taken as given; if it lies outside the items, valueTextOf reports "" or
            // "0" for it.
            c->index = c->defIndex = static_cast<int>(cd.number);
        } else if (isNumberKind(c->kind)) {
            c->number = c->defNumber = coerce(*c, cd.number);
        }
        c->left = cd.left;
        c->top = cd.top;
        // Sizes of zero or less from the file are replaced by defaultSize when the control is
        // added.
        c->width = cd.width;
        c->height = cd.height;
        // A negative colour in the file means keep the colour the Control starts with.
        if (cd.textColor >= 0) c->textColor = cd.textColor;
        if (cd.backColor >= 0) c->backColor = cd.backColor;
        c->shortcutKey = cd.shortcutKey;
        c->toolTip = cd.toolTip;
        // Content is built only when the file names plots or axis captions. Captions beyond the
        // number of axes are dropped.
        if (cd.kind == CtrlKind::Graph3D && (!cd.plots.empty() || !cd.axisCaptions.empty())) {
            auto g = std::make_shared<Graph3DContent>();
            for (const auto& pd : cd.plots) {
                g3d::Plot plot;
                plot.name = pd.name;
                plot.contourLevels = pd.contourLevels;
                g->plots.push_back(std::move(plot));
            }
            for (std::size_t a = 0; a < cd.axisCaptions.size() && a < g->axes.size(); ++a)
                g->axes[a].caption = cd.axisCaptions[a];
            c->graph3d = std::move(g);
        }
        addControlLocked(p, std::move(c), t);
    }
    return id;
}

int NewPanel(int parent, const std::string& title, int top, int left, int height, int width) {
    Transaction t;
    Model& m = t.model();
    if (parent != 0 && !findPanel(m, parent)) return UIE_InvalidPanel;
    int id = createPanelLocked(m, parent, t);
    Panel& p = *m.panels[id];
    p.name = "PANEL";
    p.title = title;
    p.top = top;
    p.left = left;
    // Non-positive sizes become 400 wide by 300 high. top and left are used as given, with no
    // auto-centring.
    p.height = height > 0 ? height : 300;
    p.width = width > 0 ? width : 400;
    return id;
}

// Records the change even when the panel was already in the requested state.
static int showPanel(int panel, bool show) {
    Transaction t;
    Model& m = t.model();
    Panel* p = findPanel(m, panel);
    if (!p) return UIE_InvalidPanel;
    p->visible = show;
    t.add(show ? Change::PanelShown : Change::PanelHidden, panel);
    return 0;
}

int DisplayPanel(int panel) {
    return showPanel(panel, true);
}

int SetActivePanel(int panel) {
    Transaction t;
    Model& m = t.model();
    if (!findPanel(m, panel)) return UIE_InvalidPanel;
    m.activePanel = panel;
    t.add(Change::PanelActivated, panel);
    return 0;
}

int GetActivePanel() {
    Transaction t;
    Model& m = t.model();
    // Returns 0 when the active panel has since been discarded, because DiscardPanel does not
    // reset activePanel.
    return findPanel(m, m.activePanel) ? m.activePanel : 0;
}
int HidePanel(int panel) {
    return showPanel(panel, false);
}

int DiscardPanel(int panel) {
    Transaction t;
    Model& m = t.model();
    if (!findPanel(m, panel)) return UIE_InvalidPanel;
    std::vector<int> doomed;
    collectDescendants(m, panel, doomed);
    doomed.push_back(panel);
    // Every id in doomed came from the map, so findPanel cannot return null here.
    for (int id : doomed) {
        Panel* p = findPanel(m, id);
        if (p->menuBar) {
            m.menuBars.erase(p->menuBar);
            t.add(Change::MenuBarDiscarded, id, 0, -1, p->menuBar);
        }
        std::erase(m.popups, id);
        // Removes every role name that points at this panel; other roles stay.
        for (auto it = m.roles.begin(); it != m.roles.end();)
            it = it->second == id ? m.roles.erase(it) : std::next(it);
        m.panels.erase(id);
        t.add(Change::PanelDiscarded, id);
    }
    return 0;
}

int InstallPopup(int panel) {
    Transaction t;
    Model& m = t.model();
    Panel* p = findPanel(m, panel);
    if (!p) return UIE_InvalidPanel;
    // A panel that is already a popup moves to the top of the stack rather than appearing twice.
    std::erase(m.popups, panel);
    m.popups.push_back(panel);
    p->popup = true;
    p->visible = true;
    t.add(Change::PopupInstalled, panel);
    return 0;
}

int RemovePopup(int panel) {
    Transaction t;
    Model& m = t.model();
    Panel* p = findPanel(m, panel);
    // Fails for panels that exist but are not currently popups.
    if (!p || !p->popup) return UIE_InvalidPanel;
    std::erase(m.popups, panel);
    p->popup = false;
    p->visible = false;
    t.add(Change::PopupRemoved, panel);
    return 0;
}

bool panelExists(int panel) {
    Transaction t;
    return findPanel(t.model(), panel) != nullptr;
}

std::vector<int> allPanels() {
    Transaction t;
    std::vector<int> v;
    for (auto& [id, p] : t.model().panels) v.push_back(id);
    return v;
}

std::vector<int> childPanels(int panel) {
    Transaction t;
    std::vector<int> v;
    for (auto& [id, p] : t.model().panels)
        if (p->parent == panel) v.push_back(id);
    return v;
}

std::string panelFileName(int panel) {
    Transaction t;
    Panel* p = findPanel(t.model(), panel);
    return p ? p->file : std::string();
}

void setPanelRole(const std::string& role, int panel) {
    Transaction t;
    // Passing panel 0 removes the role name instead of storing 0.
    if (panel == 0)
        t.model().roles.erase(role);
    else
        t.model().roles[role] = panel;
}

int panelForRole(const std::string& role) {
    Transaction t;
    Model& m = t.model();
    // The "popup" name is answered from the popup stack, as its most recent entry, so a role
    // stored under that name is never returned.
    if (role == "popup") return m.popups.empty() ? 0 : m.popups.back();
    auto it = m.roles.find(role);
    return it == m.roles.end() ? 0 : it->second;
}

int InstallPanelCallback(int panel, PanelCallbackPtr fn, void* data) {
    Transaction t;
    Panel* p = findPanel(t.model(), panel);
    if (!p) return UIE_InvalidPanel;
    // Replaces any earlier callback and data for the panel.
    p->callback = fn;
    p->callbackData = data;
    return 0;
}

// ------------------------------------------------------------- controls
int NewCtrl(int panel, CtrlKind kind, const std::string& label, int top, int left, DataType type) {
    Transaction t;
    Model& m = t.model();
    Panel* p = findPanel(m, panel);
    if (!p) return UIE_InvalidPanel;
    auto c = makeControl(kind, type);
    c->label = label;
    c->top = top;
    c->left = left;
    // Binary kinds are skipped. Other number kinds start at 0 coerced to the control's range and
    // data type.
    if (isNumberKind(kind) && !isBinaryKind(kind)) c->number = c->defNumber = coerce(*c, 0);
    return addControlLocked(*p, std::move(c), t);
}

int DiscardCtrl(int panel, int control) {
    Transaction t;
    Model& m = t.model();
    Panel* p = findPanel(m, panel);
    if (!p) return UIE_InvalidPanel;
    auto it = std::find_if(p->controls.begin(), p->controls.end(),
                           [&](auto& c) { return c->id == control; });
    if (it == p->controls.end()) return UIE_InvalidControl;
    p->controls.erase(it);
    // Removes focus when it was on the discarded control. The id is not reused, because nextCtrl
    // only grows.
    if (p->focus == control) p->focus = 0;
    t.add(Change::CtrlDiscarded, panel, control);
    return 0;
}

bool ctrlExists(int panel, int control) {
    Transaction t;
    int err;
    // The error code from the lookup is not needed here; only success or failure matters.
    return findCtrl(t.model(), panel, control, err) != nullptr;
}

std::vector<int> ctrlIds(int panel) {
    Transaction t;
    std::vector<int> v;
    if (Panel* p = findPanel(t.model(), panel))
        for (auto& c : p->controls) v.push_back(c->id);
    return v;
}

int ctrlFromName(int panel, const std::string& constantName) {
    Transaction t;
    if (Panel* p = findPanel(t.model(), panel))
        for (auto& c : p->controls)
            if (c->name == constantName) return c->id;
    return 0;
}

}  // namespace hlc::ui
