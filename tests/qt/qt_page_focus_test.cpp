// Panels that keep the focus: a panel callback that answers EVENT_LOST_FOCUS
// by making its panel active again gets the focus back, for a child panel
// inside the main window as for a window of its own.
#include <QLineEdit>

#include "qt_test_support.h"

namespace hlc::ui::testing {
namespace {

int lostFocusEvents = 0;
bool takeFocusBack = true;

int keepFocus(int panel, int event, void*, int, int) {
    if (event != EVENT_LOST_FOCUS) return 0;
    ++lostFocusEvents;
    if (takeFocusBack) SetActivePanel(panel);
    return 0;
}

class QtPageFocus : public QtFixture {
protected:
    void SetUp() override {
        QtFixture::SetUp();
        lostFocusEvents = 0;
        takeFocusBack = true;
    }
    QLineEdit* edit(int panel, int control) {
        return qobject_cast<QLineEdit*>(fe().ctrlWidget(panel, control));
    }
};

TEST_F(QtPageFocus, ChildPanelTakesTheFocusBackUnlessItLetsGo) {
    const int main = shownPanel();
    QWidget* window = fe().panelWidget(main);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const int mainField = NewCtrl(main, CtrlKind::String, "Main", 20, 16);
    const int page = NewPanel(main, "Page", 100, 16, 200, 300);
    const int pageField = NewCtrl(page, CtrlKind::String, "Page", 20, 16);
    InstallPanelCallback(page, keepFocus, nullptr);
    DisplayPanel(page);
    pump();
    ASSERT_TRUE(edit(main, mainField) && edit(page, pageField));

    for (bool back : {true, false}) {
        SCOPED_TRACE(back);
        takeFocusBack = back;
        lostFocusEvents = 0;
        edit(page, pageField)->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(waitFor([&] { return edit(page, pageField)->hasFocus(); }));
        edit(main, mainField)->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(waitFor([&] { return lostFocusEvents > 0; }));
        pump();
        if (back) {
            EXPECT_TRUE(waitFor([&] { return edit(page, pageField)->hasFocus(); }));
        } else {
            QTest::qWait(50);
            EXPECT_TRUE(edit(main, mainField)->hasFocus());
        }
    }
    // Moving inside the page is not losing it.
    lostFocusEvents = 0;
    const int second = NewCtrl(page, CtrlKind::String, "Second", 60, 16);
    pump();
    edit(page, pageField)->setFocus(Qt::MouseFocusReason);
    edit(page, second)->setFocus(Qt::TabFocusReason);
    QTest::qWait(50);
    EXPECT_EQ(lostFocusEvents, 0);
}

}  // namespace
}  // namespace hlc::ui::testing
