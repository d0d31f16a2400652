// A scan's point rate against the simulated stage and sensor (no travel, no
// sensor time): the whole program (headless front-end, the irradiance-map
// product, its scan page) scans an N x N grid, then the Python peer
// (bench/scan_peer.py) runs the same H/W exchange on the same simulator in
// the same run. Both are timed the same way, from the simulator's record:
// the first move to the last reading it received. Meanwhile a probe posts a
// call to the program's main thread every millisecond and keeps the longest
// time one waited to run: the main thread's longest stall during the scan.
//
// usage: scan_bench [points per side, default 101] [rounds, default 1]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "platform/frontend.h"
#include "platform/headless/headless_frontend.h"
#include "scan/scan.h"
#include "sim/pty_simulator.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The span from the first "H:" to the last "W:" the simulator received, and
// the readings in it.
struct Span {
    double seconds = 0;
    int points = 0;
};

Span spanOf(const hlc::sim::TrafficRecord& traffic) {
    Span s;
    double first = -1, last = -1;
    for (const auto& e : traffic.entries()) {
        if (e.direction != hlc::sim::Direction::Received) continue;
        if (first < 0 && e.line.rfind("H:", 0) == 0) first = e.time;
        if (first >= 0 && e.line == "W:") {
            last = e.time;
            ++s.points;
        }
    }
    s.seconds = first >= 0 && last > first ? last - first : 0;
    return s;
}

// Posts a call to the main thread while the scan runs and keeps how long
// the longest one waited.
class StallProbe {
public:
    void start() {
        thread_ = std::thread([this] { run(); });
    }
    void stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    double longestMs() const { return longest_ * 1000; }
    int probes() const { return probes_; }

private:
    struct Call {
        std::mutex m;
        std::condition_variable cv;
        bool ran = false;
        double waited = 0;
    };
    void run() {
        // The scan's start: the front-end exists from then until its end.
        while (!stop_.load() && ScanPlot.running.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (!stop_.load() && ScanPlot.running.load() != 0) {
            auto call = std::make_shared<Call>();
            const auto posted = Clock::now();
            hlc::ui::postToMainThread([call, posted] {
                std::lock_guard<std::mutex> g(call->m);
                call->waited = std::chrono::duration<double>(Clock::now() - posted).count();
                call->ran = true;
                call->cv.notify_all();
            });
            std::unique_lock<std::mutex> lock(call->m);
            // A call the ended loop drops never runs: the probe stops there.
            if (!call->cv.wait_for(lock, std::chrono::seconds(5), [&] { return call->ran; })) break;
            longest_ = std::max(longest_, call->waited);
            ++probes_;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::thread thread_;
    std::atomic<bool> stop_{false};
    double longest_ = 0;
    int probes_ = 0;
};

std::string python() {
    if (const char* p = std::getenv("HLC_PYTHON")) return p;
    return "python3";
}

}  // namespace

int main(int argc, char** argv) {
    const int side = argc > 1 ? std::max(2, std::atoi(argv[1])) : 101;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const int size = side - 1;  // millimetres at 1 mm steps

    std::string tmpl = (fs::temp_directory_path() / "hlc-scan-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = tmpl;
    fs::create_directories(root / "panels");
    for (const auto& e : fs::directory_iterator(fs::path(HLC_BINARY_DIR) / "panels"))
        if (e.path().extension() == ".json")
            fs::copy_file(e.path(), root / "panels" / e.path().filename());

    hlc::sim::PtySimulator sim;  // no travel, no sensor time
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "scan_bench: no simulator: %s\n", error.c_str());
        return 1;
    }
    std::ofstream(root / "HLC_Config.ini")
        << "[Section]\nKey=Graph3DUI.uir\nMenu=ScanFile.uir\nCOM_Port=1\n[PORTS]\nCOM1="
        << sim.path() << "\n";

    std::printf("%d x %d points (%d mm at 1 mm), %d round(s)\n", side, side, size, rounds);
    std::printf("%-6s %14s %14s %10s %16s %16s %12s\n", "round", "program pt/s", "peer pt/s",
                "ratio", "program ms/pt", "overhead ms/pt", "stall ms");
    for (int round = 1; round <= rounds; ++round) {
        const fs::path file = root / ("scan" + std::to_string(round) + ".csv");
        sim.traffic().clear();
        hlc::app::Options options;
        options.configDir = root.string();
        options.panelsDir = (root / "panels").string();
        options.headless = true;
        const std::string n = std::to_string(size);
        std::istringstream script(
            "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\nwait 300\n"
            "menu main LOAD2_ScanFile\n"
            "set page SCN_SIZEX " +
            n + "\nset page SCN_SIZEY " + n +
            "\nset page SCN_STEPX 1\nset page SCN_STEPY 1\npress page SCN_SCN\n"
            "wait-dialog 5000\nanswer " +
            file.string() + "\nwait-until main GR3D_SIZEX = " + n + " 3600000\nwait 300\nquit\n");
        std::ostringstream out;
        StallProbe probe;
        probe.start();
        hlc::app::runProgram(options, [&]() -> std::unique_ptr<hlc::ui::FrontEnd> {
            return hlc::ui::makeHeadless(&script, out);
        });
        probe.stop();
        const Span program = spanOf(sim.traffic());
        if (program.points != side * side) {
            std::fprintf(stderr, "scan_bench: the program read %d points of %d\n%s\n",
                         program.points, side * side, out.str().c_str());
            return 1;
        }

        sim.traffic().clear();
        const double step = 1.0 / hlc::sim::kStageStepMm;
        const std::string command = python() + " " HLC_BENCH_DIR "/scan_peer.py " + sim.path() +
                                    " " + std::to_string(side) + " " + std::to_string(side) + " " +
                                    std::to_string(step) + " 2>&1";
        FILE* peer = ::popen(command.c_str(), "r");
        char line[256] = {};
        const bool got = peer && std::fgets(line, sizeof line, peer) != nullptr;
        const int status = peer ? ::pclose(peer) : -1;
        const Span other = spanOf(sim.traffic());
        if (!got || status != 0 || other.points != side * side) {
            std::fprintf(stderr, "scan_bench: the peer failed: %s\n", line);
            return 1;
        }
        const double ours = program.points / program.seconds;
        const double theirs = other.points / other.seconds;
        std::printf("%-6d %14.0f %14.0f %10.2f %16.3f %16.3f %12.1f\n", round, ours, theirs,
                    ours / theirs, 1000 / ours, 1000 / ours - 1000 / theirs, probe.longestMs());
        std::printf("       peer's own clock: %s", line);
        std::printf("       stall probes: %d\n", probe.probes());
    }
    sim.stop();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
