// Controls whose state nobody knows once the controller's connection ended:
// what they show came from (or was sent to) a controller that is gone, and
// operating them sends nothing. They are dimmed until a controller
// identifies itself; only the controls dimmed here are enabled again, so a
// control another feature dimmed on purpose stays dimmed.
#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/main_work.h"
#include "platform/ui.h"

namespace ui = hlc::ui;
using namespace hlc::engine;

namespace {

struct UnknownState {
    std::mutex mutex;
    std::vector<std::pair<int, int>> dimmed;  // panel, control
};
UnknownState& state() {
    static UnknownState* s = new UnknownState;
    return *s;
}

void add(std::vector<int>& controls, int control) {
    if (control > 0 && std::find(controls.begin(), controls.end(), control) == controls.end())
        controls.push_back(control);
}

// The record's controls that talk to the controller: command elements and
// their switches, inquiry switches, outputs (not the debug text, which keeps
// its history, nor the port choice of the configuration page, which is
// needed exactly when no controller answers), and the script buttons that
// drive the switches ("On All", "Off All").
std::vector<int> controllerControls(PanelWork* record) {
    std::vector<int> controls;
    const int panel = record->panel;
    if (panel <= 0) return controls;
    for (int g = 0; g < record->groupCount && g < kMaxGroups; ++g) {
        const GroupRecord& group = record->groups[g];
        for (int e = 0; e < kMaxElements; ++e) {
            add(controls, group.control[e]);
            add(controls, group.enable[e]);
        }
    }
    for (int i = 0; i < record->inquiryCount && i < kMaxInquiries; ++i)
        add(controls, record->inquiries[i].enable[0]);
    for (int i = 0; i < record->outputCount && i < kMaxOutputs; ++i) {
        const OutputRecord& o = record->outputs[i];
        if (o.letter == '3') continue;
        if (constantName(panel, o.control).starts_with("COM_POWER")) continue;
        add(controls, o.control);
    }
    for (int id : ui::ctrlIds(panel)) {
        ui::CtrlCallbackPtr fn = nullptr;
        void* data = nullptr;
        ui::getCtrlCallback(panel, id, fn, data);
        if (fn == &MainWorking_Call_BG) add(controls, id);
    }
    return controls;
}

}  // namespace

void MainWorking_MarkControlsUnknown(MainWorking* work, bool unknown) {
    MainWorking* w = work ? work : &MainWork;
    UnknownState& s = state();
    if (!unknown) {
        std::vector<std::pair<int, int>> dimmed;
        {
            std::lock_guard<std::mutex> g(s.mutex);
            dimmed.swap(s.dimmed);
        }
        for (const auto& [panel, control] : dimmed)
            ui::SetCtrlAttribute(panel, control, ui::Attr::Dimmed, 0);
        return;
    }
    std::vector<std::pair<int, int>> targets;
    {
        std::lock_guard<std::recursive_mutex> g(engineLock());
        for (PanelWork* record : {&w->main, &w->page})
            for (int control : controllerControls(record))
                targets.emplace_back(record->panel.load(), control);
    }
    std::lock_guard<std::mutex> g(s.mutex);
    for (const auto& [panel, control] : targets) {
        int dimmed = 0, visible = 0;
        if (ui::GetCtrlAttribute(panel, control, ui::Attr::Dimmed, dimmed) < 0) continue;
        ui::GetCtrlAttribute(panel, control, ui::Attr::Visible, visible);
        if (dimmed || !visible) continue;
        ui::SetCtrlAttribute(panel, control, ui::Attr::Dimmed, 1);
        s.dimmed.emplace_back(panel, control);
    }
}

void MainWorking_SetCtrlDimmed(int panel, int control, int dimmed) {
    UnknownState& s = state();
    {
        std::lock_guard<std::mutex> g(s.mutex);
        std::erase(s.dimmed, std::make_pair(panel, control));
    }
    ui::SetCtrlAttribute(panel, control, ui::Attr::Dimmed, dimmed);
}

bool MainWorking_ControlsUnknown() {
    std::lock_guard<std::mutex> g(state().mutex);
    return !state().dimmed.empty();
}
