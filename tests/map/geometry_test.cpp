// Geometry and array helpers of the irradiance map's cuts.
#include "map/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

const float kAxis0123[] = {0.0f, 1.0f, 2.0f, 3.0f};

}  // namespace

// ---------------------------------------------------------------- π and angles

TEST(GeometryPiTest, CachedPiAndDegrees) {
    EXPECT_EQ(GetM_PI(), std::acos(-1.0));
    EXPECT_EQ(GetM_PI(), GetM_PI());
    EXPECT_EQ(AngleToRadian(180.0), std::acos(-1.0));
    EXPECT_DOUBLE_EQ(AngleToRadian(90.0), std::acos(-1.0) / 2);
    EXPECT_DOUBLE_EQ(AngleToRadian(-45.0), -std::acos(-1.0) / 4);
    EXPECT_EQ(AngleToRadian(0.0), 0.0);
}

// Threads that need π at the same moment all see the same value (run alone
// under ThreadSanitizer, this is the cache's first use).
TEST(GeometryPiTest, FirstUseFromSeveralThreads) {
    std::vector<double> seen(4, 0.0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&seen, t] { seen[t] = AngleToRadian(180.0); });
    }
    for (auto& th : threads) {
        th.join();
    }
    for (double v : seen) {
        EXPECT_EQ(v, std::acos(-1.0));
    }
}

// ---------------------------------------------------------------- FindUpBetween

TEST(FindUpBetweenTest, AxisZeroToThreeFromEachStart) {
    struct Case {
        float value;
        int start;
        int expected;
    };
    const Case cases[] = {
        // Inside an interval: the same from any start.
        {1.5f, -3, 2},
        {1.5f, 0, 2},
        {1.5f, 1, 2},
        {1.5f, 2, 2},
        {1.5f, 3, 2},
        {1.5f, 9, 2},
        {0.5f, 0, 1},
        {0.5f, 3, 1},
        {2.5f, 0, 3},
        {2.5f, 3, 3},
        // Exactly on an axis value: coming down gives the index after it,
        // going up the value's own index.
        {2.0f, 0, 2},
        {2.0f, 1, 2},
        {2.0f, 2, 2},
        {2.0f, 3, 3},
        {2.0f, 7, 3},
        {0.0f, 0, 0},
        {0.0f, 1, 1},
        {0.0f, 3, 1},
        {3.0f, 0, 3},
        {3.0f, 3, 3},
        // Outside the axis.
        {-1.0f, 0, -1},
        {-1.0f, 2, -1},
        {-1.0f, 3, -1},
        {4.0f, 0, -1},
        {4.0f, 2, -1},
        {4.0f, 3, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindUpBetween(kAxis0123, c.value, 4, c.start), c.expected)
            << "value " << c.value << " start " << c.start;
    }
}

// A map with one position along an axis: the search stays inside it.
TEST(FindUpBetweenTest, ShortAxes) {
    const std::vector<float> one = {5.0f};
    EXPECT_EQ(FindUpBetween(one.data(), 5.0f, 1, 0), 0);
    EXPECT_EQ(FindUpBetween(one.data(), 5.0f, 1, 3), 0);
    EXPECT_EQ(FindUpBetween(one.data(), 4.0f, 1, 1), -1);
    EXPECT_EQ(FindUpBetween(one.data(), 6.0f, 1, -1), -1);
    EXPECT_EQ(FindUpBetween(nullptr, 1.0f, 0, 0), -1);
    EXPECT_EQ(FindUpBetween(one.data(), 5.0f, 0, 0), -1);
}

// ---------------------------------------------------------------- LinearIntOneDem

TEST(LinearIntOneDemTest, PointsOnTheLine) {
    struct Case {
        float x1, y1, x2, y2, x, expected;
    };
    const Case cases[] = {
        {0, 10, 2, 20, 1, 15},
        {0, 10, 2, 20, 0, 10},
        {0, 10, 2, 20, 2, 20},
        {2, 20, 0, 10, 1, 15},  // ends in either order
        {0, 10, 2, 20, 4, 30},  // beyond the ends: the same line
        {1, 5, 3, -5, 2.5f, -2.5f},
        // Products beyond float precision: single-precision arithmetic gives
        // 12 here, double the exact 11.
        {1000001, 1, 1000003, 21, 1000002, 11},
    };
    for (const Case& c : cases) {
        float y = -999.0f;
        EXPECT_EQ(LinearIntOneDem(c.x1, c.y1, c.x2, c.y2, c.x, &y), 1);
        EXPECT_FLOAT_EQ(y, c.expected)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " at " << c.x;
    }
}

// ---------------------------------------------------------------- ReArrange

TEST(ReArrangeTest, AxisFromCoordinateColumn) {
    struct Case {
        std::vector<float> column;
        std::vector<float> axis;
    };
    const Case cases[] = {
        // Fast coordinate: its first period.
        {{0, 1, 2, 0, 1, 2}, {0, 1, 2}},
        {{0, 1, 2, 3}, {0, 1, 2, 3}},
        {{-250, 0, 250, -250, 0, 250, -250, 0, 250}, {-250, 0, 250}},
        // Slow coordinate: the value of each run.
        {{5, 5, 5, 7, 7, 7, 9}, {5, 7, 9}},
        {{-100, -100, 0, 0, 100, 100}, {-100, 0, 100}},
        // Two values, and the short columns that must not be read past.
        {{1, 2}, {1, 2}},
        {{3, 3}, {3}},
        {{4}, {4}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // Exactly sized heap copy, so a read past it is caught by the sanitizers.
        std::unique_ptr<float[]> column;
        if (!c.column.empty()) {
            column = std::make_unique<float[]>(c.column.size());
            std::copy(c.column.begin(), c.column.end(), column.get());
        }
        std::unique_ptr<float[]> axis;
        int length = -1;
        ASSERT_EQ(ReArrange(column.get(), static_cast<int>(c.column.size()), &axis, &length), 1);
        ASSERT_NE(axis, nullptr);
        ASSERT_EQ(length, static_cast<int>(c.axis.size())) << "column of " << c.column.size();
        EXPECT_EQ(std::vector<float>(axis.get(), axis.get() + length), c.axis);
    }
}

TEST(ReArrangeTest, MissingOutputsTouchNothing) {
    const float column[] = {1, 2, 3};
    std::unique_ptr<float[]> axis;
    int length = 7;
    EXPECT_EQ(ReArrange(column, 3, nullptr, &length), 0);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(ReArrange(column, 3, &axis, nullptr), 0);
    EXPECT_EQ(axis, nullptr);
}

// ---------------------------------------------------------------- FloatMaxMin2D

TEST(FloatMaxMin2DTest, ExtremesAndPositions) {
    struct Case {
        std::vector<float> grid;
        int rows, cols;
        float max;
        int maxRow, maxCol;
        float min;
        int minRow, minCol;
    };
    const Case cases[] = {
        // Ties: the first occurrence in storage order wins.
        {{1, 9, 3, 9, 0, 0}, 2, 3, 9, 0, 1, 0, 1, 1},
        {{2, -1, 5}, 3, 1, 5, 2, 0, -1, 1, 0},
        {{4, 4, 4, 4}, 2, 2, 4, 0, 0, 4, 0, 0},
        {{-3, -8, -1, -8}, 1, 4, -1, 0, 2, -8, 0, 1},
        {{7}, 1, 1, 7, 0, 0, 7, 0, 0},
    };
    for (const Case& c : cases) {
        float max = 0, min = 0;
        int maxRow = -1, maxCol = -1, minRow = -1, minCol = -1;
        FloatMaxMin2D(c.grid.data(), c.rows, c.cols, &max, &maxRow, &maxCol, &min, &minRow,
                      &minCol);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(maxRow, c.maxRow);
        EXPECT_EQ(maxCol, c.maxCol);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(minRow, c.minRow);
        EXPECT_EQ(minCol, c.minCol);
    }
}

TEST(FloatMaxMin2DTest, EmptyGridIsNotRead) {
    float max = 5, min = 5;
    int maxRow = 5, maxCol = 5, minRow = 5, minCol = 5;
    FloatMaxMin2D(nullptr, 0, 3, &max, &maxRow, &maxCol, &min, &minRow, &minCol);
    EXPECT_EQ(max, 0.0f);
    EXPECT_EQ(min, 0.0f);
    EXPECT_EQ(maxRow + maxCol + minRow + minCol, 0);
    const float one[] = {2.0f};
    FloatMaxMin2D(one, 1, 0, &max, &maxRow, &maxCol, &min, &minRow, &minCol);
    EXPECT_EQ(max, 0.0f);
}

// ---------------------------------------------------------------- lines and rotation

TEST(GetCurveAngleTest, LineThroughOffset) {
    struct Case {
        double degrees;
        float offset;
        std::vector<float> x;
        std::vector<float> y;
    };
    const Case cases[] = {
        {45, 1, {2}, {3}},
        {45, 1, {-1, 0, 0.5f}, {0, 1, 1.5f}},
        {-45, 0, {2}, {-2}},
        {0, 2.5f, {-7, 0, 3, 100}, {2.5f, 2.5f, 2.5f, 2.5f}},
        {60, 0, {1}, {static_cast<float>(std::sqrt(3.0))}},
    };
    for (const Case& c : cases) {
        std::vector<float> y(c.x.size(), -999.0f);
        GetCurveAngle(c.degrees, c.x.data(), y.data(), static_cast<int>(c.x.size()), c.offset);
        for (size_t i = 0; i < y.size(); ++i) {
            EXPECT_NEAR(y[i], c.y[i], 1e-5) << c.degrees << " degrees at x=" << c.x[i];
        }
    }
}

TEST(RotateVectorTest, TurnsCounterClockwise) {
    const double pi = std::acos(-1.0);
    struct Case {
        double angle;
        float x, y, outX, outY;
    };
    const Case cases[] = {
        {pi / 2, 1, 0, 0, 1},   {pi / 2, 0, 1, -1, 0},
        {-pi / 2, 1, 0, 0, -1}, {pi, 1, 2, -1, -2},
        {0, 3, -4, 3, -4},      {pi / 4, 1, 1, 0, static_cast<float>(std::sqrt(2.0))},
    };
    for (const Case& c : cases) {
        float outX = -999, outY = -999;
        RotateVector(c.angle, &c.x, &c.y, &outX, &outY, 1);
        EXPECT_NEAR(outX, c.outX, 1e-6) << c.angle;
        EXPECT_NEAR(outY, c.outY, 1e-6) << c.angle;
        // In place: each output comes from the inputs, not from an output
        // already written.
        float x = c.x, y = c.y;
        RotateVector(c.angle, &x, &y, &x, &y, 1);
        EXPECT_NEAR(x, c.outX, 1e-6);
        EXPECT_NEAR(y, c.outY, 1e-6);
    }
}

TEST(RotateVectorTest, CountZeroOrLessWritesNothing) {
    const float x[] = {1}, y[] = {0};
    float outX = 7, outY = 7;
    RotateVector(1.0, x, y, &outX, &outY, 0);
    RotateVector(1.0, x, y, &outX, &outY, -2);
    EXPECT_EQ(outX, 7);
    EXPECT_EQ(outY, 7);
}
