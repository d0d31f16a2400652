// Views of item lists: ring, list box and radio group.
#include <QAbstractButton>
#include <QListWidget>

#include "platform/qt/ctrl_views.h"
#include "platform/qt/ctrl_widgets.h"
#include "platform/qt/qt_text.h"

namespace hlc::ui {

// -------------------------------------------------------------------- ring

void RingView::create(QWidget* canvas, const CtrlSnapshot&) {
    auto* w = new RingBox(canvas);
    // activated comes from user choices only, not setCurrentIndex. While the box is browsing, the
    // index goes to userBrowse; otherwise it goes to userIndex.
    connect(w, &QComboBox::activated, this, [this, w](int index) {
        if (w->browsing())
            host.userBrowse(panel, id, index);
        else
            host.userIndex(panel, id, index);
    });
    main = w;
}

void RingView::renderValue(const CtrlSnapshot& s, bool first) {
    auto* w = qobject_cast<QComboBox*>(main);
    if (!w) return;
    // The combo box is rebuilt only on the first drawing or when the items differ from the last
    // snapshot.
    if (first || !sameItems(s.items, last_.items)) {
        w->clear();
        for (const ListItem& item : s.items) w->addItem(qs(item.label));
    }
    // An index past the last item, for example 5 in a three-item ring, shows no selection (-1).
    w->setCurrentIndex(s.index < w->count() ? s.index : -1);
}

void RingView::setIndicator(bool on) {
    setInteractive(main, !on);
}

// ---------------------------------------------------------------- list box

void ListBoxView::create(QWidget* canvas, const CtrlSnapshot&) {
    auto* w = new QListWidget(canvas);
    // currentRowChanged also fires for changes made in code, with -1 when the list is cleared;
    // only real rows are reported.
    connect(w, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) host.userIndex(panel, id, row);
    });
    main = w;
}

void ListBoxView::renderValue(const CtrlSnapshot& s, bool first) {
    auto* w = qobject_cast<QListWidget*>(main);
    if (!w) return;
    if (first || !sameItems(s.items, last_.items)) {
        w->clear();
        for (const ListItem& item : s.items) w->addItem(qs(item.label));
    }
    // As in the ring, an index past the end shows no current row.
    w->setCurrentRow(s.index < w->count() ? s.index : -1);
    if (first || s.firstVisibleLine != last_.firstVisibleLine) {
        // item() gives null for a line outside the list, so an out-of-range first visible line
        // leaves the scroll position as it is.
        if (QListWidgetItem* top = w->item(s.firstVisibleLine))
            w->scrollToItem(top, QAbstractItemView::PositionAtTop);
    }
}

void ListBoxView::setIndicator(bool on) {
    setInteractive(main, !on);
}

// ------------------------------------------------------------- radio group

void RadioGroupView::create(QWidget* canvas, const CtrlSnapshot&) {
    auto* w = new RadioGroupBox(canvas);
    // Buttons the box drops are handed to the host for disposal rather than deleted by the box.
    w->dispose = [this](QWidget* b) { host.dispose(b); };
    connect(w->group(), &QButtonGroup::idClicked, this,
            [this](int index) { host.userIndex(panel, id, index); });
    main = w;
}

void RadioGroupView::renderValue(const CtrlSnapshot& s, bool first) {
    auto* w = qobject_cast<RadioGroupBox*>(main);
    if (!w) return;
    if (first || !sameItems(s.items, last_.items)) {
        QStringList captions;
        for (const ListItem& item : s.items) captions << buttonCaption(item.label);
        w->setItems(captions);
        for (QAbstractButton* b : w->group()->buttons()) {
            // Buttons made after the box is shown would stay hidden, so each is shown, and the
            // host watches its keys.
            host.watchKeys(b, panel, id);
            b->setVisible(true);
        }
        // Newly made buttons accept input, so an indicator group is made non-interactive again
        // after each rebuild.
        if (s.indicator) setInteractive(w, false);
    }
    w->setIndex(s.index);
}

void RadioGroupView::setIndicator(bool on) {
    setInteractive(main, !on);
}

QWidget* RadioGroupView::focusTarget() const {
    // Focus goes to the checked radio button, or to the whole box when none is checked.
    if (auto* radios = qobject_cast<RadioGroupBox*>(main))
        if (QAbstractButton* b = radios->group()->checkedButton()) return b;
    return main;
}

}  // namespace hlc::ui
