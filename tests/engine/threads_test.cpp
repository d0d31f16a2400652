// The engine's poll and reply threads against the simulated controller on a
// real pseudo-terminal: handshake, identification, status poll, periodic
// inquiries, restart, deferred actions.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/pty_simulator.h"
#include "tests/engine/engine_test_support.h"

namespace hlc::engine::testing {
namespace {

using namespace std::chrono_literals;
using K = ui::CtrlKind;
using T = ui::DataType;

// Every test drives the engine threads against the pseudo-terminal simulator. TearDown stops the
// threads first, so neither thread touches the port once it is closed, and stops the simulator
// last.
class EngineThreads : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The hand-over's startThreads hook starts the poll and reply threads on MainWork.
        installModuleHandOver([](ModuleHandOver& h) {
            h.startThreads = [] { MainWorking_StartThreads(&MainWork); };
        });
        MainWork.exposure = 5;
    }
    void TearDown() override {
        MainWorking_StopThreads(&MainWork);
        PortWork_Close(&PortWork);
        sim.stop();
        EngineTest::TearDown();
    }
    // The fault is set before the simulator starts, so it behaves that way from its first line.
    // Port 1 is pointed at the pseudo-terminal, and PortWork_Init must return 1.
    void connect(sim::FaultMode fault = sim::FaultMode::None) {
        sim.setFault(fault);
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
        setPort(1, sim.path());
        ASSERT_EQ(PortWork_Init(&PortWork, 1), 1);
    }
    // Records the start time, then begins the control set-up on the panel; the tests call it after
    // connect.
    void start(int panel) {
        MainWork.startTime = hlc::platform::clock::now();
        MainWorking_InitAllControlsBegin(&MainWork.main, panel);
    }
    // Only lines the simulator received, each with its time in seconds.
    std::vector<sim::TrafficEntry> receivedEntries() {
        std::vector<sim::TrafficEntry> out;
        for (const auto& e : sim.traffic().entries())
            if (e.direction == sim::Direction::Received) out.push_back(e);
        return out;
    }
    // Counts only whole, equal lines: the poll line is "D\r", so counting "D" would find none.
    std::size_t countOf(const std::string& line) {
        const auto all = sim.traffic().received();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
    }
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        return waitUntil(done, timeout);
    }
    sim::PtySimulator sim;
};

TEST_F(EngineThreads, HandshakeUntilIdentifiedThenExposureAndNothingElse) {
    // A silent simulator never answers, so the engine keeps repeating the handshake and stays
    // unidentified.
    connect(sim::FaultMode::Silent);
    const int panel = build({{"TIME", K::Numeric, T::Int, 0}});
    start(panel);
    ASSERT_TRUE(sim.traffic().waitForReceived(3, 5s));
    EXPECT_EQ(MainWork.identified.load(), 0);
    for (const auto& line : sim.traffic().received()) EXPECT_EQ(line, "V:0");
    // "V:0" every 500 ms.
    const auto entries = receivedEntries();
    // Gaps of at least 0.45 s allow 50 ms of slack on the 500 ms period.
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_GE(entries[i].time - entries[i - 1].time, 0.45) << i;

    // Once the simulator answers again, identification must follow, and the exposure line after
    // it.
    sim.setFault(sim::FaultMode::None);
    ASSERT_TRUE(waitFor([] { return MainWork.identified.load() == 1; }));
    ASSERT_TRUE(sim.traffic().waitForLine("E:15", 5s));
    // The count is the third "_" field of the identification line, as the Identification test
    // below shows for "V_SIM-5_4_1.0".
    EXPECT_EQ(MainWork.channelCount.load(), 4);  // "V0_SIM-5_4_1.0"
    // Waits longer than one 500 ms handshake period, so a repeated exposure line would show up.
    std::this_thread::sleep_for(600ms);
    const auto all = sim.traffic().received();
    EXPECT_EQ(std::count(all.begin(), all.end(), "E:15"), 1);
    for (const auto& line : all) EXPECT_TRUE(line == "V:0" || line == "E:15") << line;
}

// The TIME control holds 200, so status polls must come no closer than 0.15 s apart, again with 50
// ms of slack.
TEST_F(EngineThreads, StatusPollEveryTimePeriodAndRepliesReachControls) {
    connect();
    const int panel = build({{"TIME", K::Numeric, T::Int, 200},
                             {"D_S_OUT", K::String, T::String},
                             {"D_D_OUT_1", K::Numeric, T::Int, -1}});
    start(panel);
    // Four polls give three gaps to check.
    ASSERT_TRUE(waitFor([this] { return countOf("D\r") >= 4; }));
    std::vector<double> polls;
    for (const auto& e : receivedEntries())
        if (e.line == "D\r") polls.push_back(e.time);
    for (std::size_t i = 1; i < polls.size(); ++i) EXPECT_GE(polls[i] - polls[i - 1], 0.15) << i;
    // A string output fed by the reply shows the status line, which starts with 'D'.
    ASSERT_TRUE(waitFor([&] {
        std::string t;
        ui::GetCtrlVal(panel, ctrl(panel, "D_S_OUT"), t);
        return !t.empty() && t[0] == 'D';
    }));
    const std::string status =
        sim.withModel([](sim::ControllerModel& m) { return m.statusLine(); });
    ASSERT_TRUE(waitFor([&] {
        int v = -1;
        ui::GetCtrlVal(panel, ctrl(panel, "D_D_OUT_1"), v);
        // D_D_OUT_1 starts at -1 and must come to the number in characters 7 to 11 of the model's
        // status line.
        return v == textToInt(status.substr(7, 5));
    }));
}

TEST_F(EngineThreads, InquirySentOnlyWhileItsSwitchIsOn) {
    connect();
    const int panel = build({{"TIME", K::Numeric, T::Int, 0},
                             {"R_D_AL0", K::Numeric, T::Int, 100},
                             {"1_R_D_AL0", K::Switch, T::Int, 0}});
    start(panel);
    ASSERT_TRUE(waitFor([] { return MainWork.identified.load() == 1; }));
    // While the switch is off, half a second passes with no "R" line.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(countOf("R"), 0u);
    setValue(panel, "1_R_D_AL0", 1);
    ASSERT_TRUE(waitFor([this] { return countOf("R") >= 3; }));
    setValue(panel, "1_R_D_AL0", 0);
    // The first 200 ms let a line already under way arrive before the baseline is taken; after
    // that the count must not grow.
    std::this_thread::sleep_for(200ms);
    const std::size_t after = countOf("R");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(countOf("R"), after);
}

TEST_F(EngineThreads, MasterSwitchNeverOnSendsNothingAfterIdentification) {
    connect();
    // "2_ALL" starts off: after identification nothing beyond the handshake and exposure lines may
    // go out, even after a commit.
    const int panel = build({{"TIME", K::Numeric, T::Int, 100},
                             {"A_D_IN0", K::Numeric, T::Int, 3},
                             {"D_S_OUT", K::String, T::String},
                             {"2_ALL", K::Switch, T::Int, 0}});
    start(panel);
    ASSERT_TRUE(waitFor([] { return MainWork.identified.load() == 1; }));
    commit(panel, "A_D_IN0");
    // An unsolicited status line from the simulator must not reach D_S_OUT while the switch is
    // off.
    sim.sendLine("Dunsolicited");
    std::this_thread::sleep_for(700ms);
    for (const auto& line : sim.traffic().received())
        EXPECT_TRUE(line == "V:0" || line == "E:15") << line;
    std::string shown;
    ui::GetCtrlVal(panel, ctrl(panel, "D_S_OUT"), shown);
    EXPECT_EQ(shown, "");  // replies after identification are dropped
    // Switched on: the panel goes out and the status poll starts.
    setValue(panel, "2_ALL", 1);
    // The switch and then A_D_IN0 are committed, so the panel value "A:3" goes out and the status
    // poll starts.
    commit(panel, "2_ALL");
    commit(panel, "A_D_IN0");
    ASSERT_TRUE(sim.traffic().waitForLine("A:3", 5s));
    ASSERT_TRUE(sim.traffic().waitForLine("D\r", 5s));
}

TEST_F(EngineThreads, ChangedPanelIsSentByThePollThread) {
    connect();
    const int panel = build({{"TIME", K::Numeric, T::Int, 0}, {"A_D_IN0", K::Numeric, T::Int, 3}});
    start(panel);
    ASSERT_TRUE(waitFor([] { return MainWork.identified.load() == 1; }));
    setValue(panel, "A_D_IN0", 9);
    // The commit only marks the panel as changed; the poll thread writes "A:9" on its next pass.
    commit(panel, "A_D_IN0");
    ASSERT_TRUE(sim.traffic().waitForLine("A:9", 5s));
}

// Issue 13, fault 15: while a just-bound record waited for an idle port to
// send its one-time scripts, the poll thread held every send pass back. With
// no port the port is never idle: the record keeps waiting, the changed panel
// is still sent.
TEST_F(EngineThreads, SendPassesGoOnWhileAJustBoundRecordWaitsForAnIdlePort) {
    // No connect here: the threads run with no open port. The controls are set up directly rather
    // than through start(), so the threads start only at MainWorking_StartThreads below.
    const int panel = build({{"TIME", K::Numeric, T::Int, 0}, {"A_D_IN0", K::Numeric, T::Int, 3}});
    MainWork.main.panel = panel;
    MainWorking_InitAllControls(&MainWork.main, panel, nullptr);
    std::atomic<int> passes{0};
    installModuleHandOver(
        [&](ModuleHandOver& h) { h.afterSendPass = [&](const SentLine*, int) { ++passes; }; });
    // Identification is forced without a handshake, since no port is open.
    MainWork.identified.store(1);
    MainWorking_MarkJustBound(&MainWork, &MainWork.main);
    MainWork.main.changed.store(1);
    MainWorking_StartThreads(&MainWork);
    EXPECT_TRUE(waitFor([&] { return passes.load() > 0; }));
    EXPECT_TRUE(MainWorking_IsJustBound(&MainWork, &MainWork.main));  // still waiting for its port
    // The threads stop before the test ends, because the hook refers to "passes", a local of this
    // test.
    MainWorking_StopThreads(&MainWork);
}

// A module that waits for its line (a spectrum run's power command) learns
// from the pass whether the port took it: written while connected, not
// written once the port is closed (the channel then answers without
// writing).
TEST_F(EngineThreads, SendPassSaysWhetherTheOpenPortTookEachLine) {
    connect();
    const int panel = build({{"TIME", K::Numeric, T::Int, 0}, {"A_D_IN0", K::Numeric, T::Int, 3}});
    // The hook runs on the poll thread, so "seen" is guarded by the mutex each time it is read or
    // written.
    std::mutex m;
    std::vector<SentLine> seen;
    installModuleHandOver([&](ModuleHandOver& h) {
        h.afterSendPass = [&](const SentLine* lines, int count) {
            std::lock_guard<std::mutex> g(m);
            for (int i = 0; i < count; ++i)
                if (lines[i].letter == 'A') seen.push_back(lines[i]);
        };
    });
    start(panel);
    ASSERT_TRUE(waitFor([] { return MainWork.identified.load() == 1; }));
    setValue(panel, "A_D_IN0", 9);
    commit(panel, "A_D_IN0");
    ASSERT_TRUE(sim.traffic().waitForLine("A:9", 5s));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> g(m);
        return !seen.empty();
    }));
    {
        std::lock_guard<std::mutex> g(m);
        EXPECT_TRUE(seen.back().written);
        // Cleared, so the next wait sees only lines from the pass after the port closes.
        seen.clear();
    }
    // The port is closed while the threads keep running.
    PortWork_Close(&PortWork);
    setValue(panel, "A_D_IN0", 7);
    commit(panel, "A_D_IN0");
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> g(m);
        return !seen.empty();
    }));
    {
        std::lock_guard<std::mutex> g(m);
        EXPECT_FALSE(seen.back().written);
    }
    // The simulator must not receive "A:7" within 300 ms.
    EXPECT_FALSE(sim.traffic().waitForLine("A:7", 300ms));
    // Stopped here because the hook refers to "m" and "seen", locals of this test.
    MainWorking_StopThreads(&MainWork);
}

TEST_F(EngineThreads, RestartLeavesOneThreadOfEachKind) {
    // Silent, so the engine stays in the handshake and the threads keep running until they are
    // stopped.
    connect(sim::FaultMode::Silent);
    const int panel = build({{"TIME", K::Numeric, T::Int, 0}});
    start(panel);
    ASSERT_TRUE(sim.traffic().waitForReceived(2, 5s));
    // Port change: stop, wait for the old threads, start again.
    MainWork.stop.store(1);
    MainWork.identified.store(0);
    MainWorking_WaitThreads(&MainWork);
    EXPECT_EQ(MainWork.pollThreadStarted.load(), 0);
    EXPECT_EQ(MainWork.replyThreadStarted.load(), 0);
    // Cleared, so only lines from the restarted threads are timed.
    sim.traffic().clear();
    start(panel);
    start(panel);  // a second start while running starts nothing more
    ASSERT_TRUE(sim.traffic().waitForReceived(4, 5s));
    const auto entries = receivedEntries();
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_GE(entries[i].time - entries[i - 1].time, 0.45) << i;
    MainWorking_StopThreads(&MainWork);
    EXPECT_EQ(MainWork.pollThreadStarted.load(), 0);
    EXPECT_EQ(MainWork.replyThreadStarted.load(), 0);
}

TEST_F(EngineThreads, DeferredActionsRunOnTheMainThreadInOrderAndNoneIsLost) {
    // Issue 13, faults 9 to 11: actions used to sleep in pool threads (one
    // thread per "BX" line) and a third action overwrote the first.
    connect();
    // Kind 3: the page's one-time scripts go out again.
    const int page = ui::LoadPanel(0, "ScanFile.uir", 1);
    ASSERT_GT(page, 0);
    PageOwner owner;
    MainWorking_InitOtherPanel(&MainWork, &owner, page);
    sim.traffic().clear();
    // Kind 3 is asked with control 0.
    MainWorking_RunCallBack(page, 3, 0, 0);
    ASSERT_TRUE(waitFor([this] {
        // runPosted runs the work posted to the main thread on this test's thread; the loop
        // repeats until no deferred action is left.
        frontEnd.runPosted();
        return MainWorking_PendingDeferredActions() == 0;
    }));
    ASSERT_TRUE(sim.traffic().waitForLine("S:-1", 5s));

    // Kind 1, three actions: all three boxes, in the order asked for.
    const int panel = build({{"T1", K::String, T::String, 0, "one"},
                             {"T2", K::String, T::String, 0, "two"},
                             {"T3", K::String, T::String, 0, "three"}});
    // Three kind-1 requests, one for each text control, made one after another.
    for (const char* name : {"T1", "T2", "T3"})
        MainWorking_RunCallBack(panel, 1, ctrl(panel, name), 1);
    ASSERT_TRUE(waitFor([this] {
        frontEnd.runPosted();
        return frontEnd.messages().size() >= 3;
    }));
    // Each box shows "Info: " and the control's text, in the order the requests were made.
    EXPECT_EQ(frontEnd.messages(),
              (std::vector<std::string>{"Info: one", "Info: two", "Info: three"}));
    EXPECT_EQ(MainWorking_PendingDeferredActions(), 0);
}

TEST_F(EngineThreads, AFloodOfEqualActionsWaitsOnceAndRunsOnTheMainThread) {
    std::vector<std::thread::id> ranOn;
    installModuleHandOver([&](ModuleHandOver& h) {
        // Records the thread each dialog close runs on; no lock is needed because it runs only in
        // runPosted on this thread.
        h.ledCloseDialog = [&](int) { ranOn.push_back(std::this_thread::get_id()); };
    });
    const int panel = build({{"T1", K::String, T::String, 0, "one"}});
    // A reply thread's worth of "BX" lines at once.
    std::thread replyThread([panel] {
        // Five hundred kind-2 requests from another thread, which is joined before the queue is
        // checked: they count as one pending action.
        for (int i = 0; i < 500; ++i) MainWorking_RunCallBack(panel, 2, 0, 1);
    });
    replyThread.join();
    EXPECT_EQ(MainWorking_PendingDeferredActions(), 1);
    ASSERT_TRUE(waitFor([this, &ranOn] {
        frontEnd.runPosted();
        return !ranOn.empty();
    }));
    // The dialog closed once, and on the thread that ran runPosted.
    EXPECT_EQ(ranOn, std::vector<std::thread::id>{std::this_thread::get_id()});
    // Once it ran, the next request is queued again.
    MainWorking_RunCallBack(panel, 2, 0, 1);
    EXPECT_EQ(MainWorking_PendingDeferredActions(), 1);
    // Suppressed: the request is served and the dialog stays closed.
    MainWork.dialogSuppressed = 1;
    ASSERT_TRUE(waitFor([this] {
        frontEnd.runPosted();
        return MainWorking_PendingDeferredActions() == 0;
    }));
    EXPECT_EQ(ranOn.size(), 1u);
}

// The channel count is bounded where it is read (issue 25): every later
// step sizes something by it.
TEST(Identification, ChannelCountIsBoundedWhenRead) {
    struct Case {
        const char* line;
        int channels;
    } cases[] = {
        {"V_SIM-5_4_1.0", 4},
        {"N_x_1", 1},
        {"V_1_32_x", kMaxChannels},
        {"V_1_33_x", kMaxChannels + 1},
        {"V_1_2147483647_x", kMaxChannels + 1},
        {"V_1_99999999999999999999_x", kMaxChannels + 1},
        {"V_1_-5_x", -1},
        {"V_1_-2147483648_x", -1},
        {"V_1_0_x", 0},
        {"V_1_abc", 0},
        {"V_1", -1},
        {"V", -1},
    };
    // The count is read from the third "_" field. Any value above the limit, even one past the
    // range of int, reads as kMaxChannels + 1. Any negative value and any line without that field
    // read as -1, and a field that is not a number reads as 0.
    for (const Case& c : cases) EXPECT_EQ(identificationChannels(c.line), c.channels) << c.line;
}

}  // namespace
}  // namespace hlc::engine::testing
