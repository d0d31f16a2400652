// Views of numbers: the numeric field, the slide with its digital display
// and the slide indicator.
#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/qt/ctrl_views.h"
#include "platform/qt/number_boxes.h"
#include "platform/qt/qt_text.h"

namespace hlc::ui {

namespace {

// Replaces NaN or infinite limits with a finite fallback before they reach a widget's range.
double finiteOr(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}

// A precision of 0 or more is used as given: 3.14159 with precision 2 shows "3.14". A negative
// precision uses the decimals derived from the type and increment.
QString numberDisplay(double v, const CtrlSnapshot& s) {
    return QString::number(v, 'f',
                           s.precision >= 0 ? s.precision : decimalsFor(s.type, s.increment));
}

// Min 0, max 10 and increment 0.5 give 20 steps. Counts are clamped to 1..100000, with 1000 when
// there is no increment and 100 for an empty, reversed or infinite range.
int sliderSteps(const CtrlSnapshot& s) {
    const double range = s.maxValue - s.minValue;
    if (!std::isfinite(range) || range <= 0) return 100;
    if (s.increment > 0) {
        const double steps = std::round(range / s.increment);
        return static_cast<int>(std::clamp(steps, 1.0, 100000.0));
    }
    return 1000;
}

int sliderPosition(const CtrlSnapshot& s, int steps) {
    const double range = s.maxValue - s.minValue;
    if (!std::isfinite(range) || range <= 0) return 0;
    // With 0..10 and 20 steps, the value 2.5 maps to position 5; values outside the range clamp to
    // 0 or steps.
    const double p = std::round((s.number - s.minValue) / range * steps);
    return static_cast<int>(std::clamp(p, 0.0, static_cast<double>(steps)));
}

double sliderValue(const CtrlSnapshot& s, int steps, int pos) {
    const double range = s.maxValue - s.minValue;
    // Without a usable range the current number is returned unchanged.
    if (!std::isfinite(range) || range <= 0 || steps <= 0) return s.number;
    double v = s.minValue + range * pos / steps;
    // Snaps to the increment grid counted from minValue: with min 1 and increment 0.5, a raw 2.3
    // becomes 2.5.
    if (s.increment > 0) v = s.minValue + std::round((v - s.minValue) / s.increment) * s.increment;
    // Rounding to the grid can pass maxValue when the range is not a whole number of increments,
    // so the result is clamped.
    return std::clamp(v, s.minValue, s.maxValue);
}

bool rangeChanged(const CtrlSnapshot& s, const CtrlSnapshot& old, bool first) {
    // Limits, steps and decimals depend only on these fields, so widgets reset them on the first
    // drawing or when one of them changes.
    return first || s.minValue != old.minValue || s.maxValue != old.maxValue ||
           s.increment != old.increment || s.precision != old.precision;
}

}  // namespace

// ---------------------------------------------------------------- numeric

void NumericView::create(QWidget* canvas, const CtrlSnapshot& s) {
    // Only Int and UShort use the integer box; every other type, UInt included, gets the real box
    // with its double range.
    if (s.type == DataType::Int || s.type == DataType::UShort) {
        // A number typed beyond the range is clamped visibly, never
        // truncated keystroke by keystroke into another number.
        auto* w = new IntNumberBox(canvas);
        // Without keyboard tracking, valueChanged waits until typing is finished instead of firing
        // on each keystroke.
        w->setKeyboardTracking(false);
        w->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(w, &QSpinBox::valueChanged, this,
                [this](int v) { host.userValue(panel, id, std::to_string(v)); });
        main = w;
    } else {
        auto* w = new RealNumberBox(canvas);
        w->setKeyboardTracking(false);
        w->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(w, &QDoubleSpinBox::valueChanged, this,
                [this](double v) { host.userValue(panel, id, numberText(v, type)); });
        main = w;
    }
}

void NumericView::renderValue(const CtrlSnapshot& s, bool first) {
    const bool ranged = rangeChanged(s, last_, first);
    if (auto* w = qobject_cast<QSpinBox*>(main)) {
        if (ranged) {
            // Non-finite limits become the int extremes, and finite limits beyond int range are
            // clamped before the cast.
            w->setRange(static_cast<int>(std::clamp(finiteOr(s.minValue, INT_MIN), double(INT_MIN),
                                                    double(INT_MAX))),
                        static_cast<int>(std::clamp(finiteOr(s.maxValue, INT_MAX), double(INT_MIN),
                                                    double(INT_MAX))));
            // The step is rounded and at least 1: an increment of 0.4 or 0 steps by 1.
            w->setSingleStep(std::max(1, static_cast<int>(std::lround(s.increment))));
        }
        // Rounded and clamped, so a fractional or very large number still fits an int.
        w->setValue(
            static_cast<int>(std::clamp(std::round(s.number), double(INT_MIN), double(INT_MAX))));
    } else if (auto* d = qobject_cast<QDoubleSpinBox*>(main)) {
        if (ranged) {
            d->setDecimals(s.precision >= 0 ? s.precision : decimalsFor(s.type, s.increment));
            // Non-finite limits become -1e15 and 1e15.
            d->setRange(finiteOr(s.minValue, -1e15), finiteOr(s.maxValue, 1e15));
            // A zero or negative increment steps by 1.
            d->setSingleStep(s.increment > 0 ? s.increment : 1.0);
        }
        // Set after setDecimals, because QDoubleSpinBox rounds its value to the current number of
        // decimals.
        d->setValue(s.number);
    }
}

void NumericView::setIndicator(bool on) {
    if (auto* w = qobject_cast<QAbstractSpinBox*>(main)) {
        // An indicator still shows its value, but it cannot be edited and has no arrows.
        w->setReadOnly(on);
        w->setButtonSymbols(on ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
    }
}

// ----------------------------------------------------------- numeric slide

void NumericSlideView::create(QWidget* canvas, const CtrlSnapshot&) {
    auto* w = new QSlider(Qt::Horizontal, canvas);
    // The display is a separate label on the canvas, and placeExtras places it beside the slider.
    display = new QLabel(canvas);
    display->setTextFormat(Qt::PlainText);
    display->setAlignment(Qt::AlignCenter);
    display->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    connect(w, &QSlider::valueChanged, this, [this, w](int pos) {
        // The handler uses last_ and steps_ from the last drawing to turn a position back into a
        // value.
        if (display) display->setText(numberDisplay(sliderValue(last_, steps_, pos), last_));
        // While dragging only the display follows; the release commits.
        if (!w->isSliderDown()) commit(pos);
    });
    // Sends the final position on release, since valueChanged sent nothing while the slider was
    // held down.
    connect(w, &QSlider::sliderReleased, this, [this, w] { commit(w->value()); });
    main = w;
}

void NumericSlideView::commit(int pos) {
    host.userValue(panel, id, numberText(sliderValue(last_, steps_, pos), type));
}

void NumericSlideView::renderValue(const CtrlSnapshot& s, bool first) {
    auto* w = qobject_cast<QSlider*>(main);
    if (!w) return;
    if (rangeChanged(s, last_, first)) {
        steps_ = sliderSteps(s);
        w->setRange(0, steps_);
        // A page step is a tenth of the steps, at least 1: 20 steps page by 2.
        w->setPageStep(std::max(1, steps_ / 10));
    }
    // A control taller than it is wide is drawn vertical.
    w->setOrientation(s.height > s.width ? Qt::Vertical : Qt::Horizontal);
    w->setValue(sliderPosition(s, steps_));
    if (first || s.fillColor != last_.fillColor) {
        // The fill colour is for a live slider; a dimmed one keeps the
        // style's disabled grey, so it does not look usable.
        QPalette pal = w->palette();
        // Only the Active and Inactive groups get the fill, so the Disabled group keeps its grey.
        // With no fill colour, the base palette's highlight is put back.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
            pal.setColor(g, QPalette::Highlight,
                         s.fillColor >= 0 ? rgbColor(s.fillColor)
                                          : basePalette.color(g, QPalette::Highlight));
        w->setPalette(pal);
    }
    // The display shows the model's number, not the value snapped to a slider step.
    if (display) display->setText(numberDisplay(s.number, s));
}

void NumericSlideView::placeExtras(const QRect& body) {
    if (!display) return;
    const QFontMetrics fm = display->fontMetrics();
    // The label is as wide as its text plus 10 pixels, at least 48, and one line plus 6 pixels
    // high.
    const QSize ds(std::max(48, fm.horizontalAdvance(display->text()) + 10), fm.height() + 6);
    // A vertical slider has the display centred below it; a horizontal one has it to the right,
    // centred vertically.
    if (last_.height > last_.width) {
        display->setGeometry(body.center().x() - ds.width() / 2, body.bottom() + 3, ds.width(),
                             ds.height());
    } else {
        display->setGeometry(body.right() + 4, body.center().y() - ds.height() / 2, ds.width(),
                             ds.height());
    }
}

// --------------------------------------------------------- slide indicator

void SlideIndicatorView::create(QWidget* canvas, const CtrlSnapshot&) {
    auto* w = new QProgressBar(canvas);
    w->setTextVisible(true);
    w->setAlignment(Qt::AlignCenter);
    main = w;
}

void SlideIndicatorView::renderValue(const CtrlSnapshot& s, bool first) {
    auto* w = qobject_cast<QProgressBar*>(main);
    if (!w) return;
    // A reading has no step: the bar moves in thousandths.
    constexpr int kSteps = 1000;
    // The step count never changes, so the range is set only on the first drawing.
    if (first) w->setRange(0, kSteps);
    w->setOrientation(s.height > s.width ? Qt::Vertical : Qt::Horizontal);
    // With 1000 steps, a value 40% of the way through the range shows as 400.
    w->setValue(sliderPosition(s, kSteps));
    // The text is a format string for the bar: keep '%' literal.
    w->setFormat(numberDisplay(s.number, s).replace(QLatin1Char('%'), QLatin1String("%%")));
}

}  // namespace hlc::ui
