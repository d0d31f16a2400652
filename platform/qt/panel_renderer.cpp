#include "platform/qt/panel_renderer.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <set>

#include "platform/qt/change_queue.h"
#include "platform/qt/ctrl_widgets.h"
#include "platform/qt/menu_bars.h"
#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/window_placement.h"

namespace hlc::ui {

// ------------------------------------------------------------------ views

class PanelRenderer::ActionScope {
public:
    explicit ActionScope(PanelRenderer* r) : r_(r) { ++r_->actionDepth_; }
    ~ActionScope() {
        if (--r_->actionDepth_ > 0) return;
        std::vector<QPointer<QObject>> doomed = std::exchange(r_->graveyard_, {});
        for (auto& o : doomed)
            if (o) o->deleteLater();
    }
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;

private:
    PanelRenderer* r_;
};

void PanelRenderer::dispose(QObject* object) {
    if (!object) return;
    if (auto* w = qobject_cast<QWidget*>(object)) w->hide();
    if (actionDepth_ > 0)
        graveyard_.emplace_back(object);
    else
        object->deleteLater();
}

struct PanelRenderer::PanelView {
    int id = 0;
    int parent = 0;
    PanelWindow* window = nullptr;  // top-level panels
    QPointer<QWidget> outer;        // the window or the child panel widget
    PanelCanvas* canvas = nullptr;  // where controls and child panels sit
    std::map<int, std::unique_ptr<CtrlView>> ctrls;
    PanelSnapshot last;  // without controls
    bool rendered = false;
    QSize design;       // the size the control positions are drawn for when scaling
    int menuBar = 0;    // child panels show none
    WindowMenus menus;  // top-level panels
    QSize minimum;      // the smallest client area last given to the window
};

namespace {

constexpr char kPanelProperty[] = "hlcPanel";
constexpr char kCtrlProperty[] = "hlcCtrl";

}  // namespace

// --------------------------------------------------------------- renderer

PanelRenderer::PanelRenderer() : queue_(std::make_shared<ChangeQueue>()) {
    frameTimer_ = new QTimer(this);
    frameTimer_->setSingleShot(true);
    connect(frameTimer_, &QTimer::timeout, this, &PanelRenderer::flushData);
}

PanelRenderer::~PanelRenderer() {
    stop();
    std::vector<QPointer<QWidget>> windows;
    for (auto& [id, pv] : panels_) {
        pv->ctrls.clear();
        if (pv->window) windows.push_back(pv->outer);
    }
    panels_.clear();
    // The event loop may never run again: delete now (children go along).
    for (auto& w : windows) delete w.data();
}

void PanelRenderer::start() {
    {
        std::lock_guard<std::mutex> lock(queue_->mutex);
        queue_->target = this;
    }
    setObserver([q = queue_](const Change& c) { q->push(c); });
    if (!focusWatch_) {
        // A panel in a scroll area shows the control that takes the focus.
        focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
            for (QWidget* w = now; w; w = w->parentWidget()) {
                auto* area = qobject_cast<QScrollArea*>(w);
                if (area && area->objectName() == QLatin1String(kPanelScrollName)) {
                    // After pending layout: a panel just grown has not its
                    // full scroll range yet.
                    QTimer::singleShot(0, area, [area, target = QPointer<QWidget>(now)] {
                        if (target) area->ensureWidgetVisible(target);
                    });
                    return;
                }
            }
        });
    }
    // Observer first, then the walk: a panel made in between is seen twice,
    // which is harmless, and never missed.
    resync();
}

void PanelRenderer::stop() {
    setObserver(nullptr);
    queue_->detach();
    if (frameTimer_) frameTimer_->stop();
}

void PanelRenderer::flush() {
    flushChanges();
    flushData();
}

void PanelRenderer::flushChanges() {
    const std::vector<Change> changes = queue_->take();
    bool layout = false;
    for (const Change& c : changes) {
        apply(c);
        // Values and plot data, the bulk of what arrives while readings
        // come in, move nothing.
        layout = layout || (c.type != Change::CtrlValue && c.type != Change::CtrlData);
    }
    if (layout) refitWindows();
}

void PanelRenderer::refitWindows() {
    // Controls built, shown or hidden change how small a panel may get.
    for (auto& [id, pv] : panels_) {
        if (!pv->window || !pv->rendered || pv->last.scaleContents) continue;
        const QSize m = minimumOf(*pv);
        if (m == pv->minimum) continue;
        pv->minimum = m;
        refitWindow(pv->window, pv->canvas, m, screenFor(pv->window, nullptr));
    }
}

std::vector<LayoutItem> PanelRenderer::layoutItems(const PanelView& pv) const {
    const std::vector<LayoutItem> charts = followers(pv);
    std::vector<LayoutItem> items = charts;
    for (const auto& [id, cv] : pv.ctrls) {
        if (!cv->main || !cv->rendered) continue;
        const CtrlSnapshot& s = cv->last();
        if (s.kind == CtrlKind::Decoration || !stretchableKind(s.kind))
            items.push_back(ctrlItem(pv, *cv, s, &charts));
    }
    return items;
}

std::vector<LayoutItem> PanelRenderer::followers(const PanelView& pv) const {
    std::vector<LayoutItem> items;
    for (const auto& [id, cv] : pv.ctrls) {
        if (!cv->main || !cv->rendered) continue;
        const CtrlSnapshot& s = cv->last();
        if (stretchableKind(s.kind) && s.kind != CtrlKind::Decoration)
            items.push_back(ctrlItem(pv, *cv, s, nullptr));
    }
    for (const auto& [id, child] : panels_) {
        if (child->parent != pv.id || !child->rendered) continue;
        const PanelSnapshot& c = child->last;
        items.push_back(
            {QRect(c.left, c.top, c.width, c.height), c.visible, true, minimumOf(*child)});
    }
    return items;
}

LayoutItem PanelRenderer::ctrlItem(const PanelView& pv, const CtrlView& cv, const CtrlSnapshot& s,
                                   const std::vector<LayoutItem>* charts) const {
    const bool sized = s.width > 0 && s.height > 0;
    const QSize hint = sized ? QSize() : cv.main->sizeHint();
    const QRect rect(s.left, s.top, s.width > 0 ? s.width : hint.width(),
                     s.height > 0 ? s.height : hint.height());
    bool stretch = sized && stretchableKind(s.kind);
    QSize floor = kElasticFloor;
    if (stretch && s.kind == CtrlKind::Decoration)
        stretch = framesAFollower(rect, charts ? *charts : followers(pv), &floor);
    return {rect, s.visible, stretch, floor};
}

QSize PanelRenderer::minimumOf(const PanelView& pv) const {
    const QSize panel(pv.last.width, pv.last.height);
    if (pv.last.scaleContents) return panel;
    return minimumSize(layoutItems(pv), panel);
}

QSize PanelRenderer::slackOf(const PanelView& pv) const {
    // A window not shown yet has no client area of its own.
    if (pv.last.scaleContents || !pv.canvas || (pv.window && !pv.window->isVisible())) return {};
    return pv.canvas->size() - QSize(pv.last.width, pv.last.height);
}

void PanelRenderer::scheduleFrame() {
    if (frameTimer_->isActive()) return;
    const qint64 since = lastFrame_.isValid() ? lastFrame_.elapsed() : kFrameMs;
    frameTimer_->start(static_cast<int>(std::max<qint64>(0, kFrameMs - since)));
}

void PanelRenderer::flushData() {
    frameTimer_->stop();
    const auto dirty = queue_->takeData();
    if (dirty.empty()) return;
    lastFrame_.restart();
    for (const auto& [panel, control] : dirty) {
        CtrlView* cv = findCtrl(panel, control);
        if (!cv || !cv->refreshData()) refreshCtrl(panel, control);
    }
}

void PanelRenderer::resync() {
    flush();
    const std::vector<int> ids = allPanels();
    const std::set<int> alive(ids.begin(), ids.end());
    std::vector<int> gone;
    for (auto& [id, pv] : panels_)
        if (!alive.count(id)) gone.push_back(id);
    for (int id : gone) removePanel(id);
    for (int id : ids) ensurePanel(id);
}

void PanelRenderer::apply(const Change& c) {
    switch (c.type) {
        case Change::PanelCreated:
            ensurePanel(c.panel);
            break;
        case Change::PanelDiscarded:
            removePanel(c.panel);
            break;
        case Change::PanelChanged:
            if (c.attr == static_cast<int>(Attr::Focus)) {
                applyFocus(c.panel);
                break;
            }
            [[fallthrough]];
        case Change::PanelShown:
        case Change::PanelHidden:
        case Change::PopupInstalled:
        case Change::PopupRemoved: {
            PanelView* pv = findPanel(c.panel);
            PanelSnapshot s;
            if (!pv) {
                ensurePanel(c.panel);
            } else if (snapshotPanel(c.panel, s)) {
                renderPanel(*pv, s, false);
            } else {
                removePanel(c.panel);
            }
            break;
        }
        case Change::CtrlCreated:
            if (!findPanel(c.panel))
                ensurePanel(c.panel);
            else
                refreshCtrl(c.panel, c.control);
            break;
        case Change::CtrlDiscarded:
            if (PanelView* pv = findPanel(c.panel)) removeCtrl(*pv, c.control);
            break;
        case Change::CtrlValue:
        case Change::CtrlAttr:
        case Change::CtrlItems:
        case Change::CtrlData:
            refreshCtrl(c.panel, c.control);
            break;
        case Change::MenuBarCreated:
        case Change::MenuBarChanged:
            renderMenuBarById(c.menuBar);
            break;
        case Change::MenuBarDiscarded:
            dropMenuBar(c.menuBar);
            break;
        case Change::PanelActivated:
            if (PanelView* pv = findPanel(c.panel); pv && pv->outer) {
                pv->outer->raise();
                if (QApplication::activeModalWidget()) break;  // the dialog keeps the input
                if (pv->window) {
                    pv->window->activateWindow();
                } else if (pv->canvas) {
                    // A child panel takes the focus on the control that had it
                    // last, else on its first control that can take it.
                    QWidget* target = pv->canvas->focusWidget();
                    if (!target)
                        for (QWidget* w : pv->canvas->findChildren<QWidget*>())
                            if (w->focusPolicy() != Qt::NoFocus && w->isEnabled() &&
                                w->isVisible()) {
                                target = w;
                                break;
                            }
                    if (target) target->setFocus(Qt::OtherFocusReason);
                }
            }
            break;
    }
}

PanelRenderer::PanelView* PanelRenderer::findPanel(int panel) const {
    auto it = panels_.find(panel);
    return it == panels_.end() ? nullptr : it->second.get();
}

CtrlView* PanelRenderer::findCtrl(int panel, int control) const {
    PanelView* pv = findPanel(panel);
    if (!pv) return nullptr;
    auto it = pv->ctrls.find(control);
    return it == pv->ctrls.end() ? nullptr : it->second.get();
}

QWidget* PanelRenderer::panelWidget(int panel) const {
    PanelView* pv = findPanel(panel);
    return pv ? pv->outer.data() : nullptr;
}

QWidget* PanelRenderer::ctrlWidget(int panel, int control) const {
    CtrlView* cv = findCtrl(panel, control);
    return cv ? cv->main.data() : nullptr;
}

QLabel* PanelRenderer::ctrlLabel(int panel, int control) const {
    CtrlView* cv = findCtrl(panel, control);
    return cv ? cv->label.data() : nullptr;
}

QLabel* PanelRenderer::ctrlDisplay(int panel, int control) const {
    CtrlView* cv = findCtrl(panel, control);
    return cv ? cv->display.data() : nullptr;
}

QWidget* PanelRenderer::dialogParent() const {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (QWidget* w = QApplication::activeWindow()) return w;
    for (auto& [id, pv] : panels_)
        if (pv->window && pv->window->isVisible()) return pv->window;
    return nullptr;
}

// ----------------------------------------------------------------- panels

PanelRenderer::PanelView* PanelRenderer::ensurePanel(int panel) {
    PanelSnapshot s;
    if (!snapshotPanel(panel, s)) {
        removePanel(panel);
        return nullptr;
    }
    if (PanelView* pv = findPanel(panel)) {
        // A handle used again after resetModel() may now be another kind of
        // panel (top level or child).
        if (pv->parent == s.parent) {
            renderPanel(*pv, s, true);
            renderMenuBar(*pv, s.menuBar);
            return pv;
        }
        removePanel(panel);
    }
    PanelView* parent = nullptr;
    if (s.parent != 0) {
        parent = findPanel(s.parent);
        if (!parent) parent = ensurePanel(s.parent);
        if (!parent) return nullptr;
    }
    auto view = std::make_unique<PanelView>();
    PanelView* pv = view.get();
    pv->id = panel;
    pv->parent = s.parent;
    if (!parent) {
        pv->window = new PanelWindow();
        pv->window->setObjectName(qs(s.name));
        pv->canvas = new PanelCanvas(pv->window);
        pv->window->setCentralWidget(pv->canvas);
        pv->window->onClose = [this, panel] {
            ActionScope scope(this);
            userClosePanel(panel);
        };
        // Reported once the activation has settled, and only when another
        // panel window took it: a dialog on top of the panel is not a move
        // to another panel, and reacting to it could fight the dialog.
        pv->window->onDeactivate = [this, panel] {
            QTimer::singleShot(0, this, [this, panel] {
                if (QApplication::activeModalWidget()) return;
                auto* now = qobject_cast<PanelWindow*>(QApplication::activeWindow());
                PanelView* pv = findPanel(panel);
                if (!now || !pv || now == pv->window) return;
                ActionScope scope(this);
                userPanelLostFocus(panel);
            });
        };
        pv->window->onKey = [this, panel](QKeyEvent* ke) {
            // Keys pressed in a control went to the model already; the quit
            // key also works with no control focused.
            for (QWidget* w = QApplication::focusWidget(); w && !w->isWindow();
                 w = w->parentWidget())
                if (w->property(kCtrlProperty).isValid()) return;
            if (keyCodeFromQt(ke->key(), ke->modifiers(), ke->text()) != kQuitKey) return;
            ActionScope scope(this);
            userKey(panel, 0, kQuitKey);
        };
        pv->outer = pv->window;
    } else {
        pv->canvas = new PanelCanvas(parent->canvas);
        pv->canvas->setObjectName(qs(s.name));
        pv->canvas->setAutoFillBackground(true);
        pv->canvas->setVisible(false);
        pv->outer = pv->canvas;
    }
    pv->canvas->onResize = [this, panel] {
        // Scaled controls and the ones that follow the window move with it.
        PanelView* v = findPanel(panel);
        if (!v || !v->rendered) return;
        relayout(panel);
        // A panel that scales its contents shrinks with its window instead.
        if (!v->window || !v->window->isVisible() || v->last.scaleContents) return;
        // A window made smaller than its panel may be by hand scrolls
        // instead of cutting; made large enough again, it stops. Not while
        // Qt is still resizing: that moves the canvas between parents.
        QTimer::singleShot(0, v->window, [this, panel] {
            PanelView* pv = findPanel(panel);
            if (pv && pv->window)
                refitWindow(pv->window, pv->canvas, pv->minimum, screenFor(pv->window, nullptr));
        });
    };
    panels_[panel] = std::move(view);
    renderPanel(*pv, s, true);
    if (parent) pv->outer->raise();
    return pv;
}

void PanelRenderer::removePanel(int panel) {
    auto it = panels_.find(panel);
    if (it == panels_.end()) return;
    // Views of descendants go too; their widgets die with this one's.
    std::vector<int> doomed;
    for (auto& [id, pv] : panels_) {
        for (int walk = pv->parent; walk != 0;) {
            if (walk == panel) {
                doomed.push_back(id);
                break;
            }
            PanelView* up = findPanel(walk);
            walk = up ? up->parent : 0;
        }
    }
    for (int id : doomed) panels_.erase(id);
    it = panels_.find(panel);
    QPointer<QWidget> outer = it->second->outer;
    panels_.erase(it);
    dispose(outer);
}

QPointF PanelRenderer::scaleOf(const PanelView& pv) const {
    return contentScale(pv.last, pv.design, pv.canvas, pv.window);
}

void PanelRenderer::placeChildPanel(PanelView& pv) {
    PanelView* parent = findPanel(pv.parent);
    if (!parent || !pv.outer) return;
    if (parent->last.scaleContents) {
        pv.outer->setGeometry(childPanelRect(pv.last, scaleOf(*parent)));
        return;
    }
    const PanelSnapshot& c = pv.last;
    const LayoutItem item{QRect(c.left, c.top, c.width, c.height), c.visible, true, minimumOf(pv)};
    pv.outer->setGeometry(
        followRect(item, QSize(parent->last.width, parent->last.height), slackOf(*parent)));
}

void PanelRenderer::placeWindow(PanelView& pv, bool sized, bool moved) {
    QMainWindow* w = pv.window;
    pv.minimum = minimumOf(pv);
    // A new window opens where the user works.
    hlc::ui::placeWindow(w, pv.canvas, pv.last, pv.minimum,
                         screenFor(w, w->isVisible() ? nullptr : dialogParent()), sized, moved);
}

void PanelRenderer::relayout(int panel) {
    PanelView* pv = findPanel(panel);
    if (!pv) return;
    for (auto& [id, cv] : pv->ctrls) placeCtrl(*pv, *cv);
    for (auto& [id, child] : panels_)
        if (child->parent == panel && child->rendered) placeChildPanel(*child);
}

void PanelRenderer::renderPanel(PanelView& pv, const PanelSnapshot& s, bool withControls) {
    const bool first = !pv.rendered;
    const PanelSnapshot old = pv.last;
    const bool sized = first || s.width != old.width || s.height != old.height;
    const bool moved = first || s.top != old.top || s.left != old.left;
    const bool scaling = first || s.scaleContents != old.scaleContents;
    if (s.scaleContents && (first || !old.scaleContents)) pv.design = QSize(s.width, s.height);

    pv.last = s;
    pv.last.controls.clear();
    pv.rendered = true;

    if (pv.window) {
        if (first || s.title != old.title || s.windowTitle != old.windowTitle) {
            // A placeholder title gives way to the file's name for the window.
            const bool placeholder = s.title == kUntitledPanel && !s.windowTitle.empty();
            pv.window->setWindowTitle(windowTitleText(placeholder ? s.windowTitle : s.title));
        }
        if (first || s.name != old.name) pv.window->setObjectName(qs(s.name));
        if (first || s.menuBar != pv.menuBar) renderMenuBar(pv, s.menuBar);
    } else if (sized || moved) {
        placeChildPanel(pv);
    }

    int dimmed = 0;
    if (GetPanelAttribute(s.id, Attr::Dimmed, dimmed) >= 0 && pv.outer)
        pv.outer->setEnabled(dimmed == 0);

    if (withControls) syncControls(pv, s);
    // After the controls: how small the panel may get depends on them.
    if (pv.window && (sized || moved)) placeWindow(pv, sized, moved);
    if (!first && (sized || scaling)) relayout(pv.id);

    if (pv.window) {
        const Qt::WindowModality modality = s.popup ? Qt::ApplicationModal : Qt::NonModal;
        const bool show = s.visible || s.popup;
        if (pv.window->windowModality() != modality) {
            // Qt takes a new modality only while the window is hidden.
            if (pv.window->isVisible()) pv.window->hide();
            pv.window->setWindowModality(modality);
        }
        if (show) {
            if (!pv.window->isVisible()) pv.window->show();
            if (s.popup) {
                pv.window->raise();
                pv.window->activateWindow();
            }
        } else if (pv.window->isVisible()) {
            pv.window->hide();
        }
    } else if (pv.outer) {
        pv.outer->setVisible(s.visible);
    }
}

void PanelRenderer::syncControls(PanelView& pv, const PanelSnapshot& s) {
    std::set<int> present;
    for (const CtrlSnapshot& cs : s.controls) {
        present.insert(cs.id);
        CtrlView* cv = nullptr;
        auto it = pv.ctrls.find(cs.id);
        if (it != pv.ctrls.end() && it->second->kind == cs.kind && it->second->type == cs.type)
            cv = it->second.get();
        if (!cv) {
            removeCtrl(pv, cs.id);
            cv = &createCtrl(pv, cs);
        }
        renderCtrl(pv, *cv, cs);
    }
    std::vector<int> gone;
    for (auto& [id, cv] : pv.ctrls)
        if (!present.count(id)) gone.push_back(id);
    for (int id : gone) removeCtrl(pv, id);
}

void PanelRenderer::applyFocus(int panel) {
    int focus = 0;
    if (GetPanelAttribute(panel, Attr::Focus, focus) < 0 || focus == 0) return;
    // The control may have been created in this same batch: draw it first.
    refreshCtrl(panel, focus);
    CtrlView* cv = findCtrl(panel, focus);
    if (!cv || !cv->main) return;
    if (QWidget* target = cv->focusTarget()) target->setFocus(Qt::OtherFocusReason);
}

// --------------------------------------------------------------- menu bars

void PanelRenderer::renderMenuBar(PanelView& pv, int menuBar) {
    if (!pv.window) {
        // Child panels show no menu bar.
        pv.menuBar = menuBar;
        return;
    }
    const bool resized = pv.menus.render(
        pv.window, menuBar, [this](QObject* o) { dispose(o); },
        [this](int bar, int item) {
            ActionScope scope(this);
            userChooseMenuItem(bar, item);
            // Qt flips a checkable action by itself; the model decides.
            Change c;
            c.type = Change::MenuBarChanged;
            c.menuBar = bar;
            queue_->push(c);
        });
    pv.menuBar = pv.menus.menuBar();
    // The client area keeps the panel's size whether or not a bar is shown.
    if (pv.rendered && resized) placeWindow(pv, true, false);
}

void PanelRenderer::renderMenuBarById(int menuBar) {
    MenuBarSnapshot mb;
    if (!snapshotMenuBar(menuBar, mb)) {
        dropMenuBar(menuBar);
        return;
    }
    // A panel gets one bar at a time: a new one replaces the old.
    if (PanelView* pv = findPanel(mb.panel)) renderMenuBar(*pv, menuBar);
}

void PanelRenderer::dropMenuBar(int menuBar) {
    for (auto& [id, pv] : panels_)
        if (pv->menuBar == menuBar) renderMenuBar(*pv, 0);
}

// --------------------------------------------------------------- controls

void PanelRenderer::removeCtrl(PanelView& pv, int control) {
    pv.ctrls.erase(control);
}

void PanelRenderer::refreshCtrl(int panel, int control) {
    PanelView* pv = findPanel(panel);
    if (!pv) return;
    CtrlSnapshot s;
    if (!snapshotCtrl(panel, control, s)) {
        removeCtrl(*pv, control);
        return;
    }
    CtrlView* cv = findCtrl(panel, control);
    if (cv && (cv->kind != s.kind || cv->type != s.type)) {
        removeCtrl(*pv, control);
        cv = nullptr;
    }
    if (!cv) cv = &createCtrl(*pv, s);
    renderCtrl(*pv, *cv, s);
}

void PanelRenderer::watchKeys(QWidget* w, int panel, int control) {
    w->setProperty(kPanelProperty, panel);
    w->setProperty(kCtrlProperty, control);
    w->installEventFilter(this);
}

CtrlView& PanelRenderer::createCtrl(PanelView& pv, const CtrlSnapshot& s) {
    std::unique_ptr<CtrlView> view = makeCtrlView(*this, pv.id, s);
    CtrlView& cv = *view;
    const int panel = pv.id;
    const int id = s.id;
    cv.create(pv.canvas, s);
    cv.basePalette = cv.main->palette();
    cv.main->setProperty(kPanelProperty, panel);
    cv.main->setProperty(kCtrlProperty, id);
    if (cv.watchesMainKeys()) watchKeys(cv.main, panel, id);
    if (cv.hasOuterLabel()) {
        cv.label = new QLabel(pv.canvas);
        cv.label->setTextFormat(Qt::PlainText);
    }
    // Child panels stay above controls added to their parent later.
    for (auto& [childId, child] : panels_)
        if (child->parent == panel && child->outer) child->outer->raise();
    return *(pv.ctrls[id] = std::move(view));
}

void PanelRenderer::renderCtrl(PanelView& pv, CtrlView& cv, const CtrlSnapshot& s) {
    if (!cv.main) return;
    const bool first = !cv.rendered;
    const CtrlSnapshot old = cv.last_;
    // Drawing what the model holds must never look like a user's edit.
    const QSignalBlocker block(cv.main);

    if (first || s.name != old.name) cv.main->setObjectName(qs(s.name));
    // Plain text: a reason may quote what a device or a file said.
    if (first || s.toolTip != old.toolTip)
        cv.main->setToolTip(s.toolTip.empty() ? QString()
                                              : Qt::convertFromPlainText(qs(s.toolTip)));
    if (cv.label && (first || s.label != old.label)) {
        cv.label->setText(qs(s.label));
        cv.label->adjustSize();
    }
    if (cv.label && (first || s.labelColor != old.labelColor)) {
        QPalette pal = cv.label->palette();
        pal.setColor(QPalette::WindowText, s.labelColor > 0 ? rgbColor(s.labelColor)
                                                            : QApplication::palette(cv.label).color(
                                                                  QPalette::WindowText));
        cv.label->setPalette(pal);
    }
    if (first || s.textColor != old.textColor || s.backColor != old.backColor) {
        QPalette pal = cv.basePalette;
        if (s.textColor > 0) {
            for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
                for (QPalette::ColorRole r :
                     {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                    pal.setColor(g, r, rgbColor(s.textColor));
        }
        if (s.backColor >= 0) {
            for (QPalette::ColorRole r : {QPalette::Window, QPalette::Base, QPalette::Button})
                pal.setColor(r, rgbColor(s.backColor));
        }
        cv.main->setPalette(pal);
        cv.colorsChanged(s);
    }

    cv.renderValue(s, first);

    if (first || s.dimmed != old.dimmed) {
        for (QWidget* w : {cv.main.data(), static_cast<QWidget*>(cv.label.data()),
                           static_cast<QWidget*>(cv.display.data())})
            if (w) w->setEnabled(!s.dimmed);
    }
    if (first || s.indicator != old.indicator) cv.setIndicator(s.indicator);

    const bool placed = first || s.top != old.top || s.left != old.left || s.width != old.width ||
                        s.height != old.height || s.label != old.label || s.text != old.text;
    cv.last_ = s;
    cv.rendered = true;
    if (placed) placeCtrl(pv, cv);

    if (first || s.visible != old.visible || s.label != old.label ||
        s.labelVisible != old.labelVisible) {
        cv.main->setVisible(s.visible);
        if (cv.label) cv.label->setVisible(s.visible && labelShown(s));
        if (cv.display) cv.display->setVisible(s.visible);
    }
    if (first || s.shortcutKey != old.shortcutKey) renderShortcut(pv, cv, s.shortcutKey);
}

void PanelRenderer::placeCtrl(PanelView& pv, CtrlView& cv) {
    if (!cv.main) return;
    const CtrlSnapshot& s = cv.last();
    QRect body;
    if (pv.last.scaleContents) {
        const QPointF k = scaleOf(pv);
        const QSize hint = cv.main->sizeHint();
        const int w = s.width > 0 ? static_cast<int>(std::lround(s.width * k.x())) : hint.width();
        const int h =
            s.height > 0 ? static_cast<int>(std::lround(s.height * k.y())) : hint.height();
        body = QRect(static_cast<int>(std::lround(s.left * k.x())),
                     static_cast<int>(std::lround(s.top * k.y())), std::max(w, 1), std::max(h, 1));
    } else {
        body = followRect(ctrlItem(pv, cv, s, nullptr), QSize(pv.last.width, pv.last.height),
                          slackOf(pv));
        body.setSize(body.size().expandedTo(QSize(1, 1)));
    }
    cv.main->setGeometry(body);
    cv.placeExtras(body);

    if (cv.label) {
        cv.label->adjustSize();
        const QSize ls = cv.label->size();
        if (cv.labelBeside()) {
            // A lamp reads best with its name beside it.
            cv.label->move(body.right() + 4, body.center().y() - ls.height() / 2);
        } else {
            // Above the body; centred over a body narrower than the text.
            const int x =
                ls.width() > body.width() ? body.center().x() - ls.width() / 2 : body.left();
            cv.label->move(x, body.top() - ls.height() - 1);
        }
    }
}

void PanelRenderer::renderShortcut(PanelView& pv, CtrlView& cv, int key) {
    for (auto& sc : cv.shortcuts) delete sc.data();
    cv.shortcuts.clear();
    const QKeySequence seq = keySequenceFromCode(key);
    if (seq.isEmpty()) return;
    std::vector<QKeySequence> seqs{seq};
    if ((key & 0xFFFF) == VAL_ENTER_VKEY) {
        // The keypad's Enter is the same key to the program.
        seqs.push_back(QKeySequence(QKeyCombination(seq[0].keyboardModifiers(), Qt::Key_Enter)));
    }
    const int panel = pv.id;
    for (const QKeySequence& k : seqs) {
        // Parented to the control: a hidden or dimmed control's key is off.
        auto* sc = new QShortcut(k, cv.main, nullptr, nullptr, Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this,
                [this, panel, key] { shortcutActivated(panel, key); });
        // Two controls with one key: the model picks the control.
        connect(sc, &QShortcut::activatedAmbiguously, this,
                [this, panel, key] { shortcutActivated(panel, key); });
        cv.shortcuts.emplace_back(sc);
    }
}

// ------------------------------------------------------------ user actions

void PanelRenderer::requeueCtrl(int panel, int control) {
    Change c;
    c.type = Change::CtrlValue;
    c.panel = panel;
    c.control = control;
    queue_->push(c);
}

void PanelRenderer::userValue(int panel, int control, const std::string& text) {
    ActionScope scope(this);
    userSetValue(panel, control, text);
    requeueCtrl(panel, control);
}

void PanelRenderer::userIndex(int panel, int control, int index) {
    ActionScope scope(this);
    userSetIndex(panel, control, index);
    requeueCtrl(panel, control);
}

void PanelRenderer::userBrowse(int panel, int control, int index) {
    ActionScope scope(this);
    userBrowseIndex(panel, control, index);
    requeueCtrl(panel, control);
}

void PanelRenderer::userPressed(int panel, int control) {
    ActionScope scope(this);
    userPress(panel, control);
    requeueCtrl(panel, control);
}

void PanelRenderer::userScrolled(int panel, int control, int line) {
    // The model keeps the user's place, so a program that keeps the view
    // (a log that stopped scrolling) keeps it where the user put it.
    SetCtrlAttribute(panel, control, Attr::FirstVisibleLine, line);
}

void PanelRenderer::shortcutActivated(int panel, int key) {
    ActionScope scope(this);
    // The key reaches the focused control of this panel first, as any key does.
    int focused = 0;
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        const QVariant p = w->property(kPanelProperty);
        const QVariant c = w->property(kCtrlProperty);
        if (p.isValid() && c.isValid()) {
            if (p.toInt() == panel) focused = c.toInt();
            break;
        }
        if (w->isWindow()) break;
    }
    userKey(panel, focused, key);
}

void PanelRenderer::lostFocus(int panel, int control) {
    ActionScope scope(this);
    CtrlView* cv = findCtrl(panel, control);
    if (!cv || !cv->main) return;
    QWidget* now = QApplication::focusWidget();
    // Moving between the radio buttons of one group is not leaving it.
    if (now && (now == cv->main || cv->main->isAncestorOf(now))) return;
    cv->leaving();
    userLostFocus(panel, control);
    // Leaving a child panel for a control outside it is the panel losing the
    // focus (top-level panels report it through their window's activation).
    PanelView* pv = findPanel(panel);
    if (pv && pv->parent != 0 && pv->canvas && now && !pv->canvas->isAncestorOf(now) &&
        !QApplication::activeModalWidget())
        userPanelLostFocus(panel);
}

bool PanelRenderer::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t != QEvent::KeyPress && t != QEvent::FocusOut) return QObject::eventFilter(watched, event);
    const QVariant p = watched->property(kPanelProperty);
    const QVariant c = watched->property(kCtrlProperty);
    if (!p.isValid() || !c.isValid()) return QObject::eventFilter(watched, event);
    const int panel = p.toInt();
    const int control = c.toInt();
    if (t == QEvent::KeyPress) {
        const auto* ke = static_cast<QKeyEvent*>(event);
        const int code = keyCodeFromQt(ke->key(), ke->modifiers(), ke->text());
        // The widget still gets the key: Enter in a field both reports the
        // key and commits, as the program expects.
        if (code != 0) {
            ActionScope scope(this);
            userKey(panel, control, code);
        }
        return false;
    }
    const auto* fe = static_cast<QFocusEvent*>(event);
    // A combo box opening its list or another window taking over is not the
    // user leaving the control.
    if (fe->reason() == Qt::PopupFocusReason || fe->reason() == Qt::ActiveWindowFocusReason)
        return false;
    // Queued: a field's own commit on leaving runs first.
    QMetaObject::invokeMethod(
        this, [this, panel, control] { lostFocus(panel, control); }, Qt::QueuedConnection);
    return false;
}

}  // namespace hlc::ui
