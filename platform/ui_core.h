#pragma once
// Panel API: events, keys, results, control kinds and data types; panels,
// controls, their values and callbacks. Part of ui.h (include that).
//
// Threading rule: as ui.h says for the whole panel API.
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
// True when the executable runs from an installed <prefix>/bin: no panels
// beside it, <prefix>/share/hlc/panels there.
bool installedLayout();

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

// The callback runs on the main thread for a user's action (close box, lost
// focus), on the calling thread through CallPanelCallback.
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

// The callback runs on the main thread for a user's action, on the calling
// thread through CallCtrlCallback.
int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr fn, void* data);
int getCtrlCallback(int panel, int control, CtrlCallbackPtr& fn, void*& data);
// Runs the control's callback on the calling thread (any thread: the
// callback must then be safe there) with that event. Returns the callback's
// result, or a negative error.
int CallCtrlCallback(int panel, int control, int event, int eventData1, int eventData2);
// Runs the panel's callback on the calling thread, likewise.
int CallPanelCallback(int panel, int event, int eventData1, int eventData2);

}  // namespace hlc::ui
