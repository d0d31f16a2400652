// The spectrum panel in real windows during a real run: the whole program
// in-process on the Qt front-end, the simulated controller on a
// pseudo-terminal and the simulated spectrometer seeing its light. A user
// sets the run up and presses "Start Experiment"; while the third cycle
// runs, the screen is grabbed. The picture is left in HLC_SHOT_DIR when it
// names a folder; the test checks what the picture shows.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "app/shutdown.h"
#include "app/startup.h"
#include "common/config.h"
#include "engine/main_work.h"
#include "graphs/graph_work.h"
#include "platform/frontend.h"
#include "platform/profile.h"
#include "platform/qt/qt_frontend.h"
#include "platform/ui.h"
#include "sim/channel_state.h"
#include "sim/pty_simulator.h"
#include "spectrum/spectrum.h"

using namespace hlc;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Polls done every 20 ms until it returns true or the limit passes, and returns whether it did;
// for example, a limit of 15s allows about 750 polls.
template <typename F>
bool waitFor(F done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts as met.
    return done();
}

// Runs fn on the main thread and waits for it.
void onMain(const std::function<void()>& fn) {
    ui::runOnMainThreadAndWait(fn);
}

TEST(SpectrumRunShot, TheSpectrumGraphDuringARun) {
    // A folder named after the process id keeps parallel runs apart, and removing it first clears
    // anything an earlier process with the same id left behind.
    const fs::path root =
        fs::temp_directory_path() / ("hlc-spectrum-shot-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "panels");
    // The program reads its panels from this copy (options.panelsDir), not from the build folder.
    for (const auto& e : fs::directory_iterator(fs::path(HLC_BINARY_DIR) / "panels"))
        if (e.path().extension() == ".json")
            fs::copy_file(e.path(), root / "panels" / e.path().filename());
    const std::string state = (root / "sim.state").string();
    // The state file exists, with both channels at power 0 and unlit, before HLC_SIM_STATE names
    // it.
    ASSERT_TRUE(platform::writeFileAtomically(state, sim::channelStateText({0, 0}, {0, 0})));
    ::setenv("HLC_SIM_STATE", state.c_str(), 1);
    ::setenv("HLC_SPECTRUM_PEAK", "1500000", 1);
    sim::PtySimulator sim;
    // Each change of the channels' powers or switches rewrites the state file, so whatever reads
    // HLC_SIM_STATE follows what the program sends to the simulated controller.
    sim.setChannelObserver([state](const std::vector<int>& p, const std::vector<int>& l) {
        platform::writeFileAtomically(state, sim::channelStateText(p, l));
    });
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    // COM_Port=1 selects the COM1 entry, which names the simulator's pseudo-terminal.
    std::ofstream(root / "HLC_Config.ini")
        << "[Section]\nKey=MainUISpectra.uir\nCOM_Port=1\n[PORTS]\nCOM1=" << sim.path() << "\n";

    app::Options options;
    options.configDir = root.string();
    options.panelsDir = (root / "panels").string();
    // The user thread fills these inside onMain calls, and the test reads them only after
    // user.join().
    std::atomic<bool> shotTaken{false};
    std::string progress;
    int plots = 0;
    QImage picture;
    std::thread user([&] {
        // If the controller is never identified, quitting with status 1 makes runProgram return,
        // so the test fails on its result instead of hanging.
        if (!waitFor([] { return MainWork.identified.load() == 1; }, 15s)) {
            ui::QuitUserInterface(1);
            return;
        }
        std::this_thread::sleep_for(500ms);
        onMain([] {
            const int p = MainWork.main.panel.load();
            ui::userSetValue(p, ui::ctrlFromName(p, "SPC_PREF"), "blue-green");
            // Eight cycles, which the progress text is later expected to report as " of 8".
            ui::userSetValue(p, ui::ctrlFromName(p, "SPC_SYCL"), "8");
            ui::userSetValue(p, ui::ctrlFromName(p, "SPC_TIMEBT"), "1");
            ui::userSetValue(p, ui::ctrlFromName(p, "SPC_INT_TIM0"), "100");
            ui::userSetValue(p, ui::ctrlFromName(p, "SPC_INT_TIM1"), "100");
            ui::userSetValue(p, ui::ctrlFromName(p, "6_P_D_INQ_0"), "90");
            ui::userSetValue(p, ui::ctrlFromName(p, "6_P_D_INQ_1"), "60");
            ui::userPress(p, ui::ctrlFromName(p, "SPC_1"));
        });
        // Five spectra drawn: the third cycle is under way.
        waitFor(
            [] {
                // The wait's result is not checked here; the plot count read below is.
                int n = 0;
                ui::getNumGraphPlots(GraphWork.panel, GraphWork.graph, n);
                return n >= 5;
            },
            30s);
        std::this_thread::sleep_for(300ms);
        // Progress, plot count and picture are taken in one main-thread call, so all three
        // describe the same moment; processEvents lets pending drawing happen before the grab.
        onMain([&] {
            const int p = MainWork.main.panel.load();
            ui::GetCtrlVal(p, ui::ctrlFromName(p, "SPC_PROGRESS"), progress);
            ui::getNumGraphPlots(GraphWork.panel, GraphWork.graph, plots);
            QGuiApplication::processEvents();
            if (QScreen* screen = QGuiApplication::primaryScreen())
                picture = screen->grabWindow(0).toImage();
            shotTaken.store(true);
        });
        // Stopping the run before quitting with 0 gives runProgram the result the test expects.
        onMain([] {
            ui::userPress(MainWork.main.panel.load(),
                          ui::ctrlFromName(MainWork.main.panel.load(), "SPC_STOP"));
        });
        std::this_thread::sleep_for(500ms);
        ui::QuitUserInterface(0);
    });
    // argc and argv live in this frame, which outlasts runProgram and so the front end built from
    // them.
    int argc = 1;
    char name[] = "hlc";
    char* argv[] = {name, nullptr};
    // runProgram runs the program on this thread until the user thread calls QuitUserInterface.
    const int result = app::runProgram(options, [&]() -> std::unique_ptr<ui::FrontEnd> {
        return std::make_unique<ui::QtFrontEnd>(argc, argv);
    });
    user.join();
    sim.stop();
    // The spectrum state and the two environment variables are reset so later tests in this
    // process start clean.
    spectrum::resetSpectrum();
    ::unsetenv("HLC_SIM_STATE");
    ::unsetenv("HLC_SPECTRUM_PEAK");

    EXPECT_EQ(result, 0);
    ASSERT_TRUE(shotTaken.load());
    // rfind with position 0 only matches at the start, so the text must begin with "Cycle ".
    EXPECT_EQ(progress.rfind("Cycle ", 0), 0u) << progress;
    EXPECT_NE(progress.find(" of 8"), std::string::npos) << progress;
    EXPECT_GE(plots, 5);
    ASSERT_FALSE(picture.isNull());
    // Not an empty screen: the panel and the coloured spectra are on it.
    std::set<QRgb> colours;
    // Sampling every fourth pixel in both directions is enough to count distinct colours; more
    // than 20 rules out a blank or single-colour screen.
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4) colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);
    if (const char* dir = std::getenv("HLC_SHOT_DIR")) {
        fs::create_directories(dir);
        const QString path = QString::fromLocal8Bit(dir) + "/spectrum_run.png";
        EXPECT_TRUE(picture.save(path, "PNG")) << path.toStdString();
    }
    fs::remove_all(root);
}

}  // namespace
