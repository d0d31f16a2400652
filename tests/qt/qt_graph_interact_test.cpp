// What a user does with a graph window: a click on a legend item hides and
// shows its plot (the model learns it), the wheel zooms and the view keeps
// the user's ranges while points arrive until a double click, the picture
// and the visible range's points are saved.
#include <QImage>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "platform/qt/graph_view.h"
#include "qt_test_support.h"

namespace hlc::ui::testing {
namespace {

class QtGraphInteract : public QtFixture {
protected:
    // A graph of two named plots with its legend, drawn.
    GraphView* chart() {
        p = shownPanel(700, 500);
        g = NewCtrl(p, CtrlKind::Graph, "Chart", 10, 10);
        SetCtrlAttribute(p, g, Attr::Width, 600);
        SetCtrlAttribute(p, g, Attr::Height, 400);
        const double x[] = {0, 1, 2, 3, 4}, y1[] = {10, 11, 12, 13, 14}, y2[] = {5, 4, 3, 2, 1};
        power = PlotXY(p, g, x, y1, 5, 0xFF0000);
        SetPlotAttribute(p, g, power, PlotAttr::Name, std::string("Power \"A\""));
        temp = PlotXY(p, g, x, y2, 5, 0x00FF00);
        SetPlotAttribute(p, g, temp, PlotAttr::Name, std::string("Temp"));
        SetCtrlAttribute(p, g, Attr::LegendVisible, 1);
        pump();
        auto* view = qobject_cast<GraphView*>(fe().ctrlWidget(p, g));
        if (view) view->replot();  // lays the legend out
        return view;
    }
    int modelVisible(int plot) {
        int v = -1;
        GetPlotAttribute(p, g, plot, PlotAttr::Visible, v);
        return v;
    }
    int p = 0, g = 0, power = 0, temp = 0;
};

TEST_F(QtGraphInteract, ALegendClickHidesAndShowsItsPlot) {
    GraphView* view = chart();
    ASSERT_NE(view, nullptr);
    QCPAbstractLegendItem* item = view->legend->itemWithPlottable(view->plotGraph(temp));
    ASSERT_NE(item, nullptr);
    const QPoint at = item->rect().center();
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    EXPECT_FALSE(view->plotGraph(temp)->visible());
    EXPECT_EQ(modelVisible(temp), 0);
    EXPECT_EQ(modelVisible(power), 1);
    pump();  // the model's change drawn again keeps it hidden
    EXPECT_FALSE(view->plotGraph(temp)->visible());
    view->replot();
    QTest::mouseClick(view, Qt::LeftButton, {}, item->rect().center());
    EXPECT_TRUE(view->plotGraph(temp)->visible());
    EXPECT_EQ(modelVisible(temp), 1);
}

TEST_F(QtGraphInteract, TheWheelZoomsAndTheUsersRangesHoldUntilADoubleClick) {
    GraphView* view = chart();
    ASSERT_NE(view, nullptr);
    const QCPRange before = view->xAxis->range();
    const QPointF centre = view->axisRect()->rect().center();
    QWheelEvent wheel(centre, view->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    const QCPRange zoomed = view->xAxis->range();
    EXPECT_LT(zoomed.size(), before.size());
    EXPECT_TRUE(view->userView());

    // A new point: the program's range would grow, the user's holds.
    const double x = 10, y = 20;
    appendPlotPoints(p, g, power, &x, &y, 1);
    pump();
    EXPECT_EQ(view->plotGraph(power)->data()->size(), 6);
    EXPECT_EQ(view->xAxis->range(), zoomed);

    QTest::mouseDClick(view, Qt::LeftButton, {}, view->axisRect()->rect().center());
    EXPECT_FALSE(view->userView());
    EXPECT_EQ(view->xAxis->range(), QCPRange(0, 10));
}

TEST_F(QtGraphInteract, ThePictureAndTheVisibleRangesPointsAreSaved) {
    GraphView* view = chart();
    ASSERT_NE(view, nullptr);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath("chart.png");
    ASSERT_TRUE(view->savePicture(png));
    QImage image(png);
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), view->width());

    // The visible range: x 1 to 3, y 0 to 12; the hidden plot is left out.
    view->xAxis->setRange(1, 3);
    view->yAxis->setRange(0, 12);
    EXPECT_EQ(view->visibleDataCsv(),
              "plot,x,y\n\"Power \"\"A\"\"\",1,11\n\"Power \"\"A\"\"\",2,12\n\"Temp\",1,4\n"
              "\"Temp\",2,3\n\"Temp\",3,2\n");
    view->plotGraph(temp)->setVisible(false);
    const QString csv = dir.filePath("visible.csv");
    ASSERT_TRUE(view->saveVisibleData(csv));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
              QByteArray("plot,x,y\n\"Power \"\"A\"\"\",1,11\n\"Power \"\"A\"\"\",2,12\n"));
    EXPECT_FALSE(view->saveVisibleData(dir.filePath("no/such/folder/x.csv")));

    // On a time axis (a strip chart) x counts from the axis's offset.
    setAxisTimeFormat(p, g, VAL_XAXIS, true, 1.0);
    SetPlotAttribute(p, g, temp, PlotAttr::Visible, 0);
    pump();
    view->xAxis->setRange(1, 2);
    view->yAxis->setRange(0, 12);
    EXPECT_EQ(view->visibleDataCsv().toStdString(),
              "plot,x,y\n\"Power \"\"A\"\"\",0,11\n\"Power \"\"A\"\"\",1,12\n");
}

}  // namespace
}  // namespace hlc::ui::testing
