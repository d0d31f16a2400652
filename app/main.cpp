// Entry point of hlc: the command line, the choice of front-end, then the
// start-up sequence of the app library.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "engine/panel_lint.h"
#include "engine/settings.h"
#include "platform/headless/headless_frontend.h"
#include "platform/log.h"
#include "platform/qt/qt_frontend.h"
#include "platform/signals.h"

namespace {

// QApplication ends the process when it finds no display; say why instead.
std::unique_ptr<hlc::ui::FrontEnd> makeQtFrontEnd(int& argc, char** argv) {
    const std::string problem = hlc::ui::displayProblem();
    if (!problem.empty()) {
        std::fprintf(stderr,
                     "hlc: cannot open windows: %s\n"
                     "hlc: start with --headless to run without windows\n",
                     problem.c_str());
        return nullptr;
    }
    return std::make_unique<hlc::ui::QtFrontEnd>(argc, argv);
}

// The configuration folder must exist and take files: the program writes its
// configuration and logs there. Empty when it does.
std::string configDirProblem(const std::string& dir) {
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec))
        return "the configuration folder " + dir + " does not exist";
    if (!std::filesystem::is_directory(dir, ec)) return dir + " is not a folder";
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return "cannot write in the configuration folder " + dir + " (" + std::strerror(errno) +
               ")";
    return {};
}

// An installed program cannot keep its configuration and files beside its
// executable (<prefix>/bin is not the user's): each user gets
// $XDG_CONFIG_HOME/hlc (~/.config/hlc), made on the first start. Empty, with
// *why, when there is no such folder and none can be made.
std::string installedConfigDir(std::string* why) {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.config";
    } else {
        *why = "neither XDG_CONFIG_HOME nor HOME names a folder for the configuration";
        return {};
    }
    const std::string dir = base + "/hlc";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        *why = "cannot make the configuration folder " + dir + " (" + ec.message() + ")";
        return {};
    }
    return dir;
}

}  // namespace

int main(int argc, char** argv) {
    // Kept before the front-end takes its own options out of argv.
    const std::vector<std::string> arguments(argv, argv + argc);
    hlc::app::Options options;
    std::string error;
    int parsed = hlc::app::parseOptions(argc, argv, options, error);
    if (parsed < 0) {
        std::fprintf(stderr, "hlc: %s\n%s", error.c_str(), hlc::app::usageText().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(hlc::app::usageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts(hlc::app::versionText().c_str());
        return 0;
    }
    if (!options.logLevel.empty()) {
        hlc::log::Level level = hlc::log::Level::warning;
        hlc::log::parseLevel(options.logLevel, &level);  // checked by parseOptions
        hlc::log::setLevel(level);
    }
    if (!options.logFile.empty()) {
        std::string why;
        if (!hlc::log::setFile(options.logFile, &why)) {
            std::fprintf(stderr, "hlc: cannot open the log file %s\n", why.c_str());
            return 2;
        }
    }
    if (options.checkPanels) {
        if (!options.panelsDir.empty()) hlc::ui::setPanelsDirectory(options.panelsDir);
        std::string dir = hlc::ui::panelsDirectory();
        int problems = hlc::engine::checkPanelsFolder(dir, std::cout);
        std::printf("%s: %d problem%s\n", dir.c_str(), problems, problems == 1 ? "" : "s");
        return problems == 0 ? 0 : 1;
    }
    if (options.configDir.empty() && hlc::ui::installedLayout()) {
        std::string why;
        options.configDir = installedConfigDir(&why);
        if (options.configDir.empty()) {
            std::fprintf(stderr, "hlc: %s; name one with --config-dir\n", why.c_str());
            return 2;
        }
    }
    if (!options.configDir.empty()) {
        const std::string problem = configDirProblem(options.configDir);
        if (!problem.empty()) {
            std::fprintf(stderr, "hlc: %s\n", problem.c_str());
            return 2;
        }
    }
    if (!options.script.empty() && !std::ifstream(options.script)) {
        std::fprintf(stderr, "hlc: cannot open the script %s\n", options.script.c_str());
        return 2;
    }

    hlc::app::FrontEndFactory factory;
    if (options.headless) {
        factory = [&]() -> std::unique_ptr<hlc::ui::FrontEnd> {
            if (options.script.empty()) return hlc::ui::makeHeadlessFromFd(0, std::cout);
            std::string err;
            auto fe = hlc::ui::makeHeadlessFromFile(options.script, std::cout, &err);
            if (!fe) std::fprintf(stderr, "hlc: %s\n", err.c_str());
            return fe;
        };
    } else {
        factory = [&]() -> std::unique_ptr<hlc::ui::FrontEnd> {
            return makeQtFrontEnd(argc, argv);
        };
    }
    // Ctrl+C, a logout or a service stop switch the light source off too.
    hlc::platform::installTerminationSignals(&hlc::app::endBySignal);
    const int result = hlc::app::runProgram(options, factory);
    hlc::platform::removeTerminationSignals();
    if (hlc::engine::restartRequested() && hlc::app::restartProgram(arguments) < 0) return 1;
    return result;
}
