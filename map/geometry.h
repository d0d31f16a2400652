#pragma once
// Geometry and array helpers of the irradiance map: π and degrees, rotation
// of a point set, the points of a straight line at an angle, a bracketing
// search in an ascending axis, linear interpolation, axis extraction from a
// column of grid coordinates and the extremes of a grid.
//
// Values are stored as 32-bit floats; every intermediate is computed in
// double and rounded to float only when it is stored.
//
// Threading rule: the helpers keep no state but the cached π, which is an
// atomic, so they may be called from any thread.
#include <memory>

// π as double; computed once (arccos(-1)) and cached.
double GetM_PI();
// π / 180 × degrees.
double AngleToRadian(double degrees);
// Turns `count` points by `angle` radians (counter-clockwise when positive).
// Each output is computed from the inputs only, so the outputs may be the
// input arrays themselves. A count of 0 or less does nothing.
void RotateVector(double angle, const float* inX, const float* inY, float* outX, float* outY,
                  int count);
// The line through (0, offset) at `degrees`: outY[i] = offset + tan(degrees) × x[i].
// Callers keep |degrees| below 90.
void GetCurveAngle(double degrees, const float* x, float* outY, int count, float offset);
// Index k of the upper end of the interval of the ascending `axis` that holds
// `value` (axis[k - 1] <= value <= axis[k]), searched from the hint `start`
// (clamped to the axis). Searching down, an exact match gives the index after
// it; searching up, the match itself. -1 when the value lies below the axis
// (search down), above it (search up), or the axis is empty.
int FindUpBetween(const float* axis, float value, int count, int start);
// y at x on the line through (x1, y1) and (x2, y2); x1 must differ from x2.
// Always returns 1.
int LinearIntOneDem(float x1, float y1, float x2, float y2, float x, float* y);
// The distinct axis values of a column of grid coordinates: a coordinate that
// changes on every line gives its first period, one that stays constant for
// runs of lines gives the value of each run. `axis` receives a new array with
// room for `length` + 1 values. A column of one value gives that value; an
// empty column an empty axis (nothing is read). Returns 1, or 0 when an output
// is missing (nothing is touched).
int ReArrange(const float* column, int count, std::unique_ptr<float[]>* axis, int* length);
// Maximum and minimum of a rows × cols grid stored row after row, with their
// row and column; the first occurrence wins ties. An empty grid (rows or cols
// below 1) gives 0 at row 0, column 0 without reading it.
void FloatMaxMin2D(const float* grid, int rows, int cols, float* maximum, int* maxRow, int* maxCol,
                   float* minimum, int* minRow, int* minCol);
