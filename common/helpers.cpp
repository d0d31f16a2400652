/*
 * Provides the small routines several modules share. HelpParseBufMore allocates an int array of
 * numbers or positions, and FreeHelpParseBuf releases it. The formatters write into the calling
 * thread's MyItoABuf. The text list owns malloc'ed copies and follows the order Init or
 * initTotalFiles, then AddFile or ReplaceName, then Free. The event object is set up by
 * EventWorkingInit, which fills its function slots, then by EventWorkingCreateEvent, before Wait,
 * Signal and Close act on the shared handle.
 */
#include "common/helpers.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/beep.h"
#include "platform/datetime.h"
#include "platform/threads.h"

namespace hlc::common {

namespace {

bool isSpace(char c) {
    // The range '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Leading decimal number of text[begin, end): spaces, an optional sign, then
// digits; 0 when there is none. Saturates instead of overflowing.
int leadingNumber(const char* text, std::size_t begin, std::size_t end) {
    std::size_t i = begin;
    while (i < end && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Digits stop adding once v passes INT_MAX + 1, so v cannot overflow long long. The bound
        // still admits 2147483648, so "-2147483648" gives exactly INT_MIN.
        if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (text[i] - '0');
    }
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

char* copyText(const char* text) {
    // The length includes the terminator. The result is null when malloc fails, and the caller
    // owns it.
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
}

int roundHalfAway(double v) {
    if (std::isnan(v)) return 0;
    // Adding ±0.5 and then truncating rounds half away from zero: -0.4 becomes -0.9 and then 0,
    // and 7.5 becomes 8.0 and then 8.
    const double r = v >= 0.0 ? v + 0.5 : v - 0.5;
    // Converting a double outside the int range is undefined: saturate.
    if (r >= 2147483648.0) return INT_MAX;
    // Values in (-2147483649, -2147483648] still truncate to INT_MIN, so only values beyond that
    // range are clamped here.
    if (r <= -2147483649.0) return INT_MIN;
    return static_cast<int>(r);  // truncates toward zero
}

}  // namespace

}  // namespace hlc::common

int HelpParseBufMore(HelpParseList* list, const char* text, char separator, int mode) {
    if (list == nullptr) return 0;
    if (text == nullptr) text = "";
    const std::size_t len = std::strlen(text);

    std::size_t n = 0;
    // Counting the separators first sizes the array; the text is read twice.
    for (std::size_t j = 0; j < len; ++j) n += text[j] == separator;

    // n + 3 entries: numbers mode stores at most n values, positions mode at most n + 1.
    const std::size_t capacity = n + 3;
    int* items = static_cast<int*>(std::malloc(capacity * sizeof(int)));
    list->items = items;
    list->count = 0;
    if (items == nullptr) return 0;
    // Unused entries stay -1, which callers can see past count.
    for (std::size_t k = 0; k < capacity; ++k) items[k] = -1;

    std::size_t stored = 0;
    const auto store = [&](long long v) {
        if (stored < capacity) items[stored++] = static_cast<int>(v);
    };
    bool startKnown = false;
    std::size_t start = 0;
    for (std::size_t j = 0; j < len; ++j) {
        if (text[j] != separator) continue;
        // Example in numbers mode: "a_12_3" with '_' gives n = 2 and capacity 5. The first '_'
        // only sets start = 2; the second stores 12 from [2, 4); the tail stores 3. Result count
        // 2: [12, 3, -1, -1, -1].
        if (mode == hlc::common::kParsePositions) {
            store(static_cast<long long>(j + 1));
        } else {
            if (startKnown && start > 0) store(hlc::common::leadingNumber(text, start, j));
            startKnown = true;
            start = j + 1;
        }
    }
    if (mode == hlc::common::kParsePositions) {
        // Positions example: "ab,c" stores 3, then 4 because 3 < 4. "ab," stores only 3, since its
        // last position already equals the length.
        if (stored == 0 || static_cast<std::size_t>(items[stored - 1]) < len) {
            store(static_cast<long long>(len));
        }
    } else {
        const std::size_t from = startKnown ? start : 0;
        // With a trailing separator from equals len, so the empty last field adds nothing; without
        // any separator from is 0 and the whole text is parsed.
        if (from < len) store(hlc::common::leadingNumber(text, from, len));
    }
    list->count = static_cast<int>(stored);
    return list->count;
}

int HelpParseBuf(HelpParseList* list, const char* text) {
    return HelpParseBufMore(list, text, '_', hlc::common::kParseNumbers);
}

void FreeHelpParseBuf(HelpParseList* list) {
    if (list == nullptr) return;
    std::free(list->items);
}

char* MyItoa(int value) {
    std::snprintf(MyItoABuf, sizeof MyItoABuf, "%d", value);
    return MyItoABuf;
}

char* MyDtoa(double value) {
    std::snprintf(MyItoABuf, sizeof MyItoABuf, "%.2lf", value);
    return MyItoABuf;
}

int MyRound(double value) {
    return hlc::common::roundHalfAway(value);
}

int MyRoundF(float value) {
    return hlc::common::roundHalfAway(static_cast<double>(value));
}

int isNumeric(const char* text) {
    if (text == nullptr) return 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
    }
    return 1;
}

char* GetCurrentDateTimeFormat(double time) {
    // The negated test also sends NaN to the current time.
    if (!(time > 0.0)) time = hlc::platform::GetCurrentDateTime();
    hlc::platform::LocalDateTime t;
    if (!hlc::platform::toLocalDateTime(time, &t)) {
        MyItoABuf[0] = '\0';
        return MyItoABuf;
    }
    // The bound of 30 bytes fits inside MyItoABuf. Dividing microseconds by 10000 truncates to
    // hundredths, so 987654 µs prints as 98.
    std::snprintf(MyItoABuf, hlc::common::kDateTimeFormatMax + 1,
                  "%02d:%02d:%02d.%02d %02d/%02d/%04d", t.hour, t.minute, t.second,
                  t.microsecond / 10000, t.day, t.month, t.year);
    return MyItoABuf;
}

void HelpFilesName_Init(HelpFilesNameList* list) {
    if (list == nullptr) return;
    list->count = 0;
    list->capacity = 0;
    list->items = nullptr;
}

void HelpFilesName_Free(HelpFilesNameList* list) {
    if (list == nullptr) return;
    if (list->items != nullptr) {
        // Only the first count entries hold copies; the slots after them were zeroed by calloc or
        // by AddFile's growth.
        for (int i = 0; i < list->count; ++i) std::free(list->items[i]);
        std::free(list->items);
    }
    HelpFilesName_Init(list);
}

int HelpFilesName_initTotalFiles(HelpFilesNameList* list, int n) {
    if (list == nullptr) return 0;
    HelpFilesName_Free(list);
    if (n <= 0) return 1;
    // calloc gives null entries, which HelpFilesName_Free and AddFile's growth rely on.
    auto** items = static_cast<char**>(std::calloc(static_cast<std::size_t>(n), sizeof(char*)));
    if (items == nullptr) return 0;
    list->items = items;
    list->capacity = n;
    return 1;
}

int HelpFilesName_AddFile(HelpFilesNameList* list, const char* text, int grow) {
    if (list == nullptr || text == nullptr) return -1;
    // A capacity without an array is treated as zero, so growth starts from a fresh allocation.
    if (list->items == nullptr) list->capacity = 0;  // no array, no room
    if (list->count >= list->capacity) {
        // Checking before the addition keeps capacity + 10 from overflowing int.
        if (grow != 1 || list->capacity > INT_MAX - hlc::common::kTextListGrowth) return -1;
        const int newCapacity = list->capacity + hlc::common::kTextListGrowth;
        auto** items = static_cast<char**>(
            std::realloc(list->items, static_cast<std::size_t>(newCapacity) * sizeof(char*)));
        if (items == nullptr) return -1;
        // New slots are nulled; for example, growing a full list of 10 clears entries 10 to 19.
        for (int i = list->capacity; i < newCapacity; ++i) items[i] = nullptr;
        list->items = items;
        list->capacity = newCapacity;
    }
    char* copy = hlc::common::copyText(text);
    // If the copy fails after growth, the larger array is kept and count is unchanged.
    if (copy == nullptr) return -1;
    list->items[list->count] = copy;
    // Returns the index just filled, then counts it.
    return list->count++;
}

int HelpFilesName_ReplaceName(HelpFilesNameList* list, int index, const char* text) {
    if (list == nullptr || list->items == nullptr || text == nullptr) return 0;
    if (index < 0 || index >= list->count) return 0;
    // Copying before freeing keeps the old entry in place when allocation fails.
    char* copy = hlc::common::copyText(text);
    if (copy == nullptr) return 0;
    std::free(list->items[index]);
    list->items[index] = copy;
    return 1;
}

int EventWorkingInit(EventWorking* object) {
    if (object == nullptr) return 0;
    object->event.reset();
    // The slots let callers write object->Wait(object, ms) without naming the free functions.
    object->Wait = EventWorkingWait;
    object->Signal = EventWorkingSignal;
    object->Close = EventWorkingClose;
    return 1;
}

int EventWorkingCreateEvent(EventWorking* object, const char* name) {
    if (object == nullptr) return 0;
    // Assigning drops this object's reference to any earlier event.
    object->event = hlc::platform::NamedEvent::open(name != nullptr ? name : "");
    return object->event != nullptr ? 1 : 0;
}

int EventWorkingWait(EventWorking* object, int milliseconds) {
    if (object == nullptr || object->event == nullptr) return 0;
    // Keep the event alive for the wait even if the owner closes it meanwhile.
    const std::shared_ptr<hlc::platform::NamedEvent> ev = object->event;
    // Zero and negative times are both passed as -1 ms, the unlimited wait.
    const auto timeout = std::chrono::milliseconds(milliseconds > 0 ? milliseconds : -1);
    const bool signalled = ev->wait(timeout);
    // Resetting after each wait means a later wait blocks until a new signal arrives.
    ev->reset();
    return signalled ? 1 : 0;
}

int EventWorkingSignal(EventWorking* object) {
    if (object == nullptr || object->event == nullptr) return 0;
    object->event->signal();
    return 1;
}

int EventWorkingClose(EventWorking* object) {
    if (object == nullptr || object->event == nullptr) return 0;
    // Only this object's reference is dropped; a waiter holding its own copy keeps the event
    // alive.
    object->event.reset();
    return 1;
}

void MyBeep(int times) {
    // The pause also follows the last beep, so three beeps take at least 1.5 s.
    for (int i = 0; i < times; ++i) {
        hlc::platform::beep();
        hlc::platform::sleepMs(hlc::common::kBeepPauseMs);
    }
}
