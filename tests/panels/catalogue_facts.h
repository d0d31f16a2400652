#pragma once
// What every shipped panel file must hold: panels, controls in order with
// their kinds, types, labels, values, ranges, items, captions and flags, and
// the menu bars. Written from the catalogue, not from the files.
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui.h"

namespace catalogue {

using hlc::ui::CtrlKind;
using hlc::ui::DataType;

inline constexpr double kIntMin = -2147483648.0;
inline constexpr double kIntMax = 2147483647.0;
inline constexpr double kUIntMax = 4294967295.0;
inline constexpr double kInf = std::numeric_limits<double>::infinity();

struct Range {
    double min, max, step;
};

struct Item {
    std::string label;
    std::string value;  // as the model prints it
};

struct CtrlFact {
    std::string name;
    CtrlKind kind = CtrlKind::Decoration;
    DataType type = DataType::None;
    std::string label;
    std::string value;  // valueText() after loading
    std::optional<Range> range;
    std::vector<Item> items;
    int index = -1;                                               // rings, lists, radio groups
    std::optional<std::pair<std::string, std::string>> captions;  // off, on
    bool indicator = false;
    bool visible = true;
    std::string callback;

    CtrlFact hidden() const {
        CtrlFact c = *this;
        c.visible = false;
        return c;
    }
    CtrlFact asIndicator() const {
        CtrlFact c = *this;
        c.indicator = true;
        return c;
    }
    CtrlFact withCallback(const std::string& name) const {
        CtrlFact c = *this;
        c.callback = name;
        return c;
    }
};

struct PanelFact {
    std::string name;
    std::string title;
    std::vector<CtrlFact> controls;
};

struct MenuItemFact {
    std::string name;
    std::string text;
    bool separator = false;
    bool checked = false;
};

struct MenuFact {
    std::string name;
    std::string title;
    std::vector<MenuItemFact> items;
};

struct FileFact {
    std::string file;  // as the program opens it ("X.uir")
    std::vector<PanelFact> panels;
    std::optional<std::vector<MenuFact>> menuBar;  // every bar is named BAR
};

// Every file of the catalogue, 34 in all.
const std::vector<FileFact>& files();

}  // namespace catalogue
