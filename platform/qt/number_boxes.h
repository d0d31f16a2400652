#pragma once
// Numeric fields that take every number the user types. Qt's spin boxes
// refuse a keystroke that would leave the range, so "2000" typed into a
// field of 0 to 100 ended as "20", another number. Here a number beyond the
// range stays as typed until it is committed; then it is set to the nearest
// end of the range and the field says so: a tool tip at the field, also
// kept in the widget's property kClampNoticeProperty.
//
// Threading rule: GUI thread only.
#include <QDoubleSpinBox>
#include <QSpinBox>

namespace hlc::ui {

inline constexpr char kClampNoticeProperty[] = "hlcClampNotice";

// Whole numbers. No Q_OBJECT: to the rest of the program it is a QSpinBox.
class IntNumberBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
};

class RealNumberBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
};

}  // namespace hlc::ui
