// What a large irradiance map costs: a 1001 x 1001 grid published to the
// model as a 2D colour-map plot and as a coloured table, drawn by the Qt
// front-end (the colour map, the visible part of the table), and a
// 201 x 201 surface's first frame in the 3D view. Each step is timed once
// per repetition; the best and the median are printed.
//
//   map_render_bench [repetitions]
//
// Run it offscreen for the 2D parts; under Xvfb (QT_QPA_PLATFORM=xcb) the
// 3D view draws a surface, offscreen it falls back to the flat map.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/colour_scale.h"
#include "platform/qt/graph3d_view.h"
#include "platform/qt/graph_view.h"
#include "platform/qt/table_view.h"
#include "platform/ui.h"

using namespace hlc;

namespace {

constexpr int kN = 1001;

// A peak in the middle, as a scan of a lamp looks.
std::vector<double> peak(int n) {
    std::vector<double> v(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = (i - n / 2.0) / (n / 4.0), y = (j - n / 2.0) / (n / 4.0);
            v[static_cast<std::size_t>(i) * n + j] = 100.0 * std::exp(-(x * x + y * y));
        }
    return v;
}

ui::ColourScale scale() {
    ui::ColourScale s;
    s.setStops({{0, 0x00008B}, {25, 0x0000FF}, {50, 0x00FF00}, {75, 0xFFFF00}, {100, 0x8B0000}});
    s.setBlend(ui::ColourBlend::Interpolated);
    return s;
}

struct Timing {
    std::string name;
    std::vector<double> ms;
};

void report(const Timing& t) {
    std::vector<double> v = t.ms;
    std::sort(v.begin(), v.end());
    std::printf("%-44s best %8.1f ms  median %8.1f ms\n", t.name.c_str(), v.front(),
                v[v.size() / 2]);
}

double timed(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int panel = ui::NewPanel(0, "Map", 0, 0, 900, 700);
    const int graph = ui::NewCtrl(panel, ui::CtrlKind::Graph, "Map", 0, 0);
    const int table = ui::NewCtrl(panel, ui::CtrlKind::Table, "Table", 0, 0);
    const int g3 = ui::NewCtrl(panel, ui::CtrlKind::Graph3D, "Surface", 0, 0);
    const std::vector<double> values = peak(kN);
    const ui::ColourScale colours = scale();

    Timing publishMap{"model: colour-map plot made and published", {}};
    Timing drawMap{"Qt: colour map filled and drawn (800x600)", {}};
    Timing publishTable{"model: coloured table built and published", {}};
    Timing drawTable{"Qt: table view refreshed and drawn (800x600)", {}};
    ui::GraphView gv(panel, graph);
    gv.resize(800, 600);
    ui::TableView tv(panel, table);
    tv.resize(800, 600);
    int plot = 0;
    for (int r = 0; r < reps; ++r) {
        publishMap.ms.push_back(timed([&] {
            auto m = ui::makeColourMap(kN, kN, 0, 100, 0, 100, values, colours);
            plot = plot ? (ui::replacePlot(panel, graph, plot, m), plot)
                        : ui::plotColourMap(panel, graph, m);
        }));
        drawMap.ms.push_back(timed([&] {
            ui::CtrlSnapshot s;
            ui::snapshotCtrl(panel, graph, s);
            gv.render(s);
            gv.replot();
            (void)gv.toPixmap();
        }));
        publishTable.ms.push_back(timed([&] {
            ui::TableContent c;
            c.resize(kN, kN);
            c.setNumbers(1, 1, kN, kN, values.data());
            std::vector<int> cells(values.size());
            colours.colours(values.data(), values.size(), cells.data());
            c.setColors(ui::CellAttr::BackColor, 1, 1, kN, kN, cells.data());
            c.setFormat({ui::TableNumberFormat::Style::Fixed, 2});
            ui::publishTable(panel, table, std::move(c));
        }));
        drawTable.ms.push_back(timed([&] {
            tv.refresh();
            tv.scrollTo(tv.model()->index(kN / 2 + r, kN / 2));
            (void)tv.grab();
        }));
    }
    for (const Timing* t : {&publishMap, &drawMap, &publishTable, &drawTable}) report(*t);
    ui::TablePtr t;
    ui::snapshotTable(panel, table, t);
    const double mb = 1.0 / (1024 * 1024);
    std::printf("table content: numbers %.1f MB, kinds %.1f MB, colours %.1f MB, texts %zu\n",
                static_cast<double>(t->numbers.size() * sizeof(double)) * mb,
                static_cast<double>(t->kinds.size()) * mb,
                static_cast<double>(t->backColors.size() * sizeof(int)) * mb, t->texts.size());

    // A 201 x 201 surface: from the first show to the first frame.
    constexpr int n3 = 201;
    std::vector<float> x(n3), y(n3), z(static_cast<std::size_t>(n3) * n3);
    for (int i = 0; i < n3; ++i) x[i] = y[i] = static_cast<float>(i) * 0.5f;
    for (int i = 0; i < n3; ++i)
        for (int j = 0; j < n3; ++j)
            z[static_cast<std::size_t>(i) * n3 + j] =
                static_cast<float>(values[static_cast<std::size_t>(i * 5) * kN + j * 5]);
    ui::g3d::Edit e(panel, g3);
    e.addPlot("Plot-1").drawSurface(1, x.data(), n3, y.data(), n3, z.data());
    e.commit();
    ui::Graph3DView view(panel, g3);
    view.resize(700, 520);
    const double firstFrame = timed([&] {
        view.show();
        view.refresh();
        (void)view.renderImage(QSize(700, 520));
    });
    std::printf("%-44s %8.1f ms (%s)\n", "201x201 surface: shown to first frame", firstFrame,
                view.mode() == ui::Graph3DView::Mode::Surface3D ? "3D surface" : "flat map");
    return 0;
}
