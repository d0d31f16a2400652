#include "platform/qt/panel_renderer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "platform/qt/change_queue.h"
#include "platform/qt/ctrl_widgets.h"
#include "platform/qt/graph3d_view.h"
#include "platform/qt/graph_view.h"
#include "platform/qt/menu_bars.h"
#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/table_view.h"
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

struct PanelRenderer::CtrlView {
    PanelRenderer* owner = nullptr;
    int id = 0;
    CtrlKind kind = CtrlKind::Decoration;
    DataType type = DataType::None;
    QPointer<QWidget> main;
    QPointer<QLabel> label;    // the label drawn beside the body, if the kind has one
    QPointer<QLabel> display;  // numeric slide: the digital display
    QPalette basePalette;
    std::vector<QPointer<QShortcut>> shortcuts;
    CtrlSnapshot last;  // what the widgets show
    bool rendered = false;
    QString committedText;    // string and text box: the text the model has
    bool userEdited = false;  // text box: typed into since the model's text was drawn
    int sliderSteps = 1000;

    ~CtrlView() {
        // Never deleted at once: a control may go while one of its signals
        // is still on the stack (a callback discarding its own control).
        owner->dispose(main);
        owner->dispose(label);
        owner->dispose(display);
    }
};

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
};

namespace {

constexpr char kPanelProperty[] = "hlcPanel";
constexpr char kCtrlProperty[] = "hlcCtrl";
constexpr char kFocusPolicyProperty[] = "hlcFocusPolicy";
// Inner margin, left and right, of a text message drawn on a filled cell.
constexpr int kFilledTextPadding = 6;

// How a log's new text continues the old one: the old text without its
// first `lines` lines (`bytes` long), then a tail. Found only when the cut is
// at most kMaxHeadCut lines; anything else is laid out again whole.
struct HeadCut {
    bool found = false;
    int lines = 0;
    std::size_t bytes = 0;
};
constexpr int kMaxHeadCut = 1000;

HeadCut headCut(const std::string& old, const std::string& now) {
    std::size_t cut = 0;
    for (int lines = 0; lines <= kMaxHeadCut; ++lines) {
        const std::size_t kept = old.size() - cut;
        // The first line is compared first, so a wrong candidate costs a line.
        const std::size_t firstEnd = old.find('\n', cut);
        const std::size_t firstLen = (firstEnd == std::string::npos ? old.size() : firstEnd) - cut;
        if (now.size() >= kept && (lines == 0 || kept > 0) &&
            now.compare(0, firstLen, old, cut, firstLen) == 0 &&
            now.compare(0, kept, old, cut, kept) == 0)
            return {now.size() > kept || lines > 0, lines, cut};
        if (firstEnd == std::string::npos) break;
        cut = firstEnd + 1;
    }
    return {};
}

bool hasOuterLabel(CtrlKind k) {
    return k != CtrlKind::CommandButton && k != CtrlKind::CheckBox && k != CtrlKind::TextMessage;
}

bool isOn(const CtrlSnapshot& s) {
    return s.number == s.onValue;
}

bool sameItems(const std::vector<ListItem>& a, const std::vector<ListItem>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ListItem& x, const ListItem& y) {
                          return x.label == y.label && x.value == y.value;
                      });
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

double finiteOr(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}

QString numberDisplay(double v, const CtrlSnapshot& s) {
    return QString::number(v, 'f',
                           s.precision >= 0 ? s.precision : decimalsFor(s.type, s.increment));
}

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
    const double p = std::round((s.number - s.minValue) / range * steps);
    return static_cast<int>(std::clamp(p, 0.0, static_cast<double>(steps)));
}

double sliderValue(const CtrlSnapshot& s, int steps, int pos) {
    const double range = s.maxValue - s.minValue;
    if (!std::isfinite(range) || range <= 0 || steps <= 0) return s.number;
    double v = s.minValue + range * pos / steps;
    if (s.increment > 0) v = s.minValue + std::round((v - s.minValue) / s.increment) * s.increment;
    return std::clamp(v, s.minValue, s.maxValue);
}

// Whether a kind is operated through the mouse and focus only (no
// read-only mode of its own): an indicator of that kind ignores both.
bool needsInputBlock(CtrlKind k) {
    switch (k) {
        case CtrlKind::NumericSlide:
        case CtrlKind::Ring:
        case CtrlKind::ListBox:
        case CtrlKind::CommandButton:
        case CtrlKind::ToggleButton:
        case CtrlKind::CheckBox:
        case CtrlKind::Switch:
        case CtrlKind::RadioGroup:
            return true;
        default:
            return false;
    }
}

void setInteractive(QWidget* main, bool interactive) {
    QList<QWidget*> all = main->findChildren<QWidget*>();
    all.prepend(main);
    for (QWidget* w : all) {
        QVariant stored = w->property(kFocusPolicyProperty);
        if (!stored.isValid()) {
            stored = static_cast<int>(w->focusPolicy());
            w->setProperty(kFocusPolicyProperty, stored);
        }
        w->setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
        w->setFocusPolicy(interactive ? static_cast<Qt::FocusPolicy>(stored.toInt()) : Qt::NoFocus);
    }
}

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
    for (const Change& c : changes) apply(c);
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
        if (auto* table = cv ? qobject_cast<TableView*>(cv->main) : nullptr)
            table->refresh();
        else
            refreshCtrl(panel, control);  // a graph compares contents itself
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

PanelRenderer::CtrlView* PanelRenderer::findCtrl(int panel, int control) const {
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
        PanelView* v = findPanel(panel);
        if (v && v->rendered && v->last.scaleContents) relayout(panel);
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
    pv.outer->setGeometry(childPanelRect(pv.last, scaleOf(*parent)));
}

void PanelRenderer::placeWindow(PanelView& pv, bool sized, bool moved) {
    QMainWindow* w = pv.window;
    // A new window opens where the user works.
    hlc::ui::placeWindow(w, pv.canvas, pv.last,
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
        if (sized || moved) placeWindow(pv, sized, moved);
    } else if (sized || moved) {
        placeChildPanel(pv);
    }

    int dimmed = 0;
    if (GetPanelAttribute(s.id, Attr::Dimmed, dimmed) >= 0 && pv.outer)
        pv.outer->setEnabled(dimmed == 0);

    if (withControls) syncControls(pv, s);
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
    QWidget* target = cv->main;
    if (auto* radios = qobject_cast<RadioGroupBox*>(target)) {
        if (QAbstractButton* b = radios->group()->checkedButton()) target = b;
    }
    target->setFocus(Qt::OtherFocusReason);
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

PanelRenderer::CtrlView& PanelRenderer::createCtrl(PanelView& pv, const CtrlSnapshot& s) {
    auto view = std::make_unique<CtrlView>();
    CtrlView& cv = *view;
    cv.owner = this;
    cv.id = s.id;
    cv.kind = s.kind;
    cv.type = s.type;
    QWidget* canvas = pv.canvas;
    const int panel = pv.id;
    const int id = s.id;

    switch (s.kind) {
        case CtrlKind::Numeric:
            if (s.type == DataType::Int || s.type == DataType::UShort) {
                auto* w = new QSpinBox(canvas);
                w->setKeyboardTracking(false);
                w->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                connect(w, &QSpinBox::valueChanged, this,
                        [this, panel, id](int v) { userValue(panel, id, std::to_string(v)); });
                cv.main = w;
            } else {
                auto* w = new QDoubleSpinBox(canvas);
                w->setKeyboardTracking(false);
                w->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                const DataType type = s.type;
                connect(w, &QDoubleSpinBox::valueChanged, this, [this, panel, id, type](double v) {
                    userValue(panel, id, numberText(v, type));
                });
                cv.main = w;
            }
            break;
        case CtrlKind::NumericSlide: {
            auto* w = new QSlider(Qt::Horizontal, canvas);
            cv.display = new QLabel(canvas);
            cv.display->setTextFormat(Qt::PlainText);
            cv.display->setAlignment(Qt::AlignCenter);
            cv.display->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            auto commit = [this, panel, id](int pos) {
                CtrlView* v = findCtrl(panel, id);
                if (!v) return;
                userValue(panel, id,
                          numberText(sliderValue(v->last, v->sliderSteps, pos), v->type));
            };
            connect(w, &QSlider::valueChanged, this, [this, panel, id, w, commit](int pos) {
                CtrlView* v = findCtrl(panel, id);
                if (v && v->display)
                    v->display->setText(
                        numberDisplay(sliderValue(v->last, v->sliderSteps, pos), v->last));
                // While dragging only the display follows; the release commits.
                if (!w->isSliderDown()) commit(pos);
            });
            connect(w, &QSlider::sliderReleased, this, [w, commit] { commit(w->value()); });
            cv.main = w;
            break;
        }
        case CtrlKind::SlideIndicator: {
            auto* w = new QProgressBar(canvas);
            w->setTextVisible(true);
            w->setAlignment(Qt::AlignCenter);
            cv.main = w;
            break;
        }
        case CtrlKind::String: {
            auto* w = new QLineEdit(canvas);
            connect(w, &QLineEdit::returnPressed, this, [this, panel, id, w] {
                if (CtrlView* v = findCtrl(panel, id)) v->committedText = w->text();
                userValue(panel, id, w->text().toStdString());
            });
            // Leaving the field commits an edit that Enter did not.
            connect(w, &QLineEdit::editingFinished, this, [this, panel, id, w] {
                CtrlView* v = findCtrl(panel, id);
                if (!v || w->text() == v->committedText) return;
                v->committedText = w->text();
                userValue(panel, id, w->text().toStdString());
            });
            cv.main = w;
            break;
        }
        case CtrlKind::TextMessage: {
            auto* w = new QLabel(canvas);
            w->setTextFormat(Qt::PlainText);
            w->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            cv.main = w;
            break;
        }
        case CtrlKind::TextBox: {
            auto* w = new QPlainTextEdit(canvas);
            // One model line is one widget line, so the first visible line
            // means the same on both sides.
            w->setLineWrapMode(QPlainTextEdit::NoWrap);
            // Only the user's typing gets here: drawing blocks the signal.
            connect(w, &QPlainTextEdit::textChanged, this, [this, panel, id] {
                if (CtrlView* v = findCtrl(panel, id)) v->userEdited = true;
            });
            cv.main = w;
            break;
        }
        case CtrlKind::CommandButton: {
            auto* w = new QPushButton(canvas);
            w->setAutoDefault(false);
            connect(w, &QPushButton::clicked, this, [this, panel, id] { userPressed(panel, id); });
            cv.main = w;
            break;
        }
        case CtrlKind::ToggleButton: {
            auto* w = new QPushButton(canvas);
            w->setCheckable(true);
            w->setAutoDefault(false);
            connect(w, &QPushButton::clicked, this, [this, panel, id] { userPressed(panel, id); });
            cv.main = w;
            break;
        }
        case CtrlKind::CheckBox: {
            auto* w = new QCheckBox(canvas);
            connect(w, &QCheckBox::clicked, this, [this, panel, id] { userPressed(panel, id); });
            cv.main = w;
            break;
        }
        case CtrlKind::Switch: {
            auto* w = new SwitchButton(canvas);
            connect(w, &SwitchButton::clicked, this, [this, panel, id] { userPressed(panel, id); });
            cv.main = w;
            break;
        }
        case CtrlKind::Led:
            cv.main = new LedLamp(canvas);
            break;
        case CtrlKind::Decoration: {
            auto* w = new QFrame(canvas);
            w->setFrameStyle(QFrame::Box | QFrame::Sunken);
            cv.main = w;
            break;
        }
        case CtrlKind::Ring: {
            auto* w = new RingBox(canvas);
            connect(w, &QComboBox::activated, this, [this, panel, id, w](int index) {
                if (w->browsing())
                    userBrowse(panel, id, index);
                else
                    userIndex(panel, id, index);
            });
            cv.main = w;
            break;
        }
        case CtrlKind::ListBox: {
            auto* w = new QListWidget(canvas);
            connect(w, &QListWidget::currentRowChanged, this, [this, panel, id](int row) {
                if (row >= 0) userIndex(panel, id, row);
            });
            cv.main = w;
            break;
        }
        case CtrlKind::Graph:
            cv.main = new GraphView(panel, id, canvas);
            break;
        case CtrlKind::Table:
            cv.main = new TableView(panel, id, canvas);
            break;
        case CtrlKind::Splitter:
            cv.main = new SplitterBar(canvas);
            break;
        case CtrlKind::Graph3D:
            cv.main = new Graph3DFrame(canvas);
            break;
        case CtrlKind::RadioGroup: {
            auto* w = new RadioGroupBox(canvas);
            w->dispose = [this](QWidget* b) { dispose(b); };
            connect(w->group(), &QButtonGroup::idClicked, this,
                    [this, panel, id](int index) { userIndex(panel, id, index); });
            cv.main = w;
            break;
        }
    }
    cv.basePalette = cv.main->palette();
    cv.main->setProperty(kPanelProperty, panel);
    cv.main->setProperty(kCtrlProperty, id);
    // Radio buttons take the keys themselves (watched when made).
    if (s.kind != CtrlKind::RadioGroup) watchKeys(cv.main, panel, id);
    if (hasOuterLabel(s.kind)) {
        cv.label = new QLabel(canvas);
        cv.label->setTextFormat(Qt::PlainText);
    }
    // Decorations sit under the controls they frame; child panels stay
    // above controls added to their parent later.
    if (s.kind == CtrlKind::Decoration) cv.main->lower();
    for (auto& [childId, child] : panels_)
        if (child->parent == panel && child->outer) child->outer->raise();
    return *(pv.ctrls[id] = std::move(view));
}

void PanelRenderer::renderCtrl(PanelView& pv, CtrlView& cv, const CtrlSnapshot& s) {
    if (!cv.main) return;
    const bool first = !cv.rendered;
    const CtrlSnapshot old = cv.last;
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
        if (s.kind == CtrlKind::TextMessage || s.kind == CtrlKind::Decoration)
            cv.main->setAutoFillBackground(s.backColor >= 0);
        // Text on a filled cell keeps clear of its edges.
        if (auto* w = qobject_cast<QLabel*>(cv.main); w && s.kind == CtrlKind::TextMessage) {
            const int pad = s.backColor >= 0 ? kFilledTextPadding : 0;
            w->setContentsMargins(pad, 0, pad, 0);
        }
    }

    renderValue(cv, s, first);

    if (first || s.dimmed != old.dimmed) {
        for (QWidget* w : {cv.main.data(), static_cast<QWidget*>(cv.label.data()),
                           static_cast<QWidget*>(cv.display.data())})
            if (w) w->setEnabled(!s.dimmed);
    }
    if (first || s.indicator != old.indicator) {
        if (auto* w = qobject_cast<QAbstractSpinBox*>(cv.main)) {
            w->setReadOnly(s.indicator);
            w->setButtonSymbols(s.indicator ? QAbstractSpinBox::NoButtons
                                            : QAbstractSpinBox::UpDownArrows);
        } else if (auto* w = qobject_cast<QLineEdit*>(cv.main)) {
            w->setReadOnly(s.indicator);
        } else if (auto* w = qobject_cast<QPlainTextEdit*>(cv.main)) {
            w->setReadOnly(s.indicator);
            w->setUndoRedoEnabled(!s.indicator);
        } else if (needsInputBlock(s.kind)) {
            setInteractive(cv.main, !s.indicator);
        }
    }

    const bool placed = first || s.top != old.top || s.left != old.left || s.width != old.width ||
                        s.height != old.height || s.label != old.label || s.text != old.text;
    cv.last = s;
    cv.rendered = true;
    if (placed) placeCtrl(pv, cv);

    if (first || s.visible != old.visible || s.label != old.label ||
        s.labelVisible != old.labelVisible) {
        cv.main->setVisible(s.visible);
        if (cv.label) cv.label->setVisible(s.visible && s.labelVisible && !s.label.empty());
        if (cv.display) cv.display->setVisible(s.visible);
    }
    if (first || s.shortcutKey != old.shortcutKey) renderShortcut(pv, cv, s.shortcutKey);
}

void PanelRenderer::renderValue(CtrlView& cv, const CtrlSnapshot& s, bool first) {
    const CtrlSnapshot& old = cv.last;
    const bool rangeChanged = first || s.minValue != old.minValue || s.maxValue != old.maxValue ||
                              s.increment != old.increment || s.precision != old.precision;
    switch (s.kind) {
        case CtrlKind::Numeric:
            if (auto* w = qobject_cast<QSpinBox*>(cv.main)) {
                if (rangeChanged) {
                    w->setRange(static_cast<int>(std::clamp(finiteOr(s.minValue, INT_MIN),
                                                            double(INT_MIN), double(INT_MAX))),
                                static_cast<int>(std::clamp(finiteOr(s.maxValue, INT_MAX),
                                                            double(INT_MIN), double(INT_MAX))));
                    w->setSingleStep(std::max(1, static_cast<int>(std::lround(s.increment))));
                }
                w->setValue(static_cast<int>(
                    std::clamp(std::round(s.number), double(INT_MIN), double(INT_MAX))));
            } else if (auto* d = qobject_cast<QDoubleSpinBox*>(cv.main)) {
                if (rangeChanged) {
                    d->setDecimals(s.precision >= 0 ? s.precision
                                                    : decimalsFor(s.type, s.increment));
                    d->setRange(finiteOr(s.minValue, -1e15), finiteOr(s.maxValue, 1e15));
                    d->setSingleStep(s.increment > 0 ? s.increment : 1.0);
                }
                d->setValue(s.number);
            }
            break;
        case CtrlKind::NumericSlide:
            if (auto* w = qobject_cast<QSlider*>(cv.main)) {
                if (rangeChanged) {
                    cv.sliderSteps = sliderSteps(s);
                    w->setRange(0, cv.sliderSteps);
                    w->setPageStep(std::max(1, cv.sliderSteps / 10));
                }
                w->setOrientation(s.height > s.width ? Qt::Vertical : Qt::Horizontal);
                w->setValue(sliderPosition(s, cv.sliderSteps));
                if (first || s.fillColor != old.fillColor) {
                    QPalette pal = w->palette();
                    pal.setColor(QPalette::Highlight,
                                 s.fillColor >= 0 ? rgbColor(s.fillColor)
                                                  : cv.basePalette.color(QPalette::Highlight));
                    w->setPalette(pal);
                }
                if (cv.display) cv.display->setText(numberDisplay(s.number, s));
            }
            break;
        case CtrlKind::SlideIndicator:
            if (auto* w = qobject_cast<QProgressBar*>(cv.main)) {
                // A reading has no step: the bar moves in thousandths.
                cv.sliderSteps = 1000;
                if (first) w->setRange(0, cv.sliderSteps);
                w->setOrientation(s.height > s.width ? Qt::Vertical : Qt::Horizontal);
                w->setValue(sliderPosition(s, cv.sliderSteps));
                // The text is a format string for the bar: keep '%' literal.
                w->setFormat(
                    numberDisplay(s.number, s).replace(QLatin1Char('%'), QLatin1String("%%")));
            }
            break;
        case CtrlKind::String:
            if (auto* w = qobject_cast<QLineEdit*>(cv.main); w && (first || s.text != old.text)) {
                w->setText(qs(s.text));
                w->setCursorPosition(0);
                cv.committedText = w->text();
            }
            break;
        case CtrlKind::TextMessage:
            if (auto* w = qobject_cast<QLabel*>(cv.main); w && (first || s.text != old.text))
                w->setText(qs(s.text));
            break;
        case CtrlKind::TextBox:
            if (auto* w = qobject_cast<QPlainTextEdit*>(cv.main)) {
                const bool textChanged = first || s.text != old.text;
                if (textChanged) {
                    const QString now = qs(s.text);
                    const HeadCut cut = (first || cv.userEdited || old.text.empty())
                                            ? HeadCut{}
                                            : headCut(old.text, s.text);
                    if (cut.found) {
                        // A log: lines dropped from the top and lines added at
                        // the end change only those blocks, instead of laying
                        // the whole text out again.
                        QTextCursor c(w->document());
                        if (cut.lines > 0) {
                            c.movePosition(QTextCursor::Start);
                            c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor,
                                           cut.lines);
                            c.removeSelectedText();
                        }
                        c.movePosition(QTextCursor::End);
                        c.insertText(qs(s.text.substr(old.text.size() - cut.bytes)));
                    } else {
                        w->setPlainText(now);
                    }
                    cv.committedText = now;
                    cv.userEdited = false;
                }
                if (textChanged || s.firstVisibleLine != old.firstVisibleLine)
                    w->verticalScrollBar()->setValue(s.firstVisibleLine);
            }
            break;
        case CtrlKind::CommandButton:
            if (auto* w = qobject_cast<QPushButton*>(cv.main); w && (first || s.label != old.label))
                w->setText(buttonCaption(s.label));
            break;
        case CtrlKind::ToggleButton:
            if (auto* w = qobject_cast<QPushButton*>(cv.main)) {
                const bool on = isOn(s);
                const std::string& caption = on ? s.onText : s.offText;
                w->setChecked(on);
                w->setText(buttonCaption(caption.empty() ? s.label : caption));
                // The state colour fills the button, so a lit channel is seen
                // at a glance; dark text stays readable on both tints.
                const int colour = on ? s.onColor : s.offColor;
                const QString sheet = colour < 0
                                          ? QString()
                                          : QStringLiteral(
                                                "QPushButton { background-color: #%1; "
                                                "color: black; border: 1px solid #606060; "
                                                "border-radius: 3px; padding: 2px; }")
                                                .arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'));
                if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
            }
            break;
        case CtrlKind::CheckBox:
            if (auto* w = qobject_cast<QCheckBox*>(cv.main)) {
                if (first || s.label != old.label) w->setText(buttonCaption(s.label));
                w->setChecked(isOn(s));
            }
            break;
        case CtrlKind::Switch:
            if (auto* w = qobject_cast<SwitchButton*>(cv.main)) {
                w->setTexts(qs(s.offText), qs(s.onText));
                w->setChecked(isOn(s));
            }
            break;
        case CtrlKind::Led:
            if (auto* w = qobject_cast<LedLamp*>(cv.main)) w->setOn(isOn(s));
            break;
        case CtrlKind::Ring:
            if (auto* w = qobject_cast<QComboBox*>(cv.main)) {
                if (first || !sameItems(s.items, old.items)) {
                    w->clear();
                    for (const ListItem& item : s.items) w->addItem(qs(item.label));
                }
                w->setCurrentIndex(s.index < w->count() ? s.index : -1);
            }
            break;
        case CtrlKind::ListBox:
            if (auto* w = qobject_cast<QListWidget*>(cv.main)) {
                if (first || !sameItems(s.items, old.items)) {
                    w->clear();
                    for (const ListItem& item : s.items) w->addItem(qs(item.label));
                }
                w->setCurrentRow(s.index < w->count() ? s.index : -1);
                if (first || s.firstVisibleLine != old.firstVisibleLine) {
                    if (QListWidgetItem* top = w->item(s.firstVisibleLine))
                        w->scrollToItem(top, QAbstractItemView::PositionAtTop);
                }
            }
            break;
        case CtrlKind::RadioGroup:
            if (auto* w = qobject_cast<RadioGroupBox*>(cv.main)) {
                if (first || !sameItems(s.items, old.items)) {
                    QStringList captions;
                    for (const ListItem& item : s.items) captions << buttonCaption(item.label);
                    w->setItems(captions);
                    for (QAbstractButton* b : w->group()->buttons()) {
                        watchKeys(b, cv.main->property(kPanelProperty).toInt(), cv.id);
                        b->setVisible(true);
                    }
                    if (s.indicator) setInteractive(w, false);
                }
                w->setIndex(s.index);
            }
            break;
        case CtrlKind::Graph:
            if (auto* w = qobject_cast<GraphView*>(cv.main)) w->render(s);
            break;
        case CtrlKind::Table:
            // Cells change through data changes only (flushData).
            if (first)
                if (auto* w = qobject_cast<TableView*>(cv.main)) w->refresh();
            break;
        case CtrlKind::Decoration:
        case CtrlKind::Splitter:
        case CtrlKind::Graph3D:
            break;
    }
}

void PanelRenderer::placeCtrl(PanelView& pv, CtrlView& cv) {
    if (!cv.main) return;
    const CtrlSnapshot& s = cv.last;
    const QPointF k = scaleOf(pv);
    const QSize hint = cv.main->sizeHint();
    const int w = s.width > 0 ? static_cast<int>(std::lround(s.width * k.x())) : hint.width();
    const int h = s.height > 0 ? static_cast<int>(std::lround(s.height * k.y())) : hint.height();
    const QRect body(static_cast<int>(std::lround(s.left * k.x())),
                     static_cast<int>(std::lround(s.top * k.y())), std::max(w, 1), std::max(h, 1));
    cv.main->setGeometry(body);
    // A message with room for two lines wraps a long text instead of cutting it.
    if (auto* l = qobject_cast<QLabel*>(cv.main); l && s.kind == CtrlKind::TextMessage)
        l->setWordWrap(body.height() >= 2 * l->fontMetrics().lineSpacing());

    if (cv.label) {
        cv.label->adjustSize();
        const QSize ls = cv.label->size();
        if (s.kind == CtrlKind::Led) {
            // A lamp reads best with its name beside it.
            cv.label->move(body.right() + 4, body.center().y() - ls.height() / 2);
        } else {
            // Above the body; centred over a body narrower than the text.
            const int x =
                ls.width() > body.width() ? body.center().x() - ls.width() / 2 : body.left();
            cv.label->move(x, body.top() - ls.height() - 1);
        }
    }
    if (cv.display) {
        const QFontMetrics fm = cv.display->fontMetrics();
        const QSize ds(std::max(48, fm.horizontalAdvance(cv.display->text()) + 10),
                       fm.height() + 6);
        if (s.height > s.width) {
            cv.display->setGeometry(body.center().x() - ds.width() / 2, body.bottom() + 3,
                                    ds.width(), ds.height());
        } else {
            cv.display->setGeometry(body.right() + 4, body.center().y() - ds.height() / 2,
                                    ds.width(), ds.height());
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
    if (auto* w = qobject_cast<QPlainTextEdit*>(cv->main);
        w && !w->isReadOnly() && cv->userEdited) {
        const QString text = w->toPlainText();
        cv->userEdited = false;
        if (text != cv->committedText) {
            cv->committedText = text;
            userValue(panel, control, text.toStdString());
        }
    }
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
