#pragma once
// The program in-process on the headless front-end, in a folder of its own
// (configuration file and a copy of the panel files), driven by a script as a
// user would drive it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/shutdown.h"
#include "app/startup.h"
#include "common/config.h"
#include "engine/main_work.h"
#include "platform/headless/headless_frontend.h"
#include "sim/pty_simulator.h"

namespace hlc::app::testing {

namespace fs = std::filesystem;

// How often part stands in text (overlapping counts too).
inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct PlotLine {
    int points = 0;
    double lastY = -1;
};

// The "plot" lines of the driver's graph dump that follows `marker` in the output.
inline std::vector<PlotLine> plotsAfter(const std::string& out, const std::string& marker) {
    std::vector<PlotLine> plots;
    const auto at = out.find(marker);
    if (at == std::string::npos) return plots;
    const auto end = out.find("\nok", at);
    const std::string part =
        out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    static const std::regex line(R"(plot \d+ "[^"]*" points=(\d+) last=([-0-9.e+]+),([-0-9.e+]+))");
    for (std::sregex_iterator it(part.begin(), part.end(), line), stop; it != stop; ++it)
        plots.push_back({std::stoi((*it)[1]), std::stod((*it)[3])});
    return plots;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::resetModel();
        resetShutdown();
        setPortSelectorAttach(nullptr);
        setSettingsSaver(nullptr);
        root = fs::temp_directory_path() /
               ("hlc-program-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "panels");
        for (const auto& e : fs::directory_iterator(fs::path(HLC_BINARY_DIR) / "panels"))
            if (e.path().extension() == ".json")
                fs::copy_file(e.path(), root / "panels" / e.path().filename());
        options.configDir = root.string();
        options.panelsDir = (root / "panels").string();
        options.headless = true;
    }
    void TearDown() override {
        common::setConfigDirectory("");
        ui::setPanelsDirectory("");
        resetShutdown();
        setPortSelectorAttach(nullptr);
        setSettingsSaver(nullptr);
        MainWorking_INIT_POINTERS();  // ends engine threads a run left
        ui::resetModel();
        fs::remove_all(root);
    }
    void writeConfig(const std::string& text) { std::ofstream(root / "HLC_Config.ini") << text; }
    void writePanel(const std::string& name, const std::string& text) {
        std::ofstream(root / "panels" / name) << text;
    }
    // Runs the program with the script; returns the driver's output.
    std::string run(const std::string& script, int* result = nullptr) {
        std::istringstream in(script);
        std::ostringstream out;
        int r = runProgram(
            options, [&]() -> std::unique_ptr<ui::FrontEnd> { return ui::makeHeadless(&in, out); });
        if (result) *result = r;
        return out.str();
    }
    fs::path root;
    Options options;
};

// The program against hlc-sim on a pseudo-terminal as COM1, started on a
// product panel; `section` adds lines to the configuration's [Section] (a
// menu bar, a gain). Call it from SetUp under ASSERT_NO_FATAL_FAILURE.
class SimProgramTest : public ProgramTest {
protected:
    void startWithSim(const std::string& product, const std::string& section = "") {
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
        writeConfig("[Section]\nKey=" + product + "\n" + section +
                    "COM_Port=1\n[PORTS]\nCOM1=" + sim.path() + "\n");
    }
    void TearDown() override {
        sim.stop();
        ProgramTest::TearDown();
    }
    sim::PtySimulator sim;
};

}  // namespace hlc::app::testing
