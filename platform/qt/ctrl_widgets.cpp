/*
 * Small Qt widgets the renderer and views build on. PanelCanvas and PanelWindow pass resize,
 * close, key and deactivation events to callbacks their owner sets, each only when that callback
 * is set. SwitchButton and LedLamp paint themselves from the palette. RingBox marks changes made
 * by key or wheel as browsing. RadioGroupBox rebuilds its buttons from captions, with ids equal to
 * the caption index.
 */
#include "platform/qt/ctrl_widgets.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QRadioButton>
#include <QVBoxLayout>

namespace hlc::ui {

PanelCanvas::PanelCanvas(QWidget* parent) : QWidget(parent) {}

void PanelCanvas::resizeEvent(QResizeEvent* event) {
    // Base handling first, so the canvas has its new size when onResize runs.
    QWidget::resizeEvent(event);
    if (onResize) onResize();
}

PanelWindow::PanelWindow(QWidget* parent) : QMainWindow(parent) {}

void PanelWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open; whether it closes is left to onClose.
    event->ignore();
    if (onClose) onClose();
}

void PanelWindow::keyPressEvent(QKeyEvent* event) {
    QMainWindow::keyPressEvent(event);
    // The base handling runs first; onKey is then called for each key event that reaches the
    // window.
    if (onKey) onKey(event);
}

void PanelWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Only losing activation calls onDeactivate; gaining it does nothing.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && onDeactivate)
        onDeactivate();
}

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
}

void SwitchButton::setTexts(const QString& offText, const QString& onText) {
    offText_ = offText;
    onText_ = onText;
    updateGeometry();
    update();
}

QSize SwitchButton::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    const int h = std::max(fm.height() + 6, 20);
    // Height is the text height plus 6, at least 20; with texts 20 and 16 wide and h 20, the width
    // is 20 + 16 + 40 + 12 = 88.
    return {fm.horizontalAdvance(offText_) + fm.horizontalAdvance(onText_) + 2 * h + 12, h};
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QFontMetrics fm = fontMetrics();
    const int offW = fm.horizontalAdvance(offText_) + 4;
    const int onW = fm.horizontalAdvance(onText_) + 4;
    const QRect r = rect();
    // The track fills the space between the two texts but is never narrower than 16 or lower than
    // 8, so a tight widget overlaps the texts rather than losing the track.
    QRect track(r.left() + offW, r.top() + 2, std::max(r.width() - offW - onW, 16),
                std::max(r.height() - 4, 8));
    const int radius = track.height() / 2;
    const QColor trackColor =
        isChecked() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
    p.setPen(pal.color(QPalette::Dark));
    p.setBrush(isEnabled() ? trackColor : pal.color(QPalette::Window));
    p.drawRoundedRect(track, radius, radius);
    const int knob = track.height() - 2;
    // The knob is 2 smaller than the track's height and sits at the right end when checked, at the
    // left when not.
    const int knobX = isChecked() ? track.right() - knob : track.left() + 1;
    p.setBrush(pal.color(QPalette::Button));
    p.drawEllipse(QRect(knobX, track.top() + 1, knob, knob));
    if (hasFocus()) {
        p.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), radius, radius);
    }
    QFont strong = font();
    strong.setBold(true);
    const QColor text =
        pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    p.setPen(text);
    // The text of the current side is bold: the off text when unchecked, the on text when checked.
    p.setFont(isChecked() ? font() : strong);
    p.drawText(QRect(r.left(), r.top(), offW, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               offText_);
    p.setFont(isChecked() ? strong : font());
    p.drawText(QRect(r.right() - onW + 1, r.top(), onW, r.height()),
               Qt::AlignVCenter | Qt::AlignRight, onText_);
}

RingBox::RingBox(QWidget* parent) : QComboBox(parent) {}

void RingBox::keyPressEvent(QKeyEvent* event) {
    // browsing_ is true only while the base handles the key, so a change signalled inside that
    // call can be told apart from other changes.
    browsing_ = true;
    QComboBox::keyPressEvent(event);
    browsing_ = false;
}

void RingBox::wheelEvent(QWheelEvent* event) {
    // Same marking for the wheel.
    browsing_ = true;
    QComboBox::wheelEvent(event);
    browsing_ = false;
}

LedLamp::LedLamp(QWidget* parent) : QWidget(parent) {}

void LedLamp::setOn(bool on) {
    // Repaints only on a real change.
    if (on_ == on) return;
    on_ = on;
    update();
}

void LedLamp::setColors(const QColor& on, const QColor& off) {
    onColor_ = on;
    offColor_ = off;
    update();
}

void LedLamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Diameter is the smaller side less 2, never under 4; a 20 by 14 lamp draws a circle 12
    // across, centred.
    const int d = std::max(std::min(width(), height()) - 2, 4);
    const QRectF lamp((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    QColor c = on_ ? onColor_ : offColor_;
    // Dimmed means unknown (a lost link): no colour, so no state is read into it.
    if (!isEnabled()) c = palette().color(QPalette::Disabled, QPalette::Button);
    // Highlight centre is shifted up and left by a sixth of the diameter.
    QRadialGradient g(lamp.center() - QPointF(d / 6.0, d / 6.0), d / 1.6);
    g.setColorAt(0, c.lighter(160));
    g.setColorAt(1, c);
    p.setPen(QPen(palette().color(QPalette::Dark), 1));
    p.setBrush(g);
    p.drawEllipse(lamp);
}

GraphFrame::GraphFrame(const QString& caption, QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // Fixed dark colours, independent of the panel's palette.
    pal.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    pal.setColor(QPalette::WindowText, QColor(0xA0, 0xA0, 0xA0));
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(caption, this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

SplitterBar::SplitterBar(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
}

void SplitterBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // A bar at least as wide as high gets the vertical split cursor, rechecked on each resize.
    setCursor(width() >= height() ? Qt::SplitVCursor : Qt::SplitHCursor);
}

RadioGroupBox::RadioGroupBox(QWidget* parent) : QFrame(parent), group_(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
}

void RadioGroupBox::setItems(const QStringList& captions) {
    // Old buttons leave the group and layout at once and are hidden; deletion goes through dispose
    // when set, otherwise deleteLater.
    for (QAbstractButton* b : group_->buttons()) {
        group_->removeButton(b);
        layout()->removeWidget(b);
        b->hide();
        if (dispose)
            dispose(b);
        else
            b->deleteLater();
    }
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QRadioButton(captions[i], this);
        // The button id is the caption index, the same number setIndex takes.
        group_->addButton(b, i);
        layout()->addWidget(b);
    }
}

void RadioGroupBox::setIndex(int index) {
    if (QAbstractButton* b = group_->button(index)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; clear it the long way.
    group_->setExclusive(false);
    for (QAbstractButton* b : group_->buttons()) b->setChecked(false);
    group_->setExclusive(true);
}

}  // namespace hlc::ui
