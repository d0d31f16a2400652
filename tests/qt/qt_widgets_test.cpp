// The model drawn as widgets: one widget per kind, and changes made from
// worker threads reaching them.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTextBlock>
#include <algorithm>
#include <thread>

#include "platform/qt/ctrl_widgets.h"
#include "qt_test_support.h"

namespace hlc::ui::testing {
namespace {

using QtWidgets = QtFixture;

// One expected pairing of a control kind and data type with the Qt class its widget must be;
// inherits() also accepts subclasses, so a widget derived from the named class still passes.
struct KindRow {
    CtrlKind kind;
    DataType type;
    const char* className;
};

TEST_F(QtWidgets, EveryKindHasItsWidgetAtItsPlace) {
    // The order of these rows is load-bearing. Later checks reach controls by position: ids[0] is
    // the labelled numeric, ids[7] the command button and ids[8] the toggle button. Reordering the
    // rows changes which controls those checks inspect.
    const KindRow rows[] = {
        {CtrlKind::Numeric, DataType::Double, "QDoubleSpinBox"},
        {CtrlKind::Numeric, DataType::Int, "QSpinBox"},
        {CtrlKind::NumericSlide, DataType::Double, "QSlider"},
        {CtrlKind::SlideIndicator, DataType::Double, "QProgressBar"},
        {CtrlKind::String, DataType::String, "QLineEdit"},
        {CtrlKind::TextMessage, DataType::String, "QLabel"},
        {CtrlKind::TextBox, DataType::String, "QPlainTextEdit"},
        {CtrlKind::CommandButton, DataType::Int, "QPushButton"},
        {CtrlKind::ToggleButton, DataType::Int, "QPushButton"},
        {CtrlKind::CheckBox, DataType::Int, "QCheckBox"},
        {CtrlKind::Switch, DataType::Int, "hlc::ui::SwitchButton"},
        {CtrlKind::Led, DataType::Int, "hlc::ui::LedLamp"},
        {CtrlKind::Decoration, DataType::None, "QFrame"},
        {CtrlKind::Ring, DataType::Int, "QComboBox"},
        {CtrlKind::ListBox, DataType::Int, "QListWidget"},
        {CtrlKind::Graph, DataType::None, "hlc::ui::GraphView"},
        {CtrlKind::Table, DataType::None, "hlc::ui::TableView"},
        {CtrlKind::Splitter, DataType::Int, "hlc::ui::SplitterBar"},
        {CtrlKind::Graph3D, DataType::None, "hlc::ui::Graph3DView"},
        {CtrlKind::RadioGroup, DataType::Int, "hlc::ui::RadioGroupBox"},
    };
    // NewPanel takes top, left, height, width, as the child panel's geometry check at the end of
    // the file shows. This panel is therefore 1200 wide, enough for five 230-pixel columns.
    const int p = NewPanel(0, "Kinds", 20, 20, 900, 1200);
    std::vector<int> ids;
    int i = 0;
    for (const KindRow& r : rows) {
        // Five controls per row, rows 200 apart and columns 230 apart. For example, i = 7 gives
        // top 40 + 1*200 = 240 and left 16 + 2*230 = 476.
        const int top = 40 + (i / 5) * 200, left = 16 + (i % 5) * 230;
        const int c = NewCtrl(p, r.kind, "Label", top, left, r.type);
        ASSERT_GT(c, 0);
        SetCtrlAttribute(p, c, Attr::Width, 200);
        // Each control gets a different height (40 + i, so 59 for i = 19). The geometry check can
        // then only pass if each widget received its own attribute, not a shared default.
        SetCtrlAttribute(p, c, Attr::Height, 40 + i);
        ids.push_back(c);
        ++i;
    }
    // The panel is shown and pump() is called before the first visibility check, which expects the
    // window to be visible.
    DisplayPanel(p);
    pump();
    QWidget* window = fe().panelWidget(p);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    i = 0;
    // The second pass walks the rows in the same order as the first, so ids[i] still belongs to
    // rows[i], and it recomputes the same grid position.
    for (const KindRow& r : rows) {
        SCOPED_TRACE(r.className);
        QWidget* w = fe().ctrlWidget(p, ids[i]);
        ASSERT_NE(w, nullptr);
        // The streamed class name reports the widget's actual type when the inheritance check
        // fails.
        EXPECT_TRUE(w->inherits(r.className)) << w->metaObject()->className();
        // Every control widget must live inside the panel's own top-level window, not in a window
        // of its own.
        EXPECT_EQ(w->window(), window);
        EXPECT_TRUE(w->isVisible());
        const int top = 40 + (i / 5) * 200, left = 16 + (i % 5) * 230;
        // QRect takes x, y, width, height, so the Left attribute becomes x and Top becomes y.
        EXPECT_EQ(w->geometry(), QRect(left, top, 200, 40 + i));
        ++i;
    }
    // Both button kinds map to QPushButton; only the toggle kind is checkable, which is all that
    // separates them here.
    EXPECT_TRUE(qobject_cast<QPushButton*>(fe().ctrlWidget(p, ids[8]))->isCheckable());
    EXPECT_FALSE(qobject_cast<QPushButton*>(fe().ctrlWidget(p, ids[7]))->isCheckable());
    // Labels sit above the body; a command button's label is its caption.
    QLabel* label = fe().ctrlLabel(p, ids[0]);
    // The label of the first control is the one checked.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Label");
    EXPECT_TRUE(label->isVisible());
    // Row 0 bodies start at top 40, so a label bottom of at most 40 puts it entirely above its
    // control.
    EXPECT_LE(label->geometry().bottom(), 40);
    // A command button gets no separate label widget; its label text appears on the button
    // instead.
    EXPECT_EQ(fe().ctrlLabel(p, ids[7]), nullptr);
    EXPECT_EQ(qobject_cast<QPushButton*>(fe().ctrlWidget(p, ids[7]))->text(), "Label");
}

// Every SetCtrlVal here is issued from a worker thread, so the widgets can only change once the
// GUI thread handles the requests.
TEST_F(QtWidgets, ValuesSetByAWorkerReachTheWidgets) {
    const int p = shownPanel();
    const int num = NewCtrl(p, CtrlKind::Numeric, "Power", 40, 16, DataType::Double);
    const int inum = NewCtrl(p, CtrlKind::Numeric, "Count", 40, 160, DataType::Int);
    const int str = NewCtrl(p, CtrlKind::String, "Name", 100, 16);
    const int msg = NewCtrl(p, CtrlKind::TextMessage, "", 100, 160);
    const int led = NewCtrl(p, CtrlKind::Led, "Ready", 160, 16);
    const int sw = NewCtrl(p, CtrlKind::Switch, "Mode", 160, 160);
    const int chk = NewCtrl(p, CtrlKind::CheckBox, "Sensor", 220, 16);
    const int ind = NewCtrl(p, CtrlKind::SlideIndicator, "Level", 220, 160);
    // Ranges are set on the GUI thread before the worker runs, so the values arrive into
    // already-configured widgets.
    SetCtrlAttribute(p, num, Attr::MinValue, 0.0);
    SetCtrlAttribute(p, num, Attr::MaxValue, 100.0);
    SetCtrlAttribute(p, num, Attr::Increment, 0.5);
    SetCtrlAttribute(p, ind, Attr::MinValue, 0.0);
    SetCtrlAttribute(p, ind, Attr::MaxValue, 10.0);
    // Callbacks are installed only so the final empty-recorder check can prove that programmatic
    // values fire none of them.
    for (int c : {num, inum, str, msg, led, sw, chk, ind})
        InstallCtrlCallback(p, c, recordCtrl, nullptr);
    pump();

    // join() waits only for the calls to return, not for the widgets to update; hence the waitFor
    // below.
    std::thread worker([&] {
        SetCtrlVal(p, num, 42.5);
        SetCtrlVal(p, inum, 7);
        SetCtrlVal(p, str, "COM3");
        SetCtrlVal(p, msg, "Connected");
        SetCtrlVal(p, led, 1);
        SetCtrlVal(p, sw, 1);
        SetCtrlVal(p, chk, 1);
        SetCtrlVal(p, ind, 2.5);
    });
    worker.join();

    auto* spin = qobject_cast<QDoubleSpinBox*>(fe().ctrlWidget(p, num));
    ASSERT_NE(spin, nullptr);
    // ASSERT_TRUE stops the test if the value never shows; the checks after it read the widgets
    // directly.
    ASSERT_TRUE(waitFor([&] { return spin->value() == 42.5; }));
    EXPECT_EQ(spin->minimum(), 0.0);
    EXPECT_EQ(spin->maximum(), 100.0);
    EXPECT_EQ(spin->singleStep(), 0.5);
    // One decimal place is expected, matching the 0.5 increment set above.
    EXPECT_EQ(spin->decimals(), 1);
    EXPECT_TRUE(spin->alignment() & Qt::AlignRight);
    EXPECT_EQ(qobject_cast<QSpinBox*>(fe().ctrlWidget(p, inum))->value(), 7);
    EXPECT_EQ(qobject_cast<QLineEdit*>(fe().ctrlWidget(p, str))->text(), "COM3");
    EXPECT_EQ(qobject_cast<QLabel*>(fe().ctrlWidget(p, msg))->text(), "Connected");
    EXPECT_TRUE(qobject_cast<LedLamp*>(fe().ctrlWidget(p, led))->isOn());
    EXPECT_TRUE(qobject_cast<SwitchButton*>(fe().ctrlWidget(p, sw))->isChecked());
    EXPECT_TRUE(qobject_cast<QCheckBox*>(fe().ctrlWidget(p, chk))->isChecked());
    auto* bar = qobject_cast<QProgressBar*>(fe().ctrlWidget(p, ind));
    // The indicator runs 0 to 10 and holds 2.5, a quarter of its span, so the integer bar must
    // stand a quarter of its range above minimum. For example, a 0 to 1000 bar would read 250.
    EXPECT_EQ(bar->value() - bar->minimum(), (bar->maximum() - bar->minimum()) / 4);
    EXPECT_GE(bar->maximum() - bar->minimum(), 100);  // finer than the increment
    // The text on the bar shows the reading with two decimals, not a percentage.
    EXPECT_EQ(bar->text(), "2.50");

    // And back off again.
    std::thread([&] {
        // Switching back to 0 exercises the off path for the lamp and the check box.
        SetCtrlVal(p, led, 0);
        SetCtrlVal(p, chk, 0);
    }).join();
    // The wait covers only the lamp; the check box is then read directly.
    ASSERT_TRUE(waitFor([&] { return !qobject_cast<LedLamp*>(fe().ctrlWidget(p, led))->isOn(); }));
    EXPECT_FALSE(qobject_cast<QCheckBox*>(fe().ctrlWidget(p, chk))->isChecked());
    // Drawing values set by code is not a user action.
    EXPECT_TRUE(Recorder::get().events().empty());
}

// Attributes are set from a worker thread, and the widget pointers are taken before the change so
// the same objects are checked afterwards.
TEST_F(QtWidgets, AttributesSetByAWorkerReachTheWidgets) {
    const int p = shownPanel();
    const int num = NewCtrl(p, CtrlKind::Numeric, "Power", 40, 16);
    const int btn = NewCtrl(p, CtrlKind::CommandButton, "Go", 40, 200);
    pump();
    QWidget* w = fe().ctrlWidget(p, num);
    QLabel* label = fe().ctrlLabel(p, num);
    QWidget* b = fe().ctrlWidget(p, btn);
    // All three widgets must exist before any pointer is used.
    ASSERT_TRUE(w && label && b);
    EXPECT_TRUE(w->isEnabled());

    std::thread([&] {
        SetCtrlAttribute(p, num, Attr::Dimmed, 1);
        SetCtrlAttribute(p, num, Attr::Top, 120);
        SetCtrlAttribute(p, num, Attr::Left, 48);
        SetCtrlAttribute(p, num, Attr::Width, 150);
        SetCtrlAttribute(p, num, Attr::Height, 30);
        SetCtrlAttribute(p, num, Attr::Label, std::string("Power (mW)"));
        SetCtrlAttribute(p, num, Attr::TextColor, 0xFF0000);
        SetCtrlAttribute(p, btn, Attr::Visible, 0);
        // The leading underscores in this label must not appear in the button's text, as the check
        // below expects.
        SetCtrlAttribute(p, btn, Attr::Label, std::string("__Stop"));
    }).join();

    // The wait is on the button's visibility; the remaining checks read the other widgets
    // directly.
    ASSERT_TRUE(waitFor([&] { return !b->isVisible(); }));
    EXPECT_FALSE(w->isEnabled());
    // Dimming a control disables its label along with its body.
    EXPECT_FALSE(label->isEnabled());
    // The four geometry attributes give x 48, y 120, width 150 and height 30.
    EXPECT_EQ(w->geometry(), QRect(48, 120, 150, 30));
    EXPECT_EQ(label->text(), "Power (mW)");
    // The label follows the control: it ends at or above the new top of 120 and starts at its new
    // left of 48.
    EXPECT_LE(label->geometry().bottom(), 120);
    EXPECT_EQ(label->geometry().left(), 48);
    // TextColor 0xFF0000 shows as pure red in the active Text role, with red in the high byte.
    EXPECT_EQ(w->palette().color(QPalette::Active, QPalette::Text), QColor(0xFF, 0, 0));
    // The button shows its new label with the leading underscores gone.
    EXPECT_EQ(qobject_cast<QPushButton*>(b)->text(), "Stop");

    std::thread([&] {
        SetCtrlAttribute(p, btn, Attr::Visible, 1);
        SetCtrlAttribute(p, num, Attr::Dimmed, 0);
        // An empty string is passed as the label.
        SetCtrlAttribute(p, num, Attr::Label, std::string());
    }).join();
    ASSERT_TRUE(waitFor([&] { return b->isVisible(); }));
    // Clearing Dimmed re-enables the body.
    EXPECT_TRUE(w->isEnabled());
    // An empty label is not drawn at all.
    EXPECT_FALSE(label->isVisible());
}

// Twenty thousand values stream in while the GUI thread keeps handling events. Only the end state
// is checked, not each value.
TEST_F(QtWidgets, ManyValuesFromAWorkerEndWithTheLastOne) {
    const int p = shownPanel();
    const int num = NewCtrl(p, CtrlKind::Numeric, "Reading", 40, 16, DataType::Int);
    const int msg = NewCtrl(p, CtrlKind::TextMessage, "", 100, 16);
    InstallCtrlCallback(p, num, recordCtrl, nullptr);
    pump();
    constexpr int kCount = 20000;
    std::thread worker([&] {
        for (int i = 1; i <= kCount; ++i) {
            SetCtrlVal(p, num, i);
            // Every hundredth value also goes to the message. 20000 is a multiple of 100, so the
            // last message is "20000", the same as the final spin value.
            if (i % 100 == 0) SetCtrlVal(p, msg, std::to_string(i));
        }
    });
    // The GUI thread keeps turning while the worker writes.
    auto* spin = qobject_cast<QSpinBox*>(fe().ctrlWidget(p, num));
    auto* label = qobject_cast<QLabel*>(fe().ctrlWidget(p, msg));
    ASSERT_TRUE(spin && label);
    // The wait runs while the worker is still writing, with a longer timeout than the default used
    // elsewhere.
    const bool done = waitFor([&] { return spin->value() == kCount; }, 60000);
    worker.join();
    // If the first wait timed out, the spin box gets one more default wait after the worker has
    // finished.
    ASSERT_TRUE(done || waitFor([&] { return spin->value() == kCount; }));
    // The message's final text must be the last value sent, not an earlier one.
    EXPECT_EQ(label->text(), QString::number(kCount));
    // No refresh of the model fired a user action.
    EXPECT_TRUE(Recorder::get().events().empty());
}

// Text that looks like HTML or contains ampersands must be shown exactly as given in every place
// text appears.
TEST_F(QtWidgets, TextsFromFilesAreNeverMarkup) {
    const int p = shownPanel();
    const int num = NewCtrl(p, CtrlKind::Numeric, "<b>Volts</b>", 40, 16);
    const int msg = NewCtrl(p, CtrlKind::TextMessage, "", 100, 16);
    const int chk = NewCtrl(p, CtrlKind::CheckBox, "A & B", 160, 16);
    SetCtrlVal(p, msg, "<i>status</i> &amp;");
    SetPanelAttribute(p, Attr::Title, std::string("<h1>Title</h1>"));
    pump();
    QLabel* label = fe().ctrlLabel(p, num);
    auto* text = qobject_cast<QLabel*>(fe().ctrlWidget(p, msg));
    ASSERT_TRUE(label && text);
    // PlainText format keeps QLabel from interpreting the tags, so the text is shown verbatim.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "<b>Volts</b>");
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->text(), "<i>status</i> &amp;");
    // "&" would make a mnemonic of the next letter: it is doubled to show.
    EXPECT_EQ(qobject_cast<QCheckBox*>(fe().ctrlWidget(p, chk))->text(), "A && B");
    // The window title is set through a panel attribute and must keep its tags as literal
    // characters.
    EXPECT_EQ(fe().panelWidget(p)->windowTitle(), "<h1>Title</h1>");

    // A tool tip (a reason a device gave) is shown as the text it is.
    SetCtrlAttribute(p, msg, Attr::ToolTip, std::string("<b>COM3</b>: in use & busy"));
    pump();
    const QString tip = text->toolTip();
    EXPECT_FALSE(tip.contains("<b>COM3")) << tip.toStdString();
    // Both angle brackets of each tag must be escaped, not dropped.
    EXPECT_TRUE(tip.contains("&lt;b&gt;COM3&lt;/b&gt;:")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("&amp;")) << tip.toStdString();
    // An empty tool tip clears it entirely.
    SetCtrlAttribute(p, msg, Attr::ToolTip, std::string());
    pump();
    EXPECT_TRUE(text->toolTip().isEmpty());
}

TEST_F(QtWidgets, ToggleButtonShowsOnAndOffTexts) {
    const int p = shownPanel();
    const int t = NewCtrl(p, CtrlKind::ToggleButton, "", 40, 16);
    // The on text is a different string from the off text, so the check can tell which one is
    // shown.
    SetCtrlAttribute(p, t, Attr::OnText, std::string("On / Off (F1)"));
    SetCtrlAttribute(p, t, Attr::OffText, std::string("Off (F1)"));
    pump();
    auto* b = qobject_cast<QPushButton*>(fe().ctrlWidget(p, t));
    ASSERT_NE(b, nullptr);
    // A new toggle starts unchecked and therefore shows its off text.
    EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(b->text(), "Off (F1)");
    // A value of 1 from a worker checks the button, and its text switches to the on text.
    std::thread([&] { SetCtrlVal(p, t, 1); }).join();
    ASSERT_TRUE(waitFor([&] { return b->isChecked(); }));
    EXPECT_EQ(b->text(), "On / Off (F1)");
    // Without captions the label names the button.
    const int t2 = NewCtrl(p, CtrlKind::ToggleButton, "Laser", 80, 16);
    // Both captions are cleared explicitly.
    SetCtrlAttribute(p, t2, Attr::OnText, std::string());
    SetCtrlAttribute(p, t2, Attr::OffText, std::string());
    pump();
    EXPECT_EQ(qobject_cast<QPushButton*>(fe().ctrlWidget(p, t2))->text(), "Laser");
}

// A dimmed control (a lost link) must not look like a live one: a lit
// button's colour, a slider's fill and a lamp's colour give way to grey.
TEST_F(QtWidgets, DimmedColouredControlsLookDimmed) {
    // The program's own style (the test application's default draws no fill).
    const QString before = QApplication::style()->name();
    // Fusion is used because, as the comment above notes, the default style draws no fill to
    // measure.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The destructor restores the previous style on every exit from the test, including an ASSERT
    // failure that returns early. Other tests would otherwise run under Fusion.
    struct Restore {
        QString name;
        ~Restore() { QApplication::setStyle(QStyleFactory::create(name)); }
    } restore{before};
    const int p = shownPanel();
    // The toggle gets a green on colour and is switched on, so it is drawn green while live.
    const int button = NewCtrl(p, CtrlKind::ToggleButton, "LED", 40, 16);
    SetCtrlAttribute(p, button, Attr::OnColor, 0x00FF00);
    SetCtrlAttribute(p, button, Attr::OffColor, 0xC0C0C0);
    SetCtrlVal(p, button, 1);
    const int slide = NewCtrl(p, CtrlKind::NumericSlide, "Power", 140, 40);
    SetCtrlAttribute(p, slide, Attr::MaxValue, 100.0);
    // A 20 by 200 slide; the slider test further down finds the same kind of tall, narrow shape
    // vertical.
    SetCtrlAttribute(p, slide, Attr::Width, 20);
    SetCtrlAttribute(p, slide, Attr::Height, 200);
    SetCtrlAttribute(p, slide, Attr::MinValue, 0.0);
    SetCtrlAttribute(p, slide, Attr::FillColor, 0xFF0000);
    // The slide is set to its maximum of 100 from a worker, so its fill covers the whole track.
    std::thread([&] { SetCtrlVal(p, slide, 100.0); }).join();
    pump();
    // The lamp is given a green on colour and lit.
    const int lamp = NewCtrl(p, CtrlKind::Led, "PC Control", 240, 40);
    SetCtrlAttribute(p, lamp, Attr::OnColor, 0x00FF00);
    SetCtrlAttribute(p, lamp, Attr::Width, 30);
    SetCtrlAttribute(p, lamp, Attr::Height, 30);
    SetCtrlVal(p, lamp, 1);
    pump();
    QWidget* l = fe().ctrlWidget(p, lamp);
    ASSERT_NE(l, nullptr);
    QWidget* b = fe().ctrlWidget(p, button);
    QWidget* s = fe().ctrlWidget(p, slide);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(s, nullptr);
    // Grabbing waits until the slider holds 100, so its fill is present in the picture.
    ASSERT_TRUE(waitFor([&] { return qobject_cast<QSlider*>(s)->value() == 100; }));
    // How many pixels of the widget's picture are strongly of one primary
    // colour (the style shades its fills, so no exact match).
    enum Primary { Red, Green };
    // grab() renders the widget's current picture. A pixel counts when the chosen channel is above
    // 150 and both other channels are below 110. So (60, 200, 70) counts as green, while light
    // grey (192, 192, 192) fails because its other channels are 110 or above.
    const auto count = [](QWidget* w, Primary c) {
        const QImage img = w->grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor px = img.pixelColor(x, y);
                const int strong = c == Red ? px.red() : px.green();
                const int others =
                    c == Red ? std::max(px.green(), px.blue()) : std::max(px.red(), px.blue());
                if (strong > 150 && others < 110) ++n;
            }
        return n;
    };
    // At least 21 coloured pixels before dimming. This proves the colours are really drawn,
    // otherwise the zero counts below would prove nothing.
    ASSERT_GT(count(b, Green), 20);
    ASSERT_GT(count(s, Red), 20);
    ASSERT_GT(count(l, Green), 20);
    std::thread([&] {
        SetCtrlAttribute(p, button, Attr::Dimmed, 1);
        SetCtrlAttribute(p, slide, Attr::Dimmed, 1);
        SetCtrlAttribute(p, lamp, Attr::Dimmed, 1);
    }).join();
    // The wait is on the widgets being disabled; pump() then gives them a turn to repaint before
    // grabbing.
    ASSERT_TRUE(waitFor([&] { return !b->isEnabled() && !s->isEnabled() && !l->isEnabled(); }));
    pump();
    // Not a single strongly green or red pixel may remain while dimmed.
    EXPECT_EQ(count(b, Green), 0);
    EXPECT_EQ(count(s, Red), 0);
    EXPECT_EQ(count(l, Green), 0);
    // Live again: the colours come back.
    SetCtrlAttribute(p, button, Attr::Dimmed, 0);
    SetCtrlAttribute(p, slide, Attr::Dimmed, 0);
    ASSERT_TRUE(waitFor([&] { return b->isEnabled() && s->isEnabled(); }));
    pump();
    EXPECT_GT(count(b, Green), 20);
    EXPECT_GT(count(s, Red), 20);
}

TEST_F(QtWidgets, RingItemsAndSelection) {
    const int p = shownPanel();
    // A string-valued ring: each item carries a string value next to its label.
    const int ring = NewCtrl(p, CtrlKind::Ring, "Port", 40, 16, DataType::String);
    pump();
    auto* combo = qobject_cast<QComboBox*>(fe().ctrlWidget(p, ring));
    ASSERT_NE(combo, nullptr);
    // A ring with no items has no selection, which QComboBox reports as index -1.
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(combo->currentIndex(), -1);
    std::thread([&] {
        // Index -1 appends, so the items keep their insertion order; itemText(2) is the third one
        // inserted.
        InsertListItem(p, ring, -1, "Select Port / Refresh", "Select Port / Refresh");
        InsertListItem(p, ring, -1, "COM1 (/dev/ttyS0)", "COM1");
        InsertListItem(p, ring, -1, "COM7 (/dev/pts/3)", "COM7");
        // Selecting index 2 picks the third entry.
        SetCtrlIndex(p, ring, 2);
    }).join();
    ASSERT_TRUE(waitFor([&] { return combo->count() == 3 && combo->currentIndex() == 2; }));
    EXPECT_EQ(combo->itemText(0), "Select Port / Refresh");
    EXPECT_EQ(combo->itemText(2), "COM7 (/dev/pts/3)");
    // One item is removed at index 0. The selection follows its item, so the selected entry moves
    // from index 2 to index 1.
    std::thread([&] { DeleteListItem(p, ring, 0, 1); }).join();
    ASSERT_TRUE(waitFor([&] { return combo->count() == 2; }));
    EXPECT_EQ(combo->currentIndex(), 1);
    // Clearing the ring leaves no items and resets the selection to -1.
    std::thread([&] { ClearListCtrl(p, ring); }).join();
    ASSERT_TRUE(waitFor([&] { return combo->count() == 0; }));
    EXPECT_EQ(combo->currentIndex(), -1);
}

TEST_F(QtWidgets, ListBoxAndRadioGroupItems) {
    const int p = shownPanel();
    // This test calls everything on the GUI thread and uses pump() instead of waitFor.
    const int list = NewCtrl(p, CtrlKind::ListBox, "Files", 40, 16);
    const int radio = NewCtrl(p, CtrlKind::RadioGroup, "Axis", 40, 300);
    for (int i = 0; i < 3; ++i) {
        InsertListItem(p, list, -1, "file" + std::to_string(i), i);
        InsertListItem(p, radio, -1, "axis " + std::to_string(i), i);
    }
    SetCtrlIndex(p, list, 1);
    SetCtrlIndex(p, radio, 2);
    pump();
    auto* lw = qobject_cast<QListWidget*>(fe().ctrlWidget(p, list));
    auto* rg = qobject_cast<RadioGroupBox*>(fe().ctrlWidget(p, radio));
    ASSERT_TRUE(lw && rg);
    ASSERT_EQ(lw->count(), 3);
    EXPECT_EQ(lw->item(2)->text(), "file2");
    EXPECT_EQ(lw->currentRow(), 1);
    // QButtonGroup::button() looks up by id, so each radio button's id must equal its item index.
    ASSERT_EQ(rg->group()->buttons().size(), 3);
    EXPECT_EQ(rg->group()->button(1)->text(), "axis 1");
    EXPECT_EQ(rg->index(), 2);
    // The selected radio button must be visible inside the group.
    EXPECT_TRUE(rg->group()->button(2)->isVisible());
}

TEST_F(QtWidgets, TextBoxLinesAndFirstVisibleLine) {
    const int p = shownPanel();
    const int box = NewCtrl(p, CtrlKind::TextBox, "Log", 40, 16);
    SetCtrlAttribute(p, box, Attr::Height, 100);
    pump();
    // The text box starts editable; setting the Indicator attribute later makes it read-only.
    auto* edit = qobject_cast<QPlainTextEdit*>(fe().ctrlWidget(p, box));
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->isReadOnly());
    std::thread([&] {
        // Lines are appended one at a time from a worker, then the view is scrolled and the box
        // made read-only.
        for (int i = 0; i < 100; ++i) InsertTextBoxLine(p, box, -1, "line " + std::to_string(i));
        SetCtrlAttribute(p, box, Attr::FirstVisibleLine, 40);
        SetCtrlAttribute(p, box, Attr::Indicator, 1);
    }).join();
    ASSERT_TRUE(waitFor([&] { return edit->document()->blockCount() == 100; }));
    EXPECT_EQ(edit->document()->findBlockByNumber(99).text(), "line 99");
    EXPECT_EQ(edit->toPlainText().toStdString(), valueText(p, box));
    EXPECT_EQ(edit->verticalScrollBar()->value(), 40);
    // The line drawn at the top of the viewport.
    EXPECT_EQ(edit->cursorForPosition(QPoint(4, 4)).blockNumber(), 40);
    // Indicator 1 makes the box read-only.
    EXPECT_TRUE(edit->isReadOnly());
    // Lines taken away from the front.
    std::thread([&] { DeleteTextBoxLines(p, box, 0, 90); }).join();
    ASSERT_TRUE(waitFor([&] { return edit->document()->blockCount() == 10; }));
    EXPECT_EQ(edit->document()->firstBlock().text(), "line 90");
}

// A log box drops lines at the top while lines arrive at the end; whatever
// the old and the new text share, the widget shows exactly the new text.
TEST_F(QtWidgets, TextBoxFollowsEveryEditOfItsText) {
    // Each case replaces the box's whole text with SetCtrlVal; the widget must end up showing
    // exactly the new text.
    const int p = shownPanel();
    const int box = NewCtrl(p, CtrlKind::TextBox, "Log", 40, 16);
    pump();
    auto* edit = qobject_cast<QPlainTextEdit*>(fe().ctrlWidget(p, box));
    ASSERT_NE(edit, nullptr);
    std::string many;
    // "many" is 1500 lines, each ending in a line break, so the first "before" text below has 1501
    // lines with "end" last.
    for (int i = 0; i < 1500; ++i) many += "row " + std::to_string(i) + "\n";
    const struct {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"appended", "a\nb", "a\nb\nc"},
        {"top dropped, end added", "a\nb\nc", "b\nc\nd"},
        {"top dropped only", "a\nb\nc", "c"},
        {"repeated lines", "x\nx\nx\ny", "x\nx\ny\nx"},
        {"old text ended by a line end", "a\nb\n", "b\nc"},
        {"continued last line", "a\nb", "b and more"},
        {"changed inside", "a\nb\nc", "a\nB\nc\nd"},
        {"more dropped than looked for", many + "end", "end\nnew"},
        {"all replaced", "a\nb", "c\nd"},
        {"emptied", "a\nb", ""},
    };
    // Each case first sets its own "before" text and waits for it. The "after" edit is then
    // applied to a known start, never to the previous case's result.
    for (const auto& c : cases) {
        SetCtrlVal(p, box, c.before);
        ASSERT_TRUE(waitFor([&] { return edit->toPlainText().toStdString() == c.before; }))
            << c.what;
        SetCtrlVal(p, box, c.after);
        EXPECT_TRUE(waitFor([&] { return edit->toPlainText().toStdString() == c.after; }))
            << c.what << ": shows \"" << edit->toPlainText().toStdString() << "\"";
    }
}

// A programmatic value must move the slider and its reading display without firing the installed
// callback.
TEST_F(QtWidgets, NumericSlideShowsPositionAndReading) {
    const int p = shownPanel();
    const int slide = NewCtrl(p, CtrlKind::NumericSlide, "Power", 60, 40);
    SetCtrlAttribute(p, slide, Attr::MinValue, 0.0);
    SetCtrlAttribute(p, slide, Attr::MaxValue, 100.0);
    // A 13 by 300 slide, expected to be laid out vertically.
    SetCtrlAttribute(p, slide, Attr::Width, 13);
    SetCtrlAttribute(p, slide, Attr::Height, 300);
    InstallCtrlCallback(p, slide, recordCtrl, nullptr);
    std::thread([&] { SetCtrlVal(p, slide, 25.0); }).join();
    pump();
    auto* s = qobject_cast<QSlider*>(fe().ctrlWidget(p, slide));
    ASSERT_NE(s, nullptr);
    // The 0 to 100 range maps one-to-one onto slider steps, so 25.0 must appear as 25.
    ASSERT_TRUE(waitFor([&] { return s->value() == 25; }));
    EXPECT_EQ(s->minimum(), 0);
    EXPECT_EQ(s->maximum(), 100);
    EXPECT_EQ(s->orientation(), Qt::Vertical);
    QLabel* display = fe().ctrlDisplay(p, slide);
    ASSERT_NE(display, nullptr);
    // The reading shows two decimals.
    EXPECT_EQ(display->text(), "25.00");
    // QRect::bottom() is top + height - 1, so this allows the display to start on the slider's
    // last row or below it.
    EXPECT_GE(display->geometry().top(), s->geometry().bottom());
    // Neither the worker's value nor its redraw may count as a user action.
    EXPECT_TRUE(Recorder::get().events().empty());
}

TEST_F(QtWidgets, DiscardedControlLosesItsWidget) {
    const int p = shownPanel();
    const int c = NewCtrl(p, CtrlKind::String, "Gone", 40, 16);
    pump();
    // QPointer becomes null when its object is deleted, which is how the deletion is observed.
    QPointer<QWidget> w = fe().ctrlWidget(p, c);
    QPointer<QLabel> label = fe().ctrlLabel(p, c);
    ASSERT_TRUE(w && label);
    std::thread([&] { DiscardCtrl(p, c); }).join();
    // The control's entry disappears first; the widgets themselves may still be pending deletion.
    ASSERT_TRUE(waitFor([&] { return fe().ctrlWidget(p, c) == nullptr; }));
    // Flushing deferred-delete events destroys any widget scheduled with deleteLater before the
    // null checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(label.isNull());
}

TEST_F(QtWidgets, PanelsMadeBeforeTheFrontEndAreDrawn) {
    // No front-end yet: the model only records.
    const int p = NewPanel(0, "Early", 10, 10, 200, 300);
    const int c = NewCtrl(p, CtrlKind::String, "Name", 40, 16);
    SetCtrlVal(p, c, "early value");
    // The child panel is 60 high and 120 wide, at top 100 and left 20 of its parent; see the
    // geometry check below.
    const int child = NewPanel(p, "", 100, 20, 60, 120);
    const int bar = NewMenuBar(p);
    const int menu = NewMenu(bar, "FILE", "File");
    // The item's name "QUIT" is expected to become the QAction's object name, which findChild
    // looks up.
    NewMenuItem(bar, menu, "QUIT", "Quit");
    DisplayPanel(p);
    DisplayPanel(child);

    // These checks run straight away, without pump() or waitFor.
    QWidget* window = fe().panelWidget(p);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Early");
    auto* edit = qobject_cast<QLineEdit*>(fe().ctrlWidget(p, c));
    ASSERT_NE(edit, nullptr);
    // The value set before any front-end existed must appear in the widget.
    EXPECT_EQ(edit->text(), "early value");
    QWidget* cw = fe().panelWidget(child);
    ASSERT_NE(cw, nullptr);
    // The child panel is drawn inside its parent's window, not as a window of its own.
    EXPECT_EQ(cw->window(), window);
    EXPECT_EQ(cw->geometry(), QRect(20, 100, 120, 60));
    // The panel window must be a QMainWindow, so the menu bar can be its menu widget.
    auto* mw = qobject_cast<QMainWindow*>(window);
    ASSERT_TRUE(mw && mw->menuWidget());
    EXPECT_NE(mw->findChild<QAction*>("QUIT"), nullptr);
}

}  // namespace
}  // namespace hlc::ui::testing
