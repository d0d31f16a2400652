// A product's main panel on a real X screen, as the user meets it: the whole
// program in-process on the Qt front-end, connected to the simulated
// controller on a pseudo-terminal, so the LED columns are built and the chart
// window is placed. ctest runs this binary once per product (HLC_FIT_PRODUCT)
// and screen size; the panel must fit the screen without a horizontal scroll
// bar and nothing on it may be cut off. With HLC_SHOT_DIR set, the screen is
// saved as fit-<product>-<width>x<height>.png.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "engine/main_work.h"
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

template <typename F>
bool waitFor(F done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

// The client area a panel's controls are drawn on.
QWidget* canvasOf(QWidget* panelWidget) {
    auto* window = qobject_cast<QMainWindow*>(panelWidget);
    if (!window) return panelWidget;
    if (auto* area = qobject_cast<QScrollArea*>(window->centralWidget())) return area->widget();
    return window->centralWidget();
}

// Every shown widget placed on a panel (controls, their labels, child
// panels) lies wholly on it, and so on down the child panels.
void expectNothingCutOff(ui::QtFrontEnd& fe, int panel, const std::string& path,
                         std::vector<std::string>& cut) {
    QWidget* canvas = canvasOf(fe.panelWidget(panel));
    if (!canvas) return;
    const QRect room = canvas->rect();
    for (QObject* o : canvas->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || !w->isVisibleTo(canvas)) continue;
        if (!room.contains(w->geometry())) {
            const QRect g = w->geometry();
            cut.push_back(path + ": " + w->metaObject()->className() + " \"" +
                          w->objectName().toStdString() + "\" at " + std::to_string(g.x()) + "," +
                          std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
                          std::to_string(g.height()) + " on " + std::to_string(room.width()) + "x" +
                          std::to_string(room.height()));
        }
    }
    for (int child : ui::childPanels(panel)) {
        int visible = 0;
        ui::GetPanelAttribute(child, ui::Attr::Visible, visible);
        if (visible)
            expectNothingCutOff(fe, child, path + " > panel " + std::to_string(child), cut);
    }
}

TEST(ProductFit, TheProductPanelFitsTheScreenWithNothingCutOff) {
    const char* product = std::getenv("HLC_FIT_PRODUCT");
    if (!product) GTEST_SKIP() << "HLC_FIT_PRODUCT not set";
    const std::string file = product;
    const fs::path root =
        fs::temp_directory_path() / ("hlc-product-fit-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "panels");
    for (const auto& e : fs::directory_iterator(fs::path(HLC_BINARY_DIR) / "panels"))
        if (e.path().extension() == ".json")
            fs::copy_file(e.path(), root / "panels" / e.path().filename());
    const std::string state = (root / "sim.state").string();
    ASSERT_TRUE(platform::writeFileAtomically(state, sim::channelStateText({0, 0}, {0, 0})));
    ::setenv("HLC_SIM_STATE", state.c_str(), 1);
    sim::PtySimulator sim;
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    // The menu bar the demo gives the product (it takes height from the panel).
    const std::string menu = file == "Graph3DUI.uir" ? "ScanFile.uir" : "DefaultMenu.uir";
    std::ofstream(root / "HLC_Config.ini") << "[Section]\nKey=" << file << "\nMenu=" << menu
                                           << "\nCOM_Port=1\n[PORTS]\nCOM1=" << sim.path() << "\n";

    app::Options options;
    options.configDir = root.string();
    options.panelsDir = (root / "panels").string();
    ui::QtFrontEnd* fe = nullptr;
    std::atomic<bool> looked{false};
    bool identified = false;
    int panelWidth = 0, panelHeight = 0;
    QRect frame, avail;
    bool horizontalBar = true;
    std::vector<std::string> cut;
    QImage shot;
    std::thread user([&] {
        identified = waitFor([] { return MainWork.identified.load() == 1; }, 15s);
        // The columns and the chart window are built by a deferred call after
        // identification; give the window a moment to settle after that.
        std::this_thread::sleep_for(1500ms);
        ui::runOnMainThreadAndWait([&] {
            QGuiApplication::processEvents();
            const int p = MainWork.main.panel.load();
            auto* window = qobject_cast<QMainWindow*>(fe->panelWidget(p));
            if (!window) return;
            ui::GetPanelAttribute(p, ui::Attr::Width, panelWidth);
            ui::GetPanelAttribute(p, ui::Attr::Height, panelHeight);
            frame = window->frameGeometry();
            avail = window->screen()->availableGeometry();
            auto* area = qobject_cast<QScrollArea*>(window->centralWidget());
            horizontalBar = area && area->horizontalScrollBar()->maximum() > 0;
            expectNothingCutOff(*fe, p, file, cut);
            shot = window->screen()->grabWindow(0).toImage();
            looked.store(true);
        });
        ui::QuitUserInterface(0);
    });
    int argc = 1;
    char name[] = "hlc";
    char* argv[] = {name, nullptr};
    const int result = app::runProgram(options, [&]() -> std::unique_ptr<ui::FrontEnd> {
        auto made = std::make_unique<ui::QtFrontEnd>(argc, argv);
        fe = made.get();
        return made;
    });
    user.join();
    sim.stop();
    spectrum::resetSpectrum();
    ::unsetenv("HLC_SIM_STATE");

    EXPECT_EQ(result, 0);
    ASSERT_TRUE(identified) << "the simulated controller was not identified";
    ASSERT_TRUE(looked.load());
    SCOPED_TRACE(file + " on " + std::to_string(avail.width()) + "x" +
                 std::to_string(avail.height()) + ", panel " + std::to_string(panelWidth) + "x" +
                 std::to_string(panelHeight));
    EXPECT_FALSE(horizontalBar);
    EXPECT_LE(panelWidth, avail.width());
    EXPECT_TRUE(avail.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    for (const std::string& c : cut) ADD_FAILURE() << "cut off: " << c;
    if (const char* dir = std::getenv("HLC_SHOT_DIR")) {
        fs::create_directories(dir);
        std::string base = file.substr(0, file.rfind('.'));
        const QString path = QString("%1/fit-%2-%3x%4.png")
                                 .arg(QString::fromLocal8Bit(dir), QString::fromStdString(base))
                                 .arg(avail.width())
                                 .arg(avail.height());
        EXPECT_TRUE(shot.save(path, "PNG")) << path.toStdString();
    }
    fs::remove_all(root);
}

}  // namespace
