// The whole program, in-process on the headless front-end, talking to the
// simulated controller over real pseudo-terminals: connection, handshake,
// identification, status poll, port change, a vanished controller, exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/main_work.h"
#include "link/port_status.h"
#include "platform/clock.h"
#include "sim/pty_simulator.h"
#include "tests/app/program_fixture.h"

using namespace hlc;
using namespace std::chrono_literals;

namespace {

class EngineEndToEnd : public app::testing::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        for (auto* s : {&first, &second}) {
            std::string error;
            ASSERT_TRUE(s->start(&error)) << error;
        }
    }
    void TearDown() override {
        first.stop();
        second.stop();
        ProgramTest::TearDown();
    }
    void configure(const std::string& mainPanel) {
        writeConfig("[Section]\nKey=" + mainPanel + "\nCOM_Port=1\n[PORTS]\nCOM1=" + first.path() +
                    "\nCOM2=" + second.path() + "\n");
    }
    static std::vector<std::string> split(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    static std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }

    sim::PtySimulator first;
    sim::PtySimulator second;
};

TEST_F(EngineEndToEnd, ConnectsIdentifiesPollsAndSaysGoodbyeOnce) {
    configure("ZQDRV-4X-USB.uir");
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait-until main D_S_OUT != \"\" 5000\n"
            "get main D_S_OUT\n"
            "wait 1300\n"
            "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    const auto lines = first.traffic().received();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "V:0");
    EXPECT_EQ(count(lines, "E:15"), 1u);
    // "TIME" = 1000 on this panel: about one status poll a second.
    EXPECT_GE(count(lines, "D\r"), 2u);
    EXPECT_LE(count(lines, "D\r"), 4u);
    // The status line reached the panel's output control.
    EXPECT_NE(out.find("value \"D"), std::string::npos) << out;
    // Exit: "O:0" then "I:", once each, and nothing after them.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "O:0");
    EXPECT_EQ(lines.back(), "I:");
    EXPECT_EQ(count(lines, "O:0"), 1u);
    EXPECT_EQ(count(lines, "I:"), 1u);
    EXPECT_TRUE(second.traffic().received().empty());
}

TEST_F(EngineEndToEnd, ErrorRepliesAreListedInArrivalOrderByF11) {
    configure("ZQDRV-4X-USB.uir");
    first.withModel([](sim::ControllerModel& m) {
        m.pendingErrors = {"over temperature", "fan stalled", "LED 3 open"};
    });
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait-until main D_S_OUT != \"\" 5000\n"
            "press main Z_D_INQ\n"
            "wait-until COMCombo.uir CONNECT_STATUS = \"3 controller messages \u2014 press F11\" "
            "5000\n"
            "key COMCombo.uir PORTCOMBO F11\n"
            "items page ERR_LIST\n"
            "get COMCombo.uir CONNECT_STATUS\n"
            "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    // Each with the time it arrived: "item 0 "14:03:12  over temperature" 0".
    const std::regex items(
        "item 0 \"\\d\\d:\\d\\d:\\d\\d  over temperature\" \"0\"\n"
        "item 1 \"\\d\\d:\\d\\d:\\d\\d  fan stalled\" \"1\"\n"
        "item 2 \"\\d\\d:\\d\\d:\\d\\d  LED 3 open\" \"2\"\n"
        "index");
    EXPECT_TRUE(std::regex_search(out, items)) << out;
    // Shown: the status says what the port is again.
    EXPECT_NE(out.find("value \"Connected\""), std::string::npos) << out;
}

// A reply that does not start with a letter makes the receive ring drop what
// it held: the list shows the fault line as it was reported and, after it,
// what it means.
TEST_F(EngineEndToEnd, RingFaultIsListedWithItsPlainExplanation) {
    configure("ZQDRV-4X-USB.uir");
    first.withModel([](sim::ControllerModel& m) {
        m.setHandler('Z', [](sim::ControllerModel&, const sim::Command&,
                             std::vector<std::string>& replies) { replies.push_back("7 stray"); });
    });
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait-until main D_S_OUT != \"\" 5000\n"
            "press main Z_D_INQ\n"
            "wait-until COMCombo.uir CONNECT_STATUS = \"1 controller message \u2014 press F11\" "
            "5000\n"
            "key COMCombo.uir PORTCOMBO F11\n"
            "items page ERR_LIST\n"
            "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    const std::regex item(
        "item 0 \"\\d\\d:\\d\\d:\\d\\d  500,3-Read=\\d+;Write=\\d+\\\\r\\\\n"
        "\u2014 receive buffer fault: a line that did not start with a letter; unread lines "
        "dropped\" \"0\"\n");
    EXPECT_TRUE(std::regex_search(out, item)) << out;
}

// A controller slow to answer "V:0": amber "Connecting to COM1…" from the
// first "V:0", the list showing the open port, until the identification.
TEST_F(EngineEndToEnd, TheHandshakeShowsConnectingToThePort) {
    sim::SimOptions slow;
    slow.controller.slowHandshake = 3;
    sim::PtySimulator late(slow);
    std::string error;
    ASSERT_TRUE(late.start(&error)) << error;
    writeConfig("[Section]\nKey=ZQDRV-4X-USB.uir\nCOM_Port=1\n[PORTS]\nCOM1=" + late.path() + "\n");
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = \"Connecting to COM1\u2026\" 5000\n"
            "get COMCombo.uir PORTCOMBO\n"
            "get COMCombo.uir CONNECT_STATUS back_color\n"
            "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "get COMCombo.uir PORTCOMBO\n"
            "quit\n");
    late.stop();
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    const auto heard = late.traffic().received();
    // Three unanswered, the fourth identified it.
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(heard.begin(), heard.begin() + 4),
              std::vector<std::string>(4, "V:0"));
    const std::string amber =
        std::to_string(link::statusStyle(link::StatusState::Connecting).background);
    EXPECT_NE(out.find("attr back_color \"" + amber + "\""), std::string::npos) << out;
    // The list names the open port while connecting and once connected.
    EXPECT_EQ(count(split(out), "value \"COM1\""), 2u) << out;
}

// A controller that stays silent for a while: the amber status says what to
// check while "V:0" goes on, and the late answer still identifies it. The
// clock's steady seconds jump 2 s per reading, so the hint is due after two
// unanswered handshakes instead of a few real seconds.
TEST_F(EngineEndToEnd, ASilentPortSaysWhatToCheckWhileTheHandshakeGoesOn) {
    sim::SimOptions slow;
    slow.controller.slowHandshake = 3;
    sim::PtySimulator late(slow);
    std::string error;
    ASSERT_TRUE(late.start(&error)) << error;
    writeConfig("[Section]\nKey=ZQDRV-4X-USB.uir\nCOM_Port=1\n[PORTS]\nCOM1=" + late.path() + "\n");
    static std::atomic<int> readings{0};
    readings.store(0);
    platform::clock::install({{}, [] { return 2.0 * readings.fetch_add(1); }, {}});
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = \"No answer from COM1 \u2014 is the "
            "controller on and the cable in?\" 5000\n"
            "get COMCombo.uir CONNECT_STATUS back_color\n"
            "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "quit\n");
    platform::clock::install({});
    late.stop();
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    const std::string amber =
        std::to_string(link::statusStyle(link::StatusState::Connecting).background);
    EXPECT_NE(out.find("attr back_color \"" + amber + "\""), std::string::npos) << out;
    const auto heard = late.traffic().received();
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(heard.begin(), heard.begin() + 4),
              std::vector<std::string>(4, "V:0"));
}

// Arrow keys on the closed port list send nothing and open nothing, not even
// over "Select Port / Refresh"; leaving the list shows the open port again,
// Enter confirms the port shown.
class PortListBrowsing : public EngineEndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(PortListBrowsing, SendsNothingUntilEnter) {
    const bool confirm = GetParam();
    configure("ZQDRV-4X-USB.uir");
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "browse COMCombo.uir PORTCOMBO 0\n"
            "browse COMCombo.uir PORTCOMBO 2\n"
            "get COMCombo.uir PORTCOMBO\n"
            "wait 1200\n"
            "get COMCombo.uir CONNECT_STATUS\n" +
            std::string(confirm ? "key COMCombo.uir PORTCOMBO Enter\n"
                                  "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
                                : "focus-lost COMCombo.uir PORTCOMBO\n") +
            "get COMCombo.uir PORTCOMBO\n"
            "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    const std::vector<std::string> lines = split(out);
    const std::vector<std::string> values = {"value \"COM2\"", "value \"Connected\"",
                                             confirm ? "value \"COM2\"" : "value \"COM1\""};
    std::vector<std::string> got;
    for (const std::string& l : lines)
        if (l.starts_with("value ")) got.push_back(l);
    EXPECT_EQ(got, values) << out;
    const auto old = first.traffic().received();
    const auto fresh = second.traffic().received();
    if (confirm) {
        ASSERT_FALSE(fresh.empty());
        EXPECT_EQ(fresh.front(), "V:0");
        EXPECT_EQ(count(old, "I:"), 0u);  // a port change says no goodbye
    } else {
        EXPECT_TRUE(fresh.empty());
        // The only goodbye is the one at exit, on the port still open.
        EXPECT_EQ(count(old, "I:"), 1u);
        ASSERT_FALSE(old.empty());
        EXPECT_EQ(old.back(), "I:");
    }
}

INSTANTIATE_TEST_SUITE_P(ConfirmedOrLeft, PortListBrowsing, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Enter" : "LeftUnconfirmed"; });

TEST_F(EngineEndToEnd, AnotherPortStopsAllTrafficOnTheOldOne) {
    configure("ZQDRV-4X-USB.uir");
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
            "wait-until main D_S_OUT != \"\" 5000\n"
            "set COMCombo.uir PORTCOMBO COM2\n"
            "echo switched\n"
            "wait 1500\n"
            "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    // The new port went through the handshake and identification.
    const auto fresh = second.traffic().received();
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(fresh.front(), "V:0");
    EXPECT_EQ(count(fresh, "E:15"), 1u);
    const auto old = first.traffic().received();
    const auto lastPoll = std::find(old.rbegin(), old.rend(), "D\r");
    ASSERT_NE(lastPoll, old.rend());
    // After the last poll on the old port, nothing but the goodbye lines a
    // port change may write.
    for (auto it = old.rbegin(); it != lastPoll; ++it)
        EXPECT_TRUE(*it == "I:" || *it == "O:0") << *it;
}

TEST_F(EngineEndToEnd, VanishedControllerTurnsTheStatusRedWithoutAHang) {
    configure("ZQDRV-4X-USB.uir");
    first.setFault(sim::FaultMode::Drop);  // closes its end after the first line it gets
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = \"Fail connect\" 5000\n"
            "get COMCombo.uir CONNECT_STATUS\n"
            "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_NE(out.find("value \"Fail connect\""), std::string::npos) << out;
    EXPECT_EQ(MainWork.pollThreadStarted.load(), 0);
    EXPECT_EQ(MainWork.replyThreadStarted.load(), 0);
}

// Lines the old controller sends while the port is being changed stay unread
// (the engine is stopped): they must not identify the new port. The new
// controller here stays silent, so the status has to stay on the handshake
// ("Connecting to COM2…") and the handshake go on; the old identification line used to turn it
// "Connected" and the new port never heard "V:0" again (issue 13, fault 4).
TEST_F(EngineEndToEnd, OldControllersLinesNeverIdentifyTheNewPort) {
    configure("ZQDRV-4X-USB.uir");
    second.setFault(sim::FaultMode::Silent);
    const std::string identity =
        first.withModel([](sim::ControllerModel& m) { return m.identification(); });
    std::atomic<bool> sent{false};
    std::thread oldController([&] {
        const auto end = std::chrono::steady_clock::now() + 30s;
        auto until = [&](const std::atomic<int>& flag, int value) {
            while (flag.load() != value && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(2ms);
            return flag.load() == value;
        };
        // Identified on the first port, then the change begins: the engine's
        // stop flag stays set through the change's pause, while the old port
        // is still open.
        if (!until(MainWork.identified, 1) || !until(MainWork.stop, 1)) return;
        std::this_thread::sleep_for(100ms);
        first.sendLine(identity);
        sent.store(true);
    });
    const std::string out =
        run("wait-until COMCombo.uir CONNECT_STATUS = Connected 15000\n"
            "wait 500\n"
            "set COMCombo.uir PORTCOMBO COM2\n"
            "wait 2000\n"
            "get COMCombo.uir CONNECT_STATUS\n"
            "quit\n");
    oldController.join();
    ASSERT_TRUE(sent.load()) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_NE(out.find("value \"Connecting to COM2\u2026\""), std::string::npos) << out;
    // The silent controller is still asked who it is.
    EXPECT_GE(count(second.traffic().received(), "V:0"), 2u);
}

}  // namespace
