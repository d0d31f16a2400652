// How fast the panel model takes values from worker threads and how long a
// panel file takes to load: the reply thread sets controls at line rate.
// Graphs: a reading appended to a strip chart, a snapshot of a big graph.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/ui.h"

using namespace hlc::ui;

namespace {

void BM_SetNumeric(benchmark::State& state) {
    resetModel();
    int p = NewPanel(0, "b", 0, 0, 100, 100);
    int c = NewCtrl(p, CtrlKind::Numeric, "", 0, 0, DataType::Int);
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(SetCtrlVal(p, c, ++i));
    resetModel();
}
BENCHMARK(BM_SetNumeric)->Threads(1)->Threads(4);

void BM_SetText(benchmark::State& state) {
    resetModel();
    int p = NewPanel(0, "b", 0, 0, 100, 100);
    int c = NewCtrl(p, CtrlKind::String, "", 0, 0);
    const std::string text = "D:00012,00034,00056,00078,00090";
    for (auto _ : state) benchmark::DoNotOptimize(SetCtrlVal(p, c, text));
    resetModel();
}
BENCHMARK(BM_SetText);

// A strip chart's reading: one point appended to each of 3 plots. The
// chunks merge as they grow, so the cost per point stays near constant.
void BM_AppendReading(benchmark::State& state) {
    resetModel();
    int p = NewPanel(0, "b", 0, 0, 100, 100);
    int g = NewCtrl(p, CtrlKind::Graph, "", 0, 0);
    int plots[3];
    for (int& plot : plots) plot = PlotY(p, g, nullptr, 0, 0);
    double t = 0;
    for (auto _ : state) {
        t += 1;
        for (int plot : plots) appendPlotPoints(p, g, plot, &t, &t, 1);
    }
    state.SetItemsProcessed(state.iterations());
    resetModel();
}
BENCHMARK(BM_AppendReading);

// A snapshot of a graph holding a million points: pointers, not points.
void BM_SnapshotBigGraph(benchmark::State& state) {
    resetModel();
    int p = NewPanel(0, "b", 0, 0, 100, 100);
    int g = NewCtrl(p, CtrlKind::Graph, "", 0, 0);
    std::vector<double> y(1'000'000, 1.0);
    PlotY(p, g, y.data(), y.size(), 0);
    for (auto _ : state) {
        CtrlSnapshot s;
        benchmark::DoNotOptimize(snapshotCtrl(p, g, s));
    }
    resetModel();
}
BENCHMARK(BM_SnapshotBigGraph);

void BM_LoadPanel(benchmark::State& state) {
    setPanelsDirectory(HLC_PANELS_SOURCE_DIR);
    for (auto _ : state) {
        int p = LoadPanel(0, "GetProduct.uir", 1);
        if (p < 0) state.SkipWithError(lastError().c_str());
        DiscardPanel(p);
    }
}
BENCHMARK(BM_LoadPanel);

}  // namespace
