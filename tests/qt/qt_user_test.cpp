// User actions on the widgets: each becomes the model's user call, the
// callback runs on the main thread, and keys reach the program.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolTip>
#include <QWheelEvent>

#include "platform/qt/ctrl_widgets.h"
#include "platform/qt/number_boxes.h"
#include "qt_test_support.h"

namespace hlc::ui::testing {
namespace {

class QtUser : public QtFixture {
protected:
    // A shown, active panel: keys and focus behave as on a desktop.
    int activePanel() {
        const int p = shownPanel();
        QWidget* w = fe().panelWidget(p);
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return p;
    }
    int ctrl(int p, CtrlKind kind, const std::string& label, int top, int left,
             DataType type = DataType::None) {
        const int c = NewCtrl(p, kind, label, top, left, type);
        InstallCtrlCallback(p, c, recordCtrl, nullptr);
        return c;
    }
    // The commits of a control, each checked to have run on the main thread.
    int commits(int p, int c) {
        const auto events = Recorder::get().of(p, c, EVENT_COMMIT);
        for (const Event& e : events) EXPECT_EQ(e.thread, mainThread_);
        return static_cast<int>(events.size());
    }
};

TEST_F(QtUser, TypingANumberCommitsIt) {
    const int p = activePanel();
    const int num = ctrl(p, CtrlKind::Numeric, "Power", 40, 16, DataType::Double);
    SetCtrlAttribute(p, num, Attr::MinValue, 0.0);
    SetCtrlAttribute(p, num, Attr::MaxValue, 100.0);
    SetCtrlAttribute(p, num, Attr::Increment, 0.5);
    pump();
    auto* spin = qobject_cast<QDoubleSpinBox*>(fe().ctrlWidget(p, num));
    ASSERT_NE(spin, nullptr);
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, "12.5");
    EXPECT_EQ(commits(p, num), 0);  // nothing until Enter
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(commits(p, num), 1);
    double v = 0;
    GetCtrlVal(p, num, v);
    EXPECT_EQ(v, 12.5);
    // Enter was also reported as a key press, before the commit.
    const auto events = Recorder::get().events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].event, EVENT_KEYPRESS);
    EXPECT_EQ(events[events.size() - 2].data1, VAL_ENTER_VKEY);
    EXPECT_EQ(events.back().event, EVENT_COMMIT);
    // The arrow steps by the increment and commits each step.
    QTest::keyClick(spin, Qt::Key_Up);
    GetCtrlVal(p, num, v);
    EXPECT_EQ(v, 13.0);
    EXPECT_EQ(commits(p, num), 2);
}

TEST_F(QtUser, AValueBeyondTheRangeComesBackClamped) {
    const int p = activePanel();
    const int num = ctrl(p, CtrlKind::Numeric, "Gain", 40, 16, DataType::Int);
    SetCtrlAttribute(p, num, Attr::MinValue, 0.0);
    SetCtrlAttribute(p, num, Attr::MaxValue, 10.0);
    pump();
    auto* spin = qobject_cast<QSpinBox*>(fe().ctrlWidget(p, num));
    ASSERT_NE(spin, nullptr);
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, "7");
    QTest::keyClick(spin, Qt::Key_Return);
    int v = 0;
    GetCtrlVal(p, num, v);
    EXPECT_EQ(v, 7);
    // The model narrows the range; the widget follows without a commit.
    SetCtrlAttribute(p, num, Attr::MaxValue, 5.0);
    pump();
    EXPECT_EQ(spin->value(), 5);
    EXPECT_EQ(spin->maximum(), 5);
    EXPECT_EQ(commits(p, num), 1);
}

// A number typed beyond the range is never turned into another number: Qt's
// own field refused the keystroke that left the range, so "2000" typed into
// "LED Power" (0 to 100) became 20. It is set to the nearest end of the range
// when committed, and the field says so.
TEST_F(QtUser, ANumberTypedBeyondTheRangeIsClampedAndSaysSo) {
    struct Row {
        DataType type;
        const char* typed;
        double expected;
        const char* notice;  // "" when the number was in range
    } rows[] = {
        {DataType::Int, "2000", 100, "2000 is above the maximum 100: set to 100."},
        {DataType::Int, "-5", 0, "-5 is below the minimum 0: set to 0."},
        {DataType::Int, "55", 55, ""},
        {DataType::Double, "250.5", 100, "250.5 is above the maximum 100.0: set to 100.0."},
        {DataType::Double, "12.5", 12.5, ""},
    };
    const int p = activePanel();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        const int num = ctrl(p, CtrlKind::Numeric, "LED Power", 40, 16, row.type);
        SetCtrlAttribute(p, num, Attr::MinValue, 0.0);
        SetCtrlAttribute(p, num, Attr::MaxValue, 100.0);
        SetCtrlAttribute(p, num, Attr::Increment, row.type == DataType::Int ? 1.0 : 0.5);
        SetCtrlVal(p, num, 30.0);
        pump();
        auto* spin = qobject_cast<QAbstractSpinBox*>(fe().ctrlWidget(p, num));
        ASSERT_NE(spin, nullptr);
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, row.typed);
        // Every keystroke is kept while typing.
        EXPECT_EQ(spin->text(), QString::fromLatin1(row.typed));
        QTest::keyClick(spin, Qt::Key_Return);
        pump();
        double v = -1;
        GetCtrlVal(p, num, v);
        EXPECT_EQ(v, row.expected);
        EXPECT_EQ(commits(p, num), 1);
        EXPECT_EQ(spin->property(kClampNoticeProperty).toString().toStdString(), row.notice);
        if (*row.notice) {
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(QToolTip::text().toStdString(), row.notice);
        }
        QToolTip::hideText();
        DiscardCtrl(p, num);
        pump();
    }
}

TEST_F(QtUser, StringCommitsOnEnterAndOnLeavingOnce) {
    const int p = activePanel();
    const int str = ctrl(p, CtrlKind::String, "Name", 40, 16);
    const int other = ctrl(p, CtrlKind::String, "Other", 100, 16);
    pump();
    auto* edit = qobject_cast<QLineEdit*>(fe().ctrlWidget(p, str));
    auto* otherEdit = qobject_cast<QLineEdit*>(fe().ctrlWidget(p, other));
    ASSERT_TRUE(edit && otherEdit);
    edit->setFocus();
    QTest::keyClicks(edit, "hello");
    Recorder::get().clear();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(commits(p, str), 1);
    EXPECT_EQ(valueText(p, str), "hello");
    // The commit comes before the key, so the key's handler (the debug
    // window's command line sends on Enter) reads what was typed.
    {
        const auto events = Recorder::get().events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].event, EVENT_COMMIT);
        EXPECT_EQ(events[1].event, EVENT_KEYPRESS);
        EXPECT_EQ(events[1].data1 & 0xFFFF, VAL_ENTER_VKEY);
    }
    // Enter again on the same text is asked for again.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(commits(p, str), 2);
    // Leaving without a further edit commits nothing more, but reports the
    // lost focus.
    otherEdit->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return !Recorder::get().of(p, str, EVENT_LOST_FOCUS).empty(); }));
    EXPECT_EQ(commits(p, str), 2);
    // An edit left by Tab commits, before the lost focus.
    edit->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, " world");
    Recorder::get().clear();
    otherEdit->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return !Recorder::get().of(p, str, EVENT_LOST_FOCUS).empty(); }));
    EXPECT_EQ(valueText(p, str), "hello world");
    const auto events = Recorder::get().events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, EVENT_COMMIT);
    EXPECT_EQ(events[1].event, EVENT_LOST_FOCUS);
}

// A handler that empties the field on Enter (the debug window's command
// line): the field shows it empty, though the model ends where it began.
int clearOnEnter(int panel, int control, int event, void*, int key, int) {
    if (event == EVENT_KEYPRESS && (key & 0xFFFF) == VAL_ENTER_VKEY)
        SetCtrlVal(panel, control, std::string());
    return 0;
}

TEST_F(QtUser, AFieldEmptiedByItsEnterHandlerShowsEmpty) {
    const int p = activePanel();
    const int str = NewCtrl(p, CtrlKind::String, "Command", 40, 16);
    InstallCtrlCallback(p, str, clearOnEnter, nullptr);
    pump();
    auto* edit = qobject_cast<QLineEdit*>(fe().ctrlWidget(p, str));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    for (const char* typed : {"V:0", "V:1"}) {
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        pump();
        EXPECT_EQ(valueText(p, str), "");
        EXPECT_EQ(edit->text().toStdString(), "") << typed;
    }
}

TEST_F(QtUser, EditedTextBoxCommitsWhenLeft) {
    const int p = activePanel();
    const int box = ctrl(p, CtrlKind::TextBox, "Notes", 40, 16);
    const int other = ctrl(p, CtrlKind::String, "Other", 200, 16);
    pump();
    auto* edit = qobject_cast<QPlainTextEdit*>(fe().ctrlWidget(p, box));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, "first");
    EXPECT_EQ(commits(p, box), 0);
    fe().ctrlWidget(p, other)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return commits(p, box) == 1; }));
    EXPECT_EQ(valueText(p, box), "first");
}

TEST_F(QtUser, ButtonsAndBinaryControlsAreOperatedByClicks) {
    const int p = activePanel();
    const int cmd = ctrl(p, CtrlKind::CommandButton, "Go", 40, 16);
    const int tog = ctrl(p, CtrlKind::ToggleButton, "", 40, 160);
    const int chk = ctrl(p, CtrlKind::CheckBox, "Sensor", 100, 16);
    const int sw = ctrl(p, CtrlKind::Switch, "Mode", 100, 160);
    SetCtrlAttribute(p, tog, Attr::OnText, std::string("Light on"));
    SetCtrlAttribute(p, tog, Attr::OffText, std::string("Light off"));
    pump();
    auto* cmdButton = qobject_cast<QPushButton*>(fe().ctrlWidget(p, cmd));
    auto* togButton = qobject_cast<QPushButton*>(fe().ctrlWidget(p, tog));
    auto* check = qobject_cast<QCheckBox*>(fe().ctrlWidget(p, chk));
    auto* swButton = qobject_cast<SwitchButton*>(fe().ctrlWidget(p, sw));
    ASSERT_TRUE(cmdButton && togButton && check && swButton);

    QTest::mouseClick(cmdButton, Qt::LeftButton);
    EXPECT_EQ(commits(p, cmd), 1);

    QTest::mouseClick(togButton, Qt::LeftButton);
    EXPECT_EQ(commits(p, tog), 1);
    int v = 0;
    GetCtrlVal(p, tog, v);
    EXPECT_EQ(v, 1);
    pump();
    EXPECT_EQ(togButton->text(), "Light on");
    EXPECT_TRUE(togButton->isChecked());

    QTest::mouseClick(check, Qt::LeftButton);
    GetCtrlVal(p, chk, v);
    EXPECT_EQ(v, 1);
    QTest::mouseClick(swButton, Qt::LeftButton);
    GetCtrlVal(p, sw, v);
    EXPECT_EQ(v, 1);
    QTest::mouseClick(swButton, Qt::LeftButton);
    GetCtrlVal(p, sw, v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(commits(p, chk), 1);
    EXPECT_EQ(commits(p, sw), 2);
}

struct RefusedRow {
    const char* what;
    Attr attr;
};

TEST_F(QtUser, DimmedAndIndicatorControlsTakeNoInput) {
    const RefusedRow rows[] = {{"dimmed", Attr::Dimmed}, {"indicator", Attr::Indicator}};
    const int p = activePanel();
    for (const RefusedRow& r : rows) {
        SCOPED_TRACE(r.what);
        const int tog = ctrl(p, CtrlKind::ToggleButton, "T", 40, 16);
        SetCtrlAttribute(p, tog, r.attr, 1);
        pump();
        auto* b = qobject_cast<QPushButton*>(fe().ctrlWidget(p, tog));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        // Even if the widget took a click, the model refuses and the widget
        // shows the model again.
        b->click();
        pump();
        int v = -1;
        GetCtrlVal(p, tog, v);
        EXPECT_EQ(v, 0);
        EXPECT_FALSE(b->isChecked());
        EXPECT_EQ(commits(p, tog), 0);
        DiscardCtrl(p, tog);
    }
}

TEST_F(QtUser, RingListAndRadioSelectionsCommitTheIndex) {
    const int p = activePanel();
    const int ring = ctrl(p, CtrlKind::Ring, "Port", 40, 16, DataType::String);
    const int list = ctrl(p, CtrlKind::ListBox, "Files", 100, 16);
    const int radio = ctrl(p, CtrlKind::RadioGroup, "Axis", 100, 300);
    for (const char* port : {"COM1", "COM2", "COM3"}) InsertListItem(p, ring, -1, port, port);
    for (int i = 0; i < 3; ++i) {
        InsertListItem(p, list, -1, "file" + std::to_string(i), i);
        InsertListItem(p, radio, -1, "axis" + std::to_string(i), i);
    }
    pump();
    auto* combo = qobject_cast<QComboBox*>(fe().ctrlWidget(p, ring));
    auto* lw = qobject_cast<QListWidget*>(fe().ctrlWidget(p, list));
    auto* rg = qobject_cast<RadioGroupBox*>(fe().ctrlWidget(p, radio));
    ASSERT_TRUE(combo && lw && rg);

    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    int index = -1;
    GetCtrlIndex(p, ring, index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(valueText(p, ring), "COM2");
    EXPECT_EQ(commits(p, ring), 1);

    QListWidgetItem* item = lw->item(2);
    QTest::mouseClick(lw->viewport(), Qt::LeftButton, {}, lw->visualItemRect(item).center());
    GetCtrlIndex(p, list, index);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(commits(p, list), 1);

    // A radio button takes clicks on its mark and text only.
    QAbstractButton* second = rg->group()->button(1);
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(8, second->height() / 2));
    GetCtrlIndex(p, radio, index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(commits(p, radio), 1);
}

// A ring whose callback keeps browsing for a confirmation (the port list):
// keys and the wheel on the closed list only move its item; Enter reaches the
// callback as a key, a pick in the opened list commits.
int keepBrowsing(int panel, int control, int event, void* data, int d1, int d2) {
    recordCtrl(panel, control, event, data, d1, d2);
    return event == EVENT_VAL_CHANGED ? 1 : 0;
}

TEST_F(QtUser, BrowsingAClosedRingCommitsOnlyWhenTheCallbackLetsIt) {
    const int p = activePanel();
    const int kept = NewCtrl(p, CtrlKind::Ring, "Port", 40, 16, DataType::String);
    InstallCtrlCallback(p, kept, keepBrowsing, nullptr);
    const int plain = ctrl(p, CtrlKind::Ring, "Mode", 40, 260, DataType::String);
    for (int r : {kept, plain})
        for (const char* item : {"COM1", "COM2", "COM3"}) InsertListItem(p, r, -1, item, item);
    pump();
    auto* keptBox = qobject_cast<QComboBox*>(fe().ctrlWidget(p, kept));
    auto* plainBox = qobject_cast<QComboBox*>(fe().ctrlWidget(p, plain));
    ASSERT_TRUE(keptBox && plainBox);
    auto index = [&](int r) {
        int i = -1;
        GetCtrlIndex(p, r, i);
        return i;
    };
    auto changes = [&](int r) {
        return static_cast<int>(Recorder::get().of(p, r, EVENT_VAL_CHANGED).size());
    };

    keptBox->setFocus();
    QTest::keyClick(keptBox, Qt::Key_Down);
    QTest::keyClick(keptBox, Qt::Key_Down);
    QTest::keyClick(keptBox, Qt::Key_Up);
    EXPECT_EQ(index(kept), 1);
    EXPECT_EQ(changes(kept), 3);
    EXPECT_EQ(commits(p, kept), 0);
    QWheelEvent wheel(QPointF(5, 5), keptBox->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(keptBox, &wheel);
    EXPECT_EQ(index(kept), 2);
    EXPECT_EQ(commits(p, kept), 0);
    // Enter is the callback's to take: a key press, no commit of the model's.
    QTest::keyClick(keptBox, Qt::Key_Return);
    const auto keys = Recorder::get().of(p, kept, EVENT_KEYPRESS);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back().data1, VAL_ENTER_VKEY);
    EXPECT_EQ(commits(p, kept), 0);
    // A pick in the opened list is a choice.
    keptBox->showPopup();
    QAbstractItemView* view = keptBox->view();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }));
    const QRect first = view->visualRect(view->model()->index(0, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(index(kept), 0);
    EXPECT_EQ(commits(p, kept), 1);

    // Any other ring commits each step, as before.
    plainBox->setFocus();
    QTest::keyClick(plainBox, Qt::Key_Down);
    EXPECT_EQ(index(plain), 1);
    EXPECT_EQ(changes(plain), 1);
    EXPECT_EQ(commits(p, plain), 1);
}

TEST_F(QtUser, SliderCommitsWhenMovedByKeys) {
    const int p = activePanel();
    const int slide = ctrl(p, CtrlKind::NumericSlide, "Power", 40, 16);
    SetCtrlAttribute(p, slide, Attr::MinValue, 0.0);
    SetCtrlAttribute(p, slide, Attr::MaxValue, 100.0);
    SetCtrlAttribute(p, slide, Attr::Increment, 5.0);
    pump();
    auto* s = qobject_cast<QSlider*>(fe().ctrlWidget(p, slide));
    ASSERT_NE(s, nullptr);
    s->setFocus();
    QTest::keyClick(s, Qt::Key_Right);
    double v = 0;
    GetCtrlVal(p, slide, v);
    EXPECT_EQ(v, 5.0);
    EXPECT_EQ(commits(p, slide), 1);
    pump();
    EXPECT_EQ(fe().ctrlDisplay(p, slide)->text(), "5.00");
}

TEST_F(QtUser, KeysOnAFocusedControlReachItsCallback) {
    const int p = activePanel();
    const int ring = ctrl(p, CtrlKind::Ring, "Port", 40, 16, DataType::String);
    InsertListItem(p, ring, -1, "COM1", "COM1");
    pump();
    QWidget* combo = fe().ctrlWidget(p, ring);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_F10);
    QTest::keyClick(combo, Qt::Key_F11);
    QTest::keyClick(combo, Qt::Key_Left);  // no code: not reported
    const auto keys = Recorder::get().of(p, ring, EVENT_KEYPRESS);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].data1, 0x1800);
    EXPECT_EQ(keys[1].data1, 0x1900);
    EXPECT_EQ(keys[0].thread, mainThread_);
}

TEST_F(QtUser, ShortcutKeysOperateTheirControls) {
    const int p = activePanel();
    const int field = ctrl(p, CtrlKind::String, "Field", 40, 16);
    const int go = ctrl(p, CtrlKind::CommandButton, "Go", 100, 16);
    const int light = ctrl(p, CtrlKind::ToggleButton, "", 100, 160);
    const int hidden = ctrl(p, CtrlKind::CommandButton, "Hidden", 160, 16);
    const int dimmed = ctrl(p, CtrlKind::CommandButton, "Dimmed", 160, 160);
    SetCtrlAttribute(p, go, Attr::ShortcutKey, fKey(5));
    SetCtrlAttribute(p, light, Attr::ShortcutKey, VAL_MENUKEY_MODIFIER | 'B');
    SetCtrlAttribute(p, hidden, Attr::ShortcutKey, fKey(6));
    SetCtrlAttribute(p, hidden, Attr::Visible, 0);
    SetCtrlAttribute(p, dimmed, Attr::ShortcutKey, fKey(7));
    SetCtrlAttribute(p, dimmed, Attr::Dimmed, 1);
    pump();
    QWidget* edit = fe().ctrlWidget(p, field);
    edit->setFocus();

    QTest::keyClick(edit, Qt::Key_F5);
    EXPECT_EQ(commits(p, go), 1);
    // The focused control heard the key too, exactly once.
    auto keys = Recorder::get().of(p, field, EVENT_KEYPRESS);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].data1, fKey(5));

    QTest::keyClick(edit, Qt::Key_B, Qt::ControlModifier);
    int v = 0;
    GetCtrlVal(p, light, v);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(commits(p, light), 1);
    pump();
    EXPECT_TRUE(qobject_cast<QPushButton*>(fe().ctrlWidget(p, light))->isChecked());

    QTest::keyClick(edit, Qt::Key_F6);
    QTest::keyClick(edit, Qt::Key_F7);
    EXPECT_EQ(commits(p, hidden), 0);
    EXPECT_EQ(commits(p, dimmed), 0);

    // A key set later takes over from the old one.
    SetCtrlAttribute(p, go, Attr::ShortcutKey, fKey(8));
    pump();
    QTest::keyClick(edit, Qt::Key_F5);
    QTest::keyClick(edit, Qt::Key_F8);
    EXPECT_EQ(commits(p, go), 2);
}

TEST_F(QtUser, QuitKeyRunsTheQuitHandlerOnceFromAControlOrThePanel) {
    const int p = activePanel();
    const int field = ctrl(p, CtrlKind::String, "Field", 40, 16);
    pump();
    int quits = 0;
    setQuitKeyHandler([&] { ++quits; });
    QWidget* edit = fe().ctrlWidget(p, field);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    // The control heard the key as well.
    EXPECT_EQ(Recorder::get().of(p, field, EVENT_KEYPRESS).size(), 1u);
    // No control focused: the window takes the key.
    QWidget* window = fe().panelWidget(p);
    edit->clearFocus();
    window->setFocus();
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 2);
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(quits, 2);
    setQuitKeyHandler(nullptr);
}

TEST_F(QtUser, ProgramMovesTheFocus) {
    const int p = activePanel();
    const int a = ctrl(p, CtrlKind::String, "A", 40, 16);
    const int b = ctrl(p, CtrlKind::Numeric, "B", 100, 16);
    pump();
    std::thread([&] { SetPanelAttribute(p, Attr::Focus, b); }).join();
    ASSERT_TRUE(waitFor([&] { return fe().ctrlWidget(p, b)->hasFocus(); }));
    SetPanelAttribute(p, Attr::Focus, a);
    ASSERT_TRUE(waitFor([&] { return fe().ctrlWidget(p, a)->hasFocus(); }));
    // Focus moved by code commits nothing.
    EXPECT_EQ(commits(p, a), 0);
    EXPECT_EQ(commits(p, b), 0);
}

}  // namespace
}  // namespace hlc::ui::testing
