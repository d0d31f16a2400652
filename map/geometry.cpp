/*
 * Implements the irradiance map's numeric helpers: angle conversion from a lazily cached π,
 * rotation and straight-line point sets, an interval search in an ascending axis, two-point
 * interpolation, axis extraction from grid-coordinate columns and a grid's extremes. Apart from
 * the cached π, each function works only on the arrays passed to it.
 */
#include "map/geometry.h"

#include <atomic>
#include <cmath>

namespace {
// 0 until first needed. Several threads may compute it at once; each stores
// the same value, and the atomic keeps that free of a data race.
std::atomic<double> cachedPi{0.0};
}  // namespace

double GetM_PI() {
    double pi = cachedPi.load(std::memory_order_relaxed);
    if (pi == 0.0) {
        pi = std::acos(-1.0);
        cachedPi.store(pi, std::memory_order_relaxed);
    }
    return pi;
}

double AngleToRadian(double degrees) {
    return GetM_PI() / 180.0 * degrees;
}

void RotateVector(double angle, const float* inX, const float* inY, float* outX, float* outY,
                  int count) {
    if (count <= 0) {
        return;
    }
    // Cosine and sine are computed once and used for all points.
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (int i = 0; i < count; ++i) {
        const double x = inX[i];
        const double y = inY[i];
        outX[i] = static_cast<float>(c * x - s * y);
        outY[i] = static_cast<float>(s * x + c * y);
    }
}

void GetCurveAngle(double degrees, const float* x, float* outY, int count, float offset) {
    const double t = std::tan(AngleToRadian(degrees));
    for (int i = 0; i < count; ++i) {
        outY[i] = static_cast<float>(static_cast<double>(offset) + t * static_cast<double>(x[i]));
    }
}

int FindUpBetween(const float* axis, float value, int count, int start) {
    if (axis == nullptr || count < 1) {
        return -1;
    }
    // The hint is clamped: −5 starts at 0, and 99 on an axis of 10 starts at 9.
    int i = start < 0 ? 0 : (start >= count ? count - 1 : start);
    // Example: axis {1,2,3,4}, value 2.5, hint 3. axis[3] = 4 is above the value, so the search
    // walks down to axis[1] = 2 and returns 2, giving 2 <= 2.5 <= 3.
    if (axis[i] > value) {
        for (; i >= 0; --i) {
            if (axis[i] <= value) {
                return i + 1;
            }
        }
        return -1;
    }
    for (; i < count; ++i) {
        if (axis[i] >= value) {
            return i;
        }
    }
    return -1;
}

int LinearIntOneDem(float x1, float y1, float x2, float y2, float x, float* y) {
    const double a1 = x1, b1 = y1, a2 = x2, b2 = y2, t = x;
    *y = static_cast<float>((a2 * b1 - a1 * b2 + (b2 - b1) * t) / (a2 - a1));
    return 1;
}

int ReArrange(const float* column, int count, std::unique_ptr<float[]>* axis, int* length) {
    if (axis == nullptr || length == nullptr) {
        return 0;
    }
    const float* p = column;
    int n = p == nullptr || count < 1 ? 0 : count;
    int len = 0;
    if (n == 1) {
        len = 1;
    } else if (n >= 2 && p[0] != p[1]) {
        // Fast coordinate: one period, up to the first repeat of the first value.
        len = n;
        // Column {1,2,3,1,2,3}: the first repeat of 1 is at k 3, so the axis is {1,2,3}. A column
        // with no repeat is used whole.
        for (int k = 2; k < n; ++k) {
            if (p[k] == p[0]) {
                len = k;
                break;
            }
        }
    } else if (n >= 2) {
        // Slow coordinate: the value of each run.
        len = 1;
        // Column {5,5,7,7,9,9} has two changes, so the length is 3 and the axis is {5,7,9}.
        for (int i = 1; i < n; ++i) {
            if (p[i] != p[i - 1]) {
                ++len;
            }
        }
    }
    // Allocates one slot beyond the length; for an empty column this is the only slot.
    auto out = std::make_unique<float[]>(static_cast<size_t>(len) + 1);
    // Repeats the branch test above, so the run case collects run values while the other cases
    // copy the first len values.
    if (n >= 2 && p[0] == p[1]) {
        int k = 0;
        out[k++] = p[0];
        for (int i = 1; i < n; ++i) {
            if (p[i] != p[i - 1]) {
                out[k++] = p[i];
            }
        }
    } else {
        for (int i = 0; i < len; ++i) {
            out[i] = p[i];
        }
    }
    *axis = std::move(out);
    *length = len;
    return 1;
}

void FloatMaxMin2D(const float* grid, int rows, int cols, float* maximum, int* maxRow, int* maxCol,
                   float* minimum, int* minRow, int* minCol) {
    if (grid == nullptr || rows < 1 || cols < 1) {
        *maximum = *minimum = 0.0f;
        *maxRow = *maxCol = *minRow = *minCol = 0;
        return;
    }
    // The index is kept as long long so that rows × cols cannot overflow int. It is split back
    // into row k / cols and column k % cols: in a 3-column grid, k 7 is row 2, column 1.
    const long long total = static_cast<long long>(rows) * cols;
    long long maxAt = 0, minAt = 0;
    float hi = grid[0], lo = grid[0];
    for (long long k = 1; k < total; ++k) {
        if (grid[k] > hi) {
            hi = grid[k];
            maxAt = k;
        }
        if (grid[k] < lo) {
            lo = grid[k];
            minAt = k;
        }
    }
    *maximum = hi;
    *maxRow = static_cast<int>(maxAt / cols);
    *maxCol = static_cast<int>(maxAt % cols);
    *minimum = lo;
    *minRow = static_cast<int>(minAt / cols);
    *minCol = static_cast<int>(minAt % cols);
}
