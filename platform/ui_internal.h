#pragma once
// Internals shared by the panel model's source files (ui_*.cpp). Nothing
// outside platform/ includes this.
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/panel_file.h"
#include "platform/ui.h"

namespace hlc::ui {
struct Graph3DContent;
}

namespace hlc::ui::detail {

struct Item {
    std::string label;
    double number = 0;
    std::string text;
};

struct Control : CtrlProps {
    Control() {
        minValue = -std::numeric_limits<double>::infinity();
        maxValue = std::numeric_limits<double>::infinity();
    }
    int id = 0;
    double number = 0, defNumber = 0;
    std::string text, defText;
    int index = -1, defIndex = -1;
    std::vector<Item> items;
    // Graphs and tables: the content, replaced as a whole on every change
    // (readers keep the one they took).
    std::shared_ptr<const GraphSnapshot> graph;
    std::shared_ptr<const TableContent> table;
    // 3D graphs: the content, published whole (null until the first change).
    std::shared_ptr<const Graph3DContent> graph3d;
    CtrlCallbackPtr callback = nullptr;
    void* callbackData = nullptr;
};

struct Panel : PanelProps {
    Panel() {
        width = 400;
        height = 300;
    }
    int id = 0;
    int nextCtrl = 1;
    std::vector<std::unique_ptr<Control>> controls;  // panel order
    PanelCallbackPtr callback = nullptr;
    void* callbackData = nullptr;

    Control* find(int id) {
        for (auto& c : controls)
            if (c->id == id) return c.get();
        return nullptr;
    }
};

struct MenuItem {
    int id = 0;
    std::string name, text;
    std::string toolTip;  // "" for none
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

struct MenuBar {
    int id = 0, panel = 0, nextId = 1;
    std::string name;
    std::vector<Menu> menus;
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

struct Model {
    std::mutex mutex;
    std::map<int, std::unique_ptr<Panel>> panels;
    std::map<int, std::unique_ptr<MenuBar>> menuBars;
    std::vector<int> popups;  // installed popups, topmost last
    std::map<std::string, int> roles;
    int activePanel = 0;
    std::unordered_map<std::string, CtrlCallbackPtr> callbackNames;
    std::shared_ptr<Observer> observer;
    std::string panelsDir;
    int nextPanel = 1;
    int nextMenuBar = 1;
};

Model& model();

// One access to the model: holds its lock for the object's life and hands
// the changes gathered meanwhile to the observer once the lock is released,
// so an observer never runs under the lock and no change is lost or
// reported early.
class Transaction {
public:
    Transaction() : m_(detail::model()), lock_(m_.mutex) {}
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Model& model() { return m_; }
    void add(Change::Type t, int panel, int control = 0, int attr = -1, int menuBar = 0);

private:
    Model& m_;
    std::unique_lock<std::mutex> lock_;
    std::vector<Change> changes_;
};

inline bool isTextKind(CtrlKind k) {
    return k == CtrlKind::String || k == CtrlKind::TextMessage || k == CtrlKind::TextBox;
}
inline bool isListKind(CtrlKind k) {
    return k == CtrlKind::Ring || k == CtrlKind::ListBox || k == CtrlKind::RadioGroup;
}
inline bool isBinaryKind(CtrlKind k) {
    return k == CtrlKind::ToggleButton || k == CtrlKind::CheckBox || k == CtrlKind::Switch ||
           k == CtrlKind::Led;
}
inline bool isNumberKind(CtrlKind k) {
    return k == CtrlKind::Numeric || k == CtrlKind::NumericSlide || k == CtrlKind::SlideIndicator ||
           k == CtrlKind::Splitter || k == CtrlKind::CommandButton || isBinaryKind(k);
}

// A number as the control's data type holds it.
double coerce(const Control& c, double v);
std::string formatNumber(double v);
std::string itemValueText(const Control& c, const Item& it);
std::string valueTextOf(const Control& c);

Panel* findPanel(Model& m, int panel);
Control* findCtrl(Model& m, int panel, int control, int& err);

void splitLines(const std::string& text, std::vector<std::string>& lines);
std::string joinLines(const std::vector<std::string>& lines);

int setListValueLocked(Control& c, double number, const std::string* text);
int setNumberLocked(Control& c, double v);
int setTextLocked(Control& c, const std::string& v);
int buildMenuBarLocked(Model& m, int panel, const MenuBarDef* def, Transaction& t);
// Finds and reads a panel file (path set when found); 0, or an error with
// tlsLastError saying why. Takes no lock.
int readPanelDef(const std::string& fileName, std::string& path, PanelFileDef& def);

extern thread_local std::string tlsLastError;

// Runs fn(control, panel) under one transaction; a result >= 0 reports
// `change` (nothing for reads, see readCtrl).
template <typename Fn>
int withCtrl(int panel, int control, Change::Type change, Fn fn) {
    Transaction t;
    int err;
    Control* c = findCtrl(t.model(), panel, control, err);
    if (!c) return err;
    int r = fn(*c, *findPanel(t.model(), panel));
    if (r >= 0 && change != Change::PanelChanged) t.add(change, panel, control);
    return r;
}

// Read-only access: no change is reported.
template <typename Fn>
int readCtrl(int panel, int control, Fn fn) {
    return withCtrl(panel, control, Change::PanelChanged, fn);
}

template <typename Fn>
int withMenuBar(int menuBar, bool changes, Fn fn) {
    Transaction t;
    auto it = t.model().menuBars.find(menuBar);
    if (it == t.model().menuBars.end()) return UIE_InvalidMenu;
    int r = fn(*it->second);
    if (r >= 0 && changes) t.add(Change::MenuBarChanged, it->second->panel, 0, -1, menuBar);
    return r;
}

}  // namespace hlc::ui::detail
