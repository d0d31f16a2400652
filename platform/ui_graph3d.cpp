// 3D graph controls: the content is one immutable object per publish; an
// Edit applies its calls to a copy under the model lock and swaps it in.
#include "platform/ui_graph3d.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui.h"
#include "platform/ui_internal.h"

namespace hlc::ui::g3d {

using namespace detail;

// Maps a status to text. Codes not listed give "error" when negative and "no error" otherwise,
// positive results included.
const char* statusText(int status) {
    switch (status) {
        case kNoSuchPlot:
            return "no such plot";
        case kNoSuchAxis:
            return "no such axis";
        case kBadData:
            return "array sizes do not match or a position is not finite";
        case UIE_InvalidPanel:
            return "invalid panel";
        case UIE_InvalidControl:
            return "invalid control";
        case UIE_InvalidControlType:
            return "not a 3D graph";
        case UIE_InvalidValue:
            return "invalid value";
        default:
            return status < 0 ? "error" : "no error";
    }
}

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <typename V>
void extent(const V& v, double& lo, double& hi) {
    // Empty or all-non-finite input leaves both bounds NaN, which dataRange reads as no data.
    lo = hi = kNaN;
    for (float f : v) {
        if (!std::isfinite(f)) continue;
        if (!(lo <= f)) lo = f;  // NaN compares false: the first one sets it
        if (!(hi >= f)) hi = f;
    }
}

bool allFinite(const std::vector<float>& v) {
    // Checked only on positions; values and z may hold non-finite entries.
    return std::all_of(v.begin(), v.end(), [](float f) { return std::isfinite(f); });
}

void setStatus(int* status, int value) {
    if (status) *status = value;
}

// The range a plot's automatic value axis takes; false when it holds no
// finite value.
bool dataRange(const Plot& p, double& lo, double& hi) {
    // Surface is checked before curve. The draw operations reset the other pointer, so at most one
    // is set.
    if (p.surface) {
        lo = p.surface->zMin;
        hi = p.surface->zMax;
    } else if (p.curve) {
        lo = p.curve->zMin;
        hi = p.curve->zMax;
    } else {
        return false;
    }
    return !std::isnan(lo);
}

void autoRange(Plot& p) {
    double lo, hi;
    // A plot without finite data keeps its previous limits. Example: a surface with values 2 to 8
    // sets the axis to 2 to 8, with no margin, unlike the 2D graph.
    if (p.valueAxis.autoScale && dataRange(p, lo, hi)) {
        p.valueAxis.min = lo;
        p.valueAxis.max = hi;
    }
}

const std::shared_ptr<const Graph3DContent>& emptyContent() {
    // Shared by every control that has no content yet, so reads, commit and snapshot treat missing
    // content as an empty graph.
    static const auto empty = std::make_shared<const Graph3DContent>();
    return empty;
}

Control* graph3dCtrl(Model& m, int panel, int control, int& err) {
    Control* c = findCtrl(m, panel, control, err);
    if (!c) return nullptr;
    if (c->kind != CtrlKind::Graph3D) {
        err = UIE_InvalidControlType;
        return nullptr;
    }
    return c;
}

template <typename Fn>
int read(int panel, int control, Fn fn) {
    Transaction t;
    int err;
    Control* c = graph3dCtrl(t.model(), panel, control, err);
    if (!c) return err;
    // Read under the Transaction; a control with no content is read as empty content.
    return fn(c->graph3d ? *c->graph3d : *emptyContent());
}

Plot* plotOf(Graph3DContent& g, int n) {
    // Plots are numbered from 1 by position. After two addPlot calls they are 1 and 2; anything
    // else is nullptr.
    return n >= 1 && n <= static_cast<int>(g.plots.size()) ? &g.plots[n - 1] : nullptr;
}

}  // namespace

SurfacePtr makeSurface(std::vector<float> x, std::vector<float> y, std::vector<float> values,
                       int* status) {
    // values must hold x.size() * y.size() entries; for example, 3 x and 4 y need 12. Positions
    // must be finite.
    if (x.empty() || y.empty() || values.size() != x.size() * y.size() || !allFinite(x) ||
        !allFinite(y)) {
        setStatus(status, kBadData);
        return nullptr;
    }
    auto s = std::make_shared<SurfaceData>();
    extent(values, s->zMin, s->zMax);
    s->x = std::move(x);
    s->y = std::move(y);
    s->values = std::move(values);
    setStatus(status, 0);
    return s;
}

// All three arrays must be the same non-empty length; x and y must be finite, z need not be.
CurvePtr makeCurve(std::vector<float> x, std::vector<float> y, std::vector<float> z, int* status) {
    if (x.empty() || x.size() != y.size() || x.size() != z.size() || !allFinite(x) ||
        !allFinite(y)) {
        setStatus(status, kBadData);
        return nullptr;
    }
    auto c = std::make_shared<CurveData>();
    extent(z, c->zMin, c->zMax);
    c->x = std::move(x);
    c->y = std::move(y);
    c->z = std::move(z);
    setStatus(status, 0);
    return c;
}

ColourScale ColourMap::scale(double zMin, double zMax) const {
    ColourScale s;
    // Only the stops style makes stops; any other style returns a default ColourScale.
    if (style != kColourMapStops) return s;
    const std::size_t n = std::min(values.size(), colours.size());
    if (n == 0) return s;
    std::vector<ColourStop> stops(n);
    const double lo = values.front(), hi = values[n - 1];
    // Stretching maps the stop values linearly onto the data range. Example: stops 0, 5, 10 with
    // data 100 to 200 become 100, 150, 200. Without auto-scale, with equal end stops, or with
    // non-finite data bounds, the stop values are used as they are.
    const bool stretch = autoScale && hi > lo && std::isfinite(zMin) && std::isfinite(zMax);
    for (std::size_t k = 0; k < n; ++k) {
        stops[k].value = stretch ? zMin + (values[k] - lo) * (zMax - zMin) / (hi - lo) : values[k];
        stops[k].colour = fromComponentColour(colours[k]);
    }
    s.setStops(stops);
    s.setBlend(interpolate ? ColourBlend::Interpolated : ColourBlend::Banded);
    return s;
}

// ------------------------------------------------------------- Edit
Edit& Edit::add(Op op) {
    // After a failure, further operations are ignored until commit.
    if (status_ == 0) ops_.push_back(std::move(op));
    return *this;
}

Edit& Edit::fail(int status) {
    // Only the first failure is kept, and queued operations are dropped, so commit applies nothing
    // from the batch.
    if (status_ == 0) status_ = status;
    ops_.clear();
    return *this;
}

namespace {
// An operation on one plot, refused when the plot does not exist.
template <typename Fn>
std::function<int(Graph3DContent&)> onPlot(int plot, Fn fn) {
    // The plot number is checked when commit runs the operation, against the copy at that point.
    // So a plot added earlier in the same Edit can be addressed: addPlot then drawSurface(1, ...)
    // works on an empty graph.
    return [plot, fn](Graph3DContent& g) {
        Plot* p = plotOf(g, plot);
        if (!p) return kNoSuchPlot;
        return fn(*p);
    };
}
bool validAxis(int axis) {
    return axis >= kAxisX && axis <= kAxisZ;
}
}  // namespace

Edit& Edit::addPlot(const std::string& name) {
    return add([name](Graph3DContent& g) {
        Plot p;
        p.name = name;
        g.plots.push_back(std::move(p));
        // The new plot's number is the list size. commit returns the last operation's result, so a
        // lone addPlot returns it.
        return static_cast<int>(g.plots.size());
    });
}

Edit& Edit::removePlots() {
    return add([](Graph3DContent& g) {
        g.plots.clear();
        return 0;
    });
}

Edit& Edit::clearData() {
    return add([](Graph3DContent& g) {
        // Data is removed from every plot; plot settings and names stay.
        for (auto& p : g.plots) p.surface.reset(), p.curve.reset();
        return 0;
    });
}

Edit& Edit::clearPlot(int plot) {
    return add(onPlot(plot, [](Plot& p) {
        p.surface.reset();
        p.curve.reset();
        return 0;
    }));
}

Edit& Edit::drawSurface(int plot, SurfacePtr surface) {
    // A null surface fails the whole edit at once. The surface is shared into the plot, not
    // copied, and it replaces any curve.
    if (!surface) return fail(kBadData);
    return add(onPlot(plot, [surface](Plot& p) {
        p.curve.reset();
        p.surface = surface;
        autoRange(p);
        return 0;
    }));
}

Edit& Edit::drawSurface(int plot, const float* x, int nX, const float* y, int nY,
                        const float* values) {
    if (nX < 1 || nY < 1 || !x || !y || !values) return fail(kBadData);
    int status = 0;
    // The caller's buffers are copied here, so they may change once the call returns.
    auto s = makeSurface(std::vector<float>(x, x + nX), std::vector<float>(y, y + nY),
                         std::vector<float>(values, values + static_cast<std::size_t>(nX) * nY),
                         &status);
    if (!s) return fail(status);
    return drawSurface(plot, std::move(s));
}

Edit& Edit::drawCurve(int plot, CurvePtr curve) {
    if (!curve) return fail(kBadData);
    return add(onPlot(plot, [curve](Plot& p) {
        p.surface.reset();
        p.curve = curve;
        autoRange(p);
        return 0;
    }));
}

Edit& Edit::drawCurve(int plot, const float* x, const float* y, const float* z, int n) {
    if (n < 1 || !x || !y || !z) return fail(kBadData);
    int status = 0;
    auto c = makeCurve(std::vector<float>(x, x + n), std::vector<float>(y, y + n),
                       std::vector<float>(z, z + n), &status);
    if (!c) return fail(status);
    return drawCurve(plot, std::move(c));
}

Edit& Edit::setPlotName(int plot, const std::string& name) {
    return add(onPlot(plot, [name](Plot& p) {
        p.name = name;
        return 0;
    }));
}

Edit& Edit::setStyle(int plot, int style) {
    if (style < kLine || style > kSurfaceAndContours) return fail(UIE_InvalidValue);
    return add(onPlot(plot, [style](Plot& p) {
        p.style = style;
        return 0;
    }));
}

Edit& Edit::setProjectionXY(int plot, bool on) {
    return add(onPlot(plot, [on](Plot& p) {
        p.projectionXY = on;
        return 0;
    }));
}

Edit& Edit::setProjectionsOnly(int plot, bool on) {
    return add(onPlot(plot, [on](Plot& p) {
        p.projectionsOnly = on;
        return 0;
    }));
}

Edit& Edit::setContourLabels(int plot, bool on) {
    return add(onPlot(plot, [on](Plot& p) {
        p.contourLabels = on;
        return 0;
    }));
}

Edit& Edit::setContourLevels(int plot, int levels) {
    if (levels < 0 || levels > 100) return fail(UIE_InvalidValue);
    return add(onPlot(plot, [levels](Plot& p) {
        p.contourLevels = levels;
        return 0;
    }));
}

Edit& Edit::setColourMapStyle(int plot, int style) {
    if (style < kColourMapPlain || style > kColourMapStops) return fail(UIE_InvalidValue);
    return add(onPlot(plot, [style](Plot& p) {
        p.colourMap.style = style;
        return 0;
    }));
}

Edit& Edit::setColourMapAutoScale(int plot, bool on) {
    return add(onPlot(plot, [on](Plot& p) {
        p.colourMap.autoScale = on;
        return 0;
    }));
}

// Values must be finite and non-decreasing: 0, 0, 5 passes, 0, 5, 3 fails. An empty list is
// accepted.
Edit& Edit::setColourMapValues(int plot, const std::vector<double>& values) {
    for (std::size_t k = 0; k < values.size(); ++k)
        if (!std::isfinite(values[k]) || (k > 0 && values[k] < values[k - 1]))
            return fail(UIE_InvalidValue);
    return add(onPlot(plot, [values](Plot& p) {
        p.colourMap.values = values;
        return 0;
    }));
}

Edit& Edit::setColourMapColours(int plot, const std::vector<std::uint32_t>& colours) {
    // Each colour must fit in 24 bits.
    for (auto c : colours)
        if (c > 0xFFFFFFu) return fail(UIE_InvalidValue);
    return add(onPlot(plot, [colours](Plot& p) {
        p.colourMap.colours = colours;
        return 0;
    }));
}

Edit& Edit::setColourMapInterpolate(int plot, bool on) {
    return add(onPlot(plot, [on](Plot& p) {
        p.colourMap.interpolate = on;
        return 0;
    }));
}

Edit& Edit::setValueAxisAutoScale(int plot, bool on) {
    return add(onPlot(plot, [on](Plot& p) {
        p.valueAxis.autoScale = on;
        // Switching auto-scale on recomputes the range from the data at once; switching it off
        // keeps the current limits.
        autoRange(p);
        return 0;
    }));
}

Edit& Edit::setValueAxisMinimum(int plot, double value) {
    if (!std::isfinite(value)) return fail(UIE_InvalidValue);
    return add(onPlot(plot, [value](Plot& p) {
        // Checked against the maximum at commit time, after the earlier operations in the batch.
        // With an axis of 0 to 10, a minimum of 12 fails, unless a maximum of 20 was set first in
        // the same Edit. Setting a limit turns auto-scale off.
        if (value > p.valueAxis.max) return UIE_InvalidValue;
        p.valueAxis.autoScale = false;
        p.valueAxis.min = value;
        return 0;
    }));
}

Edit& Edit::setValueAxisMaximum(int plot, double value) {
    if (!std::isfinite(value)) return fail(UIE_InvalidValue);
    return add(onPlot(plot, [value](Plot& p) {
        if (value < p.valueAxis.min) return UIE_InvalidValue;
        p.valueAxis.autoScale = false;
        p.valueAxis.max = value;
        return 0;
    }));
}

Edit& Edit::setAxisInverted(int axis, bool on) {
    if (!validAxis(axis)) return fail(kNoSuchAxis);
    return add([axis, on](Graph3DContent& g) {
        g.axes[axis - 1].inverted = on;
        return 0;
    });
}

Edit& Edit::setAxisCaption(int axis, const std::string& caption) {
    if (!validAxis(axis)) return fail(kNoSuchAxis);
    return add([axis, caption](Graph3DContent& g) {
        g.axes[axis - 1].caption = caption;
        return 0;
    });
}

Edit& Edit::setView(double latitude, double longitude) {
    // Latitude must lie in -90 to 90; any finite longitude is accepted.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || latitude < -90 || latitude > 90)
        return fail(UIE_InvalidValue);
    return add([latitude, longitude](Graph3DContent& g) {
        g.latitude = latitude;
        g.longitude = longitude;
        return 0;
    });
}

int Edit::commit() {
    std::vector<Op> ops;
    // The queue and status are taken and reset first, so the Edit is ready for a new batch
    // whatever happens below.
    ops.swap(ops_);
    const int refused = status_;
    status_ = 0;
    // A refused batch returns its first failure and never touches the model.
    if (refused < 0) return refused;
    Transaction t;
    int err;
    Control* c = graph3dCtrl(t.model(), panel_, control_, err);
    if (!c) return err;
    // An empty batch returns 0 and publishes nothing, after the control has been checked.
    if (ops.empty()) return 0;
    const Graph3DContent& old = c->graph3d ? *c->graph3d : *emptyContent();
    auto next = std::make_shared<Graph3DContent>(old);  // copies pointers, not arrays
    int last = 0;
    for (auto& op : ops) {
        last = op(*next);
        // The first negative result abandons the copy, so no operation of the batch takes effect.
        if (last < 0) return last;
    }
    // Each publish advances revision by one from the content it replaced.
    next->revision = old.revision + 1;
    c->graph3d = std::move(next);
    t.add(Change::CtrlData, panel_, control_);
    return last;
}

// ------------------------------------------------------ single calls
int addPlot(int panel, int control, const std::string& name) {
    // Each single call is a one-operation Edit, committed at once and returning that operation's
    // result.
    return Edit(panel, control).addPlot(name).commit();
}
int clearData(int panel, int control) {
    return Edit(panel, control).clearData().commit();
}
int clearPlot(int panel, int control, int plot) {
    return Edit(panel, control).clearPlot(plot).commit();
}
int drawSurface(int panel, int control, int plot, const float* x, int nX, const float* y, int nY,
                const float* values) {
    return Edit(panel, control).drawSurface(plot, x, nX, y, nY, values).commit();
}
int drawCurve(int panel, int control, int plot, const float* x, const float* y, const float* z,
              int n) {
    return Edit(panel, control).drawCurve(plot, x, y, z, n).commit();
}
int setStyle(int panel, int control, int plot, int style) {
    return Edit(panel, control).setStyle(plot, style).commit();
}
int setAxisInverted(int panel, int control, int axis, bool on) {
    return Edit(panel, control).setAxisInverted(axis, on).commit();
}
int setView(int panel, int control, double latitude, double longitude) {
    return Edit(panel, control).setView(latitude, longitude).commit();
}

// ------------------------------------------------------------ reads
int getPlotCount(int panel, int control, int& count) {
    return read(panel, control, [&](const Graph3DContent& g) {
        count = static_cast<int>(g.plots.size());
        return 0;
    });
}

int getStyle(int panel, int control, int plot, int& style) {
    return read(panel, control, [&](const Graph3DContent& g) {
        const Plot* p = g.plot(plot);
        if (!p) return kNoSuchPlot;
        style = p->style;
        return 0;
    });
}

int getValueAxis(int panel, int control, int plot, bool& autoScale, double& min, double& max) {
    return read(panel, control, [&](const Graph3DContent& g) {
        const Plot* p = g.plot(plot);
        if (!p) return kNoSuchPlot;
        autoScale = p->valueAxis.autoScale;
        min = p->valueAxis.min;
        max = p->valueAxis.max;
        return 0;
    });
}

int getAxisInverted(int panel, int control, int axis, bool& on) {
    // The axis is checked before the control is looked up.
    if (!validAxis(axis)) return kNoSuchAxis;
    return read(panel, control, [&](const Graph3DContent& g) {
        on = g.axes[axis - 1].inverted;
        return 0;
    });
}

int getView(int panel, int control, double& latitude, double& longitude) {
    return read(panel, control, [&](const Graph3DContent& g) {
        latitude = g.latitude;
        longitude = g.longitude;
        return 0;
    });
}

// Fails only on an invalid or non-3D control; a control with no content yet gives the shared empty
// content.
bool snapshot(int panel, int control, std::shared_ptr<const Graph3DContent>& out) {
    Transaction t;
    int err;
    Control* c = graph3dCtrl(t.model(), panel, control, err);
    if (!c) return false;
    out = c->graph3d ? c->graph3d : emptyContent();
    return true;
}

}  // namespace hlc::ui::g3d
