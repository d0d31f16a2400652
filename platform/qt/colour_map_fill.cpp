/*
 * Turns a ColourScale into a QCustomPlot gradient and fills colour maps with it. drawColourMap
 * copies the cells, takes the value range from the scale, or from the grid's own values for an
 * empty scale, and builds the gradient over that same range, so stop positions and data range
 * agree.
 */
#include "platform/qt/colour_map_fill.h"

#include <algorithm>
#include <cmath>

#include "platform/qt/qt_text.h"

namespace hlc::ui {

QCPColorGradient colourGradient(const ColourScale& s, double lo, double hi) {
    QCPColorGradient gradient(QCPColorGradient::gpThermal);
    if (s.empty()) return gradient;
    QMap<double, QColor> out;
    const double span = hi - lo;
    // With lo 0 and hi 10, a stop at 2.5 sits at 0.25; values are clamped to [0, 1], and a span of
    // zero or less puts every stop at 0.
    auto pos = [&](double v) { return span > 0 ? std::clamp((v - lo) / span, 0.0, 1.0) : 0.0; };
    const auto& stops = s.stops();
    for (std::size_t k = 0; k < stops.size(); ++k) {
        const double p = pos(stops[k].value);
        // The first of equal stops gives the colour, as the scale does.
        if (!out.contains(p)) out.insert(p, rgbColor(stops[k].colour));
        if (!s.interpolated() && k + 1 < stops.size()) {
            const double next = pos(stops[k + 1].value);
            // A banded scale repeats the colour just below the next stop: with stops at 0.25 and
            // 0.5, the first colour holds up to 0.499999.
            if (next > p) out.insert(std::max(p, next - 1e-6), rgbColor(stops[k].colour));
        }
    }
    gradient.setColorStops(out);
    // Enough levels that a band edge lands within a thousandth of the span.
    gradient.setLevelCount(1000);
    return gradient;
}

void drawColourMap(QCPColorMap* map, const ColourMapGrid& g) {
    QCPColorMapData* d = map->data();
    d->setSize(g.nx, g.ny);
    d->setRange(QCPRange(g.xFirst, g.xLast), QCPRange(g.yFirst, g.yLast));
    for (int i = 0; i < g.nx; ++i)
        for (int j = 0; j < g.ny; ++j) d->setCell(i, j, g.at(i, j));
    double lo = g.scale.empty() ? g.valueMin : g.scale.minimum();
    double hi = g.scale.empty() ? g.valueMax : g.scale.maximum();
    // Non-finite bounds fall back to [0, 1], and an empty or inverted range is widened to one
    // unit.
    if (!std::isfinite(lo) || !std::isfinite(hi)) lo = 0, hi = 1;
    if (!(hi > lo)) hi = lo + 1;
    map->setGradient(colourGradient(g.scale, lo, hi));
    map->setInterpolate(false);
    map->setDataRange(QCPRange(lo, hi));
}

}  // namespace hlc::ui
