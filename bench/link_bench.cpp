// The device link at full line rate and at rest: how many reply lines per
// second the reader cuts and stores while the simulated controller floods;
// the same against a plain Python reader (bench/peer_reader.py) fed the same
// status lines by the same feeder in the same run; and how much of a core
// the open port costs while nothing arrives.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/config.h"
#include "link/cyclic_buf.h"
#include "link/port_list.h"
#include "link/port_work.h"
#include "sim/pty_simulator.h"
#include "sim/raw_pty.h"

namespace {

using hlc::sim::FaultMode;

// A configuration folder whose "PORTS" section names the simulator.
class Setup {
public:
    explicit Setup(FaultMode mode) : sim_(hlc::sim::SimOptions{{4, 5, 1, "1.0"}, mode}) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "hlc-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) return;
        dir_ = tmpl;
        hlc::common::setConfigDirectory(dir_);
        hlc::link::setDeviceRoots({dir_ + "/none", dir_ + "/none"});
        if (!sim_.start(nullptr)) return;
        hlc::common::writeConfigString(hlc::link::kPortsSection, "COM1", sim_.path());
        CYCLICK_BUF_INIT_POINTERS();
        PortWork_INIT_POINTERS();
        ok_ = PortWork_Init(&PortWork, 1) == 1;
    }
    ~Setup() {
        PortWork_Close(&PortWork);
        sim_.stop();
        hlc::common::setConfigDirectory("");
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

// A pseudo-terminal fed one block of status lines ("Dnnnnn,nnnnn,nnnnn\r",
// the third field counting the line within the block) over and over, as
// fast as the terminal takes it.
class Feeder {
public:
    static constexpr int kBlockLines = 3000;
    Feeder() {
        for (int i = 0; i < kBlockLines; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "D%05d,%05d,%05d\r", i % 7, 200 + i % 50, i);
            block_ += line;
        }
    }
    ~Feeder() { stop(); }
    bool ok() const { return pty_.ok(); }
    const std::string& path() const { return pty_.path(); }
    void start() {
        thread_ = std::thread([this] {
            std::size_t at = 0;
            while (!stop_.load()) {
                const ssize_t n = ::write(pty_.masterFd(), block_.data() + at, block_.size() - at);
                if (n > 0) {
                    at = (at + static_cast<std::size_t>(n)) % block_.size();
                } else {
                    pollfd p{pty_.masterFd(), POLLOUT, 0};
                    ::poll(&p, 1, 50);
                }
            }
        });
    }
    void stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }

private:
    hlc::sim::RawPty pty_;
    std::string block_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct FloodResult {
    double linesPerSecond = 0;
    long lost = 0;
    bool ok = false;
};

// The program's side: the port opened on the feeder's terminal, the reader
// storing into the ring, and a consumer taking and parsing every line. Lines
// the full ring refused are counted from the gaps in the third field.
FloodResult programFlood(long count) {
    FloodResult r;
    Feeder feeder;
    std::string tmpl = (std::filesystem::temp_directory_path() / "hlc-bench-XXXXXX").string();
    if (!feeder.ok() || ::mkdtemp(tmpl.data()) == nullptr) return r;
    hlc::common::setConfigDirectory(tmpl);
    hlc::link::setDeviceRoots({tmpl + "/none", tmpl + "/none"});
    hlc::common::writeConfigString(hlc::link::kPortsSection, "COM1", feeder.path());
    CYCLICK_BUF_INIT_POINTERS();
    PortWork_INIT_POINTERS();
    if (PortWork_Init(&PortWork, 1) == 1) {
        feeder.start();
        char line[hlc::link::kReplyLineBufferSize];
        long got = 0;
        long expected = -1;
        auto begin = std::chrono::steady_clock::now();
        while (got < count) {
            if (CYCLIC_Read(&BufWork, line, sizeof line) <= 0) {
                // Sleeps as the reply thread does, leaving the core to the
                // reader.
                hlc::link::waitForUnread(&BufWork, 50, nullptr);
                continue;
            }
            if (got == 0) begin = std::chrono::steady_clock::now();
            char* end = line + 1;
            const long a = std::strtol(end, &end, 10);
            const long b = std::strtol(end + 1, &end, 10);
            const long seq = std::strtol(end + 1, &end, 10);
            benchmark::DoNotOptimize(a + b);
            if (expected >= 0 && seq != expected)
                r.lost += (seq - expected + Feeder::kBlockLines) % Feeder::kBlockLines;
            expected = (seq + 1) % Feeder::kBlockLines;
            ++got;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        r.linesPerSecond = seconds > 0 ? static_cast<double>(got) / seconds : 0;
        r.ok = true;
    }
    feeder.stop();
    PortWork_Close(&PortWork);
    hlc::common::setConfigDirectory("");
    hlc::link::setDeviceRoots({});
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return r;
}

// The peer's side: the Python reader on a terminal of the same feeder.
FloodResult peerFlood(long count) {
    FloodResult r;
    Feeder feeder;
    if (!feeder.ok()) return r;
    const std::string command =
        "python3 " HLC_BENCH_DIR "/peer_reader.py " + feeder.path() + " " + std::to_string(count);
    FILE* peer = ::popen(command.c_str(), "r");
    if (peer == nullptr) return r;
    feeder.start();
    char out[256] = {};
    const bool read = std::fgets(out, sizeof out, peer) != nullptr;
    feeder.stop();
    ::pclose(peer);
    long lines = 0;
    double seconds = 0;
    double rate = 0;
    long bad = 0;
    if (read && std::sscanf(out, "lines=%ld seconds=%lf lines_per_s=%lf bad=%ld", &lines, &seconds,
                            &rate, &bad) == 4) {
        r.linesPerSecond = rate;
        r.lost = bad;
        r.ok = lines >= count;
    }
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Peer and program in turns, three rounds each, the same number of lines:
// the ratio of the medians is what counts.
void BM_FloodAgainstPeer(benchmark::State& state) {
    const long count = state.range(0);
    std::vector<double> program, peer;
    long lost = 0;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            const FloodResult p = peerFlood(count);
            const FloodResult o = programFlood(count);
            if (!p.ok || !o.ok) {
                state.SkipWithError(!p.ok ? "the peer reader did not run" : "no port");
                return;
            }
            peer.push_back(p.linesPerSecond);
            program.push_back(o.linesPerSecond);
            lost += o.lost;
        }
    }
    state.counters["program_lines_per_s"] = median(program);
    state.counters["peer_lines_per_s"] = median(peer);
    state.counters["ratio"] = median(peer) > 0 ? median(program) / median(peer) : 0;
    state.counters["program_lines_lost"] = static_cast<double>(lost);
}
BENCHMARK(BM_FloodAgainstPeer)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

// The whole process's processor time while the port is open and nothing
// arrives (the silent simulator sleeps in poll too).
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
