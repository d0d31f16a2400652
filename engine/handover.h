#pragma once
// The places where binding hands a reserved control to a module that sits
// above the engine (logs, graphs, scan, spectrometer, 3D map, filter wheel,
// strobe selector, product list, pop-ups, settings) or to the engine's own
// threads. Each module installs its part when it exists; a part that is not
// installed leaves the control as the panel file defined it.
//
// Threading rule: install at start-up, before a panel is bound (installing
// later is safe: the table is copied under a lock before a call). The calls
// come from the main thread while it binds, with the engine lock held, so a
// module must not wait for another thread that takes the engine lock.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui.h"

struct PanelWork;

namespace hlc::engine {

// A line a send pass wrote: its letter, and whether the port took it.
struct SentLine {
    char letter = 0;
    bool written = false;
};

struct ModuleHandOver {
    // Log module: "LGFIL" controls (column list; withoutTime for "LGFILE"),
    // its start/stop object for MainWorking_BrowseCB, and "WRITE_CTRL_HD".
    std::function<void(int panel, int control, const std::string& name, bool withoutTime)>
        logColumns;
    // logWork is a hlc::engine::StartStop; the switch gets
    // MainWorking_BrowseCB with it unless logSwitch names another callback.
    void* logWork = nullptr;
    ui::CtrlCallbackPtr logSwitch = nullptr;
    ui::CtrlCallbackPtr writeCtrlHd = nullptr;
    // Log module's file dialog for the send log ("New log file"): the chosen
    // path, or "" when cancelled.
    std::function<std::string(const std::string& title)> chooseLogFile;

    // 2D graph module: whether its window is set up, and setting it up at a
    // control (window for "GRAPH_SPC"/"GRAPHUI", plain graph otherwise).
    std::function<bool()> graphReady;
    std::function<void(int panel, int control, int plot, int width, int height,
                       const std::string& name, bool window)>
        graphAt;
    std::function<void(int plot, const std::string& name)> plotName;
    // MoveParentCnrl: the main panel's graph moves right of x (the LED
    // columns end there), widening the panel when they would overlap.
    std::function<void(int panel, int x)> moveParentCtrl;
    // The control the main panel's graph window stands on (0: none); it
    // moves out of the LED columns' way, so it is no obstacle to them.
    std::function<int(int panel)> graphPlaceholder;

    std::function<void(int panel, int control, const std::string& name)> wheelPlace;
    // Strobe selector: adds the control as element 3 of group Q.
    std::function<void(PanelWork* record, int panel, int control)> strobe;
    std::function<void(int panel, int control, const std::string& name)> scanControl;
    std::function<void(PanelWork* record, int panel, int control, const std::string& name)>
        spectrumControl;
    // Spectrometer: after each send pass, the lines it wrote (a run waits for
    // its power line).
    std::function<void(const SentLine* lines, int count)> afterSendPass;
    std::function<void(int panel, const std::string& name)> graph3DItself;
    std::function<void(int panel, int control)> graph3DControl;
    // Product selection: fills "D_S_INN_1" of the panel with the product list.
    std::function<void(int panel)> productList;

    // Pop-up module: the close callback of "EXIT_DIALOG" controls.
    ui::CtrlCallbackPtr popupClose = nullptr;
    // "NT_SHOW_AGAIN" is handled by the engine itself (MainWorking_Mapping).

    // Settings: the callbacks of "COM_POWER", "SAVE_LOAD", "SAVE2_LOAD", and
    // the restore after the main panel is bound (the one-shot lines go out
    // either way).
    ui::CtrlCallbackPtr comSelectOnly = nullptr;
    ui::CtrlCallbackPtr saveAndReload = nullptr;
    ui::CtrlCallbackPtr saveAndReload2 = nullptr;
    std::function<void(PanelWork* record)> restoreSettings;
    // "MAIN_SAVE<d>": the configuration save of kind d, then the restart.
    std::function<int(int kind)> saveConfigAndRestart;
    // The quit-time save of MainWorking_QuitCallback.
    std::function<void()> quitSave;

    // The engine's threads: start the reply and poll threads (each only when
    // not running).
    std::function<void()> startThreads;
    // Every reply line handled after identification: the measurement log and
    // the 2D graph see it first.
    std::function<void(const char* line)> logLine;
    std::function<void(const char* line)> graphLine;
    // The identification follow-up on the main thread (LED columns, the main
    // panel bound again, start-up inquiries).
    std::function<void()> identifiedFollowUp;
    // Deferred action 2: the LED-close dialog over the panel.
    std::function<void(int panel)> ledCloseDialog;

    // Shutdown of the spectrometer side: scan closed, spectrometer stopped
    // and its library closed, the log module's file list freed.
    std::function<void()> closeSpectrumSide;

    // Debug window: its panel is gone.
    std::function<void()> debugPanelGone;
};

void setModuleHandOver(ModuleHandOver handOver);
// Changes only the parts a module fills, keeping the others' parts.
void installModuleHandOver(const std::function<void(ModuleHandOver&)>& edit);
// The table in force; cheap to take (a shared pointer), safe to keep.
std::shared_ptr<const ModuleHandOver> moduleHandOver();
void resetModuleHandOver();

}  // namespace hlc::engine
