#pragma once
// Changes of the panel model waiting for the GUI thread.
//
// Threading rule: push() is the model's observer and runs on any thread; it
// never blocks on the GUI thread and never touches a widget. Value,
// attribute and item changes of one control coalesce into one refresh per
// batch; graph and table contents are collected for the next frame.
// Everything else is for the GUI thread.
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/ui.h"

namespace hlc::ui {

class PanelRenderer;

struct ChangeQueue {
    std::mutex mutex;
    PanelRenderer* target = nullptr;  // null once stopped: changes are dropped
    std::vector<Change> changes;
    // What is already queued for a refresh in this batch.
    std::set<std::pair<int, int>> dirtyCtrls;
    std::set<int> dirtyPanels;
    std::set<int> dirtyMenuBars;
    bool scheduled = false;
    // Graph and table contents: drawn at most once per frame, whatever the
    // rate at which a worker plots or appends.
    std::set<std::pair<int, int>> dirtyData;
    bool dataScheduled = false;

    void push(const Change& c);
    // The batch, for the GUI thread.
    std::vector<Change> take();
    std::set<std::pair<int, int>> takeData();
    // Drops everything queued and stops queueing.
    void detach();
};

}  // namespace hlc::ui
