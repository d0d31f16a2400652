// The device link at full line rate and at rest: how many reply lines per
// second the reader cuts and stores while the simulated controller floods,
// and how much of a core the idle reader costs with its 5 ms poll.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <thread>

#include "common/config.h"
#include "link/cyclic_buf.h"
#include "link/port_list.h"
#include "link/port_work.h"
#include "sim/pty_simulator.h"

namespace {

using hlc::sim::FaultMode;

// A configuration folder whose "PORTS" section names the simulator.
class Setup {
public:
    explicit Setup(FaultMode mode) : sim_(hlc::sim::SimOptions{{4, 5, 1, "1.0"}, mode}) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "hlc-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) return;
        dir_ = tmpl;
        hlc::app::setConfigDirectory(dir_);
        hlc::link::setDeviceRoots({dir_ + "/none", dir_ + "/none"});
        if (!sim_.start(nullptr)) return;
        hlc::app::writeConfigString(hlc::link::kPortsSection, "COM1", sim_.path());
        CYCLICK_BUF_INIT_POINTERS();
        PortWork_INIT_POINTERS();
        ok_ = PortWork_Init(&PortWork, 1) == 1;
    }
    ~Setup() {
        PortWork_Close(&PortWork);
        sim_.stop();
        hlc::app::setConfigDirectory("");
        hlc::link::setDeviceRoots({});
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    bool ok() const { return ok_; }

private:
    hlc::sim::PtySimulator sim_;
    std::string dir_;
    bool ok_ = false;
};

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Lines taken from the ring as fast as the reader stores them.
void BM_FloodThroughReaderAndRing(benchmark::State& state) {
    Setup setup(FaultMode::Flood);
    if (!setup.ok()) {
        state.SkipWithError("no simulator terminal");
        return;
    }
    char line[hlc::link::kReplyLineBufferSize];
    const int batch = static_cast<int>(state.range(0));
    std::int64_t lines = 0;
    for (auto _ : state) {
        for (int got = 0; got < batch;) {
            int n = CYCLIC_Read(&BufWork, line, sizeof line);
            if (n > 0) {
                ++got;
                benchmark::DoNotOptimize(line[0]);
            } else {
                std::this_thread::yield();
            }
        }
        lines += batch;
    }
    state.SetItemsProcessed(lines);
}
BENCHMARK(BM_FloodThroughReaderAndRing)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The whole process's processor time while the port is open and nothing
// arrives: the reader's idle poll (the silent simulator sleeps in poll too).
void BM_IdleReaderCpu(benchmark::State& state) {
    Setup setup(FaultMode::Silent);
    if (!setup.ok()) {
        state.SkipWithError("no simulator terminal");
        return;
    }
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        cpu += processCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["cpu_percent_of_a_core"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
}
BENCHMARK(BM_IdleReaderCpu)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
