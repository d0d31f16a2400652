// The data log of the product panel against the simulated controller over a
// real pseudo-terminal: the "Data Log" switch asks for a file, logs fields 1,
// 2 and 0 of every status reply with the time columns, and leaves a sidecar
// that says where the file came from. F10 in the port list opens the debug
// window: every reply with its stamp, the lines of other modules, and "Send".
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "engine/main_work.h"
#include "logging/debug_work.h"
#include "platform/ui.h"
#include "sim/pty_simulator.h"
#include "tests/app/program_fixture.h"

using namespace hlc;

namespace {

class LoggingEndToEnd : public app::testing::SimProgramTest {
protected:
    void SetUp() override {
        SimProgramTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startWithSim("ZQDRV-4X-USB.uir"));
        sim.withModel([](sim::ControllerModel& m) {
            m.temperatureTenths = 253;
            if (!m.powers.empty()) m.powers[0] = 1234;
        });
        logFile = (root / "data.csv").string();
    }
    static std::string readText(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string connected() const {
        return "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
               "wait-until main D_S_OUT != \"\" 5000\n";
    }

    std::string logFile;
};

TEST_F(LoggingEndToEnd, DataLogSwitchWritesTheFieldsOfStatusReplies) {
    const std::string out = run(connected() +
                                "press main LGFILD_1_2_0\n"
                                "answer \"" +
                                logFile +
                                "\"\n"
                                "get main LGFILD_1_2_0\n"
                                "wait-until main DATA_LOG_STATE = \"Logging to data.csv: 2 "
                                "lines\" 5000\n"
                                "get main DATA_LOG_STATE tool_tip\n"
                                "wait 600\n"
                                "press main LGFILD_1_2_0\n"
                                "get main DATA_LOG_STATE\n"
                                "wait 1200\n"
                                "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_NE(out.find("dialog 1 file \"New log file\""), std::string::npos) << out;
    EXPECT_NE(out.find("filter=\"*.csv\""), std::string::npos) << out;
    EXPECT_NE(out.find("value \"1\""), std::string::npos) << out;

    const std::string text = readText(logFile);
    // One line a second (TIME = 1000 on this panel): temperature, the first
    // channel's power, the switch bits; nothing after the switch went off.
    const std::regex line(R"((\d\d:\d\d:\d\d),(\d+),00253,01234,(\d{5})\r\n)");
    int lines = 0;
    long lastElapsed = -1;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
        EXPECT_EQ(it->position(), static_cast<long>(lines) * it->length(0)) << text;
        const long elapsed = std::stol((*it)[2]);
        EXPECT_GE(elapsed, lastElapsed);
        lastElapsed = elapsed;
        ++lines;
    }
    EXPECT_GE(lines, 2) << text;
    EXPECT_LE(lines, 4) << text;
    // While it ran the line under the switch named the file and counted its
    // lines; once stopped it gives the count the file has.
    EXPECT_NE(out.find("attr tool_tip \"Data log file: " + logFile + "\""), std::string::npos)
        << out;
    EXPECT_NE(out.find("value \"Last log: data.csv, " + std::to_string(lines) +
                       (lines == 1 ? " line\"" : " lines\"")),
              std::string::npos)
        << out;

    // Columns by the labels of the panel's displays of those fields (field 2
    // has none there).
    const auto meta = nlohmann::json::parse(readText(logFile + ".meta.json"));
    EXPECT_EQ(meta["columns"],
              nlohmann::json({"clock time", "elapsed s", "Light Sensor", "field 2", "DAC"}));
    EXPECT_EQ(meta["data_file"], logFile);
    EXPECT_EQ(meta["port"], "COM1 " + sim.path());
    EXPECT_FALSE(meta["controller_identification"].get<std::string>().empty());
    EXPECT_EQ(meta["configuration_file"], (root / "HLC_Config.ini").string());
    EXPECT_EQ(meta["configuration_hash"].get<std::string>().rfind("fnv1a64:", 0), 0u);
    EXPECT_EQ(meta["product"].get<std::string>().rfind("ZQDRV-4X-USB.uir", 0), 0u);
    EXPECT_TRUE(meta["end_time"].is_string());
}

TEST_F(LoggingEndToEnd, CancelledDialogSetsTheSwitchBackAndQuitClosesAnOpenLog) {
    const std::string out = run(connected() +
                                "press main LGFILD_1_2_0\n"
                                "cancel\n"
                                "get main LGFILD_1_2_0\n"
                                "press main LGFILD_1_2_0\n"
                                "answer \"" +
                                logFile +
                                "\"\n"
                                "wait 1500\n"
                                "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_NE(out.find("value \"0\""), std::string::npos) << out;
    EXPECT_FALSE(readText(logFile).empty());
    // The shutdown closed the log: its sidecar has its end.
    const auto meta = nlohmann::json::parse(readText(logFile + ".meta.json"));
    EXPECT_TRUE(meta["end_time"].is_string()) << meta.dump();
}

}  // namespace

namespace {

using namespace std::chrono_literals;

TEST_F(LoggingEndToEnd, F10OpensTheDebugWindowThatEchoesRepliesAndSendsRawCommands) {
    // The spectrum run's lines, written from a thread of its own once the
    // debug window is open.
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread run_([&] {
        while (!stop.load() && ui::panelForRole("page") <= 0) std::this_thread::sleep_for(20ms);
        while (!stop.load()) {
            logging::DebugWork_AddBuf(&logging::DebugWork, &MainWork, "*** Begin Loop", 1, 1);
            written.fetch_add(1);
            std::this_thread::sleep_for(100ms);
        }
    });
    const std::string out = run(connected() +
                                "key COMCombo.uir PORTCOMBO F10\n"
                                "wait 1500\n"
                                "get page 3_ALL_OUT\n"
                                "set page COMMANDSEND \"X:7\"\n"
                                "press page 9_COMMANDSEND\n"
                                "wait 600\n"
                                "quit\n");
    stop.store(true);
    run_.join();
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_GT(written.load(), 0);
    // Each reply on a line of its own after its stamp, seconds since F10.
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\\n[0-9]\.[0-9]{6}  ,    D[0-9]{5},)")))
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\\n[0-9]\.[0-9]{6}  ,    \*\*\* Begin Loop)")))
        << out;
    const auto lines = sim.traffic().received();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "X:7"), lines.end());
}

}  // namespace

namespace {

// The debug window's command line: Enter sends what was typed and clears the
// field for the next command, as the "Send" button does there; each line
// written is listed among the replies with "sent" where a reply has ",".
// An empty line sends nothing.
TEST_F(LoggingEndToEnd, TheDebugCommandLineSendsOnEnterAndListsWhatWasSent) {
    const std::string out = run(connected() +
                                "key COMCombo.uir PORTCOMBO F10\n"
                                "set page COMMANDSEND \"X:7\"\n"
                                "key page COMMANDSEND Enter\n"
                                "get page COMMANDSEND\n"
                                "key page COMMANDSEND Enter\n"
                                "set page COMMANDSEND \"Y:8\"\n"
                                "press page 9_COMMANDSEND\n"
                                "get page COMMANDSEND\n"
                                "wait-until page 3_ALL_OUT ~ \"sent Y:8\" 3000\n"
                                "wait-until page 3_ALL_OUT ~ \",    D\" 3000\n"
                                "get page 3_ALL_OUT\n"
                                "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    // Cleared at once, after Enter and after "Send".
    EXPECT_EQ(app::testing::occurrences(out, "value \"\"\n"), 2u) << out;
    const auto lines = sim.traffic().received();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "X:7"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Y:8"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ""), 0);
    // Listed in the order sent, stamped like the replies around them.
    EXPECT_TRUE(std::regex_search(
        out, std::regex(R"(\\n[0-9]+\.[0-9]{6}  sent X:7\\n(.*\\n)*[0-9]+\.[0-9]{6}  sent Y:8)")))
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\\n[0-9]+\.[0-9]{6}  ,    D[0-9]{5},)")))
        << out;
}

}  // namespace
