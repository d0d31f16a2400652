/*
 * Runs the graph panels: strip charts fed by status replies, spectrum and plain graphs with a
 * fixed number of slots, and XY arrays drawn from files. GraphWorking_InitAndUI loads the panel,
 * wires its buttons and calls GraphWorking_Init, which picks the graph's kind from its name and
 * sizes the per-slot vectors and the reading buffers. GraphWorking_AddPoints then stores each
 * reply's fields against a shared time column and either extends each plot or redraws it. Every
 * entry point takes the graph's recursive lock. Plot colours are tracked per slot in slotColours
 * and ownColours so that plots on one graph stay apart.
 */
#include "graphs/graph_work.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "common/config.h"
#include "common/helpers.h"
#include "common/status_line.h"
#include "platform/clock.h"
#include "platform/ui.h"

// The default graph; GraphWorking_INIT_POINTERS fills in its handlers.
GraphWorking GraphWork;

namespace hlc::graphs {
// Indexed by slot modulo kPaletteSize in ownColour, so this is each slot's first choice.
const int graphPalette[kPaletteSize] = {
    0xFF0000, 0xFFFFFF, 0xFFFF00, 0x00FF00, 0x4080FF, 0x00FFFF, 0xFF00FF, 0xFF8000,
    0xFF80C0, 0xA080FF, 0xA0A0A0, 0x80FFC0, 0xC0A060, 0x80C0FF, 0xC0FF40,
};
}  // namespace hlc::graphs

namespace ui = hlc::ui;
using namespace hlc::graphs;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// GraphWorking_InitData copies these into o->colours; a caller's colour index passed to addArray
// picks from that copy.
constexpr int kColours[kColourCount] = {0xFF0000, 0xFFFFFF, 0xFFFF00, 0x00FF00, 0x0000FF, 0x00FFFF,
                                        0xFF00FF, 0x800000, 0x000080, 0x008000, 0x000000};

// Checks both vectors, though InitData gives them the same size, so a slot past either one is
// refused.
bool validSlot(const GraphWorking* o, int slot) {
    return slot >= 0 && slot < static_cast<int>(o->plotHandles.size()) &&
           slot < static_cast<int>(o->slotColours.size());
}

// Whether a plot of another slot on the graph is drawn in `colour`.
bool colourTaken(const GraphWorking* o, int slot, int colour) {
    // Only slots that hold a live plot (handle > 0) count, so a deleted slot's old colour is free
    // again.
    for (int k = 0; k < static_cast<int>(o->plotHandles.size()); ++k)
        if (k != slot && o->plotHandles[k] > 0 && o->slotColours[k] == colour) return true;
    return false;
}

// Hue n of a sequence that steps round the colour circle by the golden
// angle, at two brightnesses, so neighbours in the sequence stand apart.
int circleColour(int n) {
    // Example: n = 1 gives h = (20 + 137.50776) / 60, about 2.63, v = 0.8 and sat = 0.85, so c =
    // 0.68.
    const double h = std::fmod(20.0 + n * 137.50776, 360.0) / 60.0;
    const double v = n % 2 ? 0.8 : 1.0;
    const double sat = (n / 2) % 2 ? 0.55 : 0.85;
    const double c = v * sat;
    const double x = c * (1 - std::abs(std::fmod(h, 2.0) - 1));
    const double m = v - c;
    // Per sixth of the circle: the channel at full chroma and the rising or
    // falling one.
    static constexpr int kFull[6] = {0, 1, 1, 2, 2, 0};
    static constexpr int kPart[6] = {1, 0, 2, 1, 0, 2};
    // h lies in [0, 6), so the cast picks the sixth directly; for n = 1 it is 2, which sets
    // channel 1 full and channel 2 rising.
    const int sixth = static_cast<int>(h) % 6;
    double rgb[3] = {0, 0, 0};
    rgb[kFull[sixth]] = c;
    rgb[kPart[sixth]] = x;
    // Adding m lifts every channel to the brightness v. For n = 0 (v = 1, sat = 0.85) c is 0.85
    // and m is 0.15, so the full channel comes out at 255.
    const auto byte = [m](double u) { return static_cast<int>(std::lround((u + m) * 255)); };
    return byte(rgb[0]) << 16 | byte(rgb[1]) << 8 | byte(rgb[2]);
}

// The colour the graph chooses for a slot's plot: the one it had, while no
// other plot has taken it; else the palette's entry for the slot, the first
// free entry, or a free hue past the palette (the spectrum graph has 80
// slots).
int ownColour(const GraphWorking* o, int slot) {
    // Only a colour the graph chose itself is kept; a slot whose colour the caller gave falls
    // through to the palette.
    const int had = o->slotColours[slot];
    if (o->ownColours[slot] && had >= 0 && !colourTaken(o, slot, had)) return had;
    const int preferred = graphPalette[slot % kPaletteSize];
    if (!colourTaken(o, slot, preferred)) return preferred;
    for (int c : graphPalette)
        if (!colourTaken(o, slot, c)) return c;
    // If every palette entry and every tried hue is taken, the slot shares its preferred palette
    // colour.
    for (int n = 0; n < 4 * static_cast<int>(o->plotHandles.size()) + 16; ++n)
        if (!colourTaken(o, slot, circleColour(n))) return circleColour(n);
    return preferred;
}

// A colour the caller gave is kept; a plot whose colour the graph chose and
// that now shares it with the slot's is given another.
void keepColoursApart(GraphWorking* o, int slot) {
    // Plots coloured by their callers keep their colour even when it matches; only graph-chosen
    // ones move.
    const int colour = o->slotColours[slot];
    for (int k = 0; k < static_cast<int>(o->plotHandles.size()); ++k) {
        if (k == slot || o->plotHandles[k] <= 0 || !o->ownColours[k] || o->slotColours[k] != colour)
            continue;
        o->slotColours[k] = ownColour(o, k);
        ui::SetPlotAttribute(o->panel, o->graph, o->plotHandles[k], ui::PlotAttr::Color,
                             o->slotColours[k]);
    }
}

// The y axis says what the strip chart plots: its fields' names in slot order.
void captionValues(GraphWorking* o) {
    // Fixed-plot graphs (spectrum, plain) have no reply columns, so their caption is never
    // rewritten here.
    if (o->fixedPlots || !o->initialised) return;
    std::string caption;
    for (std::size_t k = 0; k < o->replyColumns.size() && k < o->fullNames.size(); ++k) {
        const std::string& n = o->fullNames[k];
        const auto first = n.find_first_not_of(' ');
        // Slots with no reply column or a blank name are left out, and spaces are trimmed from
        // both ends, so "  Temp " becomes "Temp".
        if (o->replyColumns[k] < 0 || first == std::string::npos) continue;
        if (!caption.empty()) caption += kCaptionSeparator;
        caption += n.substr(first, n.find_last_not_of(' ') - first + 1);
    }
    ui::setAxisCaption(o->panel, o->graph, ui::VAL_LEFT_YAXIS, caption);
}

// Zeroing drawnCount makes the next AddPoints pass redraw this slot rather than append to a plot
// that is gone.
void deleteSlotPlot(GraphWorking* o, int slot) {
    if (!validSlot(o, slot)) return;
    if (o->plotHandles[slot] > 0) ui::DeleteGraphPlot(o->panel, o->graph, o->plotHandles[slot]);
    o->plotHandles[slot] = -1;
    if (slot < static_cast<int>(o->drawnCount.size())) o->drawnCount[slot] = 0;
}

void setNameLocked(GraphWorking* o, int slot) {
    if (!validSlot(o, slot) || o->plotHandles[slot] <= 0) return;
    const std::string& name = o->names[slot];
    const int plot = o->plotHandles[slot];
    // A slot without a name shows kNoName in the legend.
    ui::SetPlotAttribute(o->panel, o->graph, plot, ui::PlotAttr::Name,
                         name.empty() ? std::string(kNoName) : name);
    if (o->slotColours[slot] >= 0)
        ui::SetPlotAttribute(o->panel, o->graph, plot, ui::PlotAttr::Color, o->slotColours[slot]);
}

template <typename T>
int addArray(GraphWorking* o, const T* x, const T* y, int count, int slot, int colour, double lower,
             double upper) {
    Guard g(o->lock);
    if (!o->initialised || o->plotCount < 1 || !x || !y || count < 0) return -1;
    // Wraps any slot into range, negatives included: with plotCount 3, slot -1 maps to 2 and slot
    // 4 maps to 1.
    const int s = ((slot % o->plotCount) + o->plotCount) % o->plotCount;
    deleteSlotPlot(o, s);
    int first = 0;
    // Bounds act only when positive and cut leading and trailing points only. Example: x = 1,2,3,4
    // with lower 2 and upper 3 gives first = 1 and last = 3, which keeps the points 2 and 3.
    if (lower > 0)
        while (first < count && x[first] < lower) ++first;
    int last = count;
    if (upper > 0 && upper > lower)
        while (last > first && x[last - 1] > upper) --last;
    std::vector<double> px(x + first, x + last), py(y + first, y + last);
    // The caller's colour index, or one of the graph's choosing that no
    // other plot on it has.
    const int rgb = colour < 0 ? ownColour(o, s) : o->colours[colour % kArrayColours];
    const int plot = ui::plotSharedChunk(o->panel, o->graph,
                                         ui::makePlotChunk(std::move(px), std::move(py)), rgb);
    // A failed plot leaves the slot empty (-1) and its earlier colour record untouched.
    o->plotHandles[s] = plot > 0 ? plot : -1;
    if (plot > 0) {
        o->slotColours[s] = rgb;
        o->ownColours[s] = colour < 0;
        // A graph-chosen colour already avoids the others; only a caller's colour can clash.
        if (colour >= 0) keepColoursApart(o, s);
    }
    return plot;
}

// The x axis shows the window from the first reading while it is not full.
void fixWindowAxis(GraphWorking* o) {
    int mode = 0;
    double lo = 0, hi = 0;
    ui::GetAxisScalingMode(o->panel, o->graph, ui::VAL_XAXIS, mode, lo, hi);
    // Returning when the axis already matches avoids resetting it on every reading.
    const double want = o->startTime + o->window;
    if (mode == ui::VAL_MANUAL && lo == o->startTime && hi == want) return;
    if (o->window > 0)
        ui::SetAxisScalingMode(o->panel, o->graph, ui::VAL_XAXIS, ui::VAL_MANUAL, o->startTime,
                               want);
}

// Once the window is full the x axis follows the readings.
// The content is read, not the axis range, which would go through the points.
void autoscaleX(GraphWorking* o, const ui::GraphSnapshot* content) {
    // Without a snapshot the mode is set anyway; with one, it is set only when the axis isn't
    // already autoscaling.
    if (!content || content->xAxis.mode != ui::VAL_AUTOSCALE)
        ui::SetAxisScalingMode(o->panel, o->graph, ui::VAL_XAXIS, ui::VAL_AUTOSCALE, 0, 0);
}

}  // namespace

GraphWorking* GraphWorkingInitPointer(GraphWorking* o) {
    if (!o) return o;
    Guard g(o->lock);
    o->Init = &GraphWorking_Init;
    o->InitAndUI = &GraphWorking_InitAndUI;
    o->AddPoints = &GraphWorking_AddPoints;
    o->InitName = &GraphWorking_InitName;
    o->SetName = &GraphWorking_SetName;
    o->DeleteGraphes = &GraphWorking_DeleteGraphes;
    o->windowHandler = &GraphWorking_TimeChange;
    o->clearHandler = &GraphWorking_ClearGraph;
    // Cleared here and set only by GraphWorking_Init, so AddPoints and addArray do nothing until
    // Init runs.
    o->initialised = 0;
    o->running = 0;
    o->fixedPlots = 0;
    o->parentPanel = 0;
    o->placeholder = 0;
    // With no buffers, AddPoints returns before touching any index.
    o->buffers.clear();
    return o;
}

void GraphWorking_INIT_POINTERS() {
    GraphWorkingInitPointer(&GraphWork);
}

void GraphWorking_InitData(GraphWorking* o) {
    if (!o) return;
    Guard g(o->lock);
    // Two entries beyond plotCount, and validSlot accepts them as slots too. A negative plotCount
    // still gives two.
    const std::size_t n = static_cast<std::size_t>(std::max(o->plotCount, 0)) + 2;
    o->names.assign(n, std::string());
    o->plotHandles.assign(n, -1);
    o->drawnFirst.assign(n, 0);
    o->drawnCount.assign(n, 0);
    o->slotColours.assign(n, -1);
    o->ownColours.assign(n, 0);
    o->fullNames.assign(n, std::string());
    std::copy(std::begin(kColours), std::end(kColours), o->colours);
}

void GraphWorking_Init(GraphWorking* o, int panel, int graph, int plotCount, int capacity,
                       int capacityCopy, const char* name) {
    if (!o) return;
    Guard g(o->lock);
    const std::string n = name ? name : "";
    o->panel = panel;
    o->graph = graph;
    o->plotCount = plotCount;
    // At least one, so the buffers always have room for a reading.
    o->capacity = std::max(capacity, 1);
    o->capacityCopy = capacityCopy;
    o->pointCount = 0;
    o->startTime = 0;
    o->initialised = 1;
    o->replyColumns.clear();
    // The kind comes from a substring of the name: "GRAPH_SPC" gives kSpectrumPlots numbered
    // slots, "GRAPH_N" gives a plain graph, and anything else gives a strip chart whose columns
    // GraphWorking_ParseName reads.
    if (n.find("GRAPH_SPC") != std::string::npos) {
        o->plotCount = kSpectrumPlots;
        GraphWorking_InitData(o);
        for (int k = 0; k < o->plotCount; ++k) o->names[k] = "Spectrum " + std::to_string(k + 1);
        o->fixedPlots = 1;
        ui::SetCtrlAttribute(panel, graph, ui::Attr::LegendVisible, 1);
    } else if (n.find("GRAPH_N") != std::string::npos) {
        // The engine passes -1 for a plain graph; such a graph still has one slot.
        o->plotCount = std::max(plotCount, 1);
        GraphWorking_InitData(o);
        o->fixedPlots = 1;
    } else {
        o->fixedPlots = 0;
        GraphWorking_ParseName(o, n.c_str());
        ui::SetCtrlAttribute(panel, graph, ui::Attr::LegendVisible, 1);
        ui::setAxisCaption(panel, graph, ui::VAL_XAXIS, kTimeCaption);
        captionValues(o);
    }
    // buffers[0] holds times and buffers[k + 1] holds slot k's values. kSpareRoom is added past
    // capacity because AddPoints writes at index count, which reaches capacity.
    o->buffers.assign(static_cast<std::size_t>(o->plotCount) + 1,
                      std::vector<double>(static_cast<std::size_t>(o->capacity) + kSpareRoom, 0.0));
}

void GraphWorking_ParseName(GraphWorking* o, const char* name) {
    if (!o) return;
    Guard g(o->lock);
    const std::string num = hlc::common::readConfig(hlc::common::cfg::kGraphNum);
    HelpParseList list;
    // A kGraphNum setting of two or more characters overrides the numbers parsed from the
    // '_'-separated name.
    const int count =
        num.size() >= 2
            ? HelpParseBufMore(&list, num.c_str(), ',', hlc::common::kParseNumbers)
            : HelpParseBufMore(&list, name ? name : "", '_', hlc::common::kParseNumbers);
    // With no parsed items the column list stays empty and the strip chart has no slots.
    o->replyColumns.assign(list.items, list.items + (list.items ? count : 0));
    FreeHelpParseBuf(&list);
    // Slots follow the reply columns one to one; InitData then resizes every per-slot vector to
    // match.
    o->plotCount = static_cast<int>(o->replyColumns.size());
    GraphWorking_InitData(o);

    const std::string names = hlc::common::readConfig(hlc::common::cfg::kGraphName);
    // kGraphName holds comma positions. Name i-1 runs from position i-1 to position i, one back,
    // and goes to replyColumns[i-1]. The loop stops at a non-positive position or past plotCount.
    if (names.size() < 2) return;
    HelpParseList e;
    const int m = HelpParseBufMore(&e, names.c_str(), ',', hlc::common::kParsePositions);
    for (int i = 1; e.items && i < m && i <= o->plotCount && e.items[i] > 0; ++i) {
        const int from = e.items[i - 1];
        const int to = e.items[i] - 1;
        if (to < from) continue;
        GraphWorking_InitName(o, names.substr(from, to - from).c_str(), o->replyColumns[i - 1]);
    }
    FreeHelpParseBuf(&e);
}

void GraphWorking_InitName(GraphWorking* o, const char* name, int column) {
    if (!o) return;
    Guard g(o->lock);
    // Only the first slot with a matching column is named; a later slot with the same column keeps
    // its name.
    for (int k = 0; k < static_cast<int>(o->replyColumns.size()); ++k) {
        if (o->replyColumns[k] != column || !validSlot(o, k)) continue;
        o->fullNames[k] = name ? name : "";
        // The legend gets the name cut to kNameMax, while the axis caption uses the full one.
        o->names[k] = o->fullNames[k].substr(0, kNameMax);
        setNameLocked(o, k);
        captionValues(o);
        return;
    }
}

void GraphWorking_SetName(GraphWorking* o, int slot) {
    if (!o) return;
    Guard g(o->lock);
    setNameLocked(o, slot);
}

void GraphWorking_AddPoints(GraphWorking* o, const char* line, int length) {
    // Only status replies (lines starting 'D') are taken, and only while the chart is running.
    if (!o || !line || length < 1 || line[0] != 'D') return;
    Guard g(o->lock);
    if (!o->initialised || !o->running || o->buffers.empty() || !ui::ctrlExists(o->panel, o->graph))
        return;
    const double now = hlc::platform::clock::steady();
    // The first reading sets the time origin of the x axis; ClearGraphFunc zeroes startTime to
    // start over.
    if (o->startTime == 0) {
        o->startTime = now;
        ui::setAxisTimeFormat(o->panel, o->graph, ui::VAL_XAXIS, true, o->startTime);
        o->pointCount = 0;
    }
    std::vector<double>& times = o->buffers[0];
    const int count = o->pointCount;
    times[count] = now;

    // i ends at the first reading still inside the window, then steps back one so the plot begins
    // just before the edge. Example: window 60, times 0, 30, 70 and now 100 gives i = 2, then 1,
    // so the plot runs from 30.
    int i = 0;
    if (now - times[0] > o->window)
        while (i < count && now - times[i] > o->window) ++i;
    if (i > 0) --i;

    // One look at the content for the axis mode and the plots' visibility
    // (the strip chart's own edits below change neither).
    std::shared_ptr<const ui::GraphSnapshot> content;
    ui::snapshotGraph(o->panel, o->graph, content);
    // While that first shown reading is inside the window and the buffer is not close to full, the
    // axis stays fixed from startTime; otherwise it autoscales.
    if (now - times[i] < o->window && count < o->capacity - 3)
        fixWindowAxis(o);
    else
        autoscaleX(o, content.get());

    // Counts the readings from i through count inclusive.
    const int shown = count - i + 1;
    for (int k = 0; k < static_cast<int>(o->replyColumns.size()); ++k) {
        const int r = o->replyColumns[k];
        if (r < 0) continue;
        std::vector<double>& values = o->buffers[k + 1];
        values[count] = hlc::common::statusFieldValue(line, length, r);

        bool redraw = true;
        bool append = false;
        int drop = 0;
        const int plot = o->plotHandles[k];
        const ui::PlotSnapshot* drawn = plot > 0 && content ? content->find(plot) : nullptr;
        if (drawn) {
            const bool visible = drawn->visible;
            // The plot holds the drawnCount readings up to the last one, from
            // times[j] on (j < 0: readings the buffer has let go already).
            const int j = count - o->drawnCount[k];
            if (!visible) {
                redraw = false;  // the user hid it: its drawing stays as it is
            } else if (o->drawnCount[k] > 0 && j <= i &&
                       (j >= 0 ? o->drawnFirst[k] == times[j] : o->drawnFirst[k] <= times[0])) {
                // The window only moved on: drop the readings it left behind
                // and add the new one.
                append = true;
                // Example: drawnCount 3 and count 4 give j = 1; with i = 2 one reading is dropped
                // and one appended, and the plot still holds 3.
                drop = i - j;
            }
        }
        if (append) {
            if (drop > 0)
                ui::dropGraphPlotFront(o->panel, o->graph, plot, static_cast<std::size_t>(drop));
            ui::appendPlotPoints(o->panel, o->graph, plot, &times[count], &values[count], 1);
            o->drawnFirst[k] = times[i];
            o->drawnCount[k] = shown;
        } else if (redraw) {
            // The plot is rebuilt from times[i]. ownColour keeps the slot's colour if the graph
            // chose it and it is still free, and the slot's colour counts as graph-chosen from
            // here on.
            if (plot > 0) ui::DeleteGraphPlot(o->panel, o->graph, plot);
            o->plotHandles[k] = -1;
            const int colour = ownColour(o, k);
            const int p = ui::PlotXY(o->panel, o->graph, &times[i], &values[i],
                                     static_cast<std::size_t>(shown), colour);
            o->plotHandles[k] = p > 0 ? p : -1;
            o->slotColours[k] = colour;
            o->ownColours[k] = 1;
            o->drawnFirst[k] = times[i];
            o->drawnCount[k] = shown;
            setNameLocked(o, k);
        }
        // Once the buffer is full, each value column shifts left one place and drops the oldest
        // reading, so count stays at capacity.
        if (count >= o->capacity)
            std::copy(values.begin() + 1, values.begin() + count + 1, values.begin());
    }
    // The time column shifts only after every value column, because each column's pass still reads
    // times[count] and times[i] at their old places.
    if (count >= o->capacity)
        std::copy(times.begin() + 1, times.begin() + count + 1, times.begin());
    else
        ++o->pointCount;
}

int GraphWorking_AddXYArrayFloat(GraphWorking* o, const float* x, const float* y, int count,
                                 int slot, int colour, double lower, double upper) {
    // A null graph gives -1, the same as a refused array.
    return o ? addArray(o, x, y, count, slot, colour, lower, upper) : -1;
}

int GraphWorking_AddXYArrayDouble(GraphWorking* o, const double* x, const double* y, int count,
                                  int slot, int colour, double lower, double upper) {
    return o ? addArray(o, x, y, count, slot, colour, lower, upper) : -1;
}

void GraphWorking_ClearGraphFunc(GraphWorking* o) {
    if (!o) return;
    Guard g(o->lock);
    o->startTime = 0;
    for (int k = 0; k < static_cast<int>(o->plotHandles.size()); ++k) deleteSlotPlot(o, k);
    // VAL_ALL_PLOTS also removes plots that no slot holds.
    if (o->initialised) ui::DeleteGraphPlot(o->panel, o->graph, ui::VAL_ALL_PLOTS);
}

void GraphWorking_DeleteGraphes(GraphWorking* o, int slot) {
    if (!o) return;
    Guard g(o->lock);
    if (!o->initialised) return;
    // Slot 0 or below clears every plot, so slot 0 on its own cannot be deleted through this call.
    if (slot <= 0) {
        for (int k = 0; k < static_cast<int>(o->plotHandles.size()); ++k) deleteSlotPlot(o, k);
        ui::DeleteGraphPlot(o->panel, o->graph, ui::VAL_ALL_PLOTS);
    } else {
        deleteSlotPlot(o, slot);
    }
}

int GraphWorking_ClearGraph(int, int, int event, void* data, int, int) {
    if (event == ui::EVENT_COMMIT) GraphWorking_ClearGraphFunc(static_cast<GraphWorking*>(data));
    return 0;
}

int GraphWorking_RunGraph(int, int, int event, void* data, int, int) {
    auto* o = static_cast<GraphWorking*>(data);
    if (event != ui::EVENT_COMMIT || !o) return 0;
    Guard g(o->lock);
    // Toggles the flag; AddPoints ignores readings while it is 0.
    o->running = o->running ? 0 : 1;
    return 0;
}

int GraphWorking_TimeChange(int panel, int control, int event, void* data, int, int) {
    auto* o = static_cast<GraphWorking*>(data);
    if (event != ui::EVENT_COMMIT || !o) return 0;
    int t = 0;
    ui::GetCtrlVal(panel, control, t);
    Guard g(o->lock);
    // The control gives minutes. For example, t = 5 sets a 300 s window and grows the capacity to
    // 5 * kPointsPerMinute. Buffers only ever grow, and the readings already in them stay.
    o->window = t * 60;
    if (t * kPointsPerMinute > o->capacity) {
        o->capacity = t * kPointsPerMinute;
        for (auto& b : o->buffers)
            b.resize(static_cast<std::size_t>(o->capacity) + kSpareRoom, 0.0);
    }
    o->capacityCopy = o->capacity;
    return 0;
}

int GraphWorking_AutoScal(int panel, int control, int event, void* data, int, int) {
    auto* o = static_cast<GraphWorking*>(data);
    if (event != ui::EVENT_COMMIT || !o) return 0;
    int v = 1;
    ui::GetCtrlVal(panel, control, v);
    Guard g(o->lock);
    if (!o->initialised) return 0;
    int mode = 0;
    double lo = 0, hi = 0;
    if (v) {
        ui::SetAxisScalingMode(o->panel, o->graph, ui::VAL_LEFT_YAXIS, ui::VAL_AUTOSCALE, 0, 0);
    } else {
        ui::GetAxisScalingMode(o->panel, o->graph, ui::VAL_LEFT_YAXIS, mode, lo, hi);
        // Keeps the current range but pulls a positive lower bound down to 0: 3..10 becomes 0..10.
        lo = std::min(lo, 0.0);
        if (hi > lo)
            ui::SetAxisScalingMode(o->panel, o->graph, ui::VAL_LEFT_YAXIS, ui::VAL_MANUAL, lo, hi);
    }
    // The x axis is changed only for fixed-plot graphs; a strip chart's x axis is handled by
    // AddPoints.
    if (o->fixedPlots) {
        if (v) {
            ui::SetAxisScalingMode(o->panel, o->graph, ui::VAL_XAXIS, ui::VAL_AUTOSCALE, 0, 0);
        } else {
            ui::GetAxisScalingMode(o->panel, o->graph, ui::VAL_XAXIS, mode, lo, hi);
            if (hi > lo)
                ui::SetAxisScalingMode(o->panel, o->graph, ui::VAL_XAXIS, ui::VAL_MANUAL, lo, hi);
        }
    }
    return 0;
}

int GraphWorking_InitAndUI(GraphWorking* o, int parent, int placeholder, int, int, int,
                           const char* name) {
    if (!o) return -1;
    Guard g(o->lock);
    const std::string n = name ? name : "";
    o->parentPanel = parent;
    o->placeholder = placeholder;
    const bool spectrum = n.find("GRAPH_SPC") != std::string::npos;
    const int win = ui::LoadPanel(parent, spectrum ? kSpectrumFile : kChartFile, spectrum ? 1 : 2);
    if (win < 0) return win;
    int capacity = kWindowCapacity;
    int graph = 0;
    for (int c : ui::ctrlIds(win)) {
        std::string cn;
        ui::GetCtrlAttribute(win, c, ui::Attr::ConstantName, cn);
        if (cn == "GRAPH1") {
            graph = c;
            int left = 0, top = 0, width = 0, height = 0;
            ui::GetCtrlAttribute(parent, placeholder, ui::Attr::Left, left);
            // The graph panel is laid over the placeholder, inset by 2 at the top and 4 in width
            // and height.
            ui::GetCtrlAttribute(parent, placeholder, ui::Attr::Top, top);
            ui::GetCtrlAttribute(parent, placeholder, ui::Attr::Width, width);
            ui::GetCtrlAttribute(parent, placeholder, ui::Attr::Height, height);
            ui::SetPanelAttribute(win, ui::Attr::Left, left);
            ui::SetPanelAttribute(win, ui::Attr::Top, top + 2);
            ui::SetPanelAttribute(win, ui::Attr::Width, width - 4);
            ui::SetPanelAttribute(win, ui::Attr::Height, height - 4);
            ui::SetCtrlAttribute(win, c, ui::Attr::LegendVisible, 1);
        } else if (cn.starts_with("GRAPH_ADD_FILE")) {
            ui::InstallCtrlCallback(win, c, &GraphWorking_AddFile, o);
        } else if (cn.starts_with("AUTO_SCAL")) {
            ui::InstallCtrlCallback(win, c, &GraphWorking_AutoScal, o);
        } else if (cn.starts_with("CLEAR_GRAPH")) {
            ui::InstallCtrlCallback(win, c, &GraphWorking_ClearGraph, o);
        } else if (cn.starts_with("RUN_STOP_GRAPH")) {
            ui::InstallCtrlCallback(win, c, &GraphWorking_RunGraph, o);
        } else if (cn.starts_with("TIME_GRAPH")) {
            ui::InstallCtrlCallback(win, c, &GraphWorking_TimeChange, o);
            // The window and capacity come from this control's starting value. Without the
            // control, capacity stays kWindowCapacity and the window is left unchanged.
            int t = 0;
            ui::GetCtrlVal(win, c, t);
            o->window = t * 60;
            capacity = t * kPointsPerMinute;
        }
    }
    ui::DisplayPanel(win);
    // -1 leaves the slot count to the kind: one slot for "GRAPH_N", the reply columns for a strip
    // chart, and kSpectrumPlots for a spectrum.
    GraphWorking_Init(o, win, graph, -1, capacity, capacity, n.c_str());
    return win;
}
