// Readings through the strip chart (GraphWorking_AddPoints) with 3 plots and
// a 10-minute window, on the panel model alone: the cost of one reading while
// the window fills and once it slides (each reading then drops the oldest
// points from the plots and appends the new one), at 20 and at 1,000
// readings a second of stamped time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "graphs/graph_work.h"
#include "platform/clock.h"
#include "platform/ui.h"

using namespace hlc;

namespace {

struct Chart {
    GraphWorking g;
    double now = 1000;
    Chart() {
        ui::resetModel();
        const int p = ui::NewPanel(0, "b", 0, 0, 100, 100);
        const int c = ui::NewCtrl(p, ui::CtrlKind::Graph, "", 0, 0);
        GraphWorkingInitPointer(&g);
        // 10 minutes: window 600 s, 120 points a minute.
        GraphWorking_Init(&g, p, c, -1, 1200, 1200, "GRAPHUI_0_1_2");
        g.window = 600;
        g.running = 1;
        hlc::platform::clock::install({.steady = [this] { return now; }});
    }
    ~Chart() {
        hlc::platform::clock::install({});
        ui::resetModel();
    }
};

std::string line(int i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "D%05d,%05d,%05d,\r", i % 4096, 250 + i % 7, i % 100);
    return buf;
}

// state.range(0): readings per second of stamped time; state.range(1): 1 to
// measure with the buffers full (the window slides).
void BM_StripChartReading(benchmark::State& state) {
    Chart chart;
    const double step = 1.0 / static_cast<double>(state.range(0));
    int i = 0;
    const auto add = [&] {
        const std::string s = line(i++);
        chart.now += step;
        GraphWorking_AddPoints(&chart.g, s.c_str(), static_cast<int>(s.size()));
    };
    if (state.range(1))
        for (int n = 0; n < 2000; ++n) add();
    for (auto _ : state) add();
    state.counters["readings/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The share of one core that this many readings a second costs.
    state.counters["core%@rate"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / (100.0 * static_cast<double>(state.range(0))),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StripChartReading)
    ->ArgNames({"rate", "full"})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Args({1000, 0})
    ->Args({1000, 1});

}  // namespace
