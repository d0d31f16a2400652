// The status cell's look: every coloured state readable (WCAG contrast of at
// least 4.5:1, computed here from the relative luminance), each keeping the
// hue the panels give it, and the texts that tell the user what goes on.
#include "link/port_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "link/port_combo.h"

namespace hlc::link {
namespace {

// WCAG 2 relative luminance of an sRGB colour 0xRRGGBB.
double luminance(int rgb) {
    auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((rgb >> 16) & 0xFF) + 0.7152 * channel((rgb >> 8) & 0xFF) +
           0.0722 * channel(rgb & 0xFF);
}

double contrast(int a, int b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

constexpr double kReadable = 4.5;

TEST(StatusLook, TheContrastFormulaTellsReadableFromUnreadable) {
    struct Case {
        int a, b;
        double ratio;
    } cases[] = {
        {0x000000, 0xFFFFFF, 21.0}, {0x123456, 0x123456, 1.0},
        {0x767676, 0xFFFFFF, 4.54},  // the lightest grey readable on white
        {0x777777, 0xFFFFFF, 4.48},  // one step lighter is not
        {0x000000, 0x0000FF, 2.44},  // black on pure blue, as it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " on " << c.b);
        EXPECT_NEAR(contrast(c.a, c.b), c.ratio, 0.01);
        EXPECT_NEAR(contrast(c.b, c.a), c.ratio, 0.01);
    }
    EXPECT_LT(contrast(0x000000, kColorBlue), kReadable);
}

// Each coloured state: a readable pair, in the hue of the colour it stands for.
TEST(StatusLook, EveryColouredStateIsReadableAndKeepsItsColour) {
    struct Case {
        StatusState state;
        int request;
        int strongest;  // the channel that dominates: 16 red, 8 green, 0 blue
    } cases[] = {
        {StatusState::Connected, kColorGreen, 8},
        {StatusState::Failed, kColorRed, 16},
        {StatusState::MessagesWaiting, kColorBlue, 0},
        {StatusState::Connecting, kColorAmber, 16},
    };
    for (const Case& c : cases) {
        const StatusStyle& s = statusStyle(c.state);
        SCOPED_TRACE(testing::Message() << std::hex << s.background << " / " << s.text);
        EXPECT_EQ(s.state, c.state);
        EXPECT_EQ(s.request, c.request);
        ASSERT_GE(s.background, 0);
        ASSERT_GT(s.text, 0);  // 0 would be the front-end's default text colour
        EXPECT_GE(contrast(s.background, s.text), kReadable);
        for (int colour : {s.background, s.text}) {
            const int top = (colour >> c.strongest) & 0xFF;
            for (int shift : {0, 8, 16})
                if (shift != c.strongest) {
                    EXPECT_GT(top, (colour >> shift) & 0xFF);
                }
        }
    }
    // Amber sits between red and green: red strongest, then green, then blue.
    const StatusStyle& amber = statusStyle(StatusState::Connecting);
    for (int colour : {amber.background, amber.text})
        EXPECT_GT((colour >> 8) & 0xFF, colour & 0xFF);
    // Nothing said yet: the panel's own look.
    EXPECT_EQ(statusStyle(StatusState::Idle).background, kNoTint);
}

TEST(StatusLook, TextsSayWhatGoesOnAndWhatToDo) {
    EXPECT_EQ(connectingText(1), "Connecting to COM1\u2026");
    EXPECT_EQ(connectingText(117), "Connecting to COM117\u2026");
    struct Case {
        int count;
        const char* text;
    } cases[] = {
        {1, "1 controller message \u2014 press F11"},
        {2, "2 controller messages \u2014 press F11"},
        {12, "12 controller messages \u2014 press F11"},
    };
    for (const Case& c : cases) EXPECT_EQ(messagesWaitingText(c.count), c.text);
}

}  // namespace
}  // namespace hlc::link
