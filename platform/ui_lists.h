#pragma once
// Panel API: items of rings, list boxes and radio groups; lines of text
// boxes. Part of ui.h.
//
// Threading rule: as ui.h says for the whole panel API.
#include <string>

#include "platform/ui_core.h"

namespace hlc::ui {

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

}  // namespace hlc::ui
