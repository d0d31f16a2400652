// Charts that follow the window: which items follow, how small a panel may
// get, and real windows resized larger and smaller than their panel.
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "platform/qt/elastic_layout.h"
#include "platform/qt/window_placement.h"
#include "qt_test_support.h"

namespace hlc::ui::testing {
namespace {

// Marks the item elastic with the floor kElasticFloor; the expectations below take that floor as
// 320 x 200.
LayoutItem chart(QRect r, bool visible = true) {
    return {r, visible, true, kElasticFloor};
}
// Not elastic and with no floor: in the cases below such an item neither follows nor shrinks, so
// its far edges can only raise the minimum.
LayoutItem fixed(QRect r) {
    return {r, true, false, {}};
}

// Against a 1000 x 700 panel, where something follows, the expected minimum is the larger of a
// follower's x + floor + edge gap and a fixed item's far edge. Case one gives 400 + 320 + 8 = 728
// by 8 + 200 + 8 = 216, and case two gives max(728, 908) by max(216, 630). Where nothing follows,
// it is the panel itself.
TEST(ElasticLayout, WhatFollowsAndHowSmallThePanelMayGet) {
    const QSize panel(1000, 700);
    struct Case {
        const char* what;
        std::vector<LayoutItem> items;
        bool followsX, followsY;  // of the first item
        QSize minimum;
    } cases[] = {
        {"a chart at the right and bottom edges gives up to its floor",
         {chart({400, 8, 592, 684}), fixed({8, 8, 100, 30})},
         true,
         true,
         {400 + 320 + 8, 8 + 200 + 8}},
        {"a fixed control further right holds the width",
         {chart({400, 8, 592, 684}), fixed({8, 600, 900, 30})},
         true,
         true,
         {908, 630}},
        {"a chart short of the edges follows nothing",
         {chart({400, 8, 500, 600}), fixed({8, 8, 100, 30})},
         false,
         false,
         panel},
        {"within the slack of the edge it still follows",
         {chart({400, 8, 600 - kElasticEdge, 692 - kElasticEdge})},
         true,
         true,
         {400 + 320 + kElasticEdge, 8 + 200 + kElasticEdge}},
        {"a hidden chart neither follows nor holds",
         {chart({400, 8, 592, 684}, false), fixed({8, 8, 100, 30})},
         false,
         false,
         panel},
        {"a chart beyond the panel's edge (the panel narrowed to hide it) is ignored",
         {chart({1000, 8, 900, 684}), fixed({8, 8, 990, 690})},
         false,
         false,
         panel},
        {"a chart smaller than the floor keeps its size",
         {chart({800, 500, 192, 192})},
         true,
         true,
         panel},
    };
    // Case seven's chart is already under its floor, so it counts at its own size: 800 + 192 + 8 =
    // 1000 and 500 + 192 + 8 = 700, which is exactly the panel.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Follows f = followsOf(c.items.front(), panel);
        EXPECT_EQ(f.x, c.followsX);
        EXPECT_EQ(f.y, c.followsY);
        EXPECT_EQ(minimumSize(c.items, panel), c.minimum);
    }
}

// The panel's size change is added to width and height and stops at the floor: 592 x 684 becomes
// 892 x 884 for +300, +200, becomes 492 x 634 for -100, -50, and stops at 320 x 200 for -900.
// Throughout, x and y stay at 400, 8.
TEST(ElasticLayout, AFollowerTakesTheSlackDownToItsFloor) {
    const QSize panel(1000, 700);
    const LayoutItem item = chart({400, 8, 592, 684});
    EXPECT_EQ(followRect(item, panel, {300, 200}), QRect(400, 8, 892, 884));
    EXPECT_EQ(followRect(item, panel, {-100, -50}), QRect(400, 8, 492, 634));
    EXPECT_EQ(followRect(item, panel, {-900, -900}), QRect(400, 8, 320, 200));
    // A chart short of the edges stays as it is.
    const LayoutItem inner = chart({400, 8, 300, 300});
    EXPECT_EQ(followRect(inner, panel, {300, 200}), inner.rect);
    // A frame follows only when it holds a chart, and keeps its margins
    // around the chart's floor.
    QSize floor;
    // The frame encloses the chart with 4 px on each side, so its floor is 320 x 200 plus 8 each
    // way; the floor out-parameter can be left out, as the next call does.
    EXPECT_TRUE(framesAFollower({396, 4, 600, 692}, {item}, &floor));
    EXPECT_EQ(floor, QSize(320 + 8, 200 + 8));
    EXPECT_FALSE(framesAFollower({4, 4, 300, 300}, {item}));
}

class QtElastic : public QtFixture {
protected:
    // Shows the panel and waits until its window is on the screen.
    QMainWindow* exposedWindow(int panel) {
        DisplayPanel(panel);
        pump();
        auto* w = qobject_cast<QMainWindow*>(fe().panelWidget(panel));
        // Null when the panel's widget is not a QMainWindow or is not exposed in time, so each
        // caller asserts on the pointer before resizing.
        return w && QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }
};

// The client area starts at 600 x 400: the graph ends at 592 and 392, 8 px short of both edges, so
// it follows both ways.
TEST_F(QtElastic, AChartAtTheEdgeFollowsTheWindowAndFixedControlsStay) {
    const int p = NewPanel(0, "Elastic", 40, 40, 400, 600);
    const int graph = placedCtrl(p, CtrlKind::Graph, "", {200, 8, 392, 384});
    const int frame = placedCtrl(p, CtrlKind::Decoration, "", {196, 4, 400, 394});
    // A frame around fixed controls that happens to reach the bottom.
    const int box = placedCtrl(p, CtrlKind::Decoration, "", {4, 300, 180, 96});
    const int button = placedCtrl(p, CtrlKind::CommandButton, "Go", {10, 310, 100, 30});
    QMainWindow* w = exposedWindow(p);
    ASSERT_NE(w, nullptr);
    QWidget* g = fe().ctrlWidget(p, graph);
    QWidget* f = fe().ctrlWidget(p, frame);
    QWidget* b = fe().ctrlWidget(p, box);
    QWidget* btn = fe().ctrlWidget(p, button);
    ASSERT_TRUE(g && f && b && btn);
    EXPECT_EQ(g->geometry(), QRect(200, 8, 392, 384));

    // Each graph size is 392 x 384 plus the change from 600 x 400. At 480 x 300 the width would be
    // 272, under the floor, so it stops at 320 while the height of 284 stays above 200, and the
    // frame stops at 328.
    struct Step {
        QSize client;
        QRect graph, frame;
    } steps[] = {
        {{900, 600}, {200, 8, 692, 584}, {196, 4, 700, 594}},
        {{560, 350}, {200, 8, 352, 334}, {196, 4, 360, 344}},
        // Below the floor the chart stops shrinking.
        {{480, 300}, {200, 8, 320, 284}, {196, 4, 328, 294}},
        {{600, 400}, {200, 8, 392, 384}, {196, 4, 400, 394}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.client.width()) + "x" + std::to_string(s.client.height()));
        w->resize(s.client);
        // The resize is handled through events, so the graph is polled for up to 2 s, and the
        // other widgets are read once it has settled.
        EXPECT_TRUE(waitFor([&] { return g->geometry() == s.graph; }, 2000))
            << g->geometry().x() << "," << g->geometry().y() << " " << g->width() << "x"
            << g->height();
        EXPECT_EQ(f->geometry(), s.frame);
        EXPECT_EQ(b->geometry(), QRect(4, 300, 180, 96));
        EXPECT_EQ(btn->geometry(), QRect(10, 310, 100, 30));
    }
}

// The child ends 8 px short of the main panel's edges and its chart 8 px short of the child's, so
// a +300, +100 change reaches both: the child becomes 692 x 484 and the chart 676 x 436.
TEST_F(QtElastic, AChildPanelAtTheEdgeFollowsAndItsChartWithIt) {
    const int p = NewPanel(0, "Main", 40, 40, 400, 600);
    const int child = NewPanel(p, "Chart", 8, 200, 384, 392);
    const int graph = placedCtrl(child, CtrlKind::Graph, "", {8, 40, 376, 336});
    DisplayPanel(child);
    QMainWindow* w = exposedWindow(p);
    ASSERT_NE(w, nullptr);
    QWidget* c = fe().panelWidget(child);
    QWidget* g = fe().ctrlWidget(child, graph);
    ASSERT_TRUE(c && g);
    w->resize(900, 500);
    EXPECT_TRUE(waitFor([&] { return c->geometry() == QRect(200, 8, 692, 484); }, 2000))
        << c->width() << "x" << c->height();
    EXPECT_TRUE(waitFor([&] { return g->geometry() == QRect(8, 40, 676, 436); }, 2000))
        << g->width() << "x" << g->height();
}

// 400 px is below the minimum width of 200 + 320 + 8 = 528, so the central widget becomes a
// QScrollArea whose canvas keeps 528. At 700, above that minimum, the scroll area goes and the
// chart grows by 100, from 392 to 492.
TEST_F(QtElastic, AWindowMadeSmallerThanItsPanelCanBeScrollsAndStopsWhenLargeAgain) {
    const int p = NewPanel(0, "Shrink", 40, 40, 400, 600);
    const int graph = placedCtrl(p, CtrlKind::Graph, "", {200, 8, 392, 384});
    const int button = placedCtrl(p, CtrlKind::CommandButton, "Go", {10, 310, 100, 30});
    QMainWindow* w = exposedWindow(p);
    ASSERT_NE(w, nullptr);
    const auto area = [&] { return qobject_cast<QScrollArea*>(w->centralWidget()); };
    EXPECT_EQ(area(), nullptr);
    // Narrower than the chart's floor allows (200 + 320 + 8).
    w->resize(400, 400);
    ASSERT_TRUE(waitFor([&] { return area() != nullptr; }, 2000));
    QWidget* canvas = area()->widget();
    EXPECT_EQ(canvas->minimumWidth(), 528);
    // The scroll range is set after layout; a maximum above zero means the 400 px view shows less
    // than the 528 px canvas.
    EXPECT_TRUE(
        waitFor([&] { return area() && area()->horizontalScrollBar()->maximum() > 0; }, 2000));
    ASSERT_NE(area(), nullptr);
    // The button and the chart are there to scroll to, whole.
    EXPECT_TRUE(canvas->rect().contains(fe().ctrlWidget(p, graph)->geometry()));
    EXPECT_TRUE(canvas->rect().contains(fe().ctrlWidget(p, button)->geometry()));
    w->resize(700, 450);
    EXPECT_TRUE(waitFor([&] { return area() == nullptr; }, 2000));
    EXPECT_TRUE(waitFor([&] { return fe().ctrlWidget(p, graph)->width() == 492; }, 2000))
        << fe().ctrlWidget(p, graph)->width();
}

TEST_F(QtElastic, APanelWiderThanTheScreenFitsWhenItsChartGivesWayAndScrollsWhenNot) {
    fe();
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // Wider than the screen by 200 px, with a chart that can give 300.
    const int wide = avail.width() + 200;
    const int p = NewPanel(0, "Wide", VAL_AUTO_CENTER, VAL_AUTO_CENTER, 300, wide);
    // The chart ends 8 px short of the panel's right edge, so the window can fit the screen by
    // narrowing the chart rather than by scrolling.
    const int graph = placedCtrl(p, CtrlKind::Graph, "", {wide - 708, 8, 700, 284});
    DisplayPanel(p);
    pump();
    auto* w = qobject_cast<QMainWindow*>(fe().panelWidget(p));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(qobject_cast<QScrollArea*>(w->centralWidget()), nullptr);
    EXPECT_LE(w->width(), avail.width());
    QWidget* g = fe().ctrlWidget(p, graph);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(
        waitFor([&] { return g->width() < 700 && g->geometry().right() < w->width(); }, 2000))
        << g->width();

    // A fixed control at the far right cannot give way: the panel scrolls,
    // with all of it there to scroll to.
    const int far = NewCtrl(p, CtrlKind::CommandButton, "Far", 8, wide - 110);
    // With its left at wide - 110 and a width of 100, the button ends at wide - 10, past the
    // screen. It does not shrink, so the canvas must be at least that wide.
    SetCtrlAttribute(p, far, Attr::Width, 100);
    pump();
    EXPECT_TRUE(
        waitFor([&] { return qobject_cast<QScrollArea*>(w->centralWidget()) != nullptr; }, 2000));
    auto* area = qobject_cast<QScrollArea*>(w->centralWidget());
    ASSERT_NE(area, nullptr);
    EXPECT_GE(area->widget()->width(), wide - 10);
}

}  // namespace
}  // namespace hlc::ui::testing
