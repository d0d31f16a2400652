// The scan's grid: counts, offsets, the serpentine order, the ellipse and
// its fill, and the texts of the scan file.
#include "scan/grid.h"

#include <gtest/gtest.h>

namespace hlc::scan {
namespace {

TEST(ScanGrid, AxisCounts) {
    struct Case {
        unsigned size;
        double step;
        int kind;
        int steps, used;
        double offset;
        unsigned headerSize;
    } cases[] = {
        {2, 1.0, 0, 1, 1, 0, 2},    // 3 positions
        {10, 1.0, 0, 5, 5, 0, 10},  // 11 positions
        {5, 1.0, 0, 3, 3, 0, 5},    // 2.5 / 1 rounds to 3
        {7, 1.5, 0, 3, 3, 0, 7},    // 3.5 / 1.5 = 2.33 -> 2, 3.0 < 3.5 -> 3
        {0, 1.0, 0, 0, 0, 0, 0},    // size 0: no steps
        {4, 0.0, 0, 0, 0, 0, 0},    // step 0: no steps, size counts 0
        {10, 2.5, 1, 2, 1, 1, 10},  // kind 1: offset int(1.25), one fewer
        {0, 2.5, 1, 0, 0, 0, 0},    // kind 1 on an axis without steps
        {10, 2.5, 0, 2, 2, 0, 10},
    };
    for (const Case& c : cases) {
        const Axis a = axisOf(c.size, c.step, c.kind);
        SCOPED_TRACE(::testing::Message() << c.size << " mm at " << c.step << " kind " << c.kind);
        EXPECT_EQ(a.steps, c.steps);
        EXPECT_EQ(a.used, c.used);
        EXPECT_DOUBLE_EQ(a.offset, c.offset);
        EXPECT_EQ(a.size, c.headerSize);
        EXPECT_EQ(a.count(), 2 * c.used + 1);
    }
}

// 2 x 2 mm at 1 mm: the first line rises, the second falls, the third rises;
// rows always come out in rising y.
TEST(ScanGrid, SerpentineOrderAndRows) {
    const Grid g = gridOf(2, 2, 1, 1, 0, false);
    ASSERT_EQ(g.lines(), 3);
    ASSERT_EQ(g.points(), 3);
    const double swept[3][3] = {{-1, 0, 1}, {1, 0, -1}, {-1, 0, 1}};
    for (int line = 0; line < 3; ++line) {
        EXPECT_DOUBLE_EQ(g.lineX(line), line - 1.0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(g.sweepY(line, k), swept[line][k]) << line << "," << k;
            // The row a point goes to holds its own y.
            EXPECT_DOUBLE_EQ(g.rowY(g.rowOf(line, k)), swept[line][k]) << line << "," << k;
        }
    }
    EXPECT_EQ(stepsOf(g.lineX(0)), -57);
    EXPECT_EQ(stepsOf(g.sweepY(0, 0)), -57);
}

// Scan kind 1: x carries the offset, the written y does not.
TEST(ScanGrid, KindOneOffsets) {
    const Grid g = gridOf(10, 10, 2.5, 2.5, 1, false);
    ASSERT_EQ(g.lines(), 3);
    ASSERT_EQ(g.points(), 3);
    EXPECT_DOUBLE_EQ(g.lineX(0), -1.5);
    EXPECT_DOUBLE_EQ(g.lineX(2), 3.5);
    EXPECT_DOUBLE_EQ(g.sweepY(0, 0), -1.5);
    EXPECT_DOUBLE_EQ(g.sweepY(1, 0), 3.5);  // falling line starts at the top
    EXPECT_DOUBLE_EQ(g.rowY(0), -2.5);
    EXPECT_DOUBLE_EQ(g.rowY(2), 2.5);
}

// Radius only on 10 x 6 mm at 1 mm: corners are skipped, the middle and the
// nine points around the centre never; too few steps switch it off.
TEST(ScanGrid, Ellipse) {
    const Grid g = gridOf(10, 6, 1, 1, 0, true);
    ASSERT_TRUE(g.radiusOnly);
    ASSERT_EQ(g.lines(), 11);
    ASSERT_EQ(g.points(), 7);
    EXPECT_TRUE(g.skipped(0, 0));   // (-5, -3)
    EXPECT_TRUE(g.skipped(10, 6));  // (5, 3) swept rising
    EXPECT_FALSE(g.skipped(0, 3));  // (-5, 0) on the ellipse
    EXPECT_FALSE(g.skipped(5, 0));  // (0, -3)
    EXPECT_TRUE(g.skipped(1, 0));   // (-4, 3) on a falling line: 0.64 + 1 > 1
    EXPECT_FALSE(g.skipped(4, 2));
    int skipped = 0;
    for (int l = 0; l < g.lines(); ++l)
        for (int k = 0; k < g.points(); ++k) skipped += g.skipped(l, k);
    EXPECT_EQ(skipped, 32);
    EXPECT_FALSE(gridOf(4, 10, 1, 1, 0, true).radiusOnly);  // 2 steps on X
    EXPECT_FALSE(gridOf(10, 0, 1, 1, 0, true).radiusOnly);
    // The rule looks at the steps before the kind 1 reduction.
    EXPECT_TRUE(gridOf(6, 6, 1, 1, 1, true).radiusOnly);
}

TEST(ScanGrid, FillOutside) {
    struct Case {
        std::vector<int> row;
        bool setZero;
        std::vector<int> filled;
    } cases[] = {
        {{-100, -100, 5, 7, 9, -100}, false, {5, 5, 5, 7, 9, 9}},
        {{-100, -100, 5, 7, 9, -100}, true, {0, 0, 5, 7, 9, 0}},
        {{-100, -10, 7, -100}, false, {-100, -10, 7, 7}},  // a failed reading fills nothing
        {{-100, -100, -100}, false, {-100, -100, -100}},   // no measured value
        {{-100, -100, -100}, true, {-100, -100, -100}},
        {{3, 4}, false, {3, 4}},
    };
    for (Case& c : cases) {
        std::vector<int> row = c.row;
        fillOutside(row, c.setZero);
        EXPECT_EQ(row, c.filled);
    }
}

TEST(ScanGrid, FileTexts) {
    EXPECT_EQ(headerText(0, 0, 20, 30), "0000,0000,0200,0300,3\r\n");
    EXPECT_EQ(headerText(3, 3, 2, 2), "0003,0003,0020,0020,3\r\n");
    EXPECT_EQ(rowText(-1, 0.5, 812), "-100,50,812\r\n");
    EXPECT_EQ(rowText(0.125, -0.125, -10), "13,-13,-10\r\n");  // half away from zero
    EXPECT_EQ(stepsOf(1.0), 57);
    EXPECT_EQ(stepsOf(-0.5), -29);
}

}  // namespace
}  // namespace hlc::scan
