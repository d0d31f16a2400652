#include "app/startup.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/error_list.h"
#include "app/menus.h"
#include "app/pages.h"
#include "app/product_select.h"
#include "app/remember.h"
#include "app/shutdown.h"
#include "common/config.h"
#include "engine/handover.h"
#include "engine/main_work.h"
#include "engine/settings.h"
#include "graphs/graph_work.h"
#include "leds/leds.h"
#include "link/cyclic_buf.h"
#include "link/handover.h"
#include "link/port_combo.h"
#include "link/port_work.h"
#include "logging/debug_work.h"
#include "logging/log_file.h"
#include "logging/provenance.h"
#include "map/map_work.h"
#include "platform/beep.h"
#include "platform/clock.h"
#include "platform/fault.h"
#include "platform/headless/control_socket.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/signals.h"
#include "platform/threads.h"
#include "platform/version_block.h"
#include "scan/scan.h"
#include "spectrum/spectrum.h"
#include "wheel/wheel.h"

namespace hlc::app {
namespace {

struct StartupState {
    std::function<void(PortSelectorKind, int, int)> attachPortSelector;
    std::function<void()> saveSettings;
    EngineStartValues engine;
    int mainPanel = 0;
};

StartupState& state() {
    static StartupState s;
    return s;
}

// A signal came while no event loop could take the work.
std::atomic<bool> gEndRequested{false};

// The main panel's close box ends the event loop; the control engine's own
// panel callback replaces this one when the engine binds the panel.
int mainPanelCallback(int, int event, void*, int, int) {
    if (event == ui::EVENT_CLOSE) ui::QuitUserInterface(0);
    return 0;
}

void installEngine();

// Module objects, in their fixed order. Each module's issue adds its
// initialisation call here, at its place in the order: the control engine,
// the receive ring, the serial channel, the 2D graphs, the log, the menu bar,
// the port selection, the dynamic LED groups.
void initModuleObjects() {
    state().engine = EngineStartValues{};
    MainWorking_INIT_POINTERS();
    ERROR_INIT(&ErrorNet);
    INIT_PopUpDialog_PoUpStruct();
    CYCLICK_BUF_INIT_POINTERS();
    PortWork_INIT_POINTERS();
    GraphWorking_INIT_POINTERS();
    logging::LogFile_INIT_POINTERS();
    MenuStruct_INIT_POINTERS();
    PortCombo_INIT_POINTERS(nullptr);
    installEngine();
    leds::installLeds();
    graphs::installGraphs();
    if (!hasShutdownStep(ShutdownStep::StopGraphRun))
        setShutdownStep(ShutdownStep::StopGraphRun, [] { graphs::stopGraphRun(); });
    wheel::installWheel();
    spectrum::installSpectrum();
    scan::installScan();
    logging::installLogging();
    logging::installDebugWork();
    logging::setProgramVersion(versionText());
    if (!hasShutdownStep(ShutdownStep::CloseLog))
        setShutdownStep(ShutdownStep::CloseLog, [] { logging::LogWork.Close(&logging::LogWork); });
    if (!hasShutdownStep(ShutdownStep::CloseFilterWheel))
        setShutdownStep(ShutdownStep::CloseFilterWheel, [] { wheel::closeWheel(); });
    map::installMap();
    if (!hasShutdownStep(ShutdownStep::ReleaseMap))
        setShutdownStep(ShutdownStep::ReleaseMap, [] { Graph3D_Close(); });

    // The port panel's exit button runs the same shutdown sequence.
    link::setShutdownSequence([] { PortCombo_CloseAll(); });
    // A port opens only through the port selector, so the serial channel
    // joins the shutdown sequence when its selector is attached. A selector
    // installed before start-up (a test, a tool embedding the program) is kept.
    if (!state().attachPortSelector) {
        state().attachPortSelector = [](PortSelectorKind kind, int panel, int control) {
            setControllerWriter(
                [](const char* line) { PortWork.Write(&PortWork, line, link::kWaitNone); });
            setShutdownStep(ShutdownStep::ClosePort, [] { PortWork.Close(&PortWork); });
            setShutdownStep(ShutdownStep::FinishReplyWait, [] {
                StatusWriteFinish();
                PortComboWork.closed = 1;
            });
            if (kind == PortSelectorKind::Embedded) {
                PortCombo_InitPanelUI(&PortComboWork, panel, control);
            } else {
                ui::InstallCtrlCallback(panel, control, &Main_COMSELECT, nullptr);
                MoveCOmboSmall(panel, control);
                InputComboValues(panel, control);
            }
        };
    }
}

// The control engine's places in the link and in the shutdown sequence.
void installEngine() {
    engine::installModuleHandOver([](engine::ModuleHandOver& h) {
        h.popupClose = &PoUpDialog_FreeOne;
        h.startThreads = [] { MainWorking_StartThreads(&MainWork); };
        h.ledCloseDialog = [](int panel) { PoUpDialog_InitLoad("DialogLEDClose.uir", panel); };
        h.productList = [](int panel) {
            const int list = MainWorking_GetIdCtrlByapnelFromName(panel, kProductListControl);
            if (list > 0) ComboProductNumber_InitCombo(panel, list);
        };
    });
    engine::installSettings();
    // The operator's settings are saved when the loop ends; a saver installed
    // before start-up (a test) is kept.
    if (!state().saveSettings) state().saveSettings = [] { MainWorking_SaveToIni(); };
    link::EngineHandOver e;
    e.start = [](int panel) {
        // Exactly one thread of each kind: the old ones end before the
        // engine starts again.
        if (MainWork.stop.load()) MainWorking_WaitThreads(&MainWork);
        // A port was just opened. What the old threads made of the old
        // controller's last lines while they were stopping (an identification
        // and its green status) does not hold for it.
        MainWork.identified.store(0);
        if (link::portState() == link::PortState::Connected)
            PortCombo_SetColorPort(&PortComboWork, link::kColorRed, 0);
        {
            std::lock_guard<std::recursive_mutex> g(engine::engineLock());
            MainWork.startTime = hlc::platform::clock::now();
        }
        MainWorking_InitAllControlsBegin(&MainWork.main, panel);
    };
    e.stop = [] { MainWorking_RequestStop(&MainWork); };
    // F10 in the port list: the debug window, its stamps counted from now.
    link::setDebugPageHook([] {
        {
            std::lock_guard<std::recursive_mutex> g(engine::engineLock());
            MainWork.startTime = hlc::platform::clock::now();
        }
        if (MenuWorking.LoadUIDialog) MenuWorking.LoadUIDialog(&MenuWorking, "DebugFile.uir", 0);
    });
    e.markNotIdentified = [] {
        // The controls show what a controller that is gone had: unknown now.
        // Dimmed on the main thread (the reader thread reports a lost link).
        if (MainWork.identified.exchange(0) == 1)
            ui::postToMainThread([] { MainWorking_MarkControlsUnknown(&MainWork, true); });
    };
    link::setEngineHandOver(e);
    // A step installed before start-up (a test, a tool embedding the
    // program) is kept.
    if (!hasShutdownStep(ShutdownStep::StopEngine))
        setShutdownStep(ShutdownStep::StopEngine, [] { MainWorking_StopThreads(&MainWork); });
    if (!hasShutdownStep(ShutdownStep::CloseSpectrum))
        setShutdownStep(ShutdownStep::CloseSpectrum, [] { MainWorking_CloseSpectrum(); });
    installErrorList();
}

void attachMenuBar(int panel) {
    std::string menuFile = common::readConfig(common::cfg::kMenu);
    MenuWorking.mainPanel = panel;
    if (menuFile.empty()) return;  // no menu bar; start-up goes on
    if (MenuWorking.Init) MenuWorking.Init(&MenuWorking, panel, menuFile.c_str(), 1);
}

// The first-run panel's save works before a controller is connected; the
// binding installs the same callback with its record once one is.
void attachFirstRunSave(int panel) {
    const int save = MainWorking_GetIdCtrlByapnelFromName(panel, "SAVE_LOAD");
    if (save > 0) ui::InstallCtrlCallback(panel, save, &MainWorking_SaveAndReload, nullptr);
}

void attachPortSelector(int panel) {
    PortSelectorKind kind;
    int control = findPortSelector(panel, kind);
    if (control > 0 && state().attachPortSelector) state().attachPortSelector(kind, panel, control);
}

// Start-up timing for HLC_STARTUP_TIMING=1: from the loading of the program
// to the event loop's second turn (the first shows the main window).
const auto kProgramLoaded = std::chrono::steady_clock::now();

void reportStartupTime() {
    if (!std::getenv("HLC_STARTUP_TIMING")) return;
    ui::postToMainThread([] {
        ui::postToMainThread([] {
            auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                kProgramLoaded)
                          .count();
            std::fprintf(stderr, "hlc: main panel up %.1f ms after start\n", ms);
        });
    });
}

std::string executableFolder() {
    return common::directoryOfPath(platform::executablePath());
}

std::string baseName(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int parseOptions(int argc, char** argv, Options& o, std::string& error) {
    bool noSocket = false, socketNamed = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto needsValue = [&](std::string& target) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            target = argv[++i];
            return true;
        };
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--check-panels") {
            o.checkPanels = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--script") {
            if (!needsValue(o.script)) return -1;
        } else if (a == "--config-dir") {
            if (!needsValue(o.configDir)) return -1;
        } else if (a == "--panels-dir") {
            if (!needsValue(o.panelsDir)) return -1;
        } else if (a == "--log-level") {
            if (!needsValue(o.logLevel)) return -1;
            log::Level level;
            if (!log::parseLevel(o.logLevel, &level)) {
                error = "unknown log level " + o.logLevel + " (error, warning, info, debug)";
                return -1;
            }
        } else if (a == "--log-file") {
            if (!needsValue(o.logFile)) return -1;
        } else if (a == "--control-socket") {
            if (!needsValue(o.controlSocketPath)) return -1;
            socketNamed = true;
        } else if (a == "--no-control-socket") {
            noSocket = true;
        } else if (a.starts_with("-") && a.size() > 1) {
            error = "unknown option " + a;
            return -1;
        } else {
            error = "unexpected argument " + a;
            return -1;
        }
    }
    if (!o.script.empty() && !o.headless) o.headless = true;
    if (noSocket && socketNamed) {
        error = "--control-socket and --no-control-socket exclude each other";
        return -1;
    }
    o.controlSocket = !noSocket;
    return (o.help || o.version || o.checkPanels) ? 1 : 0;
}

std::string usageText() {
    return "Usage: hlc [options]\n"
           "Control station for multi-channel LED light sources.\n"
           "\n"
           "Options:\n"
           "  --headless         run without windows; automation commands on standard input\n"
           "  --script FILE      run the automation commands of FILE (implies --headless)\n"
           "  --config-dir DIR   use DIR/HLC_Config.ini instead of the one beside the program\n"
           "  --panels-dir DIR   load the panel files from DIR instead of <program folder>/panels\n"
           "  --check-panels     check every panel file of the panels folder and exit\n"
           "                     (non-zero status when a file has a problem)\n"
           "  --log-level LEVEL  diagnostic messages shown: error, warning (default), info, debug\n"
           "  --log-file FILE    also append the diagnostic messages to FILE\n"
           "  --control-socket PATH  take automation commands on the Unix socket PATH\n"
           "                     (default: $XDG_RUNTIME_DIR/hlc/<process id>.sock)\n"
           "  --no-control-socket  no control socket\n"
           "  --version          print the version and exit\n"
           "  -h, --help         print this help and exit\n";
}

std::string versionText() {
    platform::FixedFileInfo info{};
    std::size_t n = platform::readVersionBlock(platform::executablePath(), info);
    if (n < sizeof info || info.signature != platform::kVersionSignature)
        return "hlc (version unknown)";
    char buf[64];
    std::snprintf(buf, sizeof buf, "hlc %u.%u.%u.%u", info.fileVersionMS >> 16,
                  info.fileVersionMS & 0xFFFF, info.fileVersionLS >> 16,
                  info.fileVersionLS & 0xFFFF);
    return buf;
}

std::string firstPanelFile() {
    std::string key = common::readConfig(common::cfg::kFirstPanel, common::kStartupTextMax);
    if (key.size() < common::cfg::kFirstPanelMinLength)
        key = common::readConfig(common::cfg::kFirstTime, common::kStartupTextMax);
    return key;
}

std::string buildTitle(const std::string& softwareName, const std::string& executable) {
    // Without a configured name the window still says what program it is
    // (never a title starting " - ").
    const std::string name = softwareName.empty() ? "HLC" : softwareName;
    platform::FixedFileInfo info{};
    std::size_t n = platform::readVersionBlock(executable, info);
    if (n == 0 || n < sizeof info || info.signature != platform::kVersionSignature) return name;
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, " - %u.%u.%u.%u", info.fileVersionMS >> 16,
                  info.fileVersionMS & 0xFFFF, info.fileVersionLS >> 16,
                  info.fileVersionLS & 0xFFFF);
    return name + suffix;
}

int LoadPanelGlobalM(const char* fileName, int parent, int resource) {
    return ui::LoadPanel(parent, fileName ? fileName : "", resource);
}

int LoadMenuGlobal(int panel, const char* fileName, int resource) {
    return ui::LoadMenuBar(panel, fileName ? fileName : "", resource);
}

int ExitCallBak(int, int, int event, void*, int, int) {
    if (event == ui::EVENT_COMMIT) {
        PortCombo_CloseAll();
        ui::QuitUserInterface(0);
    }
    return 0;
}

int findPortSelector(int panel, PortSelectorKind& kind) {
    for (int id : ui::ctrlIds(panel)) {
        std::string name;
        if (ui::GetCtrlAttribute(panel, id, ui::Attr::ConstantName, name) < 0) continue;
        if (name.find("PORTCOMBOUI") != std::string::npos) {
            kind = PortSelectorKind::Embedded;
            return id;
        }
        if (name.starts_with("PORTCOMBO")) {
            kind = PortSelectorKind::InPanel;
            return id;
        }
    }
    return 0;
}

void setPortSelectorAttach(std::function<void(PortSelectorKind, int, int)> attach) {
    state().attachPortSelector = std::move(attach);
}

void setSettingsSaver(std::function<void()> save) {
    state().saveSettings = std::move(save);
}

EngineStartValues& engineStartValues() {
    return state().engine;
}

int mainPanel() {
    return state().mainPanel;
}

std::vector<std::string> restartArguments(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    bool scripted = false, headless = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0 && args[i] == "--script") {
            scripted = true;
            ++i;
            continue;
        }
        if (args[i] == "--headless") headless = true;
        out.push_back(args[i]);
    }
    if (scripted && !headless) out.push_back("--headless");
    return out;
}

int restartProgram(const std::vector<std::string>& args) {
    const std::vector<std::string> next = restartArguments(args);
    std::vector<char*> argv;
    for (const std::string& a : next) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string exe = platform::executablePath();
    std::fflush(nullptr);
    ::execv(exe.c_str(), argv.data());
    std::fprintf(stderr, "hlc: the restart could not start %s: %s\n", exe.c_str(),
                 std::strerror(errno));
    return -1;
}

void endBySignal(int signal) {
    HLC_INFO("%s received: switching the light source off and ending",
             platform::signalName(signal));
    gEndRequested.store(true);
    ui::postToMainThread([] {
        PortCombo_CloseAll();
        ui::QuitUserInterface(0);
    });
}

int runProgram(const Options& options, const FrontEndFactory& makeFrontEnd) {
    platform::markMainThread();
    gEndRequested.store(false);
    if (!options.configDir.empty()) common::setConfigDirectory(options.configDir);
    if (!options.panelsDir.empty()) ui::setPanelsDirectory(options.panelsDir);
    ui::registerCallbackName("ExitCallBak", &ExitCallBak);

    engine::clearRestartRequest();
    armShutdown();
    // 1. module objects, before the run-time: some read the configuration.
    initModuleObjects();
    // 2. the first panel's file.
    std::string first = firstPanelFile();
    // 3. the UI run-time.
    std::unique_ptr<ui::FrontEnd> fe = makeFrontEnd ? makeFrontEnd() : nullptr;
    if (!fe) {
        PortCombo_CloseAll();
        return 1;
    }
    ui::setFrontEnd(fe.get());
    // Beeps may come from any thread; the front-end sounds them on its own.
    platform::setBeepHandler([] {
        ui::postToMainThread([] {
            if (ui::FrontEnd* f = ui::frontEnd()) f->beep();
        });
    });
    // Ctrl+Q does what the Exit button does.
    ui::setQuitKeyHandler([] {
        PortCombo_CloseAll();
        ui::QuitUserInterface(0);
    });
    // A fault in a thread or a deferred call ends the program the way the
    // Exit button does, once; the exit status then says it failed.
    platform::resetFaults();
    auto faultEnding = std::make_shared<std::atomic<bool>>(false);
    platform::setFaultHandler([faultEnding](const std::string&, const std::string&) {
        if (faultEnding->exchange(true)) return;
        ui::postToMainThread([] {
            PortCombo_CloseAll();
            ui::QuitUserInterface(1);
        });
    });
    // Scripts drive the program beside the operator; a socket that cannot
    // be made is reported and the program runs without it.
    std::unique_ptr<ui::ControlSocket> control;
    if (options.controlSocket) {
        ui::ControlSocketOptions co;
        co.path = options.controlSocketPath;
        if (co.path.empty()) {
            co.path = ui::defaultControlSocketPath(std::to_string(::getpid()));
            co.privateFolder = true;
        }
        co.dialogTimeoutMs = options.controlDialogTimeoutMs;
        control = std::make_unique<ui::ControlSocket>(co);
        std::string why;
        if (control->start(&why)) {
            HLC_INFO("control socket at %s", co.path.c_str());
        } else {
            std::fprintf(stderr, "hlc: no control socket: %s\n", why.c_str());
            control.reset();
        }
    }
    auto release = [&] {
        control.reset();
        platform::setFaultHandler(nullptr);
        ui::setQuitKeyHandler(nullptr);
        platform::setBeepHandler(nullptr);
        ui::setFrontEnd(nullptr);
        fe.reset();
    };
    // 4. the main panel.
    int panel = LoadPanelGlobalM(first.c_str(), 0, 1);
    if (panel < 0) {
        std::fprintf(stderr, "hlc: %s\n", ui::lastError().c_str());
        PortCombo_CloseAll();
        release();
        return 1;
    }
    state().mainPanel = panel;
    ui::setPanelRole("main", panel);
    // What the user set on the page last time (a section of our own).
    restoreRememberedValues(panel, first);
    // 5. its menu bar.
    attachMenuBar(panel);
    attachFirstRunSave(panel);
    // 6. the title.
    std::string exe = platform::executablePath();
    std::string title =
        buildTitle(common::readConfig(common::cfg::kSoftwareName, common::kStartupTextMax),
                   executableFolder() + "/" + baseName(exe));
    ui::SetPanelAttribute(panel, ui::Attr::Title, title);
    // 7. values for the control engine.
    state().engine.exposeTime = common::readConfig(common::cfg::kExposeTime);
    state().engine.gain = common::readConfig(common::cfg::kGain);
    MainWork.exposure = state().engine.exposeTime;
    MainWork.gain = state().engine.gain;
    // 8. the main panel's callback.
    ui::InstallPanelCallback(panel, &mainPanelCallback, nullptr);
    // 9. show it; 10. the port selector; 11. the event loop and the settings.
    if (ui::DisplayPanel(panel) >= 0) {
        attachPortSelector(panel);
        reportStartupTime();
        // A signal before the front-end existed could not post its work: the
        // loop then ends at once and the shutdown below does it.
        if (gEndRequested.load()) ui::QuitUserInterface(0);
        // A callback that throws unwinds the loop; the end below still runs.
        platform::runGuarded("event loop", [] { ui::RunUserInterface(); });
        if (state().saveSettings) state().saveSettings();
        saveRememberedValues(panel, first);
        if (const int page = MainWork.page.panel; page > 0) scan::keepSetUp(page);
        PortCombo_CloseAll();
    }
    // 12. shutdown (a second run does nothing), the panel, the run-time.
    PortCombo_CloseAll();
    if (panel >= 1) ui::DiscardPanel(panel);
    state().mainPanel = 0;
    release();
    return platform::faultCount() > 0 ? 1 : 0;
}

}  // namespace hlc::app
