// Control scripts on panels of the model, many of them the shipped panel
// files: parsing "B_OUD_" texts into the four tables, driving entries from
// "B" lines, buttons and reply letters, the must-fill rule, script maxima,
// and the one-time commands written to a real pseudo-terminal.
#include "engine/scripts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/main_work.h"
#include "link/port_work.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "tests/engine/scripts_test_support.h"
#include "tests/link/link_test_support.h"

namespace hlc::engine::testing {
namespace {

using ui::Attr;
using ui::CtrlKind;
using ui::DataType;

// Fixture for the script tests: each test gets a fresh ScriptWorld, and object() and drive() both
// act on that world's one record. The tables keep what earlier parses put in them, so tests that
// loop over cases call w.tearDown() and w.setUp() to start each case from empty tables.
class ControlScripts : public ::testing::Test {
protected:
    void SetUp() override { w.setUp(); }
    void TearDown() override { w.tearDown(); }

    // Returns a reference, not a copy, so what a parse or drive changes in the record's tables
    // shows up here at once.
    B_working& object() { return w.record.script; }
    // Hands the line to B_working_SetOnOff as a reply line would arrive, with the same record that
    // holds the tables.
    void drive(const char* line) { B_working_SetOnOff(&object(), &w.record, line); }

    ScriptWorld w;
};

// ------------------------------------------------------------------ parsing

enum class Where { Slot, Letter, OneTime, EveryReply, Nowhere };

// Parses each text into slot 3 and checks which table received it, with what kind and letter. For
// "OTM" and "ONE" entries the letter is the character after "ON=": "ON=G;OTM=32A_X;" puts one
// entry in the letter table with letter 'G'. For "ALL" it is the character after "O": "OK=..."
// gives 'K'. A text with no keyword fills no table.
TEST_F(ControlScripts, KeywordChoosesTableKindAndLetter) {
    struct Case {
        const char* text;
        Where where;
        char kind;
        char letter;
    } cases[] = {
        {"ON=A_X;OFF=B_X;", Where::Slot, kScriptDim, 0},
        {"ON=A_X;VA1=B_X;", Where::Slot, kScriptValue, 0},
        {"ON=A_X;VA5=B_X;", Where::Slot, kScriptVisible, 0},
        {"ON=A_X;MST=B_X;", Where::Slot, kScriptMust, 0},
        {"ON=A_X;VA8=B_X;", Where::Slot, kScriptColour, 0},
        {"ON=A_X1;VA9=B_X5;", Where::Slot, kScriptCoded, 0},
        {"ON=G;OTM=32A_X;", Where::Letter, kScriptLetter, 'G'},
        {"ON=V:0;ONE=12A_X;", Where::OneTime, kScriptOneTime, 'V'},
        {"ON=;ON9=B_X1;", Where::OneTime, kScriptCoded, 0},
        {"OK=A_X0;ALL=;", Where::EveryReply, kScriptCoded, 'K'},
        // ";OFF=" is tried before ";VA8=" although it comes later in the text.
        {"ON=A_X;VA8=B_X;OFF=", Where::Slot, kScriptDim, 0},
        {"ON=A_X;B_X;", Where::Nowhere, 0, 0},
        {"", Where::Nowhere, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Rebuilds the world so the counts checked below start at zero for each case.
        w.tearDown();
        w.setUp();
        w.newPanel();
        w.add("A_X");
        w.add("B_X");
        // Returns the id of the script control bound to slot 3, which a slot entry stores as its
        // scriptControl.
        const int control = w.script(3, c.text);
        const B_working& o = object();
        // Only a slot entry records the script control in slots[3]; texts sent to the other tables
        // must leave that slot empty.
        EXPECT_EQ(o.slots[3].scriptControl, c.where == Where::Slot ? control : 0);
        EXPECT_EQ(o.letterCount, c.where == Where::Letter ? 1 : 0);
        EXPECT_EQ(o.oneTimeCount, c.where == Where::OneTime ? 1 : 0);
        EXPECT_EQ(o.everyReplyCount, c.where == Where::EveryReply ? 1 : 0);
        const ScriptEntry* e = nullptr;
        switch (c.where) {
            case Where::Slot:
                e = &o.slots[3];
                break;
            case Where::Letter:
                e = &o.letters[0];
                break;
            case Where::OneTime:
                e = &o.oneTime[0];
                break;
            case Where::EveryReply:
                e = &o.everyReply[0];
                break;
            case Where::Nowhere:
                break;
        }
        // A Nowhere case has no entry to inspect; the zero counts above are all it checks.
        if (!e) continue;
        EXPECT_EQ(e->scriptControl, control);
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_EQ(e->letter, c.letter);
    }
}

// Items are split at ";". An empty item, a name not on the panel, and a name as short as "ZZ"
// (even one on the panel) are all dropped. The keyword ";OFF=" ends the first list, so A_X and B_X
// go to the first list and C_X and D_X to the second.
TEST_F(ControlScripts, ControlItemsSkipShortAndUnknownNames) {
    w.newPanel();
    const int a = w.add("A_X"), b = w.add("B_X"), c = w.add("C_X"), d = w.add("D_X");
    w.add("ZZ");  // exists, but an item this short is never a name
    w.script(0, "ON=A_X;ZZ;NOPE_NAME;;B_X;OFF=C_X;;D_X");
    const ScriptEntry& e = object().slots[0];
    // ScriptWorld::list reads a list up to its 0 entry, as the last check of
    // ListsHoldThirtyControls relies on.
    EXPECT_EQ(ScriptWorld::list(e.first), (std::vector<int>{a, b}));
    // The last item counts without its ";".
    EXPECT_EQ(ScriptWorld::list(e.second), (std::vector<int>{c, d}));
}

// A coded item ends in its code: one trailing digit ("A_X5" gives 5), or two digits followed by
// "@" ("B_X31@" gives 31). With no digit the code is 0 and the whole item is the name. The name
// lookup happens after the code is cut off, so "E_X3" looks for "E_X" and is dropped.
TEST_F(ControlScripts, CodedItemsCarryTheirCodeAtTheEnd) {
    w.newPanel();
    const int a = w.add("A_X"), b = w.add("B_X"), c = w.add("C_X"), d = w.add("D_X");
    w.add("E_X3");  // the code is cut off before the lookup: "E_X" is not on the panel
    w.script(4, "ON=A_X5;B_X31@;C_X;D_X12@;E_X3;VA9=A_X1;B_X8;D_X");
    const ScriptEntry& e = object().slots[4];
    ASSERT_EQ(ScriptWorld::list(e.first), (std::vector<int>{a, b, c, d}));
    // codes is indexed by item position, then by list: [i][0] belongs to the first list, [i][1] to
    // the second.
    EXPECT_EQ(e.codes[0][0], 5);
    EXPECT_EQ(e.codes[1][0], 31);
    EXPECT_EQ(e.codes[2][0], 0);  // no code: dims
    EXPECT_EQ(e.codes[3][0], 12);
    ASSERT_EQ(ScriptWorld::list(e.second), (std::vector<int>{a, b, d}));
    EXPECT_EQ(e.codes[0][1], 1);
    EXPECT_EQ(e.codes[1][1], 8);
    EXPECT_EQ(e.codes[2][1], 0);
}

// Writes kScriptListSize + 1 names into both lists. Only the first kScriptListSize are kept, and
// the element at kScriptListSize stays 0 to end the list.
TEST_F(ControlScripts, ListsHoldThirtyControls) {
    w.newPanel();
    std::string text = "ON=";
    std::vector<int> ids;
    for (int i = 0; i <= kScriptListSize; ++i) {
        const std::string name = "N_" + std::to_string(100 + i);
        ids.push_back(w.add(name));
        text += name + ";";
    }
    // substr(3) drops the leading "ON=", so the second list names the same controls in the same
    // order.
    w.script(1, text + "OFF=" + text.substr(3));
    const ScriptEntry& e = object().slots[1];
    // The last id added is the one past the list's size, which the parser must have dropped.
    ids.pop_back();
    EXPECT_EQ(ScriptWorld::list(e.first), ids);
    EXPECT_EQ(ScriptWorld::list(e.second), ids);
    EXPECT_EQ(e.first[kScriptListSize], 0);
}

// The digits in front of a feed item give its field and rule. With two digits the first is the
// field and the second the rule: "32" gives field 3, rule 2, and "81" gives field 8, rule 1. A
// single digit "2" gives field 2, rule 1, and no digits give field 0, rule 0. "12NOPE" names no
// control and "1" names nothing, so neither becomes an item.
TEST_F(ControlScripts, FeedItemsTakeFieldAndRuleFromLeadingDigits) {
    w.newPanel();
    const int g = w.add("G_D_INQ_1"), k = w.add("K_D_INQ_1"), e1 = w.add("E_D_INQ_1"),
              e3 = w.add("E_D_INQ_3"), s = w.add("S_D_INQ");
    w.script(0, "ON=G;OTM=32G_D_INQ_1;81K_D_INQ_1;10E_D_INQ_1;2E_D_INQ_3;S_D_INQ;12NOPE;1;");
    ASSERT_EQ(object().letterCount, 1);
    const ScriptEntry& e = object().letters[0];
    EXPECT_EQ(e.letter, 'G');
    struct Item {
        int rule, field, control;
    } expected[] = {{2, 3, g}, {1, 8, k}, {0, 1, e1}, {1, 2, e3}, {0, 0, s}};
    // Items must keep the order of the text, since replies are matched to them by position.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e.feed[i].rule, expected[i].rule);
        EXPECT_EQ(e.feed[i].field, expected[i].field);
        EXPECT_EQ(e.feed[i].control, expected[i].control);
    }
    // A control of 0 after the five items ends the feed list.
    EXPECT_EQ(e.feed[std::size(expected)].control, 0);
    // The letter after "ON=" selects replies and is not looked up as a control, so the first list
    // stays empty.
    EXPECT_EQ(ScriptWorld::list(e.first), std::vector<int>{});  // the letter is no control item
}

// Only slot numbers 0 to 5 are accepted. Scripts bound to 6, 9 or -1 leave every slot entry
// untouched.
TEST_F(ControlScripts, SlotDigitAboveFiveIsIgnored) {
    w.newPanel();
    w.add("A_X");
    for (int slot : {6, 9, -1}) w.script(slot, "ON=A_X;OFF=;");
    for (const ScriptEntry& e : object().slots) EXPECT_EQ(e.scriptControl, 0);
    w.script(5, "ON=A_X;OFF=;");
    EXPECT_NE(object().slots[5].scriptControl, 0);
}

// Writes one script more than a table holds, each with its own letter. The count stops at
// kScriptTableSize, and the entries kept are the first ones, in the order they were written.
TEST_F(ControlScripts, FullTableIgnoresTheSeventhScript) {
    struct Case {
        const char* keyword;
        // Pointers to members let one loop check the count and the entries of all three tables.
        int B_working::*count;
        ScriptEntry (B_working::*table)[kScriptTableSize];
        int letterAt;  // where the distinguishing letter sits in the text
    } cases[] = {
        {"OTM", &B_working::letterCount, &B_working::letters, 3},
        {"ONE", &B_working::oneTimeCount, &B_working::oneTime, 3},
        {"ALL", &B_working::everyReplyCount, &B_working::everyReply, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        w.tearDown();
        w.setUp();
        w.newPanel();
        w.add("A_X");
        for (int i = 0; i <= kScriptTableSize; ++i) {
            std::string text = "ON=A;" + std::string(c.keyword) + "=1A_X;";
            // Overwrites the letter position with 'A', 'B', 'C'…, so each entry is told apart by
            // its letter.
            text[c.letterAt] = static_cast<char>('A' + i);
            w.script(0, text);
        }
        EXPECT_EQ(object().*c.count, kScriptTableSize);
        for (int i = 0; i < kScriptTableSize; ++i)
            EXPECT_EQ((object().*c.table)[i].letter, 'A' + i);
    }
}

// Worked case: "ON=A_X" is 6 characters, so with pad 501 the ";" of ";OFF=" is at 506 and its "="
// at 510, inside a 511-character read. With pad 502 the "=" falls at 511, outside the read, and
// the slot is left unparsed.
TEST_F(ControlScripts, ScriptTextIsReadUpTo511Characters) {
    // The keyword ";OFF=" starts at 6 + pad - 1: it fits in 511 characters
    // when it starts at 506 at the latest.
    for (const auto& [pad, parsed] : {std::pair{501, true}, std::pair{502, false}}) {
        SCOPED_TRACE(pad);
        w.tearDown();
        w.setUp();
        w.newPanel();
        w.add("A_X");
        w.add("B_X");
        const int control = w.script(2, "ON=A_X" + std::string(pad, ';') + "OFF=B_X;");
        EXPECT_EQ(object().slots[2].scriptControl, parsed ? control : 0);
    }
}

// Parsing a slot again replaces its kind and both lists. Nothing follows "VA5=", so the second
// list ends up empty rather than keeping C_X.
TEST_F(ControlScripts, ParsingASlotAgainReplacesItsLists) {
    w.newPanel();
    w.add("A_X");
    w.add("B_X");
    w.add("C_X");
    const int d = w.add("D_X");
    w.script(2, "ON=A_X;B_X;OFF=C_X;");
    w.script(2, "ON=D_X;VA5=");
    const ScriptEntry& e = object().slots[2];
    EXPECT_EQ(e.kind, kScriptVisible);
    EXPECT_EQ(ScriptWorld::list(e.first), std::vector<int>{d});
    EXPECT_EQ(ScriptWorld::list(e.second), std::vector<int>{});
}

// Fills all four tables, then checks that B_working_INIT_POINTERS empties the counts, slot
// controls, list heads, feed items and letters. It also checks that the function pointers are set
// to the B_working functions that the rest of the engine calls through.
TEST_F(ControlScripts, InitPointersEmptiesTheTablesAndFillsTheSlots) {
    w.newPanel();
    w.add("A_X");
    w.script(1, "ON=A_X;OFF=;");
    w.script(0, "ON=G;OTM=1A_X;");
    w.script(0, "ON=S;ONE=1A_X;");
    w.script(0, "OK=A_X;ALL=;");
    B_working_INIT_POINTERS(&object());
    const B_working& o = object();
    EXPECT_EQ(o.letterCount + o.oneTimeCount + o.everyReplyCount, 0);
    EXPECT_EQ(o.slots[1].scriptControl, 0);
    EXPECT_EQ(o.slots[1].first[0], 0);
    EXPECT_EQ(o.letters[0].feed[0].control, 0);
    EXPECT_EQ(o.everyReply[0].letter, 0);
    EXPECT_EQ(o.InitB_Command, &B_working_InitB_Command);
    EXPECT_EQ(o.SetOnOff, &B_working_SetOnOff);

    // Binding reaches the parser through the slot.
    const int s = w.add("B_OUD_3");
    // The script text is read from the control's value when InitB_Command parses it, so it has to
    // be set before that call.
    ui::SetCtrlVal(w.panel, s, "ON=A_X;OFF=;");
    object().InitB_Command(&object(), &w.record, s, 3);
    EXPECT_EQ(object().slots[3].scriptControl, s);
}

// ------------------------------------------------------------------ driving

// "ON=4_Q;OFF=9_STOPCOMAND;" of the pulser page, slot 0.
TEST_F(ControlScripts, B01AndB0Comma1DriveSlotZeroAlike) {
    // Each case runs the same slot 0. A value of 1 dims the first list (4_Q) and enables the
    // second (9_STOPCOMAND), and a value of 0 does the reverse, whether or not a "," sits between
    // slot and value.
    w.load("PulserFramesTriger.uir");
    struct Case {
        const char* line;
        bool startDimmed;
        bool stopDimmed;
    } cases[] = {
        {"B01", true, false},
        {"B0,1", true, false},
        {"B00", false, true},
        {"B0,0", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Starts each control in the opposite state, so every expectation shows a change made by
        // the line.
        w.setAttr("4_Q", Attr::Dimmed, !c.startDimmed);
        w.setAttr("9_STOPCOMAND", Attr::Dimmed, !c.stopDimmed);
        drive(c.line);
        EXPECT_EQ(w.dimmed("4_Q"), c.startDimmed);
        EXPECT_EQ(w.dimmed("9_STOPCOMAND"), c.stopDimmed);
    }
}

// "ON=K_D_INQ_1;VA8=" of the TRVO page, slot 1.
TEST_F(ControlScripts, ColourScriptOfTheTrvoPage) {
    // A value of 1 turns the first list green and a value of 0 turns it grey. "B1,1" is read like
    // "B11".
    w.load("TRVO_WORK.uir");
    drive("B11");
    EXPECT_EQ(w.colour("K_D_INQ_1"), kScriptGreen);
    drive("B10");
    EXPECT_EQ(w.colour("K_D_INQ_1"), kScriptGrey);
    drive("B1,1");
    EXPECT_EQ(w.colour("K_D_INQ_1"), kScriptGreen);
}

TEST_F(ControlScripts, ColourListsAreOppositeForZeroAndOneAndBothFollowOtherValues) {
    w.newPanel();
    w.add("A_X");
    w.add("B_X");
    w.script(3, "ON=A_X;VA8=B_X;");
    struct Case {
        const char* line;
        int first, second;
    } cases[] = {
        {"B31", kScriptGreen, kScriptGrey},
        {"B30", kScriptGrey, kScriptGreen},
        // Colour is not "not v": any value but 1 makes the first grey, the second green.
        {"B32", kScriptGrey, kScriptGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Presets a colour that matches neither script colour, so both lists have to be painted by
        // the line.
        w.setAttr("A_X", Attr::BackColor, 0x123456);
        w.setAttr("B_X", Attr::BackColor, 0x123456);
        drive(c.line);
        EXPECT_EQ(w.colour("A_X"), c.first);
        EXPECT_EQ(w.colour("B_X"), c.second);
    }
}

// "OFF" and "MST" entries both drive Dimmed, and "VA5" drives Visible. The first list gets the
// line's value, and the second gets its opposite: "B21" sets A_X and B_X to 1 and C_X to 0.
TEST_F(ControlScripts, DimVisibleAndMustEntriesSetTheirAttribute) {
    struct Case {
        const char* keyword;
        Attr attr;
    } cases[] = {{"OFF", Attr::Dimmed}, {"MST", Attr::Dimmed}, {"VA5", Attr::Visible}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        w.tearDown();
        w.setUp();
        w.newPanel();
        w.add("A_X");
        w.add("B_X");
        w.add("C_X");
        w.script(2, std::string("ON=A_X;B_X;") + c.keyword + "=C_X;");
        for (int v : {1, 0}) {
            SCOPED_TRACE(v);
            drive(v ? "B21" : "B20");
            EXPECT_EQ(w.attr("A_X", c.attr), v);
            EXPECT_EQ(w.attr("B_X", c.attr), v);
            EXPECT_EQ(w.attr("C_X", c.attr), 1 - v);
        }
    }
}

// Between the controller's identification and the enabling of the controls
// dimmed as unknown, a script may dim one of them: it stays dimmed.
TEST_F(ControlScripts, DimmingByAScriptOutlastsTheEndOfTheUnknownState) {
    // All three controls carry the MainWorking_Call_BG callback. Marking unknown dims all three,
    // the script then dims A_X and enables B_X, and ending the unknown state enables only the
    // controls the script left alone.
    w.newPanel();
    for (const char* name : {"A_X", "B_X", "C_X"})
        ui::InstallCtrlCallback(w.panel, w.add(name), &MainWorking_Call_BG, nullptr);
    w.script(2, "ON=A_X;OFF=B_X;");
    // MarkControlsUnknown acts on MainWork.main.panel, so that has to point at this test's panel.
    MainWork.main.panel = w.panel;
    MainWorking_MarkControlsUnknown(&MainWork, true);
    EXPECT_TRUE(w.dimmed("A_X") && w.dimmed("B_X") && w.dimmed("C_X"));
    drive("B21");
    MainWorking_MarkControlsUnknown(&MainWork, false);
    EXPECT_FALSE(MainWorking_ControlsUnknown());
    EXPECT_TRUE(w.dimmed("A_X"));
    EXPECT_FALSE(w.dimmed("B_X"));
    EXPECT_FALSE(w.dimmed("C_X"));
}

// "B41" sets A_X to 1 and B_X to 0, and after each set it sends that control a commit event. The
// value the callback sees is therefore already the new one. "B40" swaps both values.
TEST_F(ControlScripts, ValueEntryCommitsEachControlAfterSettingIt) {
    w.newPanel();
    const int a = w.add("A_X", CtrlKind::Switch, DataType::Int);
    const int b = w.add("B_X", CtrlKind::Switch, DataType::Int);
    w.countCommits("A_X");
    w.countCommits("B_X");
    w.script(4, "ON=A_X;VA1=B_X;");
    drive("B41");
    // take() returns the commits recorded so far and clears the record, so the second drive is
    // checked on its own.
    auto commits = w.commits.take();
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0].control, a);
    EXPECT_EQ(commits[0].event, ui::EVENT_COMMIT);
    EXPECT_EQ(commits[0].value, 1.0);
    EXPECT_EQ(commits[1].control, b);
    EXPECT_EQ(commits[1].value, 0.0);
    drive("B40");
    commits = w.commits.take();
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0].value, 0.0);
    EXPECT_EQ(commits[1].value, 1.0);
    EXPECT_EQ(w.number("A_X"), 0.0);
    EXPECT_EQ(w.number("B_X"), 1.0);
}

// The codes act as follows: 1 sets the value with a commit, 5 sets visibility, 8 sets colour, and
// 3, no code or 30 dim. Codes 31 to 34 only queue deferred calls. The second list gets the
// opposite value, so "B51" hides VIS_B and gives VAL_B the value 0.
TEST_F(ControlScripts, CodedEntryActsPerItemCode) {
    w.newPanel();
    const int val = w.add("VAL_A", CtrlKind::Switch, DataType::Int);
    w.add("VIS_A");
    w.add("COL_A");
    w.add("DIM_A");
    w.add("NOCODE_A");
    w.add("THIRTY_A");
    const int msg = w.add("MSG_A"), led = w.add("LED_A"), again = w.add("AGAIN_A"),
              noop = w.add("NOOP_A");
    const int valB = w.add("VAL_B", CtrlKind::Switch, DataType::Int);
    w.add("VIS_B");
    w.add("COL_B");
    w.add("DIM_B");
    w.countCommits("VAL_A");
    w.countCommits("VAL_B");
    w.script(5,
             "ON=VAL_A1;VIS_A5;COL_A8;DIM_A3;NOCODE_A;THIRTY_A30@;MSG_A31@;LED_A32@;"
             "AGAIN_A33@;NOOP_A34@;VA9=VAL_B1;VIS_B5;COL_B8;DIM_B3;");
    // The panel id is kept for the expected deferred calls, which carry panel, action, control and
    // a last field that is 0 here.
    const int p = w.panel;

    for (int v : {1, 0}) {
        SCOPED_TRACE(v);
        drive(v ? "B51" : "B50");
        EXPECT_EQ(w.number("VAL_A"), v);
        EXPECT_EQ(w.visible("VIS_A"), v == 1);
        EXPECT_EQ(w.colour("COL_A"), v ? kScriptGreen : kScriptGrey);
        EXPECT_EQ(w.dimmed("DIM_A"), v == 1);
        EXPECT_EQ(w.dimmed("NOCODE_A"), v == 1);
        EXPECT_EQ(w.dimmed("THIRTY_A"), v == 1);
        EXPECT_EQ(w.number("VAL_B"), 1 - v);
        EXPECT_EQ(w.visible("VIS_B"), v == 0);
        EXPECT_EQ(w.colour("COL_B"), v ? kScriptGrey : kScriptGreen);
        EXPECT_EQ(w.dimmed("DIM_B"), v == 0);
        // Codes 31 and above queue deferred action code - 30, off the main thread.
        EXPECT_EQ(w.takeDeferred(),
                  (std::vector<DeferredCall>{
                      {p, 1, msg, 0}, {p, 2, led, 0}, {p, 3, again, 0}, {p, 4, noop, 0}}));
        // Only the two value-coded controls commit; no other code makes a commit.
        const auto commits = w.commits.take();
        ASSERT_EQ(commits.size(), 2u);
        EXPECT_EQ(commits[0].control, val);
        EXPECT_EQ(commits[1].control, valB);
        // Deferred items do not change their control.
        EXPECT_FALSE(w.dimmed("MSG_A"));
        EXPECT_TRUE(w.visible("MSG_A"));
    }
}

// Slot 2 of the calibration page, "ON=EXIT_PAGE5;VA9=9_SEND_CALIBRATION5;
// B_OT0_5_01;MSG_FINISH31@;", with "B_OT0_5_0" bound as binding binds it:
// its commit runs slot 5 of the main panel's scripts.
TEST_F(ControlScripts, CalibrationPageFinishes) {
    // Builds a main panel whose slot 5 has "ON=CH_1;OFF=;", so a "B5,0" line reaching the main
    // record enables CH_1.
    const int main = ui::NewPanel(0, "main", 0, 0, 100, 100);
    MainWork.main.panel = main;
    w.add("CH_1", CtrlKind::Numeric, DataType::Int, main);
    const int mainScript = w.add("B_OUD_5", CtrlKind::String, DataType::None, main);
    ui::SetCtrlVal(main, mainScript, "ON=CH_1;OFF=;");
    // Binds the main panel's slot 5 directly, so the main record's tables hold this entry.
    B_working_InitB_Command(&MainWork.main.script, &MainWork.main, mainScript, 5);

    const int page = w.load("CalibrationLED.uir");
    // The page button's callback data is &MainWork.main, so its commit drives the main record's
    // slots, not the page's.
    ASSERT_EQ(
        ui::InstallCtrlCallback(page, w.id("B_OT0_5_0"), &MainWorking_Call_BG, &MainWork.main), 0);
    auto mainDimmed = [&] {
        int d = 0;
        ui::GetCtrlAttribute(main, ui::ctrlFromName(main, "CH_1"), Attr::Dimmed, d);
        return d != 0;
    };
    struct Case {
        const char* line;
        bool exitShown;
    } cases[] = {{"B21", true}, {"B20", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // CH_1 is dimmed before each case. The button builds its line "B5,0" from its name, not
        // from its value, so both "B21" and "B20" end with CH_1 enabled.
        ui::SetCtrlAttribute(main, ui::ctrlFromName(main, "CH_1"), Attr::Dimmed, 1);
        drive(c.line);
        EXPECT_EQ(w.visible("EXIT_PAGE"), c.exitShown);
        EXPECT_EQ(w.visible("9_SEND_CALIBRATION"), !c.exitShown);
        EXPECT_EQ(w.takeDeferred(), (std::vector<DeferredCall>{{page, 1, w.id("MSG_FINISH"), 0}}));
        // "B_OT0_5_0" was committed: "B5,0" reached the main panel's slot 5.
        EXPECT_FALSE(mainDimmed());
    }

    // Its one-time entry "ON=;ON9=B_OT0_5_01;" after binding: "B1" then "B0"
    // set the button to 0, then 1, each with a commit.
    ASSERT_EQ(object().oneTimeCount, 1);
    // Replaces the callback with a counting one, so the one-time entry's commits are recorded and
    // no longer reach the main panel.
    ASSERT_EQ(ui::InstallCtrlCallback(page, w.id("B_OT0_5_0"), &countingCallback, &w.commits), 0);
    // Runs the page's one-time entries, which here press B_OT0_5_0 twice through its coded value
    // items.
    B_working_SendOne(&object(), &w.record);
    const auto commits = w.commits.take();
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0].value, 0.0);
    EXPECT_EQ(commits[1].value, 1.0);
}

// "BX", with or without a value after it, queues deferred action 2 with control 0 and a last field
// of 1, and changes nothing else.
TEST_F(ControlScripts, BXQueuesTheLedCloseDialog) {
    w.newPanel();
    drive("BX");
    drive("BX1");
    EXPECT_EQ(w.takeDeferred(),
              (std::vector<DeferredCall>{{w.panel, 2, 0, 1}, {w.panel, 2, 0, 1}}));
}

// Gives every slot a dim script, then sends lines with a slot out of range, a non-digit slot or
// value, a missing value, or ":" as separator. None of them may dim anything or queue a deferred
// call.
TEST_F(ControlScripts, LinesThatDriveNothing) {
    w.newPanel();
    for (int slot = 0; slot <= kMaxScriptSlot; ++slot) {
        const std::string name = "C_" + std::to_string(slot);
        w.add(name);
        w.script(slot, "ON=" + name + ";OFF=;");
    }
    const char* lines[] = {"B61", "B91", "B/1", "B", "B0x", "B0,", "B0,x", "", "Bx1", "B0:1"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        drive(line);
        for (int slot = 0; slot <= kMaxScriptSlot; ++slot)
            EXPECT_FALSE(w.dimmed("C_" + std::to_string(slot)));
    }
    EXPECT_TRUE(w.takeDeferred().empty());
    // The same entry with a well-formed line does dim: the lines above were refused.
    drive("B51");
    EXPECT_TRUE(w.dimmed("C_5"));
}

// A commit callback may wait for a thread that takes the engine lock (a
// dialog, a send pass): scripts let go of the lock before they commit.
TEST_F(ControlScripts, SimulatedCommitRunsWithTheEngineLockFree) {
    // The engine lock is recursive, so the probe tries it from a new thread: a try_lock on the
    // callback's own thread would succeed even while the lock is held.
    w.newPanel();
    const int a = w.add("A_X", CtrlKind::Switch, DataType::Int);
    // Static because the lambda captures nothing; that lets it convert to the plain callback
    // pointer InstallCtrlCallback takes. The value -1 shows that the callback never ran.
    static std::atomic<int> lockFree{-1};
    lockFree = -1;
    auto probe = [](int, int, int event, void*, int, int) {
        if (event != ui::EVENT_COMMIT) return 0;
        std::thread t([] {
            auto& lock = engineLock();
            const bool got = lock.try_lock();
            if (got) lock.unlock();
            lockFree = got ? 1 : 0;
        });
        t.join();
        return 0;
    };
    // The probe lambda converts to the callback pointer because it captures nothing.
    ui::InstallCtrlCallback(w.panel, a, probe, nullptr);
    w.script(0, "ON=A_X;VA1=;");
    drive("B01");
    EXPECT_EQ(lockFree.load(), 1);
}

// Issue 13, fault 24: a script whose value item commits a button that runs
// the same script (directly or through another) used to recurse until the
// stack overflowed. It runs once, the cycle is logged once, and the next
// line is handled as usual.
TEST_F(ControlScripts, ScriptThatRunsItselfThroughAButtonStopsAndSaysSoOnce) {
    // Each case runs its start three times. Across all rounds exactly one log line may appear, and
    // it must name the cycle and a script control. The later rounds therefore still run and do not
    // log the cycle again.
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> scripts;
        const char* start;  // a "B" line, or a button to press
    } cases[] = {
        {"reply line", {{1, ";VA1=B_OTH_1_01;"}}, "B1,1"},
        {"button press", {{1, ";VA1=B_OTH_1_01;"}}, "B_OTH_1_01"},
        {"two scripts", {{1, ";VA1=B_OTH_2_1;"}, {2, ";VA1=B_OTH_1_1;"}}, "B1,1"},
        {"coded value item", {{3, ";VA9=B_OTH_3_11;"}}, "B3,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.tearDown();
        w.setUp();
        w.newPanel();
        // The buttons carry MainWorking_Call_BG with the record, so a commit to one composes a "B"
        // line from its name and drives the slot that name gives.
        for (const char* button : {"B_OTH_1_01", "B_OTH_2_1", "B_OTH_1_1", "B_OTH_3_1"})
            ui::InstallCtrlCallback(w.panel, w.add(button, CtrlKind::CommandButton, DataType::Int),
                                    &MainWorking_Call_BG, &w.record);
        for (const auto& [slot, text] : c.scripts) w.script(slot, text);
        std::vector<std::string> logged;
        // Collects every log message while the rounds run, so the count can be checked afterwards.
        log::setSink([&](log::Level, const std::string& m) { logged.push_back(m); });
        for (int round = 0; round < 3; ++round) {
            // A start beginning with "B" but not "B_" is a reply line; anything else names a
            // button, whose commit callback is called directly.
            if (c.start[0] == 'B' && c.start[1] != '_')
                drive(c.start);
            else
                ui::CallCtrlCallback(w.panel, ui::ctrlFromName(w.panel, c.start), ui::EVENT_COMMIT,
                                     0, 0);
        }
        // Removes the sink before the local vector goes out of scope.
        log::setSink(nullptr);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("script cycle"), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find("B_OUD_"), std::string::npos) << logged[0];
    }
}

// ------------------------------------------------------------ script buttons

TEST_F(ControlScripts, ScriptButtonComposesItsLineFromItsName) {
    // The button's name gives slot and value: "B_OTH_3_1" gives slot 3, value 1, and "B_OTH_3"
    // gives value 0. Each case starts with C_3 dimmed and C_4 shown, so only runs that drive a
    // value of 0 show a change. For the other cases, including the value-change event, the null
    // record and "X" as slot, the checks only show that the state did not move away from its
    // start.
    struct Case {
        const char* name;
        int event;
        bool withRecord;
        bool dimmed;  // slot 3's control after the callback
        bool shown;   // slot 4's control
    } cases[] = {
        {"B_OTH_3_1", ui::EVENT_COMMIT, true, true, true},
        {"B_OTH_3_0", ui::EVENT_COMMIT, true, false, true},
        {"B_OTH_3", ui::EVENT_COMMIT, true, false, true},  // no value: 0
        {"B_OTH_4_1", ui::EVENT_COMMIT, true, true, true},
        {"B_OTH_4_0", ui::EVENT_COMMIT, true, true, false},
        {"B_OTH_3_1", ui::EVENT_VAL_CHANGED, true, true, true},
        {"B_OTH_3_0", ui::EVENT_COMMIT, false, true, true},
        {"B_OTH_X_0", ui::EVENT_COMMIT, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " event " + std::to_string(c.event));
        w.tearDown();
        w.setUp();
        w.newPanel();
        w.add("C_3");
        w.add("C_4");
        w.script(3, "ON=C_3;OFF=;");
        w.script(4, "ON=C_4;VA5=;");
        // Starting state: C_3 dimmed and C_4 shown.
        w.setAttr("C_3", Attr::Dimmed, 1);
        w.setAttr("C_4", Attr::Visible, 1);
        const int button = w.add(c.name, CtrlKind::CommandButton, DataType::Int);
        // Calls the callback directly, with the record as callback data or with null.
        MainWorking_Call_BG(w.panel, button, c.event, c.withRecord ? &w.record : nullptr, 0, 0);
        EXPECT_EQ(w.dimmed("C_3"), c.dimmed);
        EXPECT_EQ(w.visible("C_4"), c.shown);
    }
}

// "B_OTC_2" ("Fire FPS") of the pulser page with "MAP1_B_OTC_2" = 500000 and
// slot 2 "ON=Q_F_IN0_01;VA9=": the frame rate sets the largest pulse count.
TEST_F(ControlScripts, FireFpsSetsTheMaximumOfThePulseCount) {
    // Worked case: the companion "MAP1_B_OTC_2" holds 500000, so a rate of 200 gives a maximum of
    // 500000 / 200 = 2500, and a rate of 100 gives 5000 for the code-1 item of slot 2.
    const int p = w.load("PulserFramesTriger.uir");
    const int fps = w.id("B_OTC_2");
    // MainWorking_Call_BChangeAttr takes the slot from the control's name and reads the companion
    // constant from the record's panel.
    ASSERT_EQ(ui::InstallCtrlCallback(p, fps, &MainWorking_Call_BChangeAttr, &w.record), 0);
    for (const auto& [rate, maximum] : {std::pair{200, 2500.0}, std::pair{100, 5000.0}}) {
        SCOPED_TRACE(rate);
        ASSERT_EQ(ui::SetCtrlVal(p, fps, rate), 0);
        ui::CallCtrlCallback(p, fps, ui::EVENT_COMMIT, 0, 0);
        EXPECT_EQ(w.maximum("Q_F_IN0_0"), maximum);
    }
    // Only a commit acts.
    ui::SetCtrlVal(p, fps, 400);
    // A value-change event is ignored: the maximum keeps the 5000 from the last commit, not 500000
    // / 400.
    ui::CallCtrlCallback(p, fps, ui::EVENT_VAL_CHANGED, 0, 0);
    EXPECT_EQ(w.maximum("Q_F_IN0_0"), 5000.0);
}

// A "MAP1_" companion gives constant / value (1000 / 40 = 25), and a "MAP0_" companion gives value
// × constant (40 × 2.5 = 100). With no companion or a constant of 1 the value itself is used, and
// a value of 0 under "MAP1_" gives 0 instead of a division. A float 2.5 × 3 = 7.5 is rounded to 8,
// a string gives the number it starts with, and a double control changes nothing.
TEST_F(ControlScripts, ScriptMaximumConvertsByTheControlsType) {
    struct Case {
        const char* what;
        DataType type;
        double value;
        const char* text;  // string controls
        const char* companion;
        double constant;
        double maximum;  // expected maximum of the code-1 control
    } cases[] = {
        {"G: constant over value", DataType::Int, 40, nullptr, "MAP1_", 1000, 25},
        {"D: value times constant", DataType::Int, 40, nullptr, "MAP0_", 2.5, 100},
        {"D: no companion", DataType::Int, 40, nullptr, nullptr, 0, 40},
        {"D: constant 1", DataType::Int, 40, nullptr, "MAP0_", 1, 40},
        {"G: value 0 sends 0", DataType::Int, 0, nullptr, "MAP1_", 1000, 0},
        {"F: rounded", DataType::Float, 2.5, nullptr, "MAP0_", 3, 8},
        {"S: the number in the text", DataType::String, 0, "1234 fps", nullptr, 0, 1234},
        {"other types change nothing", DataType::Double, 40, nullptr, "MAP0_", 2, 99999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.tearDown();
        w.setUp();
        const int p = w.newPanel();
        const int target = w.add("T_1", CtrlKind::Numeric, DataType::Int);
        const int other = w.add("T_2", CtrlKind::Numeric, DataType::Int);
        // Both targets start at a maximum of 99999, so a maximum left untouched can be seen.
        for (int t : {target, other}) {
            ui::SetCtrlAttribute(p, t, Attr::MinValue, -1000000.0);
            ui::SetCtrlAttribute(p, t, Attr::MaxValue, 99999.0);
        }
        // T_1 carries code 1, the maximum target; T_2 carries code 5 and must keep its maximum.
        w.script(1, "ON=T_11;T_25;VA9=");
        const bool text = c.type == DataType::String;
        const int control = w.add("B_OTC_1", text ? CtrlKind::String : CtrlKind::Numeric, c.type);
        if (text) {
            ui::SetCtrlVal(p, control, c.text);
        } else {
            // The control's own range is widened so that 40 and 2.5 are stored as given.
            ui::SetCtrlAttribute(p, control, Attr::MinValue, -1000.0);
            ui::SetCtrlAttribute(p, control, Attr::MaxValue, 1000.0);
            ui::SetCtrlVal(p, control, c.value);
        }
        if (c.companion) {
            const int m =
                w.add(std::string(c.companion) + "B_OTC_1", CtrlKind::Numeric, DataType::Float);
            // The companion's maximum is raised so that the constants set below are not cut by the
            // default range.
            ui::SetCtrlAttribute(p, m, Attr::MaxValue, 1e9);
            ui::SetCtrlVal(p, m, c.constant);
        }
        MainWorking_Call_BChangeAttr(p, control, ui::EVENT_COMMIT, &w.record, 0, 0);
        EXPECT_EQ(w.maximum("T_1"), c.maximum);
        EXPECT_EQ(w.maximum("T_2"), 99999.0);  // code 5: not a maximum target
    }
}

// With both companions present, the "MAP1_" division is used: 500 / 10 gives 50.
TEST_F(ControlScripts, ReciprocalCompanionWinsOverProduct) {
    const int p = w.newPanel();
    w.add("T_1", CtrlKind::Numeric, DataType::Int);
    ui::SetCtrlAttribute(p, w.id("T_1"), Attr::MaxValue, 99999.0);
    w.script(0, "ON=T_11;VA9=");
    const int control = w.add("B_OTC_0", CtrlKind::Numeric, DataType::Int);
    ui::SetCtrlVal(p, control, 10);
    for (const char* prefix : {"MAP0_", "MAP1_"}) {
        const int m = w.add(std::string(prefix) + "B_OTC_0", CtrlKind::Numeric, DataType::Float);
        ui::SetCtrlAttribute(p, m, Attr::MaxValue, 1e9);
        ui::SetCtrlVal(p, m, 500.0);
    }
    MainWorking_Call_BChangeAttr(p, control, ui::EVENT_COMMIT, &w.record, 0, 0);
    EXPECT_EQ(w.maximum("T_1"), 50.0);  // 500 / 10, not 500 * 10
}

// Slots 6 and -1 are out of range and are ignored. Slot 4 is in range but has no entry, so it does
// nothing. Only slot 5, whose code-1 item is T_1, takes the maximum 77 from the text "77".
TEST_F(ControlScripts, SetAttrCommandIgnoresSlotsOutOfRange) {
    const int p = w.newPanel();
    w.add("T_1", CtrlKind::Numeric, DataType::Int);
    ui::SetCtrlAttribute(p, w.id("T_1"), Attr::MaxValue, 99999.0);
    w.script(5, "ON=T_11;VA9=");
    B_working_SetAttrCommand(&object(), &w.record, "77", 6);
    B_working_SetAttrCommand(&object(), &w.record, "77", -1);
    B_working_SetAttrCommand(&object(), &w.record, "77", 4);
    EXPECT_EQ(w.maximum("T_1"), 99999.0);
    B_working_SetAttrCommand(&object(), &w.record, "77", 5);
    EXPECT_EQ(w.maximum("T_1"), 77.0);
}

// ------------------------------------------------------------- must-fill

// "ON=N_S_INN_1;D_S_INN_1;MST=SET_SEND;" of the hardware settings page.
TEST_F(ControlScripts, SubmitNeedsEveryRequiredField) {
    // SET_SEND may commit only when the name text is not empty and the list has an item selected.
    const int p = w.load("SetHardwareInfo.uir");
    const int name = w.id("N_S_INN_1"), list = w.id("D_S_INN_1"), send = w.id("SET_SEND");
    // Clears the list every time, so a case that wants it empty gets no selected item.
    auto fill = [&](bool n, bool d) {
        ui::SetCtrlVal(p, name, n ? "LED-7" : "");
        ui::ClearListCtrl(p, list);
        if (d) {
            ui::InsertListItem(p, list, -1, "ZQ 4", std::string("ZQ4"));
            ui::SetCtrlIndex(p, list, 0);
        }
    };
    struct Case {
        bool name, list;
        int ok;
    } cases[] = {{false, false, 0}, {true, false, 0}, {false, true, 0}, {true, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.name) + std::to_string(c.list));
        fill(c.name, c.list);
        // Returns 1 when every required control of every slot naming this control is filled, and 0
        // otherwise.
        EXPECT_EQ(B_working_GetIsMustOk(&object(), &w.record, send), c.ok);
        // A control that is no submit control may always commit.
        EXPECT_EQ(B_working_GetIsMustOk(&object(), &w.record, name), 1);
    }
}

// Both slot 0 and slot 3 name SUBMIT after "MST=", so REQ_1 and REQ_2 must both hold text. NUM_1
// counts as filled.
TEST_F(ControlScripts, EverySlotListingTheSubmitControlMustBeSatisfied) {
    const int p = w.newPanel();
    const int one = w.add("REQ_1"), two = w.add("REQ_2");
    w.add("NUM_1", CtrlKind::Numeric, DataType::Int);
    const int submit = w.add("SUBMIT", CtrlKind::CommandButton, DataType::Int);
    w.script(0, "ON=REQ_1;NUM_1;MST=SUBMIT;");
    w.script(3, "ON=REQ_2;MST=SUBMIT;");
    ui::SetCtrlVal(p, one, "x");
    EXPECT_EQ(B_working_GetIsMustOk(&object(), &w.record, submit), 0);  // slot 3 unmet
    ui::SetCtrlVal(p, two, "y");
    // A numeric holds no text and cannot be empty.
    EXPECT_EQ(B_working_GetIsMustOk(&object(), &w.record, submit), 1);
    ui::SetCtrlVal(p, one, "");
    EXPECT_EQ(B_working_GetIsMustOk(&object(), &w.record, submit), 0);
}

// ------------------------------------------------------------- reply letters

// "ON=G;OTM=32G_D_INQ_1;" of the four-channel driver page.
TEST_F(ControlScripts, LetterEntryFeedsEveryReplyOfItsLetter) {
    // The letter entry is not used up: three "G" replies in a row get the same feed. A reply of
    // another letter, an empty reply or a null reply gets nullptr.
    w.load("ZQDRV-4X-USB.uir");
    const int gain = w.id("G_D_INQ_1");
    for (int i = 0; i < 3; ++i) {
        // "32G_D_INQ_1" gives field 3 and rule 2, as parsed in
        // FeedItemsTakeFieldAndRuleFromLeadingDigits.
        const ScriptFeedItem* feed = GetCtrlInfoSendTo(&object(), &w.record, "G:1,4");
        ASSERT_NE(feed, nullptr);
        EXPECT_EQ(feed[0].control, gain);
        EXPECT_EQ(feed[0].field, 3);
        EXPECT_EQ(feed[0].rule, 2);
        EXPECT_EQ(feed[1].control, 0);
    }
    EXPECT_EQ(GetCtrlInfoSendTo(&object(), &w.record, "K81"), nullptr);
    EXPECT_EQ(GetCtrlInfoSendTo(&object(), &w.record, ""), nullptr);
    EXPECT_EQ(GetCtrlInfoSendTo(&object(), &w.record, nullptr), nullptr);
}

// The scan page: one-time "S" and "E" entries ("ON=S:-1;ONE=12S_D_INQ;",
// "ON=E:2,0;ONE=10E_D_INQ_1;20E_D_INQ_3;") and a letter entry for "X".
TEST_F(ControlScripts, OneTimeEntriesAreUsedUpByTheirFirstReply) {
    // "12S_D_INQ" gives field 1, rule 2. "10E_D_INQ_1" and "20E_D_INQ_3" give fields 1 and 2, both
    // with rule 0.
    w.load("ScanFile.uir");
    const int s = w.id("S_D_INQ"), e1 = w.id("E_D_INQ_1"), e3 = w.id("E_D_INQ_3");
    ASSERT_EQ(object().oneTimeCount, 2);

    const ScriptFeedItem* feed = GetCtrlInfoSendTo(&object(), &w.record, "S:5");
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed[0].control, s);
    EXPECT_EQ(feed[0].field, 1);
    EXPECT_EQ(feed[0].rule, 2);
    EXPECT_EQ(feed[1].control, 0);

    // The second "S" reply no longer reaches S_D_INQ; "E" is still waiting.
    EXPECT_EQ(GetCtrlInfoSendTo(&object(), &w.record, "S:6"), nullptr);
    EXPECT_EQ(object().oneTimeCount, 2);

    feed = GetCtrlInfoSendTo(&object(), &w.record, "E00001,00002");
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed[0].control, e1);
    EXPECT_EQ(feed[0].field, 1);
    EXPECT_EQ(feed[0].rule, 0);
    EXPECT_EQ(feed[1].control, e3);
    EXPECT_EQ(feed[1].field, 2);
    EXPECT_EQ(feed[2].control, 0);

    // All used up: the next reply that matches nothing empties the table.
    EXPECT_EQ(GetCtrlInfoSendTo(&object(), &w.record, "-"), nullptr);
    EXPECT_EQ(object().oneTimeCount, 2);  // the used-up mark is no letter
    EXPECT_EQ(GetCtrlInfoSendTo(&object(), &w.record, "S:7"), nullptr);
    EXPECT_EQ(object().oneTimeCount, 0);

    // With the one-time table empty, an "X" reply is still answered by the page's letter entry,
    // which feeds S_D_INQ.
    feed = GetCtrlInfoSendTo(&object(), &w.record, "X1");
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed[0].control, s);
}

// "OK=G_D_INQ_10;ALL=;" and "ON=K;OTM=81K_D_INQ_1;" of the TRVO page.
TEST_F(ControlScripts, EveryReplyEntryIsDrivenByEachLineOfItsLetter) {
    // The every-reply entry for 'K' dims G_D_INQ_1 when the "K" line's value is 1 and enables it
    // when the value is 0. The same line also gets the feed of the 'K' letter entry.
    w.load("TRVO_WORK.uir");
    const int k = w.id("K_D_INQ_1");
    struct Case {
        const char* line;
        bool gainDimmed;
    } cases[] = {{"K81", true}, {"K80", false}, {"K1,1", true}, {"K01", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Presets the opposite state so each case shows a change.
        w.setAttr("G_D_INQ_1", Attr::Dimmed, !c.gainDimmed);
        const ScriptFeedItem* feed = GetCtrlInfoSendTo(&object(), &w.record, c.line);
        EXPECT_EQ(w.dimmed("G_D_INQ_1"), c.gainDimmed);
        ASSERT_NE(feed, nullptr);  // the letter entry of "K" answers as well
        EXPECT_EQ(feed[0].control, k);
        EXPECT_EQ(feed[0].field, 8);
        EXPECT_EQ(feed[0].rule, 1);
    }
    // Other letters, and a "K" line without a value digit, leave it alone.
    for (const char* line : {"G:1", "B11", "K8", "K"}) {
        SCOPED_TRACE(line);
        // Presets dimmed, so a line that wrongly drove the entry with a value of 0 would enable
        // the control.
        w.setAttr("G_D_INQ_1", Attr::Dimmed, 1);
        GetCtrlInfoSendTo(&object(), &w.record, line);
        EXPECT_TRUE(w.dimmed("G_D_INQ_1"));
    }
}

// The reply thread dispatches under the engine lock while the main thread
// rebinds the page: the tables must never be seen half-built.
TEST_F(ControlScripts, RebindingWhileRepliesArrive) {
    // Three scripts fill three tables: a letter entry for 'G', an every-reply entry for 'K', and
    // slot 2. bind() rebuilds all of them under the engine lock, while a second thread keeps
    // sending replies and reads the 'G' feed under the same lock.
    w.newPanel();
    const int gain = w.add("G_D_INQ_1");
    w.add("K_1");
    const int scripts[] = {w.add("B_OUD_0"), w.add("B_OUD_1"), w.add("B_OUD_2")};
    ui::SetCtrlVal(w.panel, scripts[0], "ON=G;OTM=32G_D_INQ_1;");
    ui::SetCtrlVal(w.panel, scripts[1], "OK=K_10;ALL=;");
    ui::SetCtrlVal(w.panel, scripts[2], "ON=K_1;OFF=;");
    auto bind = [&] {
        // The lock is a recursive_mutex; lock_guard releases it when the bind finishes.
        std::lock_guard<std::recursive_mutex> g(engineLock());
        B_working_INIT_POINTERS(&object());
        for (int i = 0; i < 3; ++i) B_working_InitB_Command(&object(), &w.record, scripts[i], i);
    };
    bind();
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0}, wrong{0};
    std::thread reply([&] {
        while (!stop.load()) {
            {
                std::lock_guard<std::recursive_mutex> g(engineLock());
                // Under the lock the feed must be either absent or complete: G_D_INQ_1 followed by
                // a 0 entry. Any other content is counted as wrong.
                const ScriptFeedItem* feed = GetCtrlInfoSendTo(&object(), &w.record, "G:1,2");
                if (feed) {
                    ++seen;
                    if (feed[0].control != gain || feed[1].control != 0) ++wrong;
                }
            }
            // These two calls run without the thread holding the lock, while binds run on the main
            // thread.
            GetCtrlInfoSendTo(&object(), &w.record, "K81");
            B_working_SetOnOff(&object(), &w.record, "B21");
        }
    });
    // 300 rebinds give the reply thread many chances to run during a rebuild.
    for (int i = 0; i < 300; ++i) bind();
    // Let the reply side get at least one look at a complete table.
    ASSERT_TRUE(platform::testing::waitUntil([&] { return seen.load() > 0; }));
    // Stops only after one complete feed was seen, so the zero in wrong covers at least one read.
    stop = true;
    reply.join();
    EXPECT_EQ(wrong.load(), 0);
}

// -------------------------------------------------- one-time lines to the port

// A clock whose pauses check, from another thread, that the engine lock is
// free while the channel waits for a reply.
struct ProbeClock {
    // The counters are atomics because sleep() is called on the engine's thread and read back on
    // the test thread.
    static inline std::atomic<int> pauses{0};
    static inline std::atomic<int> lockedPauses{0};
    // Time never moves on, so every wait for a reply ends in sleep() instead of seeing its period
    // end.
    static double now() { return 1000.0; }  // never a second later: every wait pauses
    // Counts each pause, and counts it again as locked if another thread cannot take the engine
    // lock during it.
    static void sleep(int) {
        ++pauses;
        std::thread t([] {
            auto& lock = engineLock();
            if (lock.try_lock())
                lock.unlock();
            else
                ++lockedPauses;
        });
        t.join();
    }
};

// Fixture that sends one-time lines through PortWork to a real pseudo-terminal and reads back what
// arrived.
class ScriptLines : public link::testing::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        w.setUp();
        // Waiting writes pause for a reply; the fake clock makes that instant.
        link::testing::FakeClock::install();
    }
    void TearDown() override {
        w.tearDown();
        LinkTest::TearDown();
    }
    // Maps port 7 to the pseudo-terminal's path. PortWork_Init returns 1 when the port opened.
    void open() {
        ASSERT_TRUE(pty.ok());
        setPort(7, pty.path());
        ASSERT_EQ(PortWork_Init(&PortWork, 7), 1);
    }
    // Runs the record's one-time entries and reads the expected number of bytes. A further short
    // read catches any extra bytes, so the result must match the expectation exactly.
    std::string sendOne(std::size_t expectBytes) {
        B_working_SendOne(&w.record.script, &w.record);
        std::string got = pty.receive(expectBytes);
        got += pty.receiveFor(100);  // and nothing more
        return got;
    }

    link::testing::RawPty pty;
    ScriptWorld w;
};

// "ON=S:2;V:0;V:1;V:102,%d;V:103;...;ONE=12S_D_INQ;" of the hardware page.
TEST_F(ScriptLines, HardwarePageSendsItsInquiriesOncePerChannelWhereAsked) {
    // The "V:102,%d" item is sent once for each channel, from 0 up to the count minus 1. A count
    // of 0 or below, or a record without an owner, sends it no times, while all other lines are
    // still sent.
    open();
    const std::string head = "S:2\nV:0\nV:1\n";
    const std::string tail =
        "V:103\nV:104\nY:0,1\nV:105\nV:106\nC\nD:0,101,0,0\nD:0,101,0,2\nV:11\n";
    struct Case {
        int channels;
        bool owner;
        std::string perChannel;
    } cases[] = {
        {3, true, "V:102,0\nV:102,1\nV:102,2\n"},
        {1, true, "V:102,0\n"},
        {0, true, ""},
        {-2, true, ""},
        {3, false, ""},  // a record without an owner has no channels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + (c.owner ? "" : " no owner"));
        // Clears the UI model so each case loads a fresh copy of the page.
        ui::resetModel();
        w.load("HardwareInfo.uir");
        w.record.owner = c.owner ? &MainWork : nullptr;
        MainWork.channelCount = c.channels;
        const std::string expected = head + c.perChannel + tail;
        EXPECT_EQ(sendOne(expected.size()), expected);
        // Empties the tables so the next case's load does not add to this case's entries.
        B_working_INIT_POINTERS(&w.record.script);
    }
}

// "S:-1\nE:2,0\n" is 5 + 6 = 11 bytes. Both one-time entries are sent again on a second request
// because neither has been used up yet.
TEST_F(ScriptLines, ScanPageSendsBothOneTimeTextsUntilTheyAreUsedUp) {
    open();
    w.load("ScanFile.uir");
    EXPECT_EQ(sendOne(11), "S:-1\nE:2,0\n");
    // Sent again on request (deferred action 3) while entries are waiting.
    EXPECT_EQ(sendOne(11), "S:-1\nE:2,0\n");
    // The "S" and "E" replies use up both entries, and the second "S" matches nothing, which
    // empties the table. Nothing is left to send.
    GetCtrlInfoSendTo(&w.record.script, &w.record, "S:1");
    GetCtrlInfoSendTo(&w.record.script, &w.record, "E:1");
    GetCtrlInfoSendTo(&w.record.script, &w.record, "S:1");
    ASSERT_EQ(w.record.script.oneTimeCount, 0);
    EXPECT_EQ(sendOne(0), "");
}

// With two channels, an item containing "%" is sent once per channel. Each "%d" is replaced by the
// channel number, and every other "%" sequence goes out as written. An item without "%" ("Q") is
// sent once.
TEST_F(ScriptLines, PercentIsFilledBySubstitutionNeverAsAFormat) {
    open();
    w.newPanel();
    MainWork.channelCount = 2;
    w.script(0, "ON=A%x;B%d%d;Z%s%n%d;P%;;Q;ONE=;");
    const std::string expected =
        "A%x\nA%x\n"        // a "%" without "%d": once per channel, unchanged
        "B00\nB11\n"        // every "%d" gets the number
        "Z%s%n0\nZ%s%n1\n"  // other conversions stay text
        "P%\nP%\n"
        "Q\n";
    // The expected text is built with the same counts as the script: nine items on the wire for
    // five script items.
    EXPECT_EQ(sendOne(expected.size()), expected);
}

// Sends three lines and checks that the two waits, in sleep(), happen while another thread can
// take the engine lock.
TEST_F(ScriptLines, PortWritesWaitWithTheEngineLockFree) {
    open();
    // Installs only now and sleep; the empty middle entry leaves that member of the clock unset.
    hlc::platform::clock::install({&ProbeClock::now, {}, &ProbeClock::sleep});
    ProbeClock::pauses = 0;
    ProbeClock::lockedPauses = 0;
    w.newPanel();
    w.script(0, "ON=V:1;V:2;V:3;ONE=;");
    EXPECT_EQ(sendOne(12), "V:1\nV:2\nV:3\n");
    // Wait mode 1: the first write opens a reply period, the next two wait.
    EXPECT_EQ(ProbeClock::pauses.load(), 2);
    EXPECT_EQ(ProbeClock::lockedPauses.load(), 0);
}

}  // namespace
}  // namespace hlc::engine::testing
