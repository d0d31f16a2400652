// The irradiance map's colour scale: stop count, stop values, the mirrored
// base colours and the colour of a cell at a stop.
#include "map/colour_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace hlc::map;

namespace {

// Base colours and their mirrors, as (red, green, blue).
constexpr int B0 = 0x23009B, B1 = 0x3349E3, B2 = 0x5DA5FC, B3 = 0x9FEAFE;
constexpr int B0m = 0x9B0023, B1m = 0xE34933, B2m = 0xFCA55D, B3m = 0xFEEA9F;

}  // namespace

TEST(MapColourCountTest, ReplyToStops) {
    struct Case {
        const char* reply;
        int colourCount;
        int stops;
    };
    const Case cases[] = {
        {"3", 3, 4},     {"4", 4, 5},  {"5", 5, 6},  {"6", 6, 7},  {"7", 7, 8},
        {"9", 0, 8},     {"a", 0, 8},  {"2", 0, 8},  {"0", 0, 8},  {"", 0, 8},
        {nullptr, 0, 8}, {"37", 3, 4}, {"5x", 5, 6}, {" 5", 0, 8}, {"-4", 0, 8},
    };
    for (const Case& c : cases) {
        const int count = colourCountFromReply(c.reply);
        EXPECT_EQ(count, c.colourCount) << (c.reply ? c.reply : "(null)");
        EXPECT_EQ(stopCountFor(count), c.stops) << (c.reply ? c.reply : "(null)");
    }
    EXPECT_EQ(stopCountFor(8), 8);
    EXPECT_EQ(stopCountFor(-1), 8);
}

TEST(MapColourCountTest, MirroredBaseColours) {
    EXPECT_EQ(mirrorColour(B0), B0m);
    EXPECT_EQ(mirrorColour(B3), B3m);
    struct Case {
        int stops;
        std::vector<int> colours;
    };
    const Case cases[] = {
        {8, {B0, B1, B2, B3, B3m, B2m, B1m, B0m}},
        {7, {B0, B1, B2, B3m, B2m, B1m, B0m}},
        {6, {B0, B1, B2, B2m, B1m, B0m}},
        {5, {B0, B1, B2m, B1m, B0m}},
        {4, {B0, B1, B1m, B0m}},
        {3, {B0, B1, B2, B3, B3m, B2m, B1m, B0m}},  // not a stop count: the default
        {9, {B0, B1, B2, B3, B3m, B2m, B1m, B0m}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stopColours(c.stops), c.colours) << c.stops << " stops";
    }
}

TEST(MapColourScaleTest, StopsEvenlyFromMinimumToMaximum) {
    const auto eight = mapColourScale(0, 0, 14, true);
    EXPECT_EQ(eight.stopValues(), std::vector<double>({0, 2, 4, 6, 8, 10, 12, 14}));
    EXPECT_TRUE(eight.interpolated());
    const auto four = mapColourScale(3, -1, 2, false);
    EXPECT_EQ(four.stopValues(), std::vector<double>({-1, 0, 1, 2}));
    EXPECT_FALSE(four.interpolated());
    std::vector<int> colours;
    for (const auto& s : four.stops()) {
        colours.push_back(s.colour);
    }
    EXPECT_EQ(colours, std::vector<int>({B0, B1, B1m, B0m}));
    // Scale to zero: the first stop is 0.
    EXPECT_EQ(mapColourScale(0, 0, 25, true).stopValues().front(), 0.0);
    EXPECT_TRUE(mapColourScale(0, 5, 1, true).empty());
    EXPECT_TRUE(mapColourScale(0, 0, std::numeric_limits<double>::quiet_NaN(), true).empty());
}

// A cell whose value equals a stop value (the minimum and the maximum above
// all) shows that stop's colour, for every colour count and awkward ranges.
TEST(MapColourScaleTest, CellAtAStopShowsItsColour) {
    const double ranges[][2] = {{0.1, 0.7}, {-3.3, 17.9}, {1e-3, 2.2e4}, {0.0, 1.0}, {7, 7}};
    for (const auto& r : ranges) {
        // The map's range comes from float cells.
        const float lo = static_cast<float>(r[0]);
        const float hi = static_cast<float>(r[1]);
        for (int count : {0, 3, 4, 5, 6, 7}) {
            for (bool interpolated : {true, false}) {
                const auto scale = mapColourScale(count, lo, hi, interpolated);
                const auto& stops = scale.stops();
                ASSERT_EQ(static_cast<int>(stops.size()), stopCountFor(count));
                if (lo != hi) {
                    for (const auto& s : stops) {
                        EXPECT_EQ(scale.colourAt(s.value), s.colour) << s.value;
                    }
                }
                const float cells[] = {lo, hi};
                int out[2] = {-5, -5};
                scale.colours(cells, 2, out);
                EXPECT_EQ(out[0], stops.front().colour) << lo << ".." << hi;
                EXPECT_EQ(out[1], lo == hi ? stops.front().colour : stops.back().colour)
                    << lo << ".." << hi << " with " << count;
            }
        }
    }
}
