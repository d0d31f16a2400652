// The automation commands that print what a graph, a 3D graph or a table
// shows: "graph", "graph3d" and "table".
#include <cstdio>
#include <string>
#include <vector>

#include "platform/headless/driver_commands.h"
#include "platform/ui.h"
#include "platform/ui_graph3d.h"

namespace hlc::ui::driver {
namespace {

// Prints the low 24 bits as six upper-case hex digits, so 255 gives "0x0000FF" and 0x12345678
// gives "0x345678"; callers that use a negative value for "none" test for it before calling.
std::string hexColor(int color) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%06X", static_cast<unsigned>(color) & 0xFFFFFFu);
    return b;
}

// Joins the values with commas, each through formatNumber, and gives "-" for an empty list so the
// word after "values=" is never blank.
std::string numberList(const std::vector<double>& values) {
    std::string out;
    for (double v : values) out += (out.empty() ? "" : ",") + formatNumber(v);
    return out.empty() ? "-" : out;
}

// A colour-map plot: its grid, where its cells lie, its values' extent and
// the colour scale it is drawn with.
void printColourMap(Context& cx, int id, const ColourMapGrid& m) {
    // Stop colours are listed in the scale's stop order, in step with the stop values that
    // numberList prints.
    std::string colours;
    for (const auto& stop : m.scale.stops())
        colours += (colours.empty() ? "" : ",") + hexColor(stop.colour);
    cx.fe.printLine("colour_map " + std::to_string(id) + " " + std::to_string(m.nx) + "x" +
                    std::to_string(m.ny) + " x=" + formatNumber(m.xFirst) + "," +
                    formatNumber(m.xLast) + " y=" + formatNumber(m.yFirst) + "," +
                    formatNumber(m.yLast) + " range=" + formatNumber(m.valueMin) + "," +
                    formatNumber(m.valueMax) +
                    " interpolate=" + (m.scale.interpolated() ? "1" : "0") +
                    " values=" + numberList(m.scale.stopValues()) +
                    " colors=" + (colours.empty() ? "-" : colours));
}

}  // namespace

// Prints a header line, one "plot" line per plot (each followed by a "colour_map" line when that
// plot has a grid), one "axis" line each for x and y, and then the cursors. Everything comes from
// a single snapshot.
Outcome cmdGraph(Context& cx, const Words& w) {
    int panel = 0, control = 0;
    if (!resolvePanelCtrl(cx, w, panel, control)) return Outcome::Failed;
    CtrlSnapshot s;
    std::shared_ptr<const GraphSnapshot> g;
    // Either the snapshot fails or the control has no graph part; both give the same error.
    if (!snapshotCtrl(panel, control, s) || !s.graph) return cx.fail("not a graph control");
    g = s.graph;  // one moment: plots and axes agree
    // A negative plot-area colour prints as "-". When labelShown() is false the title prints as
    // quoted empty text rather than the label.
    cx.fe.printLine("graph plots=" + std::to_string(g->plots.size()) +
                    " legend=" + (s.legendVisible ? "1" : "0") +
                    " cursors=" + std::to_string(g->cursors.size()) + " plot_area=" +
                    (g->plotAreaColor < 0 ? std::string("-") : hexColor(g->plotAreaColor)) +
                    " title=" + quoteText(labelShown(s) ? s.label : std::string()));
    for (const PlotSnapshot& p : g->plots) {
        std::string last = "-";
        double x = 0, y = 0;
        // When last() reports no point, "last=" keeps "-".
        if (p.last(x, y)) last = formatNumber(x) + "," + formatNumber(y);
        cx.fe.printLine("plot " + std::to_string(p.id) + " " + quoteText(p.name) +
                        " points=" + std::to_string(p.count) + " last=" + last +
                        " visible=" + (p.visible ? "1" : "0") + " color=" + hexColor(p.color));
        // The colour-map line carries the plot's own id, not its position, so a reader can match
        // it to the plot line just above.
        if (const ColourMapGrid* m = p.colourMap.get()) printColourMap(cx, p.id, *m);
    }
    // Only the x axis and the left y axis are reported. The range printed comes from range() in
    // both manual and auto mode, so an auto axis shows the extent the snapshot holds.
    for (int axis : {VAL_XAXIS, VAL_LEFT_YAXIS}) {
        const AxisState& a = axis == VAL_XAXIS ? g->xAxis : g->yAxis;
        double lo = 0, hi = 0;
        g->range(axis, lo, hi);
        cx.fe.printLine(std::string("axis ") + (axis == VAL_XAXIS ? "x" : "y") +
                        (a.mode == VAL_MANUAL ? " manual " : " auto ") + formatNumber(lo) + " " +
                        formatNumber(hi) + " " + quoteText(a.caption));
    }
    // Cursors are numbered by position, from 1.
    for (std::size_t i = 0; i < g->cursors.size(); ++i)
        cx.fe.printLine("cursor " + std::to_string(i + 1) + " " + formatNumber(g->cursors[i].x) +
                        " " + formatNumber(g->cursors[i].y));
    // Ok makes the dispatcher print "ok" after these lines.
    return Outcome::Ok;
}

namespace {

const char* onOff(bool on) {
    return on ? "1" : "0";
}

}  // namespace

// Unlike "graph", plots here are numbered by position from 1. Each plot gives three lines: "plot",
// "value_axis" and "colour_map".
Outcome cmdGraph3d(Context& cx, const Words& w) {
    int panel = 0, control = 0;
    if (!resolvePanelCtrl(cx, w, panel, control)) return Outcome::Failed;
    std::shared_ptr<const Graph3DContent> g;  // one moment: plots, axes and view agree
    if (!g3d::snapshot(panel, control, g)) return cx.fail("not a 3D graph control");
    cx.fe.printLine("graph3d plots=" + std::to_string(g->plots.size()) +
                    " view=" + formatNumber(g->latitude) + "," + formatNumber(g->longitude));
    // The three axes print as 1, 2 and 3, with an inverted flag each.
    for (int a = 0; a < 3; ++a)
        cx.fe.printLine("axis " + std::to_string(a + 1) + " " + quoteText(g->axes[a].caption) +
                        " inverted=" + onOff(g->axes[a].inverted));
    for (std::size_t n = 0; n < g->plots.size(); ++n) {
        const g3d::Plot& p = g->plots[n];
        // A surface takes precedence over a curve. A plot with neither is reported as "empty".
        std::string data = "empty";
        if (p.surface)
            data = "surface " + std::to_string(p.surface->nX()) + "x" +
                   std::to_string(p.surface->nY());
        else if (p.curve)
            data = "curve " + std::to_string(p.curve->count());
        cx.fe.printLine("plot " + std::to_string(n + 1) + " " + quoteText(p.name) + " " + data +
                        " style=" + std::to_string(p.style) + " projection_xy=" +
                        onOff(p.projectionXY) + " projections_only=" + onOff(p.projectionsOnly) +
                        " contour_labels=" + onOff(p.contourLabels) +
                        " contour_levels=" + std::to_string(p.contourLevels));
        cx.fe.printLine("value_axis " + std::to_string(n + 1) +
                        (p.valueAxis.autoScale ? " auto " : " manual ") +
                        formatNumber(p.valueAxis.min) + " " + formatNumber(p.valueAxis.max));
        const g3d::ColourMap& m = p.colourMap;
        std::string values, colours;
        for (double v : m.values) values += (values.empty() ? "" : ",") + formatNumber(v);
        // Colours are held in component form, so each one is converted with fromComponentColour
        // before it is formatted as hex.
        for (auto c : m.colours)
            colours += (colours.empty() ? "" : ",") + hexColor(fromComponentColour(c));
        // Empty value or colour lists print as "-", as numberList does for 2D graphs.
        cx.fe.printLine("colour_map " + std::to_string(n + 1) +
                        " style=" + std::to_string(m.style) + " auto=" + onOff(m.autoScale) +
                        " interpolate=" + onOff(m.interpolate) +
                        " values=" + (values.empty() ? "-" : values) +
                        " colors=" + (colours.empty() ? "-" : colours));
    }
    return Outcome::Ok;
}

namespace {

// Fixed and Scientific append their digit count, so Fixed with 3 digits gives "fixed:3". Shortest,
// and any style the switch does not name, falls through to "shortest".
std::string formatName(const TableNumberFormat& f) {
    switch (f.style) {
        case TableNumberFormat::Style::Fixed:
            return "fixed:" + std::to_string(f.digits);
        case TableNumberFormat::Style::Scientific:
            return "scientific:" + std::to_string(f.digits);
        case TableNumberFormat::Style::Shortest:
            break;
    }
    return "shortest";
}

}  // namespace

// Prints the size and number format, then label lines, then one "row" line per row. Coloured
// tables may also get a "colors" line after a row.
Outcome cmdTable(Context& cx, const Words& w) {
    int panel = 0, control = 0;
    if (!resolvePanelCtrl(cx, w, panel, control)) return Outcome::Failed;
    TablePtr t;
    if (!snapshotTable(panel, control, t)) return cx.fail("not a table control");
    cx.fe.printLine("table rows=" + std::to_string(t->rows) +
                    " columns=" + std::to_string(t->columns) + " format=" + formatName(t->format));
    // A label list that is empty prints no line at all, not an empty one.
    auto labels = [&](const char* name, const std::vector<std::string>& v) {
        if (v.empty()) return;
        std::string line = name;
        for (const auto& l : v) line += " " + quoteText(l);
        cx.fe.printLine(line);
    };
    labels("row_labels", t->rowLabels);
    labels("column_labels", t->columnLabels);
    // Rows and columns are 1-based, matching cellText() and color().
    for (int r = 1; r <= t->rows; ++r) {
        std::string line = "row " + std::to_string(r);
        for (int c = 1; c <= t->columns; ++c) line += " " + quoteText(t->cellText(r, c));
        cx.fe.printLine(line);
        // An uncoloured table gets no colour lines at all.
        if (!t->coloured()) continue;
        // Colours only for rows that have any, as background/text.
        std::string colours = "colors " + std::to_string(r);
        bool any = false;
        for (int c = 1; c <= t->columns; ++c) {
            const int back = t->color(CellAttr::BackColor, r, c);
            const int text = t->color(CellAttr::TextColor, r, c);
            // A negative colour means none is set and prints as "-". For example, a two-column row
            // 3 whose only colour is background 0xFF0000 in column 1 prints "colors 3 0xFF0000/-
            // -/-".
            any = any || back >= 0 || text >= 0;
            colours += " " + (back < 0 ? std::string("-") : hexColor(back)) + "/" +
                       (text < 0 ? std::string("-") : hexColor(text));
        }
        // Rows where no cell has a colour print no "colors" line, even in a coloured table.
        if (any) cx.fe.printLine(colours);
    }
    return Outcome::Ok;
}

}  // namespace hlc::ui::driver
