#pragma once
// Panel API: graphs, their plots, axes and cursors. Part of ui.h.
//
// Threading rule: as ui.h says for the whole panel API.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/colour_scale.h"
#include "platform/ui_core.h"

namespace hlc::ui {

// ------------------------------------------------------------ graphs
// Plot points are immutable arrays shared by the model, snapshots and
// front-ends: plotting or appending makes new arrays and never changes one
// that a reader may hold, so a snapshot copies pointers, not points. A plot
// is a list of such chunks; appending adds one (small chunks are merged
// into new ones as the plot grows, so a plot has few chunks). Dropping points
// from the front moves an offset into the first chunk and releases the
// chunks left empty, so a sliding window never copies what it keeps.
struct PlotChunk {
    std::vector<double> x, y;
    // Extent of the finite points; NaN when there are none.
    double xMin, xMax, yMin, yMax;
};
using PlotChunkPtr = std::shared_ptr<const PlotChunk>;
// A chunk of x[i], y[i] (the shorter length counts).
PlotChunkPtr makePlotChunk(std::vector<double> x, std::vector<double> y);

// A colour-map plot: a grid of values drawn as coloured cells. The x and y
// bounds are the centres of the first and last column (row); the colours
// come from the scale (its stops in value units), or the front-end's own
// colours over the values' range when the scale is empty. Immutable once
// made, shared like a chunk.
struct ColourMapGrid {
    int nx = 0, ny = 0;
    double xFirst = 0, xLast = 0, yFirst = 0, yLast = 0;
    std::vector<double> values;  // nx x ny, element ix * ny + iy (x major)
    ColourScale scale;
    double valueMin = 0, valueMax = 0;  // of the finite values; NaN when none
    double at(int ix, int iy) const {
        return values[static_cast<std::size_t>(ix) * static_cast<std::size_t>(ny) +
                      static_cast<std::size_t>(iy)];
    }
};
using ColourMapPtr = std::shared_ptr<const ColourMapGrid>;
// Null when nx or ny is below 1, the values are not nx x ny or a bound is
// not finite.
ColourMapPtr makeColourMap(int nx, int ny, double xFirst, double xLast, double yFirst, double yLast,
                           std::vector<double> values, ColourScale scale);

enum class PlotStyle { Line, Scatter, LineAndPoints, Step };
enum class PlotAttr {
    Name,        // text: the legend's name ("" for none)
    Color,       // int 0xRRGGBB
    Visible,     // int 0/1; a hidden plot keeps its points
    Style,       // int PlotStyle
    PointCount,  // int, read only
};
inline constexpr int VAL_XAXIS = 0;
inline constexpr int VAL_LEFT_YAXIS = 1;
inline constexpr int VAL_AUTOSCALE = 0;
inline constexpr int VAL_MANUAL = 1;
inline constexpr int VAL_ALL_PLOTS = -1;
inline constexpr int kMaxGraphCursors = 16;

struct PlotSnapshot {
    int id = 0;
    std::string name;
    int color = 0xFFFF00;
    bool visible = true;
    PlotStyle style = PlotStyle::Line;
    std::vector<PlotChunkPtr> chunks;  // in order
    std::size_t first = 0;             // points of chunks[0] dropped already
    std::size_t count = 0;             // points held, after `first`
    // Points dropped from the front over the plot's life: a reader that drew
    // an older state of the same plot drops the difference and adds what
    // follows its last point, instead of drawing the plot again.
    std::uint64_t dropped = 0;
    // Set for a colour-map plot (which has no points).
    ColourMapPtr colourMap;
    // Counts replacePlot: a reader that drew another generation of the plot
    // draws it again from scratch.
    std::uint64_t generation = 0;
    // Point i (0 <= i < count).
    void point(std::size_t i, double& x, double& y) const;
    bool last(double& x, double& y) const;
};
struct AxisState {
    int mode = VAL_AUTOSCALE;
    double min = 0, max = 10;  // the manual range (kept while automatic)
    // Shown as a time relative to `offset` seconds (a strip chart's axis).
    bool timeFormat = false;
    double offset = 0;
    std::string caption;
};
struct GraphCursor {
    double x = 0, y = 0;
};
struct GraphSnapshot {
    std::vector<PlotSnapshot> plots;  // in the order they were plotted
    AxisState xAxis, yAxis;
    std::vector<GraphCursor> cursors;  // cursor n is cursors[n - 1]
    int plotAreaColor = -1;            // 0xRRGGBB; -1: the front-end's own
    int nextPlot = 1;
    const PlotSnapshot* find(int plot) const;
    // The range an axis shows: the manual range, or in automatic mode the
    // extent of the visible plots, colour maps from their first to their
    // last cell's centre (the manual range when they have none). On the
    // value (y) axis curves get 5 % of their span as room each side, so a
    // trace is never drawn on the frame; a single value, on either axis,
    // gets 5 % of itself each side (1 around zero).
    void range(int axis, double& min, double& max) const;
};

// Adds a plot; returns its handle (>= 1) or an error. PlotY's x values are
// 0, 1, 2, ... The points are copied once into a new shared array.
int PlotXY(int panel, int control, const double* x, const double* y, std::size_t count, int color,
           PlotStyle style = PlotStyle::Line);
int PlotY(int panel, int control, const double* y, std::size_t count, int color,
          PlotStyle style = PlotStyle::Line);
// Adds a plot of an array the caller built (no copy).
int plotSharedChunk(int panel, int control, PlotChunkPtr points, int color,
                    PlotStyle style = PlotStyle::Line);
// Adds a colour-map plot; returns its handle or an error.
int plotColourMap(int panel, int control, ColourMapPtr map, const std::string& name = "");
// Gives a plot new points or a new grid (either kind, whatever it had) and
// keeps its handle, name, colour, visibility and style.
int replacePlot(int panel, int control, int plot, PlotChunkPtr points);
int replacePlot(int panel, int control, int plot, ColourMapPtr map);
// Appends points to a plot, as a new chunk.
int appendPlotPoints(int panel, int control, int plot, const double* x, const double* y,
                     std::size_t count);
int appendPlotChunk(int panel, int control, int plot, PlotChunkPtr points);
// Drops the first `count` points of a plot (all of them when it holds
// fewer); the handle stays. Returns the number dropped or an error.
int dropGraphPlotFront(int panel, int control, int plot, std::size_t count);
// Deletes one plot, or every plot with VAL_ALL_PLOTS.
int DeleteGraphPlot(int panel, int control, int plot);
int getNumGraphPlots(int panel, int control, int& count);
std::vector<int> graphPlotIds(int panel, int control);
int SetPlotAttribute(int panel, int control, int plot, PlotAttr attr, int value);
int SetPlotAttribute(int panel, int control, int plot, PlotAttr attr, const std::string& value);
int GetPlotAttribute(int panel, int control, int plot, PlotAttr attr, int& value);
int GetPlotAttribute(int panel, int control, int plot, PlotAttr attr, std::string& value);
// Axis VAL_XAXIS or VAL_LEFT_YAXIS; mode VAL_AUTOSCALE or VAL_MANUAL. A
// manual range needs min < max. Reading gives the range shown (see
// GraphSnapshot::range).
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max);
int GetAxisScalingMode(int panel, int control, int axis, int& mode, double& min, double& max);
// Shows the axis as times relative to `offset` seconds (or plain numbers).
int setAxisTimeFormat(int panel, int control, int axis, bool timeFormat, double offset);
// The caption written along an axis ("" for none).
int setAxisCaption(int panel, int control, int axis, const std::string& caption);
int getAxisCaption(int panel, int control, int axis, std::string& caption);
// The plot area's background, 0xRRGGBB or -1 for the front-end's own.
int setPlotAreaColor(int panel, int control, int color);
int getPlotAreaColor(int panel, int control, int& color);
// Cursors 1 to kMaxGraphCursors; setting cursor n creates the ones before it.
int SetGraphCursor(int panel, int control, int cursor, double x, double y);
int GetGraphCursor(int panel, int control, int cursor, double& x, double& y);
bool snapshotGraph(int panel, int control, std::shared_ptr<const GraphSnapshot>& out);

}  // namespace hlc::ui
