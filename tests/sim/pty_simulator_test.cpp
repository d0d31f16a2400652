// The simulator on its pseudo-terminal, driven from a plain terminal file the
// test opens: replies, the time-stamped traffic, each fault mode, and the
// end closing while connected. Also the hlc-sim program's command line.
#include "sim/pty_simulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "tests/sim/sim_program.h"

namespace hlc::sim {
namespace {

// Each test calls start with its options, which builds the simulator, starts it and opens a
// terminal on its pseudo-terminal.
class Simulator : public ::testing::Test {
protected:
    void start(SimOptions options = {}) {
        sim = std::make_unique<PtySimulator>(options);
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
        // The terminal is opened only after start succeeded, since the path exists only then.
        term = std::make_unique<Terminal>(sim->path());
        ASSERT_TRUE(term->ok()) << sim->path();
    }
    std::unique_ptr<PtySimulator> sim;
    std::unique_ptr<Terminal> term;
};

TEST_F(Simulator, AnswersEachCommandLineAndRecordsIt) {
    start();
    // Three commands, ended by "\n", "\r\n" and "\n"; only the line feed ends a line.
    term->send("V:0\nD\r\nP:1,2\n");
    // Each reply ends in "\r"; the default four channels give the status line six fields: the
    // switches, a temperature of 250 and four powers.
    const std::string expected = "V0_SIM-5_4_1.0\rD00000,00250,00000,00000,00000,00000\rP:1,2\r";
    EXPECT_EQ(term->receive(expected.size()), expected);
    auto entries = sim->traffic().entries();
    // Six entries: each of the three commands is followed by its reply, alternating received and
    // sent.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].line, "V:0");
    EXPECT_EQ(entries[0].direction, Direction::Received);
    EXPECT_EQ(entries[1].line, "V0_SIM-5_4_1.0");
    EXPECT_EQ(entries[1].direction, Direction::Sent);
    // Lines are split at the line feed only, so the carriage return before it stays part of the
    // recorded line.
    EXPECT_EQ(entries[2].line, "D\r");  // the status poll's carriage return is kept
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_GE(entries[i].time, entries[i - 1].time);
    EXPECT_EQ(sim->traffic().received(), (std::vector<std::string>{"V:0", "D\r", "P:1,2"}));
    // "P:1,2" set channel 1's power to 2, which withModel reads back from the model.
    EXPECT_EQ(sim->withModel([](ControllerModel& m) { return m.powers[1]; }), 2);
}

// The calibration's end comes on its own, after the calibration time.
TEST_F(Simulator, CalibrationEndsWithALaterLine) {
    SimOptions o;
    // The calibration's end line "B21" comes 300 ms after the echo of "K:1,7,1"; traffic times are
    // in seconds, hence the 0.3.
    o.controller.calibrationMs = 300;
    start(o);
    term->send("K:1,7,1\n");
    const std::string expected = "K:1,7,1\rB21\r";
    EXPECT_EQ(term->receive(expected.size()), expected);
    const auto entries = sim->traffic().entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].line, "B21");
    EXPECT_GE(entries[2].time - entries[0].time, 0.3);
}

TEST_F(Simulator, PartialLinesWaitForTheirLineFeed) {
    start();
    // Without its line feed "V:" is not yet a command, so nothing arrives while waiting; the "1\n"
    // that follows completes "V:1".
    term->send("V:");
    EXPECT_EQ(term->receive(1, 100), "");
    term->send("1\n");
    EXPECT_EQ(term->receive(4), "V15\r");
}

TEST_F(Simulator, UnsolicitedLinesAndBytes) {
    start();
    sim->sendLine("Zoverheat");
    EXPECT_EQ(term->receive(10), "Zoverheat\r");
    // Raw bytes go out unchanged, with no carriage return added: 1 + 299 = 300 bytes.
    sim->sendBytes("H" + std::string(299, 'y'));
    EXPECT_EQ(term->receive(300).size(), 300u);
}

TEST_F(Simulator, FaultModesShapeTheAnswers) {
    // Overlong pads the reply "V15" with 297 'x' before its "\r" (301 bytes), NonLetter puts a "0"
    // before it, and Garbage puts kGarbageLength bytes before it with no line break among them, so
    // the first break is the reply's "\r" at kGarbageLength + 3.
    struct Case {
        FaultMode mode;
        std::function<void(const std::string&)> check;
    } cases[] = {
        {FaultMode::None, [](const std::string& r) { EXPECT_EQ(r, "V15\r"); }},
        {FaultMode::Overlong,
         [](const std::string& r) { EXPECT_EQ(r, "V15" + std::string(297, 'x') + "\r"); }},
        {FaultMode::NonLetter, [](const std::string& r) { EXPECT_EQ(r, "0V15\r"); }},
        {FaultMode::Garbage,
         [](const std::string& r) {
             ASSERT_EQ(r.size(), static_cast<std::size_t>(kGarbageLength) + 4);
             EXPECT_EQ(r.substr(kGarbageLength), "V15\r");
             EXPECT_EQ(r.find_first_of("\r\n"), static_cast<std::size_t>(kGarbageLength + 3));
         }},
    };
    start();
    for (const auto& c : cases) {
        sim->setFault(c.mode);
        term->send("V:1\n");
        // Each read asks for exactly that mode's reply length, so no leftover bytes reach the next
        // case on the same terminal.
        std::string reply = term->receive(c.mode == FaultMode::Overlong  ? 301
                                          : c.mode == FaultMode::Garbage ? kGarbageLength + 4
                                                                         : 4);
        c.check(reply);
    }
}

TEST_F(Simulator, SilentControllerRecordsButNeverAnswers) {
    SimOptions o;
    o.fault = FaultMode::Silent;
    start(o);
    term->send("V:0\nV:1\n");
    // Waiting until both lines are recorded shows they were read, so the empty receive after it
    // means no answer, not input still in transit.
    ASSERT_TRUE(sim->traffic().waitForReceived(2, std::chrono::seconds(10)));
    EXPECT_EQ(term->receive(1, 200), "");
}

TEST_F(Simulator, FloodSendsWholeLinesAsFastAsTheyAreTaken) {
    SimOptions o;
    o.fault = FaultMode::Flood;
    start(o);
    std::string got = term->receive(20000);
    ASSERT_GE(got.size(), 20000u);
    // Whole lines, numbered in order.
    std::istringstream lines(got.substr(0, got.rfind('\r')));
    std::string line;
    unsigned long expected = 0;
    while (std::getline(lines, line, '\r')) {
        ASSERT_EQ(line, "H" + std::to_string(expected) + ",0.00");
        ++expected;
    }
    // The flood's lines are numbered from 0; with lines of roughly eight to ten bytes, 20000 bytes
    // hold well over a thousand of them.
    EXPECT_GT(expected, 1000u);
    term->send("V:1\n");  // still answers between the flood lines
    // The reply is mixed into the flood, so the answer is checked in the traffic log instead of on
    // the terminal.
    EXPECT_TRUE(sim->traffic().waitForLine("V:1", std::chrono::seconds(10)));
}

TEST_F(Simulator, DropClosesTheEndAfterTheGivenLines) {
    SimOptions o;
    o.fault = FaultMode::Drop;
    // With dropAfterLines = 2, the first command is still answered and the second is recorded,
    // after which the end closes instead of answering.
    o.dropAfterLines = 2;
    start(o);
    term->send("V:0\n");
    EXPECT_EQ(term->receive(15), "V0_SIM-5_4_1.0\r");
    EXPECT_FALSE(sim->dropped());
    term->send("V:1\n");
    EXPECT_TRUE(term->hungUp());
    EXPECT_TRUE(sim->dropped());
    EXPECT_EQ(sim->traffic().received(), (std::vector<std::string>{"V:0", "V:1"}));
}

TEST_F(Simulator, DropOnRequestHangsUpTheProgramsSide) {
    start();
    sim->dropConnection();
    EXPECT_TRUE(term->hungUp());
    sim->stop();  // stopping a dropped simulator is fine
}

// A cable put back in: the terminal returns under the same link (a new
// pseudo-terminal behind it), gone while unplugged, and answers as before.
TEST_F(Simulator, ReplugBringsTheTerminalBackUnderItsLink) {
    SimOptions o;
    // The link names the simulator's terminal, which answers through it.
    const auto answersByItsLink = [&] {
        EXPECT_EQ(std::filesystem::read_symlink(o.linkPath).string(), sim->path());
        term = std::make_unique<Terminal>(o.linkPath);
        ASSERT_TRUE(term->ok());
        term->send("V:0\n");
        EXPECT_EQ(term->receive(15), "V0_SIM-5_4_1.0\r");
    };
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("hlc-sim-replug-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    o.linkPath = (dir / "ttyCONTROLLER").string();
    // 300 ms after the drop the simulator plugs back in on a new pseudo-terminal and points the
    // link at it.
    o.replugAfterMs = 300;
    sim = std::make_unique<PtySimulator>(o);
    std::string error;
    ASSERT_TRUE(sim->start(&error)) << error;
    ASSERT_NO_FATAL_FAILURE(answersByItsLink());

    sim->dropConnection();
    EXPECT_TRUE(term->hungUp());
    // symlink_status looks at the link itself, so this passes only if the link is gone, not merely
    // dangling.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(o.linkPath)));
    // Up to 200 polls of 50 ms, about ten seconds, for the replug.
    for (int i = 0; i < 200 && sim->replugs() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(sim->replugs(), 1);
    EXPECT_FALSE(sim->dropped());
    ASSERT_NO_FATAL_FAILURE(answersByItsLink());
    sim->stop();
    // Stopped, the stable name goes too.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(o.linkPath)));
    std::filesystem::remove_all(dir);
}

// The observer hears each change of a channel's power or switch, once, and
// before the reply that follows it.
TEST_F(Simulator, ChannelObserverHearsEachChangeBeforeTheReply) {
    struct Seen {
        std::vector<int> powers, switches;
    };
    std::mutex seenMutex;
    // seen is shared with the observer, so both sides take seenMutex.
    std::vector<Seen> seen;
    sim = std::make_unique<PtySimulator>();
    sim->setChannelObserver([&](const std::vector<int>& p, const std::vector<int>& s) {
        std::lock_guard<std::mutex> g(seenMutex);
        seen.push_back({p, s});
    });
    std::string error;
    ASSERT_TRUE(sim->start(&error)) << error;
    term = std::make_unique<Terminal>(sim->path());
    ASSERT_TRUE(term->ok());
    auto count = [&] {
        std::lock_guard<std::mutex> g(seenMutex);
        return seen.size();
    };
    struct Step {
        std::string line;
        std::string reply;
        bool changes;
        std::vector<int> powers, switches;
    } steps[] = {
        {"P:2048,0,0,5", "P:2048,0,0,5\r", true, {2048, 0, 0, 5}, {1, 0, 0, 1}},
        {"D", "D00009,00250,02048,00000,00000,00005\r", false, {}, {}},
        {"P:2048,0,0,5", "P:2048,0,0,5\r", false, {}, {}},
        {"O:0", "O:0\r", true, {2048, 0, 0, 5}, {0, 0, 0, 0}},
        {"O:1", "O:1\r", true, {2048, 0, 0, 5}, {1, 1, 1, 1}},
        {"P:0,4095", "P:0,4095\r", true, {0, 4095, 0, 5}, {0, 1, 1, 1}},
    };
    std::size_t expected = 0;
    for (const auto& step : steps) {
        term->send(step.line + "\n");
        ASSERT_EQ(term->receive(step.reply.size()), step.reply) << step.line;
        if (step.changes) ++expected;
        // The count is checked right after the reply arrived, so a notification that came after
        // its reply would fail here.
        ASSERT_EQ(count(), expected) << step.line;
        if (step.changes) {
            std::lock_guard<std::mutex> g(seenMutex);
            EXPECT_EQ(seen.back().powers, step.powers) << step.line;
            EXPECT_EQ(seen.back().switches, step.switches) << step.line;
        }
    }
}

TEST(FaultModeNames, RoundTrip) {
    for (FaultMode m : {FaultMode::None, FaultMode::Silent, FaultMode::Flood, FaultMode::Garbage,
                        FaultMode::Overlong, FaultMode::NonLetter, FaultMode::Drop}) {
        FaultMode back = FaultMode::None;
        EXPECT_TRUE(faultModeFromName(faultModeName(m), back));
        EXPECT_EQ(back, m);
    }
    FaultMode unused;
    // An unknown name is rejected.
    EXPECT_FALSE(faultModeFromName("loud", unused));
}

// ---- the hlc-sim program

namespace fs = std::filesystem;

class SimProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder carries the process id and the test's name, so each test gets its own.
        dir = fs::temp_directory_path() /
              ("hlc-sim-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(SimProgram, HelpAndBadCommandLines) {
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {{{"--help"}, 0},
                 {{"--fault", "loud"}, 2},
                 {{"--channels"}, 2},
                 {{"--channels", "x"}, 2},
                 {{"--bogus"}, 2},
                 {{"--drop-after", "0"}, 2},
                 {{"--slow-handshake", "-1"}, 2},
                 {{"--state-file"}, 2},
                 {{"--state-file", "/nonexistent-folder/state"}, 1}};
    for (const auto& c : cases) {
        Process p = spawnSim(c.args);
        ASSERT_GT(p.pid, 0);
        ::close(p.in);
        std::string first = readLine(p.out);
        // Standard input is closed at once, so no case waits for commands; only --help's first
        // line is checked.
        EXPECT_EQ(waitExit(p.pid), c.status) << c.args[0];
        if (c.status == 0) {
            EXPECT_EQ(first, "Usage: hlc-sim [options]");
        }
        ::close(p.out);
    }
}

TEST_F(SimProgram, ServesTheTerminalItNamesAndWritesTheConfiguration) {
    const fs::path ini = dir / "HLC_Config.ini";
    std::ofstream(ini) << "[Section]\nKey=DINAMIC_LEDS.uir\n";
    Process p = spawnSim({"--channels", "8", "--product", "6", "--pty-file", (dir / "pty").string(),
                          "--config", ini.string(), "--port", "4", "--slow-handshake", "1"});
    ASSERT_GT(p.pid, 0);
    const std::string path = readLine(p.out);
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
    // The pty file holds the path followed by a line feed.
    EXPECT_EQ(slurp(dir / "pty"), path + "\n");
    const std::string config = slurp(ini);
    // The existing key is kept; the port, the PORTS entry and the product name are added to it.
    EXPECT_NE(config.find("Key=DINAMIC_LEDS.uir"), std::string::npos) << config;  // kept
    EXPECT_NE(config.find("COM_Port=4"), std::string::npos) << config;
    EXPECT_NE(config.find("[PORTS]"), std::string::npos) << config;
    EXPECT_NE(config.find("COM4=" + path), std::string::npos) << config;
    EXPECT_NE(config.find("[PRODUCT_NAME]"), std::string::npos) << config;
    EXPECT_NE(config.find("6=Simulated controller"), std::string::npos) << config;
    {
        Terminal t(path);
        ASSERT_TRUE(t.ok());
        // The first "V:0" goes unanswered (--slow-handshake 1).
        t.send("V:0\nV:0\nV:1\n");
        // 19 bytes are the two replies, 15 for "V0_SIM-6_8_1.0\r" and 4 for "V16\r"; the first
        // "V:0" gets none.
        EXPECT_EQ(t.receive(19), "V0_SIM-6_8_1.0\rV16\r");
        // Commands on standard input.
        ASSERT_EQ(::write(p.in, "error LED3 open\n", 16), 16);
        // An "error" command on standard input makes the simulator send the text as an unsolicited
        // "Z" line.
        EXPECT_EQ(t.receive(10), "ZLED3 open\r");
        ASSERT_EQ(::write(p.in, "quit\n", 5), 5);
    }
    EXPECT_EQ(waitExit(p.pid), 0);
    ::close(p.in);
    ::close(p.out);
}

// The state file holds the channels' powers and switches from the start and
// follows every change.
TEST_F(SimProgram, StateFileFollowsTheChannels) {
    const fs::path state = dir / "state";
    // --exit-with this test's own process id keeps the simulator from outliving the test.
    Process p = spawnSim({"--channels", "4", "--state-file", state.string(), "--exit-with",
                          std::to_string(::getpid())});
    ASSERT_GT(p.pid, 0);
    const std::string path = readLine(p.out);
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
    // Written before the path is printed.
    EXPECT_EQ(slurp(state), "powers=0,0,0,0\nlit=0,0,0,0\n");
    // Polled generously, though the file is replaced before the reply goes out.
    auto follows = [&](const std::string& expected) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (slurp(state) != expected && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return slurp(state);
    };
    {
        Terminal t(path);
        ASSERT_TRUE(t.ok());
        struct Step {
            std::string line, file;
        } steps[] = {
            {"P:2048,0,0,0", "powers=2048,0,0,0\nlit=1,0,0,0\n"},
            {"P:2048,100,0,4095", "powers=2048,100,0,4095\nlit=1,1,0,1\n"},
            {"O:0", "powers=2048,100,0,4095\nlit=0,0,0,0\n"},
            {"P:0,0,0,0", "powers=0,0,0,0\nlit=0,0,0,0\n"},
        };
        for (const auto& step : steps) {
            t.send(step.line + "\n");
            // Each power or switch command is answered by its own echo plus "\r".
            EXPECT_EQ(t.receive(step.line.size() + 1), step.line + "\r");
            EXPECT_EQ(follows(step.file), step.file) << step.line;
        }
        // No temporary file is left beside it.
        int files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
        // No pty file is asked for here, so the state file must be the folder's only file.
        EXPECT_EQ(files, 1);
        ASSERT_EQ(::write(p.in, "quit\n", 5), 5);
    }
    EXPECT_EQ(waitExit(p.pid), 0);
    ::close(p.in);
    ::close(p.out);
}

TEST_F(SimProgram, EndsWithTheProcessItWatchesOrOnTerminate) {
    // The forked child pauses until a signal ends it, giving the simulator a process to watch.
    pid_t watched = ::fork();
    if (watched == 0) {
        ::pause();
        ::_exit(0);
    }
    Process p = spawnSim({"--exit-with", std::to_string(watched)});
    ASSERT_GT(p.pid, 0);
    EXPECT_FALSE(readLine(p.out).empty());
    ::close(p.in);  // the end of its commands does not end it
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    // WNOHANG returning 0 means the simulator is still running 300 ms after its input closed.
    EXPECT_EQ(::waitpid(p.pid, &status, WNOHANG), 0);
    ::kill(watched, SIGTERM);
    ::waitpid(watched, nullptr, 0);
    // Ending the watched process ends the simulator with status 0.
    EXPECT_EQ(waitExit(p.pid), 0);
    ::close(p.out);

    Process q = spawnSim({});
    ASSERT_GT(q.pid, 0);
    EXPECT_FALSE(readLine(q.out).empty());
    ::kill(q.pid, SIGTERM);
    EXPECT_EQ(waitExit(q.pid), 0);
    ::close(q.in);
    ::close(q.out);
}

}  // namespace
}  // namespace hlc::sim
