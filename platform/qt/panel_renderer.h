#pragma once
// Renders the panel model as Qt widgets and turns user actions on them into
// the model's user* calls. It dispatches: each control is drawn by the view
// of its kind (ctrl_view.h), changes arrive through the change queue
// (change_queue.h), windows are placed by window_placement.h and menu bars
// drawn by menu_bars.h.
//
// Threading rule: the observer installed by start() may be called on any
// thread; it only queues the change (never blocks, never touches a widget)
// and wakes the GUI thread once per batch. Everything else here runs on the
// GUI thread. Value, attribute and item changes of one control coalesce into
// one refresh per batch, so a worker setting a value thousands of times a
// second costs one redraw per event-loop turn. Graph and table contents
// (CtrlData) are drawn on a frame timer instead: at most once per frame
// (kFrameMs), however fast a worker plots or appends. Widgets are redrawn from model
// snapshots taken when the batch is rendered, never from the change records.
#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <map>
#include <memory>
#include <vector>

#include "platform/qt/ctrl_view.h"
#include "platform/qt/elastic_layout.h"
#include "platform/ui.h"

class QLabel;
class QWidget;
class QTimer;

namespace hlc::ui {

class PanelCanvas;
class PanelWindow;
struct ChangeQueue;

class PanelRenderer : public QObject, private ViewHost {
    Q_OBJECT
public:
    PanelRenderer();
    ~PanelRenderer() override;

    // Installs the observer and takes over the panels that already exist.
    void start();
    // Removes the observer; changes made afterwards are not rendered.
    void stop();

    // Renders every change queued so far, graph and table contents too.
    void flush();

    static constexpr int kFrameMs = 16;
    // Brings every view in line with the model: creates views of panels
    // that lack one, drops views of panels that are gone (after
    // resetModel(), which reports nothing), refreshes the rest.
    void resync();

    QWidget* panelWidget(int panel) const;
    QWidget* ctrlWidget(int panel, int control) const;
    QLabel* ctrlLabel(int panel, int control) const;
    // The digital display of a numeric slide.
    QLabel* ctrlDisplay(int panel, int control) const;
    // The window a dialog should sit on: the active modal widget, the
    // active window, or a visible panel window.
    QWidget* dialogParent() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct ChangeQueue;
    struct PanelView;

    void apply(const Change& change);
    // The queued batch of value, attribute and panel changes.
    void flushChanges();
    // Starts the frame timer for pending contents; flushData draws them.
    void scheduleFrame();
    void flushData();
    PanelView* ensurePanel(int panel);
    PanelView* findPanel(int panel) const;
    CtrlView* findCtrl(int panel, int control) const;
    void removePanel(int panel);
    void renderPanel(PanelView& pv, const PanelSnapshot& s, bool withControls);
    void syncControls(PanelView& pv, const PanelSnapshot& s);
    void refreshCtrl(int panel, int control);
    void removeCtrl(PanelView& pv, int control);
    CtrlView& createCtrl(PanelView& pv, const CtrlSnapshot& s);
    void renderCtrl(PanelView& pv, CtrlView& cv, const CtrlSnapshot& s);
    void renderShortcut(PanelView& pv, CtrlView& cv, int key);
    void placeCtrl(PanelView& pv, CtrlView& cv);
    void placeChildPanel(PanelView& pv);
    // Graphs that follow the window (elastic_layout.h).
    void refitWindows();
    std::vector<LayoutItem> layoutItems(const PanelView& pv) const;
    // The items that may follow the window, decorations aside.
    std::vector<LayoutItem> followers(const PanelView& pv) const;
    // `charts`: the followers, when already known.
    LayoutItem ctrlItem(const PanelView& pv, const CtrlView& cv, const CtrlSnapshot& s,
                        const std::vector<LayoutItem>* charts) const;
    QSize minimumOf(const PanelView& pv) const;
    QSize slackOf(const PanelView& pv) const;
    void placeWindow(PanelView& pv, bool sized, bool moved);
    void relayout(int panel);
    QPointF scaleOf(const PanelView& pv) const;
    void renderMenuBar(PanelView& pv, int menuBar);
    void renderMenuBarById(int menuBar);
    void dropMenuBar(int menuBar);
    void applyFocus(int panel);

    // User actions (ViewHost): run the model call, then refresh the control
    // so the widget shows what the model made of it.
    void userValue(int panel, int control, const std::string& text) override;
    void userIndex(int panel, int control, int index) override;
    void userBrowse(int panel, int control, int index) override;
    void userPressed(int panel, int control) override;
    void userScrolled(int panel, int control, int line) override;
    void watchKeys(QWidget* w, int panel, int control) override;
    void shortcutActivated(int panel, int key);
    void lostFocus(int panel, int control);
    void requeueCtrl(int panel, int control);

    // Widgets that go while a user action is running are only hidden: the
    // action's widget may be among them, and a callback may have opened a
    // dialog whose loop would otherwise delete it under the running signal.
    // They are deleted (later) once the outermost action has returned.
    class ActionScope;
    void dispose(QObject* object) override;

    QMetaObject::Connection focusWatch_;
    int actionDepth_ = 0;
    std::vector<QPointer<QObject>> graveyard_;
    std::shared_ptr<ChangeQueue> queue_;
    QTimer* frameTimer_ = nullptr;
    QElapsedTimer lastFrame_;  // when contents were last drawn
    std::map<int, std::unique_ptr<PanelView>> panels_;
};

}  // namespace hlc::ui
