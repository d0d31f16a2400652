// The filter wheel module against the simulated wheel library (the real
// shared object, loaded by name from beside the test binary), on the panel
// model with a front-end that records the message boxes.
#include "wheel/wheel.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/handover.h"
#include "engine/main_work.h"
#include "platform/frontend.h"
#include "platform/threads.h"
#include "tests/engine/engine_test_support.h"
#include "tests/platform/util_test_support.h"

namespace hlc::wheel {
namespace {

using engine::testing::RecordingFrontEnd;
using platform::testing::TempDir;

// Lives for the whole run: a move poll of a finished test may still post.
RecordingFrontEnd& sharedFrontEnd() {
    // A static object outlives every test. TearDown's INIT_WhellFilterStrct bumps the generation,
    // so a leftover poll returns at once without touching any panel.
    static RecordingFrontEnd fe;
    return fe;
}

// The simulated library reads these variables. SetUp and TearDown unset each of them so one test's
// value cannot reach the next; HLC_EFW_LOG is set per test instead.
const char* const kSimSettings[] = {
    "HLC_EFW_WHEELS",          "HLC_EFW_ID",         "HLC_EFW_ID_STATUS", "HLC_EFW_PROPERTY_STATUS",
    "HLC_EFW_POSITION_STATUS", "HLC_EFW_START_SLOT", "HLC_EFW_SLOTS",     "HLC_EFW_MS_PER_SLOT",
    "HLC_EFW_STUCK",
};

class WheelTest : public ::testing::Test {
protected:
    // The log path must be set before installWheel, because the library loads on the first binding
    // and every call is logged to that file.
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        ui::resetModel();
        ui::setPanelsDirectory(std::string(HLC_BINARY_DIR) + "/panels");
        platform::markMainThread();
        frontEnd.reset();
        ui::setFrontEnd(&frontEnd);
        // Clearing the variables before the first binding makes each test start from the
        // simulator's defaults.
        for (const char* name : kSimSettings) ::unsetenv(name);
        logPath_ = dir_.file("calls.txt");
        ::setenv("HLC_EFW_LOG", logPath_.c_str(), 1);
        // An empty name selects kLibraryName, the library beside the test binary.
        setLibraryName("");
        // startMove allows (2000 + 5 - 1) / 5 = 400 looks at 5 ms each, about two seconds, before
        // it reports a wheel that never arrived.
        setMoveTiming(5, 2000);
        engine::resetModuleHandOver();
        // installWheel reinitialises WhellFilterWork and registers the wheelPlace hand-over that
        // the engine's binding calls.
        installWheel();
    }
    void TearDown() override {
        // Closing comes before INIT_WhellFilterStrct because INIT clears the entry points, and a
        // close after it would call nothing.
        closeWheel();
        INIT_WhellFilterStrct(&WhellFilterWork);  // ends a move still polling
        ::unsetenv("HLC_EFW_LOG");
        for (const char* name : kSimSettings) ::unsetenv(name);
        setLibraryName("");
        // Values of zero or below fall back to kMovePollMs and kMoveTimeoutMs, which restores the
        // defaults.
        setMoveTiming(0, 0);
        engine::resetModuleHandOver();
        ui::setFrontEnd(nullptr);
        frontEnd.reset();
        ui::resetModel();
    }

    // The shipped main panel with the placeholder, and the placeholder.
    int mainPanel(int* placeholder) {
        // A fresh main panel has a different parent handle, so embedSelector also clears the set
        // of messages already shown.
        const int panel = ui::LoadPanel(0, "DINAMIC_LEDS_WHELL.uir", 1);
        EXPECT_GT(panel, 0) << ui::lastError();
        *placeholder = ui::ctrlFromName(panel, "WHELL_SPACE");
        EXPECT_GT(*placeholder, 0);
        return panel;
    }
    int initOpen() {
        int placeholder = 0;
        const int panel = mainPanel(&placeholder);
        // InitOpenFunc returns 1 only when the library is loaded, the wheel is opened and its
        // property is read. On 0 the selector is still embedded.
        return WhellFilterWork.InitOpenFunc(&WhellFilterWork, panel, placeholder, "WHELL_SPACE");
    }
    // The library's calls so far, one line each ("EFWSetPosition 0 3").
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        std::ifstream in(logPath_);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    std::vector<std::string> callsNamed(const std::string& name) {
        std::vector<std::string> out;
        for (const auto& c : calls())
            if (c.starts_with(name)) out.push_back(c);
        return out;
    }
    // Truncating the file makes later checks see only the calls made after this point. The
    // temporary stream closes at the end of the statement.
    void clearCalls() { std::ofstream(logPath_, std::ios::trunc); }
    int selectorValue() {
        // -99 cannot be mistaken for any slot from 0 to 4, so an unread value shows up.
        int v = -99;
        ui::GetCtrlVal(WhellFilterWork.wheelPanel, WhellFilterWork.selector, v);
        return v;
    }
    int selectorDimmed() {
        // -1 is neither dimmed (1) nor enabled (0).
        int d = -1;
        ui::GetCtrlAttribute(WhellFilterWork.wheelPanel, WhellFilterWork.selector, ui::Attr::Dimmed,
                             d);
        return d;
    }
    // The user picks the item with that index.
    void pick(int index) {
        // This acts as a user commit, so the selector's callback, WhellFilter_SetPos, runs with
        // EVENT_COMMIT.
        ASSERT_EQ(ui::userSetIndex(WhellFilterWork.wheelPanel, WhellFilterWork.selector, index), 0);
    }
    // Serves the main thread's timers until the move is over.
    bool waitForMove() {
        // Each check first runs the posted polls, because pollMove reschedules itself with
        // postToMainThreadAfter. The move is over when moveTarget is back at -1.
        return platform::testing::waitUntil([&] {
            frontEnd.runPosted();
            return !wheelMoving();
        });
    }

    RecordingFrontEnd& frontEnd = sharedFrontEnd();
    TempDir dir_;
    std::string logPath_;
};

TEST_F(WheelTest, InitFillsTheMethodSlotsAndForgetsTheLibrary) {
    WhellFilterStrct w;
    // Any non-null pointer will do: INIT must reset it whatever it was.
    w.library = &w;
    w.opened = 1;
    w.wheelId = 7;
    INIT_WhellFilterStrct(&w);
    EXPECT_EQ(w.library, nullptr);
    EXPECT_EQ(w.opened, 0);
    EXPECT_EQ(w.wheelId, 0);
    // The method slots point at the free functions, so calls through WhellFilterWork reach them.
    EXPECT_EQ(w.InitOpenFunc, &WhellFilter_InitOpenFunc);
    EXPECT_EQ(w.SetPos, &WhellFilter_SetPos);
    EXPECT_EQ(w.CloseAll, &WhellFilter_CloseAll);
    EXPECT_EQ(w.OpenWhell, &WhellFilter_OpenWhell);
}

TEST_F(WheelTest, EmbedsTheSelectorOverThePlaceholderWithFiveSlots) {
    int placeholder = 0;
    const int panel = mainPanel(&placeholder);
    ASSERT_EQ(WhellFilterWork.InitOpenFunc(&WhellFilterWork, panel, placeholder, "WHELL_SPACE"), 1);
    const int wheelPanel = WhellFilterWork.wheelPanel;
    ASSERT_GT(wheelPanel, 0);
    EXPECT_EQ(ui::panelFileName(wheelPanel), "WhellUI.uir");
    int parent = 0;
    ui::GetPanelAttribute(wheelPanel, ui::Attr::PanelParent, parent);
    EXPECT_EQ(parent, panel);
    // The selector panel copies the placeholder's left, top, width and height, so it lies exactly
    // over it.
    for (ui::Attr a : {ui::Attr::Left, ui::Attr::Top, ui::Attr::Width, ui::Attr::Height}) {
        int want = -1, got = -2;
        ui::GetCtrlAttribute(panel, placeholder, a, want);
        ui::GetPanelAttribute(wheelPanel, a, got);
        EXPECT_EQ(got, want) << ui::attrName(a);
    }
    int visible = 0;
    ui::GetPanelAttribute(wheelPanel, ui::Attr::Visible, visible);
    EXPECT_EQ(visible, 1);
    ASSERT_EQ(WhellFilterWork.selector, ui::ctrlFromName(wheelPanel, "WLL_RADIO"));
    int count = 0;
    ui::GetNumListItems(wheelPanel, WhellFilterWork.selector, count);
    // embedSelector clears the list and inserts kSlots items, with item i labelled "Slot i" and
    // holding the value i.
    ASSERT_EQ(count, 5);
    for (int i = 0; i < count; ++i) {
        std::string label;
        double value = -1;
        ui::GetLabelFromIndex(wheelPanel, WhellFilterWork.selector, i, label);
        ui::GetValueFromIndex(wheelPanel, WhellFilterWork.selector, i, value);
        EXPECT_EQ(label, "Slot " + std::to_string(i));
        EXPECT_EQ(value, i);
    }
    EXPECT_EQ(WhellFilterWork.opened, 1);
    EXPECT_TRUE(frontEnd.messages().empty());
    // OpenWhell asks for wheel index 0, and the simulator's default id is 0, hence "EFWOpen 0".
    // The last call is InitOpenFunc's position query.
    EXPECT_EQ(calls(), (std::vector<std::string>{"EFWGetNum", "EFWGetID 0", "EFWOpen 0",
                                                 "EFWGetProperty 0", "EFWGetPosition 0"}));
}

TEST_F(WheelTest, AWheelAtItsFourthSlotShowsValueThree) {
    ::setenv("HLC_EFW_START_SLOT", "3", 1);
    ASSERT_EQ(initOpen(), 1);
    // Item values equal their indices, so both the value and the index read 3.
    EXPECT_EQ(selectorValue(), 3);
    int index = -1;
    ui::GetCtrlIndex(WhellFilterWork.wheelPanel, WhellFilterWork.selector, index);
    EXPECT_EQ(index, 3);
}

TEST_F(WheelTest, AFailedPositionQueryLeavesTheSelectorAsLoaded) {
    ::setenv("HLC_EFW_START_SLOT", "3", 1);
    ::setenv("HLC_EFW_POSITION_STATUS", "1", 1);
    ASSERT_EQ(initOpen(), 1);
    // Not the wheel's slot 3: the selector stands where its items put it.
    EXPECT_EQ(selectorValue(), 0);
    EXPECT_TRUE(frontEnd.messages().empty());
}

TEST_F(WheelTest, PickingASlotMovesTheWheelThere) {
    ::setenv("HLC_EFW_START_SLOT", "2", 1);
    ASSERT_EQ(initOpen(), 1);
    clearCalls();
    pick(0);
    // EFWSetPosition is called inside the callback, before any poll runs.
    EXPECT_EQ(callsNamed("EFWSetPosition"), (std::vector<std::string>{"EFWSetPosition 0 0"}));
    ASSERT_TRUE(waitForMove());
    EXPECT_EQ(selectorValue(), 0);
    EXPECT_EQ(selectorDimmed(), 0);
    pick(4);
    ASSERT_TRUE(waitForMove());
    EXPECT_EQ(callsNamed("EFWSetPosition"),
              (std::vector<std::string>{"EFWSetPosition 0 0", "EFWSetPosition 0 4"}));
    EXPECT_EQ(selectorValue(), 4);
    EXPECT_TRUE(frontEnd.messages().empty());
}

TEST_F(WheelTest, OnlyACommitMovesTheWheel) {
    ASSERT_EQ(initOpen(), 1);
    clearCalls();
    const int p = WhellFilterWork.wheelPanel, c = WhellFilterWork.selector;
    // A non-commit event returns 0 before the selector is read.
    EXPECT_EQ(WhellFilter_SetPos(p, c, ui::EVENT_VAL_CHANGED, &WhellFilterWork, 0, 0), 0);
    EXPECT_TRUE(calls().empty());
}

TEST_F(WheelTest, ASlowWheelDimsTheSelectorUntilItArrives) {
    ::setenv("HLC_EFW_MS_PER_SLOT", "40", 1);
    ASSERT_EQ(initOpen(), 1);
    pick(2);
    EXPECT_TRUE(wheelMoving());
    EXPECT_EQ(selectorDimmed(), 1);
    ASSERT_TRUE(waitForMove());
    EXPECT_EQ(selectorDimmed(), 0);
    EXPECT_EQ(selectorValue(), 2);
    // It was asked more than once: it reported -1 while moving.
    EXPECT_GE(callsNamed("EFWGetPosition").size(), 3u);
    EXPECT_TRUE(frontEnd.messages().empty());
}

// Issue 25: after a failed move the selector (the operator's only position
// display) shows where the wheel is, not the slot picked, with one message.
TEST_F(WheelTest, AWheelThatNeverArrivesIsReportedAfterTheTimeOut) {
    ::setenv("HLC_EFW_START_SLOT", "3", 1);
    ::setenv("HLC_EFW_STUCK", "1", 1);
    // pollMs 5 and timeoutMs 50 give movePollsLeft = (50 + 4) / 5 = 10. The first look happens in
    // startMove, the tenth ends the move, so nine posted waits of about 45 ms in all.
    setMoveTiming(5, 50);
    ASSERT_EQ(initOpen(), 1);
    pick(1);
    EXPECT_EQ(selectorDimmed(), 1);
    ASSERT_TRUE(waitForMove());
    EXPECT_EQ(selectorDimmed(), 0);
    // It never says where it is: the last slot it reported.
    EXPECT_EQ(selectorValue(), 3);
    // The timeout text and showRealSlot's text are joined by "\r\n". knownSlot is 3 from opening
    // because the stuck wheel's position reads keep failing.
    EXPECT_EQ(frontEnd.messages(),
              (std::vector<std::string>{
                  "Whell Problem: The wheel did not reach slot 1.\r\nPlease check the wheel.\r\n"
                  "Its position cannot be read; it was last at slot 3."}));
}

// Issue 25: a refused move used to be silent and leave the picked slot
// shown. Cases: a slot the wheel does not have (a 3-slot wheel), and a
// wheel whose position cannot be read either.
TEST_F(WheelTest, ARefusedMoveShowsTheSlotTheWheelReallyHas) {
    struct Case {
        const char* what;
        const char* positionStatus;  // of EFWGetPosition after opening
        int shown;
        const char* where;
    };
    // Status "0" lets showRealSlot read slot 2 again. Status "5" makes that read fail, so it falls
    // back to knownSlot 2 recorded at opening.
    const Case cases[] = {
        {"position read again", "0", 2, "It stands at slot 2."},
        {"position unreadable", "5", 2, "Its position cannot be read; it was last at slot 2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frontEnd.reset();
        ::setenv("HLC_EFW_START_SLOT", "2", 1);
        ::setenv("HLC_EFW_SLOTS", "3", 1);
        ASSERT_EQ(initOpen(), 1);
        ::setenv("HLC_EFW_POSITION_STATUS", c.positionStatus, 1);
        // Slot 4 does not exist on a 3-slot wheel and EFWSetPosition returns status 1. startMove
        // never runs, so nothing is dimmed and nothing polls.
        pick(4);
        EXPECT_FALSE(wheelMoving());
        EXPECT_EQ(selectorValue(), c.shown);
        EXPECT_EQ(selectorDimmed(), 0);
        // A refusal goes straight to MessagePopup rather than through report, so it is not subject
        // to the once-per-panel rule.
        EXPECT_EQ(
            frontEnd.messages(),
            (std::vector<std::string>{
                std::string("Whell Problem: The wheel refused to move to slot 4 (status 1).\r\n") +
                c.where}));
        ::unsetenv("HLC_EFW_POSITION_STATUS");
        ::unsetenv("HLC_EFW_SLOTS");
        // Closing and reinitialising lets the next case load the library and open the wheel
        // afresh.
        WhellFilter_CloseAll(&WhellFilterWork);
        INIT_WhellFilterStrct(&WhellFilterWork);
    }
}

TEST_F(WheelTest, OpeningFailuresShowTheirMessagesAndLeaveTheSelectorInert) {
    struct Case {
        const char* what;
        const char* variable;
        const char* value;
        std::vector<std::string> messages;
    };
    // Each case breaks one step of OpenWhell. The property failure calls report twice, the second
    // time with an empty title, which the recorder shows as ": ID1=0,Status=5".
    const Case cases[] = {
        {"no wheel",
         "HLC_EFW_WHEELS",
         "0",
         {"Whell Problem: Whell not found.\r\nPlease connect the whell"}},
        {"id query fails",
         "HLC_EFW_ID_STATUS",
         "2",
         {"Whell Problem: Whell problem\r\nPlease check the whell."}},
        {"property query fails",
         "HLC_EFW_PROPERTY_STATUS",
         "5",
         {"Whell Problem: Whell problem\r\nGetProperty.", ": ID1=0,Status=5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv(c.variable, c.value, 1);
        frontEnd.reset();
        // Each call loads a new main panel, so the shown-message set is cleared and every case's
        // message appears.
        ASSERT_EQ(initOpen(), 0);
        EXPECT_EQ(WhellFilterWork.opened, 0);
        EXPECT_EQ(frontEnd.messages(), c.messages);
        // Still on screen, but choices send nothing.
        EXPECT_TRUE(ui::panelExists(WhellFilterWork.wheelPanel));
        clearCalls();
        pick(1);
        // WhellFilter_SetPos returns before any library call because opened is 0.
        EXPECT_TRUE(calls().empty());
        EXPECT_FALSE(wheelMoving());
        ::unsetenv(c.variable);
    }
}

TEST_F(WheelTest, TheWheelIdIsKeptEvenWhenItsQueryFails) {
    ::setenv("HLC_EFW_ID", "9", 1);
    ASSERT_EQ(initOpen(), 1);
    // OpenWhell stores the id returned by EFWGetID.
    EXPECT_EQ(WhellFilterWork.wheelId, 9);
    // A failing id query leaves the -1 it started with.
    ::setenv("HLC_EFW_ID_STATUS", "1", 1);
    // The library is already loaded from the first binding, so only OpenWhell runs. It stores id
    // before checking the status.
    ASSERT_EQ(initOpen(), 0);
    EXPECT_EQ(WhellFilterWork.wheelId, -1);
}

TEST_F(WheelTest, ABoundPanelAgainReplacesTheSelectorAndDoesNotRepeatAMessage) {
    ::setenv("HLC_EFW_WHEELS", "0", 1);
    int placeholder = 0;
    const int panel = mainPanel(&placeholder);
    EXPECT_EQ(WhellFilterWork.InitOpenFunc(&WhellFilterWork, panel, placeholder, ""), 0);
    const int first = WhellFilterWork.wheelPanel;
    // Same parent panel, so the old selector is discarded but the shown-message set is kept. The
    // second "Whell not found" is therefore not shown again.
    EXPECT_EQ(WhellFilterWork.InitOpenFunc(&WhellFilterWork, panel, placeholder, ""), 0);
    EXPECT_FALSE(ui::panelExists(first));
    EXPECT_EQ(ui::childPanels(panel).size(), 1u);
    EXPECT_EQ(frontEnd.messages().size(), 1u);
    // Connected now: the next binding opens it.
    ::unsetenv("HLC_EFW_WHEELS");
    // A successful open reports nothing, so the count stays at one.
    EXPECT_EQ(WhellFilterWork.InitOpenFunc(&WhellFilterWork, panel, placeholder, ""), 1);
    EXPECT_EQ(WhellFilterWork.opened, 1);
    EXPECT_EQ(frontEnd.messages().size(), 1u);
}

TEST_F(WheelTest, ClosingClosesTheWheelAndKeepsTheLibraryLoaded) {
    ::setenv("HLC_EFW_ID", "4", 1);
    ASSERT_EQ(initOpen(), 1);
    clearCalls();
    // CloseAll passes the stored wheelId, which is 4 here, to EFWClose.
    EXPECT_EQ(WhellFilterWork.CloseAll(&WhellFilterWork), 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"EFWClose 4"}));
    EXPECT_EQ(WhellFilterWork.opened, 0);
    // Only the pointer is dropped; keptLibraries keeps the library loaded.
    EXPECT_EQ(WhellFilterWork.library, nullptr);
    // Choices after closing reach nothing.
    clearCalls();
    // Since opened is 0, SetPos returns before calling the library.
    pick(2);
    EXPECT_TRUE(calls().empty());
}

TEST_F(WheelTest, ClosingWithoutALibraryCallsNothingAndReturnsOne) {
    // After a wheel was opened and closed, the object is initialised again
    // (start-up) and knows no library.
    ASSERT_EQ(initOpen(), 1);
    EXPECT_EQ(WhellFilterWork.CloseAll(&WhellFilterWork), 1);
    // INIT clears the entry points, so EFWClose is null and CloseAll calls nothing but still
    // returns 1.
    INIT_WhellFilterStrct(&WhellFilterWork);
    clearCalls();
    EXPECT_EQ(WhellFilterWork.CloseAll(&WhellFilterWork), 1);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(WhellFilterWork.opened, 0);
}

TEST_F(WheelTest, ABindingWithoutAPlaceholderLoadsNothing) {
    ::MainWorking_INIT_POINTERS();
    const int panel = ui::LoadPanel(0, "DINAMIC_LEDS.uir", 1);
    ASSERT_GT(panel, 0);
    ::MainWork.main.panel = panel;
    ::MainWorking_InitAllControls(&::MainWork.main, panel, nullptr);
    EXPECT_EQ(WhellFilterWork.library, nullptr);
    EXPECT_EQ(WhellFilterWork.wheelPanel, 0);
    for (int p : ui::allPanels()) EXPECT_NE(ui::panelFileName(p), "WhellUI.uir");
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(frontEnd.messages().empty());
    ::MainWorking_INIT_POINTERS();
}

TEST_F(WheelTest, TheEnginesBindingEmbedsAtThePlaceholder) {
    ::MainWorking_INIT_POINTERS();
    ::setenv("HLC_EFW_START_SLOT", "1", 1);
    int placeholder = 0;
    const int panel = mainPanel(&placeholder);
    ::MainWork.main.panel = panel;
    ::MainWorking_InitAllControls(&::MainWork.main, panel, nullptr);
    EXPECT_EQ(WhellFilterWork.parentPanel, panel);
    EXPECT_EQ(WhellFilterWork.placeholder, placeholder);
    EXPECT_EQ(WhellFilterWork.opened, 1);
    EXPECT_EQ(selectorValue(), 1);
    ::MainWorking_INIT_POINTERS();
}

// A broken library: one message naming the file and the reason; the selector
// stays on screen and inert.
TEST_F(WheelTest, ABrokenLibraryIsReportedOnceWithItsFileAndReason) {
    // A text file under the library's file name that cannot be loaded as a shared object.
    const std::string notAnObject = dir_.file("libEFW_filter.so");
    {
        std::ofstream out(notAnObject);
        for (int i = 0; i < 200; ++i) out << "not a shared object, only text\n";
    }
    struct Case {
        const char* what;
        std::string library;
        std::string reason;
    };
    // The incomplete library loads but lacks EFWGetProperty, so resolve names it. The other two
    // cases fail at load, and the reason comes from the loader's error.
    const Case cases[] = {
        {"missing entry point", std::string(HLC_BINARY_DIR) + "/libEFW_incomplete.so",
         "no entry point \"EFWGetProperty\""},
        {"not a shared object", notAnObject, "cannot load"},
        {"no such file", dir_.file("missing/libEFW_filter.so"), "cannot find"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frontEnd.reset();
        // Each case points the loader at its own path. The new main panel below clears the shown
        // messages, so each case reports once.
        setLibraryName(c.library);
        int placeholder = 0;
        const int panel = mainPanel(&placeholder);
        EXPECT_EQ(WhellFilterWork.InitOpenFunc(&WhellFilterWork, panel, placeholder, ""), 0);
        EXPECT_EQ(WhellFilterWork.library, nullptr);
        const auto messages = frontEnd.messages();
        ASSERT_EQ(messages.size(), 1u);
        // rfind with position 0 tests for a prefix. The title text always names kLibraryName, and
        // the path that was tried appears in the reason.
        EXPECT_EQ(messages[0].rfind("Whell Problem: Wheel library EFW_filter.dll not loaded.", 0),
                  0u)
            << messages[0];
        EXPECT_NE(messages[0].find(c.library), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(c.reason), std::string::npos) << messages[0];
        EXPECT_TRUE(ui::panelExists(WhellFilterWork.wheelPanel));
        clearCalls();
        pick(1);
        EXPECT_TRUE(calls().empty());
        // With no library loaded, neither the pick nor CloseAll makes any logged call.
        EXPECT_EQ(WhellFilterWork.CloseAll(&WhellFilterWork), 1);
        EXPECT_TRUE(calls().empty());
    }
}

}  // namespace
}  // namespace hlc::wheel
