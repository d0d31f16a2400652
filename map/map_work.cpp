#include "map/map_work.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>

#include "common/point_files.h"
#include "engine/handover.h"
#include "logging/log_file.h"
#include "map/colour_map.h"
#include "map/geometry.h"
#include "map/map_export.h"
#include "platform/colour_scale.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/ui_graph3d.h"
#include "platform/worker.h"

Graph3DWork Grpah3DWorking;

namespace ui = hlc::ui;
namespace g3d = hlc::ui::g3d;

namespace {

constexpr int kCutColour = 10;  // the cut graphs' plot colour code
constexpr double kMaxYCutAngle = 85;
constexpr int kMinYCutPoints = 3;

int ctrl(const Graph3DWork* o, const char* name) {
    return o->panel > 0 ? ui::ctrlFromName(o->panel, name) : 0;
}

double readDouble(const Graph3DWork* o, const char* name, double fallback) {
    const int c = ctrl(o, name);
    double v = fallback;
    if (c <= 0 || ui::GetCtrlVal(o->panel, c, v) < 0) return fallback;
    return v;
}

void setDouble(const Graph3DWork* o, const char* name, double value) {
    const int c = ctrl(o, name);
    if (c > 0) ui::SetCtrlVal(o->panel, c, value);
}

std::string format2(const char* fmt, double a, double b) {
    char text[96];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

// Status of the last failed component call, reported once until a call
// succeeds again.
int reportedStatus = 0;

// 0, or the status after telling the user once.
int componentCall(int status) {
    if (status >= 0) {
        reportedStatus = 0;
        return 0;
    }
    if (status != reportedStatus) {
        reportedStatus = status;
        ui::MessagePopup("ActiveX Error",
                         "Error code " + std::to_string(status) + ": " + g3d::statusText(status));
    }
    return status;
}

// Plot 1 holds the map; 2 and 3 the cut curves. Plots are added when missing.
int ensurePlots(int panel, int control, int count) {
    if (panel <= 0 || control <= 0) return 0;
    int have = 0;
    if (const int r = g3d::getPlotCount(panel, control, have); r < 0) return r;
    for (int n = have; n < count; ++n) {
        const int r = g3d::addPlot(panel, control, n == 0 ? "Map" : (n == 1 ? "Cut Y" : "Cut X"));
        if (r < 0) return r;
    }
    return 0;
}

// Graph3D_PaintGraph2: the surface into plot 1 of both graphs.
int paintSurface(Graph3DWork* o) {
    auto surface = g3d::makeSurface(o->xAxis, o->yAxis, o->grid);
    if (!surface) return componentCall(g3d::kBadData);
    for (const int c : {o->mainGraph, o->secondGraph}) {
        if (c <= 0) continue;
        if (const int r = componentCall(ensurePlots(o->panel, c, 3)); r < 0) return r;
        g3d::Edit e(o->panel, c);
        e.drawSurface(1, surface).setColourMapStyle(1, g3d::kColourMapStops);
        if (const int r = componentCall(e.commit()); r < 0) return r;
    }
    return 0;
}

// PaintCurve: a cut as a 3D curve in both graphs.
void paintCurve(Graph3DWork* o, int plot, const std::vector<float>& x, const std::vector<float>& y,
                const std::vector<float>& z) {
    for (const int c : {o->mainGraph, o->secondGraph}) {
        if (c <= 0) continue;
        if (componentCall(ensurePlots(o->panel, c, 3)) < 0) return;
        componentCall(g3d::drawCurve(o->panel, c, plot, x.data(), y.data(), z.data(),
                                     static_cast<int>(x.size())));
    }
}

// GraphWorking_AddXYArrayFloat: the cut graph's plot replaced by x against y.
void plotCut(const Graph3DWork* o, int graph, const std::vector<float>& x,
             const std::vector<float>& y, const std::string& label) {
    if (o->panel <= 0 || graph <= 0) return;
    ui::DeleteGraphPlot(o->panel, graph, ui::VAL_ALL_PLOTS);
    std::vector<double> dx(x.begin(), x.end()), dy(y.begin(), y.end());
    if (!dx.empty()) ui::PlotXY(o->panel, graph, dx.data(), dy.data(), dx.size(), kCutColour);
    ui::SetCtrlAttribute(o->panel, graph, ui::Attr::Label, label);
}

std::string cutYLabel(double y0, double angle) {
    return format2("Constant Y=%.2f(mm) Angle=%.2f", static_cast<float>(y0),
                   static_cast<float>(angle));
}
std::string cutXLabel(double x0, double angle) {
    return format2("Constant X=%.2f(mm) Angle=%.2f", static_cast<float>(x0),
                   static_cast<float>(angle));
}

// Why a map with one position along an axis gets no cut that searches it.
void sayNoCut(const Graph3DWork* o, int graph, const char* axis) {
    if (o->panel <= 0 || graph <= 0) return;
    ui::DeleteGraphPlot(o->panel, graph, ui::VAL_ALL_PLOTS);
    ui::SetCtrlAttribute(o->panel, graph, ui::Attr::Label,
                         std::string("No cut: one position along ") + axis);
}

int cutsThroughMaximum(Graph3DWork* o) {
    float maxV = 0, minV = 0;
    int a = 0, b = 0, minRow = 0, minCol = 0;
    FloatMaxMin2D(o->grid.data(), o->nX, o->nY, &maxV, &a, &b, &minV, &minRow, &minCol);
    const float y0 = o->yAxis[static_cast<std::size_t>(b)];
    const float x0 = o->xAxis[static_cast<std::size_t>(a)];
    setDouble(o, "GR3D_CONSTY", y0);
    setDouble(o, "GR3D_CONSTX", x0);
    {
        std::vector<float> ys(static_cast<std::size_t>(o->nX), y0), z;
        for (int i = 0; i < o->nX; ++i)
            z.push_back(o->grid[static_cast<std::size_t>(i) * o->nY + b]);
        plotCut(o, o->yCutGraph, o->xAxis, z, cutYLabel(y0, 0));
        paintCurve(o, 2, o->xAxis, ys, z);
    }
    {
        std::vector<float> xs(static_cast<std::size_t>(o->nY), x0), z;
        const auto row = o->grid.begin() + static_cast<std::ptrdiff_t>(a) * o->nY;
        z.assign(row, row + o->nY);
        plotCut(o, o->xCutGraph, o->yAxis, z, cutXLabel(x0, 0));
        paintCurve(o, 3, xs, o->yAxis, z);
    }
    return 1;
}

// The points of the line `across` = c0 + tan(angle) × along over the grid,
// interpolated between the two grid lines of `acrossAxis` that hold each.
// `value(i, k)` is the grid value at along index i and across index k.
template <typename Value>
void walkLine(const std::vector<float>& along, const std::vector<float>& acrossAxis, double angle,
              float c0, Value value, std::vector<float>& keptAlong, std::vector<float>& keptAcross,
              std::vector<float>& keptZ) {
    const int n = static_cast<int>(along.size());
    const int m = static_cast<int>(acrossAxis.size());
    std::vector<float> line(static_cast<std::size_t>(n));
    GetCurveAngle(angle, along.data(), line.data(), n, c0);
    int hint = 1;
    for (int i = 0; i < n; ++i) {
        const float l = line[static_cast<std::size_t>(i)];
        if (l < acrossAxis.front() || l > acrossAxis.back()) continue;
        const int k = FindUpBetween(acrossAxis.data(), l, m, hint);
        hint = k;
        if (k < 0) continue;
        float z = 0;
        if (k == 0) {
            z = value(i, 0);
        } else {
            LinearIntOneDem(acrossAxis[static_cast<std::size_t>(k - 1)], value(i, k - 1),
                            acrossAxis[static_cast<std::size_t>(k)], value(i, k), l, &z);
        }
        keptAlong.push_back(along[static_cast<std::size_t>(i)]);
        keptAcross.push_back(l);
        keptZ.push_back(z);
    }
}

int cutsAlongLines(Graph3DWork* o) {
    const float y0 = static_cast<float>(readDouble(o, "GR3D_CONSTY", 0));
    if (y0 < o->yAxis.front() || y0 > o->yAxis.back()) return -1;
    const double angleY = readDouble(o, "GR3D_ANGLEY", 0);
    if (angleY > kMaxYCutAngle) return -1;
    int result = 1;
    if (o->nY < 2) {
        sayNoCut(o, o->yCutGraph, "Y");
        result = -1;
    } else {
        std::vector<float> xs, ys, z;
        const int nY = o->nY;
        walkLine(
            o->xAxis, o->yAxis, angleY, y0,
            [&](int i, int k) { return o->grid[static_cast<std::size_t>(i) * nY + k]; }, xs, ys, z);
        if (static_cast<int>(xs.size()) < kMinYCutPoints) {
            ui::MessagePopup("Incorrect angle", "Angle to big");
        } else {
            plotCut(o, o->yCutGraph, xs, z, cutYLabel(y0, angleY));
            paintCurve(o, 2, xs, ys, z);
        }
    }
    const float x0 = static_cast<float>(readDouble(o, "GR3D_CONSTX", 0));
    if (x0 < o->xAxis.front() || x0 > o->xAxis.back()) return -1;
    const double angleX = readDouble(o, "GR3D_ANGLEX", 0);
    if (o->nX < 2) {
        sayNoCut(o, o->xCutGraph, "X");
        return -1;
    }
    std::vector<float> ys, xs, z;
    const int nY = o->nY;
    walkLine(
        o->yAxis, o->xAxis, angleX, x0,
        [&](int j, int k) { return o->grid[static_cast<std::size_t>(k) * nY + j]; }, ys, xs, z);
    plotCut(o, o->xCutGraph, ys, z, cutXLabel(x0, angleX));
    paintCurve(o, 3, xs, ys, z);
    return result;
}

// The panel's title, as the file name.
void setTitle(const Graph3DWork* o, const char* fileName) {
    if (o->panel > 0) ui::SetPanelAttribute(o->panel, ui::Attr::Title, std::string(fileName));
}

void showTable(Graph3DWork* o, bool shown) {
    o->tableShown = shown ? 1 : 0;
    if (o->panel <= 0) return;
    if (o->tableCtrl > 0) ui::SetCtrlAttribute(o->panel, o->tableCtrl, ui::Attr::Visible, shown);
    if (o->secondGraph > 0)
        ui::SetCtrlAttribute(o->panel, o->secondGraph, ui::Attr::Visible, !shown);
}

// The last scan's set-up in the panel, the second graph in place of the table.
void showSetUp(Graph3DWork* o) {
    std::lock_guard<std::recursive_mutex> g(o->lock);
    if (o->panel > 0) {
        const struct {
            const char* name;
            double value;
            bool whole;
        } fields[] = {{"GR3D_SIZEX", static_cast<double>(o->setUp.sizeX), true},
                      {"GR3D_SIZEY", static_cast<double>(o->setUp.sizeY), true},
                      {"GR3D_STEPX", o->setUp.stepX, false},
                      {"GR3D_STEPY", o->setUp.stepY, false}};
        for (const auto& f : fields) {
            const int c = ctrl(o, f.name);
            if (c <= 0) continue;
            if (f.whole)
                ui::SetCtrlVal(o->panel, c, static_cast<int>(f.value));
            else
                ui::SetCtrlVal(o->panel, c, f.value);
        }
    }
    o->scaleToZero = 0;
    showTable(o, false);
}

int loadFile(Graph3DWork* o, const char* fileName);

// The scan's set-up shown and the first picked file loaded and drawn: 1, 0
// when none is picked, -1 when it could not be read. The caller holds the
// lock.
int loadPicked(Graph3DWork* o) {
    showSetUp(o);
    const std::vector<std::string> picked = hlc::logging::LogWork.picked.names();
    if (picked.empty()) return 0;
    const std::string first = picked.front();
    return loadFile(o, first.c_str());
}

float gridMaximum(const Graph3DWork* o) {
    return o->grid.empty() ? 0.0f : *std::max_element(o->grid.begin(), o->grid.end());
}

// What a normalisation does to the map in memory once the file is (re)read:
// divides by the maximum (1) or by maximum / power (2, 3). The caller holds
// the lock and repaints.
void divideGrid(Graph3DWork* o, char variant, float power) {
    const float maximum = gridMaximum(o);
    float d = maximum;
    int normalisation = 1;
    if (variant == '2' || variant == '3') {
        normalisation = 2;
        o->powerDensity = power;
        d = maximum / power;
        if (variant == '3') o->noInterpolation = 1;
    }
    o->normalisation = normalisation;
    for (float& v : o->grid) v = static_cast<float>(static_cast<double>(v) / d);
}

// The normalisation commands; -1 as the menu expects. The power is asked for
// here, on the main thread; reading the file again (a normalised map is
// reloaded first, so normalisations never accumulate), dividing and drawing
// run on the map's loader thread.
int normalise(Graph3DWork* o, char variant) {
    const std::vector<std::string> picked = hlc::logging::LogWork.picked.names();
    if (picked.empty()) return -1;
    hlc::map::MapJob job;
    job.file = picked.front();
    job.reload = hlc::map::MapJob::Reload::IfNormalised;
    job.showSetUp = true;  // a reload shows the set-up, as every load of the picked file
    job.divide = variant;
    if (variant == '2' || variant == '3') {
        std::string reply;
        // A cancelled or refused prompt divides nothing: a normalised map is
        // still shown as reloaded.
        if (ui::PromptPopup("Power", "Irradiance at center [mW/cm2]", reply, 20) <= 0) {
            job.divide = 0;
        } else {
            const float p = static_cast<float>(std::atof(reply.c_str()));
            // A reply that is no positive number would divide by an infinite
            // or negative divisor.
            if (!std::isfinite(p) || p <= 0) {
                ui::MessagePopup("Incorrect power", "Irradiance must be a positive number");
                job.divide = 0;
            }
            job.power = p;
        }
    }
    hlc::map::queueMapJob(o, std::move(job));
    return -1;
}

Graph3DWork* objectOf(void* data) {
    return data ? static_cast<Graph3DWork*>(data) : &Grpah3DWorking;
}

// "Add File": several scan files picked, the first one shown. A large file
// takes a while: it is read off the main thread.
int addFileCB(int, int, int event, void* data, int, int) {
    if (event != ui::EVENT_COMMIT) return 0;
    if (hlc::map::loadRunning()) return 0;
    if (hlc::logging::LogFile_OpenMUltipleFiles(&hlc::logging::LogWork, hlc::logging::kScanKind) <=
        0)
        return 0;
    Graph3DWork* o = objectOf(data);
    showSetUp(o);
    const std::vector<std::string> picked = hlc::logging::LogWork.picked.names();
    if (!picked.empty()) hlc::map::loadInBackground(o, picked.front());
    return 0;
}

hlc::platform::Worker& loadWorker() {
    static hlc::platform::NeverDestroyed<hlc::platform::Worker> worker;
    return *worker;
}

constexpr int kProgressPercentStep = 5;  // the title changes at most every 5 %
constexpr int kCloseJoinMs = 5000;

// "Plot Style": only the main graph's surface changes style.
int changeStyleCB(int panel, int control, int event, void* data, int, int) {
    if (event != ui::EVENT_COMMIT) return 0;
    Graph3DWork* o = objectOf(data);
    int style = 0;
    if (ui::GetCtrlVal(panel, control, style) < 0 || style < 1 || style > 9) return 0;
    std::lock_guard<std::recursive_mutex> g(o->lock);
    if (o->mainGraph > 0 && ensurePlots(o->panel, o->mainGraph, 1) >= 0)
        g3d::setStyle(o->panel, o->mainGraph, 1, style);
    return 0;
}

// "Change Const": the cuts along the entered lines.
int setXYFixCB(int, int, int event, void* data, int, int) {
    if (event == ui::EVENT_COMMIT) GetPointsToPaint(objectOf(data), 1);
    return 0;
}

// "ShowProjection": the map seen from above with contour labels, or the
// default view. Switching it off leaves the labels on.
int projectionsOnlyCB(int panel, int control, int event, void* data, int, int) {
    if (event != ui::EVENT_COMMIT) return 0;
    Graph3DWork* o = objectOf(data);
    int v = 0;
    ui::GetCtrlVal(panel, control, v);
    std::lock_guard<std::recursive_mutex> g(o->lock);
    if (o->mainGraph <= 0 || ensurePlots(o->panel, o->mainGraph, 1) < 0) return 0;
    g3d::Edit e(o->panel, o->mainGraph);
    e.setProjectionXY(1, v == 1).setProjectionsOnly(1, v == 1);
    if (v != 0)
        e.setView(0, 90);
    else
        e.setView(45, 45);
    if (v == 1) e.setContourLabels(1, true);
    e.commit();
    return 0;
}

// "Invert X" / "InvertY": the main graph's axis only.
int invertXYCB(int panel, int control, int event, void* data, int, int) {
    if (event != ui::EVENT_COMMIT) return 0;
    Graph3DWork* o = objectOf(data);
    int v = 0;
    ui::GetCtrlVal(panel, control, v);
    std::string name;
    ui::GetCtrlAttribute(panel, control, ui::Attr::ConstantName, name);
    std::lock_guard<std::recursive_mutex> g(o->lock);
    if (o->mainGraph > 0)
        g3d::setAxisInverted(o->panel, o->mainGraph,
                             !name.empty() && name.back() == 'X' ? g3d::kAxisX : g3d::kAxisY,
                             v != 0);
    return 0;
}

// "Clear Chart": both 3D graphs emptied; the map, table and cut graphs stay.
int clearEventCB(int, int, int event, void* data, int, int) {
    if (event != ui::EVENT_COMMIT) return 0;
    Graph3DWork* o = objectOf(data);
    std::lock_guard<std::recursive_mutex> g(o->lock);
    for (const int c : {o->mainGraph, o->secondGraph})
        if (c > 0) g3d::clearData(o->panel, c);
    return 0;
}

// "Change Background": both cut graphs black when the X cut graph was white,
// else white.
void changeBackground(Graph3DWork* o) {
    if (o->panel <= 0 || o->xCutGraph <= 0) return;
    int colour = 0xFFFFFF;
    ui::getPlotAreaColor(o->panel, o->xCutGraph, colour);
    const int next = colour == 0xFFFFFF ? 0x000000 : 0xFFFFFF;
    for (const int c : {o->xCutGraph, o->yCutGraph})
        if (c > 0) ui::setPlotAreaColor(o->panel, c, next);
}

// "Change AutoScal": the cut graphs' axes automatic when the X cut graph's x
// axis was manual, else manual at the range shown. 1 automatic, 0 manual.
int changeAutoMode(Graph3DWork* o) {
    if (o->panel <= 0 || o->xCutGraph <= 0) return -1;
    int mode = ui::VAL_AUTOSCALE;
    double lo = 0, hi = 0;
    ui::GetAxisScalingMode(o->panel, o->xCutGraph, ui::VAL_XAXIS, mode, lo, hi);
    const int next = mode == ui::VAL_MANUAL ? ui::VAL_AUTOSCALE : ui::VAL_MANUAL;
    for (const int c : {o->xCutGraph, o->yCutGraph}) {
        if (c <= 0) continue;
        for (const int axis : {ui::VAL_XAXIS, ui::VAL_LEFT_YAXIS}) {
            ui::GetAxisScalingMode(o->panel, c, axis, mode, lo, hi);
            // A manual range needs min < max: a flat range is widened a little.
            if (next == ui::VAL_MANUAL && !(lo < hi)) {
                lo -= 0.5;
                hi = lo + 1;
            }
            ui::SetAxisScalingMode(o->panel, c, axis, next, lo, hi);
        }
    }
    return next == ui::VAL_AUTOSCALE ? 1 : 0;
}

}  // namespace

namespace hlc::map {

int readScanFile(const char* fileName, double divisor, ScanGrid& out, std::string* problem,
                 const common::ReadProgress& progress) {
    std::vector<std::vector<float>> columns;
    int rows = 0;
    std::string why;
    const int r = common::readGridFile(fileName, columns, 3, &rows, 0, 0, 1, &why, progress);
    if (r < 0 || rows < 1) {
        if (problem) *problem = why.empty() ? "no points" : why;
        return -1;
    }
    std::unique_ptr<float[]> xs, ys;
    int nX = 0, nY = 0;
    ReArrange(columns[0].data(), rows, &xs, &nX);
    ReArrange(columns[1].data(), rows, &ys, &nY);
    if (static_cast<long long>(nX) * nY > rows) {
        // A file cut short: the grid cannot fill nX × nY; keep whole X runs.
        nX = rows / std::max(nY, 1);
        if (nX < 1) {
            if (problem) *problem = "no whole row of positions";
            return -1;
        }
    }
    divisor = std::clamp(divisor, 1.0, 1e9);
    out.divisor = static_cast<float>(divisor);
    out.nX = nX;
    out.nY = nY;
    out.xAxis.assign(xs.get(), xs.get() + nX);
    out.yAxis.assign(ys.get(), ys.get() + nY);
    for (float& v : out.xAxis) v = static_cast<float>(v / divisor);
    for (float& v : out.yAxis) v = static_cast<float>(v / divisor);
    columns[2].resize(static_cast<std::size_t>(nX) * nY);
    out.grid = std::move(columns[2]);
    return 1;
}

// The grid becomes the map, nothing drawn; the caller holds the lock.
void storeScanGrid(Graph3DWork* o, ScanGrid&& grid, const std::string& fileName) {
    o->normalisation = 0;
    o->nX = grid.nX;
    o->nY = grid.nY;
    o->divisor = grid.divisor;
    o->xAxis = std::move(grid.xAxis);
    o->yAxis = std::move(grid.yAxis);
    o->grid = std::move(grid.grid);
    o->file = fileName;
    o->powerDensity = 0;
}

int showScanGrid(Graph3DWork* o, ScanGrid&& grid, const std::string& fileName) {
    if (!o || grid.nX < 1 || grid.nY < 1) return -1;
    std::lock_guard<std::recursive_mutex> g(o->lock);
    storeScanGrid(o, std::move(grid), fileName);
    PaintGraphAgain(o);
    return 1;
}

namespace {

// Jobs wait here for the loader thread, which runs them in order until none
// is left; `draining` says the thread runs (or is about to), so a job queued
// meanwhile is taken by it and never left behind.
struct QueuedJob {
    Graph3DWork* map = nullptr;
    MapJob job;
    int panel = 0, addFile = 0;  // as bound when queued
};
struct JobQueue {
    std::mutex mutex;
    std::deque<QueuedJob> jobs;
    bool draining = false;
};

JobQueue& jobQueue() {
    static platform::NeverDestroyed<JobQueue> queue;
    return *queue;
}

void dimAddFile(const QueuedJob& q, bool dimmed) {
    if (q.panel > 0 && q.addFile > 0)
        ui::SetCtrlAttribute(q.panel, q.addFile, ui::Attr::Dimmed, dimmed);
}

void runJob(const QueuedJob& q, const platform::Worker& worker) {
    Graph3DWork* o = q.map;
    const MapJob& job = q.job;
    double divisor = 100;
    bool read = job.reload == MapJob::Reload::Always;
    {
        std::lock_guard<std::recursive_mutex> g(o->lock);
        divisor = readDouble(o, "GR3D_DEVIDE", 100);
        if (job.reload == MapJob::Reload::IfNormalised) read = o->normalisation != 0;
        // A normalisation of nothing (a refused prompt on a map as loaded).
        if (!read && job.divide == 0) return;
    }
    const auto title = [&q](const std::string& text) {
        if (q.panel > 0) ui::SetPanelAttribute(q.panel, ui::Attr::Title, text);
    };
    ScanGrid grid;
    std::string problem;
    int r = 1;
    if (read) {
        if (job.showSetUp) showSetUp(o);
        title(job.file + ": reading");
        int shown = -1;
        const common::ReadProgress progress = [&](std::size_t done, std::size_t size) {
            if (worker.stopRequested()) return false;
            const int percent = size > 0 ? static_cast<int>(done * 100 / size) : 0;
            if (percent / kProgressPercentStep != shown) {
                shown = percent / kProgressPercentStep;
                title(job.file + ": reading " + std::to_string(percent) + " %");
            }
            return true;
        };
        r = readScanFile(job.file.c_str(), divisor, grid, &problem, progress);
    }
    if (r == 1) {
        title(job.file + ": drawing");
        // Stored, divided and drawn in one hold of the lock: a repaint or a
        // menu command never sees the map half loaded or not yet divided.
        std::lock_guard<std::recursive_mutex> g(o->lock);
        if (read) storeScanGrid(o, std::move(grid), job.file);
        if (job.divide != 0 && o->nX * o->nY > 0) divideGrid(o, job.divide, job.power);
        PaintGraphAgain(o);
    }
    title(job.file);
    if (r != 1 && !worker.stopRequested()) {
        HLC_WARN("map: %s not loaded: %s", job.file.c_str(), problem.c_str());
        ui::MessagePopup("Map not loaded", job.file + ": " + problem);
    }
}

void drainJobs(const platform::Worker& worker) {
    JobQueue& q = jobQueue();
    for (;;) {
        QueuedJob next;
        {
            std::lock_guard<std::mutex> g(q.mutex);
            if (q.jobs.empty() || worker.stopRequested()) {
                for (const QueuedJob& left : q.jobs) dimAddFile(left, false);
                q.jobs.clear();
                q.draining = false;
                return;
            }
            next = std::move(q.jobs.front());
            q.jobs.pop_front();
        }
        runJob(next, worker);
        // "Add File" stays dimmed while work is queued behind this job.
        std::lock_guard<std::mutex> g(q.mutex);
        if (q.jobs.empty()) dimAddFile(next, false);
    }
}

}  // namespace

bool queueMapJob(Graph3DWork* o, MapJob job) {
    if (!o) return false;
    QueuedJob entry;
    {
        std::lock_guard<std::recursive_mutex> g(o->lock);
        entry = {o, std::move(job), o->panel, ctrl(o, "GR3D_BRWSE")};
    }
    dimAddFile(entry, true);
    JobQueue& q = jobQueue();
    std::lock_guard<std::mutex> g(q.mutex);
    q.jobs.push_back(entry);
    if (q.draining) return true;
    // The thread that ended draining may still be returning from its body.
    for (int tries = 0; tries < 100; ++tries) {
        if (loadWorker().start(drainJobs)) {
            q.draining = true;
            return true;
        }
        loadWorker().join(50);
    }
    q.jobs.pop_back();
    dimAddFile(entry, false);
    return false;
}

int loadInBackground(Graph3DWork* o, const std::string& fileName) {
    if (!o || loadRunning()) return 0;
    MapJob job;
    job.file = fileName;
    return queueMapJob(o, std::move(job)) ? 1 : 0;
}

bool loadRunning() {
    JobQueue& q = jobQueue();
    std::lock_guard<std::mutex> g(q.mutex);
    return q.draining || loadWorker().running();
}

bool waitForLoad(int timeoutMs) {
    return loadWorker().join(timeoutMs);
}

}  // namespace hlc::map

namespace {

// Loads one scan file into the map and draws it: 1, or -1 when the file
// could not be read or holds no point (the previous map stays). The title
// says what is going on and becomes the file's name once all is drawn, as
// on the loader thread, so a reader of the title knows the map is whole.
// The caller holds the lock.
int loadFile(Graph3DWork* o, const char* fileName) {
    const std::string name(fileName);
    setTitle(o, (name + ": reading").c_str());
    hlc::map::ScanGrid grid;
    std::string problem;
    int r = hlc::map::readScanFile(fileName, readDouble(o, "GR3D_DEVIDE", 100), grid, &problem);
    if (r != 1) {
        HLC_WARN("map: %s not loaded: %s", fileName, problem.c_str());
        r = -1;
    } else {
        setTitle(o, (name + ": drawing").c_str());
        hlc::map::storeScanGrid(o, std::move(grid), fileName);
        PaintGraphAgain(o);
    }
    setTitle(o, fileName);
    return r;
}

}  // namespace

void Graph3D_INIT_POINTERS() {
    Graph3DWork& o = Grpah3DWorking;
    std::lock_guard<std::recursive_mutex> g(o.lock);
    o.mainGraph = o.secondGraph = o.legendGraph = o.panel = 0;
    o.tableShown = o.tableCtrl = o.noInterpolation = o.colourCount = o.scaleToZero = 0;
    o.xCutGraph = o.yCutGraph = o.minText = o.maxText = 0;
    o.xAxis.clear();
    o.yAxis.clear();
    o.grid.clear();
    o.nX = o.nY = 0;
    o.normalisation = -1;
    o.powerDensity = 0;
    o.divisor = 100;
    o.file.clear();
    o.setUp = {};
    o.LoadFromMenu = &Graph3D_LoadFromMenu;
    reportedStatus = 0;
}

int Graph3D_BindPanel(Graph3DWork* o, int panel) {
    if (!o) return 0;
    std::lock_guard<std::recursive_mutex> g(o->lock);
    if (panel == o->panel && o->mainGraph > 0) return 1;
    const int main = ui::ctrlFromName(panel, "GR3D_GRPH");
    if (main <= 0) return 0;
    o->panel = panel;
    o->mainGraph = main;
    o->secondGraph = ctrl(o, "GR3D_SRFCE");
    o->legendGraph = ctrl(o, "GR3D_BARGRPH");
    o->tableCtrl = ctrl(o, "GR3D_TBL");
    o->xCutGraph = ctrl(o, "GR3D_XFIX");
    o->yCutGraph = ctrl(o, "GR3D_YFIX");
    o->minText = ctrl(o, "GR3D_GRPH_MINZ");
    o->maxText = ctrl(o, "GR3D_GRPH_MAXZ");
    return 1;
}

int Graph3D_InitControl(Graph3DWork* o, int panel, int control) {
    if (!o || panel <= 0 || control <= 0) return 0;
    std::string name;
    if (ui::GetCtrlAttribute(panel, control, ui::Attr::ConstantName, name) < 0) return 0;
    std::lock_guard<std::recursive_mutex> g(o->lock);
    if (o->panel != panel) {
        if (ui::ctrlFromName(panel, "GR3D_GRPH") <= 0) return 0;
        Graph3D_BindPanel(o, panel);
    }
    struct Callback {
        const char* prefix;
        ui::CtrlCallbackPtr fn;
    };
    const Callback callbacks[] = {
        {"GR3D_BRWSE", &addFileCB},     {"GR3D_CNGSTYL", &changeStyleCB},
        {"GR3D_CNG_CNST", &setXYFixCB}, {"GR3D_PRJCTION", &projectionsOnlyCB},
        {"GR3D_INVERTY", &invertXYCB},  {"GR3D_INVERTX", &invertXYCB},
        {"GR3D_CLEAR", &clearEventCB},
    };
    if (name == "GR3D_GRPH" || name == "GR3D_SRFCE") {
        // Both set the main graph's X and Y axes inverted.
        g3d::Edit e(panel, o->mainGraph);
        e.setAxisInverted(g3d::kAxisX, true).setAxisInverted(g3d::kAxisY, true);
        e.commit();
        return 1;
    }
    for (const Callback& c : callbacks)
        if (name.starts_with(c.prefix)) {
            ui::InstallCtrlCallback(panel, control, c.fn, o);
            return 1;
        }
    return 1;
}

int Graph3D_Init(Graph3DWork* o, int panel) {
    if (!o || Graph3D_BindPanel(o, panel) != 1) return 0;
    for (const int control : ui::ctrlIds(panel)) Graph3D_InitControl(o, panel, control);
    return 1;
}

void Graph3D_SetScanSetUp(Graph3DWork* o, const Graph3DScanSetUp& setUp) {
    if (!o) return;
    std::lock_guard<std::recursive_mutex> g(o->lock);
    o->setUp = setUp;
}

int Graph3D_ReadCSVFileD(Graph3DWork* o) {
    if (!o) return 0;
    std::lock_guard<std::recursive_mutex> g(o->lock);
    return loadPicked(o);
}

int Graph3D_ReadFile(Graph3DWork* o, const char* fileName) {
    if (!o || !fileName) return -1;
    std::lock_guard<std::recursive_mutex> g(o->lock);
    return loadFile(o, fileName);
}

int PaintGraphAgain(Graph3DWork* o) {
    if (!o) return -1;
    std::lock_guard<std::recursive_mutex> g(o->lock);
    if (o->nX * o->nY == 0) return -1;
    if (paintSurface(o) < 0) return -1;
    // The colour map publishes the table with its values and colours in one
    // step; when it cannot be built, the table gets its values alone.
    if (Graph3D_BuildColorMap(o) < 0) Graph3D_InsertTbl(o, o->grid.data(), o->nX, o->nY);
    GetPointsToPaint(o, 0);
    return 1;
}

int GetPointsToPaint(Graph3DWork* o, int mode) {
    if (!o) return -1;
    std::lock_guard<std::recursive_mutex> g(o->lock);
    if (o->nX < 1 || o->nY < 1) return -1;
    return mode == 0 ? cutsThroughMaximum(o) : cutsAlongLines(o);
}

int Graph3D_BuildColorMap(Graph3DWork* o) {
    if (!o) return -1;
    std::lock_guard<std::recursive_mutex> g(o->lock);
    if (o->panel <= 0 || o->mainGraph <= 0 || o->nX * o->nY == 0) return -1;
    const int p = o->panel;
    if (o->legendGraph > 0) {
        if (componentCall(ensurePlots(p, o->legendGraph, 1)) < 0) return -1;
        g3d::Edit e(p, o->legendGraph);
        e.setProjectionXY(1, true).setProjectionsOnly(1, true).setView(0, 90);
        if (componentCall(e.commit()) < 0) return -1;
    }
    const int stops = hlc::map::stopCountFor(o->colourCount);
    const bool autoScale = o->scaleToZero == 0;
    // The value axis measures the data first, even with scale to zero on: a
    // grid changed in place (a normalisation) must not keep the old range.
    for (const int c : {o->mainGraph, o->secondGraph})
        if (c > 0 && componentCall(g3d::Edit(p, c).setValueAxisAutoScale(1, true).commit()) < 0)
            return -1;
    bool axisAuto = true;
    double lo = 0, hi = 0;
    if (componentCall(g3d::getValueAxis(p, o->mainGraph, 1, axisAuto, lo, hi)) < 0) return -1;
    if (lo < 0 || o->scaleToZero == 1) {
        // The maximum first: on an all-negative map a minimum of 0 would lie
        // above the old maximum and be refused.
        for (const int c : {o->mainGraph, o->secondGraph}) {
            if (c <= 0) continue;
            g3d::Edit e(p, c);
            e.setValueAxisMaximum(1, std::max(hi, 0.0)).setValueAxisMinimum(1, 0);
            if (componentCall(e.commit()) < 0) return -1;
        }
        if (componentCall(g3d::getValueAxis(p, o->mainGraph, 1, axisAuto, lo, hi)) < 0) return -1;
    }
    if (o->maxText > 0) ui::SetCtrlVal(p, o->maxText, format2("%.2f", hi, 0));
    if (o->minText > 0) ui::SetCtrlVal(p, o->minText, format2("%.2f", lo, 0));
    const bool interpolated = o->noInterpolation == 0;
    const ui::ColourScale scale = hlc::map::mapColourScale(o->colourCount, lo, hi, interpolated);
    const std::vector<double> values = scale.stopValues();
    const std::vector<int> colours = hlc::map::stopColours(stops);
    std::vector<std::uint32_t> component;
    for (const int c : colours)
        component.push_back(static_cast<std::uint32_t>(ui::toComponentColour(c)));
    for (const int c : {o->mainGraph, o->secondGraph}) {
        if (c <= 0) continue;
        g3d::Edit e(p, c);
        e.setColourMapStyle(1, g3d::kColourMapStops)
            .setColourMapAutoScale(1, autoScale)
            .setColourMapValues(1, values)
            .setColourMapColours(1, component)
            .setColourMapInterpolate(1, interpolated);
        if (componentCall(e.commit()) < 0) return -1;
    }
    if (o->legendGraph > 0 && values.size() >= 2) {
        const float x[2] = {0, 1};
        std::vector<float> y(values.begin(), values.end());
        std::vector<float> z(values.size() * 2);
        for (std::size_t k = 0; k < values.size(); ++k)
            z[k] = z[values.size() + k] = static_cast<float>(values[values.size() - 1 - k]);
        g3d::Edit e(p, o->legendGraph);
        e.drawSurface(1, x, 2, y.data(), static_cast<int>(y.size()), z.data())
            .setColourMapStyle(1, g3d::kColourMapStops)
            .setColourMapValues(1, values)
            .setColourMapColours(1, component)
            .setColourMapInterpolate(1, interpolated);
        if (componentCall(e.commit()) < 0) return -1;
    }
    // Last: a result of 1 says the table was published with its colours.
    Graph3D_CustomColorTbl(o, scale);
    return 1;
}

namespace {

// The table: the grid's values and, given a scale, their colours, published
// in one step (a reader never sees new values in old colours).
int publishMapTable(Graph3DWork* o, const float* grid, int nX, int nY,
                    const ui::ColourScale* scale) {
    if (!o || o->panel <= 0 || o->tableCtrl <= 0) return -1;
    ui::TableContent table;
    const std::size_t n =
        static_cast<std::size_t>(std::max(nX, 0)) * static_cast<std::size_t>(std::max(nY, 0));
    if (grid && nX >= 1 && nY >= 1 && n <= static_cast<std::size_t>(ui::kMaxTableCells)) {
        // Made from the grid directly: a 1001 x 1001 map's values are
        // written once, not zeroed first and copied twice (publishTable
        // checks the sizes agree).
        table.rows = nX;
        table.columns = nY;
        table.numbers.assign(grid, grid + n);
        table.kinds.assign(n, ui::CellKind::Number);
        if (scale) {
            table.backColors.resize(n);
            scale->colours(grid, n, table.backColors.data());
        }
    }
    ui::publishTable(o->panel, o->tableCtrl, std::move(table));
    return 1;
}

}  // namespace

int Graph3D_CustomColorTbl(Graph3DWork* o, const ui::ColourScale& scale) {
    if (!o) return -1;
    std::lock_guard<std::recursive_mutex> g(o->lock);
    return publishMapTable(o, o->grid.data(), o->nX, o->nY, &scale);
}

int Graph3D_InsertTbl(Graph3DWork* o, const float* grid, int nX, int nY) {
    if (!o) return -1;
    std::lock_guard<std::recursive_mutex> g(o->lock);
    return publishMapTable(o, grid, nX, nY, nullptr);
}

int Graph3D_LoadFromMenu(const char* itemName) {
    if (!itemName) return 0;
    Graph3DWork* o = &Grpah3DWorking;
    const std::string name = itemName;
    // Not under the lock: a load may finish while the file dialog is open.
    if (name.starts_with("GR3D_SAVEPIC")) return hlc::map::saveFromMenu(o, true);
    if (name.starts_with("GR3D_SAVECSV")) return hlc::map::saveFromMenu(o, false);
    std::lock_guard<std::recursive_mutex> g(o->lock);
    if (name.starts_with("GR3D_NIRMUL")) return normalise(o, name.back());
    if (name.starts_with("GR3D_ORGINAL")) {
        const std::vector<std::string> picked = hlc::logging::LogWork.picked.names();
        if (picked.empty()) return 0;
        hlc::map::MapJob job;
        job.file = picked.front();
        job.showSetUp = true;
        hlc::map::queueMapJob(o, std::move(job));
        return -1;
    }
    if (name.starts_with("GR3D_NMCOLORS")) {
        std::string reply;
        if (ui::PromptPopup("Colors", "Get Number Colors(3-7)", reply, 2) > 0)
            o->colourCount = hlc::map::colourCountFromReply(reply.c_str());
        Graph3D_BuildColorMap(o);
        return -1;
    }
    if (name.starts_with("GR3D_INTR")) {
        o->noInterpolation = !o->noInterpolation;
        Graph3D_BuildColorMap(o);
        return -1;
    }
    if (name.starts_with("GR3D_AUTOSCAL")) return changeAutoMode(o);
    if (name.starts_with("GR3D_SCALTO0")) {
        o->scaleToZero = !o->scaleToZero;
        PaintGraphAgain(o);
        return o->scaleToZero;
    }
    if (name.starts_with("GR3D_BCKGRND")) {
        changeBackground(o);
        return -1;
    }
    if (name.starts_with("GR3D_SHOWTBL")) {
        showTable(o, !o->tableShown);
        return o->tableShown;
    }
    return -1;
}

bool Graph3D_HasMenuCommand(const char* itemName) {
    if (!itemName) return false;
    const std::string name = itemName;
    for (const char* built :
         {"GR3D_NIRMUL", "GR3D_ORGINAL", "GR3D_NMCOLORS", "GR3D_INTR", "GR3D_SCALTO0",
          "GR3D_SHOWTBL", "GR3D_BCKGRND", "GR3D_AUTOSCAL", "GR3D_SAVEPIC", "GR3D_SAVECSV"})
        if (name.starts_with(built)) return true;
    return false;
}

void Graph3D_Close() {
    // A load still running would draw into a panel that is going away.
    loadWorker().requestStop();
    loadWorker().join(kCloseJoinMs);
    Graph3DWork& o = Grpah3DWorking;
    std::lock_guard<std::recursive_mutex> g(o.lock);
    o.xAxis = {};
    o.yAxis = {};
    o.grid = {};
    o.nX = o.nY = 0;
    o.mainGraph = o.secondGraph = o.legendGraph = o.panel = 0;
    o.tableCtrl = o.xCutGraph = o.yCutGraph = o.minText = o.maxText = 0;
}

int Graph3D_ShowGrid(Graph3DWork* o, const std::vector<float>& xs, const std::vector<float>& ys,
                     const std::vector<float>& grid) {
    if (!o || xs.empty() || ys.empty() || grid.size() != xs.size() * ys.size()) return -1;
    std::lock_guard<std::recursive_mutex> g(o->lock);
    const double divisor = std::clamp(readDouble(o, "GR3D_DEVIDE", 100), 1.0, 1e9);
    o->divisor = static_cast<float>(divisor);
    o->normalisation = 0;
    o->nX = static_cast<int>(xs.size());
    o->nY = static_cast<int>(ys.size());
    o->xAxis = xs;
    o->yAxis = ys;
    for (float& v : o->xAxis) v = static_cast<float>(v / divisor);
    for (float& v : o->yAxis) v = static_cast<float>(v / divisor);
    o->grid = grid;
    return PaintGraphAgain(o);
}

namespace hlc::map {

void installMap() {
    Graph3D_INIT_POINTERS();
    engine::installModuleHandOver([](engine::ModuleHandOver& h) {
        h.graph3DItself = [](int panel, const std::string&) {
            Graph3D_Init(&Grpah3DWorking, panel);
        };
        h.graph3DControl = [](int panel, int control) {
            Graph3D_InitControl(&Grpah3DWorking, panel, control);
        };
    });
}

}  // namespace hlc::map
