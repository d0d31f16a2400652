// Common helpers: splitting, formatting, rounding, the text list, the event
// object, the beep and the date-time source.
#include "common/helpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/beep.h"
#include "platform/datetime.h"
#include "platform/threads.h"

using namespace hlc::common;

// ---------------------------------------------------------------- splitting

namespace {

// One row of the split table: the input text, separator and mode, and the values expected in
// list.items.
struct SplitCase {
    const char* text;
    char separator;
    int mode;
    std::vector<int> expected;
};

// Copies the count entries of the list into a vector, so gtest compares whole sequences and prints
// both on failure.
std::vector<int> values(const HelpParseList& l) {
    return std::vector<int>(l.items, l.items + l.count);
}

}  // namespace

TEST(HelpParseBufMoreTest, SplitsAsDocumented) {
    // Mode 0 yields the integer after each separator: the field before the first separator is
    // skipped ("10,20,30" gives 20 and 30), while text with no separator is read whole ("42" gives
    // 42, "ABC" gives 0). An empty middle field gives 0, and an empty last field gives nothing.
    // Leading blanks, a plus sign and trailing letters are tolerated, and overflow clamps to
    // INT_MAX or INT_MIN. Mode 1 yields the index just past each separator, then the text length
    // unless the text ends in a separator: in "A;BB;C" separators at 1 and 4 give 2 and 5, and the
    // length 6 closes.
    const SplitCase cases[] = {
        {"P_F_INW_3", '_', 0, {0, 0, 3}},
        {"10,20,30", ',', 0, {20, 30}},
        {"42", ',', 0, {42}},
        {"A;BB;C", ';', 1, {2, 5, 6}},
        {"A;BB;", ';', 1, {2, 5}},
        {"ABC", '_', 0, {0}},  // letters only, no separator
        {"5,", ',', 0, {}},
        {"D,0,2,3", ',', 0, {0, 2, 3}},
        {"LGFILD_1_2_0", '_', 0, {1, 2, 0}},
        {"GRAPHUI_0_1_3", '_', 0, {0, 1, 3}},
        {",a,b,", ',', 1, {1, 3, 5}},
        {"W,-10", ',', 0, {-10}},
        {"H,12,34", ',', 0, {12, 34}},
        {",7,8", ',', 0, {7, 8}},  // a leading separator: its empty field is skipped
        {"a,,9", ',', 0, {0, 9}},
        {"x, 12 ,+4,12abc", ',', 0, {12, 4, 12}},
        {"-17", ',', 0, {-17}},
        {"", ',', 0, {}},
        {"", ',', 1, {0}},
        {"abc", ',', 1, {3}},
        {";;", ';', 1, {1, 2}},
        {"x,99999999999,-99999999999", ',', 0, {INT_MAX, INT_MIN}},
        {"a,1,2", ',', 2, {1, 2}},  // any mode but 1 splits numbers
        {"a,1,2", ',', -1, {1, 2}},
    };
    for (const SplitCase& c : cases) {
        // Exact-size copy so AddressSanitizer sees any read past the text.
        const std::size_t len = std::strlen(c.text);
        // The copy includes the terminating zero, so the buffer ends exactly where the text does.
        std::vector<char> text(c.text, c.text + len + 1);
        // The list starts with a bogus count and a null pointer, so the test shows the call sets
        // both fields itself.
        HelpParseList list{-5, nullptr};
        const int r = HelpParseBufMore(&list, text.data(), c.separator, c.mode);
        SCOPED_TRACE(std::string("text '") + c.text + "' mode " + std::to_string(c.mode));
        // The return value is the number of values, the same as list.count.
        EXPECT_EQ(r, list.count);
        ASSERT_NE(list.items, nullptr);
        EXPECT_EQ(values(list), c.expected);
        // The n + 3 entries past the values stay -1.
        const std::size_t n =
            static_cast<std::size_t>(std::count(c.text, c.text + len, c.separator));
        // n counts the separators, so the array must reach at least n + 3 entries; for "A;BB;C" n
        // is 2, the values fill 0 to 2, and entries 3 and 4 must hold -1.
        for (std::size_t k = static_cast<std::size_t>(list.count); k < n + 3; ++k)
            EXPECT_EQ(list.items[k], -1) << k;
        EXPECT_STREQ(text.data(), c.text);  // text left as it was
        // Each call allocates a fresh array, so every case frees its own before the next.
        FreeHelpParseBuf(&list);
    }
}

// HelpParseBuf behaves as HelpParseBufMore with '_' and mode 0; in "E_D_INQ_1,5" the last field
// reads as 1 because parsing stops at the comma.
TEST(HelpParseBufMoreTest, HelpParseBufSplitsNumbersAtUnderscore) {
    HelpParseList list;
    EXPECT_EQ(HelpParseBuf(&list, "P_F_INW_3"), 3);
    EXPECT_EQ(values(list), (std::vector<int>{0, 0, 3}));
    FreeHelpParseBuf(&list);
    EXPECT_EQ(HelpParseBuf(&list, "E_D_INQ_1,5"), 3);  // "," is no separator here
    EXPECT_EQ(values(list), (std::vector<int>{0, 0, 1}));
    FreeHelpParseBuf(&list);
}

// FreeHelpParseBuf releases the storage but leaves count and items as they were, so items dangles
// and must not be read afterwards.
TEST(HelpParseBufMoreTest, FreeLeavesCountAndPointer) {
    HelpParseList list;
    ASSERT_EQ(HelpParseBufMore(&list, "a,1,2", ',', 0), 2);
    int* const items = list.items;
    FreeHelpParseBuf(&list);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.items, items);
}

// A null list or null text returns 0, and freeing a list filled by that call, or a null list, is
// expected to return normally.
TEST(HelpParseBufMoreTest, NullArguments) {
    EXPECT_EQ(HelpParseBufMore(nullptr, "1,2", ',', 0), 0);
    HelpParseList list;
    EXPECT_EQ(HelpParseBufMore(&list, nullptr, ',', 0), 0);
    FreeHelpParseBuf(&list);
    FreeHelpParseBuf(nullptr);
}

// 5000 separators: mode 0 returns one number per separator, and mode 1 returns 5001 positions,
// from 2 (just past "X,") up to the text length.
TEST(HelpParseBufMoreTest, LongTextManySeparators) {
    std::string text = "X";
    std::vector<int> expected;
    for (int i = 0; i < 5000; ++i) {
        text += ',';
        text += std::to_string(i);
        expected.push_back(i);
    }
    HelpParseList list;
    ASSERT_EQ(HelpParseBufMore(&list, text.c_str(), ',', 0), 5000);
    EXPECT_EQ(values(list), expected);
    FreeHelpParseBuf(&list);
    ASSERT_EQ(HelpParseBufMore(&list, text.c_str(), ',', 1), 5001);
    EXPECT_EQ(list.items[0], 2);
    EXPECT_EQ(list.items[5000], static_cast<int>(text.size()));
    FreeHelpParseBuf(&list);
}

// --------------------------------------------------------------- formatting

TEST(FormatTest, MyItoa) {
    // MyItoa writes into the shared MyItoABuf and returns that buffer, so each result must be used
    // before the next call; the cases cover both int extremes.
    const std::pair<int, const char*> cases[] = {
        {0, "0"}, {-1, "-1"}, {4095, "4095"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const auto& [v, s] : cases) {
        EXPECT_EQ(MyItoa(v), MyItoABuf);
        EXPECT_STREQ(MyItoABuf, s);
    }
}

// MyDtoa rounds to two decimals from the binary value: 2.675 is stored just below itself and gives
// 2.67, while 0.005 is stored just above and gives 0.01.
TEST(FormatTest, MyDtoaTwoDecimals) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.00"},
        {3.14159, "3.14"},
        {-2.5, "-2.50"},
        {2.675, "2.67"},
        {0.005, "0.01"},
        {1234567.891, "1234567.89"},
        {1e20, "100000000000000000000.00"},
    };
    for (const auto& [v, s] : cases) {
        EXPECT_EQ(MyDtoa(v), MyItoABuf);
        EXPECT_STREQ(MyItoABuf, s) << v;
    }
}

// 1e300 has 301 integer digits, so the text is cut to 51 characters and keeps only the leading
// digits.
TEST(FormatTest, MyDtoaOfAHugeValueIsCutTo51Characters) {
    MyDtoa(1e300);
    EXPECT_EQ(std::strlen(MyItoABuf), 51u);
    EXPECT_EQ(std::string(MyItoABuf, 4), "1000");
}

// MyRound rounds halves away from zero and clamps to the int range, with infinities going to
// INT_MAX or INT_MIN and NaN giving 0; 2147483646.5 rounds to exactly INT_MAX. MyRoundF follows
// the same rules for float.
TEST(RoundTest, HalfAwayFromZero) {
    const std::pair<double, int> cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {2.49, 2},
        {-2.49, -2},
        {0.0, 0},
        {0.5, 1},
        {-0.5, -1},
        {0.49, 0},
        {-0.49, 0},
        {1.0, 1},
        {-7.0, -7},
        {114.2857, 114},
        {2147483646.5, INT_MAX},
        {1e12, INT_MAX},
        {-1e12, INT_MIN},
        {std::numeric_limits<double>::infinity(), INT_MAX},
        {-std::numeric_limits<double>::infinity(), INT_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [v, r] : cases) EXPECT_EQ(MyRound(v), r) << v;
    const std::pair<float, int> fcases[] = {{2.5f, 3},   {-2.5f, -3}, {2.49f, 2},
                                            {-0.5f, -1}, {0.0f, 0},   {1e20f, INT_MAX}};
    for (const auto& [v, r] : fcases) EXPECT_EQ(MyRoundF(v), r) << v;
}

// isNumeric returns 1 only when every character is a decimal digit, so the empty text counts and
// signs, blanks, points and bytes above 127 do not; a null pointer gives 0.
TEST(IsNumericTest, DigitsOnly) {
    const std::pair<const char*, int> cases[] = {
        {"", 1},   {"0", 1},  {"0123456789", 1}, {"-1", 0}, {"+1", 0},   {"1.5", 0},
        {" 1", 0}, {"1 ", 0}, {"12a", 0},        {"a", 0},  {"\xd9", 0}, {"COM3", 0},
    };
    for (const auto& [text, r] : cases) EXPECT_EQ(isNumeric(text), r) << text;
    EXPECT_EQ(isNumeric(nullptr), 0);
}

// ------------------------------------------------------------- time stamps

namespace {

// Runs the test body in a fixed time zone and restores the process's one.
class FixedZone : public ::testing::Test {
protected:
    // Records whether TZ was set and its value, then forces UTC; tzset makes the C library reread
    // TZ before any conversion.
    void SetUp() override {
        const char* tz = getenv("TZ");
        hadTz_ = tz != nullptr;
        if (hadTz_) oldTz_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // Puts TZ back exactly as found, unsetting it if it was absent, and calls tzset again so later
    // tests see the original zone.
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", oldTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // hadTz_ keeps an unset TZ apart from one set to an empty string.
    bool hadTz_ = false;
    std::string oldTz_;
};

}  // namespace

// The format is "HH:MM:SS.hh DD/MM/YYYY" in local time, here UTC. Hundredths are cut, not rounded,
// and a time beyond year 9999 clamps to its last second. Every result fits within
// kDateTimeFormatMax characters.
TEST_F(FixedZone, DateTimeFormatOfFixedTimes) {
    const std::pair<double, const char*> cases[] = {
        {1700000000.25, "22:13:20.25 14/11/2023"},
        {1700000000.999, "22:13:20.99 14/11/2023"},  // hundredths truncated
        {1.23, "00:00:01.23 01/01/1970"},
        {951782400.5, "00:00:00.50 29/02/2000"},
        {1e300, "23:59:59.99 31/12/9999"},
    };
    for (const auto& [t, s] : cases) {
        EXPECT_EQ(GetCurrentDateTimeFormat(t), MyItoABuf);
        EXPECT_STREQ(MyItoABuf, s) << t;
        EXPECT_LE(std::strlen(MyItoABuf), static_cast<std::size_t>(kDateTimeFormatMax));
    }
}

// "CET-1" is a POSIX zone one hour east of UTC, so the same instant shows 23:13 instead of 22:13;
// TearDown still restores the saved zone.
TEST_F(FixedZone, DateTimeFormatUsesLocalTime) {
    setenv("TZ", "CET-1", 1);
    tzset();
    EXPECT_STREQ(GetCurrentDateTimeFormat(1700000000.25), "23:13:20.25 14/11/2023");
}

// Zero, negative and NaN times format the current time. The shown text is turned back into seconds
// with mktime in the local zone and must fall within one second of the bracketing time() calls,
// allowing for cut hundredths and a second change.
TEST(DateTimeTest, ZeroOrLessMeansNow) {
    const std::regex shape(R"((\d\d):(\d\d):(\d\d)\.\d\d (\d\d)/(\d\d)/(\d{4}))");
    for (double t : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        const std::time_t before = std::time(nullptr);
        const std::string s = GetCurrentDateTimeFormat(t);
        const std::time_t after = std::time(nullptr);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(s, m, shape)) << s;
        std::tm tm{};
        tm.tm_hour = std::stoi(m[1]);
        tm.tm_min = std::stoi(m[2]);
        tm.tm_sec = std::stoi(m[3]);
        tm.tm_mday = std::stoi(m[4]);
        tm.tm_mon = std::stoi(m[5]) - 1;
        tm.tm_year = std::stoi(m[6]) - 1900;
        tm.tm_isdst = -1;
        const std::time_t shown = std::mktime(&tm);
        EXPECT_GE(shown, before - 1) << s;
        EXPECT_LE(shown, after + 1) << s;
    }
}

// GetCurrentDateTime returns seconds since the epoch as a double with a fraction, so it may exceed
// the whole-second time() read before it.
TEST(DateTimeTest, CurrentDateTimeIsEpochSeconds) {
    const double before = static_cast<double>(std::time(nullptr));
    const double now = hlc::platform::GetCurrentDateTime();
    const double after = static_cast<double>(std::time(nullptr));
    EXPECT_GE(now, before);
    // time() reads the coarse clock, which may still show the last second a
    // few milliseconds after the precise clock has passed it.
    EXPECT_LT(now, after + 1.05);
}

// toLocalDateTime returns false for a negative time, NaN or a null output, and the year sentinel
// 1234 proves the output is left untouched.
TEST(DateTimeTest, LocalDateTimeRefusesNegativeAndNaN) {
    hlc::platform::LocalDateTime t;
    t.year = 1234;
    EXPECT_FALSE(hlc::platform::toLocalDateTime(-1.0, &t));
    EXPECT_FALSE(hlc::platform::toLocalDateTime(std::nan(""), &t));
    EXPECT_FALSE(hlc::platform::toLocalDateTime(1.0, nullptr));
    EXPECT_EQ(t.year, 1234);
}

// Another thread keeps formatting time stamps while this thread checks 20000 times that its
// MyItoABuf still holds "1.50"; any write from the other thread would change that text.
TEST(DateTimeTest, TimeStampsOnOtherThreadsDoNotDisturbThisThread) {
    ASSERT_STREQ(MyDtoa(1.5), "1.50");
    std::atomic<bool> stop{false};
    std::thread stamper([&stop] {
        while (!stop.load()) GetCurrentDateTimeFormat(0);
    });
    bool intact = true;
    for (int i = 0; i < 20000 && intact; ++i) intact = std::strcmp(MyItoABuf, "1.50") == 0;
    stop = true;
    stamper.join();
    EXPECT_TRUE(intact);
}

// --------------------------------------------------------------- text list

namespace {

// Each test starts from a freshly initialised list and frees it afterwards.
class TextListTest : public ::testing::Test {
protected:
    void SetUp() override { HelpFilesName_Init(&list_); }
    void TearDown() override { HelpFilesName_Free(&list_); }
    HelpFilesNameList list_;
};

}  // namespace

// After init, adding with a growth flag of 0 fails with -1 for lack of storage, while a flag of 1
// allocates 10 slots and returns index 0.
TEST_F(TextListTest, InitIsEmptyWithoutStorage) {
    EXPECT_EQ(list_.count, 0);
    EXPECT_EQ(list_.capacity, 0);
    EXPECT_EQ(list_.items, nullptr);
    EXPECT_EQ(HelpFilesName_AddFile(&list_, "a", 0), -1);
    EXPECT_EQ(list_.count, 0);
    EXPECT_EQ(HelpFilesName_AddFile(&list_, "a", 1), 0);
    EXPECT_EQ(list_.capacity, 10);
}

// initTotalFiles preallocates exactly 2 slots. Only a growth flag of 1 adds room, and 10 slots at
// a time: 2 to 12, then 12 to 22. A full list with any other flag returns -1 and leaves count
// unchanged.
TEST_F(TextListTest, GrowsFromTwoToTwelveOnlyWhenAllowed) {
    ASSERT_EQ(HelpFilesName_initTotalFiles(&list_, 2), 1);
    EXPECT_EQ(list_.count, 0);
    EXPECT_EQ(list_.capacity, 2);
    EXPECT_EQ(HelpFilesName_AddFile(&list_, "first", 0), 0);
    EXPECT_EQ(HelpFilesName_AddFile(&list_, "second", 0), 1);
    EXPECT_EQ(HelpFilesName_AddFile(&list_, "third", 0), -1);
    EXPECT_EQ(list_.count, 2);
    EXPECT_EQ(list_.capacity, 2);
    EXPECT_EQ(HelpFilesName_AddFile(&list_, "third", 2), -1);  // only 1 allows growth
    EXPECT_EQ(HelpFilesName_AddFile(&list_, "third", 1), 2);
    EXPECT_EQ(list_.capacity, 12);
    for (int i = 3; i < 12; ++i) EXPECT_EQ(HelpFilesName_AddFile(&list_, "more", 0), i);
    EXPECT_EQ(HelpFilesName_AddFile(&list_, "full", 0), -1);
    EXPECT_EQ(HelpFilesName_AddFile(&list_, "next", 1), 12);
    EXPECT_EQ(list_.capacity, 22);
    EXPECT_STREQ(list_.items[0], "first");
    EXPECT_STREQ(list_.items[1], "second");
    EXPECT_STREQ(list_.items[2], "third");
    EXPECT_STREQ(list_.items[12], "next");
}

// AddFile stores its own copy, so changing the caller's buffer afterwards leaves the entry intact.
TEST_F(TextListTest, EntriesAreCopies) {
    char text[] = "spectrum_0001.csv";
    ASSERT_EQ(HelpFilesName_AddFile(&list_, text, 1), 0);
    text[0] = 'X';
    EXPECT_STREQ(list_.items[0], "spectrum_0001.csv");
    EXPECT_NE(list_.items[0], text);
}

// initTotalFiles frees existing entries before resizing and resets count to 0; a size of 0 leaves
// no array at all.
TEST_F(TextListTest, InitTotalFilesReleasesPresentEntries) {
    for (int i = 0; i < 15; ++i) HelpFilesName_AddFile(&list_, "entry", 1);
    ASSERT_EQ(HelpFilesName_initTotalFiles(&list_, 3), 1);  // leaks show under ASan
    EXPECT_EQ(list_.count, 0);
    EXPECT_EQ(list_.capacity, 3);
    ASSERT_EQ(HelpFilesName_initTotalFiles(&list_, 0), 1);
    EXPECT_EQ(list_.capacity, 0);
    EXPECT_EQ(list_.items, nullptr);
}

// Free returns the list to its initialised state, so a second Free has nothing left to release.
TEST_F(TextListTest, FreeEmptiesTheList) {
    HelpFilesName_initTotalFiles(&list_, 4);
    HelpFilesName_AddFile(&list_, "a", 0);
    HelpFilesName_Free(&list_);
    EXPECT_EQ(list_.count, 0);
    EXPECT_EQ(list_.capacity, 0);
    EXPECT_EQ(list_.items, nullptr);
    HelpFilesName_Free(&list_);  // twice is harmless
}

// ReplaceName succeeds only for 0 <= index < count; indices 2 and 4 are within capacity 5 but past
// count 2 and still fail. A null name returns 0 and keeps the old entry.
TEST_F(TextListTest, ReplaceNameInsideBoundsOnly) {
    EXPECT_EQ(HelpFilesName_ReplaceName(&list_, 0, "x"), 0);  // no array
    HelpFilesName_initTotalFiles(&list_, 5);
    HelpFilesName_AddFile(&list_, "a", 0);
    HelpFilesName_AddFile(&list_, "b", 0);
    struct Case {
        int index;
        int result;
    };
    for (const Case c : {Case{-1, 0}, Case{2, 0}, Case{4, 0}, Case{5, 0}, Case{INT_MIN, 0},
                         Case{0, 1}, Case{1, 1}}) {
        EXPECT_EQ(HelpFilesName_ReplaceName(&list_, c.index, "new"), c.result) << c.index;
    }
    EXPECT_STREQ(list_.items[0], "new");
    EXPECT_STREQ(list_.items[1], "new");
    EXPECT_EQ(list_.count, 2);
    EXPECT_EQ(HelpFilesName_ReplaceName(&list_, 0, nullptr), 0);
    EXPECT_STREQ(list_.items[0], "new");
}

// ------------------------------------------------------------ event object

namespace {

// Every test starts with an initialised EventWorking, and TearDown closes whatever event the test
// created.
class EventTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(EventWorkingInit(&ev_), 1); }
    void TearDown() override { EventWorkingClose(&ev_); }
    EventWorking ev_;
};

}  // namespace

// Init leaves the event null and points Wait, Signal and Close at the plain functions; a null
// object returns 0.
TEST_F(EventTest, InitFillsTheSlotsInOrder) {
    EXPECT_EQ(ev_.event, nullptr);
    EXPECT_EQ(ev_.Wait, &EventWorkingWait);
    EXPECT_EQ(ev_.Signal, &EventWorkingSignal);
    EXPECT_EQ(ev_.Close, &EventWorkingClose);
    EXPECT_EQ(EventWorkingInit(nullptr), 0);
}

// Before an event is created, every call through the slots returns 0 and does nothing.
TEST_F(EventTest, WithoutAnEventNothingHappens) {
    EXPECT_EQ(ev_.Wait(&ev_, 10), 0);
    EXPECT_EQ(ev_.Signal(&ev_), 0);
    EXPECT_EQ(ev_.Close(&ev_), 0);
}

// A newly created event starts unsignalled, so a 30 ms wait returns 0 on timeout.
TEST_F(EventTest, CreatedNotSignalledAndWaitTimesOut) {
    ASSERT_EQ(EventWorkingCreateEvent(&ev_, "hlc_test_timeout"), 1);
    ASSERT_NE(ev_.event, nullptr);
    EXPECT_FALSE(ev_.event->isSignalled());
    EXPECT_EQ(ev_.Wait(&ev_, 30), 0);
}

// Signal leaves the event set until a Wait consumes it; that Wait returns 1 and clears it, so the
// next wait times out.
TEST_F(EventTest, SignalledWaitReturnsOneAndResets) {
    ASSERT_EQ(EventWorkingCreateEvent(&ev_, "hlc_test_signal"), 1);
    EXPECT_EQ(ev_.Signal(&ev_), 1);
    EXPECT_TRUE(ev_.event->isSignalled());  // manual reset: stays signalled
    EXPECT_EQ(ev_.Wait(&ev_, 1000), 1);
    EXPECT_FALSE(ev_.event->isSignalled());
    EXPECT_EQ(ev_.Wait(&ev_, 20), 0);  // reset by the previous wait
}

// A timeout of 0 means wait without limit. The other thread signals only 300 ms after this thread
// is about to wait, so a wait lasting less than 250 ms would mean an early return. The event must
// also be cleared after the wait.
TEST_F(EventTest, ZeroMillisecondsWaitsUntilSignalledFromAnotherThread) {
    ASSERT_EQ(EventWorkingCreateEvent(&ev_, "SCAN_PLOT_test"), 1);
    std::atomic<bool> waiting{false};
    std::thread signaller([this, &waiting] {
        while (!waiting.load()) std::this_thread::yield();
        // Well beyond any short time-out, so an early return would be seen.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EventWorkingSignal(&ev_);
    });
    waiting = true;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(EventWorkingWait(&ev_, 0), 1);
    const auto waited = std::chrono::steady_clock::now() - t0;
    signaller.join();
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_FALSE(ev_.event->isSignalled());
}

// Two objects created with the same name share one event: a signal through one wakes a wait on the
// other.
TEST_F(EventTest, SameNameSharesTheEvent) {
    EventWorking other;
    EventWorkingInit(&other);
    ASSERT_EQ(EventWorkingCreateEvent(&ev_, "hlc_test_shared"), 1);
    ASSERT_EQ(EventWorkingCreateEvent(&other, "hlc_test_shared"), 1);
    other.Signal(&other);
    EXPECT_EQ(ev_.Wait(&ev_, 1000), 1);
    EventWorkingClose(&other);
}

// Close returns 1 and nulls the handle, after which Signal and Wait fall back to returning 0.
TEST_F(EventTest, CloseDropsTheHandle) {
    ASSERT_EQ(EventWorkingCreateEvent(&ev_, "hlc_test_close"), 1);
    EXPECT_EQ(ev_.Close(&ev_), 1);
    EXPECT_EQ(ev_.event, nullptr);
    EXPECT_EQ(ev_.Signal(&ev_), 0);
    EXPECT_EQ(ev_.Wait(&ev_, 10), 0);
    // A new event of the name starts not signalled again.
    ASSERT_EQ(EventWorkingCreateEvent(&ev_, "hlc_test_close"), 1);
    EXPECT_FALSE(ev_.event->isSignalled());
}

// ------------------------------------------------------------------- beep

namespace {

// Every test ends by passing nullptr, which restores the default beep.
class BeepTest : public ::testing::Test {
protected:
    void TearDown() override { hlc::platform::setBeepHandler(nullptr); }
};

// Points stderr at `fd` for the lifetime of the object.
class StderrTo {
public:
    // dup keeps a copy of the real stderr before dup2 redirects it; the destructor puts it back
    // and closes the copy.
    explicit StderrTo(int fd) : saved_(dup(STDERR_FILENO)) { dup2(fd, STDERR_FILENO); }
    ~StderrTo() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

// Waits up to timeoutMs for the first bytes, then only 50 ms for more, and stops on timeout, error
// or end of file.
std::string readAvailable(int fd, int timeoutMs) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN)) {
        char buf[64];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
        timeoutMs = 50;
    }
    return got;
}

}  // namespace

// MyBeep(n) calls the handler n times and does nothing for n <= 0. Each beep is followed by a
// kBeepPauseMs pause, checked here with 20 ms of slack.
TEST_F(BeepTest, MyBeepCallsTheHandlerOncePerTime) {
    std::atomic<int> beeps{0};
    hlc::platform::setBeepHandler([&beeps] { ++beeps; });
    MyBeep(0);
    MyBeep(-3);
    EXPECT_EQ(beeps.load(), 0);
    const auto t0 = std::chrono::steady_clock::now();
    MyBeep(2);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(beeps.load(), 2);
    // Each beep is followed by its pause.
    EXPECT_GE(took, std::chrono::milliseconds(2 * kBeepPauseMs - 20));
}

// A pseudo-terminal pair stands in for a console: with stderr on the slave side, the default beep
// must write a single BEL, read back from the master.
TEST_F(BeepTest, DefaultWritesBelToATerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    {
        StderrTo redirect(slave);
        hlc::platform::beep();
    }
    EXPECT_EQ(readAvailable(master, 2000), "\a");
    close(slave);
    close(master);
}

// With stderr on a pipe, the default beep writes nothing; the write end is closed first so the
// read ends at end of file.
TEST_F(BeepTest, DefaultStaysSilentOnAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        StderrTo redirect(fds[1]);
        hlc::platform::beep();
    }
    close(fds[1]);
    EXPECT_EQ(readAvailable(fds[0], 100), "");
    close(fds[0]);
}

// With a handler set, beep calls it once and writes no BEL even when stderr is a terminal.
TEST_F(BeepTest, HandlerReplacesTheTerminalBell) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    int calls = 0;
    hlc::platform::setBeepHandler([&calls] { ++calls; });
    {
        StderrTo redirect(slave);
        hlc::platform::beep();
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(readAvailable(master, 100), "");
    close(slave);
    close(master);
}
