// The start buttons: a press asks for a run only while the spectrometer is
// idle, so a second press during a run changes nothing.
#include <gtest/gtest.h>

#include "engine/main_work.h"
#include "platform/ui.h"
#include "spectrum/spectrum.h"

using namespace hlc;
using namespace hlc::spectrum;

TEST(SpectrumStart, OnlyAnIdleSpectrometerTakesAPress) {
    ui::resetModel();
    ui::setPanelsDirectory(std::string(HLC_BINARY_DIR) + "/panels");
    const int panel = ui::LoadPanel(0, "MainUISpectra.uir", 1);
    ASSERT_GT(panel, 0);
    PanelWork record;
    record.panel = panel;
    const int button = ui::ctrlFromName(panel, "SPC_2");
    // Binding the SPC_2 button on the record makes CallCtrlCallback on that button reach the
    // spectrum start handler that the cases below exercise.
    Envelop_InitSpecParams("SPC_2", &record, button);
    const struct {
        int before, event, after;
    } cases[] = {
        {kIdle, ui::EVENT_COMMIT, kStartRequested},
        {kIdle, ui::EVENT_VAL_CHANGED, kIdle},
        {kUnavailable, ui::EVENT_COMMIT, kUnavailable},
        {kStartRequested, ui::EVENT_COMMIT, kStartRequested},
        {kRunning, ui::EVENT_COMMIT, kRunning},
        {kWaitingForPower, ui::EVENT_COMMIT, kWaitingForPower},
    };
    // Each case forces the shared state, fires one event and reads the state back. A commit moves
    // kIdle to kStartRequested, a value change leaves kIdle alone, and every other starting state
    // is kept.
    for (const auto& c : cases) {
        SpectrumParamters.state.store(c.before);
        ui::CallCtrlCallback(panel, button, c.event, 0, 0);
        // The before and event numbers in the failure note name the case that failed.
        EXPECT_EQ(SpectrumParamters.state.load(), c.after) << c.before << " " << c.event;
    }
    // The state is global, so it is reset here rather than left at the last case's
    // kWaitingForPower.
    resetSpectrum();
    ui::setPanelsDirectory("");
    ui::resetModel();
}
