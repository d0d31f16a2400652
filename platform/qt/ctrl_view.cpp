/*
 * Holds the base view's constructor and destructor and the helpers the view kinds share.
 */
#include "platform/qt/ctrl_view.h"

#include <QLabel>
#include <QShortcut>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace hlc::ui {

namespace {
// Dynamic property that keeps a widget's own focus policy while setInteractive blocks it.
constexpr char kFocusPolicyProperty[] = "hlcFocusPolicy";
}  // namespace

CtrlView::CtrlView(ViewHost& h, int panelId, const CtrlSnapshot& s)
    : panel(panelId), id(s.id), kind(s.kind), type(s.type), host(h) {}

CtrlView::~CtrlView() {
    // Never deleted at once: a control may go while one of its signals is
    // still on the stack (a callback discarding its own control).
    host.dispose(main);
    host.dispose(label);
    host.dispose(display);
}

// The base ignores the flag; kinds with a read-only mode override it.
void CtrlView::setIndicator(bool) {}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

bool isOn(const CtrlSnapshot& s) {
    // On only when number equals onValue exactly.
    return s.number == s.onValue;
}

bool sameItems(const std::vector<ListItem>& a, const std::vector<ListItem>& b) {
    // Lists of different length are never equal; only label and value are compared, item by item
    // in order.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ListItem& x, const ListItem& y) {
                          return x.label == y.label && x.value == y.value;
                      });
}

void setInteractive(QWidget* main, bool interactive) {
    QList<QWidget*> all = main->findChildren<QWidget*>();
    all.prepend(main);
    for (QWidget* w : all) {
        QVariant stored = w->property(kFocusPolicyProperty);
        // The policy is saved only the first time, so a second call while blocked cannot store
        // NoFocus over the real one.
        if (!stored.isValid()) {
            stored = static_cast<int>(w->focusPolicy());
            w->setProperty(kFocusPolicyProperty, stored);
        }
        w->setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
        w->setFocusPolicy(interactive ? static_cast<Qt::FocusPolicy>(stored.toInt()) : Qt::NoFocus);
    }
}

}  // namespace hlc::ui
