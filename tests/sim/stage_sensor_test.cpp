// The simulated XY stage and light sensor: moves and jogs in motor steps,
// readings from the beam profile at the stage position with noise that
// depends on the position and the seed only, travel times, dropped and late
// answers; on a pseudo-terminal and through hlc-sim's command line.
#include "sim/stage_sensor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim/controller_model.h"
#include "sim/pty_simulator.h"
#include "tests/sim/sim_program.h"

namespace hlc::sim {
namespace {

using Lines = std::vector<std::string>;

// A beam whose half maximum lies exactly 40 steps from its centre.
BeamProfile testBeam() {
    BeamProfile b;
    b.peak = 1000;
    b.widthMm = 2 * 40 * kStageStepMm;
    return b;
}

ControllerModel stageModel(StageConfig stage = {}) {
    ControllerConfig config;
    config.stage = stage;
    return ControllerModel(config);
}

// Moves, jogs and readings, in order, with the stage position after each.
TEST(SimStage, MovesJogsAndReadings) {
    StageConfig stage;
    stage.beam = testBeam();
    ControllerModel m = stageModel(stage);
    struct Step {
        const char* command;
        Lines replies;
        long x, y;
    } steps[] = {
        {"W:", {"W,1000,250\r"}, 0, 0},  // at the beam's centre
        {"H:57,-29", {"H:57,-29\r"}, 57, -29},
        {"H:-57,29", {"H:-57,29\r"}, 0, 0},
        {"H:40,0", {"H:40,0\r"}, 40, 0},
        {"W:", {"W,500,125\r"}, 40, 0},     // half maximum
        {"W:100", {"W,500,125\r"}, 40, 0},  // the debug form reads the same
        {"W", {"W,500,125\r"}, 40, 0},
        {"G:-10,0", {"G:-10,0\r"}, 30, 0},  // the scan page's jogs
        {"G:0,10", {"G:0,10\r"}, 30, 10},
        {"G:10,0", {"G:10,0\r"}, 40, 10},
        {"G:0,-10", {"G:0,-10\r"}, 40, 0},
        {"G:1,4", {"G:1,4\r"}, 40, 0},  // the LED panels' gain: no move
        {"G:1,0", {"G:1,0\r"}, 40, 0},
        {"G:0,0", {"G:0,0\r"}, 40, 0},
        {"G:1", {"G:1\r"}, 40, 0},
        {"H", {"H0.00,0.00,0.00,0.00\r"}, 40, 0},  // still the power readings
        {"H:-40", {"H:-40\r"}, 0, 0},              // a missing field moves 0
        {"H:0,-40", {"H:0,-40\r"}, 0, -40},
        {"W:", {"W,500,125\r"}, 0, -40},
        {"R", {"R500\r"}, 0, -40},  // the page's periodic reading: the first value
        {"H:0,40", {"H:0,40\r"}, 0, 0},
        {"R:1", {"R1000\r"}, 0, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(m.handle(s.command), s.replies) << s.command;
        EXPECT_EQ(m.stageX, s.x) << s.command;
        EXPECT_EQ(m.stageY, s.y) << s.command;
        EXPECT_TRUE(m.takeDelayed().empty()) << s.command;
    }
}

TEST(SimStage, BeamProfiles) {
    BeamProfile gauss = testBeam();
    BeamProfile flat = gauss;
    flat.shape = BeamShape::FlatTop;
    flat.widthMm = 1.0;
    flat.centreXMm = 1.0;
    flat.centreYMm = -2.0;
    struct Case {
        const BeamProfile* beam;
        double x, y, value;
    } cases[] = {
        {&gauss, 0, 0, 1000},     {&gauss, 0.7, 0, 500},
        {&gauss, 0, -0.7, 500},   {&gauss, 1.4, 0, 62.5},    // twice the half width: 2^-4
        {&flat, 1.0, -2.0, 1000}, {&flat, 1.5, -2.0, 1000},  // on the edge of the disc
        {&flat, 1.0, -1.5, 1000}, {&flat, 1.51, -2.0, 0},
        {&flat, 1.0, -2.51, 0},   {&flat, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(beamValue(*c.beam, c.x, c.y), c.value, 1e-9) << c.x << "," << c.y;
    }
    // The scan's grid is symmetric about the centre, and so are the readings.
    for (long s : {3L, 17L, 57L, 114L}) {
        const long v = readSensor(gauss, s, 0).value;
        EXPECT_EQ(readSensor(gauss, -s, 0).value, v);
        EXPECT_EQ(readSensor(gauss, 0, s).value, v);
        EXPECT_EQ(readSensor(gauss, 0, -s).value, v);
        EXPECT_LT(v, 1000);
    }
    BeamShape shape = BeamShape::Gaussian;
    EXPECT_TRUE(beamShapeFromName(beamShapeName(BeamShape::FlatTop), shape));
    EXPECT_EQ(shape, BeamShape::FlatTop);
    EXPECT_FALSE(beamShapeFromName("square", shape));
}

// The noise depends on the position and the seed alone: another path to the
// same point (a resumed scan) reads the same; another seed reads otherwise.
TEST(SimStage, NoiseIsAFunctionOfPositionAndSeed) {
    StageConfig stage;
    stage.beam = testBeam();
    stage.beam.noise = 30;
    ControllerModel direct = stageModel(stage);
    ControllerModel roundabout = stageModel(stage);
    roundabout.handle("H:500,-300");
    roundabout.handle("G:0,10");
    roundabout.handle("W:");
    roundabout.handle("H:-480,280");
    direct.handle("H:20,-10");
    EXPECT_EQ(direct.handle("W:"), roundabout.handle("W:"));

    BeamProfile other = stage.beam;
    other.seed = 2;
    int differing = 0;
    double sum = 0;
    int n = 0;
    for (long x = -60; x <= 60; x += 3) {
        for (long y = -60; y <= 60; y += 3) {
            const double d = beamNoise(stage.beam, x, y);
            EXPECT_LE(std::fabs(d), 30.0);
            EXPECT_EQ(d, beamNoise(stage.beam, x, y));
            if (d != beamNoise(other, x, y)) ++differing;
            sum += d;
            ++n;
        }
    }
    EXPECT_GT(differing, n / 2);
    EXPECT_LT(std::fabs(sum / n), 5.0);  // centred on the profile
    // Readings never go below 0, far out where the noise outweighs the beam.
    for (long x = 2000; x < 2100; ++x) EXPECT_GE(readSensor(stage.beam, x, 0).value, 0);
}

// A move's answer comes after a travel time that grows with the longer axis
// of the move; a reading answers at once.
TEST(SimStage, TravelTimeGrowsWithDistance) {
    StageConfig stage;
    stage.travelMsPerMm = 100;
    ControllerModel m = stageModel(stage);
    struct Case {
        const char* command;
        int delayMs;  // -1: answered at once
    } cases[] = {
        {"H:57,0", 100},     // 0.9975 mm
        {"H:-120,29", 210},  // the longer axis counts
        {"H:10,-571", 999}, {"H:0,0", -1}, {"W:", -1},
    };
    for (const Case& c : cases) {
        const Lines replies = m.handle(c.command);
        const auto later = m.takeDelayed();
        if (c.delayMs < 0) {
            EXPECT_EQ(replies.size(), 1u) << c.command;
            EXPECT_TRUE(later.empty()) << c.command;
        } else {
            EXPECT_TRUE(replies.empty()) << c.command;
            ASSERT_EQ(later.size(), 1u) << c.command;
            EXPECT_EQ(later[0].line, c.command);
            EXPECT_EQ(later[0].delayMs, c.delayMs) << c.command;
        }
    }
    EXPECT_EQ(m.stageX, -53);
    EXPECT_EQ(m.stageY, -542);
}

// Every n-th answer of the stage and sensor dropped or late; other lines
// neither count nor change.
TEST(SimStage, DroppedAndLateAnswers) {
    StageConfig stage;
    stage.dropEvery = 3;
    stage.lateEvery = 2;
    stage.lateMs = 700;
    ControllerModel m = stageModel(stage);
    struct Case {
        const char* command;
        bool now;
        int lateMs;  // 0: not late
    } cases[] = {
        {"H:1,0", true, 0},   // 1
        {"W:", false, 700},   // 2: late
        {"V:1", true, 0},     // not the stage's
        {"H:1,0", false, 0},  // 3: dropped (the stage still moves)
        {"W:", false, 700},   // 4: late
        {"G:10,0", true, 0},  // jogs are not counted
        {"H:1,0", true, 0},   // 5
        {"W:", false, 0},     // 6: dropped before it could be late
        {"W:", true, 0},      // 7
    };
    for (const Case& c : cases) {
        const Lines replies = m.handle(c.command);
        const auto later = m.takeDelayed();
        EXPECT_EQ(replies.size(), c.now ? 1u : 0u) << c.command;
        EXPECT_EQ(later.size(), c.lateMs > 0 ? 1u : 0u) << c.command;
        if (!later.empty()) {
            EXPECT_EQ(later[0].delayMs, c.lateMs) << c.command;
        }
    }
    EXPECT_EQ(m.stageX, 13);
}

// On the terminal: a long move is answered after a reading sent behind it.
TEST(SimStagePty, MoveAnswersAfterItsTravel) {
    SimOptions o;
    o.controller.stage.beam = testBeam();
    o.controller.stage.travelMsPerMm = 10;
    PtySimulator sim(o);
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    Terminal term(sim.path());
    ASSERT_TRUE(term.ok());
    term.send("H:2286,0\nV:1\n");  // 40 mm: 400 ms
    const std::string expected = "V15\rH:2286,0\r";
    EXPECT_EQ(term.receive(expected.size()), expected);
    term.send("H:-2246,0\n");
    EXPECT_EQ(term.receive(10), "H:-2246,0\r");
    term.send("W:\n");
    EXPECT_EQ(term.receive(10), "W,500,125\r");
    EXPECT_EQ(sim.withModel([](ControllerModel& m) { return m.stageX; }), 40);
    sim.stop();
}

TEST(SimStageProgram, CommandLineShapesTheBeam) {
    Process p = spawnSim({"--beam", "flat-top", "--beam-centre", "0.7,-0.35", "--beam-width", "1",
                          "--beam-peak", "321", "--beam-seed", "9", "--travel-ms-per-mm", "0",
                          "--drop-every", "4", "--late-every", "0", "--late-ms", "0"});
    ASSERT_GT(p.pid, 0);
    const std::string path = readLine(p.out);
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
    {
        Terminal t(path);
        ASSERT_TRUE(t.ok());
        // Outside the disc, then at its centre (40, -20 steps); the fourth
        // answer is dropped, so the reading after it is the fifth.
        t.send("W:\nH:40,-20\nW:\nH:1,0\nW:\n");
        const std::string expected = "W,0,0\rH:40,-20\rW,321,80\rW,321,80\r";
        EXPECT_EQ(t.receive(expected.size()), expected);
        ASSERT_EQ(::write(p.in, "quit\n", 5), 5);
    }
    EXPECT_EQ(waitExit(p.pid), 0);
    ::close(p.in);
    ::close(p.out);

    const std::vector<std::vector<std::string>> bad = {
        {"--beam", "square"},   {"--beam-centre", "1"}, {"--beam-centre", "a,2"},
        {"--beam-width", "-1"}, {"--beam-noise", "x"},  {"--travel-ms-per-mm", "-5"},
        {"--drop-every", "-1"}, {"--late-ms"},          {"--beam-peak", "nan"},
    };
    for (const auto& args : bad) {
        Process q = spawnSim(args);
        ASSERT_GT(q.pid, 0);
        ::close(q.in);
        EXPECT_EQ(waitExit(q.pid), 2) << args[0];
        ::close(q.out);
    }
}

}  // namespace
}  // namespace hlc::sim
