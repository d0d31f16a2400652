// Reply handling under a flood: the simulated controller sends status lines
// back to back at the serial line rate (57600 baud, 10 bits a byte) or a
// multiple of it, into a bound "ZQDRV-4X-USB.uir" main panel. Reported: lines
// lost (must be 0), lines dispatched per second, and the delay from a line's
// sending to its output control's update (median and 99th percentile).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/config.h"
#include "engine/handover.h"
#include "engine/main_work.h"
#include "link/cyclic_buf.h"
#include "link/port_list.h"
#include "link/port_work.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "sim/pty_simulator.h"

namespace {

namespace ui = hlc::ui;
using Clock = std::chrono::steady_clock;

constexpr double kLineRateBytesPerSecond = 57600.0 / 10.0;
constexpr int kLineBytes = 13;  // "Dsssss,00000\r"
constexpr int kRunSeconds = 3;

void BM_StatusFloodIntoBoundPanel(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    // mkdtemp replaces the trailing XXXXXX in place, so the buffer must be writable; on success
    // tmpl then holds the created folder's path.
    std::string tmpl = (std::filesystem::temp_directory_path() / "hlc-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = tmpl;
    hlc::sim::PtySimulator sim;
    if (!sim.start(nullptr)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    hlc::common::setConfigDirectory(dir);
    // Both device roots point at a path under the temporary folder that nothing here creates, and
    // the PORTS section maps COM1 to the simulator's terminal.
    hlc::link::setDeviceRoots({dir + "/none", dir + "/none"});
    hlc::common::writeConfigString(hlc::link::kPortsSection, "COM1", sim.path());
    ui::resetModel();
    ui::setPanelsDirectory(HLC_PANELS_DIR);
    const int panel = ui::LoadPanel(0, "ZQDRV-4X-USB.uir", 1);
    if (panel <= 0) {
        state.SkipWithError("cannot load the panel");
        return;
    }
    // No status poll of our own: only the flood reaches the panel.
    ui::SetCtrlVal(panel, ui::ctrlFromName(panel, "TIME"), 0);
    const int shown = ui::ctrlFromName(panel, "D_S_OUT");

    // The hand-over is installed before the port opens and the panel's controls are bound, so the
    // engine's startThreads is already set when start-up needs it.
    MainWorking_INIT_POINTERS();
    hlc::engine::installModuleHandOver([](hlc::engine::ModuleHandOver& h) {
        h.startThreads = [] { MainWorking_StartThreads(&MainWork); };
    });
    CYCLICK_BUF_INIT_POINTERS();
    PortWork_INIT_POINTERS();
    if (PortWork_Init(&PortWork, 1) != 1) {
        state.SkipWithError("cannot open the port");
        return;
    }
    MainWork.startTime = hlc::platform::clock::now();
    MainWorking_InitAllControlsBegin(&MainWork.main, panel);
    const auto identifyBy = Clock::now() + std::chrono::seconds(5);
    // Polls every 10 ms for up to 5 s; the flood starts only after the simulated controller has
    // identified itself.
    while (MainWork.identified.load() == 0 && Clock::now() < identifyBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (MainWork.identified.load() == 0) {
        state.SkipWithError("the controller did not identify itself");
        return;
    }

    // Lines for the whole run: at rate 1, 5760 bytes/s ÷ 13 ≈ 443.08 lines/s × 3 s = 1329; at rate
    // 4, 5316.
    const int total = static_cast<int>(kLineRateBytesPerSecond * rate / kLineBytes * kRunSeconds);
    std::vector<Clock::time_point> sentAt(static_cast<std::size_t>(total));
    std::vector<double> delayMs(static_cast<std::size_t>(total), -1.0);
    std::atomic<int> seen{0};
    // Each update of D_S_OUT is read back and its number after 'D' taken as the sequence (for
    // example "D00042,00000" gives 42). Only the first update of each sequence counts, since a
    // slot already at or above 0 is skipped, so a repeat cannot overwrite the delay or raise seen
    // twice.
    ui::setObserver([&](const ui::Change& c) {
        if (c.type != ui::Change::CtrlValue || c.panel != panel || c.control != shown) return;
        std::string text;
        ui::GetCtrlVal(panel, shown, text);
        if (text.size() < 6 || text[0] != 'D') return;
        const int seq = std::atoi(text.c_str() + 1);
        if (seq < 0 || seq >= total || delayMs[static_cast<std::size_t>(seq)] >= 0) return;
        delayMs[static_cast<std::size_t>(seq)] =
            std::chrono::duration<double, std::milli>(Clock::now() -
                                                      sentAt[static_cast<std::size_t>(seq)])
                .count();
        seen.fetch_add(1);
    });

    for (auto _ : state) {
        const auto begin = Clock::now();
        const double linesPerSecond = kLineRateBytesPerSecond * rate / kLineBytes;
        int sent = 0;
        while (sent < total) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
            // Lines owed by now, plus one: at rate 1 and 0.1 s elapsed, 44.3 becomes 44 + 1 = 45,
            // capped at total. Everything due goes out as one write, then the loop sleeps 2 ms.
            const int due = std::min(total, static_cast<int>(elapsed * linesPerSecond) + 1);
            std::string batch;
            for (; sent < due; ++sent) {
                char line[32];
                std::snprintf(line, sizeof line, "D%05d,00000\r", sent);
                sentAt[static_cast<std::size_t>(sent)] = Clock::now();
                batch += line;
            }
            if (!batch.empty()) sim.sendBytes(batch);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Updates may trail the last write, so this waits up to 2 s for them before counting
        // losses.
        const auto drainBy = Clock::now() + std::chrono::seconds(2);
        while (seen.load() < total && Clock::now() < drainBy)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The elapsed time includes the drain wait, so dispatched_per_s is averaged over sending
        // plus draining.
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        state.counters["lines_sent"] = total;
        state.counters["lines_lost"] = total - seen.load();
        state.counters["dispatched_per_s"] = seen.load() / seconds;
    }
    ui::setObserver(nullptr);

    std::vector<double> delays;
    for (double d : delayMs)
        if (d >= 0) delays.push_back(d);
    std::sort(delays.begin(), delays.end());
    if (!delays.empty()) {
        state.counters["delay_median_ms"] = delays[delays.size() / 2];
        // Indices on the sorted delays: with 1329 entries, the median is at 664 and the 99th
        // percentile at 1315.
        state.counters["delay_p99_ms"] = delays[delays.size() * 99 / 100];
        state.counters["delay_max_ms"] = delays.back();
        // upper_bound finds the first delay above 5.0 in the sorted vector, so this counts the
        // delays strictly over 5 ms.
        state.counters["over_5ms"] =
            static_cast<double>(delays.end() - std::upper_bound(delays.begin(), delays.end(), 5.0));
    }

    // The threads and the port are stopped before the simulator, and the engine pointers,
    // hand-over, panel model, configuration folder and device roots are reset, so the next
    // benchmark in the process starts from the same empty state.
    MainWorking_StopThreads(&MainWork);
    PortWork_Close(&PortWork);
    sim.stop();
    MainWorking_INIT_POINTERS();
    hlc::engine::resetModuleHandOver();
    ui::resetModel();
    hlc::common::setConfigDirectory("");
    hlc::link::setDeviceRoots({});
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
// Argument: the rate as a multiple of the serial line rate.
BENCHMARK(BM_StatusFloodIntoBoundPanel)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
