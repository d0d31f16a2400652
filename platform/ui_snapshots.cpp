// Snapshots: a consistent copy of a panel, a control or a menu bar for
// front-ends and the driver.
#include "platform/ui.h"
#include "platform/ui_internal.h"

namespace hlc::ui {

using namespace detail;

namespace {
// Copies a control into a snapshot. It is used for one control and for each control of a panel, so
// `s` may still hold an earlier snapshot and is fully overwritten.
void fillSnapshot(const Control& c, CtrlSnapshot& s) {
    // Assigning through the CtrlProps base copies every shared attribute, so a field added to
    // CtrlProps reaches snapshots with no change here.
    static_cast<CtrlProps&>(s) = c;  // every attribute at once
    s.id = c.id;
    s.text = valueTextOf(c);
    // For list kinds `number` carries the selected index: a ring on its third item gives number 2.
    s.number = isListKind(c.kind) ? c.index : c.number;
    s.index = c.index;
    // Items are rebuilt from the model, so a reused snapshot keeps no stale entries.
    s.items.clear();
    for (const auto& it : c.items) s.items.push_back({it.label, itemValueText(c, it)});
    s.graph = c.graph;  // a pointer: the points are shared, not copied
}
}  // namespace

// Trims spaces and then needs one character repeated at least three times. " AAA " gives first 1
// and last 3, so it counts; "AA" and an all-space label do not.
bool placeholderLabel(const std::string& label) {
    const auto first = label.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    const auto last = label.find_last_not_of(' ');
    if (last - first + 1 < 3) return false;
    for (auto i = first; i <= last; ++i)
        if (label[i] != label[first]) return false;
    return true;
}

// Used by front-ends to decide whether to lay out a label.
bool labelShown(const CtrlSnapshot& s) {
    if (!s.labelVisible || s.label.empty()) return false;
    return s.kind != CtrlKind::Graph || !placeholderLabel(s.label);
}

// The Transaction stays alive for the whole copy, so the panel and all its controls come from one
// moment. An unknown handle returns false and leaves `out` unchanged.
bool snapshotPanel(int panel, PanelSnapshot& out) {
    Transaction t;
    Model& m = t.model();
    Panel* p = findPanel(m, panel);
    if (!p) return false;
    static_cast<PanelProps&>(out) = *p;
    out.id = p->id;
    out.controls.clear();
    for (auto& c : p->controls) {
        CtrlSnapshot s;
        fillSnapshot(*c, s);
        out.controls.push_back(std::move(s));
    }
    return true;
}

bool snapshotCtrl(int panel, int control, CtrlSnapshot& out) {
    Transaction t;
    int err;
    // The error code is dropped; callers only learn success or failure.
    Control* c = findCtrl(t.model(), panel, control, err);
    if (!c) return false;
    fillSnapshot(*c, out);
    return true;
}

bool snapshotMenuBar(int menuBar, MenuBarSnapshot& out) {
    // The lambda always returns 0, so a negative result can only come from withMenuBar itself.
    return withMenuBar(menuBar, false, [&](MenuBar& b) {
               out.id = b.id;
               out.panel = b.panel;
               out.name = b.name;
               out.menus.clear();
               for (auto& m : b.menus) {
                   MenuSnapshot ms;
                   ms.id = m.id;
                   ms.name = m.name;
                   ms.title = m.title;
                   ms.dimmed = m.dimmed;
                   for (auto& i : m.items)
                       ms.items.push_back({i.id, i.name, i.text, i.separator, i.checked, i.dimmed});
                   out.menus.push_back(std::move(ms));
               }
               return 0;
           }) >= 0;
}

}  // namespace hlc::ui
