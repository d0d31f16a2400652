// The scan's grid geometry.
#include "scan/grid.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/helpers.h"

namespace hlc::scan {

Axis axisOf(unsigned size, double step, int scanKind) {
    Axis a;
    const double half = size / 2.0;
    // A step that is no positive number takes no steps, as a step of 0 does.
    if (half <= 0 || !(step > 0)) return a;
    // The step count is half the size over the step, rounded, then raised by one when it falls
    // short of the edge. With size 10 and step 3: half is 5, round(1.67) is 2, and 6 ≥ 5, so steps
    // stays 2. With step 4: round(1.25) is 1, and 4 < 5, so steps becomes 2.
    a.steps = MyRound(half / step);
    if (half > a.steps * step) ++a.steps;
    a.step = step;
    a.size = size;
    a.used = a.steps;
    if (scanKind == 1) {
        // The offset is half a step truncated to whole mm: step 3 gives 1, step 1.5 gives 0.
        a.offset = std::trunc(step / 2);
        // One step fewer, yet never fewer than the centre line itself.
        a.used = a.steps > 0 ? a.steps - 1 : 0;
    }
    return a;
}

Grid gridOf(unsigned sizeX, unsigned sizeY, double stepX, double stepY, int scanKind,
            bool radiusOnly) {
    Grid g;
    g.x = axisOf(sizeX, stepX, scanKind);
    g.y = axisOf(sizeY, stepY, scanKind);
    // The ellipse is switched off unless both axes reach kRadiusMinSteps.
    g.radiusOnly = radiusOnly && g.x.steps >= kRadiusMinSteps && g.y.steps >= kRadiusMinSteps;
    return g;
}

double Grid::lineX(int line) const {
    return (line - x.used) * x.step + x.offset;
}

double Grid::sweepY(int line, int k) const {
    // Odd lines sweep downward, so k = 0 of an odd line is its top point and the stage never
    // travels back between lines.
    const int d = line % 2 == 0 ? 1 : -1;
    return (k - y.used) * y.step * d + y.offset;
}

int Grid::rowOf(int line, int k) const {
    // Mirrors the swept index on odd lines, so every stored row runs in rising y.
    return line % 2 == 0 ? k : points() - 1 - k;
}

double Grid::rowY(int row) const {
    return (row - y.used) * y.step;
}

bool Grid::skipped(int line, int k) const {
    if (!radiusOnly) return false;
    const int l = line - x.used;
    const int n = k - y.used;
    // The nine points around the centre are always measured, even when the ellipse is too small to
    // hold them.
    if (std::abs(l) <= 1 && std::abs(n) <= 1) return false;
    const double px = lineX(line), py = sweepY(line, k);
    const double ax = x.size / 2.0, ay = y.size / 2.0;
    // The ellipse test uses the offset stage position against the half sizes of the axes.
    return px * px / (ax * ax) + py * py / (ay * ay) > 1;
}

void fillOutside(std::vector<int>& row, bool setZero) {
    std::size_t first = 0;
    while (first < row.size() && row[first] == kSkipped) ++first;
    // A line with no measured value stays all kSkipped.
    if (first == row.size()) return;
    std::size_t last = row.size() - 1;
    while (row[last] == kSkipped) --last;
    const int head = setZero ? 0 : row[first];
    const int tail = setZero ? 0 : row[last];
    // A negative edge value, such as a failed reading, leaves its run at kSkipped.
    if (head >= 0)
        for (std::size_t i = 0; i < first; ++i) row[i] = head;
    if (tail >= 0)
        for (std::size_t i = last + 1; i < row.size(); ++i) row[i] = tail;
}

int stepsOf(double mm) {
    return MyRound(mm / kStepMm);
}

std::string headerText(int lines, int points, unsigned sizeX, unsigned sizeY) {
    char text[96];
    // The sizes are written in tenths of mm, for example 25 mm as 0250. The last field is always
    // 3.
    std::snprintf(text, sizeof text, "%04d,%04d,%04d,%04d,%1d\r\n", lines, points,
                  static_cast<int>(sizeX * 10), static_cast<int>(sizeY * 10), 3);
    return text;
}

std::string rowText(double xMm, double yMm, int value) {
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d\r\n", MyRound(xMm * 100), MyRound(yMm * 100), value);
    return text;
}

}  // namespace hlc::scan
