#include "platform/qt/number_boxes.h"

#include <QToolTip>
#include <cmath>

namespace hlc::ui {

namespace {

// The number typed, when it is one (the locale's form, or with a point).
bool typedNumber(const QAbstractSpinBox* box, const QString& text, double& v) {
    const QString t = text.trimmed();
    bool ok = false;
    v = box->locale().toDouble(t, &ok);
    if (!ok) v = t.toDouble(&ok);
    return ok && std::isfinite(v);
}

// A number beyond [min, max] is kept while it is typed; a lone sign too,
// as the start of one ("-5" into 0..100 must not lose its sign).
QValidator::State beyondRange(const QAbstractSpinBox* box, const QString& text, double min,
                              double max) {
    const QString t = text.trimmed();
    if (t == QLatin1String("-") || t == QLatin1String("+")) return QValidator::Intermediate;
    double v = 0;
    if (typedNumber(box, t, v) && (v < min || v > max)) return QValidator::Intermediate;
    return QValidator::Invalid;
}

// Replaces a number beyond the range by the nearest end and tells the user.
void clampTyped(const QAbstractSpinBox* box, QString& text, double min, double max,
                const QString& minText, const QString& maxText) {
    double v = 0;
    if (!typedNumber(box, text, v) || (v >= min && v <= max)) return;
    const bool above = v > max;
    const QString typed = text.trimmed();
    text = above ? maxText : minText;
    const QString notice =
        QStringLiteral("%1 is %2 %3 %4: set to %4.")
            .arg(typed, above ? QStringLiteral("above") : QStringLiteral("below"),
                 above ? QStringLiteral("the maximum") : QStringLiteral("the minimum"), text);
    auto* w = const_cast<QAbstractSpinBox*>(box);
    w->setProperty(kClampNoticeProperty, notice);
    QToolTip::showText(w->mapToGlobal(QPoint(0, w->height())), notice, w);
}

}  // namespace

QValidator::State IntNumberBox::validate(QString& text, int& pos) const {
    const QValidator::State s = QSpinBox::validate(text, pos);
    if (s != QValidator::Invalid) return s;
    return beyondRange(this, text, minimum(), maximum());
}

void IntNumberBox::fixup(QString& text) const {
    clampTyped(this, text, minimum(), maximum(), textFromValue(minimum()),
               textFromValue(maximum()));
    QSpinBox::fixup(text);
}

QValidator::State RealNumberBox::validate(QString& text, int& pos) const {
    const QValidator::State s = QDoubleSpinBox::validate(text, pos);
    if (s != QValidator::Invalid) return s;
    return beyondRange(this, text, minimum(), maximum());
}

void RealNumberBox::fixup(QString& text) const {
    clampTyped(this, text, minimum(), maximum(), textFromValue(minimum()),
               textFromValue(maximum()));
    QDoubleSpinBox::fixup(text);
}

}  // namespace hlc::ui
