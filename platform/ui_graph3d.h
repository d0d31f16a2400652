#pragma once
// 3D graph controls in the panel model: plots numbered from 1, each a
// surface or a 3D curve, with a style, projections, contour labels, a colour
// map and a value axis; three axes (1 X, 2 Y, 3 Z) with captions and
// inversion; a view given by latitude and longitude.
//
// The content is published as one immutable object: an Edit gathers a change
// set and commit() applies it under the model lock on a copy and publishes
// the copy at once, so a reader never sees half a map. Arrays are copied and
// measured when they are handed to the Edit, outside the lock.
//
// Threading rule: every function here, and an Edit's commit, may be called
// from any thread; an Edit object itself belongs to one thread. Front-ends
// are told of a publish through the observer (Change::CtrlData) after the
// lock is released.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/colour_scale.h"

namespace hlc::ui {

struct Graph3DContent;  // below

namespace g3d {

// Statuses beside the panel model's UIE_ codes (all negative).
inline constexpr int kNoSuchPlot = -101;  // no plot with that number
inline constexpr int kNoSuchAxis = -102;  // axis other than 1, 2, 3
inline constexpr int kBadData = -103;     // sizes that do not match, non-finite positions
const char* statusText(int status);

inline constexpr int kAxisX = 1;
inline constexpr int kAxisY = 2;
inline constexpr int kAxisZ = 3;

// Plot styles, as the panel's style ring numbers them.
enum Style {
    kLine = 1,
    kPoint = 2,
    kLineAndPoint = 3,
    kHiddenLine = 4,
    kSurface = 5,
    kSurfaceAndLine = 6,
    kSurfaceAndNormal = 7,
    kContours = 8,
    kSurfaceAndContours = 9,
};

// Colour map styles: 0 draws the front-end's plain shading, 1 to 3 its own
// ramps, 4 the stops given by values and colours.
inline constexpr int kColourMapPlain = 0;
inline constexpr int kColourMapStops = 4;

// A surface over x[nX] by y[nY]: the value at X index i and Y index j is
// values[i * nY + j] (all Y of one X first, as a scan stores them).
struct SurfaceData {
    std::vector<float> x, y, values;
    // Extent of the finite values; NaN when there are none.
    double zMin, zMax;
    int nX() const { return static_cast<int>(x.size()); }
    int nY() const { return static_cast<int>(y.size()); }
    float at(int i, int j) const { return values[static_cast<std::size_t>(i) * y.size() + j]; }
};
// A 3D curve of points (x[k], y[k], z[k]).
struct CurveData {
    std::vector<float> x, y, z;
    double zMin, zMax;
    int count() const { return static_cast<int>(x.size()); }
};
using SurfacePtr = std::shared_ptr<const SurfaceData>;
using CurvePtr = std::shared_ptr<const CurveData>;
// Copies and measures the arrays: kBadData (and null) when the sizes do not
// match or a position is not finite. NaN values are kept and drawn as holes.
SurfacePtr makeSurface(std::vector<float> x, std::vector<float> y, std::vector<float> values,
                       int* status = nullptr);
CurvePtr makeCurve(std::vector<float> x, std::vector<float> y, std::vector<float> z,
                   int* status = nullptr);

struct ColourMap {
    int style = kColourMapPlain;
    // On: the stops are stretched over the plot's value range (the lowest
    // stop at its minimum, the highest at its maximum).
    bool autoScale = true;
    std::vector<double> values;          // ascending
    std::vector<std::uint32_t> colours;  // red in the low byte
    bool interpolate = true;
    // The stops as drawn: values (stretched when automatic) paired with the
    // colours, as many as both lists hold. Empty unless style is kColourMapStops.
    ColourScale scale(double zMin, double zMax) const;
};

struct ValueAxis {
    bool autoScale = true;
    // With automatic scaling the range encloses the values drawn last;
    // without, it stays as set (or as it was when scaling was switched off).
    double min = 0, max = 1;
};

struct Plot {
    std::string name;
    int style = kSurface;
    bool projectionXY = false, projectionsOnly = false, contourLabels = false;
    int contourLevels = 0;  // levels a contour style draws (0: the front-end's choice)
    ColourMap colourMap;
    ValueAxis valueAxis;
    SurfacePtr surface;  // at most one of surface and curve is set
    CurvePtr curve;
    bool empty() const { return !surface && !curve; }
    // The colour map as drawn over the plot's value axis.
    ColourScale colourScale() const { return colourMap.scale(valueAxis.min, valueAxis.max); }
};

struct Axis {
    std::string caption;
    bool inverted = false;
};

// A change set for one 3D graph. Each call checks its arguments at once
// (the first failure is kept and the set is then refused whole); the calls
// are applied in order by commit(), under the model lock, and published
// together.
class Edit {
public:
    Edit(int panel, int control) : panel_(panel), control_(control) {}
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;

    // Adds a plot after the last one (numbered count + 1).
    Edit& addPlot(const std::string& name);
    // Removes every plot (a graph of no plots).
    Edit& removePlots();
    // Drops the data of every plot; plots keep their settings.
    Edit& clearData();
    Edit& clearPlot(int plot);
    Edit& drawSurface(int plot, SurfacePtr surface);
    Edit& drawSurface(int plot, const float* x, int nX, const float* y, int nY,
                      const float* values);
    Edit& drawCurve(int plot, CurvePtr curve);
    Edit& drawCurve(int plot, const float* x, const float* y, const float* z, int n);
    Edit& setPlotName(int plot, const std::string& name);
    Edit& setStyle(int plot, int style);  // 1 to 9
    Edit& setProjectionXY(int plot, bool on);
    Edit& setProjectionsOnly(int plot, bool on);
    Edit& setContourLabels(int plot, bool on);
    Edit& setContourLevels(int plot, int levels);  // 0 to 100
    Edit& setColourMapStyle(int plot, int style);  // 0 to 4
    Edit& setColourMapAutoScale(int plot, bool on);
    Edit& setColourMapValues(int plot, const std::vector<double>& values);
    Edit& setColourMapColours(int plot, const std::vector<std::uint32_t>& colours);
    Edit& setColourMapInterpolate(int plot, bool on);
    // Switching it on takes the range of the plot's data at once.
    Edit& setValueAxisAutoScale(int plot, bool on);
    // Setting a bound switches automatic scaling off; min above max is refused.
    Edit& setValueAxisMinimum(int plot, double value);
    Edit& setValueAxisMaximum(int plot, double value);
    Edit& setAxisInverted(int axis, bool on);
    Edit& setAxisCaption(int axis, const std::string& caption);
    Edit& setView(double latitude, double longitude);

    // 0, or the first failure (nothing is published then).
    int status() const { return status_; }
    // Applies and publishes the set in one step; the Edit is empty
    // afterwards. The result is the first failure (nothing published), or
    // the last call's result: addPlot gives the new plot's number, others 0.
    int commit();

private:
    using Op = std::function<int(Graph3DContent&)>;
    Edit& add(Op op);
    Edit& fail(int status);
    int panel_, control_;
    int status_ = 0;
    std::vector<Op> ops_;
};

// Single operations (an Edit of one call).
int addPlot(int panel, int control, const std::string& name);  // the new plot's number
int clearData(int panel, int control);
int clearPlot(int panel, int control, int plot);
int drawSurface(int panel, int control, int plot, const float* x, int nX, const float* y, int nY,
                const float* values);
int drawCurve(int panel, int control, int plot, const float* x, const float* y, const float* z,
              int n);
int setStyle(int panel, int control, int plot, int style);
int setAxisInverted(int panel, int control, int axis, bool on);
int setView(int panel, int control, double latitude, double longitude);

// Reads.
int getPlotCount(int panel, int control, int& count);
int getStyle(int panel, int control, int plot, int& style);
int getValueAxis(int panel, int control, int plot, bool& autoScale, double& min, double& max);
int getAxisInverted(int panel, int control, int axis, bool& on);
int getView(int panel, int control, double& latitude, double& longitude);
// The content as published last (shared, never changed). False when the
// control is not a 3D graph.
bool snapshot(int panel, int control, std::shared_ptr<const Graph3DContent>& out);

}  // namespace g3d

struct Graph3DContent {
    std::vector<g3d::Plot> plots;   // plot n is plots[n - 1]
    std::array<g3d::Axis, 3> axes;  // X, Y, Z
    double latitude = 45, longitude = 45;
    // Grows with every publish, so a front-end can tell an unchanged content.
    std::uint64_t revision = 0;
    const g3d::Plot* plot(int n) const {
        return n >= 1 && n <= static_cast<int>(plots.size()) ? &plots[n - 1] : nullptr;
    }
};

}  // namespace hlc::ui
