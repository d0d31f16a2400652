// Graph controls: plots as shared immutable chunks, axes and cursors.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui.h"
#include "platform/ui_internal.h"

namespace hlc::ui {

using namespace detail;

// ------------------------------------------------------------- chunks
PlotChunkPtr makePlotChunk(std::vector<double> x, std::vector<double> y) {
    // Builds one immutable chunk. Both arrays are cut to the shorter length. The bounds are taken
    // over pairs where both coordinates are finite, so a chunk with no such pair keeps all four
    // bounds NaN, and range() then skips it. Example: x {1, NaN, 3} and y {5, 6} keep two points,
    // skip the second pair, and give x 1 to 1 and y 5 to 5.
    auto c = std::make_shared<PlotChunk>();
    const std::size_t n = std::min(x.size(), y.size());
    x.resize(n);
    y.resize(n);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    c->xMin = c->xMax = c->yMin = c->yMax = nan;
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
        if (!(c->xMin <= x[i])) c->xMin = x[i];  // NaN compares false: the first one sets it
        if (!(c->xMax >= x[i])) c->xMax = x[i];
        if (!(c->yMin <= y[i])) c->yMin = y[i];
        if (!(c->yMax >= y[i])) c->yMax = y[i];
    }
    c->x = std::move(x);
    c->y = std::move(y);
    return c;
}

// Index i counts from the plot's first kept point. It is shifted by first and then walked through
// the chunks, subtracting each chunk's size. Example: first 3, chunks of 8 and 4 points (count 9),
// i 6 becomes 9, passes the first chunk and reads point 1 of the second.
void PlotSnapshot::point(std::size_t i, double& x, double& y) const {
    if (i < count) i += first;
    for (const auto& c : chunks) {
        if (i < c->x.size()) {
            x = c->x[i];
            y = c->y[i];
            return;
        }
        i -= c->x.size();
    }
    // Past the end of every chunk, both outputs are NaN.
    x = y = std::numeric_limits<double>::quiet_NaN();
}

// Gives the newest point: the last point of the last non-empty chunk. Returns false when the plot
// keeps no point.
bool PlotSnapshot::last(double& x, double& y) const {
    if (count == 0) return false;
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it)
        if (!(*it)->x.empty()) {
            x = (*it)->x.back();
            y = (*it)->y.back();
            return true;
        }
    return false;
}

// Linear search by plot id; nullptr when no plot has it.
const PlotSnapshot* GraphSnapshot::find(int plot) const {
    for (const auto& p : plots)
        if (p.id == plot) return &p;
    return nullptr;
}

namespace {

// The automatic value range leaves room around the curves, so a trace at
// its extreme (a constant one above all) is not drawn on the frame: 5 % of
// the span each side, and a single value gets 5 % of itself each side (1
// around zero). The x axis keeps its extent: a strip chart's time and a
// spectrum's wavelengths run edge to edge; only a single x gets room.
constexpr double kValueMargin = 0.05;

// A real span grows by fraction of itself on each side. A single value (hi not above lo) gets 5 %
// of its size, or 1 at zero, whatever the fraction. Examples: 2 to 12 at 0.05 gives 1.5 to 12.5;
// 10 to 10 gives 9.5 to 10.5; 0 to 0 gives -1 to 1. With fraction 0 a real span is unchanged,
// which is how x keeps its extent.
void roomAround(double& lo, double& hi, double fraction) {
    if (hi > lo) {
        const double pad = (hi - lo) * fraction;
        lo -= pad;
        hi += pad;
        return;
    }
    const double pad = lo != 0 ? std::abs(lo) * kValueMargin : 1.0;
    lo -= pad;
    hi += pad;
}

// The first call (any false) replaces lo and hi instead of merging, so the zeros they start from
// never enter the range. a and b may come in either order.
void widen(bool& any, double& lo, double& hi, double a, double b) {
    lo = any ? std::min({lo, a, b}) : std::min(a, b);
    hi = any ? std::max({hi, a, b}) : std::max(a, b);
    any = true;
}

}  // namespace

// In manual mode the stored limits are returned as they are. In autoscale mode they are only the
// fallback, kept when no visible plot has a finite point or a colour map.
void GraphSnapshot::range(int axis, double& min, double& max) const {
    const AxisState& a = axis == VAL_XAXIS ? xAxis : yAxis;
    min = a.min;
    max = a.max;
    if (a.mode == VAL_MANUAL) return;
    // Curves and colour maps apart: room is left around curves only, a
    // colour map fills its area from its first to its last cell's centre.
    bool anyPoint = false, anyMap = false;
    double lo = 0, hi = 0, mapLo = 0, mapHi = 0;
    for (const auto& p : plots) {
        // Hidden plots take no part in the automatic range.
        if (!p.visible) continue;
        if (p.colourMap) {
            const ColourMapGrid& m = *p.colourMap;
            widen(anyMap, mapLo, mapHi, axis == VAL_XAXIS ? m.xFirst : m.yFirst,
                  axis == VAL_XAXIS ? m.xLast : m.yLast);
        }
        for (std::size_t k = 0; k < p.chunks.size(); ++k) {
            const PlotChunk& c = *p.chunks[k];
            double cMin = axis == VAL_XAXIS ? c.xMin : c.yMin;
            double cMax = axis == VAL_XAXIS ? c.xMax : c.yMax;
            // Only the first chunk can hold dropped points, because dropGraphPlotFront erases
            // chunks emptied by a drop. Its cached bounds may still cover those points, so it is
            // rescanned from first, with the same finite-pair rule as makePlotChunk. Example: y
            // {100, 1, 2} with first 1 gives 1 to 2, not 1 to 100.
            if (k == 0 && p.first > 0) {
                // The chunk's extent counts dropped points: take the rest's.
                const std::vector<double>& v = axis == VAL_XAXIS ? c.x : c.y;
                cMin = cMax = std::numeric_limits<double>::quiet_NaN();
                for (std::size_t i = p.first; i < v.size(); ++i) {
                    if (!std::isfinite(c.x[i]) || !std::isfinite(c.y[i])) continue;
                    if (!(cMin <= v[i])) cMin = v[i];
                    if (!(cMax >= v[i])) cMax = v[i];
                }
            }
            // A chunk with no finite pair left keeps NaN bounds and adds nothing.
            if (std::isnan(cMin)) continue;
            widen(anyPoint, lo, hi, cMin, cMax);
        }
    }
    // Margins go on before the maps are merged, so a map's extent is never padded. Example: curves
    // over y 0 to 10 give -0.5 to 10.5, and a map over 2 to 20 then widens this to -0.5 to 20.
    // Curves over x 0 to 100 stay 0 to 100.
    if (anyPoint) roomAround(lo, hi, axis == VAL_XAXIS ? 0.0 : kValueMargin);
    // With no curves, anyPoint is false, so the map's extent replaces lo and hi and anyPoint
    // becomes true.
    if (anyMap) widen(anyPoint, lo, hi, mapLo, mapHi);
    if (!anyPoint) return;
    // Example: a map alone with xFirst and xLast both 4 gives 3.8 to 4.2.
    if (!(hi > lo)) roomAround(lo, hi, 0.0);  // a one-column map
    min = lo;
    max = hi;
}

namespace {

// Only the x axis and the left y axis are accepted by the axis functions here.
bool validAxis(int axis) {
    return axis == VAL_XAXIS || axis == VAL_LEFT_YAXIS;
}

// Runs fn on a copy of the graph's content and publishes the copy when fn
// succeeds: readers holding the old content keep it unchanged.
template <typename Fn>
int editGraph(int panel, int control, Fn fn) {
    Transaction t;
    int err;
    Control* c = findCtrl(t.model(), panel, control, err);
    if (!c) return err;
    if (c->kind != CtrlKind::Graph || !c->graph) return UIE_InvalidControlType;
    // The copy shares its chunk and map pointers with the published content; only the plot list
    // and the settings are duplicated.
    auto next = std::make_shared<GraphSnapshot>(*c->graph);
    const int r = fn(*next);
    // A negative result discards the copy, so a failed edit leaves the graph, its readers and the
    // change record untouched.
    if (r < 0) return r;
    c->graph = std::move(next);
    t.add(Change::CtrlData, panel, control);
    // A non-negative result is passed back to the caller; addPlot uses this to return the new plot
    // id.
    return r;
}

template <typename Fn>
int readGraph(int panel, int control, Fn fn) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        // A control that is not a graph, or has no content, gives UIE_InvalidControlType before fn
        // runs.
        if (c.kind != CtrlKind::Graph || !c.graph) return UIE_InvalidControlType;
        return fn(*c.graph);
    });
}

// Mutable lookup, used on the copy that editGraph publishes.
PlotSnapshot* findPlot(GraphSnapshot& g, int plot) {
    for (auto& p : g.plots)
        if (p.id == plot) return &p;
    return nullptr;
}

// Merges trailing chunks while the one before holds no more points than the
// last, as a binary counter carries: a plot of n appended points keeps about
// log2(n) chunks and each point is copied about log2(n) times in all. Merging
// into the first chunk leaves its dropped points behind.
void compact(PlotSnapshot& p) {
    // Example with first 0: chunks of 4, 2 and 2 points merge the last two into 4, then 4 and 4
    // into 8, leaving one chunk. Chunks of 4, 2 and 1 stop at once, because 2 is more than 1.
    auto& chunks = p.chunks;
    while (chunks.size() >= 2) {
        // The first chunk's dropped points count only when the pair is chunks 0 and 1. They are
        // left out of both the size test and the merged copy. Example: first 3, chunks of 8 and 5:
        // 8 - 3 = 5 is not more than 5, so the two merge into 10 points.
        const std::size_t skip = chunks.size() == 2 ? p.first : 0;
        const auto& a = chunks[chunks.size() - 2];
        const auto& b = chunks.back();
        if (a->x.size() - skip > b->x.size()) break;
        std::vector<double> x, y;
        x.reserve(a->x.size() - skip + b->x.size());
        y.reserve(x.capacity());
        x.insert(x.end(), a->x.begin() + static_cast<std::ptrdiff_t>(skip), a->x.end());
        x.insert(x.end(), b->x.begin(), b->x.end());
        y.insert(y.end(), a->y.begin() + static_cast<std::ptrdiff_t>(skip), a->y.end());
        y.insert(y.end(), b->y.begin(), b->y.end());
        // The merged chunk gets fresh bounds from makePlotChunk over exactly the kept points.
        PlotChunkPtr merged = makePlotChunk(std::move(x), std::move(y));
        chunks.pop_back();
        chunks.back() = std::move(merged);
        // The dropped points were not copied into the merge, so the offset into the new first
        // chunk is 0.
        if (chunks.size() == 1) p.first = 0;
    }
}

// Replaces all of a plot's points and its colour map at once. The drop offset and the dropped
// total go back to 0, and count becomes the new chunk's size (0 with no chunk). In this file only
// this path increments generation.
int replaceContent(int panel, int control, int plot, PlotChunkPtr points, ColourMapPtr map) {
    return editGraph(panel, control, [&](GraphSnapshot& g) {
        PlotSnapshot* p = findPlot(g, plot);
        if (!p) return UIE_InvalidValue;
        p->chunks.clear();
        p->first = 0;
        p->dropped = 0;
        p->count = points ? points->x.size() : 0;
        if (points) p->chunks.push_back(std::move(points));
        p->colourMap = std::move(map);
        ++p->generation;
        return 0;
    });
}

// Ids come from nextPlot, which only increments, so DeleteGraphPlot never makes an id come back.
int addPlot(int panel, int control, PlotChunkPtr points, int color, PlotStyle style) {
    if (!points) return UIE_InvalidValue;
    return editGraph(panel, control, [&](GraphSnapshot& g) {
        PlotSnapshot p;
        p.id = g.nextPlot++;
        p.color = color;
        p.style = style;
        p.count = points->x.size();
        p.chunks.push_back(std::move(points));
        g.plots.push_back(std::move(p));
        return g.plots.back().id;
    });
}

}  // namespace

int PlotXY(int panel, int control, const double* x, const double* y, std::size_t count, int color,
           PlotStyle style) {
    // Null pointers are accepted with count 0 and give an empty plot.
    if (count > 0 && (!x || !y)) return UIE_InvalidValue;
    std::vector<double> xs(x, x + count), ys(y, y + count);
    return addPlot(panel, control, makePlotChunk(std::move(xs), std::move(ys)), color, style);
}

int PlotY(int panel, int control, const double* y, std::size_t count, int color, PlotStyle style) {
    if (count > 0 && !y) return UIE_InvalidValue;
    // The x values are the indices. Example: y {7, 9} gives the points (0, 7) and (1, 9).
    std::vector<double> xs(count), ys(y, y + count);
    for (std::size_t i = 0; i < count; ++i) xs[i] = static_cast<double>(i);
    return addPlot(panel, control, makePlotChunk(std::move(xs), std::move(ys)), color, style);
}

// The chunk is stored as it is and not copied, so one chunk may back several plots or graphs. A
// null chunk is refused by addPlot.
int plotSharedChunk(int panel, int control, PlotChunkPtr points, int color, PlotStyle style) {
    return addPlot(panel, control, std::move(points), color, style);
}

ColourMapPtr makeColourMap(int nx, int ny, double xFirst, double xLast, double yFirst, double yLast,
                           std::vector<double> values, ColourScale scale) {
    // There must be exactly nx * ny values; for example, nx 3 and ny 2 need 6. The four bounds
    // must be finite, but the values may hold NaN or infinities, which are left out of valueMin
    // and valueMax (NaN when none is finite). Failure gives nullptr, which plotColourMap and
    // replacePlot refuse.
    if (nx < 1 || ny < 1 ||
        values.size() != static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny))
        return nullptr;
    for (double b : {xFirst, xLast, yFirst, yLast})
        if (!std::isfinite(b)) return nullptr;
    auto m = std::make_shared<ColourMapGrid>();
    m->nx = nx;
    m->ny = ny;
    m->xFirst = xFirst;
    m->xLast = xLast;
    m->yFirst = yFirst;
    m->yLast = yLast;
    m->valueMin = m->valueMax = std::numeric_limits<double>::quiet_NaN();
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        if (!(m->valueMin <= v)) m->valueMin = v;
        if (!(m->valueMax >= v)) m->valueMax = v;
    }
    m->values = std::move(values);
    m->scale = std::move(scale);
    return m;
}

int plotColourMap(int panel, int control, ColourMapPtr map, const std::string& name) {
    if (!map) return UIE_InvalidValue;
    return editGraph(panel, control, [&](GraphSnapshot& g) {
        // A colour-map plot has no chunks and a count of 0; its colour and style keep
        // PlotSnapshot's defaults.
        PlotSnapshot p;
        p.id = g.nextPlot++;
        p.name = name;
        p.colourMap = std::move(map);
        g.plots.push_back(std::move(p));
        return g.plots.back().id;
    });
}

int replacePlot(int panel, int control, int plot, PlotChunkPtr points) {
    if (!points) return UIE_InvalidValue;
    // Replacing the points removes any colour map of the plot; the map overload below removes the
    // points in the same way.
    return replaceContent(panel, control, plot, std::move(points), nullptr);
}

int replacePlot(int panel, int control, int plot, ColourMapPtr map) {
    if (!map) return UIE_InvalidValue;
    return replaceContent(panel, control, plot, nullptr, std::move(map));
}

int appendPlotChunk(int panel, int control, int plot, PlotChunkPtr points) {
    if (!points) return UIE_InvalidValue;
    return editGraph(panel, control, [&](GraphSnapshot& g) {
        PlotSnapshot* p = findPlot(g, plot);
        if (!p) return UIE_InvalidValue;
        // An empty chunk adds nothing, yet it still returns 0, so editGraph publishes the
        // unchanged copy.
        if (points->x.empty()) return 0;
        p->count += points->x.size();
        p->chunks.push_back(std::move(points));
        // Compacting after each append keeps the number of chunks logarithmic in the number of
        // points.
        compact(*p);
        return 0;
    });
}

int appendPlotPoints(int panel, int control, int plot, const double* x, const double* y,
                     std::size_t count) {
    if (count > 0 && (!x || !y)) return UIE_InvalidValue;
    // Built outside the lock: the model is held only to publish the chunk.
    return appendPlotChunk(
        panel, control, plot,
        makePlotChunk(std::vector<double>(x, x + count), std::vector<double>(y, y + count)));
}

// Example: first 2, chunks of 5 and 4 (count 7), drop 4: first becomes 6, which passes the 5-point
// chunk and leaves 1. Chunk 0 is erased, first is 1, count 3 and dropped 4. A count above the kept
// points drops them all, and the empty chunks are erased. The result is capped at INT_MAX.
int dropGraphPlotFront(int panel, int control, int plot, std::size_t count) {
    return editGraph(panel, control, [&](GraphSnapshot& g) {
        PlotSnapshot* p = findPlot(g, plot);
        if (!p) return UIE_InvalidValue;
        const std::size_t n = std::min(count, p->count);
        std::size_t first = p->first + n;
        std::size_t whole = 0;  // chunks now empty
        while (whole < p->chunks.size() && first >= p->chunks[whole]->x.size())
            first -= p->chunks[whole++]->x.size();
        p->chunks.erase(p->chunks.begin(), p->chunks.begin() + static_cast<std::ptrdiff_t>(whole));
        p->first = p->chunks.empty() ? 0 : first;
        p->count -= n;
        p->dropped += n;
        return static_cast<int>(std::min<std::size_t>(n, 2147483647));
    });
}

int DeleteGraphPlot(int panel, int control, int plot) {
    return editGraph(panel, control, [&](GraphSnapshot& g) {
        // Clearing every plot leaves nextPlot as it is, so new ids do not restart.
        if (plot == VAL_ALL_PLOTS) {
            g.plots.clear();
            return 0;
        }
        auto it = std::find_if(g.plots.begin(), g.plots.end(),
                               [&](const PlotSnapshot& p) { return p.id == plot; });
        if (it == g.plots.end()) return UIE_InvalidValue;
        g.plots.erase(it);
        return 0;
    });
}

int getNumGraphPlots(int panel, int control, int& count) {
    return readGraph(panel, control, [&](const GraphSnapshot& g) {
        count = static_cast<int>(g.plots.size());
        return 0;
    });
}

// Any error leaves the list empty, so an invalid control looks like a graph with no plots.
std::vector<int> graphPlotIds(int panel, int control) {
    std::vector<int> ids;
    readGraph(panel, control, [&](const GraphSnapshot& g) {
        for (const auto& p : g.plots) ids.push_back(p.id);
        return 0;
    });
    return ids;
}

// Only Color, Visible and Style are settable here; Name goes through the string overload. Any
// other attribute gives UIE_InvalidAttribute.
int SetPlotAttribute(int panel, int control, int plot, PlotAttr attr, int value) {
    return editGraph(panel, control, [&](GraphSnapshot& g) {
        PlotSnapshot* p = findPlot(g, plot);
        if (!p) return UIE_InvalidValue;
        switch (attr) {
            case PlotAttr::Color:
                p->color = value;
                return 0;
            case PlotAttr::Visible:
                p->visible = value != 0;
                return 0;
            case PlotAttr::Style:
                // Valid styles run from 0 to PlotStyle::Step's value.
                if (value < 0 || value > static_cast<int>(PlotStyle::Step)) return UIE_InvalidValue;
                p->style = static_cast<PlotStyle>(value);
                return 0;
            default:
                return UIE_InvalidAttribute;
        }
    });
}

int SetPlotAttribute(int panel, int control, int plot, PlotAttr attr, const std::string& value) {
    return editGraph(panel, control, [&](GraphSnapshot& g) {
        PlotSnapshot* p = findPlot(g, plot);
        if (!p) return UIE_InvalidValue;
        if (attr != PlotAttr::Name) return UIE_InvalidAttribute;
        p->name = value;
        return 0;
    });
}

int GetPlotAttribute(int panel, int control, int plot, PlotAttr attr, int& value) {
    return readGraph(panel, control, [&](const GraphSnapshot& g) {
        const PlotSnapshot* p = g.find(plot);
        if (!p) return UIE_InvalidValue;
        switch (attr) {
            case PlotAttr::Color:
                value = p->color;
                return 0;
            case PlotAttr::Visible:
                value = p->visible;
                return 0;
            case PlotAttr::Style:
                value = static_cast<int>(p->style);
                return 0;
            case PlotAttr::PointCount:
                // The point count is capped at INT_MAX to fit the int output.
                value = static_cast<int>(std::min<std::size_t>(p->count, 2147483647));
                return 0;
            default:
                return UIE_InvalidAttribute;
        }
    });
}

int GetPlotAttribute(int panel, int control, int plot, PlotAttr attr, std::string& value) {
    return readGraph(panel, control, [&](const GraphSnapshot& g) {
        const PlotSnapshot* p = g.find(plot);
        if (!p) return UIE_InvalidValue;
        if (attr != PlotAttr::Name) return UIE_InvalidAttribute;
        value = p->name;
        return 0;
    });
}

int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max) {
    if (!validAxis(axis) || (mode != VAL_AUTOSCALE && mode != VAL_MANUAL)) return UIE_InvalidValue;
    // Manual limits must be finite with min below max. In autoscale mode min and max are ignored
    // and the stored limits stay as range()'s fallback.
    if (mode == VAL_MANUAL && !(min < max && std::isfinite(min) && std::isfinite(max)))
        return UIE_InvalidValue;
    return editGraph(panel, control, [&](GraphSnapshot& g) {
        AxisState& a = axis == VAL_XAXIS ? g.xAxis : g.yAxis;
        a.mode = mode;
        if (mode == VAL_MANUAL) {
            a.min = min;
            a.max = max;
        }
        return 0;
    });
}

int GetAxisScalingMode(int panel, int control, int axis, int& mode, double& min, double& max) {
    if (!validAxis(axis)) return UIE_InvalidValue;
    return readGraph(panel, control, [&](const GraphSnapshot& g) {
        mode = (axis == VAL_XAXIS ? g.xAxis : g.yAxis).mode;
        // The reported limits are the computed autoscale range in autoscale mode, not the stored
        // ones.
        g.range(axis, min, max);
        return 0;
    });
}

int setAxisTimeFormat(int panel, int control, int axis, bool timeFormat, double offset) {
    if (!validAxis(axis) || !std::isfinite(offset)) return UIE_InvalidValue;
    return editGraph(panel, control, [&](GraphSnapshot& g) {
        AxisState& a = axis == VAL_XAXIS ? g.xAxis : g.yAxis;
        a.timeFormat = timeFormat;
        a.offset = offset;
        return 0;
    });
}

int setAxisCaption(int panel, int control, int axis, const std::string& caption) {
    if (!validAxis(axis)) return UIE_InvalidValue;
    return editGraph(panel, control, [&](GraphSnapshot& g) {
        (axis == VAL_XAXIS ? g.xAxis : g.yAxis).caption = caption;
        return 0;
    });
}

int getAxisCaption(int panel, int control, int axis, std::string& caption) {
    if (!validAxis(axis)) return UIE_InvalidValue;
    return readGraph(panel, control, [&](const GraphSnapshot& g) {
        caption = (axis == VAL_XAXIS ? g.xAxis : g.yAxis).caption;
        return 0;
    });
}

int setPlotAreaColor(int panel, int control, int color) {
    // Accepts -1 or a 24-bit colour value.
    if (color < -1 || color > 0xFFFFFF) return UIE_InvalidValue;
    return editGraph(panel, control, [&](GraphSnapshot& g) {
        g.plotAreaColor = color;
        return 0;
    });
}

int getPlotAreaColor(int panel, int control, int& color) {
    return readGraph(panel, control, [&](const GraphSnapshot& g) {
        color = g.plotAreaColor;
        return 0;
    });
}

int SetGraphCursor(int panel, int control, int cursor, double x, double y) {
    if (cursor < 1 || cursor > kMaxGraphCursors) return UIE_InvalidValue;
    return editGraph(panel, control, [&](GraphSnapshot& g) {
        // The cursor list grows on demand; cursors below the one set keep default values.
        if (static_cast<int>(g.cursors.size()) < cursor) g.cursors.resize(cursor);
        g.cursors[cursor - 1] = {x, y};
        return 0;
    });
}

int GetGraphCursor(int panel, int control, int cursor, double& x, double& y) {
    return readGraph(panel, control, [&](const GraphSnapshot& g) {
        // Valid cursor numbers are bounded by how many slots exist, not by kMaxGraphCursors. A
        // slot created by growth but never set reads as default values.
        if (cursor < 1 || cursor > static_cast<int>(g.cursors.size())) return UIE_InvalidValue;
        x = g.cursors[cursor - 1].x;
        y = g.cursors[cursor - 1].y;
        return 0;
    });
}

bool snapshotGraph(int panel, int control, std::shared_ptr<const GraphSnapshot>& out) {
    // The content object itself: it never changes once published.
    return readCtrl(panel, control, [&](Control& c, Panel&) {
               if (c.kind != CtrlKind::Graph || !c.graph) return UIE_InvalidControlType;
               out = c.graph;
               return 0;
           }) >= 0;
}

}  // namespace hlc::ui
