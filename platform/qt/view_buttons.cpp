// Views of buttons and lamps: command and toggle buttons, check box, switch
// and LED.
#include <QCheckBox>
#include <QPushButton>

#include "platform/qt/ctrl_views.h"
#include "platform/qt/ctrl_widgets.h"
#include "platform/qt/qt_text.h"

namespace hlc::ui {

// ---------------------------------------------------------- command button

void CommandButtonView::create(QWidget* canvas, const CtrlSnapshot&) {
    auto* w = new QPushButton(canvas);
    // Not auto-default, so giving the button focus never makes it a dialog's default button.
    w->setAutoDefault(false);
    // A click only reports the press; the model decides what follows, and the caption comes from
    // renderValue.
    connect(w, &QPushButton::clicked, this, [this] { host.userPressed(panel, id); });
    main = w;
}

void CommandButtonView::renderValue(const CtrlSnapshot& s, bool first) {
    // The caption is set on the first drawing and afterwards only when the label text differs from
    // the last snapshot.
    if (auto* w = qobject_cast<QPushButton*>(main); w && (first || s.label != last_.label))
        w->setText(buttonCaption(s.label));
}

void CommandButtonView::setIndicator(bool on) {
    // An indicator shows its state but takes no input, so interactivity is the opposite of on.
    setInteractive(main, !on);
}

// ----------------------------------------------------------- toggle button

void ToggleButtonView::create(QWidget* canvas, const CtrlSnapshot&) {
    auto* w = new QPushButton(canvas);
    // Checkable so Qt draws it pressed or raised; the checked state is still taken from the
    // snapshot on every render.
    w->setCheckable(true);
    w->setAutoDefault(false);
    connect(w, &QPushButton::clicked, this, [this] { host.userPressed(panel, id); });
    main = w;
}

void ToggleButtonView::renderValue(const CtrlSnapshot& s, bool) {
    auto* w = qobject_cast<QPushButton*>(main);
    if (!w) return;
    const bool on = isOn(s);
    // The on or off text is used when set, and an empty one falls back to the label.
    const std::string& caption = on ? s.onText : s.offText;
    w->setChecked(on);
    w->setText(buttonCaption(caption.empty() ? s.label : caption));
    // The state colour fills the button, so a lit channel is seen at a
    // glance; dark text stays readable on both tints. Dimmed, it is grey
    // whatever its state: a dimmed button's state is not known (a lost link).
    const int colour = on ? s.onColor : s.offColor;
    // A negative colour gives an empty sheet, which returns the button to the style's look. The
    // colour is written as six zero-padded hex digits, so 0xA0 gives "#0000a0".
    const QString sheet = colour < 0 ? QString()
                                     : QStringLiteral(
                                           "QPushButton { background-color: #%1; "
                                           "color: black; border: 1px solid #606060; "
                                           "border-radius: 3px; padding: 2px; }"
                                           "QPushButton:disabled { background-color: #d8d8d8; "
                                           "color: #909090; border-color: #b0b0b0; }")
                                           .arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    // Setting a style sheet makes the widget polish itself again, so it is set only when the text
    // differs.
    if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
}

void ToggleButtonView::setIndicator(bool on) {
    setInteractive(main, !on);
}

// --------------------------------------------------------------- check box

void CheckBoxView::create(QWidget* canvas, const CtrlSnapshot&) {
    auto* w = new QCheckBox(canvas);
    // clicked comes only from the user, not from setChecked in renderValue, so drawing does not
    // report a press.
    connect(w, &QCheckBox::clicked, this, [this] { host.userPressed(panel, id); });
    main = w;
}

void CheckBoxView::renderValue(const CtrlSnapshot& s, bool first) {
    if (auto* w = qobject_cast<QCheckBox*>(main)) {
        if (first || s.label != last_.label) w->setText(buttonCaption(s.label));
        // The checked state is taken from the snapshot on every render, so after a render the box
        // shows the model's state whatever was clicked.
        w->setChecked(isOn(s));
    }
}

void CheckBoxView::setIndicator(bool on) {
    setInteractive(main, !on);
}

// ------------------------------------------------------------------ switch

void SwitchView::create(QWidget* canvas, const CtrlSnapshot&) {
    auto* w = new SwitchButton(canvas);
    connect(w, &SwitchButton::clicked, this, [this] { host.userPressed(panel, id); });
    main = w;
}

void SwitchView::renderValue(const CtrlSnapshot& s, bool) {
    if (auto* w = qobject_cast<SwitchButton*>(main)) {
        // Texts and state are set on every render, with no comparison against the last snapshot.
        w->setTexts(qs(s.offText), qs(s.onText));
        w->setChecked(isOn(s));
    }
}

void SwitchView::setIndicator(bool on) {
    setInteractive(main, !on);
}

// --------------------------------------------------------------------- LED

void LedView::create(QWidget* canvas, const CtrlSnapshot&) {
    // An LED takes no input: no signal is connected, and on/off comes only from renderValue.
    main = new LedLamp(canvas);
}

void LedView::renderValue(const CtrlSnapshot& s, bool) {
    if (auto* w = qobject_cast<LedLamp*>(main)) w->setOn(isOn(s));
}

}  // namespace hlc::ui
