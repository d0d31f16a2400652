#pragma once
// Panel API: attributes of controls and panels. Part of ui.h.
//
// Threading rule: as ui.h says for the whole panel API.
#include <string>

#include "platform/ui_core.h"

namespace hlc::ui {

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

}  // namespace hlc::ui
