#pragma once
// DinamicUI: the per-channel LED columns built on the main panel once the
// controller has reported its channel count. Every control made here gets a
// constant name of the control grammar, so binding the panel again gives it
// its command exactly as if the panel file had it: the sliders "P_F_INW_<j>"
// are the elements of the power group P, the toggle buttons "1_P_F_INW_<j>"
// their channels' switches, "On All"/"Off All" run script slot 5 and the
// hidden "B_OUD_5" holds that script.
//
// Threading rule: main thread only (it creates controls and is called from
// the deferred identification follow-up).
#include "platform/ui.h"

namespace hlc::leds {
inline constexpr int kMaxControls = 50;
// Geometry of the columns (pixels).
inline constexpr int kSliderWidth = 13;
inline constexpr int kSliderHeight = 300;
inline constexpr int kSliderSpacing = 100;
inline constexpr int kButtonWidth = 78;
inline constexpr int kButtonHeight = 28;
inline constexpr int kButtonSpacing = 35;
inline constexpr int kButtonDrop = 345;  // below the reference top
inline constexpr int kOnAllDrop = 385;   // "On All"
inline constexpr int kOffAllDrop = 423;  // "Off All"
inline constexpr int kSingleChannelShift = 39;
inline constexpr int kColumnShare = 100;  // required width per one and a half channel
inline constexpr int kSliderFill = 0xFF0000;
inline constexpr int kButtonOnColor = 0x64FF00;
inline constexpr int kButtonOffColor = 0xBFBFBF;
// Control styles BuildOne creates.
enum class Style { Slider, Toggle, Command, String };
}  // namespace hlc::leds

struct DinamicUIWorking {
    int controls[hlc::leds::kMaxControls] = {};
    int count = 0;
    // Operation slots, in this order.
    int (*AddGroupLeds)(DinamicUIWorking* object, int panel, int channels) = nullptr;
    void (*FreeAll)(DinamicUIWorking* object, int panel) = nullptr;
    int (*BuildOne)(DinamicUIWorking* object, int panel, hlc::leds::Style style, int left, int top,
                    int height, int width, const char* label, const char* constantName,
                    hlc::ui::CtrlCallbackPtr callback, void* callbackData) = nullptr;
    int (*AddDinamicGroup)(DinamicUIWorking* object, int panel, hlc::leds::Style style, int width,
                           int height, const char* baseName, const char* baseLabel,
                           hlc::ui::CtrlCallbackPtr callback, void* callbackData, int spacing,
                           int reserved, int count, int left, int top) = nullptr;
};

extern DinamicUIWorking DinamicUI;

// Fills the slots and empties the list; null means DinamicUI.
void DinamicControl_INIT_POINTERS(DinamicUIWorking* object);
// 1 when the columns were built, 0 when nothing was built (no reference
// control, no channel, or a build that would overflow the control list).
// Controls of an earlier build that this one does not use are discarded
// first (fewer channels, one channel after several); a build that makes
// nothing for a reported count discards them all.
int DinamicControl_AddGroupLeds(DinamicUIWorking* object, int panel, int channels);
void DinamicControl_FreeAll(DinamicUIWorking* object, int panel);
// Creates (or reuses by constant name) one control. 1, or 0 when a new
// control is needed and the list is full.
int DinamicControl_BuildOne(DinamicUIWorking* object, int panel, hlc::leds::Style style, int left,
                            int top, int height, int width, const char* label,
                            const char* constantName, hlc::ui::CtrlCallbackPtr callback,
                            void* callbackData);
int DinamicControl_AddDinamicGroup(DinamicUIWorking* object, int panel, hlc::leds::Style style,
                                   int width, int height, const char* baseName,
                                   const char* baseLabel, hlc::ui::CtrlCallbackPtr callback,
                                   void* callbackData, int spacing, int reserved, int count,
                                   int left, int top);

// How many list entries a build of `channels` adds at most.
int DinamicControl_EntriesFor(int channels);
