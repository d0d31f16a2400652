// Windows on a real X screen of a given size (ctest starts this binary under
// Xvfb at 1366x768 and at 1920x1200): every panel file's panel opens within
// the screen, centred, and in a scroll area when it is larger than the
// screen.
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../qt/qt_test_support.h"

namespace hlc::ui::testing {
namespace {

[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

int noCallback(int, int, int, void*, int, int) {
    return 0;
}

struct PanelRef {
    std::string file;
    int resource = 0;
};

// Every panel of every panel file (files holding only a menu bar have none).
std::vector<PanelRef> allPanelFiles(std::size_t* fileCount = nullptr) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(panelsDirectory()))
        if (e.path().extension() == ".json" && e.path().filename() != "panel.schema.json")
            files.push_back(e.path().stem().string() + ".uir");
    std::sort(files.begin(), files.end());
    if (fileCount) *fileCount = files.size();
    std::vector<PanelRef> out;
    for (const std::string& f : files) {
        for (int r = 1;; ++r) {
            const int p = LoadPanel(0, f, r);
            if (p == UIE_ResourceNotFound) break;
            if (p < 0) {
                ADD_FAILURE() << lastError();
                break;
            }
            DiscardPanel(p);
            out.push_back({f, r});
        }
    }
    return out;
}

class ScreenFit : public QtFixture {
protected:
    void SetUp() override {
        QtFixture::SetUp();
        registerCallbackName("ExitCallBak", &noCallback);
        screen_ = QGuiApplication::primaryScreen();
        ASSERT_NE(screen_, nullptr);
        avail_ = screen_->availableGeometry();
    }

    // Loads, shows and draws a panel with the file's menu bar, as the
    // program shows a product's panel.
    int showFilePanel(const PanelRef& ref) {
        const int p = LoadPanel(0, ref.file, ref.resource);
        if (p < 0) return p;
        if (ref.resource == 1) LoadMenuBar(p, ref.file, 1);
        DisplayPanel(p);
        pump();
        if (QWidget* w = fe().panelWidget(p)) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w)) << ref.file;
        }
        pump();
        return p;
    }

    QScreen* screen_ = nullptr;
    QRect avail_;
};

TEST_F(ScreenFit, ScreenHasTheSizeTheTestWasStartedFor) {
    // HLC_EXPECT_SCREEN=WxH is set by ctest; without it any screen will do.
    const char* expected = std::getenv("HLC_EXPECT_SCREEN");
    if (!expected) GTEST_SKIP() << "HLC_EXPECT_SCREEN not set";
    const QSize size = screen_->size();
    EXPECT_EQ(QString("%1x%2").arg(size.width()).arg(size.height()), QString(expected));
}

TEST_F(ScreenFit, EveryFilePanelOpensCentredWithinTheScreenNothingCut) {
    std::size_t files = 0;
    const std::vector<PanelRef> panels = allPanelFiles(&files);
    // 34 panel files; three hold only a menu bar, one holds two panels.
    ASSERT_EQ(files, 34u);
    ASSERT_EQ(panels.size(), 32u);
    for (const PanelRef& ref : panels) {
        SCOPED_TRACE(ref.file + " #" + std::to_string(ref.resource));
        const int p = showFilePanel(ref);
        ASSERT_GT(p, 0);
        auto* w = qobject_cast<QMainWindow*>(fe().panelWidget(p));
        ASSERT_NE(w, nullptr);
        int pw = 0, ph = 0;
        GetPanelAttribute(p, Attr::Width, pw);
        GetPanelAttribute(p, Attr::Height, ph);

        // A window says what it is: never the placeholder title.
        EXPECT_NE(w->windowTitle(), QString(kUntitledPanel));
        const QRect frame = w->frameGeometry();
        EXPECT_TRUE(avail_.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_LE(std::abs(frame.center().x() - avail_.center().x()), 1);
        EXPECT_LE(std::abs(frame.center().y() - avail_.center().y()), 1);

        const int bar =
            w->menuWidget() && w->menuWidget()->isVisible() ? w->menuWidget()->height() : 0;
        const bool larger = pw > avail_.width() || ph + bar > avail_.height();
        auto* area = qobject_cast<QScrollArea*>(w->centralWidget());
        QWidget* canvas = area ? area->widget() : w->centralWidget();
        ASSERT_NE(canvas, nullptr);
        // Nothing is cut: whatever the panel shows lies wholly on its
        // client area, scrolled to or not.
        for (QObject* o : canvas->children()) {
            auto* c = qobject_cast<QWidget*>(o);
            if (!c || c->isWindow() || !c->isVisibleTo(canvas)) continue;
            EXPECT_TRUE(canvas->rect().contains(c->geometry()))
                << c->objectName().toStdString() << " outside " << canvas->width() << "x"
                << canvas->height();
        }
        if (larger && area) {
            // A scroll bar only across a side that is cut, or that the other
            // side's scroll bar cuts; that side as large as the screen.
            const QSize view = area->maximumViewportSize();
            const QSize least = canvas->minimumSize();
            const int sb = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
            const bool cutH = least.width() > view.width();
            const bool cutV = least.height() > view.height();
            EXPECT_TRUE(cutH || cutV);
            EXPECT_EQ(area->horizontalScrollBar()->maximum() > 0,
                      cutH || (cutV && least.width() + sb > view.width()));
            EXPECT_EQ(area->verticalScrollBar()->maximum() > 0,
                      cutV || (cutH && least.height() + sb > view.height()));
            if (area->horizontalScrollBar()->maximum() > 0) {
                EXPECT_EQ(frame.width(), avail_.width());
            }
            if (area->verticalScrollBar()->maximum() > 0) {
                EXPECT_EQ(frame.height(), avail_.height());
            }
        } else if (larger) {
            // Its charts gave up the room it lacked.
            EXPECT_TRUE(canvas->width() < pw || canvas->height() < ph);
        } else {
            EXPECT_EQ(area, nullptr);
            EXPECT_EQ(w->centralWidget()->size(), QSize(pw, ph));
        }
        DiscardPanel(p);
        pump();
    }
}

TEST_F(ScreenFit, ExplicitPositionsAreKeptButNeverOffTheScreen) {
    const int kept = NewPanel(0, "Kept", avail_.top() + 40, avail_.left() + 40, 200, 300);
    const int off = NewPanel(0, "Off", avail_.bottom() + 500, avail_.right() + 500, 200, 300);
    DisplayPanel(kept);
    DisplayPanel(off);
    pump();
    QWidget* k = fe().panelWidget(kept);
    QWidget* o = fe().panelWidget(off);
    ASSERT_TRUE(k && o);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(o));
    EXPECT_EQ(k->pos(), avail_.topLeft() + QPoint(40, 40));
    EXPECT_TRUE(avail_.contains(o->frameGeometry()));
}

TEST_F(ScreenFit, PanelThatGrowsPastTheScreenScrollsAndShrinkingBackDropsTheScrollArea) {
    const int p = NewPanel(0, "Grow", VAL_AUTO_CENTER, VAL_AUTO_CENTER, 200, 300);
    const int edit = NewCtrl(p, CtrlKind::String, "Far", 0, 0);
    DisplayPanel(p);
    pump();
    auto* w = qobject_cast<QMainWindow*>(fe().panelWidget(p));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(qobject_cast<QScrollArea*>(w->centralWidget()), nullptr);

    // Far beyond both edges of any screen the test runs on.
    SetPanelAttribute(p, Attr::Width, avail_.width() + 800);
    SetPanelAttribute(p, Attr::Height, avail_.height() + 600);
    SetCtrlAttribute(p, edit, Attr::Left, avail_.width() + 600);
    SetCtrlAttribute(p, edit, Attr::Top, avail_.height() + 500);
    pump();
    auto* area = qobject_cast<QScrollArea*>(w->centralWidget());
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(avail_.contains(w->frameGeometry()));

    // The control taking the focus is scrolled into view.
    QWidget* field = fe().ctrlWidget(p, edit);
    ASSERT_NE(field, nullptr);
    w->activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    // Qt brings the text cursor (the field's start) into view.
    auto inView = [&] {
        const QRect view = area->viewport()->rect();
        return view.contains(field->mapTo(area->viewport(), QPoint(0, 0))) &&
               view.contains(field->mapTo(area->viewport(), QPoint(0, field->height() - 1)));
    };
    EXPECT_TRUE(waitFor(inView));
    EXPECT_GT(area->horizontalScrollBar()->value(), 0);
    EXPECT_GT(area->verticalScrollBar()->value(), 0);

    SetPanelAttribute(p, Attr::Width, 300);
    SetPanelAttribute(p, Attr::Height, 200);
    pump();
    EXPECT_EQ(qobject_cast<QScrollArea*>(w->centralWidget()), nullptr);
    EXPECT_EQ(w->centralWidget()->size(), QSize(300, 200));
    EXPECT_LE(std::abs(w->frameGeometry().center().x() - avail_.center().x()), 1);
}

// Leaves a picture of the whole screen with a device panel on it when
// HLC_SHOT_DIR names a folder (the picture is for people, not asserted on).
TEST_F(ScreenFit, ScreenshotOfTheDevicePanel) {
    const char* dir = std::getenv("HLC_SHOT_DIR");
    if (!dir) GTEST_SKIP() << "HLC_SHOT_DIR not set";
    const int p = showFilePanel({"ZQDRV-4X-USB.uir", 1});
    ASSERT_GT(p, 0);
    QTest::qWait(50);
    const QPixmap shot = screen_->grabWindow(0);
    const QString path = QString("%1/ZQDRV-4X-USB_%2x%3.png")
                             .arg(QString::fromLocal8Bit(dir))
                             .arg(screen_->size().width())
                             .arg(screen_->size().height());
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(shot.save(path, "PNG")) << path.toStdString();
}

}  // namespace
}  // namespace hlc::ui::testing
