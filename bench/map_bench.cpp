// Loading a 1001 x 1001 scan file (1 M rows, as a long scan writes it) and
// building the irradiance map: the reader alone, the whole load and build
// (grid, axes, surfaces, colour stops, the coloured table, the cuts) against
// pandas read_csv on the same file in the same run (bench/pandas_peer.py;
// skipped when pandas is not installed), and "Add File"'s path from the file
// chosen to the map published for the front-end. The ratio of the medians is
// what counts: the target is at most 0.3 for the whole load and build.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "map/map_work.h"
#include "platform/threads.h"
#include "platform/ui.h"

namespace {

namespace ui = hlc::ui;

constexpr int kSide = 1001;

// A scan file as the scan writes it: positions in hundredths of a
// millimetre, Y fastest, a gaussian beam's readings.
class ScanFile {
public:
    ScanFile() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "hlc-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) return;
        dir_ = tmpl;
        path_ = dir_ + "/scan.csv";
        std::ofstream f(path_);
        f << kSide << "," << kSide << "\n";
        std::string text;
        for (int i = 0; i < kSide; ++i) {
            text.clear();
            for (int j = 0; j < kSide; ++j) {
                const double dx = (i - 500) / 150.0, dy = (j - 480) / 180.0;
                const int value = static_cast<int>(4000 * std::exp(-(dx * dx + dy * dy)));
                text += std::to_string(i * 5) + "," + std::to_string(j * 5) + "," +
                        std::to_string(value) + "\n";
            }
            f << text;
        }
        if (!f) path_.clear();
    }
    ~ScanFile() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string dir_, path_;
};

const ScanFile& scanFile() {
    static ScanFile f;
    return f;
}

// The map panel in the panel model, bound as the program binds it.
int mapPanel() {
    static int panel = [] {
        hlc::platform::markMainThread();
        ui::setPanelsDirectory(HLC_PANELS_DIR);
        Graph3D_INIT_POINTERS();
        const int p = ui::LoadPanel(0, "Graph3DUI.uir", 1);
        if (p > 0) Graph3D_Init(&Grpah3DWorking, p);
        return p;
    }();
    return panel;
}

// The process's CPU time: on a shared machine the wall time counts the waits
// for a core, which the peer's figure may or may not have met.
double cpuNow() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double readOnce() {
    hlc::map::ScanGrid grid;
    const auto start = std::chrono::steady_clock::now();
    hlc::map::readScanFile(scanFile().path().c_str(), 100, grid, nullptr);
    return seconds(start);
}

double loadAndBuildOnce(double* cpu = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    const double startCpu = cpuNow();
    Graph3D_ReadFile(&Grpah3DWorking, scanFile().path().c_str());
    if (cpu) *cpu = cpuNow() - startCpu;
    return seconds(start);
}

bool ready(benchmark::State& state) {
    if (scanFile().path().empty()) {
        state.SkipWithError("the scan file could not be written");
        return false;
    }
    if (mapPanel() <= 0) {
        state.SkipWithError("the map panel could not be loaded");
        return false;
    }
    return true;
}

void BM_ReadScanFile(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) readOnce();
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ReadScanFile)->Unit(benchmark::kMillisecond);

void BM_LoadAndBuildMap(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) loadAndBuildOnce();
    state.counters["nX"] = Grpah3DWorking.nX;
    state.counters["nY"] = Grpah3DWorking.nY;
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_LoadAndBuildMap)->Unit(benchmark::kMillisecond);

// "Add File"'s load: from the file chosen to the map published, the main
// thread free meanwhile.
void BM_FileChosenToMapPublished(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) {
        hlc::map::loadInBackground(&Grpah3DWorking, scanFile().path());
        hlc::map::waitForLoad(-1);
    }
}
BENCHMARK(BM_FileChosenToMapPublished)->Unit(benchmark::kMillisecond);

// pandas on the same file, timed inside its own process; ours as the median
// of the same number of rounds.
bool pandasSeconds(benchmark::State& state, int rounds, long& rows, double& secondsOut,
                   double& cpuOut) {
    std::vector<std::string> pythons;
    if (const char* p = std::getenv("HLC_PYTHON")) pythons.push_back(p);
    pythons.push_back("python3");
    pythons.push_back("/usr/bin/python3");
    bool missing = false;
    for (const std::string& python : pythons) {
        const std::string command = python + " " HLC_BENCH_DIR "/pandas_peer.py " +
                                    scanFile().path() + " " + std::to_string(rounds) + " 3 2>&1";
        FILE* peer = ::popen(command.c_str(), "r");
        if (peer == nullptr) continue;
        char out[256] = {};
        const bool got = std::fgets(out, sizeof out, peer) != nullptr;
        const int status = ::pclose(peer);
        if (got && status == 0 &&
            std::sscanf(out, "rows=%ld seconds=%lf cpu=%lf", &rows, &secondsOut, &cpuOut) == 3)
            return true;
        missing = missing || (got && std::string(out).find("pandas is missing") == 0);
    }
    state.SkipWithError(missing ? "pandas is missing (python3-pandas)" : "the pandas peer failed");
    return false;
}

void BM_LoadAndBuildAgainstPandas(benchmark::State& state) {
    if (!ready(state)) return;
    constexpr int kRounds = 5;
    for (auto _ : state) {
        long rows = 0;
        double pandas = 0, pandasCpu = 0;
        if (!pandasSeconds(state, kRounds, rows, pandas, pandasCpu)) return;
        std::vector<double> read, build, buildCpu;
        for (int i = 0; i < kRounds; ++i) {
            read.push_back(readOnce());
            double cpu = 0;
            build.push_back(loadAndBuildOnce(&cpu));
            buildCpu.push_back(cpu);
        }
        if (static_cast<long>(Grpah3DWorking.nX) * Grpah3DWorking.nY != rows) {
            state.SkipWithError("the map and pandas read different row counts");
            return;
        }
        state.counters["pandas_ms"] = pandas * 1e3;
        state.counters["read_ms"] = median(read) * 1e3;
        state.counters["build_ms"] = median(build) * 1e3;
        state.counters["read_ratio"] = median(read) / pandas;
        state.counters["ratio"] = median(build) / pandas;
        state.counters["pandas_cpu_ms"] = pandasCpu * 1e3;
        state.counters["build_cpu_ms"] = median(buildCpu) * 1e3;
        state.counters["cpu_ratio"] = median(buildCpu) / pandasCpu;
    }
}
BENCHMARK(BM_LoadAndBuildAgainstPandas)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
