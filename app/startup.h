#pragma once
// Start-up of the program: the fixed order from the module objects to the
// event loop, and the hand-over points where later modules join in.
//
// Threading rule: main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/frontend.h"

namespace hlc::app {

struct Options {
    bool headless = false;
    bool help = false;
    bool version = false;
    bool checkPanels = false;  // check every panel file and exit
    std::string script;        // automation script for the headless front-end
    std::string configDir;     // folder of HLC_Config.ini ("" = the executable's)
    std::string panelsDir;     // folder of the panel files ("" = <executable>/panels)
    std::string logLevel;      // diagnostic log level ("" = warning)
    std::string logFile;       // diagnostic log also appended to this file ("" = none)
    // The control socket. Off for a program embedded in a test or a tool;
    // the command line turns it on unless --no-control-socket is given.
    bool controlSocket = false;
    std::string controlSocketPath;  // "" = the default path of this process
    int controlDialogTimeoutMs = 60000;
};

// Returns 0 to go on, 1 when the program should stop with success (help or
// version asked), -1 on a bad command line (error says why).
int parseOptions(int argc, char** argv, Options& options, std::string& error);
std::string usageText();
// "hlc 1.0.0.1" from the version block of the running executable, or
// "hlc (version unknown)".
std::string versionText();

// Makes the front-end: the UI run-time's initialisation. Null = it failed.
using FrontEndFactory = std::function<std::unique_ptr<ui::FrontEnd>()>;

// The whole program after the command line: returns main's result, 0, or 1
// when the front-end or the first panel cannot be made.
int runProgram(const Options& options, const FrontEndFactory& makeFrontEnd);

// Panel file of the first panel: "Key", or "FirstTime" (default
// "GetProduct.uir") when "Key" is shorter than 3 characters.
std::string firstPanelFile();

// The main panel's title: the software name, plus " - a.b.c.d" from the
// version block of `executable` when it can be read and is signed; the
// program's own name "HLC" stands in for a software name that is not
// configured, so the title always says which version runs.
std::string buildTitle(const std::string& softwareName, const std::string& executable);

// Loads panel `resource` of a panel file as a child of `parent` (0 = top
// level). Returns the handle or a negative error.
int LoadPanelGlobalM(const char* fileName, int parent, int resource);
// Loads menu bar `resource` of a panel file onto a panel.
int LoadMenuGlobal(int panel, const char* fileName, int resource);
// The callback panel files name for their exit buttons: on commit, runs the
// shutdown sequence and ends the event loop.
int ExitCallBak(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);

// ---- hand-over points for modules that join start-up later ----

// The two port selector forms a main panel may carry.
enum class PortSelectorKind { Embedded, InPanel };
// The first control, in panel order, whose name contains "PORTCOMBOUI"
// (embedded form) or begins with "PORTCOMBO" (in-panel form); 0 when none.
int findPortSelector(int panel, PortSelectorKind& kind);
// Installed by the port selection module; without it no selector is attached.
void setPortSelectorAttach(std::function<void(PortSelectorKind, int panel, int control)> attach);
// Installed by the settings module; called once after the event loop ends.
void setSettingsSaver(std::function<void()> save);

// Values read at start-up for the control engine ("ExposeTime", "Gain");
// -1 until start-up has read them.
struct EngineStartValues {
    int exposeTime = -1;
    int gain = -1;
};
EngineStartValues& engineStartValues();

// The main panel's handle while the program runs (0 before and after).
int mainPanel();

// ---- restart after a configuration save ----

// The arguments the restarted program gets: this run's, without "--script
// FILE" (the script belonged to this run); a scripted run goes on headless
// on standard input.
std::vector<std::string> restartArguments(const std::vector<std::string>& args);
// Called once runProgram has returned with a restart requested (the port is
// closed and the settings saved by then): replaces this process with a fresh
// start of its own executable, so the new program keeps the process id that
// scripts and the simulator watch. Returns only when that fails (-1).
int restartProgram(const std::vector<std::string>& args);

// SIGINT, SIGTERM or SIGHUP arrived: the program ends as by the Exit button
// (the shutdown sequence, so the controller hears "O:0" and "I:", then the
// event loop ends and the settings are saved). Any thread; the work is done
// on the main thread. Before the event loop exists, the loop ends as soon as
// it starts.
void endBySignal(int signal);

}  // namespace hlc::app
