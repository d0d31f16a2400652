#pragma once
// The strobe selector "NSTROB" of the pulser panel: it is element 3 of the
// pulser's group Q, and changing it adapts the other pulse controls.
//
// Threading rule: Nstrobe_SetControls runs while the panel is bound (main
// thread, engine lock held); the callback runs on the main thread.
struct PanelWork;

namespace hlc::leds {
inline constexpr int kStrobeElement = 3;
inline constexpr int kManualMode = 2;  // "Single-Pulse Manual"
inline constexpr double kManualMaxDuration = 10000000.0;
inline constexpr float kFiringDurationBudget = 500000.0f;  // microseconds per second of FPS
}  // namespace hlc::leds

void Nstrobe_SetControls(PanelWork* record, int control);
int NStrobe_CallBackCombo(int panel, int control, int event, void* data, int, int);
