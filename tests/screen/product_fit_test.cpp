// A product's main panel on a real X screen, as the user meets it: the whole
// program in-process on the Qt front-end, connected to the simulated
// controller on a pseudo-terminal, so the LED columns are built and the chart
// window is placed. ctest runs this binary once per product (HLC_FIT_PRODUCT)
// and screen size; the panel must fit the screen without a horizontal scroll
// bar and nothing on it may be cut off. HLC_FIT_PAGE names a menu item that
// opens a page of the product (the map's scan page): that page is then held to
// the same rules. HLC_FIT_CHANNELS gives the simulated controller another
// channel count. The window is then made as large as the screen: the charts
// take the room and still nothing is cut off. With HLC_SHOT_DIR set, the
// screen is saved as fit-<product>-<width>x<height>.png (the page's as
// fit-<product>-page-..., the grown window's as fit-<product>-grown-...).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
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

// What the user sees of one top-level panel.
struct Look {
    bool looked = false;
    int width = 0, height = 0;
    QRect frame, avail;
    bool horizontalBar = true;
    std::vector<std::string> cut;
    QImage shot;
    int chartArea = 0;  // graphs, 3D graphs and tables shown, in pixels
};

int chartArea(QWidget* top) {
    int area = 0;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        const char* kind = w->metaObject()->className();
        const bool chart = std::string_view(kind) == "hlc::ui::GraphView" ||
                           std::string_view(kind) == "hlc::ui::Graph3DView" ||
                           std::string_view(kind) == "hlc::ui::TableView";
        if (chart && w->isVisible()) area += w->width() * w->height();
    }
    return area;
}

// Runs on the main thread.
Look lookAt(ui::QtFrontEnd& fe, int panel, const std::string& path) {
    Look l;
    QGuiApplication::processEvents();
    auto* window = qobject_cast<QMainWindow*>(fe.panelWidget(panel));
    if (!window) return l;
    ui::GetPanelAttribute(panel, ui::Attr::Width, l.width);
    ui::GetPanelAttribute(panel, ui::Attr::Height, l.height);
    l.frame = window->frameGeometry();
    l.avail = window->screen()->availableGeometry();
    auto* area = qobject_cast<QScrollArea*>(window->centralWidget());
    l.horizontalBar = area && area->horizontalScrollBar()->maximum() > 0;
    expectNothingCutOff(fe, panel, path, l.cut);
    l.chartArea = chartArea(window);
    l.shot = window->screen()->grabWindow(0).toImage();
    l.looked = true;
    return l;
}

void expectFits(const Look& l, const std::string& what) {
    ASSERT_TRUE(l.looked) << what << " was not shown";
    SCOPED_TRACE(what + " on " + std::to_string(l.avail.width()) + "x" +
                 std::to_string(l.avail.height()) + ", panel " + std::to_string(l.width) + "x" +
                 std::to_string(l.height));
    // The panel as drawn may be wider than the screen: its charts give up
    // the difference. What the user gets is judged: no horizontal scroll
    // bar, the window on the screen, nothing cut off.
    EXPECT_FALSE(l.horizontalBar);
    EXPECT_TRUE(l.avail.contains(l.frame))
        << l.frame.x() << "," << l.frame.y() << " " << l.frame.width() << "x" << l.frame.height();
    for (const std::string& c : l.cut) ADD_FAILURE() << "cut off: " << c;
    if (const char* dir = std::getenv("HLC_SHOT_DIR")) {
        fs::create_directories(dir);
        const QString path = QString("%1/fit-%2-%3x%4.png")
                                 .arg(QString::fromLocal8Bit(dir), QString::fromStdString(what))
                                 .arg(l.avail.width())
                                 .arg(l.avail.height());
        EXPECT_TRUE(l.shot.save(path, "PNG")) << path.toStdString();
    }
}

// The menu item of the panel's window whose text is `text`.
QAction* menuItem(QMainWindow* window, const QString& text) {
    auto* bar = qobject_cast<QMenuBar*>(window->menuWidget());
    if (!bar) return nullptr;
    for (QAction* top : bar->actions())
        if (QMenu* menu = top->menu())
            for (QAction* a : menu->actions())
                if (a->text() == text) return a;
    return nullptr;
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
    sim::SimOptions simOptions;
    if (const char* n = std::getenv("HLC_FIT_CHANNELS"))
        simOptions.controller.channels = std::atoi(n);
    sim::PtySimulator sim(simOptions);
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    // The menu bar the demo gives the product (it takes height from the panel).
    const std::string menu = file == "Graph3DUI.uir" ? "ScanFile.uir" : "DefaultMenu.uir";
    std::ofstream(root / "HLC_Config.ini") << "[Section]\nKey=" << file << "\nMenu=" << menu
                                           << "\nCOM_Port=1\n[PORTS]\nCOM1=" << sim.path() << "\n";

    app::Options options;
    options.configDir = root.string();
    options.panelsDir = (root / "panels").string();
    const char* pageItem = std::getenv("HLC_FIT_PAGE");
    ui::QtFrontEnd* fe = nullptr;
    bool identified = false;
    Look main, grown, page;
    bool pageOpened = false;
    std::thread user([&] {
        identified = waitFor([] { return MainWork.identified.load() == 1; }, 15s);
        // The columns and the chart window are built by a deferred call after
        // identification; give the window a moment to settle after that.
        std::this_thread::sleep_for(1500ms);
        ui::runOnMainThreadAndWait([&] {
            const int p = MainWork.main.panel.load();
            main = lookAt(*fe, p, file);
        });
        // As large as the screen lets it be, as a user maximising it.
        ui::runOnMainThreadAndWait([&] {
            auto* window = qobject_cast<QMainWindow*>(fe->panelWidget(MainWork.main.panel.load()));
            if (!window) return;
            const QRect avail = window->screen()->availableGeometry();
            const QSize frame = window->frameGeometry().size() - window->geometry().size();
            window->move(avail.topLeft());
            window->resize(avail.size() - frame);
        });
        std::this_thread::sleep_for(500ms);
        ui::runOnMainThreadAndWait([&] {
            const int p = MainWork.main.panel.load();
            grown = lookAt(*fe, p, file);
            if (!pageItem) return;
            auto* window = qobject_cast<QMainWindow*>(fe->panelWidget(p));
            if (QAction* a = window ? menuItem(window, QString::fromUtf8(pageItem)) : nullptr)
                a->trigger();
        });
        if (pageItem) {
            pageOpened = waitFor([] { return ui::panelForRole("page") > 0; }, 10s);
            std::this_thread::sleep_for(500ms);
            if (pageOpened)
                ui::runOnMainThreadAndWait([&] {
                    // A page of its own window is looked at alone; a page
                    // opened inside the main panel as part of it.
                    const int pg = ui::panelForRole("page");
                    QWidget* w = fe->panelWidget(pg);
                    if (w && w->isWindow())
                        page = lookAt(*fe, pg, ui::panelFileName(pg));
                    else
                        page = lookAt(*fe, MainWork.main.panel.load(), file);
                });
        }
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
    const std::string base = file.substr(0, file.rfind('.'));
    const char* channels = std::getenv("HLC_FIT_CHANNELS");
    const std::string shotName = channels ? base + "-" + channels + "ch" : base;
    expectFits(main, shotName);
    expectFits(grown, shotName + "-grown");
    // A window that grew gave its charts the room.
    if (grown.frame.width() > main.frame.width() + 100 && main.chartArea > 0) {
        EXPECT_GT(grown.chartArea, main.chartArea);
    }
    if (pageItem) {
        ASSERT_TRUE(pageOpened) << "\"" << pageItem << "\" opened no page";
        expectFits(page, base + "-page");
    }
    fs::remove_all(root);
}

}  // namespace
