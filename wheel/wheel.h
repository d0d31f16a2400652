#pragma once
// The filter wheel: the slot selector panel embedded over the main panel's
// "WHELL_SP" placeholder, and the wheel maker's library "EFW_filter.dll"
// (libEFW_filter.so here), loaded by name the first time a placeholder is
// bound and kept loaded until the process ends.
//
// Threading rule: main thread only. The embedding runs while the engine
// binds the main panel, the selector's callback from the event loop, the
// move poll from main-thread timers, closing from the shutdown sequence.
#include <string>

#include "platform/ui.h"

namespace hlc::wheel {

// The library's entry points; every argument and result is a 32-bit int or
// a pointer to one (the property record is the library's own).
using EfwOpenFn = int (*)(int id);
using EfwCloseFn = int (*)(int id);
using EfwGetNumFn = int (*)();
using EfwGetIdFn = int (*)(int index, int* id);
using EfwGetPropertyFn = int (*)(int id, void* record);
using EfwSetPositionFn = int (*)(int id, int slot);
using EfwGetPositionFn = int (*)(int id, int* slot);

struct WhellFilterStrct;
using WheelInitOpenFn = int (*)(WhellFilterStrct* w, int panel, int control, const char* name);
using WheelCloseFn = int (*)(WhellFilterStrct* w);
using WheelOpenFn = int (*)(WhellFilterStrct* w, int selector);

struct WhellFilterStrct {
    void* library = nullptr;  // the loaded library's handle; none after closing
    EfwOpenFn EFWOpen = nullptr;
    EfwCloseFn EFWClose = nullptr;
    EfwGetNumFn EFWGetNum = nullptr;
    EfwGetIdFn EFWGetID = nullptr;
    EfwGetPropertyFn EFWGetProperty = nullptr;
    EfwSetPositionFn EFWSetPosition = nullptr;
    EfwGetPositionFn EFWGetPosition = nullptr;  // used when opening and while moving
    int opened = 0;
    int wheelId = 0;
    int parentPanel = 0;
    int placeholder = 0;
    int wheelPanel = 0;
    // Method slots.
    WheelInitOpenFn InitOpenFunc = nullptr;
    ui::CtrlCallbackPtr SetPos = nullptr;
    WheelCloseFn CloseAll = nullptr;
    WheelOpenFn OpenWhell = nullptr;
    // The slot selector (0: none) and the move under way: its slot (-1 when
    // the wheel stands still), the polls left before it counts as lost, and
    // a number that ends the polls of an earlier move or panel.
    int selector = 0;
    int knownSlot = -1;  // where the wheel last said it stands; -1 unknown
    int moveTarget = -1;
    int movePollsLeft = 0;
    int generation = 0;
};

extern WhellFilterStrct WhellFilterWork;

void INIT_WhellFilterStrct(WhellFilterStrct* w);

// Embeds the selector over the placeholder, loads the library, opens the
// wheel and shows its slot; 1 when the wheel is open. `name` is not used.
int WhellFilter_InitOpenFunc(WhellFilterStrct* w, int panel, int control, const char* name);
// Opens the first wheel the library reports; 1 on success, 0 after a message.
int WhellFilter_OpenWhell(WhellFilterStrct* w, int selector);
// The selector's callback: on commit, moves the wheel to the control's value.
int WhellFilter_SetPos(int panel, int control, int event, void* callbackData, int eventData1,
                       int eventData2);
// Closes the wheel (when the library is known); always 1.
int WhellFilter_CloseAll(WhellFilterStrct* w);

// Fills WhellFilterWork and installs the binding's place for "WHELL_SP".
// Start-up calls it once, when the engine's objects are initialised.
void installWheel();
// The shutdown step: closes WhellFilterWork.
void closeWheel();

// The library's name as the program asks for it; tests point it elsewhere
// (a path names exactly one file).
inline constexpr const char* kLibraryName = "EFW_filter.dll";
void setLibraryName(const std::string& name);
// How often a move asks the wheel for its slot, and how long it waits for the
// wheel to arrive before saying it did not (milliseconds).
inline constexpr int kMovePollMs = 100;
inline constexpr int kMoveTimeoutMs = 15000;
void setMoveTiming(int pollMs, int timeoutMs);
// Whether a move is waiting for the wheel.
bool wheelMoving();

}  // namespace hlc::wheel
