// 3D graph controls drawn with Qt: Q3DSurface where OpenGL is there (Xvfb),
// the flat colour map where it is not (offscreen), nothing while not shown.
#include <qcustomplot.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QtDataVisualization/Q3DSurface>
#include <QtDataVisualization/QSurface3DSeries>
#include <cmath>

#include "platform/frontend.h"
#include "platform/qt/graph3d_view.h"
#include "platform/qt/qt_text.h"
#include "platform/ui_graph3d.h"
#include "qt_test_support.h"

namespace hlc::ui::testing {
namespace {

using QtGraph3D = QtFixture;

// The map's eight stop colours, dark blue to dark red.
const int kStops[] = {0x23009B, 0x3349E3, 0x5DA5FC, 0x9FEAFE,
                      0xFEEA9F, 0xFCA55D, 0xE34933, 0x9B0023};

// A 201 x 201 map (a bright spot off centre), its cuts through the peak as
// plots 2 and 3, the colour map over the value range; a legend graph.
void drawMap(int p, int g, int legend) {
    constexpr int n = 201;
    std::vector<float> x(n), y(n), z(n * n);
    for (int i = 0; i < n; ++i) x[i] = y[i] = static_cast<float>(i) * 0.1f;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float dx = x[i] - 12.f, dy = y[j] - 8.f;
            z[i * n + j] = 10.f * std::exp(-(dx * dx + dy * dy) / 40.f);
        }
    const int peakI = 120, peakJ = 80;
    std::vector<float> cutX(n), cutY(n), cutZ(n), c2X(n), c2Y(n), c2Z(n);
    for (int k = 0; k < n; ++k) {
        cutX[k] = x[k], cutY[k] = y[peakJ], cutZ[k] = z[k * n + peakJ];
        c2X[k] = x[peakI], c2Y[k] = y[k], c2Z[k] = z[peakI * n + k];
    }
    std::vector<double> values;
    std::vector<std::uint32_t> colours;
    for (int k = 0; k < 8; ++k) {
        values.push_back(k * 10.0 / 7);
        colours.push_back(toComponentColour(kStops[k]));
    }
    g3d::Edit e(p, g);
    e.addPlot("Plot-1")
        .addPlot("Plot-FIXY")
        .addPlot("Plot-FIXX")
        .drawSurface(1, x.data(), n, y.data(), n, z.data())
        .drawCurve(2, cutX.data(), cutY.data(), cutZ.data(), n)
        .drawCurve(3, c2X.data(), c2Y.data(), c2Z.data(), n)
        .setColourMapStyle(1, g3d::kColourMapStops)
        .setColourMapValues(1, values)
        .setColourMapColours(1, colours)
        .setAxisCaption(1, "X [mm]")
        .setAxisCaption(2, "Y[mm]")
        .setAxisCaption(3, "Z[mm]");
    ASSERT_EQ(e.commit(), 0);

    // The legend: x {0, 1}, y the stop values, two rows of them, seen from
    // above.
    const float lx[] = {0, 1};
    std::vector<float> ly(values.begin(), values.end()), lz;
    for (int r = 0; r < 2; ++r)
        for (double v : values) lz.push_back(static_cast<float>(v));
    g3d::Edit l(p, legend);
    l.addPlot("Plot-1")
        .drawSurface(1, lx, 2, ly.data(), 8, lz.data())
        .setProjectionXY(1, true)
        .setProjectionsOnly(1, true)
        .setView(0, 90)
        .setColourMapStyle(1, g3d::kColourMapStops)
        .setColourMapValues(1, values)
        .setColourMapColours(1, colours);
    ASSERT_EQ(l.commit(), 0);
}

int distinctColours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) seen.insert(image.pixel(x, y));
    return seen.size();
}

TEST_F(QtGraph3D, WithoutOpenGLTheMapIsDrawnFlat) {
    if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
        GTEST_SKIP() << "needs the offscreen platform";
    const int p = shownPanel(900, 700);
    const int g = NewCtrl(p, CtrlKind::Graph3D, "Map", 10, 10);
    const int legend = NewCtrl(p, CtrlKind::Graph3D, "Legend", 10, 620);
    SetCtrlAttribute(p, g, Attr::Width, 600);
    SetCtrlAttribute(p, g, Attr::Height, 500);
    drawMap(p, g, legend);
    pump();

    auto* view = qobject_cast<Graph3DView*>(fe().ctrlWidget(p, g));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([&] { return view->mode() != Graph3DView::Mode::None; }));
    EXPECT_EQ(view->mode(), Graph3DView::Mode::Flat);
    QCPColorMap* map = view->flatMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->data()->keySize(), 201);
    EXPECT_EQ(map->data()->valueSize(), 201);
    std::shared_ptr<const Graph3DContent> c;
    ASSERT_TRUE(g3d::snapshot(p, g, c));
    const g3d::SurfaceData& s = *c->plots[0].surface;
    EXPECT_FLOAT_EQ(map->data()->cell(120, 80), s.at(120, 80));
    EXPECT_FLOAT_EQ(map->data()->cell(3, 190), s.at(3, 190));
    // The colour range is the value axis the model published.
    EXPECT_EQ(map->dataRange().lower, c->plots[0].valueAxis.min);
    EXPECT_EQ(map->dataRange().upper, c->plots[0].valueAxis.max);
    // Both cuts are drawn over it.
    EXPECT_EQ(view->flatPlot()->plottableCount(), 3);
    EXPECT_EQ(view->flatPlot()->xAxis->label(), QStringLiteral("X [mm]"));
    EXPECT_GT(distinctColours(view->renderImage(QSize(600, 500))), 20);
    // Saved as a picture: the same colour map in a PNG file.
    const std::string png =
        QDir::temp()
            .filePath(QStringLiteral("hlc-map-%1.png").arg(QCoreApplication::applicationPid()))
            .toStdString();
    std::string problem;
    ASSERT_EQ(saveCtrlPicture(p, g, png, &problem), 1) << problem;
    const QImage saved(QString::fromStdString(png));
    QFile::remove(QString::fromStdString(png));
    EXPECT_EQ(saved.size(), QSize(600, 500));
    EXPECT_GT(distinctColours(saved), 20);
}

// Before a map is loaded, and after "Clear Chart", a map view says how to
// get one instead of showing a blank area; a legend strip is too narrow.
TEST_F(QtGraph3D, AnEmptyMapViewSaysHowToGetAMap) {
    const int p = shownPanel(900, 700);
    const int g = placedCtrl(p, CtrlKind::Graph3D, "Map", {10, 10, 600, 400});
    const int legend = placedCtrl(p, CtrlKind::Graph3D, "Legend", {10, 700, 88, 312});
    pump();
    auto* view = qobject_cast<Graph3DView*>(fe().ctrlWidget(p, g));
    auto* legendView = qobject_cast<Graph3DView*>(fe().ctrlWidget(p, legend));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(legendView, nullptr);
    auto* hint = view->findChild<QLabel*>(QStringLiteral("emptyHint"));
    ASSERT_NE(hint, nullptr);

    // Some of the middle third of the view differs from its corner: text.
    const auto inkInTheMiddle = [&] {
        const QImage image = view->grab().toImage();
        const QRgb background = image.pixel(2, 2);
        int ink = 0;
        for (int y = image.height() / 3; y < 2 * image.height() / 3; ++y)
            for (int x = image.width() / 3; x < 2 * image.width() / 3; ++x)
                ink += image.pixel(x, y) != background;
        return ink;
    };
    EXPECT_EQ(view->mode(), Graph3DView::Mode::None);
    EXPECT_TRUE(view->hintShown());
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->text().contains(QStringLiteral("\"Add File\"")));
    EXPECT_TRUE(hint->text().contains(QStringLiteral("\"Load Scan\"")));
    EXPECT_GT(inkInTheMiddle(), 0);
    EXPECT_FALSE(legendView->hintShown());

    drawMap(p, g, legend);
    pump();
    ASSERT_TRUE(waitFor([&] { return view->mode() != Graph3DView::Mode::None; }));
    EXPECT_FALSE(view->hintShown());
    EXPECT_FALSE(hint->isVisible());
    EXPECT_FALSE(legendView->hintShown());

    // Emptied, the hint comes back in place of an empty drawing.
    ASSERT_EQ(g3d::Edit(p, g).clearData().commit(), 0);
    pump();
    ASSERT_TRUE(waitFor([&] { return view->hintShown(); }));
    EXPECT_TRUE(hint->isVisible());
    // The drawing made for the map (flat or 3D) is hidden, not shown empty.
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(child == hint || !child->isVisible());
    EXPECT_GT(inkInTheMiddle(), 0);
}

TEST_F(QtGraph3D, AGraphNotShownMakesNothing) {
    const int p = NewPanel(0, "Hidden", 40, 40, 400, 400);
    const int g = NewCtrl(p, CtrlKind::Graph3D, "Map", 10, 10);
    const int legend = NewCtrl(p, CtrlKind::Graph3D, "Legend", 10, 300);
    fe();
    pump();
    drawMap(p, g, legend);
    pump();
    auto* view = qobject_cast<Graph3DView*>(fe().ctrlWidget(p, g));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->mode(), Graph3DView::Mode::None);
    EXPECT_EQ(view->flatPlot(), nullptr);
    EXPECT_EQ(view->surface3D(), nullptr);
    // A picture asked for draws it for the picture; a file that cannot be
    // written is said so.
    std::string problem;
    EXPECT_EQ(saveCtrlPicture(p, g, "/nonexistent/never.png", &problem), -1);
    EXPECT_EQ(problem, "the file could not be written");
    // Shown, it draws what the model holds then.
    DisplayPanel(p);
    pump();
    ASSERT_TRUE(waitFor([&] { return view->mode() != Graph3DView::Mode::None; }));
}

// The legend graph as the map draws it (x {0, 1}, the stop values along y,
// both columns alike, seen from above) is drawn as a colour bar: one label
// per stop, each band in its stop's colour (banded) or the stop's colour at
// the stop (interpolated), the same gradient as the map.
TEST_F(QtGraph3D, TheLegendIsAColourBarWithItsStopValues) {
    const int p = shownPanel(400, 560);
    const int legend = NewCtrl(p, CtrlKind::Graph3D, "Legend", 10, 10);
    SetCtrlAttribute(p, legend, Attr::Width, 88);
    SetCtrlAttribute(p, legend, Attr::Height, 456);
    pump();
    auto* view = qobject_cast<Graph3DView*>(fe().ctrlWidget(p, legend));
    ASSERT_NE(view, nullptr);

    std::vector<double> values;
    std::vector<std::uint32_t> colours;
    for (int k = 0; k < 8; ++k) {
        values.push_back(2.5 * k);
        colours.push_back(toComponentColour(kStops[k]));
    }
    const float lx[] = {0, 1};
    std::vector<float> ly(values.begin(), values.end()), lz;
    for (int r = 0; r < 2; ++r)
        for (std::size_t k = 0; k < values.size(); ++k)
            lz.push_back(static_cast<float>(values[values.size() - 1 - k]));
    {
        g3d::Edit e(p, legend);
        e.addPlot("Plot-1");
        ASSERT_EQ(e.commit(), 1);
    }
    pump();
    // Shown with nothing in it: nothing made, no bar.
    EXPECT_EQ(view->mode(), Graph3DView::Mode::None);

    for (const bool interpolated : {false, true}) {
        SCOPED_TRACE(interpolated ? "interpolated" : "banded");
        g3d::Edit e(p, legend);
        e.drawSurface(1, lx, 2, ly.data(), 8, lz.data())
            .setProjectionXY(1, true)
            .setProjectionsOnly(1, true)
            .setView(0, 90)
            .setColourMapStyle(1, g3d::kColourMapStops)
            .setColourMapValues(1, values)
            .setColourMapColours(1, colours)
            .setColourMapInterpolate(1, interpolated);
        ASSERT_EQ(e.commit(), 0);
        pump();
        ASSERT_TRUE(waitFor([&] { return view->mode() == Graph3DView::Mode::ColourBar; }));
        QCPColorScale* bar = view->colourBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->type(), QCPAxis::atRight);
        EXPECT_NEAR(bar->dataRange().lower, 0, 1e-4);
        EXPECT_NEAR(bar->dataRange().upper, 17.5, 1e-4);
        auto ticker = bar->axis()->ticker().dynamicCast<QCPAxisTickerText>();
        ASSERT_FALSE(ticker.isNull());
        QStringList labels;
        for (const QString& t : ticker->ticks()) labels << t;
        EXPECT_EQ(labels, (QStringList{"0.00", "2.50", "5.00", "7.50", "10.00", "12.50", "15.00",
                                       "17.50"}));
        const QImage image = view->renderImage(view->size());
        ASSERT_EQ(image.size(), view->size());
        const int x = bar->outerRect().left() + bar->barWidth() / 2 + 1;
        for (int k = 0; k < (interpolated ? 8 : 7); ++k) {
            SCOPED_TRACE(k);
            // Banded: the middle of band k, exactly the stop's colour;
            // interpolated: just inside the bar at the stop, near its colour.
            const double v = !interpolated ? values[k] + 1.25
                             : k == 0      ? 0.15
                             : k == 7      ? values[k] - 0.15
                                           : values[k];
            const QColor seen = image.pixelColor(x, qRound(bar->axis()->coordToPixel(v)));
            const QColor want = rgbColor(kStops[k]);
            const int tolerance = interpolated ? 16 : 0;
            EXPECT_LE(std::abs(seen.red() - want.red()), tolerance) << seen.name().toStdString();
            EXPECT_LE(std::abs(seen.green() - want.green()), tolerance);
            EXPECT_LE(std::abs(seen.blue() - want.blue()), tolerance);
        }
        // Higher values higher up.
        EXPECT_LT(bar->axis()->coordToPixel(17.5), bar->axis()->coordToPixel(0));
        if (const QByteArray dir = qgetenv("HLC_SHOT_DIR"); !dir.isEmpty())
            image.save(QString::fromLocal8Bit(dir) +
                       (interpolated ? "/legend_interpolated.png" : "/legend_banded.png"));
    }

    // Emptied, the bar goes; a two-position map seen from above (its columns
    // differ) is a map, not a legend.
    ASSERT_EQ(g3d::Edit(p, legend).clearData().commit(), 0);
    pump();
    ASSERT_TRUE(waitFor([&] { return view->mode() == Graph3DView::Mode::None; }));
    EXPECT_FALSE(view->colourBar()->parentPlot()->isVisible());
    std::vector<float> twoColumns(lz);
    twoColumns[3] += 1;
    ASSERT_EQ(g3d::Edit(p, legend).drawSurface(1, lx, 2, ly.data(), 8, twoColumns.data()).commit(),
              0);
    pump();
    ASSERT_TRUE(waitFor([&] { return view->mode() != Graph3DView::Mode::None; }));
    EXPECT_NE(view->mode(), Graph3DView::Mode::ColourBar);
}

TEST_F(QtGraph3D, WithOpenGLTheMapIsASurface) {
    if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
        GTEST_SKIP() << "needs a display with OpenGL (xvfb-run, QT_QPA_PLATFORM=xcb)";
    const int p = shownPanel(1100, 760);
    const int g = placedCtrl(p, CtrlKind::Graph3D, "Map", {10, 10, 900, 700});
    const int legend = placedCtrl(p, CtrlKind::Graph3D, "Legend", {940, 10, 140, 700});
    drawMap(p, g, legend);
    pump();
    auto* view = qobject_cast<Graph3DView*>(fe().ctrlWidget(p, g));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([&] { return view->mode() != Graph3DView::Mode::None; }));
    ASSERT_EQ(view->mode(), Graph3DView::Mode::Surface3D) << "no OpenGL context";
    Q3DSurface* s = view->surface3D();
    ASSERT_EQ(s->seriesList().size(), 3);
    EXPECT_EQ(s->seriesList()[0]->dataProxy()->rowCount(), 201);
    EXPECT_EQ(s->seriesList()[0]->colorStyle(), Q3DTheme::ColorStyleRangeGradient);
    EXPECT_EQ(s->seriesList()[1]->drawMode(), QSurface3DSeries::DrawWireframe);
    EXPECT_EQ(s->axisX()->title(), QStringLiteral("X [mm]"));
    EXPECT_EQ(s->axisY()->title(), QStringLiteral("Z[mm]"));
    QTest::qWait(500);
    const QImage image = view->renderImage(QSize(900, 700));
    EXPECT_GT(distinctColours(image), 50);
    // The whole window from the screen, legend included.
    QWidget* window = view->window();
    QTest::qWait(500);
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    EXPECT_GT(distinctColours(shot), 50);
    if (const QByteArray path = qgetenv("HLC_GRAPH3D_SHOT"); !path.isEmpty()) {
        shot.save(QString::fromLocal8Bit(path));
        image.save(QString::fromLocal8Bit(path) + QStringLiteral(".surface.png"));
    }
}

}  // namespace
}  // namespace hlc::ui::testing
