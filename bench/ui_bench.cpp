// How fast the panel model takes values from worker threads and how long a
// panel file takes to load: the reply thread sets controls at line rate.
#include <benchmark/benchmark.h>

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
