// Whole scans: the program as the irradiance-map product, the scan page
// opened from its menu, the stage and sensor simulated on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <thread>

#include "scan/grid.h"
#include "scan/journal.h"
#include "scan/run.h"
#include "sim/stage_sensor.h"
#include "tests/scan/scan_test_support.h"

namespace hlc::scan::testing {
namespace {

using app::testing::occurrences;

// The reading a row must hold: the simulated sensor at the row's position.
long simulated(const sim::BeamProfile& beam, const std::string& row, bool uv) {
    int x = 0, y = 0;
    std::sscanf(row.c_str(), "%d,%d", &x, &y);
    const sim::SensorReading r = sim::readSensor(beam, stepsOf(x / 100.0), stepsOf(y / 100.0));
    return uv ? r.uv : r.value;
}

int valueOf(const std::string& row) {
    return std::stoi(row.substr(row.rfind(',') + 1));
}

// 2 x 2 mm at 1 mm: the moves, the rows in rising y whatever the sweep, the
// header rewritten with the counts, the way back, the page closed and the
// file shown in the map.
TEST_F(ScanProgram, SmallGridWritesRowsInRisingY) {
    startSim();
    const std::string out = run(openPage() + scan(2, 2, 1, 1) + mapDrawn(20000) +
                                "panels\n"
                                "graph3d main GR3D_GRPH\nquit\n");
    EXPECT_EQ(occurrences(out, "error"), 0u) << out;
    const std::vector<std::string> expected = {"H:-57,-57", "H:0,57",   "H:0,57", "H:57,0",
                                               "H:0,-57",   "H:0,-57",  "H:57,0", "H:0,57",
                                               "H:0,57",    "H:-57,-57"};
    EXPECT_EQ(sent("H:"), expected);
    EXPECT_EQ(sent("W").size(), 9u);
    const auto lines = fileLines(scanFile);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "0003,0003,0020,0020,3\r");
    const char* rows[] = {"-100,-100,", "-100,0,",   "-100,100,", "0,-100,", "0,0,",
                          "0,100,",     "100,-100,", "100,0,",    "100,100,"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(lines[i + 1].starts_with(rows[i])) << lines[i + 1];
        EXPECT_EQ(valueOf(lines[i + 1]), simulated({}, lines[i + 1], false)) << lines[i + 1];
    }
    EXPECT_EQ(occurrences(out, "role=page"), 0u) << out;  // the page closed itself
    EXPECT_EQ(occurrences(out, "surface 3x3"), 1u) << out;
}

// A 10 x 10 mm scan at 1 mm of a noisy gaussian beam: every value is the
// beam at the row's position within the noise (and exactly the simulated
// reading there), the peak is at the centre, and the map is symmetric under
// both mirrors and the swap of the axes.
TEST_F(ScanProgram, TenByTenScanReproducesTheBeam) {
    sim::StageConfig stage;
    stage.beam.noise = 40;
    stage.beam.seed = 3;
    startSim(stage);
    const std::string out =
        run(openPage() + scan(10, 10, 1, 1) + mapDrawn(30000) + "graph3d main GR3D_GRPH\nquit\n");
    EXPECT_EQ(occurrences(out, "error"), 0u) << out;
    EXPECT_EQ(occurrences(out, "surface 11x11"), 1u) << out;
    const auto lines = fileLines(scanFile);
    ASSERT_EQ(lines.size(), 122u) << out;
    EXPECT_EQ(lines[0], "0011,0011,0100,0100,3\r");
    const double tolerance = stage.beam.noise + 0.5;  // noise, then rounding
    std::map<std::pair<int, int>, int> value;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%d,%d", &x, &y), 2) << lines[i];
        const double expected = sim::beamValue(stage.beam, stepsOf(x / 100.0) * sim::kStageStepMm,
                                               stepsOf(y / 100.0) * sim::kStageStepMm);
        const int v = valueOf(lines[i]);
        value[std::make_pair(x, y)] = v;
        EXPECT_NEAR(v, expected, tolerance) << lines[i];
        // The noise belongs to the position: a value written at another
        // point of the mirror-symmetric beam shows here.
        EXPECT_EQ(v, simulated(stage.beam, lines[i], false)) << lines[i];
    }
    ASSERT_EQ(value.size(), 121u);
    const auto peak = std::max_element(value.begin(), value.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
    EXPECT_EQ(peak->first, std::make_pair(0, 0));
    for (const auto& [at, v] : value) {
        const auto [x, y] = at;
        for (const auto& mirror :
             {std::make_pair(-x, y), std::make_pair(x, -y), std::make_pair(y, x)})
            EXPECT_NEAR(v, value.at(mirror), 2 * tolerance) << x << "," << y;
    }
}

// Geometry through the whole program: an axis of size 0, scan kind 1, and
// radius-only scans with both outside values.
TEST_F(ScanProgram, GridsOfTheSetUp) {
    struct Case {
        const char* name;
        unsigned sizeX, sizeY;
        double step;
        std::string config, page;
        const char* header;
        const char* firstMove;
        std::function<void(const std::vector<std::string>&)> check;
    } cases[] = {
        {"size 0 on Y", 4, 0, 1, "", "", "0005,0001,0040,0000,3", "H:-114,0",
         [](const std::vector<std::string>& rows) {
             for (const auto& r : rows) EXPECT_EQ(r.substr(r.find(',') + 1, 2), "0,") << r;
         }},
        {"kind 1", 10, 10, 2.5, "[SCAN_PLOT]\nKIND_SCAN=1\n", "", "0003,0003,0100,0100,3",
         "H:-86,-86",
         [](const std::vector<std::string>& rows) {
             EXPECT_TRUE(rows[0].starts_with("-150,-250,")) << rows[0];
             EXPECT_TRUE(rows[8].starts_with("350,250,")) << rows[8];
         }},
        {"radius, nearest", 10, 6, 1, "", "set page SCN_MAKERADUS 1\nset page SCN_SETRADUIS 0\n",
         "0011,0007,0100,0060,3", "H:-286,0",
         [](const std::vector<std::string>& rows) {
             // The first line measures only its middle point; the rest take it.
             for (int i = 0; i < 7; ++i) EXPECT_EQ(valueOf(rows[i]), valueOf(rows[3])) << rows[i];
             EXPECT_GT(valueOf(rows[3]), 0);
         }},
        {"radius, zero", 10, 6, 1, "", "set page SCN_MAKERADUS 1\nset page SCN_SETRADUIS 1\n",
         "0011,0007,0100,0060,3", "H:-286,0",
         [](const std::vector<std::string>& rows) {
             for (int i = 0; i < 7; ++i) {
                 if (i != 3) {
                     EXPECT_EQ(valueOf(rows[i]), 0) << rows[i];
                 }
             }
             EXPECT_GT(valueOf(rows[3]), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetScan();
        startSim({}, c.config);
        const std::string out =
            run(openPage() + scan(c.sizeX, c.sizeY, c.step, c.step, c.page) +
                "wait-until main GR3D_SIZEX = " + std::to_string(c.sizeX) + " 30000\nquit\n");
        EXPECT_EQ(occurrences(out, "error"), 0u) << out;
        const auto lines = fileLines(scanFile);
        ASSERT_FALSE(lines.empty()) << out;
        EXPECT_EQ(lines[0], std::string(c.header) + "\r");
        const auto moves = sent("H:");
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(moves[0], c.firstMove);
        c.check(std::vector<std::string>(lines.begin() + 1, lines.end()));
        sim->stop();
    }
}

// Every fourth answer of the stage and sensor is lost: the second, fourth,
// sixth and eighth readings time out and keep their default; the run goes on
// and says so at the end.
TEST_F(ScanProgram, TimedOutReadingsKeepTheirDefault) {
    for (bool uv : {false, true}) {
        SCOPED_TRACE(uv ? "Look At UV" : "first value");
        resetScan();
        setReplyWaitMs(300);
        sim::StageConfig stage;
        stage.dropEvery = 4;
        startSim(stage);
        const std::string out =
            run(openPage() + scan(2, 2, 1, 1, uv ? "set page SCN_GETUV 1\n" : "") +
                "wait-dialog 20000\nanswer\nwait-until main GR3D_SIZEX = 2 20000\nquit\n");
        EXPECT_EQ(occurrences(out, "Not W=4,Move=0"), 1u) << out;
        const auto lines = fileLines(scanFile);
        ASSERT_EQ(lines.size(), 10u) << out;
        for (int i = 1; i <= 9; ++i) {
            const bool lost = i % 2 == 0;
            EXPECT_EQ(valueOf(lines[i]), lost ? (uv ? -1 : -10) : simulated({}, lines[i], uv))
                << lines[i];
        }
        sim->stop();
    }
}

// STOP: the line under way is not written, the header keeps its zero counts,
// the stage comes back, the page stays open with the R inquiry on again.
TEST_F(ScanProgram, StopLeavesNoRowsAndTheStageAtTheStart) {
    sim::StageConfig stage;
    // About 0.6 s per line of travel: the STOP comes in the second line,
    // once the progress line counts the first one done.
    stage.travelMsPerMm = 20;
    startSim(stage);
    const std::string out =
        run(openPage() + scan(30, 30, 1, 1) +
            "wait-until page SCN_PROGRESS ~ \"Line 1 of 31 \xc2\xb7\" 30000\n"
            "press page 5_SCN_SCN\n" +
            "wait-until page SCN_PROGRESS = \"" + kStoppedText +
            "\" 20000\nget page 1_R_D_AL1\npanels\ngraph3d main GR3D_GRPH\nquit\n");
    EXPECT_EQ(occurrences(out, "error"), 0u) << out;
    const auto lines = fileLines(scanFile);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "0000,0000,0300,0300,3\r");
    EXPECT_EQ((lines.size() - 1) % 31, 0u);  // whole lines only
    EXPECT_LT(lines.size(), 1u + 31 * 31);
    // The map showed every line written while the scan ran, and nothing was
    // loaded at the STOP.
    const std::size_t written = (lines.size() - 1) / 31;
    ASSERT_GT(written, 0u) << out;
    EXPECT_EQ(occurrences(out, "surface " + std::to_string(written) + "x31"), 1u) << out;
    EXPECT_EQ(sim->withModel([](sim::ControllerModel& m) { return m.stageX; }), 0);
    EXPECT_EQ(sim->withModel([](sim::ControllerModel& m) { return m.stageY; }), 0);
    EXPECT_EQ(occurrences(out, "role=page"), 1u) << out;
    EXPECT_EQ(occurrences(out, "value \"1\""), 1u) << out;  // 1_R_D_AL1
}

// The page shows the points and the time a scan will take as the set-up is
// typed: first from the measurement time, then from the last run.
TEST_F(ScanProgram, EstimateBeforeTheRun) {
    startSim();
    // The page's start-up lines are answered first: their replies set the
    // sensor's rings. The sensor's reading ("R", after them) says they came.
    const std::string out = run(
        openPage() +
        "wait-until page R_D_OUT_0 = 10000 5000\nset page E_D_INQ_3 3\nset page SCN_SIZEX 10\nset "
        "page SCN_STEPX 1\n" +
        "set page SCN_SIZEY 4\nset page SCN_STEPY 2\nget page SCN_PROGRESS\n" + scan(2, 2, 1, 1) +
        "wait-until main GR3D_SIZEX = 2 20000\nmenu main LOAD2_ScanFile\n"
        "set page SCN_SIZEX 4\nget page SCN_PROGRESS\nquit\n");
    // 11 lines of 3 points at 0.5 s + 0.1 s each.
    EXPECT_EQ(occurrences(out, "value \"33 points \xc2\xb7 about 0:20 (first estimate)\""), 1u)
        << out;
    // The page opened again keeps the last set-up: 5 lines of 3 points.
    EXPECT_EQ(occurrences(out, "value \"15 points \xc2\xb7 about "), 1u) << out;
    EXPECT_EQ(occurrences(out, "first estimate"), 1u) << out;
}

TEST_F(ScanProgram, ScanPressedTwiceRunsOnce) {
    startSim();
    const std::string out =
        run(openPage() +
            "set page SCN_SIZEX 2\nset page SCN_STEPX 1\n"
            "press page SCN_SCN\npress page SCN_SCN\nwait-dialog 5000\nanswer " +
            scanFile.string() + "\nwait-until main GR3D_SIZEX = 2 20000\nquit\n");
    EXPECT_EQ(occurrences(out, "\"New log file\""), 1u) << out;
    EXPECT_EQ(sent("W").size(), 3u);
    EXPECT_EQ(fileLines(scanFile)[0], "0003,0001,0020,0000,3\r");
}

// A scan file that cannot be written is said at once and nothing is measured.
TEST_F(ScanProgram, UnwritableFileIsReportedAndNothingIsMeasured) {
    startSim();
    scanFile = root / "no" / "such" / "folder" / "scan.csv";
    const std::string out = run(openPage() + scan(2, 2, 1, 1) +
                                "wait-dialog 10000\nanswer\nget page SCN_PROGRESS\nquit\n");
    EXPECT_GE(occurrences(out, "Failed: 0 of 1 files written (" + scanFile.string()), 2u) << out;
    EXPECT_TRUE(sent("W").empty());
    EXPECT_FALSE(fs::exists(scanFile));
}

}  // namespace
}  // namespace hlc::scan::testing

namespace hlc::scan::testing {
namespace {

using app::testing::occurrences;

sim::StageConfig noisyStage() {
    sim::StageConfig stage;
    stage.beam.noise = 30;
    stage.beam.seed = 7;
    return stage;
}

// A scan cut off by a lost port goes on from its journal, and the file ends
// byte for byte like an uninterrupted scan of the same beam.
TEST_F(ScanProgram, ScanCutOffByALostPortResumesToTheSameFile) {
    // The uninterrupted scan.
    const fs::path reference = root / "reference.csv";
    scanFile = reference;
    startSim(noisyStage());
    run(openPage() + scan(10, 10, 1, 1) + "wait-until main GR3D_SIZEX = 10 30000\nquit\n");
    const std::string expected = fileText(reference);
    ASSERT_TRUE(expected.starts_with("0011,0011,0100,0100,3\r\n"));
    sim->stop();

    // The same scan, the port lost part-way.
    scanFile = root / "scan.csv";
    sim::SimOptions o;
    o.controller.stage = noisyStage();
    o.fault = sim::FaultMode::Drop;
    o.dropAfterLines = 70;
    sim = std::make_unique<sim::PtySimulator>(o);
    ASSERT_TRUE(sim->start());
    writeConfig("[Section]\nKey=Graph3DUI.uir\nMenu=ScanFile.uir\nCOM_Port=1\n[PORTS]\nCOM1=" +
                sim->path() + "\n");
    const std::string cut =
        run(openPage() + scan(10, 10, 1, 1) + "wait-dialog 30000\nanswer\nwait 500\nquit\n");
    EXPECT_GE(occurrences(cut, "The port is closed: the scan ended at line"), 1u) << cut;
    const long stageX = sim->withModel([](sim::ControllerModel& m) { return m.stageX; });
    const long stageY = sim->withModel([](sim::ControllerModel& m) { return m.stageY; });
    sim->stop();
    Journal journal;
    ASSERT_TRUE(readJournal(scanFile.string(), &journal));
    EXPECT_EQ(journal.state, "running");
    ASSERT_GT(journal.linesDone, 0);
    ASSERT_LT(journal.linesDone, 11);
    EXPECT_TRUE(fileText(scanFile).starts_with("0000,0000,0100,0100,3\r\n"));

    // The controller comes back; the stage stands where the lost port left
    // it, unless its last move was never answered: then the operator brings
    // it to the centre when asked.
    startSim(noisyStage());
    sim->withModel([&](sim::ControllerModel& m) {
        m.stageX = stageX;
        m.stageY = stageY;
    });
    if (!journal.positionKnown) {
        const std::string asked =
            run(openPage() + scan(10, 10, 1, 1) + "wait-dialog 10000\nanswer\nquit\n");
        EXPECT_EQ(occurrences(asked, "cut off while the stage was moving"), 1u) << asked;
        sim->withModel([](sim::ControllerModel& m) { m.stageX = m.stageY = 0; });
    }
    const std::string resumed =
        run(openPage() + scan(10, 10, 1, 1) + "wait-dialog 10000\nanswer yes\n" +
            "wait-until main GR3D_SIZEX = 10 30000\nquit\n");
    EXPECT_EQ(
        occurrences(resumed, "Resume at line " + std::to_string(journal.linesDone + 1) + " of 11"),
        1u)
        << resumed;
    EXPECT_EQ(fileText(scanFile), expected);
    ASSERT_TRUE(readJournal(scanFile.string(), &journal));
    EXPECT_EQ(journal.state, "complete");
}

// A cable pulled while the run waits for the stage or the sensor: the wait
// ends with the port, not at its time-out (set far beyond the script's
// waits, so only a wait that ends with the port lets the run end), and the
// progress line says why instead of a time left.
TEST_F(ScanProgram, LostPortEndsTheWaitAndSaysWhy) {
    struct Case {
        const char* name;
        const char* lostAt;  // the line whose answer never comes
        int lateEvery;       // 1: every answer late; 2: the readings only
        bool positionKnown;
    } cases[] = {
        {"during the first move", "H:-286,-286", 1, false},
        {"during the first reading", "W:", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetScan();
        setReplyWaitMs(10 * 60 * 1000);
        sim::StageConfig stage;
        stage.lateEvery = c.lateEvery;
        stage.lateMs = 10 * 60 * 1000;
        startSim(stage);
        std::thread cable([&] {
            if (sim->traffic().waitForLine(c.lostAt, std::chrono::seconds(60)))
                sim->dropConnection();
        });
        const std::string out = run(openPage() + scan(10, 10, 1, 1) +
                                    "wait-dialog 60000\nanswer\nget page SCN_PROGRESS\nquit\n");
        cable.join();
        ASSERT_TRUE(sim->dropped()) << out;
        const std::string why = "The port is closed: the scan ended at line 1 of 11";
        // The run's message, then its progress line holding the same.
        EXPECT_EQ(occurrences(out, why), 2u) << out;
        EXPECT_EQ(occurrences(out, "value \"" + why + "\""), 1u) << out;
        EXPECT_EQ(occurrences(out, "error"), 0u) << out;
        // The lost port is not counted as a failed point.
        EXPECT_EQ(occurrences(out, "Not W="), 0u) << out;
        EXPECT_EQ(ScanPlot.running.load(), 0);
        Journal journal;
        ASSERT_TRUE(readJournal(scanFile.string(), &journal));
        EXPECT_EQ(journal.state, "running");
        EXPECT_EQ(journal.linesDone, 0);
        EXPECT_EQ(journal.positionKnown, c.positionKnown);
        EXPECT_EQ(fileText(scanFile), "0000,0000,0100,0100,3\r\n");
        sim->stop();
    }
}

// Where the stage stands is not known when the program ended between a move
// and its answer, or when the computer restarted since the journal was
// written (the position at each move is not synced): the scan does not
// guess; it asks for the centre, and the next SCAN goes on from there to the
// file an uninterrupted scan writes.
TEST_F(ScanProgram, UncertainPositionAsksForTheCentreBeforeResuming) {
    startSim(noisyStage());
    run(openPage() + scan(2, 2, 1, 1) + "wait-until main GR3D_SIZEX = 2 20000\nquit\n");
    const std::string expected = fileText(scanFile);
    ASSERT_TRUE(expected.starts_with("0003,0003,0020,0020,3\r\n"));
    const auto rows = fileLines(scanFile);
    struct Case {
        const char* name;
        bool positionKnown;
        std::string boot;
        const char* says;
    } cases[] = {
        {"ended during a move", false, currentBoot(), "cut off while the stage was moving"},
        {"written before the computer restarted", true, "an earlier boot",
         "The computer restarted since"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As a crash in the second line leaves it: one whole line, a part of
        // the next, the header without counts.
        {
            std::ofstream cut(scanFile, std::ios::binary | std::ios::trunc);
            cut << "0000,0000,0020,0020,3\r\n";
            for (int i = 1; i <= 5; ++i) cut << rows[static_cast<std::size_t>(i)] << "\n";
        }
        Journal j;
        ASSERT_TRUE(readJournal(scanFile.string(), &j));
        j.state = "running";
        j.linesDone = 1;
        j.x = 0;
        j.y = 57;
        j.positionKnown = c.positionKnown;
        j.boot = c.boot;
        ASSERT_TRUE(writeJournal(scanFile.string(), j));
        sim->withModel([](sim::ControllerModel& m) {
            m.stageX = 0;
            m.stageY = 57;
        });
        sim->traffic().clear();
        const std::string asked =
            run(openPage() + scan(2, 2, 1, 1) + "wait-dialog 10000\nanswer\nquit\n");
        EXPECT_EQ(occurrences(asked, c.says), 1u) << asked;
        EXPECT_TRUE(sent("H:").empty());
        EXPECT_TRUE(sent("W").empty());
        ASSERT_TRUE(readJournal(scanFile.string(), &j));
        EXPECT_TRUE(j.positionKnown);
        EXPECT_EQ(j.x, 0);
        EXPECT_EQ(j.y, 0);
        EXPECT_EQ(j.boot, currentBoot());
        // The operator brought the stage to the centre.
        sim->withModel([](sim::ControllerModel& m) { m.stageX = m.stageY = 0; });
        const std::string resumed = run(openPage() + scan(2, 2, 1, 1) +
                                        "wait-dialog 10000\nanswer yes\n"
                                        "wait-until main GR3D_SIZEX = 2 20000\nquit\n");
        EXPECT_EQ(occurrences(resumed, "Resume at line 2 of 3"), 1u) << resumed;
        EXPECT_EQ(fileText(scanFile), expected);
    }
}

}  // namespace
}  // namespace hlc::scan::testing
