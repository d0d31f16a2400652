/*
 * Builds the per-channel LED columns on a panel from the channel count and keeps the handles it
 * created in the object's fixed list. AddGroupLeds is the entry point: it refuses a missing
 * reference control, zero channels or a build the list cannot hold, discards stale columns, lays
 * out against the reference control, then builds sliders and toggle buttons through
 * AddDinamicGroup, which calls BuildOne once per control. It also builds the "On All"/"Off All"
 * buttons and the hidden script string. BuildOne reuses any control already carrying the constant
 * name, so rebuilding for the same count creates nothing new. After each group the parent panel is
 * widened, and finally the graph is asked to move right of the columns.
 */
#include "leds/dinamic_ui.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/handover.h"
#include "engine/main_work.h"
#include "engine/power_unit.h"
#include "link/port_combo.h"
#include "platform/frontend.h"
#include "platform/log.h"

namespace ui = hlc::ui;
using namespace hlc::leds;

// The object every null object argument in this file resolves to.
DinamicUIWorking DinamicUI;

namespace {

DinamicUIWorking* objectOr(DinamicUIWorking* object) {
    return object ? object : &DinamicUI;
}

// The return after the switch covers enum values outside the four named styles.
ui::CtrlKind kindOf(Style style) {
    switch (style) {
        case Style::Slider:
            return ui::CtrlKind::NumericSlide;
        case Style::Toggle:
            return ui::CtrlKind::ToggleButton;
        case Style::Command:
            return ui::CtrlKind::CommandButton;
        case Style::String:
            return ui::CtrlKind::String;
    }
    return ui::CtrlKind::String;
}

// Command buttons carry no value, hence DataType::None.
ui::DataType typeOf(Style style) {
    switch (style) {
        case Style::Slider:
            return ui::DataType::Double;
        case Style::Toggle:
            return ui::DataType::Int;
        case Style::Command:
            return ui::DataType::None;
        case Style::String:
            return ui::DataType::String;
    }
    return ui::DataType::None;
}

// The read status is ignored; v starts at 0 and is returned as the call left it.
int intAttr(int panel, int control, ui::Attr attr) {
    int v = 0;
    ui::GetCtrlAttribute(panel, control, attr, v);
    return v;
}

// Passes the needed right edge to the port selector with the kSizeApply and kSizeGrowOnly flags.
void growRequiredWidth(int width) {
    PortCombo_InitParentSize(&PortComboWork, width, 0,
                             hlc::link::kSizeApply | hlc::link::kSizeGrowOnly);
}

// A single control keeps the bare base name; otherwise the index is appended, e.g. base "P_F_INW",
// count 3, i 1 gives "P_F_INW_1". Names longer than 63 characters are cut by snprintf.
std::string rowName(const char* base, int count, int i) {
    if (count == 1) return base;
    char name[64];
    std::snprintf(name, sizeof name, "%s_%d", base, i);
    return name;
}

bool exists(int panel, const std::string& name) {
    return MainWorking_GetIdCtrlByapnelFromName(panel, name.c_str()) > 0;
}

// The names a build of n channels uses, for the capacity check.
std::vector<std::string> namesOfBuild(int n) {
    // One slider and one toggle per channel, the two all-buttons only from two channels on, and
    // always the script string: n = 1 gives 3 names, n = 4 gives 11, matching
    // DinamicControl_EntriesFor.
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(rowName("P_F_INW", n, i));
    for (int i = 0; i < n; ++i) names.push_back(rowName("1_P_F_INW", n, i));
    if (n >= 2) {
        names.push_back("B_OTH_5_1");
        names.push_back("B_OTH_5_0");
    }
    names.push_back("B_OUD_5");
    return names;
}

// Discards the listed controls whose names the coming build does not use
// (all of them when it makes nothing): the columns of a controller with more
// channels would stay bound and send values for channels the new one does
// not have. Handles of a panel that is gone are dropped too.
void removeStale(DinamicUIWorking* o, int panel, const std::vector<std::string>& keep) {
    // Compacts the list in place: kept handles move to the front in their old order. A handle not
    // kept leaves the list even when it is not discarded.
    int kept = 0;
    for (int i = 0; i < o->count; ++i) {
        const int control = o->controls[i];
        if (control <= 0) continue;
        if (std::find(keep.begin(), keep.end(), hlc::engine::constantName(panel, control)) !=
            keep.end()) {
            o->controls[kept++] = control;
            continue;
        }
        // Only a control of ours: a handle of another panel may stand for
        // something else on this one.
        const std::string name = hlc::engine::constantName(panel, control);
        const bool ours = name.starts_with("P_F_INW") || name.starts_with("1_P_F_INW") ||
                          name == "B_OTH_5_1" || name == "B_OTH_5_0" || name == "B_OUD_5";
        if (ours) ui::DiscardCtrl(panel, control);
    }
    // Zeroes the freed tail so no stale handle lingers past count.
    for (int i = kept; i < o->count; ++i) o->controls[i] = 0;
    o->count = kept;
}

}  // namespace

// Empties the list without discarding any control it named.
void DinamicControl_INIT_POINTERS(DinamicUIWorking* object) {
    DinamicUIWorking* o = objectOr(object);
    for (int& c : o->controls) c = 0;
    o->count = 0;
    o->AddGroupLeds = &DinamicControl_AddGroupLeds;
    o->FreeAll = &DinamicControl_FreeAll;
    o->BuildOne = &DinamicControl_BuildOne;
    o->AddDinamicGroup = &DinamicControl_AddDinamicGroup;
}

// One channel needs 3 entries (no all-buttons); n channels otherwise need 2n + 3, e.g. 4 gives 11.
int DinamicControl_EntriesFor(int channels) {
    if (channels <= 0) return 0;
    return channels == 1 ? 3 : 2 * channels + 3;
}

// Returns 1 for a reused control as well. A reused control is neither added to the list nor moved,
// because left and top only reach NewCtrl; label, width, height and callback are applied to both.
int DinamicControl_BuildOne(DinamicUIWorking* object, int panel, Style style, int left, int top,
                            int height, int width, const char* label, const char* constantName,
                            ui::CtrlCallbackPtr callback, void* callbackData) {
    DinamicUIWorking* o = objectOr(object);
    const std::string name = constantName ? constantName : "";
    const std::string text = label ? label : "";
    int control = MainWorking_GetIdCtrlByapnelFromName(panel, name.c_str());
    if (control <= 0) {
        // The list owns what it creates; a full list creates nothing.
        if (o->count >= kMaxControls) {
            HLC_ERROR("LED columns: control list full (%d), \"%s\" not created", kMaxControls,
                      name.c_str());
            return 0;
        }
        control = ui::NewCtrl(panel, kindOf(style), text, top, left, typeOf(style));
        if (control <= 0) return 0;
        o->controls[o->count++] = control;
    }
    ui::SetCtrlAttribute(panel, control, ui::Attr::ConstantName, name);
    ui::SetCtrlAttribute(panel, control, ui::Attr::LabelVisible, text.empty() ? 0 : 1);
    ui::SetCtrlAttribute(panel, control, ui::Attr::Width, width);
    // Callers pass -1 to keep the control's default height.
    if (height > 0) ui::SetCtrlAttribute(panel, control, ui::Attr::Height, height);
    // A null callback leaves whatever callback the control already has.
    if (callback) ui::InstallCtrlCallback(panel, control, callback, callbackData);
    return 1;
}

// Places count controls in a row, each width + spacing apart; BuildOne's result is ignored and 1
// is always returned. Example: left 100, width 13, spacing 100, count 3 puts controls at 100, 213
// and 326, and asks for 100 + 339 - 100 + 5 = 344, the last right edge plus 5.
int DinamicControl_AddDinamicGroup(DinamicUIWorking* object, int panel, Style style, int width,
                                   int height, const char* baseName, const char* baseLabel,
                                   ui::CtrlCallbackPtr callback, void* callbackData, int spacing,
                                   int, int count, int left, int top) {
    for (int i = 0; i < count; ++i) {
        const std::string name = rowName(baseName, count, i);
        const std::string label = baseLabel ? rowName(baseLabel, count, i) : std::string();
        DinamicControl_BuildOne(object, panel, style, left + i * (width + spacing), top, height,
                                width, label.c_str(), name.c_str(), callback, callbackData);
    }
    growRequiredWidth(count > 0 ? left + count * (width + spacing) - spacing + 5
                                : left - spacing + 5);
    return 1;
}

int DinamicControl_AddGroupLeds(DinamicUIWorking* object, int panel, int n) {
    DinamicUIWorking* o = objectOr(object);
    const int reference = MainWork.ledReferenceControl;
    if (reference <= 0) return 0;
    // Zero or negative channels discard every listed control of ours before the message.
    if (n <= 0) {
        removeStale(o, panel, {});
        ui::MessagePopup("Error occured", "No DAC\nCheck switch power on");
        return 0;
    }
    // The columns that no longer exist go first. A build the list cannot
    // hold is refused before anything is made (not even the names); it makes
    // nothing, and the columns of the earlier controller go all the same.
    const std::vector<std::string> names =
        n <= hlc::engine::kMaxChannels ? namesOfBuild(n) : std::vector<std::string>{};
    removeStale(o, panel, names);
    // Counts only names with no control yet, since BuildOne reuses the rest without a new list
    // entry.
    int needed = 0;
    for (const std::string& name : names)
        if (!exists(panel, name)) ++needed;
    if (n > hlc::engine::kMaxChannels || o->count + needed > kMaxControls) {
        // The build is refused, so the columns removeStale kept for it go as well.
        removeStale(o, panel, {});
        char reported[64];
        if (n > hlc::engine::kMaxChannels)
            std::snprintf(reported, sizeof reported, "more than %d", hlc::engine::kMaxChannels);
        else
            std::snprintf(reported, sizeof reported, "%d", n);
        char text[200];
        std::snprintf(text, sizeof text,
                      "The controller reports %s channels.\nThis panel can show the controls of "
                      "at most %d channels; no channel controls were made.",
                      reported, (kMaxControls - 3) / 2);
        HLC_ERROR("LED columns: %s channels, %d of %d list entries in use; refused", reported,
                  o->count, kMaxControls);
        ui::MessagePopup("Too many channels", text);
        return 0;
    }

    const int width = intAttr(panel, reference, ui::Attr::Width);
    const int left = intAttr(panel, reference, ui::Attr::Left);
    const int top = intAttr(panel, reference, ui::Attr::Top);
    // Each channel takes a share and every second channel an extra half: n = 4 needs 600 px. With
    // a reference 800 wide at left 50, start = 50 + 100 = 150; otherwise start is left + 39.
    const int required = (n + n / 2) * kColumnShare;
    int start = left + kSingleChannelShift;
    if (required < width)
        start = left + (width - required) / 2 + (n == 1 ? kSingleChannelShift : 0);

    // A slider of an earlier build keeps its power, as the on/off buttons keep
    // their state: a controller found again on the same port (its adapter
    // plugged back in) still shines as it did, and the build sends nothing.
    // Kept in percent: the build sets the percent range again.
    std::vector<double> kept(static_cast<std::size_t>(n), 0.0);
    for (int j = 0; j < n; ++j) {
        const int slider =
            MainWorking_GetIdCtrlByapnelFromName(panel, rowName("P_F_INW", n, j).c_str());
        double value = 0, maximum = 0;
        if (slider <= 0 || ui::GetCtrlVal(panel, slider, value) < 0 ||
            ui::GetCtrlAttribute(panel, slider, ui::Attr::MaxValue, maximum) < 0 || maximum <= 0)
            continue;
        // Stored as a percent of the old range: value 30 of maximum 60 keeps 50.
        kept[static_cast<std::size_t>(j)] = std::clamp(value * 100.0 / maximum, 0.0, 100.0);
    }
    DinamicControl_AddDinamicGroup(o, panel, Style::Slider, kSliderWidth, kSliderHeight, "P_F_INW",
                                   "Power", nullptr, nullptr, kSliderSpacing, 0, n, start, top);
    for (int j = 0; j < n; ++j) {
        const int slider =
            MainWorking_GetIdCtrlByapnelFromName(panel, rowName("P_F_INW", n, j).c_str());
        if (slider <= 0) continue;
        // The range is set after the group is built, so the kept percent is written into the new 0
        // to 100 range.
        ui::SetCtrlAttribute(panel, slider, ui::Attr::MinValue, 0.0);
        ui::SetCtrlAttribute(panel, slider, ui::Attr::MaxValue, 100.0);
        ui::SetCtrlAttribute(panel, slider, ui::Attr::FillColor, kSliderFill);
        ui::SetCtrlAttribute(panel, slider, ui::Attr::Precision, 0);
        ui::SetCtrlAttribute(panel, slider, ui::Attr::ToolTip, hlc::engine::powerUnitTip(100));
        ui::SetCtrlVal(panel, slider, kept[static_cast<std::size_t>(j)]);
    }

    DinamicControl_AddDinamicGroup(o, panel, Style::Toggle, kButtonWidth, kButtonHeight,
                                   "1_P_F_INW", nullptr, nullptr, nullptr, kButtonSpacing, 0, n,
                                   start - kButtonSpacing, top + kButtonDrop);
    int lastButton = 0;
    for (int j = 0; j < n; ++j) {
        const int button =
            MainWorking_GetIdCtrlByapnelFromName(panel, rowName("1_P_F_INW", n, j).c_str());
        if (button <= 0) continue;
        lastButton = button;
        ui::SetCtrlAttribute(panel, button, ui::Attr::OnColor, kButtonOnColor);
        ui::SetCtrlAttribute(panel, button, ui::Attr::OffColor, kButtonOffColor);
        char caption[32];
        int key = 0;
        // Channels 0 to 10 get F1 to F11; from j = 11 the key is Ctrl plus character j + 54, so j
        // = 11 gets Ctrl+A.
        if (j <= 10) {
            key = ui::fKey(j + 1);
            std::snprintf(caption, sizeof caption, "On / Off (F%d)", j + 1);
        } else {
            const char c = static_cast<char>(j + 54);
            key = ui::VAL_MENUKEY_MODIFIER | c;
            std::snprintf(caption, sizeof caption, "On/Off(Ctrl%c)", c);
        }
        ui::SetCtrlAttribute(panel, button, ui::Attr::ShortcutKey, key);
        ui::SetCtrlAttribute(panel, button, ui::Attr::OnText, std::string(caption));
        ui::SetCtrlAttribute(panel, button, ui::Attr::OffText, std::string(caption));
    }

    // With one channel this column position is what the graph is moved past.
    int x = lastButton > 0 ? intAttr(panel, lastButton, ui::Attr::Left) : start;
    if (n >= 2) {
        // A control already standing there pushes both buttons right of it
        // (our own "On All" of an earlier build keeps its place).
        const int onAll = MainWorking_GetIdCtrlByapnelFromName(panel, "B_OTH_5_1");
        if (onAll > 0) {
            x = intAttr(panel, onAll, ui::Attr::Left);
        } else {
            // Not the graph's placeholder: the graph moves right of these
            // buttons below, and pushing them past it would leave a gap as
            // wide as the graph between the columns and their buttons.
            const auto handOver = hlc::engine::moduleHandOver();
            const int chart = handOver->graphPlaceholder ? handOver->graphPlaceholder(panel) : 0;
            int rightEdge = 0;
            // When the check returns 0, the buttons move 10 px right of the edge it reports; the
            // graph's placeholder is passed so it is left out of the check.
            if (MainWorking_Is_HaveCntrl(panel, x, x + kButtonWidth, top + kOnAllDrop,
                                         top + kOnAllDrop + kButtonHeight, 2, &rightEdge,
                                         chart) == 0)
                x = rightEdge + 10;
        }
        DinamicControl_BuildOne(o, panel, Style::Command, x, top + kOnAllDrop, -1, kButtonWidth,
                                "On All", "B_OTH_5_1", &MainWorking_Call_BG, nullptr);
        growRequiredWidth(x + kButtonWidth + 5);
        DinamicControl_BuildOne(o, panel, Style::Command, x, top + kOffAllDrop, -1, kButtonWidth,
                                "Off All", "B_OTH_5_0", &MainWorking_Call_BG, nullptr);
        growRequiredWidth(x + kButtonWidth + 5);
    }

    // Fixed at 20,20 and hidden below; only its value matters.
    DinamicControl_BuildOne(o, panel, Style::String, 20, 20, -1, kButtonWidth, "", "B_OUD_5",
                            nullptr, nullptr);
    growRequiredWidth(20 + kButtonWidth + 5);
    const int script = MainWorking_GetIdCtrlByapnelFromName(panel, "B_OUD_5");
    if (script > 0) {
        ui::SetCtrlAttribute(panel, script, ui::Attr::Visible, 0);
        std::string value = "ON=";
        // For n = 2 the value is "ON=1_P_F_INW_0;1_P_F_INW_1;;VA1=".
        for (int j = 0; j < n; ++j) value += rowName("1_P_F_INW", n, j) + ";";
        value += ";VA1=";
        ui::SetCtrlVal(panel, script, value);
    }

    // The installed hook ignores the panel and moves the graph placeholder, and the graph window,
    // to x + 10 only when it lies left of x.
    if (auto move = hlc::engine::moduleHandOver()->moveParentCtrl) move(panel, x + kButtonWidth);
    return 1;
}

// An empty list returns early; otherwise every positive handle is discarded on the given panel,
// whichever panel created it.
void DinamicControl_FreeAll(DinamicUIWorking* object, int panel) {
    DinamicUIWorking* o = objectOr(object);
    if (o->count == 0) return;
    for (int i = 0; i < o->count; ++i) {
        if (o->controls[i] > 0) ui::DiscardCtrl(panel, o->controls[i]);
        o->controls[i] = 0;
    }
    o->count = 0;
}
