#pragma once
// Panel files: panels/<name>.json, checked against panels/panel.schema.json
// and then against the rules the schema cannot say (a ring's index within
// its items, a value within its range, unique names).
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace hlc::ui {

struct ItemDef {
    std::string label;
    double number = 0;
    std::string text;  // the value of a ring of texts
};

struct CtrlDef {
    std::string name;
    CtrlKind kind = CtrlKind::Decoration;
    DataType type = DataType::None;
    std::string label;
    double number = 0;  // numerics, buttons; the selected index for rings
    std::string text;   // string kinds
    bool hasRange = false;
    double minValue = 0, maxValue = 0, increment = 1;
    std::vector<ItemDef> items;
    bool hasCaptions = false;
    std::string offText, onText;
    bool indicator = false;
    bool hidden = false;
    bool dimmed = false;
    std::string callback;
    int left = 0, top = 0, width = 0, height = 0;
    bool hasRect = false;
    int textColor = -1, backColor = -1;
    int shortcutKey = 0;
    std::string toolTip;  // what a control without a label does, and its unit
    // 3D graphs: the stored plots and the axis captions (X, Y, Z).
    struct PlotDef {
        std::string name;
        int contourLevels = 0;
    };
    std::vector<PlotDef> plots;
    std::vector<std::string> axisCaptions;
};

struct PanelDef {
    std::string name;
    std::string title;
    // What a window shows while the title is the placeholder "Untitled
    // Panel": the name of what the panel is ("" = the title itself).
    std::string windowTitle;
    int width = 400, height = 300;
    std::vector<CtrlDef> controls;
};

struct MenuItemDef {
    std::string name;
    std::string text;
    bool separator = false;
    bool checked = false;
    std::string toolTip;  // "" for none
};

struct MenuDef {
    std::string name;
    std::string title;
    std::vector<MenuItemDef> items;
};

struct MenuBarDef {
    std::string name;
    std::vector<MenuDef> menus;
};

struct PanelFileDef {
    std::vector<PanelDef> panels;
    std::optional<MenuBarDef> menuBar;
};

// Maps "GetProduct.uir" to "<panels folder>/GetProduct.json". A name with a
// path separator or ".." is refused, so a name from a menu or a
// configuration file can never reach outside the panels folder.
bool resolvePanelFile(const std::string& fileName, std::string& path, std::string& error);

// Reads and checks a panel file. On failure `error` names the file, the
// panel and control where known, and the problem.
bool readPanelFile(const std::string& path, PanelFileDef& out, std::string& error);

// Parses a key name as panel files and scripts write it ("F10", "Ctrl+F1",
// "Enter", "Esc", "0x1900"); returns false for an unknown name.
bool parseKeyName(const std::string& text, int& key);
std::string keyName(int key);

}  // namespace hlc::ui
