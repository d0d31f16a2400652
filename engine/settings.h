#pragma once
// Settings that persist: the saved control values of section "SAVE", the
// gain of product 2, the debug send log switched on from the configuration,
// the configuration save that chooses the product's main panel, and the
// restart that follows it.
//
// Threading rule: main thread (binding, control callbacks, the end of the
// event loop). The binding tables are read under the engine lock; the
// configuration file is written after it is released.
#include <functional>
#include <string>

#include "engine/main_work.h"

namespace hlc::engine {

// Main panels the configuration save writes as "Key".
inline constexpr const char* kPanelWithSensor = "ZQDRV-4X-USB.uir";
inline constexpr const char* kPanelWithoutSensor = "DINAMIC_LEDS.uir";
inline constexpr const char* kPanelQuickPulser = "QuickPulser.uir";
inline constexpr const char* kPanelPulserFrames = "PulserFramesTriger.uir";
// Menu bar written with a device panel when the configuration names none,
// so the product's panel comes up with its menus.
inline constexpr const char* kDefaultMenuBar = "DefaultMenu.uir";
// Message of a configuration save that could not write the file (the
// file's path follows the text); the program is not restarted.
inline constexpr const char* kSaveFailedTitle = "Configuration not saved";
inline constexpr const char* kSaveFailedText =
    "The configuration could not be written, so the program is not restarted.\n"
    "Make this file writable (or run from a folder you can write):\n";
// The debug send log runs on the day of its first use and this many after.
inline constexpr int kDebugLogExtraDays = 2;
inline constexpr const char* kDebugLogFirstLine = "*****Begin Run****";
inline constexpr int kSecondsPerDay = 86400;

// Day number of a date-time value (seconds): seconds / 86400, truncated.
unsigned dayNumber(double seconds);
// "<folder>/data/<day>d.csv" for the configuration folder.
std::string debugSendLogPath(unsigned lastDay);

// The restart after a configuration save: the event loop is ended and the
// program starts again once this one has shut down (the port closed, the
// settings saved). The start-up reads the request after the shutdown.
void requestRestart();
bool restartRequested();
void clearRestartRequest();

// Fills the settings' places of the hand-over table.
void installSettings();

}  // namespace hlc::engine

// The debug send log decision (configuration "WRITE_IN" and "TIME").
void MainWorking_CheckOpenFileActions(PanelWork* record);
// The quit-time save: "Gain" on product 2, then every "SAVE" key that names
// a control of the main panel's command groups, as its wire text.
void MainWorking_SaveToIni();
// The configuration save: kinds 1 and 2 read the record's "V_D_OUO_2" and
// "COM_POWER" entries and write "Key" (and "COM_Port": kind 1 the open port,
// kind 2 the chosen one, each only when there is one); kinds 3 and 4 write
// the pulser panels. Returns 1, or 0 when an entry could not be written.
int MainWorking_SaveCnfig(int kind, PanelWork* record);
// The restarts below happen only after a save that was written; otherwise
// a message names the configuration file and the program stays.
// "SAVE2_LOAD" (data: binding record): configuration save of kind 2, restart.
int MainWorking_SaveAndReload2(int panel, int control, int event, void* data, int, int);
// "SAVE_LOAD" of the first-run panel (data: binding record): configuration
// save of kind 1 (the port in use is recorded), restart. A first-time user
// finishes the set-up on that panel alone; before the panel is bound (no
// controller connected yet, data null) the choices are read from the panel.
int MainWorking_SaveAndReload(int panel, int control, int event, void* data, int, int);
// "COM_POWER" (data: binding record): "Refresh" fills the port list again.
int MainWorking_COMSELECT_ONLY(int panel, int control, int event, void* data, int, int);
// "MAIN_SAVE<d>": configuration save of kind d, then the restart. Returns 0.
int MainWorking_SaveConfigAndRestart(int kind);
