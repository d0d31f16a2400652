// The strip chart drawn by the Qt front-end (run it with
// QT_QPA_PLATFORM=offscreen, or on a display): a worker feeds readings to
// GraphWorking_AddPoints at a steady rate while the event loop draws, with
// 3 plots and a full 10-minute window. Prints the process CPU share, the
// frames drawn and the longest gap between two frames.
//
//   graphs_render_bench [readings-per-second] [seconds] [readings-first]
//
// readings-first (1200 by default) fills the buffers before the measurement:
// with 1200 the window slides, each reading dropping the oldest points;
// with fewer the new reading is only appended. Either way Qt draws the
// whole chart once per frame.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "graphs/graph_work.h"
#include "platform/clock.h"
#include "platform/qt/graph_view.h"
#include "platform/qt/qt_frontend.h"
#include "platform/ui.h"

using namespace hlc;

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string line(int i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "D%05d,%05d,%05d,\r", i % 4096, 250 + i % 7, i % 100);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    const int rate = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    const int first = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 1200) : 1200;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::QtFrontEnd fe;
    ui::setFrontEnd(&fe);

    const int panel = ui::NewPanel(0, "Strip chart", 40, 40, 700, 900);
    const int graph = ui::NewCtrl(panel, ui::CtrlKind::Graph, "", 8, 8);
    ui::SetCtrlAttribute(panel, graph, ui::Attr::Width, 880);
    ui::SetCtrlAttribute(panel, graph, ui::Attr::Height, 680);
    ui::DisplayPanel(panel);
    GraphWorking g;
    GraphWorkingInitPointer(&g);
    GraphWorking_Init(&g, panel, graph, -1, 1200, 1200, "GRAPHUI_0_1_2");
    g.window = 600;
    g.running = 1;

    // Readings first, stamped every half second up to now (1200: the whole
    // 10-minute window).
    const auto real = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const double t0 = real();
    int k = 0;
    for (; k < first; ++k) {
        hlc::platform::clock::install({.steady = [&] { return t0 - first * 0.5 + k * 0.5; }});
        const std::string s = line(k);
        GraphWorking_AddPoints(&g, s.c_str(), static_cast<int>(s.size()));
    }
    hlc::platform::clock::install({});
    fe.processPendingChanges();
    QApplication::processEvents();

    auto* view = qobject_cast<QCustomPlot*>(fe.ctrlWidget(panel, graph));
    int frames = 0;
    qint64 maxGapMs = 0;
    QElapsedTimer sinceFrame;
    sinceFrame.start();
    if (view)
        QObject::connect(view, &QCustomPlot::afterReplot, [&] {
            ++frames;
            maxGapMs = std::max(maxGapMs, sinceFrame.restart());
        });

    std::atomic<bool> stop{false};
    std::atomic<int> fed{0};
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    std::thread worker([&] {
        const auto period = std::chrono::duration<double>(1.0 / rate);
        auto next = std::chrono::steady_clock::now();
        int i = k;
        while (!stop) {
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
            const std::string s = line(i++);
            GraphWorking_AddPoints(&g, s.c_str(), static_cast<int>(s.size()));
            ++fed;
        }
    });
    QTimer::singleShot(static_cast<int>(seconds * 1000), [&] { fe.quit(0); });
    fe.run();
    stop = true;
    worker.join();
    const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
    const double cpu = cpuSeconds() - cpu0;
    int points = 0;
    ui::GetPlotAttribute(panel, graph, g.plotHandles[0], ui::PlotAttr::PointCount, points);
    std::printf(
        "rate %d/s over %.1f s: %d readings, CPU %.2f %% of a core, %d frames (%.1f/s), longest "
        "gap between frames %lld ms, %d points per plot\n",
        rate, elapsed, fed.load(), 100.0 * cpu / elapsed, frames, frames / elapsed,
        static_cast<long long>(maxGapMs), points);
    ui::setFrontEnd(nullptr);
    return 0;
}
