#pragma once
// The panel run-time: a toolkit-neutral, thread-safe model of panels,
// controls and menu bars, addressed by integer handles.
//
// Threading rule: every function here may be called from any thread. The
// model is guarded by one internal mutex that is never held while a callback,
// an observer or a front-end runs. Setting a value from code never fires the
// control's callback; callbacks run on the main thread only, when a user
// acts (through the user* functions a front-end calls) or through
// CallCtrlCallback. Setters never wait for the main thread: front-ends are
// told of changes through an observer that must not block.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hlc::ui {

// Event numbers handed to callbacks.
inline constexpr int EVENT_COMMIT = 1;
inline constexpr int EVENT_VAL_CHANGED = 2;
inline constexpr int EVENT_KEYPRESS = 7;
inline constexpr int EVENT_LOST_FOCUS = 9;
inline constexpr int EVENT_CLOSE = 11;

// Key codes: Enter 0x0500, Esc 0x0300, F1 0x0F00 .. F12 0x1A00; modifiers
// above bit 15.
inline constexpr int VAL_ENTER_VKEY = 0x0500;
inline constexpr int VAL_ESC_VKEY = 0x0300;
inline constexpr int VAL_F1_VKEY = 0x0F00;
inline constexpr int VAL_MENUKEY_MODIFIER = 0x40000;  // Ctrl
inline constexpr int VAL_SHIFT_MODIFIER = 0x20000;
inline constexpr int VAL_ALT_MODIFIER = 0x80000;
inline constexpr int fKey(int n) {
    return VAL_F1_VKEY + (n - 1) * 0x100;
}

// A panel's top or left of this value asks the front-end to centre the
// window on its screen; panel files give no position, so their top-level
// panels start centred.
inline constexpr int VAL_AUTO_CENTER = -1;

// Results: handles are >= 1; errors are negative.
inline constexpr int UIE_NoError = 0;
inline constexpr int UIE_InvalidPanel = -1;
inline constexpr int UIE_InvalidControl = -2;
inline constexpr int UIE_InvalidAttribute = -3;
inline constexpr int UIE_InvalidValue = -4;
inline constexpr int UIE_FileNotFound = -5;
inline constexpr int UIE_BadFile = -6;
inline constexpr int UIE_ResourceNotFound = -7;
inline constexpr int UIE_InvalidMenu = -8;
inline constexpr int UIE_NoFrontEnd = -9;
inline constexpr int UIE_Failed = -10;
inline constexpr int UIE_InvalidControlType = -11;  // operation not valid for the kind
inline constexpr int UIE_Refused =
    -12;  // a user cannot operate a dimmed, hidden or indicator control

enum class CtrlKind {
    Numeric,
    NumericSlide,
    SlideIndicator,
    String,
    TextMessage,
    TextBox,
    CommandButton,
    ToggleButton,
    CheckBox,
    Switch,
    Led,
    Decoration,
    Ring,
    ListBox,
    Graph,
    Table,
    Splitter,
    Graph3D,
    RadioGroup,
};

enum class DataType { None, Int, Float, Double, String, UShort, UInt };

// Names used in panel files and by the automation driver.
const char* kindName(CtrlKind k);
bool kindFromName(const std::string& name, CtrlKind& out);
const char* dataTypeName(DataType t);
bool dataTypeFromName(const std::string& name, DataType& out);
// True for kinds that hold a number, a text or an index.
bool kindHoldsValue(CtrlKind k);
// The data type a kind has when the file gives none.
DataType defaultDataType(CtrlKind k);

// Attributes of controls and panels. Integer, double and text attributes go
// through the matching Get/Set overloads; asking with the wrong form gives
// UIE_InvalidAttribute.
enum class Attr {
    // text
    ConstantName,
    Label,
    Title,  // panel
    OnText,
    OffText,
    CallbackName,  // as named in the panel file ("" when installed by code)
    ToolTip,       // shown when the pointer rests on the control ("" for none)
    // integer
    Kind,      // CtrlKind as int
    DataType,  // DataType as int
    Dimmed,
    Visible,
    Indicator,
    Top,
    Left,
    Width,
    Height,
    TextColor,  // 0xRRGGBB
    BackColor,
    LabelColor,
    ShortcutKey,
    OnColor,       // toggle button when on; -1 the front-end's own
    OffColor,      // toggle button when off; -1 the front-end's own
    FillColor,     // slider fill; -1 the front-end's own
    Precision,     // numeric: digits after the point, -1 as the value needs
    LabelVisible,  // 0 hides the label
    FirstVisibleLine,
    TotalLines,             // text box and list box, read only
    NextCtrl,               // read only: the control after this one in panel order, 0 at the end
    FirstCtrl,              // panel, read only
    PanelParent,            // panel, read only
    MenuBar,                // panel, read only: its menu bar handle or 0
    ScaleContentsOnResize,  // panel
    Focus,                  // panel: the control that has the focus
    NumCtrls,               // panel, read only
    Checked,                // menu item
    // double
    MinValue,
    MaxValue,
    Increment,
    OnValue,
    OffValue,
    // integer, added later (kept after the others so the numbers above stay)
    LegendVisible,  // graph
};

// The form an attribute's value takes: Get/Set with the matching overload.
enum class AttrForm { Int, Double, Text };
AttrForm attrForm(Attr a);

using CtrlCallbackPtr = int (*)(int panel, int control, int event, void* callbackData,
                                int eventData1, int eventData2);
using PanelCallbackPtr = int (*)(int panel, int event, void* callbackData, int eventData1,
                                 int eventData2);
using MenuCallbackPtr = void (*)(int menuBar, int menuItem, void* callbackData, int panel);
using DeferredCallbackPtr = void (*)(void* callbackData);

// ---------------------------------------------------------------- panels
// Folder of the panel files; default "<executable folder>/panels", or
// "<executable folder>/../share/hlc/panels" when only that one exists.
void setPanelsDirectory(const std::string& dir);
std::string panelsDirectory();

// Registers a callback under the name panel files use for it.
void registerCallbackName(const std::string& name, CtrlCallbackPtr fn);

// Loads panel number `resource` (1 = the file's first panel) of a panel file
// ("GetProduct.uir" opens panels/GetProduct.json) as a child of `parent`, or
// top level when parent is 0. Returns the handle or a negative error; the
// reason (file, control, problem) is then in lastError().
int LoadPanel(int parent, const std::string& fileName, int resource);
// Creates an empty panel.
int NewPanel(int parent, const std::string& title, int top, int left, int height, int width);
int DisplayPanel(int panel);
int HidePanel(int panel);
// Discards the panel, its child panels, its controls and its menu bar.
int DiscardPanel(int panel);
// Shows a panel modally: user input goes only to it until it is removed.
// The panel that receives the user's input; front-ends raise and focus it.
// GetActivePanel gives 0 when none was set or it is gone.
int SetActivePanel(int panel);
int GetActivePanel();
int InstallPopup(int panel);
int RemovePopup(int panel);
bool panelExists(int panel);
std::vector<int> allPanels();  // in creation order
std::vector<int> childPanels(int panel);
std::string panelFileName(int panel);  // the file it was loaded from, "" for NewPanel
// Named roles the program gives panels ("main", "page"), so scripts can
// address them. 0 clears the role. panelForRole("popup") is the topmost
// installed popup.
void setPanelRole(const std::string& role, int panel);
int panelForRole(const std::string& role);

int InstallPanelCallback(int panel, PanelCallbackPtr fn, void* data);

// The reason of the last failing LoadPanel/LoadMenuBar on this thread.
std::string lastError();

// ------------------------------------------------------------- controls
int NewCtrl(int panel, CtrlKind kind, const std::string& label, int top, int left,
            DataType type = DataType::None);
int DiscardCtrl(int panel, int control);
bool ctrlExists(int panel, int control);
std::vector<int> ctrlIds(int panel);  // in panel order
// The control with that constant name, or 0.
int ctrlFromName(int panel, const std::string& constantName);

// Values. A numeric is kept within its range; a ring's value is the value of
// its selected item (its index through GetCtrlIndex). A text into a numeric
// or a number into a string is a UIE_InvalidValue.
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, const std::string& value);
int SetCtrlVal(int panel, int control, const char* value);
int GetCtrlVal(int panel, int control, double& value);
int GetCtrlVal(int panel, int control, int& value);
int GetCtrlVal(int panel, int control, unsigned& value);
int GetCtrlVal(int panel, int control, std::string& value);
// Length of a text control's value, without terminator.
int GetCtrlValStringLength(int panel, int control, int& length);
// Back to the default value.
int DefaultCtrl(int panel, int control);
// The value as the automation driver prints it (numbers without trailing
// zeros, texts as they are).
std::string valueText(int panel, int control);

int SetCtrlAttribute(int panel, int control, Attr attr, int value);
int SetCtrlAttribute(int panel, int control, Attr attr, double value);
int SetCtrlAttribute(int panel, int control, Attr attr, const std::string& value);
int GetCtrlAttribute(int panel, int control, Attr attr, int& value);
int GetCtrlAttribute(int panel, int control, Attr attr, double& value);
int GetCtrlAttribute(int panel, int control, Attr attr, std::string& value);
int SetPanelAttribute(int panel, Attr attr, int value);
int SetPanelAttribute(int panel, Attr attr, const std::string& value);
int GetPanelAttribute(int panel, Attr attr, int& value);
int GetPanelAttribute(int panel, Attr attr, std::string& value);
// Attribute names for the driver ("label", "dimmed", ...).
const char* attrName(Attr a);
bool attrFromName(const std::string& name, Attr& out);

// Rings, list boxes and radio groups. index -1 appends.
int InsertListItem(int panel, int control, int index, const std::string& label, double value);
int InsertListItem(int panel, int control, int index, const std::string& label,
                   const std::string& value);
int DeleteListItem(int panel, int control, int index, int count);
int ClearListCtrl(int panel, int control);
int GetNumListItems(int panel, int control, int& count);
int GetCtrlIndex(int panel, int control, int& index);
int SetCtrlIndex(int panel, int control, int index);
int GetLabelFromIndex(int panel, int control, int index, std::string& label);
int GetValueFromIndex(int panel, int control, int index, std::string& value);
int GetValueFromIndex(int panel, int control, int index, double& value);
int GetIndexFromValue(int panel, int control, const std::string& value, int& index);

// Text boxes: the value is the whole text; lines are separated by "\n".
int InsertTextBoxLine(int panel, int control, int index, const std::string& text);  // -1 appends
int ResetTextBox(int panel, int control, const std::string& text);
int GetNumTextBoxLines(int panel, int control, int& count);
int GetTextBoxLine(int panel, int control, int index, std::string& text);
int DeleteTextBoxLines(int panel, int control, int first, int count);

int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr fn, void* data);
int GetCtrlCallback(int panel, int control, CtrlCallbackPtr& fn, void*& data);
// Runs the control's callback on the calling thread with that event.
// Returns the callback's result, or a negative error.
int CallCtrlCallback(int panel, int control, int event, int eventData1, int eventData2);
int CallPanelCallback(int panel, int event, int eventData1, int eventData2);

// ------------------------------------------------------------ menu bars
// Loads menu bar number `resource` of a panel file onto a panel (0 = not
// shown on any panel). Returns the menu bar handle or a negative error.
int LoadMenuBar(int panel, const std::string& fileName, int resource);
int NewMenuBar(int panel);
int DiscardMenuBar(int menuBar);
int GetPanelMenuBar(int panel);
int NewMenu(int menuBar, const std::string& constantName, const std::string& title);
int NewMenuItem(int menuBar, int menu, const std::string& constantName, const std::string& text,
                bool separator = false);
std::vector<int> menuIds(int menuBar);                // menus in order
std::vector<int> menuItemIds(int menuBar, int menu);  // items in order
int menuItemFromName(int menuBar, const std::string& constantName);
int GetMenuBarAttribute(int menuBar, int id, Attr attr, int& value);
int GetMenuBarAttribute(int menuBar, int id, Attr attr, std::string& value);
int SetMenuBarAttribute(int menuBar, int id, Attr attr, int value);
int SetMenuBarAttribute(int menuBar, int id, Attr attr, const std::string& value);
int InstallMenuCallback(int menuBar, int item, MenuCallbackPtr fn, void* data);
bool isSeparator(int menuBar, int item);

// ------------------------------------------------------ user actions
// Front-ends and the automation driver call these on the main thread. Each
// changes the model as a user would and runs the callbacks with the events a
// user's action produces.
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
void setQuitKeyHandler(std::function<void()> handler);
int userLostFocus(int panel, int control);
int userChooseMenuItem(int menuBar, int item);
int userClosePanel(int panel);
// The panel lost the focus to another panel: its callback gets EVENT_LOST_FOCUS.
int userPanelLostFocus(int panel);

// ------------------------------------------------------------ graphs
// Plot points are immutable arrays shared by the model, snapshots and
// front-ends: plotting or appending makes new arrays and never changes one
// that a reader may hold, so a snapshot copies pointers, not points. A plot
// is a list of such chunks; appending adds one (small chunks are merged
// into new ones as the plot grows, so a plot has few chunks). Dropping points
// from the front moves an offset into the first chunk and releases the
// chunks left empty, so a sliding window never copies what it keeps.
struct PlotChunk {
    std::vector<double> x, y;
    // Extent of the finite points; NaN when there are none.
    double xMin, xMax, yMin, yMax;
};
using PlotChunkPtr = std::shared_ptr<const PlotChunk>;
// A chunk of x[i], y[i] (the shorter length counts).
PlotChunkPtr makePlotChunk(std::vector<double> x, std::vector<double> y);

enum class PlotStyle { Line, Scatter, LineAndPoints, Step };
enum class PlotAttr {
    Name,        // text: the legend's name ("" for none)
    Color,       // int 0xRRGGBB
    Visible,     // int 0/1; a hidden plot keeps its points
    Style,       // int PlotStyle
    PointCount,  // int, read only
};
inline constexpr int VAL_XAXIS = 0;
inline constexpr int VAL_LEFT_YAXIS = 1;
inline constexpr int VAL_AUTOSCALE = 0;
inline constexpr int VAL_MANUAL = 1;
inline constexpr int VAL_ALL_PLOTS = -1;
inline constexpr int kMaxGraphCursors = 16;

struct PlotSnapshot {
    int id = 0;
    std::string name;
    int color = 0xFFFF00;
    bool visible = true;
    PlotStyle style = PlotStyle::Line;
    std::vector<PlotChunkPtr> chunks;  // in order
    std::size_t first = 0;             // points of chunks[0] dropped already
    std::size_t count = 0;             // points held, after `first`
    // Points dropped from the front over the plot's life: a reader that drew
    // an older state of the same plot drops the difference and adds what
    // follows its last point, instead of drawing the plot again.
    std::uint64_t dropped = 0;
    // Point i (0 <= i < count).
    void point(std::size_t i, double& x, double& y) const;
    bool last(double& x, double& y) const;
};
struct AxisState {
    int mode = VAL_AUTOSCALE;
    double min = 0, max = 10;  // the manual range (kept while automatic)
    // Shown as a time relative to `offset` seconds (a strip chart's axis).
    bool timeFormat = false;
    double offset = 0;
};
struct GraphCursor {
    double x = 0, y = 0;
};
struct GraphSnapshot {
    std::vector<PlotSnapshot> plots;  // in the order they were plotted
    AxisState xAxis, yAxis;
    std::vector<GraphCursor> cursors;  // cursor n is cursors[n - 1]
    int nextPlot = 1;
    const PlotSnapshot* find(int plot) const;
    // The range an axis shows: the manual range, or in automatic mode the
    // extent of the visible plots (the manual range when they have none).
    void range(int axis, double& min, double& max) const;
};

// Adds a plot; returns its handle (>= 1) or an error. PlotY's x values are
// 0, 1, 2, ... The points are copied once into a new shared array.
int PlotXY(int panel, int control, const double* x, const double* y, std::size_t count, int color,
           PlotStyle style = PlotStyle::Line);
int PlotY(int panel, int control, const double* y, std::size_t count, int color,
          PlotStyle style = PlotStyle::Line);
// Adds a plot of an array the caller built (no copy).
int PlotChunkShared(int panel, int control, PlotChunkPtr points, int color,
                    PlotStyle style = PlotStyle::Line);
// Appends points to a plot, as a new chunk.
int AppendPlotPoints(int panel, int control, int plot, const double* x, const double* y,
                     std::size_t count);
int AppendPlotChunk(int panel, int control, int plot, PlotChunkPtr points);
// Drops the first `count` points of a plot (all of them when it holds
// fewer); the handle stays. Returns the number dropped or an error.
int DropGraphPlotFront(int panel, int control, int plot, std::size_t count);
// Deletes one plot, or every plot with VAL_ALL_PLOTS.
int DeleteGraphPlot(int panel, int control, int plot);
int GetNumGraphPlots(int panel, int control, int& count);
std::vector<int> graphPlotIds(int panel, int control);
int SetPlotAttribute(int panel, int control, int plot, PlotAttr attr, int value);
int SetPlotAttribute(int panel, int control, int plot, PlotAttr attr, const std::string& value);
int GetPlotAttribute(int panel, int control, int plot, PlotAttr attr, int& value);
int GetPlotAttribute(int panel, int control, int plot, PlotAttr attr, std::string& value);
// Axis VAL_XAXIS or VAL_LEFT_YAXIS; mode VAL_AUTOSCALE or VAL_MANUAL. A
// manual range needs min < max. Reading gives the range shown (see
// GraphSnapshot::range).
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max);
int GetAxisScalingMode(int panel, int control, int axis, int& mode, double& min, double& max);
// Shows the axis as times relative to `offset` seconds (or plain numbers).
int SetAxisTimeFormat(int panel, int control, int axis, bool timeFormat, double offset);
// Cursors 1 to kMaxGraphCursors; setting cursor n creates the ones before it.
int SetGraphCursor(int panel, int control, int cursor, double x, double y);
int GetGraphCursor(int panel, int control, int cursor, double& x, double& y);
bool snapshotGraph(int panel, int control, std::shared_ptr<const GraphSnapshot>& out);

// ------------------------------------------------------------ tables
// Cells are addressed from 1 (row, column), as the run-time does.
struct TableCell {
    bool isNumber = false;
    double number = 0;
    std::string text;
    int backColor = -1;  // -1: the front-end's own
    int textColor = -1;
};
struct TableSnapshot {
    int rows = 0, columns = 0;
    std::vector<TableCell> cells;  // row by row
    const TableCell& at(int row, int column) const {
        return cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
    }
};
enum class CellAttr { BackColor, TextColor };
// index is where the first new row (column) goes, -1 appends.
int InsertTableRows(int panel, int control, int index, int count);
int InsertTableColumns(int panel, int control, int index, int count);
// count -1: from index to the end.
int DeleteTableRows(int panel, int control, int index, int count);
int DeleteTableColumns(int panel, int control, int index, int count);
int GetNumTableRows(int panel, int control, int& rows);
int GetNumTableColumns(int panel, int control, int& columns);
int SetTableCellVal(int panel, int control, int row, int column, double value);
int SetTableCellVal(int panel, int control, int row, int column, const std::string& value);
// A number cell read as text, or a text cell as a number, is UIE_InvalidValue.
int GetTableCellVal(int panel, int control, int row, int column, double& value);
int GetTableCellVal(int panel, int control, int row, int column, std::string& value);
// Fills rows x columns cells from (row, column) with values given row by row.
int SetTableCellRangeVals(int panel, int control, int row, int column, int rows, int columns,
                          const double* values);
int SetTableCellAttribute(int panel, int control, int row, int column, CellAttr attr, int value);
int GetTableCellAttribute(int panel, int control, int row, int column, CellAttr attr, int& value);
bool snapshotTable(int panel, int control, TableSnapshot& out);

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
