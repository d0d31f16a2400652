/*
 * Builds the group LEDs for the current channel count on the main panel, sets up that panel's
 * controls and sends a fixed series of commands over the serial port. installLeds registers this
 * follow-up and the strobe setter with the engine's module hand-over.
 */
#include <cstdio>

#include "engine/handover.h"
#include "engine/main_work.h"
#include "leds/dinamic_ui.h"
#include "leds/leds.h"
#include "leds/strobe.h"
#include "link/port_combo.h"
#include "link/port_work.h"
#include "platform/ui.h"

namespace ui = hlc::ui;

namespace hlc::leds {

void identificationFollowUp() {
    const int channels = MainWork.channelCount.load();
    int panel = PortComboWork.mainPanel;
    // A selector panel of 0 or less falls back to the panel the engine holds.
    if (panel <= 0) panel = MainWork.main.panel.load();
    const int built = DinamicControl_AddGroupLeds(&DinamicUI, panel, channels);
    if (panel > 0 && ui::panelExists(panel)) {
        const int flags = MainWorking_InitAllControls(&MainWork.main, panel, nullptr);
        (void)flags;
        MainWorking_InitSaveAndSendOne(&MainWork.main, 1);
    }
    // "S:0" goes out only when there are channels and the LED build returned 1.
    if (channels > 0 && built == 1) PortWork_Write(&PortWork, "S:0", 1);
    if (PortComboWork.mainPanel > 0) PortCombo_RestoreAll(&PortComboWork);
    PortWork_Write(&PortWork, "V:3", 0);
    PortWork_Write(&PortWork, "V:1", 1);
    // A negative gain skips the G command. For example, a gain of 12 sends "G:1,12".
    if (MainWork.gain >= 0) {
        char command[32];
        std::snprintf(command, sizeof command, "G:1,%d", MainWork.gain);
        PortWork_Write(&PortWork, command, 1);
    }
    PortWork_Write(&PortWork, "V:1", 1);
}

void installLeds() {
    DinamicControl_INIT_POINTERS(nullptr);
    engine::installModuleHandOver([](engine::ModuleHandOver& h) {
        h.identifiedFollowUp = &identificationFollowUp;
        // The hand-over's middle argument is dropped; only the record and the control reach
        // Nstrobe_SetControls.
        h.strobe = [](PanelWork* record, int, int control) {
            Nstrobe_SetControls(record, control);
        };
    });
}

}  // namespace hlc::leds
