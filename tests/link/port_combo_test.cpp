// The port selector on the product-selection panel: attaching, the compact
// and full layouts, the start-up paths, choosing and refreshing, the keys, the
// status colours, the exit button; and the in-panel form on a panel of its own.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "link/port_status.h"
#include "tests/link/link_test_support.h"

namespace hlc::link::testing {
namespace {

// Counts calls to strayExit; the exit-button test expects 0, which shows that attaching replaced
// the handler the panel file named.
int gStrayExits = 0;
// What the panel file names for the exit button; binding must replace it.
int strayExit(int, int, int, void*, int, int) {
    ++gStrayExits;
    return 0;
}

// Control 0 reads a panel attribute and any other value reads a control attribute; v starts at
// -12345, a value no expectation in these tests uses.
int intAttr(int panel, int control, ui::Attr a) {
    int v = -12345;
    if (control == 0)
        ui::GetPanelAttribute(panel, a, v);
    else
        ui::GetCtrlAttribute(panel, control, a, v);
    return v;
}

std::string toolTip(int panel, int control) {
    std::string t;
    ui::GetCtrlAttribute(panel, control, ui::Attr::ToolTip, t);
    return t;
}

// The defaulted equality lets EXPECT_EQ compare rectangles, and the stream operator prints a
// failing one as [left,top,width,height].
struct Rect {
    int left, top, width, height;
    bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rect& r) {
    return o << "[" << r.left << "," << r.top << "," << r.width << "," << r.height << "]";
}
Rect panelRect(int panel) {
    return {intAttr(panel, 0, ui::Attr::Left), intAttr(panel, 0, ui::Attr::Top),
            intAttr(panel, 0, ui::Attr::Width), intAttr(panel, 0, ui::Attr::Height)};
}
Rect ctrlRect(int panel, int control) {
    return {intAttr(panel, control, ui::Attr::Left), intAttr(panel, control, ui::Attr::Top),
            intAttr(panel, control, ui::Attr::Width), intAttr(panel, control, ui::Attr::Height)};
}
// Reads the stored values, not the shown labels, in list order; the labels of port entries also
// carry the device path.
std::vector<std::string> itemValues(int panel, int control) {
    int n = 0;
    ui::GetNumListItems(panel, control, n);
    std::vector<std::string> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        ui::GetValueFromIndex(panel, control, i, v[static_cast<std::size_t>(i)]);
    return v;
}

// GetProduct.uir: 488 x 224, its placeholder PORTCOMBOUI at (8, 8), 472 x 80.
// COMCombo.uir: 424 x 72.
constexpr int kMainWidth = 488, kMainHeight = 224;
// The compact strip puts the port panel at (0, 20), so the main panel shrinks to 424 x 92; the
// full placement equals the placeholder's rectangle shrunk by 2 on every side: 8+2 = 10, 472-4 =
// 468, 80-4 = 76.
constexpr int kPortWidth = 424, kPortHeight = 72;
const Rect kCompactPort{0, 20, kPortWidth, kPortHeight};
const Rect kFullPort{10, 10, 468, 76};

class Combo : public LinkTest {
protected:
    // Binds the panel file's "ExitCallBak" to strayExit before loading, installs the fake clock so
    // reopen and refresh pauses are recorded and cost no time, and finds the placeholder that will
    // hold the port panel.
    void SetUp() override {
        LinkTest::SetUp();
        ui::setPanelsDirectory(HLC_TEST_SOURCE_DIR "/../panels");
        ui::registerCallbackName("ExitCallBak", &strayExit);
        FakeClock::install();
        main = ui::LoadPanel(0, "GetProduct.uir", 1);
        ASSERT_GT(main, 0) << ui::lastError();
        host = ui::ctrlFromName(main, "PORTCOMBOUI");
        ASSERT_GT(host, 0);
    }
    void TearDown() override {
        LinkTest::TearDown();
        ui::setPanelsDirectory("");
    }
    void attach() {
        // Attaching builds the port panel inside main at the placeholder and may open a saved
        // port; the ids it fills in are copied for the helpers below.
        PortCombo_InitPanelUI(&PortComboWork, main, host);
        portPanel = PortComboWork.portPanel;
        ASSERT_GT(portPanel, 0);
        list = PortComboWork.portList;
        status = PortComboWork.statusText;
        ASSERT_GT(list, 0);
        ASSERT_GT(status, 0);
    }
    Rect mainSize() {
        return {0, 0, intAttr(main, 0, ui::Attr::Width), intAttr(main, 0, ui::Attr::Height)};
    }
    std::string statusText() { return ui::valueText(portPanel, status); }
    int statusColour() { return intAttr(portPanel, status, ui::Attr::BackColor); }
    int statusTextColour() { return intAttr(portPanel, status, ui::Attr::TextColor); }
    std::string shownPort() {
        std::string shown;
        ui::GetCtrlVal(portPanel, list, shown);
        return shown;
    }
    // Picks the item as a user would, so the list's callback runs; the test fails if the value is
    // not listed.
    void choose(const std::string& value) {
        int index = -1;
        ASSERT_EQ(ui::GetIndexFromValue(portPanel, list, value, index), 0) << value;
        ASSERT_EQ(ui::userSetIndex(portPanel, list, index), 0);
    }
    int starts() {
        return hooks.read([](HookLog& l) { return static_cast<int>(l.engineStarts.size()); });
    }
    int stops() {
        return hooks.read([](HookLog& l) { return l.engineStops; });
    }
    int unidentified() {
        return hooks.read([](HookLog& l) { return l.notIdentified; });
    }
    int clears() {
        return hooks.read([](HookLog& l) { return l.graphClears; });
    }
    // The messages the error list received, taken out.
    std::vector<std::string> takeErrors() {
        // std::exchange empties the list, so each later call returns only messages that arrived
        // since the previous one.
        return hooks.read([](HookLog& l) { return std::exchange(l.errors, {}); });
    }

    int main = 0, host = 0, portPanel = 0, list = 0, status = 0;
};

TEST_F(Combo, AttachingShowsTheCompactLayoutAndListsThePorts) {
    RawPty pty;
    setPort(3, pty.path());
    attach();
    // The main panel shrinks to the strip, 424 wide and 72 + 20 high, while its full size of 488 x
    // 224 is kept for later.
    EXPECT_EQ(mainSize(), (Rect{0, 0, kPortWidth, kPortHeight + 20}));
    EXPECT_EQ(panelRect(portPanel), kCompactPort);
    EXPECT_EQ(intAttr(portPanel, 0, ui::Attr::ScaleContentsOnResize), 1);
    EXPECT_EQ(intAttr(portPanel, 0, ui::Attr::PanelParent), main);
    EXPECT_EQ(intAttr(portPanel, 0, ui::Attr::Visible), 1);
    EXPECT_EQ(itemValues(portPanel, list),
              (std::vector<std::string>{"Select Port / Refresh", "COM3"}));
    std::string label;
    ui::GetLabelFromIndex(portPanel, list, 1, label);
    // A port entry's label is its name, two spaces, then the terminal path.
    EXPECT_EQ(label, "COM3  " + pty.path());
    int index = -1;
    ui::GetCtrlIndex(portPanel, list, index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(PortComboWork.fullWidth, kMainWidth);
    EXPECT_EQ(PortComboWork.fullHeight, kMainHeight);
    EXPECT_EQ(PortComboWork.SetColorPort, &PortCombo_SetColorPort);
    ui::CtrlCallbackPtr fn = nullptr;
    void* data = nullptr;
    ui::getCtrlCallback(portPanel, list, fn, data);
    EXPECT_EQ(fn, &PortCombo__COMSELECT);
    ui::getCtrlCallback(portPanel, ui::ctrlFromName(portPanel, "EXIT_BUTTON"), fn, data);
    EXPECT_EQ(fn, &PortCombo_ExitCallBak);
    // No port is saved, so nothing is opened and the engine is not started.
    EXPECT_EQ(PortWork.port.load(), -1);
    EXPECT_EQ(starts(), 0);
    // The compact strip is all the user sees: it says what to pick, and the
    // list what to do without a controller.
    EXPECT_EQ(statusText(), "Pick the controller's port in the list");
    EXPECT_NE(toolTip(portPanel, list).find("simulated"), std::string::npos);
}

TEST_F(Combo, WithoutAnyPortTheStripSaysToPlugTheControllerIn) {
    // With no port configured, the list holds only the refresh entry.
    attach();
    EXPECT_EQ(itemValues(portPanel, list), std::vector<std::string>{"Select Port / Refresh"});
    EXPECT_EQ(statusText(), "No serial port found \u2014 plug the controller in, then Refresh");
}

TEST_F(Combo, SavedPortIsOpenedAtStartUp) {
    RawPty pty;
    setPort(3, pty.path());
    setConfig("Section", "COM_Port", "3");
    // The saved COM_Port 3 is opened during attach and the engine started once for the main panel;
    // the status holds a single space, not a message.
    attach();
    EXPECT_EQ(PortWork.port.load(), 3);
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.engineStarts; }), std::vector<int>{main});
    EXPECT_EQ(mainSize(), (Rect{0, 0, kPortWidth, kPortHeight + 20}));  // compact until identified
    EXPECT_EQ(statusText(), " ");
}

// No message and no colour, as before; but a saved port that does not open
// says why in the status tool tip and the error list (issue 13, fault 6).
TEST_F(Combo, NoPortOpensAtStartUpWithoutAUsableSavedPort) {
    RawPty pty;
    setPort(3, pty.path());
    setPort(4, dir.file("gone"));
    const struct {
        const char* saved;
        std::string why;  // "" for no attempt
    } cases[] = {
        {"", ""},
        {"0", ""},
        {"-1", ""},
        {"4", "Cannot open COM4: " + dir.file("gone") + ": no such device"},
        {"9", "Cannot open COM9: no device has this number"},
    };
    // Each case reloads the panel on a reset UI model, so nothing from the previous attach
    // remains; empty, 0 and -1 are never tried, while 4 (a missing file) and 9 (not configured)
    // are tried and fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        ui::resetModel();
        main = ui::LoadPanel(0, "GetProduct.uir", 1);
        host = ui::ctrlFromName(main, "PORTCOMBOUI");
        setConfig("Section", "COM_Port", c.saved);
        attach();
        EXPECT_EQ(PortWork.port.load(), -1);
        EXPECT_EQ(starts(), 0);
        EXPECT_EQ(mainSize(), (Rect{0, 0, kPortWidth, kPortHeight + 20}));
        // No message box and no colour; the strip says what to do.
        EXPECT_EQ(statusText(), "Pick the controller's port in the list");
        EXPECT_EQ(portState(), PortState::Unknown);
        EXPECT_EQ(stops() + unidentified() + clears(), 0);
        EXPECT_EQ(toolTip(portPanel, status), c.why);
        EXPECT_EQ(takeErrors(),
                  c.why.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.why});
    }
}

TEST_F(Combo, ForceOpenShowsTheFullLayoutAndOpensNoPort) {
    RawPty pty;
    setPort(5, pty.path());
    setConfig("Section", "COM_Port", "5");
    setConfig("DEBUG", "force_open", "1");
    // force_open skips opening the saved COM5 but still shows the full 488 x 224 layout and starts
    // the engine once.
    attach();
    EXPECT_EQ(PortWork.port.load(), -1);
    EXPECT_EQ(mainSize(), (Rect{0, 0, kMainWidth, kMainHeight}));
    EXPECT_EQ(panelRect(portPanel), kFullPort);
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.engineStarts; }), std::vector<int>{main});
}

TEST_F(Combo, ChoosingThePortThatIsOpenDoesNothing) {
    RawPty pty;
    setPort(3, pty.path());
    setConfig("Section", "COM_Port", "3");
    attach();
    FakeClock::clearPauses();
    // Choosing the port that is already open costs no pause and touches neither the engine nor the
    // status.
    choose("COM3");
    EXPECT_TRUE(FakeClock::pauses().empty());
    EXPECT_EQ(statusText(), " ");
    EXPECT_EQ(starts(), 1);
    EXPECT_EQ(stops() + unidentified() + clears(), 0);
    EXPECT_EQ(PortWork.port.load(), 3);
}

TEST_F(Combo, ChoosingAnotherPortStopsTheEngineReopensAndStartsItAgain) {
    RawPty first, second;
    setPort(3, first.path());
    setPort(4, second.path());
    setConfig("Section", "COM_Port", "3");
    attach();
    FakeClock::clearPauses();
    // Switching from COM3 to COM4 stops the engine, marks it not identified and clears the graph
    // once each, waits one reopen pause, opens COM4 and starts the engine again.
    choose("COM4");
    EXPECT_EQ(FakeClock::pauses(), std::vector<int>{kReopenPauseMs});
    EXPECT_EQ(PortWork.port.load(), 4);
    EXPECT_EQ(stops(), 1);
    EXPECT_EQ(unidentified(), 1);
    EXPECT_EQ(clears(), 1);
    EXPECT_EQ(statusText(), "Fail connect");  // until the controller there identifies itself
    EXPECT_EQ(statusColour(), statusStyle(StatusState::Failed).background);
    EXPECT_EQ(shownPort(), "COM4");
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.engineStarts; }),
              (std::vector<int>{main, main}));
    // The write returns 4 for "V:0", and the terminal receives the command with a newline added.
    EXPECT_EQ(PortWork_Write(&PortWork, "V:0", kWaitNone), 4);
    EXPECT_EQ(second.receive(4), "V:0\n");
}

// The reason is shown in the status tool tip and the error list, and goes
// once a port opens (issue 13, fault 6).
TEST_F(Combo, ChoosingAPortThatCannotOpenLeavesTheEngineStoppedAndSaysWhy) {
    RawPty pty;
    setPort(5, dir.file("gone"));
    setPort(6, pty.path());
    attach();
    choose("COM5");
    EXPECT_EQ(PortWork.port.load(), -1);
    EXPECT_EQ(statusText(), "Fail connect");
    EXPECT_EQ(statusColour(), statusStyle(StatusState::Failed).background);
    EXPECT_EQ(stops(), 2);
    EXPECT_EQ(unidentified(), 2);
    EXPECT_EQ(clears(), 2);
    EXPECT_EQ(starts(), 0);
    const std::string why = "Cannot open COM5: " + dir.file("gone") + ": no such device";
    // The reason goes to the status tool tip and once to the error list; opening COM6 afterwards
    // empties the tool tip and adds no message.
    EXPECT_EQ(toolTip(portPanel, status), why);
    EXPECT_EQ(takeErrors(), std::vector<std::string>{why});
    choose("COM6");
    EXPECT_EQ(PortWork.port.load(), 6);
    EXPECT_EQ(toolTip(portPanel, status), "");
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(Combo, RefreshSaysGoodbyeClosesThePortAndListsAgain) {
    RawPty pty;
    setPort(3, pty.path());
    setConfig("Section", "COM_Port", "3");
    attach();
    // RestoreAll first puts up the full layout, so the compact result shows that refresh shrinks
    // it again.
    PortCombo_RestoreAll(&PortComboWork);  // as after an identification
    FakeClock::clearPauses();
    choose("Select Port / Refresh");
    // Refresh sends "I:" with a newline to the open port before closing it, then lists the ports
    // again and waits one refresh pause.
    EXPECT_EQ(pty.receive(3), "I:\n");
    EXPECT_EQ(PortWork.port.load(), -1);
    EXPECT_EQ(mainSize(), (Rect{0, 0, kPortWidth, kPortHeight + 20}));
    EXPECT_EQ(panelRect(portPanel), kCompactPort);
    EXPECT_EQ(itemValues(portPanel, list),
              (std::vector<std::string>{"Select Port / Refresh", "COM3"}));
    EXPECT_EQ(FakeClock::pauses(), std::vector<int>{kRefreshPauseMs});
    EXPECT_EQ(statusText(), "Fail connect");
    EXPECT_EQ(stops(), 1);
    EXPECT_EQ(unidentified(), 2);
    EXPECT_EQ(clears(), 1);
}

TEST_F(Combo, KeysOfThePortList) {
    RawPty pty;
    setPort(3, pty.path());
    attach();
    const int ctrl = ui::VAL_MENUKEY_MODIFIER;
    // F11 shows the error list even with no port open.
    ui::userKey(portPanel, list, kKeyF11);
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.errorListShown; }), 1);
    ui::userKey(portPanel, list, kKeyF11 | ctrl);  // only the bare key
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.errorListShown; }), 1);
    ui::userKey(portPanel, list, kKeyF10);
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.debugPages; }), 1);
    // A plain letter key opens nothing.
    ui::userKey(portPanel, list, 'A');
    EXPECT_EQ(PortWork.port.load(), -1);
    // Enter takes the shown item, modifiers or not.
    ui::SetCtrlIndex(portPanel, list, 1);
    ui::userKey(portPanel, list, ui::VAL_ENTER_VKEY | ctrl);
    EXPECT_EQ(PortWork.port.load(), 3);
    EXPECT_EQ(starts(), 1);
}

TEST_F(Combo, FullSizeIsRecordedGrownAndApplied) {
    attach();
    // Flags of 0 only record 800 x 600; the main panel stays compact.
    PortCombo_InitParentSize(&PortComboWork, 800, 600, 0);
    EXPECT_EQ(mainSize(), (Rect{0, 0, kPortWidth, kPortHeight + 20}));  // recorded, not applied
    // With grow-only, 750 is below the recorded 800 and a height of 0 keeps 600, so nothing
    // changes; 900 then grows the width and applies the full layout at 900 x 600.
    PortCombo_InitParentSize(&PortComboWork, 750, 0, kSizeApply | kSizeGrowOnly);
    EXPECT_EQ(PortComboWork.fullWidth, 800);
    EXPECT_EQ(PortComboWork.fullHeight, 600);
    EXPECT_EQ(mainSize(), (Rect{0, 0, kPortWidth, kPortHeight + 20}));  // nothing grew
    PortCombo_InitParentSize(&PortComboWork, 900, 0, kSizeApply | kSizeGrowOnly);
    EXPECT_EQ(mainSize(), (Rect{0, 0, 900, 600}));
    EXPECT_EQ(panelRect(portPanel), kFullPort);
    // Adds 40 to the recorded width: 900 + 40 = 940.
    PortCombo_SetComboSizeChange(&PortComboWork, 40);
    EXPECT_EQ(PortComboWork.fullWidth, 940);
    PortCombo_InitParentSize(&PortComboWork, 300, 200, kSizeApply);  // replace: always applied
    EXPECT_EQ(mainSize(), (Rect{0, 0, 300, 200}));
}

// Each colour the program asks for is drawn as its readable pair with its
// text, and the list shows the open port in every state.
TEST_F(Combo, StatusColoursTextsAndTheOpenPort) {
    RawPty pty;
    setPort(3, pty.path());
    setPort(4, dir.file("other"));
    setConfig("Section", "COM_Port", "3");
    attach();
    EXPECT_EQ(shownPort(), "COM3");  // opened at start-up, before any status
    struct Case {
        int colour;
        int waiting;  // messages in the error list
        StatusState state;
        std::string text;
    } cases[] = {
        {kColorAmber, 0, StatusState::Connecting, "Connecting to COM3\u2026"},
        {kColorGreen, 0, StatusState::Connected, "Connected"},
        {kColorRed, 0, StatusState::Failed, "Fail connect"},
        {kColorBlue, 3, StatusState::MessagesWaiting, "3 controller messages \u2014 press F11"},
        {kColorBlue, 1, StatusState::MessagesWaiting, "1 controller message \u2014 press F11"},
        // Identified while messages wait: they are still behind F11.
        {kColorGreen, 2, StatusState::MessagesWaiting, "2 controller messages \u2014 press F11"},
        {kColorRed, 2, StatusState::Failed, "Fail connect"},
        {kColorAmber, 2, StatusState::Connecting, "Connecting to COM3\u2026"},
    };
    // Each case starts from a reset combo given the panel's ids back, sets the waiting count, and
    // moves the list to the refresh entry, so the colour call must show COM3 again; green with
    // messages waiting shows the count, red and amber ignore it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        resetPortCombo();  // the count alone, without colouring
        PortComboWork.portPanel = portPanel;
        PortComboWork.statusText = status;
        PortComboWork.portList = list;
        PortComboWork.SetColorPort = &PortCombo_SetColorPort;
        showMessagesWaiting(&PortComboWork, c.waiting);
        ui::SetCtrlIndex(portPanel, list, 0);
        EXPECT_EQ(PortComboWork.SetColorPort(&PortComboWork, c.colour, 0), 1);
        EXPECT_EQ(statusText(), c.text);
        EXPECT_EQ(statusColour(), statusStyle(c.state).background);
        EXPECT_EQ(statusTextColour(), statusStyle(c.state).text);
        EXPECT_EQ(shownPort(), "COM3");
    }
    // Closed before the terminal goes: the record was rewritten under the
    // open port above, which the program never does, and the reader would
    // report the terminal's end from that record.
    PortWork_Close(&PortWork);
}

// Messages turn a connected status into the count and back; they never
// colour a handshake or a failure, and the count follows the list.
TEST_F(Combo, MessagesWaitingFollowTheListOnAConnectedPortOnly) {
    RawPty pty;
    setPort(3, pty.path());
    setConfig("Section", "COM_Port", "3");
    attach();
    showConnecting(&PortComboWork);
    EXPECT_EQ(portState(), PortState::Connecting);
    // A count that arrives during the handshake leaves the connecting text; the green
    // identification then shows it, and a count of 0 returns to "Connected".
    showMessagesWaiting(&PortComboWork, 1);
    EXPECT_EQ(statusText(), "Connecting to COM3\u2026");
    PortComboWork.SetColorPort(&PortComboWork, kColorGreen, 0);  // identified
    EXPECT_EQ(statusText(), "1 controller message \u2014 press F11");
    showMessagesWaiting(&PortComboWork, 4);
    EXPECT_EQ(statusText(), "4 controller messages \u2014 press F11");
    EXPECT_EQ(statusColour(), statusStyle(StatusState::MessagesWaiting).background);
    showMessagesWaiting(&PortComboWork, 0);  // shown
    EXPECT_EQ(statusText(), "Connected");
    EXPECT_EQ(statusColour(), statusStyle(StatusState::Connected).background);
    // After red the count is still kept at 2, but the status stays "Fail connect".
    PortComboWork.SetColorPort(&PortComboWork, kColorRed, 0);
    showMessagesWaiting(&PortComboWork, 2);
    EXPECT_EQ(statusText(), "Fail connect");
    EXPECT_EQ(messagesWaiting(), 2);
}

TEST_F(Combo, ConnectingNeedsAnOpenPort) {
    // With no port open, showConnecting changes nothing, and no silence hint comes even after the
    // full wait; the status and list keep what attach put there.
    attach();
    const std::string asked = statusText();
    showConnecting(&PortComboWork);
    FakeClock::advance(kSilenceHintSeconds);
    EXPECT_FALSE(noteHandshakeSilence(&PortComboWork));
    EXPECT_EQ(portState(), PortState::Unknown);
    EXPECT_EQ(statusText(), asked);
    EXPECT_EQ(shownPort(), "Select Port / Refresh");
}

// A port that stays silent: after a few seconds the amber status says what
// to check, once, while the handshake goes on; the identification, a
// failure or a new handshake end it.
TEST_F(Combo, ASilentHandshakeSaysWhatToCheck) {
    RawPty pty;
    setPort(3, pty.path());
    setConfig("Section", "COM_Port", "3");
    attach();
    const std::string connecting = "Connecting to COM3\u2026";
    const std::string silent = "No answer from COM3 \u2014 is the controller on and the cable in?";
    const int amber = statusStyle(StatusState::Connecting).background;
    enum class End { Identified, Failed, NewHandshake };
    const struct {
        End end;
        const char* text;  // what the status says after it
    } cases[] = {
        {End::Identified, "Connected"},
        {End::Failed, "Fail connect"},
        {End::NewHandshake, "Connecting to COM3\u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts a new handshake, which restarts the silence timer: 0.1 s short of
        // kSilenceHintSeconds gives no hint, the last 0.1 s gives it, and 10 s more do not give it
        // again.
        showConnecting(&PortComboWork);
        FakeClock::advance(kSilenceHintSeconds - 0.1);
        EXPECT_FALSE(noteHandshakeSilence(&PortComboWork));
        EXPECT_EQ(statusText(), connecting);
        FakeClock::advance(0.1);
        EXPECT_TRUE(noteHandshakeSilence(&PortComboWork));
        EXPECT_EQ(statusText(), silent);
        EXPECT_EQ(statusColour(), amber);
        EXPECT_EQ(portState(), PortState::Connecting);
        EXPECT_EQ(shownPort(), "COM3");
        FakeClock::advance(10);
        EXPECT_FALSE(noteHandshakeSilence(&PortComboWork));  // said once
        EXPECT_EQ(statusText(), silent);
        switch (c.end) {
            case End::Identified:
                PortComboWork.SetColorPort(&PortComboWork, kColorGreen, 0);
                break;
            case End::Failed:
                PortComboWork.SetColorPort(&PortComboWork, kColorRed, 0);
                break;
            case End::NewHandshake:
                showConnecting(&PortComboWork);
                break;
        }
        EXPECT_EQ(statusText(), c.text);
        // One second after the handshake ends, the hint does not come back.
        FakeClock::advance(1);
        EXPECT_FALSE(noteHandshakeSilence(&PortComboWork));
        EXPECT_EQ(statusText(), c.text);
    }
    EXPECT_EQ(PortWork.port.load(), 3);  // the handshake's port stays open throughout
}

// Arrow keys on the closed list move what it shows and nothing else; Enter
// or a pick in the opened list confirms, leaving the list unconfirmed shows
// the open port again.
TEST_F(Combo, KeyboardBrowsingOpensNothingUntilConfirmed) {
    RawPty first, second;
    setPort(3, first.path());
    setPort(4, second.path());
    setConfig("Section", "COM_Port", "3");
    attach();
    const int com4 = 2;  // "Select Port / Refresh", "COM3", "COM4"
    enum class Confirm { Enter, Pick, LeaveList };
    // LeaveList runs first, while COM3 is still open; the Enter round moves to COM4, and the Pick
    // round reopens COM3 with choose before browsing.
    for (Confirm how : {Confirm::LeaveList, Confirm::Enter, Confirm::Pick}) {
        SCOPED_TRACE(static_cast<int>(how));
        if (PortWork.port.load() != 3) choose("COM3");
        const int startsBefore = starts();
        const int stopsBefore = stops();
        FakeClock::clearPauses();
        // Browsing through every item, the refresh entry included, keeps COM3 open and leaves COM4
        // shown.
        for (int index : {0, 1, com4}) {
            ASSERT_EQ(ui::userBrowseIndex(portPanel, list, index), 0);
            EXPECT_EQ(PortWork.port.load(), 3);
        }
        EXPECT_EQ(shownPort(), "COM4");
        EXPECT_EQ(starts(), startsBefore);
        EXPECT_EQ(stops(), stopsBefore);
        EXPECT_TRUE(FakeClock::pauses().empty());
        EXPECT_EQ(first.receiveFor(50), "");  // not even a goodbye
        switch (how) {
            case Confirm::Enter:
                ui::userKey(portPanel, list, ui::VAL_ENTER_VKEY);
                break;
            case Confirm::Pick:
                ui::userSetIndex(portPanel, list, com4);
                break;
            case Confirm::LeaveList:
                // Leaving the list without confirming puts the open port back in view.
                ui::userLostFocus(portPanel, list);
                EXPECT_EQ(shownPort(), "COM3");
                EXPECT_EQ(PortWork.port.load(), 3);
                EXPECT_EQ(starts(), startsBefore);
                continue;
        }
        EXPECT_EQ(PortWork.port.load(), 4);
        EXPECT_EQ(starts(), startsBefore + 1);
        EXPECT_EQ(shownPort(), "COM4");
    }
    // Leaving after a confirmed choice changes nothing.
    ui::userLostFocus(portPanel, list);
    EXPECT_EQ(shownPort(), "COM4");
}

TEST_F(Combo, ExitButtonRunsTheShutdownSequenceOnce) {
    attach();
    const int exitButton = ui::ctrlFromName(portPanel, "EXIT_BUTTON");
    ui::userPress(portPanel, exitButton);
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.shutdowns; }), 1);
    // Setting closed to 1 makes the button do nothing, so the shutdown count stays at one;
    // strayExit never runs.
    PortComboWork.closed = 1;
    ui::userPress(portPanel, exitButton);
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.shutdowns; }), 1);
    EXPECT_EQ(gStrayExits, 0);
}

TEST_F(Combo, InitPointersFillsTheGivenObjectOrTheGlobalOne) {
    PortComboWorking own;
    // Clearing the global's RestoreAll first shows that a call with an object leaves the global
    // alone; SetColorPort stays null until attach.
    PortComboWork.RestoreAll = nullptr;
    PortCombo_INIT_POINTERS(&own);
    EXPECT_EQ(own.RestoreAll, &PortCombo_RestoreAll);
    EXPECT_EQ(own.InitParentSize, &PortCombo_InitParentSize);
    EXPECT_EQ(own.SetColorPort, nullptr);  // filled when the panel is attached
    EXPECT_EQ(PortComboWork.RestoreAll, nullptr);
    PortCombo_INIT_POINTERS(nullptr);
    EXPECT_EQ(PortComboWork.RestoreAll, &PortCombo_RestoreAll);
}

// The in-panel form on a panel of 600 x 400 with its list at (200, 30).
class InPanel : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        FakeClock::install();
        // The panel is given height 400 before width 600, and the list top 30 before left 200.
        panel = ui::NewPanel(0, "Graphs", 0, 0, 400, 600);
        list = ui::NewCtrl(panel, ui::CtrlKind::Ring, "Select COM port", 30, 200,
                           ui::DataType::String);
        ui::SetCtrlAttribute(panel, list, ui::Attr::Width, 150);
        ui::SetCtrlAttribute(panel, list, ui::Attr::Height, 24);
    }
    // What start-up does for this form.
    void attach() {
        // Installs the list callback, records the geometry and shrinks the panel around the list,
        // then fills the list.
        ui::InstallCtrlCallback(panel, list, &Main_COMSELECT, nullptr);
        MoveCOmboSmall(panel, list);
        InputComboValues(panel, list);
    }
    void choose(const std::string& value) {
        int index = -1;
        ASSERT_EQ(ui::GetIndexFromValue(panel, list, value, index), 0) << value;
        ASSERT_EQ(ui::userSetIndex(panel, list, index), 0);
    }
    int panel = 0, list = 0;
};

TEST_F(InPanel, StartUpShrinksThePanelAroundTheList) {
    RawPty pty;
    setPort(3, pty.path());
    attach();
    // The recorded globals hold the list id, the panel's 400 and 600, and the list's left 200, top
    // 30 and size 150 x 24 from before the shrink.
    EXPECT_EQ((std::vector<int>{ControlCombo, PanalY, PanelX, ComboXLeft, ComboYLeft, ComboWidth,
                                ComboHeight}),
              (std::vector<int>{list, 400, 600, 200, 30, 150, 24}));
    // The list moves to (50, 50) and the panel shrinks to 50 + 150 = 200 wide and 50 + 24 = 74
    // high; this form lists the refresh entry last.
    EXPECT_EQ(ctrlRect(panel, list), (Rect{50, 50, 150, 24}));
    EXPECT_EQ(panelRect(panel), (Rect{0, 0, 200, 74}));
    EXPECT_EQ(itemValues(panel, list), (std::vector<std::string>{"COM3", "Refresh"}));
}

TEST_F(InPanel, ChoosingAPortRestoresThePanelAndStartsTheEngine) {
    RawPty pty;
    setPort(3, pty.path());
    attach();
    // Choosing COM3 restores the 600 x 400 panel and the list at (200, 30); choosing it again
    // starts no second engine.
    choose("COM3");
    EXPECT_EQ(PortWork.port.load(), 3);
    EXPECT_EQ(panelRect(panel), (Rect{0, 0, 600, 400}));
    EXPECT_EQ(ctrlRect(panel, list), (Rect{200, 30, 150, 24}));
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.engineStarts; }), std::vector<int>{panel});
    FakeClock::clearPauses();
    choose("COM3");  // already open
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.engineStarts.size(); }), 1u);
}

TEST_F(InPanel, RefreshListsThePortsAgainBehindTheOldOnesAndWritesNothing) {
    RawPty pty;
    setPort(3, pty.path());
    attach();
    choose("COM3");
    FakeClock::clearPauses();
    // Refresh appends a fresh listing after the old items, closes COM3 without sending anything,
    // marks the list red, shrinks the panel again and waits one refresh pause.
    choose("Refresh");
    EXPECT_EQ(itemValues(panel, list),
              (std::vector<std::string>{"COM3", "Refresh", "COM3", "Refresh"}));
    EXPECT_EQ(PortWork.port.load(), -1);
    EXPECT_EQ(pty.receiveFor(100), "");  // no "I:" in this form
    EXPECT_EQ(intAttr(panel, list, ui::Attr::TextColor), kColorRed);
    EXPECT_EQ(panelRect(panel), (Rect{0, 0, 200, 74}));
    EXPECT_EQ(FakeClock::pauses(), std::vector<int>{kRefreshPauseMs});
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.engineStops; }), 1);
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.notIdentified; }), 2);
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.graphClears; }), 1);
}

// A refresh before any connection must not make the compact size the one a
// later connection restores.
TEST_F(InPanel, RefreshBeforeConnectingKeepsTheFullGeometry) {
    RawPty pty;
    setPort(3, pty.path());
    attach();
    // Refresh shrinks the panel before any connection, yet picking COM3 afterwards restores 600 x
    // 400 with the list at (200, 30), so the compact geometry did not overwrite the recorded one.
    choose("Refresh");
    choose("COM3");
    EXPECT_EQ(panelRect(panel), (Rect{0, 0, 600, 400}));
    EXPECT_EQ(ctrlRect(panel, list), (Rect{200, 30, 150, 24}));
}

TEST_F(InPanel, KeyboardBrowsingOpensNothingUntilEnter) {
    RawPty pty;
    setPort(3, pty.path());
    // COM4's file does not exist, but COM4 is still listed; browsing onto "Refresh" triggers no
    // refresh, Enter opens the shown COM3, and browsing to COM4 and then leaving the list shows
    // COM3 again while it stays open.
    setPort(4, dir.file("other"));
    attach();                                           // "COM3", "COM4", "Refresh"
    ASSERT_EQ(ui::userBrowseIndex(panel, list, 2), 0);  // through "Refresh" ...
    ASSERT_EQ(ui::userBrowseIndex(panel, list, 0), 0);  // ... to COM3
    EXPECT_EQ(PortWork.port.load(), -1);
    EXPECT_EQ(panelRect(panel), (Rect{0, 0, 200, 74}));
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.engineStops; }), 0);
    ui::userKey(panel, list, ui::VAL_ENTER_VKEY);
    EXPECT_EQ(PortWork.port.load(), 3);
    ASSERT_EQ(ui::userBrowseIndex(panel, list, 1), 0);
    ui::userLostFocus(panel, list);
    std::string shown;
    ui::GetCtrlVal(panel, list, shown);
    EXPECT_EQ(shown, "COM3");
    EXPECT_EQ(PortWork.port.load(), 3);
}

TEST_F(InPanel, FailedPortMarksTheListAndF10OpensTheDebugPage) {
    setPort(5, dir.file("gone"));
    attach();
    // The failed open marks the list text red, puts the reason in the list tool tip and the error
    // list, and stops the engine once without ever starting it; F10 still opens the debug page
    // with no port open.
    choose("COM5");
    EXPECT_EQ(PortWork.port.load(), -1);
    EXPECT_EQ(intAttr(panel, list, ui::Attr::TextColor), kColorRed);
    const std::string why = "Cannot open COM5: " + dir.file("gone") + ": no such device";
    EXPECT_EQ(toolTip(panel, list), why);
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.errors; }), std::vector<std::string>{why});
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.engineStops; }), 1);
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.engineStarts.size(); }), 0u);
    ui::userKey(panel, list, kKeyF10);
    EXPECT_EQ(hooks.read([](HookLog& l) { return l.debugPages; }), 1);
}

}  // namespace
}  // namespace hlc::link::testing
