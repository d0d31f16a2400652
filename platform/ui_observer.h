#pragma once
// Panel API for front-ends and the automation driver: the user's actions,
// the observer of changes and the snapshots drawn from. Part of ui.h.
//
// Threading rule: as ui.h says for the whole panel API.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui_core.h"

namespace hlc::ui {

// ------------------------------------------------------ user actions
// Front-ends and the automation driver call these on the main thread. Each
// changes the model as a user would and runs the callbacks with the events a
// user's action produces, on that (the main) thread, before it returns.
int userSetValue(int panel, int control, const std::string& valueText);
int userSetIndex(int panel, int control, int index);
// Arrow keys (or the wheel) on a ring whose list is closed move its item:
// the control gets EVENT_VAL_CHANGED, then EVENT_COMMIT unless the callback
// returned non-zero for the change, keeping it for a confirmation (Enter, a
// pick in the opened list) that the control's callback handles itself.
int userBrowseIndex(int panel, int control, int index);
int userPress(int panel, int control);  // command button: commit
// A key pressed on a control (0: on the panel with no control focused): the
// control gets EVENT_KEYPRESS, then a control whose ShortcutKey matches is
// operated. Front-ends route every key here instead of keeping their own
// shortcuts, so a key is never handled twice.
int userKey(int panel, int control, int key);
// Ctrl+Q on any panel whose controls do not take it as their shortcut runs
// the quit-key handler; without one it ends the event loop with 0.
inline constexpr int kQuitKey = VAL_MENUKEY_MODIFIER | 'Q';
// The handler runs on the main thread, inside userKey.
void setQuitKeyHandler(std::function<void()> handler);
int userLostFocus(int panel, int control);
int userChooseMenuItem(int menuBar, int item);
int userClosePanel(int panel);
// The panel lost the focus to another panel: its callback gets EVENT_LOST_FOCUS.
int userPanelLostFocus(int panel);

// ------------------------------------------------------ observers
// A change the front-end must render. `control` 0 means the panel itself;
// `menuBar` set means a menu bar change.
struct Change {
    enum Type {
        PanelCreated,
        PanelDiscarded,
        PanelChanged,  // attr says which, or every attribute when attr < 0
        PanelShown,
        PanelHidden,
        PopupInstalled,
        PopupRemoved,
        CtrlCreated,
        CtrlDiscarded,
        CtrlValue,
        CtrlAttr,
        CtrlItems,  // ring/list items changed
        MenuBarCreated,
        MenuBarDiscarded,
        MenuBarChanged,
        PanelActivated,
        CtrlData,  // a graph's plots, axes or cursors, or a table's cells
    } type;
    int panel = 0;
    int control = 0;
    int menuBar = 0;
    int attr = -1;
};
// Called on the thread that made the change, with no model lock held. Must
// not block; a front-end typically queues the change to its main thread.
using Observer = std::function<void(const Change&)>;
void setObserver(Observer observer);

// Snapshots for front-ends and the driver (consistent at one moment).
struct ListItem {
    std::string label;
    std::string value;  // text form of the item's value
};
// The attributes a control holds, shared by the model and its snapshots so
// that a snapshot copies them in one go.
struct CtrlProps {
    CtrlKind kind = CtrlKind::Decoration;
    DataType type = DataType::None;
    std::string name, label, callbackName, onText = "ON", offText = "OFF";
    std::string toolTip;
    double minValue = 0, maxValue = 0, increment = 1, onValue = 1, offValue = 0;
    bool dimmed = false, visible = true, indicator = false;
    int top = 0, left = 0, width = 0, height = 0;
    int textColor = 0, backColor = -1, labelColor = 0;
    int shortcutKey = 0, firstVisibleLine = 0;
    // Toggle buttons' on and off colours, a slider's fill colour, digits
    // after the point of a numeric (-1: as the value needs), label shown.
    int onColor = -1, offColor = -1, fillColor = -1, precision = -1;
    bool labelVisible = true;
    bool legendVisible = false;  // graph
};
struct GraphSnapshot;
struct CtrlSnapshot : CtrlProps {
    int id = 0;
    std::string text;   // value as text
    double number = 0;  // numeric value / index for rings
    int index = -1;
    std::vector<ListItem> items;
    // A graph's content as it was at that moment (shared, never changed:
    // a new content is a new object). Null for other kinds. A table's
    // cells come from snapshotTable.
    std::shared_ptr<const GraphSnapshot> graph;
};
// A graph's label that is one character repeated, at least three times
// ("AAA", spaces around ignored), was left in the panel file as a
// placeholder: it is no title, so front-ends do not show it. The label
// itself stays as the file has it.
bool placeholderLabel(const std::string& label);
// Whether a control's label is drawn beside or above it: shown, not empty
// and not a graph's placeholder.
bool labelShown(const CtrlSnapshot& s);
inline constexpr const char* kUntitledPanel = "Untitled Panel";
struct PanelProps {
    int parent = 0;
    int menuBar = 0;
    std::string name, title, file;
    // The panel file's name for the window, shown while `title` is the
    // placeholder kUntitledPanel; the title the program sets always wins.
    std::string windowTitle;
    int top = 0, left = 0, width = 0, height = 0;
    bool visible = false, popup = false, scaleContents = false, dimmed = false;
    int focus = 0;  // the control that has the focus
};
struct PanelSnapshot : PanelProps {
    int id = 0;
    std::vector<CtrlSnapshot> controls;
};
struct MenuItemSnapshot {
    int id = 0;
    std::string name, text;
    bool separator = false, checked = false, dimmed = false;
};
struct MenuSnapshot {
    int id = 0;
    std::string name, title;
    bool dimmed = false;
    std::vector<MenuItemSnapshot> items;
};
struct MenuBarSnapshot {
    int id = 0;
    int panel = 0;
    std::string name;
    std::vector<MenuSnapshot> menus;
};
bool snapshotPanel(int panel, PanelSnapshot& out);
bool snapshotCtrl(int panel, int control, CtrlSnapshot& out);
bool snapshotMenuBar(int menuBar, MenuBarSnapshot& out);

// Drops every panel and menu bar (tests, end of the process).
void resetModel();

}  // namespace hlc::ui
