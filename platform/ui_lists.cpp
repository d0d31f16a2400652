// Rings, list boxes, radio groups and text boxes.
#include <algorithm>

#include "platform/ui.h"
#include "platform/ui_internal.h"

namespace hlc::ui {

using namespace detail;

// ------------------------------------------------------------- lists
namespace {
// Both InsertListItem overloads come here. It runs under withCtrl, so a result of 0 reports
// CtrlItems to the observer once the model lock is released.
int insertItem(int panel, int control, int index, Item item, bool textValue) {
    return withCtrl(panel, control, Change::CtrlItems, [&](Control& c, Panel&) {
        if (!isListKind(c.kind)) return UIE_InvalidControlType;
        // The item's value kind must match the list's data type: a text item for a String list, a
        // numeric item for any other type. A mismatch gives UIE_InvalidValue.
        if (textValue != (c.type == DataType::String)) return UIE_InvalidValue;
        int count = static_cast<int>(c.items.size());
        // Valid positions are -1 and 0 to count; both -1 and count append. For example, with 3
        // items, -1 and 3 append and 4 is refused.
        if (index < -1 || index > count) return UIE_InvalidValue;
        if (index == -1) index = count;
        c.items.insert(c.items.begin() + index, std::move(item));
        // Keeps the selection on the same item. For example, selected 2 and insert at 1 gives
        // selected 3. No selection (-1) never moves, because index is at least 0 here.
        if (c.index >= index) ++c.index;
        // A ring with items always shows one of them.
        if (c.index < 0 && c.kind == CtrlKind::Ring) c.index = 0;
        return 0;
    });
}
}  // namespace

// Numeric item with an empty text. insertItem refuses it for a String list.
int InsertListItem(int panel, int control, int index, const std::string& label, double value) {
    return insertItem(panel, control, index, Item{label, value, {}}, false);
}
int InsertListItem(int panel, int control, int index, const std::string& label,
                   const std::string& value) {
    // Text item whose number stays 0. insertItem accepts it only for a String list.
    return insertItem(panel, control, index, Item{label, 0, value}, true);
}

// index must name an existing item, even when count is 0. count -1 removes to the end, and a count
// past the end is clipped.
int DeleteListItem(int panel, int control, int index, int count) {
    return withCtrl(panel, control, Change::CtrlItems, [&](Control& c, Panel&) {
        if (!isListKind(c.kind)) return UIE_InvalidControlType;
        int n = static_cast<int>(c.items.size());
        if (index < 0 || index >= n || count < -1) return UIE_InvalidValue;
        // last is one past the removed range. For example, n=5, index=1, count=10 gives last=5.
        // count 0 gives last=index and erases nothing.
        int last = (count == -1) ? n : std::min(n, index + count);
        c.items.erase(c.items.begin() + index, c.items.begin() + last);
        n = static_cast<int>(c.items.size());
        // A selection after the range shifts down by the number removed; for example, 5 items,
        // selected 4, remove 1..2 gives 2. A selection inside the range goes to the item now at
        // index, or to the new last item (5 items, selected 3, remove 2..end gives 1), or to -1
        // when the list is empty. A selection before index stays.
        if (c.index >= last)
            c.index -= last - index;
        else if (c.index >= index)
            c.index = n == 0 ? -1 : std::min(index, n - 1);
        return 0;
    });
}

// Clears the selection as well, for rings too, even though insertItem keeps a ring's selection on
// an item.
int ClearListCtrl(int panel, int control) {
    return withCtrl(panel, control, Change::CtrlItems, [&](Control& c, Panel&) {
        if (!isListKind(c.kind)) return UIE_InvalidControlType;
        c.items.clear();
        c.index = -1;
        return 0;
    });
}

// Read-only: readCtrl reports no change.
int GetNumListItems(int panel, int control, int& count) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        if (!isListKind(c.kind)) return UIE_InvalidControlType;
        count = static_cast<int>(c.items.size());
        return 0;
    });
}

// -1 when nothing is selected.
int GetCtrlIndex(int panel, int control, int& index) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        if (!isListKind(c.kind)) return UIE_InvalidControlType;
        index = c.index;
        return 0;
    });
}

// Only an existing item can be selected, so -1 cannot clear the selection here. The change is
// reported as CtrlValue, not CtrlItems.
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

// Only for String lists; the double overload below covers every other data type.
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

// Compares value with the text itemValueText makes of each item, in order. The first match wins,
// and UIE_InvalidValue means none matched.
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
    // Works on a copy split into lines and joins it back, so the line count is whatever splitLines
    // gives for the current text. -1 or n appends, and anything larger is refused.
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

// Replaces the whole text and scrolls back to the first line.
int ResetTextBox(int panel, int control, const std::string& text) {
    return withCtrl(panel, control, Change::CtrlValue, [&](Control& c, Panel&) {
        if (c.kind != CtrlKind::TextBox) return UIE_InvalidControlType;
        c.text = text;
        c.firstVisibleLine = 0;
        return 0;
    });
}

// Counts the lines splitLines makes of the text; nothing is stored per line.
int GetNumTextBoxLines(int panel, int control, int& count) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        if (c.kind != CtrlKind::TextBox) return UIE_InvalidControlType;
        std::vector<std::string> lines;
        splitLines(c.text, lines);
        count = static_cast<int>(lines.size());
        return 0;
    });
}

// index is 0-based over the lines splitLines produces.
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

// Uses the same range rules as DeleteListItem: first must be an existing line, count -1 removes to
// the end, and a longer count is clipped.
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
        // Keeps the first visible line inside what remains. For example, 10 lines, first visible
        // 8, delete 5..end leaves 5 lines, and 8 is clamped to 4. With no lines left it becomes 0.
        c.firstVisibleLine =
            std::clamp(c.firstVisibleLine, 0, std::max(0, static_cast<int>(lines.size()) - 1));
        return 0;
    });
}

}  // namespace hlc::ui
