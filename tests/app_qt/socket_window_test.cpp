// The program in its Qt window, driven by a script over the control socket
// while the controller (hlc-sim on a pseudo-terminal) hears the result.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QSlider>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/shutdown.h"
#include "app/startup.h"
#include "common/config.h"
#include "engine/main_work.h"
#include "platform/frontend.h"
#include "platform/qt/qt_frontend.h"
#include "platform/ui.h"
#include "sim/pty_simulator.h"
#include "tests/support/socket_client.h"

namespace hlc {
namespace {

namespace fs = std::filesystem;
using test_support::SocketClient;

// Polls `holds` every few milliseconds for at most `ms`.
template <class F>
bool within(int ms, F holds) {
    // steady_clock is used so that a change of the wall clock cannot stretch or shorten the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!holds()) {
        // The condition is tested before the deadline, so a condition that already holds returns
        // true even when ms is 0.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class SocketWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ui::resetModel();
        app::resetShutdown();
        // The folder name carries the process id and the test's name, so concurrent runs and
        // separate tests never share files or the socket path.
        root = fs::temp_directory_path() /
               ("hlc-socket-window-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "panels");
        for (const auto& e : fs::directory_iterator(fs::path(HLC_BINARY_DIR) / "panels"))
            if (e.path().extension() == ".json")
                fs::copy_file(e.path(), root / "panels" / e.path().filename());
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
        // The configuration opens DINAMIC_LEDS.uir first and maps COM1, the port COM_Port=1
        // selects, to the simulator's pseudo-terminal.
        std::ofstream(root / "HLC_Config.ini")
            << "[Section]\nKey=DINAMIC_LEDS.uir\nCOM_Port=1\n[PORTS]\nCOM1=" + sim.path() + "\n";
        options.configDir = root.string();
        options.panelsDir = (root / "panels").string();
        options.controlSocket = true;
        options.controlSocketPath = (root / "hlc.sock").string();
    }
    // Resets the global state the run touched: the configuration and panel folders, the shutdown
    // guard, the engine pointers and the UI model. The next test then starts from scratch.
    void TearDown() override {
        sim.stop();
        common::setConfigDirectory("");
        ui::setPanelsDirectory("");
        app::resetShutdown();
        MainWorking_INIT_POINTERS();
        ui::resetModel();
        fs::remove_all(root);
    }
    // Searches everything the simulator has received so far, not only its latest line.
    bool heard(const std::string& line) {
        const auto all = sim.traffic().received();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

    fs::path root;
    app::Options options;
    sim::PtySimulator sim;
};

TEST_F(SocketWindow, ACommandOverTheSocketMovesTheWindowsSliderAndReachesTheController) {
    std::vector<std::string> answers;
    int sliderValue = -1;
    bool wire = false;
    // The script runs on its own thread because runProgram, below, holds the calling thread in the
    // Qt event loop until quit.
    std::thread script([&] {
        SocketClient c;
        // If the socket never appears, the script makes the interface quit with 1, so runProgram
        // returns and the test fails instead of hanging.
        if (!within(10000, [&] { return c.connect(options.controlSocketPath); })) {
            ui::QuitUserInterface(1);
            return;
        }
        auto ask = [&](const std::string& command) {
            c.sendLine(command);
            const auto line = c.readLine();
            answers.push_back(command + " -> " + line.value_or("(nothing)"));
            return line.value_or("");
        };
        ask("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000");
        // The channel columns exist once the controller has said who it is.
        within(10000, [&] {
            c.sendLine("get main P_F_INW_0 label");  // an error until the columns exist
            return c.readLine() == "attr label \"LED1\"";
        });
        ask("set main P_F_INW_0 50");
        ask("press main B_OTH_5_1");
        // wire records whether the controller received that line within five seconds.
        wire = within(5000, [&] { return heard("P:2048,0,0,0"); });
        // The widget is read on the main thread, after pending model changes have been pushed to
        // the widgets, because Qt widgets belong to that thread.
        ui::runOnMainThreadAndWait([&] {
            ui::QtFrontEnd* fe = ui::QtFrontEnd::instance();
            const int panel = app::mainPanel();
            if (!fe || panel <= 0) return;
            fe->processPendingChanges();
            if (auto* s = qobject_cast<QSlider*>(
                    fe->ctrlWidget(panel, ui::ctrlFromName(panel, "P_F_INW_0"))))
                sliderValue = s->value();
        });
        ask("quit");
    });
    const int result = app::runProgram(
        options, [] { return std::unique_ptr<ui::FrontEnd>(std::make_unique<ui::QtFrontEnd>()); });
    script.join();
    EXPECT_EQ(result, 0);
    for (const std::string& a : answers) EXPECT_EQ(a.find("error"), std::string::npos) << a;
    EXPECT_TRUE(wire) << "no P:2048,0,0,0 on the wire";
    EXPECT_EQ(sliderValue, 50);
    // runProgram removes the socket file on its way out.
    EXPECT_FALSE(fs::exists(options.controlSocketPath));  // removed at the end
}

}  // namespace
}  // namespace hlc
