// Reading a point list of 1 M points (the size of a long spectrum series):
// the program's reader alone, and against pandas read_csv on the same file in
// one run (bench/pandas_peer.py; skipped when pandas is not installed). The
// ratio of the medians is what counts: the target is at most 0.2.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "logging/point_files.h"

namespace {

constexpr int kPoints = 1000000;

// A list as the program writes it, made once per run.
class ListFile {
public:
    ListFile() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "hlc-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) return;
        dir_ = tmpl;
        path_ = dir_ + "/points.csv";
        std::vector<double> x(kPoints), y(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            x[i] = 200.0 + i * 0.001;
            y[i] = (i % 4096) * 1.25;
        }
        if (hlc::logging::LogFile_OpenWriteDouble(nullptr, x.data(), y.data(), kPoints,
                                                  path_.c_str(), 0, 0) != 1)
            path_.clear();
    }
    ~ListFile() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string dir_, path_;
};

const ListFile& listFile() {
    static ListFile f;
    return f;
}

double readOnce(int* count) {
    std::vector<double> x, y;
    const auto start = std::chrono::steady_clock::now();
    hlc::common::LogFile_ReadBufToDouble(nullptr, listFile().path().c_str(), x, y, count, 0, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_ReadPointList(benchmark::State& state) {
    if (listFile().path().empty()) {
        state.SkipWithError("the list could not be written");
        return;
    }
    int count = 0;
    for (auto _ : state) readOnce(&count);
    state.counters["points"] = count;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_ReadPointList)->Unit(benchmark::kMillisecond);

// The file read whole and parsed in memory, as the reader did before it read
// line by line: the cost of reading in pieces, in the same run.
double readWholeOnce(int* count) {
    std::vector<double> x, y;
    const auto start = std::chrono::steady_clock::now();
    std::ifstream f(listFile().path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    hlc::common::readPointList(text.data(), text.size(), x, y, count, 0, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReadPointListWhole(benchmark::State& state) {
    if (listFile().path().empty()) {
        state.SkipWithError("the list could not be written");
        return;
    }
    int count = 0;
    for (auto _ : state) readWholeOnce(&count);
    state.counters["points"] = count;
}
BENCHMARK(BM_ReadPointListWhole)->Unit(benchmark::kMillisecond);

void BM_ReadPointListAgainstPandas(benchmark::State& state) {
    if (listFile().path().empty()) {
        state.SkipWithError("the list could not be written");
        return;
    }
    constexpr int kRounds = 5;
    // The Python that has pandas: HLC_PYTHON, else the one on the PATH, else
    // the system's (a Debian package installs it there).
    std::vector<std::string> pythons;
    if (const char* p = std::getenv("HLC_PYTHON")) pythons.push_back(p);
    pythons.push_back("python3");
    pythons.push_back("/usr/bin/python3");
    for (auto _ : state) {
        long rows = 0;
        double pandasSeconds = 0;
        bool ran = false, missing = false;
        for (const std::string& python : pythons) {
            const std::string command = python + " " HLC_BENCH_DIR "/pandas_peer.py " +
                                        listFile().path() + " " + std::to_string(kRounds) + " 2>&1";
            FILE* peer = ::popen(command.c_str(), "r");
            if (peer == nullptr) continue;
            char out[256] = {};
            const bool got = std::fgets(out, sizeof out, peer) != nullptr;
            const int status = ::pclose(peer);
            if (got && status == 0 &&
                std::sscanf(out, "rows=%ld seconds=%lf", &rows, &pandasSeconds) == 2) {
                ran = true;
                break;
            }
            missing = missing || (got && std::string(out).find("pandas is missing") == 0);
        }
        if (!ran) {
            state.SkipWithError(missing ? "pandas is missing (python3-pandas)"
                                        : "the pandas peer failed");
            return;
        }
        std::vector<double> ours, whole;
        int count = 0;
        for (int i = 0; i < kRounds; ++i) {
            ours.push_back(readOnce(&count));
            whole.push_back(readWholeOnce(&count));
        }
        if (count != rows) {
            state.SkipWithError("the two readers read different row counts");
            return;
        }
        state.counters["ours_ms"] = median(ours) * 1e3;
        state.counters["pandas_ms"] = pandasSeconds * 1e3;
        state.counters["ratio"] = median(ours) / pandasSeconds;
        state.counters["whole_ms"] = median(whole) * 1e3;
        state.counters["whole_ratio"] = median(whole) / pandasSeconds;
    }
}
BENCHMARK(BM_ReadPointListAgainstPandas)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
