/*
 * Declares one CtrlView subclass per control kind, grouped by the source file that implements
 * them. Every class overrides create and renderValue; each other override marks where the base
 * default does not fit: setIndicator for a read-only mode of its own, hasOuterLabel or labelBeside
 * for where the caption goes, colorsChanged and placeExtras for drawing beyond the renderer's
 * shared work, and refreshData for contents redrawn once per frame. Everything else comes from
 * CtrlView and the renderer.
 */
#pragma once
// The view classes, one per control kind (see ctrl_view.h). Each is made
// through the table in view_registry.cpp.
//
// Threading rule: GUI thread only.
#include <QString>

#include "platform/qt/ctrl_view.h"

namespace hlc::ui {

// --------------------------------------------------- numbers (view_numeric.cpp)

class NumericView : public CtrlView {
public:
    using CtrlView::CtrlView;
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    void renderValue(const CtrlSnapshot& s, bool first) override;
    // Has a read-only mode of its own; the base setIndicator does nothing.
    void setIndicator(bool on) override;
};

// Overrides placeExtras, the hook for widgets beside the body; the base's display field is a
// numeric slide's digital display.
class NumericSlideView : public CtrlView {
public:
    using CtrlView::CtrlView;
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    void renderValue(const CtrlSnapshot& s, bool first) override;
    void placeExtras(const QRect& body) override;

private:
    void commit(int pos);
    int steps_ = 1000;
};

// Keeps the base setIndicator, which does nothing, and the default label above the body.
class SlideIndicatorView : public CtrlView {
public:
    using CtrlView::CtrlView;
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    void renderValue(const CtrlSnapshot& s, bool first) override;
};

// ------------------------------------------------------- texts (view_text.cpp)

class StringView : public CtrlView {
public:
    using CtrlView::CtrlView;
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    void renderValue(const CtrlSnapshot& s, bool first) override;
    // Overridden, so the text field has its own read-only mode.
    void setIndicator(bool on) override;

private:
    QString committed_;  // the text the model has
};

// Draws its caption on the body itself and handles colours and side widgets through colorsChanged
// and placeExtras.
class TextMessageView : public CtrlView {
public:
    using CtrlView::CtrlView;
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    void renderValue(const CtrlSnapshot& s, bool first) override;
    void colorsChanged(const CtrlSnapshot& s) override;
    void placeExtras(const QRect& body) override;
    bool hasOuterLabel() const override { return false; }
};

// The only view here that overrides leaving(), the hook that commits typed but uncommitted text
// when the user leaves the control.
class TextBoxView : public CtrlView {
public:
    using CtrlView::CtrlView;
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    void renderValue(const CtrlSnapshot& s, bool first) override;
    void setIndicator(bool on) override;
    void leaving() override;

private:
    // Scrolling it does while drawing is told apart from the user's by drawing_.
    void scrollTo(int line);
    QString committed_;        // the text the model has
    bool userEdited_ = false;  // typed into since the model's text was drawn
    bool drawing_ = false;     // scrolling done by drawing is not the user's
    bool followEnd_ = false;   // the model's first line is at or past the end
};

// -------------------------------------------------- buttons (view_buttons.cpp)

class CommandButtonView : public CtrlView {
public:
    using CtrlView::CtrlView;
    // Caption on the body itself, so the renderer makes no outer label.
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    void renderValue(const CtrlSnapshot& s, bool first) override;
    void setIndicator(bool on) override;
    bool hasOuterLabel() const override { return false; }
};

// Unlike the command button and check box, it keeps an outer label above the body.
class ToggleButtonView : public CtrlView {
public:
    using CtrlView::CtrlView;
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    void renderValue(const CtrlSnapshot& s, bool first) override;
    void setIndicator(bool on) override;
};

// Caption on the body, like the command button.
class CheckBoxView : public CtrlView {
public:
    using CtrlView::CtrlView;
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    void renderValue(const CtrlSnapshot& s, bool first) override;
    void setIndicator(bool on) override;
    bool hasOuterLabel() const override { return false; }
};

class SwitchView : public CtrlView {
public:
    using CtrlView::CtrlView;
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    void renderValue(const CtrlSnapshot& s, bool first) override;
    void setIndicator(bool on) override;
};

// Label right of the body; no setIndicator override, so the base no-op applies.
class LedView : public CtrlView {
public:
    using CtrlView::CtrlView;
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    void renderValue(const CtrlSnapshot& s, bool first) override;
    bool labelBeside() const override { return true; }
};

// ---------------------------------------------------- lists (view_lists.cpp)

class RingView : public CtrlView {
public:
    using CtrlView::CtrlView;
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    void renderValue(const CtrlSnapshot& s, bool first) override;
    // Each list kind overrides setIndicator for a read-only mode of its own.
    void setIndicator(bool on) override;
};

class ListBoxView : public CtrlView {
public:
    using CtrlView::CtrlView;
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    void renderValue(const CtrlSnapshot& s, bool first) override;
    void setIndicator(bool on) override;
};

class RadioGroupView : public CtrlView {
public:
    using CtrlView::CtrlView;
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    void renderValue(const CtrlSnapshot& s, bool first) override;
    void setIndicator(bool on) override;
    // Overridden, so focus the model gives goes to a widget other than main.
    QWidget* focusTarget() const override;
    // Its buttons take the keys themselves (watched when made).
    bool watchesMainKeys() const override { return false; }
};

// ------------------------------------- graphs, tables, frames (view_graphs.cpp)

class GraphCtrlView : public CtrlView {
public:
    using CtrlView::CtrlView;
    // Keeps the base refreshData, which returns false, so a content change of a 2D graph asks for
    // a full refresh.
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    void renderValue(const CtrlSnapshot& s, bool first) override;
};

class TableCtrlView : public CtrlView {
public:
    using CtrlView::CtrlView;
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    void renderValue(const CtrlSnapshot& s, bool first) override;
    // Overridden, so table contents can be redrawn once per frame without a full refresh.
    bool refreshData() override;
};

class Graph3DCtrlView : public CtrlView {
public:
    using CtrlView::CtrlView;
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    void renderValue(const CtrlSnapshot& s, bool first) override;
    // Overridden, like the table's, so plotted data is drawn per frame.
    bool refreshData() override;
};

class DecorationView : public CtrlView {
public:
    using CtrlView::CtrlView;
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    // A decoration has no value; colorsChanged is its only drawing hook beside create.
    void renderValue(const CtrlSnapshot&, bool) override {}
    void colorsChanged(const CtrlSnapshot& s) override;
};

class SplitterView : public CtrlView {
public:
    using CtrlView::CtrlView;
    void create(QWidget* canvas, const CtrlSnapshot& s) override;
    // Only create does work; label, position and visibility come from the renderer.
    void renderValue(const CtrlSnapshot&, bool) override {}
};

}  // namespace hlc::ui
