#pragma once
// One view per control kind: it makes the kind's widgets, draws a control
// snapshot on them and hands the user's actions back to the renderer. The
// renderer (panel_renderer.cpp) keeps what all kinds share: colours, label,
// dimming, position, visibility and the shortcut key.
//
// Adding a kind: a class derived from CtrlView (declared in ctrl_views.h)
// and one line in the table of view_registry.cpp.
//
// Threading rule: GUI thread only, like every widget.
#include <QLabel>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QShortcut>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace hlc::ui {

class CtrlView;

// What a view needs of the renderer. Every user* call runs the model's user
// action (callbacks on the main thread) and then redraws the control from
// the model, so the widget shows what the model made of the input.
class ViewHost {
public:
    virtual void userValue(int panel, int control, const std::string& text) = 0;
    virtual void userIndex(int panel, int control, int index) = 0;
    virtual void userBrowse(int panel, int control, int index) = 0;
    virtual void userPressed(int panel, int control) = 0;
    // The user scrolled a text box: `line` is now its first visible line.
    virtual void userScrolled(int panel, int control, int line) = 0;
    // Routes the widget's keys and focus changes to the model.
    virtual void watchKeys(QWidget* w, int panel, int control) = 0;
    // Hides a widget now and deletes it once no user action is running.
    virtual void dispose(QObject* object) = 0;

protected:
    ~ViewHost() = default;
};

// A view is a QObject so that the connections of its widgets end with it
// (its widgets may outlive it for a while, see ViewHost::dispose).
class CtrlView : public QObject {
public:
    CtrlView(ViewHost& host, int panel, const CtrlSnapshot& s);
    ~CtrlView() override;
    CtrlView(const CtrlView&) = delete;
    CtrlView& operator=(const CtrlView&) = delete;

    // Makes the body (main) and any widgets of its own on the canvas.
    virtual void create(QWidget* canvas, const CtrlSnapshot& s) = 0;
    // Draws the kind's value, items and kind-specific attributes; last() is
    // what the widgets show until then (invalid when `first`).
    virtual void renderValue(const CtrlSnapshot& s, bool first) = 0;
    // An indicator is read-only to the user.
    virtual void setIndicator(bool on);
    // After the palette was set from the control's colours.
    virtual void colorsChanged(const CtrlSnapshot&) {}
    // Places widgets beside the body (the body is placed already).
    virtual void placeExtras(const QRect&) {}
    // Graph and table contents changed (drawn once per frame). False when
    // the view has no content of its own and wants a full refresh instead.
    virtual bool refreshData() { return false; }
    // The user left the control: commit what was typed and not committed.
    virtual void leaving() {}
    // The widget that takes the focus when the model gives it.
    virtual QWidget* focusTarget() const { return main; }
    // Kinds with the caption on the body itself draw no label beside it.
    virtual bool hasOuterLabel() const { return true; }
    // True: the label sits right of the body (a lamp), else above it.
    virtual bool labelBeside() const { return false; }
    // False when the view routes the keys of its own widgets.
    virtual bool watchesMainKeys() const { return true; }

    const CtrlSnapshot& last() const { return last_; }

    const int panel;
    const int id;
    const CtrlKind kind;
    const DataType type;
    QPointer<QWidget> main;
    QPointer<QLabel> label;    // made by the renderer when the kind has one
    QPointer<QLabel> display;  // a numeric slide's digital display
    QPalette basePalette;
    std::vector<QPointer<QShortcut>> shortcuts;
    bool rendered = false;

protected:
    friend class PanelRenderer;
    ViewHost& host;
    CtrlSnapshot last_;  // what the widgets show
};

// Makes the view of a snapshot's kind (its widgets are not made yet).
std::unique_ptr<CtrlView> makeCtrlView(ViewHost& host, int panel, const CtrlSnapshot& s);

// Helpers the views share.
QString qs(const std::string& s);
bool isOn(const CtrlSnapshot& s);
bool sameItems(const std::vector<ListItem>& a, const std::vector<ListItem>& b);
// Blocks or restores mouse and focus on a widget and its children (kinds
// without a read-only mode of their own).
void setInteractive(QWidget* main, bool interactive);

}  // namespace hlc::ui
