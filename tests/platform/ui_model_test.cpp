// The panel model: values by kind and data type, attributes, lists, text
// boxes, menus, user actions and their callbacks, observers, threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/panel_file.h"
#include "platform/ui.h"

using namespace hlc::ui;

namespace {

// Fixture giving each test a fresh model with one top-level panel. It runs resetModel and clears
// the observer both before and after each test, so no panel, id or observer from one test reaches
// the next.
class UiModel : public ::testing::Test {
protected:
    // The observer is cleared before the panel is made, so a lambda left by an earlier test never
    // sees this test's creation events.
    void SetUp() override {
        resetModel();
        setObserver(nullptr);
        panel = NewPanel(0, "Test", 0, 0, 300, 400);
        // A fatal assertion in SetUp skips the test body, so no test runs against a panel that
        // failed to open.
        ASSERT_GE(panel, 1);
    }
    // The observer is dropped before the reset because the observer lambdas in these tests capture
    // locals of the test body, and those locals are gone by now.
    void TearDown() override {
        setObserver(nullptr);
        resetModel();
    }
    // Creates a control labelled "L" at 0,0 on the fixture panel. A failed create is flagged by a
    // non-fatal EXPECT, and the id is returned anyway so the test goes on and its later calls
    // report error codes.
    int add(CtrlKind kind, DataType type = DataType::None) {
        int id = NewCtrl(panel, kind, "L", 0, 0, type);
        EXPECT_GE(id, 1);
        return id;
    }
    int panel = 0;
};

// One callback call as recordingCallback sees it; only the first event-data word is kept.
struct CallRecord {
    int panel = 0, control = 0, event = 0, data1 = 0;
};
// Shared by several tests, so each test that inspects it clears it first.
std::vector<CallRecord> gCalls;
// Control callback that records each call and returns 0; it ignores the callback data pointer and
// the second data word.
int recordingCallback(int panel, int control, int event, void*, int d1, int) {
    gCalls.push_back({panel, control, event, d1});
    return 0;
}

// Each case sets the range before the value, so the stored value shows both the data type's
// rounding and the clamp to MinValue..MaxValue. For example, Int with range 0..100 stores 42.6 as
// 43 and 250 as 100.
TEST_F(UiModel, NumericValuesFollowDataTypeAndRange) {
    struct Case {
        DataType type;
        double min, max, in, expected;
    } cases[] = {
        {DataType::Int, 0, 100, 42.6, 43},  // integral types round
        {DataType::Int, 0, 100, 250, 100},  // kept within the range
        {DataType::Int, -10, 10, -99, -10},
        {DataType::UShort, 0, 65534, 70000, 65534},
        {DataType::UInt, 0, 4294967295.0, 4294967295.0, 4294967295.0},
        {DataType::Float, -1, 1, 0.1, static_cast<double>(0.1f)},  // single precision
        {DataType::Double, -1, 1, 0.1, 0.1},
    };
    // A fresh control per case keeps one case's range from affecting the next.
    for (const auto& c : cases) {
        int id = add(CtrlKind::Numeric, c.type);
        ASSERT_EQ(SetCtrlAttribute(panel, id, Attr::MinValue, c.min), 0);
        ASSERT_EQ(SetCtrlAttribute(panel, id, Attr::MaxValue, c.max), 0);
        ASSERT_EQ(SetCtrlVal(panel, id, c.in), 0);
        double v = 0;
        ASSERT_EQ(GetCtrlVal(panel, id, v), 0);
        // Exact equality is intended: the Float case expects 0.1 narrowed to float and widened
        // back, which differs from the double 0.1.
        EXPECT_EQ(v, c.expected) << dataTypeName(c.type) << " in=" << c.in;
    }
}

// 4000000000 fits an unsigned but not an int, so reading it through the int overload shows how the
// getter narrows a value that is too large.
TEST_F(UiModel, UnsignedReadOfLargeValueKeepsAllBits) {
    int id = add(CtrlKind::Numeric, DataType::UInt);
    // No MaxValue is set, so the test relies on a UInt control's default range admitting this
    // value.
    SetCtrlVal(panel, id, 4000000000.0);
    unsigned u = 0;
    ASSERT_EQ(GetCtrlVal(panel, id, u), 0);
    EXPECT_EQ(u, 4000000000u);
    int i = 0;
    ASSERT_EQ(GetCtrlVal(panel, id, i), 0);
    EXPECT_EQ(i, 2147483647);  // saturates rather than wrapping into a negative
}

// Issue 13, fault 23: a double given for an int attribute is saturated; one
// beyond int's range is never cast (a reply or a panel file may carry it).
TEST_F(UiModel, DoubleForAnIntAttributeSaturates) {
    // The cases cover overflow in both directions, a value just past int's range, NaN (which reads
    // back 0), and truncation toward zero. Here 42.9 becomes 42, whereas an Int control's value
    // would round it to 43.
    struct Case {
        double in;
        int expected;
    } cases[] = {{1e300, 2147483647},
                 {-1e300, -2147483647 - 1},
                 {5e9, 2147483647},
                 {std::nan(""), 0},
                 {42.9, 42}};
    const int id = add(CtrlKind::Numeric, DataType::Double);
    for (const auto& c : cases) {
        // Left is an integer attribute, given here through the double overload.
        ASSERT_EQ(SetCtrlAttribute(panel, id, Attr::Left, c.in), 0) << c.in;
        // Starting at -1, a value no case expects, exposes a getter that wrote nothing.
        int v = -1;
        ASSERT_EQ(GetCtrlAttribute(panel, id, Attr::Left, v), 0);
        EXPECT_EQ(v, c.expected) << c.in;
    }
}

// The attribute table: every attribute has a name that reads back, and
// its form decides which overloads take it; read-only ones refuse a set.
TEST_F(UiModel, AttributeTableNamesFormsAndReadOnly) {
    // Walks every attribute from enumerator 0 through LegendVisible, so the test assumes
    // LegendVisible is the last one and the enum values are contiguous.
    const int id = add(CtrlKind::Numeric, DataType::Double);
    for (int i = 0; i <= static_cast<int>(Attr::LegendVisible); ++i) {
        const Attr a = static_cast<Attr>(i);
        // attrName gives "?" for an attribute it cannot name, so every attribute in the range must
        // have a real name that attrFromName maps back.
        const std::string name = attrName(a);
        ASSERT_NE(name, "?") << i;
        Attr back{};
        ASSERT_TRUE(attrFromName(name, back)) << name;
        EXPECT_EQ(back, a) << name;
        std::string text;
        int number = 0;
        // An attribute's form picks the overload it accepts: a text attribute refuses the int
        // getter, and any other refuses the string getter, on controls and panels alike.
        if (attrForm(a) == AttrForm::Text) {
            EXPECT_EQ(GetCtrlAttribute(panel, id, a, number), UIE_InvalidAttribute) << name;
            EXPECT_EQ(GetPanelAttribute(panel, a, number), UIE_InvalidAttribute) << name;
        } else {
            EXPECT_EQ(GetCtrlAttribute(panel, id, a, text), UIE_InvalidAttribute) << name;
            EXPECT_EQ(GetPanelAttribute(panel, a, text), UIE_InvalidAttribute) << name;
        }
    }
    // The flag tells whether the attribute goes through the panel setter or the control setter.
    struct ReadOnly {
        Attr attr;
        bool panel;
    } readOnly[] = {{Attr::Kind, false},     {Attr::DataType, false}, {Attr::TotalLines, false},
                    {Attr::NextCtrl, false}, {Attr::FirstCtrl, true}, {Attr::PanelParent, true},
                    {Attr::MenuBar, true},   {Attr::NumCtrls, true}};
    for (const auto& r : readOnly) {
        const int result =
            r.panel ? SetPanelAttribute(panel, r.attr, 1) : SetCtrlAttribute(panel, id, r.attr, 1);
        EXPECT_EQ(result, UIE_InvalidAttribute) << attrName(r.attr);
    }
    // CallbackName is refused as a set even though it is given as a string, the overload a text
    // attribute accepts.
    EXPECT_EQ(SetCtrlAttribute(panel, id, Attr::CallbackName, std::string("x")),
              UIE_InvalidAttribute);
    Attr none{};
    EXPECT_FALSE(attrFromName("no_such_attribute", none));
}

// A numeric control takes only numbers and a string control only text; mixing them gives
// UIE_InvalidValue. A Decoration holds no value at all, so it gives UIE_InvalidControlType
// instead.
TEST_F(UiModel, TextAndNumberDoNotMix) {
    int num = add(CtrlKind::Numeric, DataType::Int);
    int str = add(CtrlKind::String);
    int deco = add(CtrlKind::Decoration);
    std::string s;
    double d;
    EXPECT_EQ(SetCtrlVal(panel, num, "12"), UIE_InvalidValue);
    EXPECT_EQ(SetCtrlVal(panel, str, 12), UIE_InvalidValue);
    EXPECT_EQ(GetCtrlVal(panel, num, s), UIE_InvalidValue);
    EXPECT_EQ(GetCtrlVal(panel, str, d), UIE_InvalidValue);
    EXPECT_EQ(GetCtrlVal(panel, deco, d), UIE_InvalidControlType);
    // The text with semicolons and dashes is stored exactly as given, and the length call counts
    // its 10 characters.
    ASSERT_EQ(SetCtrlVal(panel, str, ";0,0;-NO-;"), 0);
    ASSERT_EQ(GetCtrlVal(panel, str, s), 0);
    EXPECT_EQ(s, ";0,0;-NO-;");
    int len = 0;
    ASSERT_EQ(GetCtrlValStringLength(panel, str, len), 0);
    EXPECT_EQ(len, 10);
}

// The panel is checked before the control, so panel 999 with control 1 reports the panel. Control
// id 0 is refused as invalid.
TEST_F(UiModel, BadHandlesAreErrorsNotCrashes) {
    double d;
    EXPECT_EQ(SetCtrlVal(999, 1, 1.0), UIE_InvalidPanel);
    EXPECT_EQ(SetCtrlVal(panel, 999, 1.0), UIE_InvalidControl);
    EXPECT_EQ(GetCtrlVal(panel, 0, d), UIE_InvalidControl);
    EXPECT_EQ(DiscardPanel(999), UIE_InvalidPanel);
    EXPECT_EQ(DiscardCtrl(panel, 999), UIE_InvalidControl);
    // LoadMenuBar only has to return some negative status for an unknown panel; the exact code is
    // not checked.
    EXPECT_EQ(LoadMenuBar(999, "x.uir", 1) < 0, true);
}

// A ring starts with no selection: index -1 and an empty text value.
TEST_F(UiModel, RingValueIsItsSelectedItemsValue) {
    int ring = add(CtrlKind::Ring, DataType::String);
    int index = 7;
    ASSERT_EQ(GetCtrlIndex(panel, ring, index), 0);
    EXPECT_EQ(index, -1);  // empty ring
    std::string s = "x";
    ASSERT_EQ(GetCtrlVal(panel, ring, s), 0);
    EXPECT_EQ(s, "");
    // Label and value differ here; selection by SetCtrlVal matches the value "COM7", not the
    // label.
    ASSERT_EQ(InsertListItem(panel, ring, -1, "COM3 /dev/ttyUSB0", "COM3"), 0);
    ASSERT_EQ(InsertListItem(panel, ring, -1, "COM7 /dev/pts/4", "COM7"), 0);
    // A String ring refuses an item with a numeric value.
    EXPECT_EQ(InsertListItem(panel, ring, -1, "bad", 5.0), UIE_InvalidValue);
    ASSERT_EQ(SetCtrlVal(panel, ring, "COM7"), 0);
    ASSERT_EQ(GetCtrlIndex(panel, ring, index), 0);
    EXPECT_EQ(index, 1);
    // Selecting a value that no item has is refused.
    EXPECT_EQ(SetCtrlVal(panel, ring, "COM9"), UIE_InvalidValue);
    // Inserting before the selection keeps the same item selected.
    ASSERT_EQ(InsertListItem(panel, ring, 0, "COM1", "COM1"), 0);
    ASSERT_EQ(GetCtrlVal(panel, ring, s), 0);
    EXPECT_EQ(s, "COM7");
    // After the insert at 0 the list is COM1, COM3, COM7, so index 2 is the selected COM7.
    // Deleting it leaves the selection on index 1, which is COM3.
    ASSERT_EQ(DeleteListItem(panel, ring, 2, 1), 0);  // the selected one
    ASSERT_EQ(GetCtrlIndex(panel, ring, index), 0);
    EXPECT_EQ(index, 1);
    ASSERT_EQ(ClearListCtrl(panel, ring), 0);
    ASSERT_EQ(GetCtrlIndex(panel, ring, index), 0);
    EXPECT_EQ(index, -1);
}

// An Int ring is set by number, and GetIndexFromValue matches the text "2" to the item whose value
// is 2.0.
TEST_F(UiModel, NumericRingLookups) {
    int ring = add(CtrlKind::Ring, DataType::Int);
    InsertListItem(panel, ring, -1, "Sinus wave", 0.0);
    InsertListItem(panel, ring, -1, "masor", 2.0);
    ASSERT_EQ(SetCtrlVal(panel, ring, 2), 0);
    int v = -1;
    ASSERT_EQ(GetCtrlVal(panel, ring, v), 0);
    EXPECT_EQ(v, 2);
    int idx = -1;
    ASSERT_EQ(GetIndexFromValue(panel, ring, "2", idx), 0);
    EXPECT_EQ(idx, 1);
    std::string label;
    ASSERT_EQ(GetLabelFromIndex(panel, ring, 0, label), 0);
    EXPECT_EQ(label, "Sinus wave");
    // Index 2 is past the two items, so both the label lookup and selection by that index fail.
    EXPECT_EQ(GetLabelFromIndex(panel, ring, 2, label), UIE_InvalidValue);
    EXPECT_EQ(SetCtrlIndex(panel, ring, 5), UIE_InvalidValue);
}

// Lines count one by one, including the empty middle line, and indices start at 0.
TEST_F(UiModel, TextBoxLines) {
    int tb = add(CtrlKind::TextBox);
    int n = -1;
    ASSERT_EQ(GetNumTextBoxLines(panel, tb, n), 0);
    EXPECT_EQ(n, 0);
    InsertTextBoxLine(panel, tb, -1, "first");
    InsertTextBoxLine(panel, tb, -1, "");
    InsertTextBoxLine(panel, tb, -1, "third");
    ASSERT_EQ(GetNumTextBoxLines(panel, tb, n), 0);
    EXPECT_EQ(n, 3);
    std::string line;
    ASSERT_EQ(GetTextBoxLine(panel, tb, 2, line), 0);
    EXPECT_EQ(line, "third");
    EXPECT_EQ(GetTextBoxLine(panel, tb, 3, line), UIE_InvalidValue);
    // The first visible line stays within the text.
    ASSERT_EQ(SetCtrlAttribute(panel, tb, Attr::FirstVisibleLine, 99), 0);
    int first = 0;
    GetCtrlAttribute(panel, tb, Attr::FirstVisibleLine, first);
    EXPECT_EQ(first, 2);
    // Deletes two lines from index 0; the first visible line is then pulled back to 0, the only
    // line left.
    ASSERT_EQ(DeleteTextBoxLines(panel, tb, 0, 2), 0);
    std::string all;
    GetCtrlVal(panel, tb, all);
    // GetCtrlVal on a text box gives its whole text; with one line left there is no line separator
    // to check.
    EXPECT_EQ(all, "third");
    GetCtrlAttribute(panel, tb, Attr::FirstVisibleLine, first);
    EXPECT_EQ(first, 0);
}

// FirstCtrl and NextCtrl walk the controls in creation order, and NextCtrl of the last one is 0.
TEST_F(UiModel, ControlWalkFollowsPanelOrderAndSurvivesDiscard) {
    int a = add(CtrlKind::Numeric);
    int b = add(CtrlKind::String);
    int c = add(CtrlKind::Led);
    int first = 0, next = 0;
    ASSERT_EQ(GetPanelAttribute(panel, Attr::FirstCtrl, first), 0);
    EXPECT_EQ(first, a);
    GetCtrlAttribute(panel, a, Attr::NextCtrl, next);
    EXPECT_EQ(next, b);
    ASSERT_EQ(DiscardCtrl(panel, b), 0);
    GetCtrlAttribute(panel, a, Attr::NextCtrl, next);
    EXPECT_EQ(next, c);
    GetCtrlAttribute(panel, c, Attr::NextCtrl, next);
    EXPECT_EQ(next, 0);
    // Ids are not reused: a stale id stays invalid.
    int d = add(CtrlKind::Numeric);
    EXPECT_NE(d, b);
    EXPECT_FALSE(ctrlExists(panel, b));
}

// Discarding a panel also removes its nested panels down to the grandchild, its menu bar, and any
// role name that pointed at it.
TEST_F(UiModel, DiscardPanelTakesChildrenMenuBarAndRoles) {
    int child = NewPanel(panel, "child", 0, 0, 50, 50);
    int grandchild = NewPanel(child, "gc", 0, 0, 10, 10);
    int bar = NewMenuBar(panel);
    setPanelRole("main", panel);
    ASSERT_EQ(DiscardPanel(panel), 0);
    EXPECT_FALSE(panelExists(child));
    EXPECT_FALSE(panelExists(grandchild));
    // The bar went with its panel, so discarding it again fails.
    EXPECT_EQ(DiscardMenuBar(bar), UIE_InvalidMenu);
    EXPECT_EQ(panelForRole("main"), 0);
}

// Setters called from code fire no callback. userSetValue parses the text, stores it and fires
// exactly one EVENT_COMMIT.
TEST_F(UiModel, SettingFromCodeNeverCallsBackButUserActionsCommit) {
    gCalls.clear();
    int num = add(CtrlKind::Numeric, DataType::Int);
    InstallCtrlCallback(panel, num, &recordingCallback, nullptr);
    SetCtrlVal(panel, num, 5);
    EXPECT_TRUE(gCalls.empty());
    ASSERT_EQ(userSetValue(panel, num, "7"), 0);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].event, EVENT_COMMIT);
    EXPECT_EQ(gCalls[0].control, num);
    int v = 0;
    GetCtrlVal(panel, num, v);
    EXPECT_EQ(v, 7);
    // Text that does not parse fully as a number is refused, and no callback runs.
    EXPECT_EQ(userSetValue(panel, num, "7x"), UIE_InvalidValue);
    EXPECT_EQ(gCalls.size(), 1u);
}

// A dimmed control, a hidden one and an Led indicator all refuse user input with UIE_Refused, and
// none of their callbacks run.
TEST_F(UiModel, UsersCannotOperateDimmedHiddenOrIndicatorControls) {
    gCalls.clear();
    int dimmed = add(CtrlKind::Numeric);
    int hidden = add(CtrlKind::Numeric);
    int led = add(CtrlKind::Led);
    SetCtrlAttribute(panel, dimmed, Attr::Dimmed, 1);
    SetCtrlAttribute(panel, hidden, Attr::Visible, 0);
    for (int id : {dimmed, hidden, led}) {
        InstallCtrlCallback(panel, id, &recordingCallback, nullptr);
        EXPECT_EQ(userSetValue(panel, id, "1"), UIE_Refused);
    }
    EXPECT_TRUE(gCalls.empty());
}

// While a popup is installed it holds the "popup" role and only its controls accept user input;
// removing it gives input back to the other panels.
TEST_F(UiModel, PopupTakesAllInput) {
    int num = add(CtrlKind::Numeric);
    int popup = NewPanel(0, "popup", 0, 0, 100, 100);
    int pnum = NewCtrl(popup, CtrlKind::Numeric, "", 0, 0);
    ASSERT_EQ(InstallPopup(popup), 0);
    EXPECT_EQ(panelForRole("popup"), popup);
    EXPECT_EQ(userSetValue(panel, num, "1"), UIE_Refused);
    EXPECT_EQ(userSetValue(popup, pnum, "1"), 0);
    ASSERT_EQ(RemovePopup(popup), 0);
    EXPECT_EQ(userSetValue(panel, num, "1"), 0);
}

// A user press on a toggle flips its value from 0 to 1.
TEST_F(UiModel, ToggleAndShortcutKeys) {
    gCalls.clear();
    int toggle = add(CtrlKind::ToggleButton);
    int button = add(CtrlKind::CommandButton);
    int text = add(CtrlKind::String);
    SetCtrlAttribute(panel, button, Attr::ShortcutKey, fKey(10));
    for (int id : {toggle, button, text})
        InstallCtrlCallback(panel, id, &recordingCallback, nullptr);
    ASSERT_EQ(userPress(panel, toggle), 0);
    int v = 0;
    GetCtrlVal(panel, toggle, v);
    EXPECT_EQ(v, 1);
    // Cleared so the key-routing check below sees only the calls caused by the key.
    gCalls.clear();
    // F10 on the text field: the field gets the key press, then the button
    // with that shortcut commits.
    ASSERT_EQ(userKey(panel, text, fKey(10)), 0);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0].control, text);
    EXPECT_EQ(gCalls[0].event, EVENT_KEYPRESS);
    EXPECT_EQ(gCalls[0].data1, fKey(10));
    EXPECT_EQ(gCalls[1].control, button);
    EXPECT_EQ(gCalls[1].event, EVENT_COMMIT);
    gCalls.clear();
    // Control 0 means no control is focused, so no EVENT_KEYPRESS goes to a field, but the
    // shortcut still commits the button.
    ASSERT_EQ(userKey(panel, 0, fKey(10)), 0);  // nothing focused
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].control, button);
}

// Counters bumped by the panel and menu callbacks; the test that uses them resets them first.
int gClosed = 0;
// Panel callback that counts only EVENT_CLOSE and ignores other events.
int panelCb(int, int event, void*, int, int) {
    if (event == EVENT_CLOSE) ++gClosed;
    return 0;
}
int gMenuHits = 0;
void menuCb(int, int, void*, int) {
    ++gMenuHits;
}

// userClosePanel delivers EVENT_CLOSE to the panel callback and leaves the panel in place.
TEST_F(UiModel, CloseBoxAndMenuItemsRunTheirCallbacks) {
    gClosed = 0;
    gMenuHits = 0;
    InstallPanelCallback(panel, &panelCb, nullptr);
    ASSERT_EQ(userClosePanel(panel), 0);
    EXPECT_EQ(gClosed, 1);
    EXPECT_TRUE(panelExists(panel));  // closing is the program's decision
    int bar = NewMenuBar(panel);
    int menu = NewMenu(bar, "MENU1", "File");
    int exit = NewMenuItem(bar, menu, "EXIT_ALL", "Exit");
    // The trailing true makes this item a separator, which the user cannot choose.
    int sep = NewMenuItem(bar, menu, "SEPARATOR", "", true);
    EXPECT_EQ(GetPanelMenuBar(panel), bar);
    EXPECT_EQ(menuItemFromName(bar, "EXIT_ALL"), exit);
    InstallMenuCallback(bar, exit, &menuCb, nullptr);
    ASSERT_EQ(userChooseMenuItem(bar, exit), 0);
    EXPECT_EQ(gMenuHits, 1);
    EXPECT_EQ(userChooseMenuItem(bar, sep), UIE_Refused);
    // Dimming the item through SetMenuBarAttribute blocks the user's choice, so the hit count
    // stays at 1.
    SetMenuBarAttribute(bar, exit, Attr::Dimmed, 1);
    EXPECT_EQ(userChooseMenuItem(bar, exit), UIE_Refused);
    EXPECT_EQ(gMenuHits, 1);
}

// The observer can call snapshotCtrl without deadlocking, which shows it runs without the model's
// lock held. Reads produce no change.
TEST_F(UiModel, ObserverHearsChangesWithoutTheLockHeld) {
    std::vector<Change> seen;
    // seen is captured by reference; TearDown clears the observer, but only after seen is already
    // out of scope, so nothing may write to the observer after the body ends.
    setObserver([&](const Change& c) {
        // Reading the model from inside the observer must not deadlock.
        CtrlSnapshot s;
        snapshotCtrl(c.panel, c.control, s);
        seen.push_back(c);
    });
    int id = add(CtrlKind::Numeric);
    SetCtrlVal(panel, id, 3.0);
    SetCtrlAttribute(panel, id, Attr::Label, std::string("Power"));
    double d;
    GetCtrlVal(panel, id, d);  // reads report nothing
    // Three changes: the creation inside add, the value write, and the label write.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].type, Change::CtrlCreated);
    EXPECT_EQ(seen[1].type, Change::CtrlValue);
    EXPECT_EQ(seen[2].type, Change::CtrlAttr);
}

// Four threads set both controls and read them back at once. The observer count must equal exactly
// one change per set: 4 threads x 2000 iterations x 2 sets = 16000.
TEST_F(UiModel, ConcurrentSettersAndReadersStayConsistent) {
    int num = add(CtrlKind::Numeric, DataType::Int);
    int str = add(CtrlKind::String);
    std::atomic<int> observed{0};
    setObserver([&](const Change&) { observed.fetch_add(1, std::memory_order_relaxed); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied, so each thread writes its own letter 'a'+t and its own number range
        // starting at t*10000.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                SetCtrlVal(panel, num, t * 10000 + i);
                // The text length is i % 50, so lengths 0 through 49 recur, including the empty
                // text.
                SetCtrlVal(panel, str, std::string(static_cast<std::size_t>(i % 50), 'a' + t));
                std::string s;
                GetCtrlVal(panel, str, s);
                // A text is always one writer's whole text.
                ASSERT_TRUE(s.empty() || s.find_first_not_of(s[0]) == std::string::npos);
                PanelSnapshot snap;
                // snapshotPanel runs alongside the writers, so the whole-panel read path is
                // exercised while values change.
                snapshotPanel(panel, snap);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(observed.load(), 4 * 2000 * 2);
}

// valueText gives a numeric value as text. A Float holding 0.1 reads "0.1", not the digits of the
// widened double, and very large or very small magnitudes switch to exponent form.
TEST_F(UiModel, ValueTextForTheDriver) {
    int f = add(CtrlKind::Numeric, DataType::Float);
    SetCtrlVal(panel, f, 0.1);
    EXPECT_EQ(valueText(panel, f), "0.1");
    for (auto [in, text] : {std::pair{500000.0, "500000"},
                            {10.0, "10"},
                            {-2.5, "-2.5"},
                            {1e20, "1e+20"},
                            {0.00001, "1e-05"}}) {
        // The range is widened on every round so 1e20 and 500000 are stored without clamping.
        SetCtrlAttribute(panel, f, Attr::MinValue, -1e30);
        SetCtrlAttribute(panel, f, Attr::MaxValue, 1e30);
        SetCtrlVal(panel, f, in);
        EXPECT_EQ(valueText(panel, f), text) << in;
    }
    int i = add(CtrlKind::Numeric, DataType::Int);
    SetCtrlVal(panel, i, -42);
    EXPECT_EQ(valueText(panel, i), "-42");
    int d = add(CtrlKind::Numeric, DataType::Double);
    SetCtrlVal(panel, d, 2.5);
    EXPECT_EQ(valueText(panel, d), "2.5");
}

// parseKeyName accepts plain key names, modifiers joined by "+", and hex codes. An empty text, an
// F number outside 1..12, a dangling "+", a bare "0x" or an unknown modifier fails.
TEST(KeyNames, RoundTrip) {
    struct Case {
        const char* text;
        int code;
    } cases[] = {{"Enter", 0x0500},  {"Esc", 0x0300},           {"F1", 0x0F00},
                 {"F10", 0x1800},    {"F12", 0x1A00},           {"Ctrl+F1", 0x40F00},
                 {"0x1900", 0x1900}, {"Ctrl+Shift+F2", 0x61000}};
    for (const auto& c : cases) {
        int k = 0;
        ASSERT_TRUE(hlc::ui::parseKeyName(c.text, k)) << c.text;
        EXPECT_EQ(k, c.code) << c.text;
    }
    for (const char* bad : {"", "F0", "F13", "Ctrl+", "Fx", "0x", "Meta+F1"}) {
        int k = 0;
        EXPECT_FALSE(hlc::ui::parseKeyName(bad, k)) << bad;
    }
    // keyName turns a code back into the same modifier-plus-key spelling that parseKeyName reads.
    EXPECT_EQ(hlc::ui::keyName(0x40F00), "Ctrl+F1");
}

}  // namespace
