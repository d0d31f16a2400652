#pragma once
// Control scripts: the texts of "B_OUD_<digit>" string controls give a panel
// behaviour without code. A script switches other controls' dimming,
// visibility, value or colour when a "B" line or a button drives it, names
// the fields a submit needs, sends command texts once after binding, and
// routes fields of reply lines into controls. Each binding record owns one
// B_working object; binding fills it, the reply thread and buttons drive it.
//
// Threading rule: parsing runs under the engine lock on the main thread;
// driving runs under the engine lock on the thread that got the line or the
// commit. Simulated commits call the control's own callback on that thread;
// a script a commit would run again while it runs is stopped and logged.
#include <string>

struct PanelWork;

namespace hlc::engine {
inline constexpr int kScriptTableSize = 6;
inline constexpr int kScriptListSize = 30;
inline constexpr int kScriptFeedSize = 30;
inline constexpr int kScriptTextMax = 511;
// Scripts that drive one another through the buttons they commit: at most
// this many deep, and never one that is already running.
inline constexpr int kMaxScriptDepth = 8;

// Entry kinds.
inline constexpr char kScriptDim = 0;      // ";OFF="
inline constexpr char kScriptValue = 1;    // ";VA1="
inline constexpr char kScriptMust = 2;     // ";MST="
inline constexpr char kScriptLetter = 3;   // ";OTM="
inline constexpr char kScriptOneTime = 4;  // ";ONE="
inline constexpr char kScriptVisible = 5;  // ";VA5="
inline constexpr char kScriptColour = 8;   // ";VA8="
inline constexpr char kScriptCoded = 9;    // ";VA9=", ";ON9=", ";ALL="

// Colours of ";VA8=" and code 8.
inline constexpr int kScriptGreen = 0x8CFF00;
inline constexpr int kScriptGrey = 0xF0F0F0;

// Item codes of coded lists.
inline constexpr int kCodeValue = 1;
inline constexpr int kCodeVisible = 5;
inline constexpr int kCodeColour = 8;
inline constexpr int kCodeDeferredBase = 30;  // 31 and above: deferred action code - 30

// A used-up one-time entry's letter.
inline constexpr char kUsedUpLetter = '-';
}  // namespace hlc::engine

// Feed item: field rule, field index, target control.
struct ScriptFeedItem {
    int rule = 0;
    int field = 0;
    int control = 0;  // 0 ends the list
};

struct ScriptEntry {
    char kind = 0;
    char letter = 0;
    int scriptControl = 0;
    int first[hlc::engine::kScriptListSize + 1] = {};
    int second[hlc::engine::kScriptListSize + 1] = {};
    unsigned char codes[hlc::engine::kScriptListSize][2] = {};
    ScriptFeedItem feed[hlc::engine::kScriptFeedSize + 1] = {};
};

struct B_working {
    int letterCount = 0;
    int oneTimeCount = 0;
    int everyReplyCount = 0;
    ScriptEntry slots[hlc::engine::kScriptTableSize];
    ScriptEntry letters[hlc::engine::kScriptTableSize];
    ScriptEntry oneTime[hlc::engine::kScriptTableSize];
    ScriptEntry everyReply[hlc::engine::kScriptTableSize];
    // Operation slots, in this order.
    void (*InitB_Command)(B_working* object, PanelWork* record, int scriptControl,
                          int slot) = nullptr;
    void (*SetOnOff)(B_working* object, PanelWork* record, const char* line) = nullptr;
};

// What one reply line asks of a record's scripts: taken under the engine
// lock, carried out after it is released, so no simulated commit, dialog or
// port write ever runs with the lock held.
struct ScriptWork {
    int panel = 0;
    bool ledClose = false;  // "BX": the LED-close dialog
    int driveCount = 0;     // the slot entry of a "B" line first, then every-reply entries
    ScriptEntry drives[1 + hlc::engine::kScriptTableSize];
    bool feeds = false;  // feed items of a letter or one-time entry
    ScriptFeedItem feed[hlc::engine::kScriptFeedSize + 1];
};

// Clears the counts and the four tables and fills the slots.
void B_working_INIT_POINTERS(B_working* object);
// Parses one script control into the object.
void B_working_InitB_Command(B_working* object, PanelWork* record, int scriptControl, int slot);
// Runs a "B" line: "BX..." queues the LED-close dialog, "B<slot>..." drives
// that slot entry.
void B_working_SetOnOff(B_working* object, PanelWork* record, const char* line);
// Adds what the line asks of the scripts to `work`: with `slot`, the slot
// entry of a "B" line (or the LED-close dialog of "BX"); with `feeds`, the
// every-reply entries of its letter and the feed items of a letter or
// one-time entry (a one-time entry is used up here). Takes the engine lock
// (the reply dispatch already holds it).
void B_working_TakeReplyWork(B_working* object, PanelWork* record, const char* line,
                             ScriptWork& work, bool slot, bool feeds);
// Carries the taken work out: the LED-close dialog, then the entries in
// order. Called without the engine lock.
void B_working_RunReplyWork(const ScriptWork& work, const char* line);
// Applies one entry with the value digit of the line.
void B_working_SetOnOffCommand(ScriptEntry* entry, PanelWork* record, const char* line);
// Runs the one-time table after binding.
void B_working_SendOne(B_working* object, PanelWork* record);
// The feed items for a reply line, or null. Also drives the every-reply
// entries of the line's letter.
const ScriptFeedItem* GetCtrlInfoSendTo(B_working* object, PanelWork* record, const char* line);
// 1 when the control may commit, 0 when a required control is empty.
int B_working_GetIsMustOk(B_working* object, PanelWork* record, int control);
// The slot entry's first-list controls of code 1 get the number as maximum.
void B_working_SetAttrCommand(B_working* object, PanelWork* record, const char* text, int slot);
