/*
 * Ties a strobe selector control to a panel record's Q group and reacts to its commits.
 * Nstrobe_SetControls stores the control as element kStrobeElement of the record's first Q group,
 * adding a group when there is none, and installs the callback with the record as its data. On
 * each commit the callback marks the record changed, sets the pulse-duration control's maximum and
 * dims or undims related controls, depending on whether the manual mode is picked.
 */
#include "leds/strobe.h"

#include <cmath>
#include <mutex>

#include "engine/main_work.h"
#include "platform/ui.h"

namespace ui = hlc::ui;
using namespace hlc::leds;
using namespace hlc::engine;

void Nstrobe_SetControls(PanelWork* record, int control) {
    if (!record) return;
    std::lock_guard<std::recursive_mutex> g(engineLock());
    GroupRecord* group = nullptr;
    // The first "Q" group, as every other lookup of a group by letter takes.
    for (int i = 0; i < record->groupCount && i < kMaxGroups && !group; ++i)
        if (record->groups[i].letter == 'Q') group = &record->groups[i];
    if (!group) {
        // With the group table full and no Q group present, nothing is stored and no callback is
        // installed.
        if (record->groupCount >= kMaxGroups) return;
        group = &record->groups[record->groupCount++];
        *group = GroupRecord{};
        group->letter = 'Q';
    }
    group->control[kStrobeElement] = control;
    group->type[kStrobeElement] = 'D';
    group->scale[kStrobeElement] = 1.0f;
    group->waitMode = 0;
    ui::InstallCtrlCallback(record->panel, control, &NStrobe_CallBackCombo, record);
}

int NStrobe_CallBackCombo(int panel, int control, int event, void* data, int, int) {
    if (event != ui::EVENT_COMMIT || !data) return 0;
    auto* record = static_cast<PanelWork*>(data);
    record->changed.store(1);
    int index = 0;
    ui::GetCtrlIndex(panel, control, index);
    const int fps = MainWorking_GetIdCtrlByapnelFromName(panel, "B_OTC_2");
    const int duration = MainWorking_GetIdCtrlByapnelFromName(panel, "Q_F_IN0_0");
    const int dimmable[] = {MainWorking_GetIdCtrlByapnelFromName(panel, "Q_D_IN0_1"),
                            MainWorking_GetIdCtrlByapnelFromName(panel, "Q_D_IN0_2"),
                            MainWorking_GetIdCtrlByapnelFromName(panel, "Q_D_IN0_4"), fps};
    // The mode is judged by the list index, so reordering the selector's items changes which one
    // counts as manual.
    const bool manual = index == kManualMode;
    if (duration > 0) {
        double maximum = kManualMaxDuration;
        if (!manual) {
            int rate = 1;
            if (fps > 0) ui::GetCtrlVal(panel, fps, rate);
            // The panel keeps FPS at 1 or more; a zero would divide by it.
            maximum = kFiringDurationBudget / static_cast<float>(rate < 1 ? 1 : rate);
        }
        ui::SetCtrlAttribute(panel, duration, ui::Attr::MaxValue, maximum);
    }
    // Controls not found (an id of 0 or less) are skipped. Manual mode dims the rest, and any
    // other mode undims them.
    for (int c : dimmable)
        if (c > 0) MainWorking_SetCtrlDimmed(panel, c, manual ? 1 : 0);
    return 0;
}
