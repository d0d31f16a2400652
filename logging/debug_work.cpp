/*
 * Routes debug text from any module into the debug text box of the engine's current page, caching
 * that box's panel and control in the global DebugWork. DebugWork_AddBuf reuses the cached pair
 * while it still matches the current page, otherwise searches for the first debug-text output and
 * caches it, and clears the cache when none is found. DebugWork_ClosePanel, also reached through
 * the hand-over hook, clears the panel so the next call searches again; the cache is read and
 * written only under the engine's recursive lock.
 */
#include "logging/debug_work.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "engine/handover.h"
#include "engine/naming.h"
#include "platform/clock.h"

namespace hlc::logging {

DebugWorkStrct DebugWork;

namespace {

// The page's every-reply entry of that control, or null.
const OutputRecord* entryOf(const PanelWork& page, int control) {
    // Control 0 matches any control, which is how the first debug-text entry is found; the loop
    // also stops at kMaxOutputs whatever outputCount says.
    for (int i = 0; i < page.outputCount && i < engine::kMaxOutputs; ++i)
        if (page.outputs[i].letter == engine::kDebugTextLetter &&
            (control == 0 || page.outputs[i].control == control))
            return &page.outputs[i];
    return nullptr;
}

}  // namespace

void DebugWork_ClosePanel(DebugWorkStrct* object) {
    if (!object) return;
    // A writer on another thread reads the panel under the same lock.
    std::lock_guard<std::recursive_mutex> g(engine::engineLock());
    object->panel = 0;
}

void DebugWork_AddBuf(DebugWorkStrct* object, MainWorking* work, const char* text, int stamp,
                      int newLine) {
    if (!object || !text) return;
    MainWorking* w = work ? work : &MainWork;
    std::lock_guard<std::recursive_mutex> g(engine::engineLock());
    const OutputRecord* entry = nullptr;
    if (object->panel != 0 && object->panel == w->page.panel && object->control != 0)
        entry = entryOf(w->page, object->control);
    // A fresh search runs only while the page has outputs and the engine is not stopping.
    if (!entry && w->page.outputCount > 0 && w->stop.load() == 0) {
        entry = entryOf(w->page, 0);
        if (entry) {
            object->panel = w->page.panel;
            object->control = entry->control;
        }
    }
    if (!entry) {
        object->panel = 0;
        object->control = 0;
        return;
    }
    std::string out;
    if (stamp == 1) {
        char buf[64];
        std::snprintf(buf, sizeof buf, newLine == 1 ? "\n%f  ,    " : "%f  ,    ",
                      hlc::platform::clock::now() - w->startTime);
        out = buf;
    }
    out += text;
    // The entry's option chooses between the two ways appendDebugText can place the text.
    engine::appendDebugText(object->panel, object->control, out, entry->option != 0);
}

void installDebugWork() {
    engine::installModuleHandOver([](engine::ModuleHandOver& h) {
        h.debugPanelGone = [] { DebugWork_ClosePanel(&DebugWork); };
    });
}

}  // namespace hlc::logging
