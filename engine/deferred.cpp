// Deferred actions: a queue served by the front-end's timer on the main
// thread. No thread sleeps for an action, so a controller that floods
// requests (a "BX" line per status poll) costs one waiting entry, not a
// thread per line.
#include <algorithm>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "engine/handover.h"
#include "engine/main_work.h"
#include "engine/scripts.h"
#include "platform/frontend.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace ui = hlc::ui;
using namespace hlc::engine;

namespace {

struct Pending {
    int panel, kind, control;
    std::uint64_t generation;
    bool operator==(const Pending& o) const {
        return std::tie(panel, kind, control) == std::tie(o.panel, o.kind, o.control);
    }
};

// Guarded by its own mutex; never held while an action runs.
struct Queue {
    std::mutex mutex;
    std::vector<Pending> waiting;  // in the order asked for
    std::uint64_t generation = 1;  // bumped by a clear: older timers do nothing
};

Queue& queue() {
    static Queue q;
    return q;
}

// The oldest waiting action of this generation, taken off the queue.
bool takeFirst(std::uint64_t generation, Pending& out) {
    Queue& q = queue();
    std::lock_guard<std::mutex> g(q.mutex);
    auto it = std::find_if(q.waiting.begin(), q.waiting.end(),
                           [&](const Pending& p) { return p.generation == generation; });
    if (it == q.waiting.end()) return false;
    out = *it;
    q.waiting.erase(it);
    return true;
}

}  // namespace

void MainWorking_QueueDeferredAction(int panel, int kind, int control, int) {
    Queue& q = queue();
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> g(q.mutex);
        const Pending action{panel, kind, control, q.generation};
        if (std::find(q.waiting.begin(), q.waiting.end(), action) != q.waiting.end()) {
            HLC_DEBUG("deferred action %d on panel %d already waiting; not queued again", kind,
                      panel);
            return;
        }
        q.waiting.push_back(action);
        generation = q.generation;
    }
    // Each timer runs the oldest action, so actions run in the order asked
    // for even when their timers were set in another order.
    const int posted = ui::postToMainThreadAfter(kDeferredDelayMs, [generation] {
        Pending action{};
        if (takeFirst(generation, action)) Callback(action.kind, action.panel, action.control);
    });
    if (posted != 0) {
        HLC_WARN("deferred action %d on panel %d dropped: no user interface to run it", kind,
                 panel);
        std::lock_guard<std::mutex> g(q.mutex);
        auto it = std::find(q.waiting.begin(), q.waiting.end(),
                            Pending{panel, kind, control, generation});
        if (it != q.waiting.end()) q.waiting.erase(it);
    }
}

void MainWorking_ClearDeferredActions() {
    Queue& q = queue();
    std::lock_guard<std::mutex> g(q.mutex);
    q.waiting.clear();
    ++q.generation;
}

int MainWorking_PendingDeferredActions() {
    Queue& q = queue();
    std::lock_guard<std::mutex> g(q.mutex);
    return static_cast<int>(q.waiting.size());
}

void Callback(int kind, int panel, int control) {
    const auto table = moduleHandOver();
    const ModuleHandOver& ho = *table;
    switch (kind) {
        case kDeferredFollowUp:
            // The port it was made for was changed, refreshed or closed: its
            // inquiries would reach another controller before its handshake.
            if (control != MainWork.connection.load()) {
                HLC_INFO("identification follow-up of an earlier connection dropped");
                return;
            }
            if (ho.identifiedFollowUp) ho.identifiedFollowUp();
            // A controller answers again: its controls show what it has.
            MainWorking_MarkControlsUnknown(&MainWork, false);
            return;
        case 1: {
            std::string text;
            if (ui::GetCtrlVal(panel, control, text) < 0) return;  // gone meanwhile
            ui::MessagePopup("Info", text);
            return;
        }
        case 2: {
            int suppressed = 0;
            {
                std::lock_guard<std::recursive_mutex> g(engineLock());
                suppressed = MainWork.dialogSuppressed;
            }
            if (!suppressed && ho.ledCloseDialog) ho.ledCloseDialog(panel);
            return;
        }
        case 3: {
            PanelWork* record = MainWork.page.panel == panel ? &MainWork.page : &MainWork.main;
            B_working_SendOne(&record->script, record);
            return;
        }
        default:
            return;
    }
}
