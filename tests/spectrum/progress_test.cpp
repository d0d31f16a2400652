// What the run's progress line says.
#include <gtest/gtest.h>

#include "spectrum/run.h"

using namespace hlc::spectrum;

// durationText drops nothing under an hour and drops the seconds from an hour on. Negative input
// reads as "0 s", and 7322 s gives "2 h 2 min" because 7322 = 2·3600 + 122 and the 2 leftover
// seconds are not shown.
TEST(SpectrumProgress, DurationsReadAsPeopleSayThem) {
    const struct {
        long long seconds;
        const char* text;
    } cases[] = {
        {-5, "0 s"},         {0, "0 s"},          {59, "59 s"},
        {60, "1 min 0 s"},   {125, "2 min 5 s"},  {3599, "59 min 59 s"},
        {3600, "1 h 0 min"}, {7322, "2 h 2 min"}, {360000, "100 h 0 min"},
    };
    for (const auto& c : cases) EXPECT_EQ(durationText(c.seconds), c.text) << c.seconds;
}

// The cycle is counted from zero, so cycle 999 of 1000 reads "Cycle 1000". A led of -1 names the
// next cycle instead of an LED. A left of -1 leaves out the time-left part, while a left of 0
// still shows "about 0 s left".
TEST(SpectrumProgress, TheLineNamesTheCycleTheLedAndWhatIsLeft) {
    const struct {
        int cycle, cycles, led;
        bool dark;
        int next;
        long long left;
        const char* text;
    } cases[] = {
        {0, 3, 0, true, -1, -1, "Cycle 1 of 3 \u00b7 LED 0 dark"},
        {0, 3, 1, false, -1, 95, "Cycle 1 of 3 \u00b7 LED 1 lit \u00b7 about 1 min 35 s left"},
        {1, 3, -1, false, 8, 20, "Cycle 2 of 3 \u00b7 next cycle in 8 s \u00b7 about 20 s left"},
        {999, 1000, 1, true, -1, 0, "Cycle 1000 of 1000 \u00b7 LED 1 dark \u00b7 about 0 s left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progressText(c.cycle, c.cycles, c.led, c.dark, c.next, c.left), c.text);
}
