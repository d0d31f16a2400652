// The one colour scale shared by surfaces, legend, tables and colour maps.
#include "platform/colour_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using hlc::ui::ColourBlend;
using hlc::ui::ColourScale;
using hlc::ui::ColourStop;

namespace {

// Red at 0, green at 10, blue at 20, white at 40.
ColourScale fourStops(ColourBlend blend) {
    ColourScale s;
    EXPECT_TRUE(s.setStops({{0, 0xFF0000}, {10, 0x00FF00}, {20, 0x0000FF}, {40, 0xFFFFFF}}));
    s.setBlend(blend);
    return s;
}

}  // namespace

TEST(ColourScaleTest, ColourOfAValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        int banded;
        int interpolated;
    };
    const Case cases[] = {
        // At a stop: the stop's colour, whatever the blend.
        {0, 0xFF0000, 0xFF0000},
        {10, 0x00FF00, 0x00FF00},
        {20, 0x0000FF, 0x0000FF},
        {40, 0xFFFFFF, 0xFFFFFF},
        // Between stops: the lower stop's colour, or each channel mixed and
        // truncated (255 × 0.5 = 127.5 -> 127).
        {5, 0xFF0000, 0x7F7F00},
        {2.5, 0xFF0000, 0xBF3F00},
        {15, 0x00FF00, 0x007F7F},
        {30, 0x0000FF, 0x7F7FFF},
        {39.999, 0x0000FF, 0xFEFEFF},
        // Outside the stops: the end colours.
        {-1, 0xFF0000, 0xFF0000},
        {-1e300, 0xFF0000, 0xFF0000},
        {41, 0xFFFFFF, 0xFFFFFF},
        {1e300, 0xFFFFFF, 0xFFFFFF},
        {nan, 0xFF0000, 0xFF0000},
    };
    const ColourScale banded = fourStops(ColourBlend::Banded);
    const ColourScale mixed = fourStops(ColourBlend::Interpolated);
    for (const Case& c : cases) {
        EXPECT_EQ(banded.colourAt(c.value), c.banded) << std::hex << "banded at " << c.value;
        EXPECT_EQ(mixed.colourAt(c.value), c.interpolated) << std::hex << "mixed at " << c.value;
    }
}

// A flat map gives equal stops: every value takes the first of them, as at
// any stop, and nothing divides by the zero width of a band.
TEST(ColourScaleTest, EqualStops) {
    ColourScale s;
    ASSERT_TRUE(s.setStops({{3, 0x111111}, {3, 0x222222}, {3, 0x333333}}));
    EXPECT_EQ(s.colourAt(3), 0x111111);
    EXPECT_EQ(s.colourAt(2), 0x111111);
    EXPECT_EQ(s.colourAt(4), 0x333333);
    ASSERT_TRUE(s.setStops({{0, 0x000000}, {5, 0x0000AA}, {5, 0x00AA00}, {9, 0xAA0000}}));
    EXPECT_EQ(s.colourAt(5), 0x0000AA);
    EXPECT_EQ(s.colourAt(7), 0x550000 | 0x005500);  // mixed from the second 5 upwards
    for (int k = 0; k < s.stopCount(); ++k) {
        EXPECT_GE(s.stopPosition(k), 0.0);
        EXPECT_LE(s.stopPosition(k), 1.0);
    }
}

TEST(ColourScaleTest, RefusedStopsLeaveTheScale) {
    ColourScale s = fourStops(ColourBlend::Interpolated);
    const ColourScale before = s;
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<ColourStop>> bad = {
        {{1, 0}, {0, 0}},          // descending
        {{0, 0}, {inf, 0}},        // not finite
        {{0, 0}, {1, 0x1000000}},  // beyond 24 bits
        {{0, -5}},                 // negative colour
    };
    for (const auto& stops : bad) {
        EXPECT_FALSE(s.setStops(stops));
        EXPECT_EQ(s, before);
    }
    EXPECT_FALSE(s.setStops(nullptr, nullptr, 2));
    EXPECT_EQ(s, before);
}

TEST(ColourScaleTest, EmptyAndSingleStop) {
    ColourScale s;
    EXPECT_EQ(s.colourAt(1), ColourScale::kNoColour);
    EXPECT_TRUE(s.sample(3) == std::vector<int>({-1, -1, -1}));
    ASSERT_TRUE(s.setStops({{2, 0x123456}}));
    EXPECT_EQ(s.colourAt(-5), 0x123456);
    EXPECT_EQ(s.colourAt(2), 0x123456);
    EXPECT_EQ(s.colourAt(99), 0x123456);
}

TEST(ColourScaleTest, BulkColoursMatchOneByOne) {
    const ColourScale s = fourStops(ColourBlend::Interpolated);
    const std::vector<float> values = {-3, 0, 1, 9.5f, 10, 17, 20, 33, 40, 50};
    std::vector<int> out(values.size(), -7);
    s.colours(values.data(), values.size(), out.data());
    std::vector<double> asDouble(values.begin(), values.end());
    std::vector<int> outDouble(values.size(), -7);
    s.colours(asDouble.data(), asDouble.size(), outDouble.data());
    for (size_t k = 0; k < values.size(); ++k) {
        EXPECT_EQ(out[k], s.colourAt(values[k]));
        EXPECT_EQ(outDouble[k], out[k]);
    }
}

TEST(ColourScaleTest, GradientPositionsAndSamples) {
    const ColourScale s = fourStops(ColourBlend::Banded);
    const double positions[] = {0, 0.25, 0.5, 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(s.stopPosition(k), positions[k]);
    }
    // Levels at 0, 10, 20, 30, 40.
    EXPECT_EQ(s.sample(5), std::vector<int>({0xFF0000, 0x00FF00, 0x0000FF, 0x0000FF, 0xFFFFFF}));
    EXPECT_EQ(s.sample(1), std::vector<int>({0xFF0000}));
    EXPECT_TRUE(s.sample(0).empty());
    EXPECT_EQ(s.stopValues(), std::vector<double>({0, 10, 20, 40}));
}

// The 3D component takes colours with red in the low byte.
TEST(ColourScaleTest, ComponentColourRedInLowByte) {
    struct Case {
        int rgb;
        std::uint32_t component;
    };
    const Case cases[] = {
        {0xFF0000, 0x0000FF}, {0x00FF00, 0x00FF00}, {0x0000FF, 0xFF0000}, {0x23009B, 0x9B0023},
        {0x123456, 0x563412}, {0x000000, 0x000000}, {0xFFFFFF, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hlc::ui::toComponentColour(c.rgb), c.component) << std::hex << c.rgb;
        EXPECT_EQ(hlc::ui::fromComponentColour(c.component), c.rgb) << std::hex << c.rgb;
    }
    for (int rgb = 0; rgb <= 0xFFFFFF; rgb += 0x010203) {
        EXPECT_EQ(hlc::ui::fromComponentColour(hlc::ui::toComponentColour(rgb)), rgb);
    }
    // Bits above the colour are not part of it.
    EXPECT_EQ(hlc::ui::fromComponentColour(0xFF0000FFu), 0xFF0000);
    const ColourScale s = fourStops(ColourBlend::Banded);
    EXPECT_EQ(s.componentColours(),
              std::vector<std::uint32_t>({0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}));
}
