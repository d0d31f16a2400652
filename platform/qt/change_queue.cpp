/*
 * Collects model changes pushed from any thread into one batch per turn of the GUI thread. push()
 * records a change under the mutex and drops it when the same refresh is already pending. It posts
 * flushChanges, or scheduleFrame for graph and table data, only when nothing is posted yet. take()
 * and takeData() hand the collected work to the GUI thread and reset their flags, so the next push
 * posts again. After detach() the target is null and every push returns at once.
 */
#include "platform/qt/change_queue.h"

#include "platform/qt/panel_renderer.h"

namespace hlc::ui {

void ChangeQueue::push(const Change& c) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!target) return;
    Change entry = c;
    switch (c.type) {
        case Change::CtrlValue:
        case Change::CtrlAttr:
        case Change::CtrlItems:
            // One refresh redraws everything of the control.
            if (!dirtyCtrls.insert({c.panel, c.control}).second) return;
            // Stored as a CtrlAttr change with attr -1, so a later value, attribute or item change
            // of the same control finds it in dirtyCtrls and is dropped.
            entry.type = Change::CtrlAttr;
            entry.attr = -1;
            break;
        case Change::PanelChanged:
            // Focus changes are never coalesced, so each one reaches the GUI thread in the order
            // pushed.
            if (c.attr == static_cast<int>(Attr::Focus)) break;
            if (!dirtyPanels.insert(c.panel).second) return;
            entry.attr = -1;
            break;
        case Change::MenuBarChanged:
            if (!dirtyMenuBars.insert(c.menuBar).second) return;
            break;
        case Change::CtrlData:
            // Data changes skip the change list: the set gathers controls until takeData(), and
            // only the first insert since then posts a frame.
            if (!dirtyData.insert({c.panel, c.control}).second || dataScheduled) return;
            dataScheduled = true;
            QMetaObject::invokeMethod(
                target, [t = target] { t->scheduleFrame(); }, Qt::QueuedConnection);
            return;
        default:
            break;
    }
    changes.push_back(entry);
    if (!scheduled) {
        scheduled = true;
        PanelRenderer* t = target;
        // Posting never waits for the GUI thread; the call is dropped with
        // the renderer if it goes first.
        QMetaObject::invokeMethod(
            t, [t] { t->flushChanges(); }, Qt::QueuedConnection);
    }
}

std::vector<Change> ChangeQueue::take() {
    std::lock_guard<std::mutex> lock(mutex);
    // Clearing the dirty sets with the flag lets a later push for the same control queue a new
    // refresh once this batch is taken.
    scheduled = false;
    dirtyCtrls.clear();
    dirtyPanels.clear();
    dirtyMenuBars.clear();
    return std::exchange(changes, {});
}

std::set<std::pair<int, int>> ChangeQueue::takeData() {
    std::lock_guard<std::mutex> lock(mutex);
    dataScheduled = false;
    return std::exchange(dirtyData, {});
}

void ChangeQueue::detach() {
    std::lock_guard<std::mutex> lock(mutex);
    // With target null, push() returns before touching any set or posting.
    target = nullptr;
    changes.clear();
    scheduled = false;
    dirtyData.clear();
    dataScheduled = false;
}

}  // namespace hlc::ui
