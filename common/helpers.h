#pragma once
// Small routines several modules share: splitting a text into numbers or
// positions, number and time-stamp formatting, rounding, a growable list of
// owned texts, a named event object and the beep.
//
// Threading rule: the parse list, the text list and the event object belong
// to one thread at a time (their owner). The formatters write the calling
// thread's own MyItoABuf, so they are safe from any thread.
#include <memory>

#include "common/config.h"

namespace hlc::platform {
class NamedEvent;
}

// Parse list: `count` values in `items`, allocated by the parse and released
// by FreeHelpParseBuf.
struct HelpParseList {
    int count = 0;
    int* items = nullptr;
};

namespace hlc::common {
// Splitting modes of HelpParseBufMore.
inline constexpr int kParseNumbers = 0;
inline constexpr int kParsePositions = 1;
// Longest text of GetCurrentDateTimeFormat.
inline constexpr int kDateTimeFormatMax = 29;
// Entries added when a full text list may grow.
inline constexpr int kTextListGrowth = 10;
// Milliseconds of the pause after each beep.
inline constexpr int kBeepPauseMs = 500;
}  // namespace hlc::common

// Splits `text` at `separator`. The items array is newly allocated with n + 3
// entries (n = separators in the text), all -1 except the values stored; an
// array the list held before is not released (that is the caller's job).
// Mode 1 (positions): the index after every separator, ended by the text's
// length unless the text ends with a separator. Any other mode (numbers): the
// leading decimal value of each field after a separator (0 for a field that
// does not begin with a number); the field before the first separator is
// skipped; a text without a separator gives its own value. Returns the count;
// 0 when `list` is null (nothing touched). A null text counts as empty.
int HelpParseBufMore(HelpParseList* list, const char* text, char separator, int mode);
// HelpParseBufMore with "_" in numbers mode.
int HelpParseBuf(HelpParseList* list, const char* text);
// Releases the items array; the count and the pointer are left as they are.
void FreeHelpParseBuf(HelpParseList* list);

// "%d" of the value, in MyItoABuf.
char* MyItoa(int value);
// "%.2lf" of the value, in MyItoABuf (cut to 51 characters).
char* MyDtoa(double value);
// Rounding half away from zero: 2.5 -> 3, -2.5 -> -3, 2.49 -> 2. Values beyond
// the int range give INT_MAX or INT_MIN, NaN gives 0.
int MyRound(double value);
int MyRoundF(float value);
// 1 when every character is a digit 0-9 (the empty text too), else 0; 0 for null.
int isNumeric(const char* text);

// The date-time value (seconds; 0 or less means now) as local time
// "HH:MM:SS.ff DD/MM/YYYY" in MyItoABuf. Hundredths are truncated.
char* GetCurrentDateTimeFormat(double time);

// Text list: `count` entries in use of `capacity` allocated; each entry is a
// copy owned by the list (malloc'ed, released with free).
struct HelpFilesNameList {
    int count = 0;
    int capacity = 0;
    char** items = nullptr;
};

// Empty list without storage. Does not release anything the list held.
void HelpFilesName_Init(HelpFilesNameList* list);
// Releases the entries and the array, then allocates room for n entries
// (none for n <= 0): count 0, capacity n. Returns 1, 0 when allocation failed.
int HelpFilesName_initTotalFiles(HelpFilesNameList* list, int n);
// Releases all entries and the array; count and capacity 0.
void HelpFilesName_Free(HelpFilesNameList* list);
// Appends a copy of `text`. When the list is full and `grow` is 1 the array
// first grows by 10 entries. Returns the new entry's index, or -1 when the
// list is full and may not grow (or for a null list or text, or when memory
// runs out).
int HelpFilesName_AddFile(HelpFilesNameList* list, const char* text, int grow);
// Replaces entry `index` with a copy of `text`. Returns 1, or 0 when the index
// is outside 0..count-1, the list has no array, or the text is null.
int HelpFilesName_ReplaceName(HelpFilesNameList* list, int index, const char* text);

// Event object: a named manual-reset event and its operations.
struct EventWorking {
    std::shared_ptr<hlc::platform::NamedEvent> event;  // null when none
    // Operation slots, in this order: EventWorkingWait, EventWorkingSignal,
    // EventWorkingClose.
    int (*Wait)(EventWorking* object, int milliseconds) = nullptr;
    int (*Signal)(EventWorking* object) = nullptr;
    int (*Close)(EventWorking* object) = nullptr;
};

// No event, the slots filled. Returns 1 (0 for a null object).
int EventWorkingInit(EventWorking* object);
// Creates (or opens, when one of that name lives) a named manual-reset event,
// initially not signalled when created, and stores it; a previous handle is
// released. Returns 1, 0 for a null object.
int EventWorkingCreateEvent(EventWorking* object, const char* name);
// 1 when the event was signalled within the time, 0 on time-out or without an
// event. 0 (or a negative value) waits without limit. The event is reset after
// the wait in every case.
int EventWorkingWait(EventWorking* object, int milliseconds);
// Signals the event if there is one; returns 1, 0 without one.
int EventWorkingSignal(EventWorking* object);
// Releases the event if there is one and sets the handle to null; returns 1,
// 0 without one.
int EventWorkingClose(EventWorking* object);

// For each time one system beep, then a 500 ms pause; nothing for 0 or less.
void MyBeep(int times);
