// A picture of the ZQDRV-4X-USB panel with its strip chart, for people (not
// asserted on): left in HLC_SHOT_DIR when it names a folder. The chart takes
// two minutes of the simulated controller's status lines (channels switched
// on and off, a warming temperature) through GraphWorking_AddPoints.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../qt/qt_test_support.h"
#include "graphs/graph_work.h"
#include "platform/clock.h"
#include "sim/controller_model.h"

namespace hlc::ui::testing {
namespace {

int ignoreCallback(int, int, int, void*, int, int) {
    return 0;
}

using StripChartShot = QtFixture;

TEST_F(StripChartShot, TheDevicePanelWithItsChart) {
    const char* dir = std::getenv("HLC_SHOT_DIR");
    if (!dir) GTEST_SKIP() << "HLC_SHOT_DIR not set";
    registerCallbackName("ExitCallBak", &ignoreCallback);
    const int p = LoadPanel(0, "ZQDRV-4X-USB.uir", 1);
    ASSERT_GT(p, 0) << lastError();
    const int placeholder = ctrlFromName(p, "GRAPHUI_0_1");
    ASSERT_GT(placeholder, 0);
    DisplayPanel(p);
    GraphWorking g;
    GraphWorkingInitPointer(&g);
    ASSERT_GT(GraphWorking_InitAndUI(&g, p, placeholder, 0, 0, 0, "GRAPHUI_0_1"), 0);
    GraphWorking_InitName(&g, "Lit channels", 0);
    GraphWorking_InitName(&g, "Temperature", 1);
    CallCtrlCallback(g.panel, ctrlFromName(g.panel, "RUN_STOP_GRAPH"), EVENT_COMMIT, 0, 0);
    SetCtrlVal(g.panel, ctrlFromName(g.panel, "RUN_STOP_GRAPH"), 1);

    sim::ControllerModel model(sim::ControllerConfig{});
    double now = 5000;
    hlc::platform::clock::install({.steady = [&] { return now; }});
    for (int i = 0; i < 240; ++i) {  // one reading every half second
        for (std::size_t c = 0; c < model.switches.size(); ++c)
            model.switches[c] = ((i / 30) >> c) & 1;
        model.temperatureTenths = 250 + i * 90 / 240 + (i % 5);
        const std::string line = model.statusLine();
        GraphWorking_AddPoints(&g, line.c_str(), static_cast<int>(line.size()));
        now += 0.5;
    }
    hlc::platform::clock::install({});
    pump();
    if (QWidget* w = fe().panelWidget(p)) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    QTest::qWait(300);
    pump();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QPixmap shot = screen->grabWindow(0);
    std::filesystem::create_directories(dir);
    const QString path = QString::fromLocal8Bit(dir) + "/strip_chart.png";
    EXPECT_TRUE(shot.save(path, "PNG")) << path.toStdString();
}

}  // namespace
}  // namespace hlc::ui::testing
