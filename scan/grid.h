#pragma once
// The scan's grid as pure functions: how many steps each axis takes, where
// every line and point lies in the serpentine order, which points a
// radius-only scan skips and how a line's skipped points are filled.
//
// Threading rule: no state; safe from any thread.
#include <string>
#include <vector>

namespace hlc::scan {

// One motor step of the stage, in millimetres.
inline constexpr double kStepMm = 0.0175;
// A point outside the ellipse that was neither measured nor filled.
inline constexpr int kSkipped = -100;
// Below this many steps on either axis the ellipse makes no sense.
inline constexpr int kRadiusMinSteps = 3;

struct Axis {
    int steps = 0;      // n: steps from the centre to one side
    int used = 0;       // n′: steps the scan takes (one fewer for scan kind 1)
    double step = 0;    // mm; 0 when the axis has no steps
    double offset = 0;  // mm; scan kind 1 only
    unsigned size = 0;  // mm as the header states it; 0 when the axis has no steps
    int count() const { return 2 * used + 1; }
};

// size in whole mm, step in mm.
Axis axisOf(unsigned size, double step, int scanKind);

struct Grid {
    Axis x, y;
    bool radiusOnly = false;  // after the rule that switches it off
    int lines() const { return x.count(); }
    int points() const { return y.count(); }
    // Stage position of line `line` (0-based) and its point `k` in the order
    // it is swept; the line's direction alternates, the first rising.
    double lineX(int line) const;
    double sweepY(int line, int k) const;
    // Where the k-th swept point of a line goes among its rows (rising y).
    int rowOf(int line, int k) const;
    // The y a row is written with: without the offset.
    double rowY(int row) const;
    // Whether a radius-only scan skips the point (outside the ellipse and not
    // one of the nine around the centre).
    bool skipped(int line, int k) const;
};

Grid gridOf(unsigned sizeX, unsigned sizeY, double stepX, double stepY, int scanKind,
            bool radiusOnly);

// Fills a radius-only line in rising y: the leading skipped run takes the
// first measured value, the trailing run the last (0 when setZero); nothing
// when that value is negative or the line has no measured value.
void fillOutside(std::vector<int>& row, bool setZero);

// Motor steps of a position in mm, rounded half away from zero.
int stepsOf(double mm);

// "%04d,%04d,%04d,%04d,%1d\r\n".
std::string headerText(int lines, int points, unsigned sizeX, unsigned sizeY);
// "%d,%d,%d\r\n" of x × 100, y × 100 rounded, and the value.
std::string rowText(double xMm, double yMm, int value);

}  // namespace hlc::scan
