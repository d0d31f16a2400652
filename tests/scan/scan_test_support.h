#pragma once
// The program in-process on the headless front-end as the irradiance-map
// product (the map as main panel, the scan page from its menu), with the
// simulated controller, stage and sensor on a pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scan/scan.h"
#include "sim/pty_simulator.h"
#include "tests/app/program_fixture.h"

namespace hlc::scan::testing {

namespace fs = std::filesystem;

inline std::vector<std::string> fileLines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p, std::ios::binary);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

inline std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ScanProgram : public app::testing::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        resetScan();
        scanFile = root / "scan.csv";
    }
    void TearDown() override {
        if (sim) sim->stop();
        ProgramTest::TearDown();
        resetScan();
    }
    // Starts the simulator with the stage and sensor given.
    void startSim(sim::StageConfig stage = {}, const std::string& extraConfig = "") {
        sim::SimOptions o;
        o.controller.stage = stage;
        sim = std::make_unique<sim::PtySimulator>(o);
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
        writeConfig("[Section]\nKey=Graph3DUI.uir\nMenu=ScanFile.uir\nCOM_Port=1\n[PORTS]\nCOM1=" +
                    sim->path() + "\n" + extraConfig);
    }
    // Connects and opens the scan page.
    static std::string openPage() {
        return "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
               "wait 300\n"
               "menu main LOAD2_ScanFile\n";
    }
    // Sets the page up and presses SCAN, choosing the scan file.
    std::string scan(unsigned sizeX, unsigned sizeY, double stepX, double stepY,
                     const std::string& extra = "") const {
        return "set page SCN_SIZEX " + std::to_string(sizeX) + "\nset page SCN_SIZEY " +
               std::to_string(sizeY) + "\nset page SCN_STEPX " + std::to_string(stepX) +
               "\nset page SCN_STEPY " + std::to_string(stepY) + "\n" + extra +
               "press page SCN_SCN\nwait-dialog 5000\nanswer " + scanFile.string() + "\n";
    }
    // Waits until the map has drawn the scan file: its loader makes the
    // panel's title the file's name last of all.
    std::string mapDrawn(int timeoutMs) const {
        return "wait-until main 0 title = \"" + scanFile.string() + "\" " +
               std::to_string(timeoutMs) + "\n";
    }
    // Lines the program sent that begin with `prefix`.
    std::vector<std::string> sent(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& l : sim->traffic().received())
            if (l.starts_with(prefix)) out.push_back(l);
        return out;
    }
    std::unique_ptr<sim::PtySimulator> sim;
    fs::path scanFile;
};

}  // namespace hlc::scan::testing
