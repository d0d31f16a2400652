// The map panel with a scan of the simulated stage and sensor: the scan file
// is made as a scan writes it (header, rows in rising y per line, positions
// in hundredths of a millimetre) from the simulator's beam at each grid
// position, then loaded through the map as the end of a scan loads it. Under
// a display with OpenGL the 3D graphs draw it; offscreen the flat colour map
// draws the same grid. The window is grabbed and must not be blank; the
// picture is left in HLC_SHOT_DIR when that names a folder.
#include <qcustomplot.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// The engine's script tables have a member named "slots", which Qt's headers
// make a macro; Qt's own headers use Q_SLOTS.
#undef slots

#include "../qt/qt_test_support.h"
#include "engine/handover.h"
#include "logging/log_file.h"
#include "map/map_work.h"
#include "platform/qt/graph3d_view.h"
#include "scan/grid.h"
#include "sim/stage_sensor.h"

namespace hlc::ui::testing {
namespace {

using MapShot = QtFixture;

int distinctColours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) seen.insert(image.pixel(x, y));
    return seen.size();
}

// A 20 x 16 mm scan in 0.5 mm steps of a gaussian beam off the centre.
std::string writeSimulatedScan(const std::filesystem::path& dir) {
    const scan::Grid grid = scan::gridOf(20, 16, 0.5, 0.5, 0, false);
    sim::BeamProfile beam;
    beam.centreXMm = 2.5;
    beam.centreYMm = -1.5;
    beam.widthMm = 7;
    beam.peak = 9000;
    beam.noise = 40;
    const std::string path = (dir / "sim_scan.csv").string();
    std::ofstream f(path, std::ios::binary);
    f << scan::headerText(grid.lines(), grid.points(), grid.x.size, grid.y.size);
    for (int line = 0; line < grid.lines(); ++line) {
        const double x = grid.lineX(line);
        for (int row = 0; row < grid.points(); ++row) {
            const double y = grid.rowY(row);
            const auto reading = sim::readSensor(beam, scan::stepsOf(x), scan::stepsOf(y));
            f << scan::rowText(x, y, static_cast<int>(reading.value));
        }
    }
    return path;
}

TEST_F(MapShot, ASimulatedScanInTheMapPanel) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("hlc-map-shot-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(dir);
    const std::string scanFile = writeSimulatedScan(dir);

    engine::resetModuleHandOver();
    map::installMap();
    const int p = LoadPanel(0, "Graph3DUI.uir", 1);
    ASSERT_GT(p, 0) << lastError();
    ASSERT_EQ(Graph3D_Init(&Grpah3DWorking, p), 1);
    DisplayPanel(p);
    logging::LogWork.picked.set({scanFile});
    Graph3D_SetScanSetUp(&Grpah3DWorking, {20, 16, 0.5, 0.5});
    ASSERT_EQ(Graph3D_ReadCSVFileD(&Grpah3DWorking), 1);
    EXPECT_EQ(Grpah3DWorking.nX, 41);
    EXPECT_EQ(Grpah3DWorking.nY, 33);
    pump();
    if (QWidget* w = fe().panelWidget(p)) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    auto* view = qobject_cast<Graph3DView*>(fe().ctrlWidget(p, ctrlFromName(p, "GR3D_GRPH")));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([&] { return view->mode() != Graph3DView::Mode::None; }));
    const bool offscreen = QGuiApplication::platformName() == QStringLiteral("offscreen");
    if (offscreen) {
        // The flat colour map holds the loaded grid, cell for cell.
        ASSERT_EQ(view->mode(), Graph3DView::Mode::Flat);
        QCPColorMap* flat = view->flatMap();
        ASSERT_NE(flat, nullptr);
        EXPECT_EQ(flat->data()->keySize(), 41);
        EXPECT_EQ(flat->data()->valueSize(), 33);
        for (const auto& [i, j] : {std::pair{0, 0}, std::pair{25, 13}, std::pair{40, 32}})
            EXPECT_FLOAT_EQ(flat->data()->cell(i, j), Grpah3DWorking.grid[i * 33 + j]);
    } else {
        EXPECT_EQ(view->mode(), Graph3DView::Mode::Surface3D) << "no OpenGL context";
    }
    // The legend: a colour bar labelled with the map's stop values.
    auto* legend = qobject_cast<Graph3DView*>(fe().ctrlWidget(p, ctrlFromName(p, "GR3D_BARGRPH")));
    ASSERT_NE(legend, nullptr);
    ASSERT_TRUE(waitFor([&] { return legend->mode() == Graph3DView::Mode::ColourBar; }));
    std::shared_ptr<const Graph3DContent> legendContent;
    ASSERT_TRUE(g3d::snapshot(p, ctrlFromName(p, "GR3D_BARGRPH"), legendContent));
    const auto stops = legendContent->plots[0].colourScale().stopValues();
    auto ticker = legend->colourBar()->axis()->ticker().dynamicCast<QCPAxisTickerText>();
    ASSERT_FALSE(ticker.isNull());
    EXPECT_EQ(ticker->ticks().size(), static_cast<int>(stops.size()));
    EXPECT_EQ(ticker->ticks().last(), QString::number(stops.back(), 'f', 2));
    QTest::qWait(500);
    pump();
    const QImage map = view->renderImage(view->size());
    EXPECT_GT(distinctColours(map), 20);
    QWidget* window = view->window();
    const QImage shot = offscreen ? window->grab().toImage()
                                  : window->screen()->grabWindow(window->winId()).toImage();
    EXPECT_GT(distinctColours(shot), 20);
    if (const char* out = std::getenv("HLC_SHOT_DIR")) {
        std::filesystem::create_directories(out);
        const QString base = QString::fromLocal8Bit(out) + (offscreen ? "/map_flat" : "/map");
        EXPECT_TRUE(shot.save(base + ".png", "PNG"));
        EXPECT_TRUE(map.save(base + "_graph.png", "PNG"));
        EXPECT_TRUE(legend->renderImage(legend->size()).save(base + "_legend.png", "PNG"));
    }
    Graph3D_Close();
    logging::LogWork.picked.clear();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hlc::ui::testing
