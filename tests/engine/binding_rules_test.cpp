// Binding rule by rule on small panels: the limits that stop or skip, the
// reserved names the engine handles itself, companions, and the lookups
// other modules use.
#include <string>
#include <vector>

#include "common/config.h"
#include "tests/engine/engine_test_support.h"

namespace hlc::engine::testing {
namespace {

using ::testing::ElementsAre;
using K = ui::CtrlKind;
using T = ui::DataType;

// The fixture provides building panels, binding them, committing controls and reading what went
// out through the port.
class BindingRules : public EngineTest {};

// Builds a control name from a letter and a suffix, so 'A' with "_D_IN0" gives "A_D_IN0".
std::string letterName(char letter, const char* rest) {
    return std::string(1, letter) + rest;
}

// Groups A to P fill all kMaxGroups slots, so Q is a 17th group and binding stops there. The later
// output R, the enable switch and Q's callback are never set up, no control counts as just bound,
// and the "_ONE1" text is never sent. bindMain still returns the one-shot flags.
TEST_F(BindingRules, SeventeenthGroupStopsBinding) {
    openPort();
    std::vector<CtrlSpec> specs = {{"Y_S_ONE1", K::String, T::String, 0, ";1;-NO-;"},
                                   {"X_S_ONE", K::String, T::String, 0, ";2;-NO-;"}};
    for (char l = 'A'; l < 'A' + kMaxGroups; ++l) specs.push_back({letterName(l, "_D_IN0")});
    specs.push_back({"Q_D_IN0_1"});  // letter Q is not among A..P: a 17th group
    specs.push_back({"R_D_OUT_0"});
    specs.push_back({"1_A_D_IN0", K::Switch});
    const int panel = build(specs);
    EXPECT_EQ(bindMain(panel), kOneShotFlag | kOneShotAtBindFlag);
    EXPECT_EQ(MainWork.main.groupCount, kMaxGroups);
    EXPECT_EQ(MainWork.main.outputCount, 0);
    EXPECT_EQ(MainWork.main.groups[0].enable[0], 0);  // second pass skipped
    EXPECT_EQ(callbackOf(panel, ctrl(panel, "Q_D_IN0_1")), "none");
    EXPECT_EQ(MainWorking_JustBound(&MainWork), nullptr);
    EXPECT_EQ(writtenWithin(300), "");  // "_ONE1" not sent
}

// After kMaxOutputs outputs, the next output stops binding, so the group A after it is never
// bound.
TEST_F(BindingRules, ThirtyFirstOutputStopsBindingAndLesserLimitsAreSkipped) {
    std::vector<CtrlSpec> specs;
    for (int i = 0; i < kMaxOutputs; ++i) specs.push_back({"V_D_OUT_" + std::to_string(i)});
    specs.push_back({"W_D_OUT_0"});
    specs.push_back({"A_D_IN0"});
    const int panel = build(specs);
    bindMain(panel);
    EXPECT_EQ(MainWork.main.outputCount, kMaxOutputs);
    EXPECT_EQ(MainWork.main.groupCount, 0);

    // Inquiries past 16, element indices past 31 and markers past 30 are
    // dropped; binding goes on.
    specs.clear();
    // One inquiry too many, an element index of 32 and 32 marker texts exceed their limits; they
    // are dropped, and group B after them is still bound.
    for (int i = 0; i < kMaxInquiries + 1; ++i) specs.push_back({letterName('a' + i, "_D_AL0")});
    specs.push_back({"A_D_IN0_32"});
    // Four entries of eight "C" fields: 32 marker texts wanted.
    for (int i = 0; i < 4; ++i) {
        // Each name carries eight "_C" fields, so the four entries ask for markers 0 to 31. Only
        // the first kMaxMarkers are kept, ending at "29", so the first output's last slot is 7 and
        // the fourth output is cut to the last slot.
        std::string name = "V$D";
        for (int k = 0; k < 8; ++k) name += "_C" + std::to_string(i * 8 + k);
        specs.push_back({name});
    }
    specs.push_back({"B_D_IN0"});
    const int second = build(specs);
    // The second panel is bound through MainWorking_InitAllControls on the same main work, not
    // through bindMain.
    MainWork.main.panel = second;
    MainWorking_InitAllControls(&MainWork.main, second, nullptr);
    EXPECT_EQ(MainWork.main.inquiryCount, kMaxInquiries);
    EXPECT_EQ(MainWork.main.markerCount, kMaxMarkers);
    EXPECT_EQ(std::string(MainWork.main.markers[0]), "0");
    EXPECT_EQ(std::string(MainWork.main.markers[kMaxMarkers - 1]), "29");
    EXPECT_EQ(MainWork.main.outputs[0].markerSlot, 7);
    EXPECT_EQ(MainWork.main.outputs[3].markerSlot, kMaxMarkers - 1);
    ASSERT_EQ(MainWork.main.groupCount, 1);
    EXPECT_EQ(MainWork.main.groups[0].letter, 'B');
    EXPECT_EQ(callbackOf(second, ctrl(second, "A_D_IN0_32")), "none");
}

// "1_G_D_INQ_1" pairs with element 1 as its enable switch, and all three controls get the SetSend
// callback.
TEST_F(BindingRules, EnableCompanionOfAnOnRequestGroup) {
    const int panel = build({{"G_D_INQ_0"}, {"G_D_INQ_1"}, {"1_G_D_INQ_1", K::Switch}});
    bindMain(panel);
    EXPECT_THAT(describeTables(MainWork.main),
                ElementsAre("group G flags=1 wait=0 0:D:G_D_INQ_0 1:D:G_D_INQ_1/1_G_D_INQ_1"));
    for (const char* name : {"G_D_INQ_0", "G_D_INQ_1", "1_G_D_INQ_1"})
        EXPECT_EQ(callbackOf(panel, ctrl(panel, name)), "SetSend") << name;
}

// The "4_Q" button makes group Q on-request. A commit only marks it changed, and nothing is sent
// until the button is committed, which sends "Q:5\n".
TEST_F(BindingRules, TriggerMakesAGroupOnRequest) {
    openPort();
    const int panel = build({{"Q_D_IN0_0", K::Numeric, T::Int, 5}, {"4_Q", K::CommandButton}});
    bindMain(panel);
    EXPECT_EQ(MainWork.main.groups[0].flags, kGroupOnRequest);
    commit(panel, "Q_D_IN0_0");
    EXPECT_EQ(MainWork.main.changed.load(), 1);
    MainWorking_SendInComands(&MainWork);
    EXPECT_EQ(writtenWithin(300), "");  // changed, but Q waits for its request
    commit(panel, "4_Q");
    MainWorking_SendInComands(&MainWork);
    EXPECT_THAT(written(1), ElementsAre("Q:5\n"));
}

// An inquiry takes its period from its own value, 250 here. Neither it nor its enable switch gets
// a callback.
TEST_F(BindingRules, InquiryEnableWithoutAGroup) {
    const int panel = build({{"R_D_AL1", K::Numeric, T::Int, 250}, {"1_R_D_AL1", K::Switch}});
    bindMain(panel);
    EXPECT_THAT(describeTables(MainWork.main),
                ElementsAre("inquiry R flags=0 wait=0 period=250 0:D:R_D_AL1/1_R_D_AL1*0"));
    EXPECT_EQ(callbackOf(panel, ctrl(panel, "1_R_D_AL1")), "none");
    EXPECT_EQ(callbackOf(panel, ctrl(panel, "R_D_AL1")), "none");
}

// Committing "6_A_D_IN0" copies 42 into A_D_IN0, and "5O_V" carries V's option both when bound and
// on commit.
TEST_F(BindingRules, CompanionsStoreAndMirrorValues) {
    const int panel = build({{"A_D_IN0", K::Numeric, T::Int, 0},
                             {"6_A_D_IN0", K::Numeric, T::Int, 42},
                             {"V_S_OUT", K::String, T::String},
                             {"5O_V", K::Numeric, T::Int, 0x40},
                             {"5_A_D_IN0", K::Numeric, T::Int, 3}});  // not single precision
    bindMain(panel);
    commit(panel, "6_A_D_IN0");
    int v = 0;
    ui::GetCtrlVal(panel, ctrl(panel, "A_D_IN0"), v);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(MainWork.main.outputs[0].option, 0x40);
    setValue(panel, "5O_V", 8);
    commit(panel, "5O_V");
    EXPECT_EQ(MainWork.main.outputs[0].option, 8);
    // An integer scale control leaves the scale at 1 when bound, and a
    // commit stores its value as a number, not as the bits of an int.
    EXPECT_EQ(MainWork.main.groups[0].scale[0], 1.0f);
    commit(panel, "5_A_D_IN0");
    EXPECT_EQ(MainWork.main.groups[0].scale[0], 3.0f);
}

// S_INI_1 is filled from KIND_SCAN in the SCAN_PLOT section and written back on commit. S_INI_2
// has no matching setting and keeps its value.
TEST_F(BindingRules, NumberedSettingIsReadAndWrittenBack) {
    setConfig("SCAN_PLOT", "KIND_SCAN", "2");
    const int panel =
        build({{"S_INI_1", K::Numeric, T::Int, 0}, {"S_INI_2", K::Numeric, T::Int, 7}});
    bindMain(panel);
    int v = 0;
    ui::GetCtrlVal(panel, ctrl(panel, "S_INI_1"), v);
    EXPECT_EQ(v, 2);
    ui::GetCtrlVal(panel, ctrl(panel, "S_INI_2"), v);
    EXPECT_EQ(v, 7);  // no such setting: left alone
    setValue(panel, "S_INI_1", 3);
    commit(panel, "S_INI_1");
    EXPECT_EQ(common::readConfigString("SCAN_PLOT", "KIND_SCAN", ""), "3");
}

TEST_F(BindingRules, SoftwareNameFromTitleOrConfiguration) {
    setConfig("Section", "SoftwareName", "Lab Station");
    struct Case {
        const char* title;
        const char* shown;
    };
    for (const Case& c : {Case{"HLC - 1.0.0.1", "HLC - 1.0.0.1"}, Case{"ab", "Lab Station"}}) {
        const int main = build({});
        ui::SetPanelAttribute(main, ui::Attr::Title, c.title);
        bindMain(main);
        const int page = build({{"SET_SOFTNAME", K::String, T::String}});
        PageOwner owner;
        MainWorking_InitOtherPanel(&MainWork, &owner, page);
        std::string name;
        ui::GetCtrlVal(page, ctrl(page, "SET_SOFTNAME"), name);
        EXPECT_EQ(name, c.shown) << c.title;
        MainWorking_CloseOtherPanel(&MainWork);
    }
}

// RESIZE_V_920 and RESIZE_H_40 add 920 to the width and 40 to the height when switched on, and
// remove them when switched off, each independently of the other.
TEST_F(BindingRules, ResizeSwitchGrowsAndShrinksThePanel) {
    const int panel = build({{"RESIZE_V_920", K::ToggleButton}, {"RESIZE_H_40", K::ToggleButton}});
    bindMain(panel);
    int width = 0, height = 0;
    ui::GetPanelAttribute(panel, ui::Attr::Width, width);
    ui::GetPanelAttribute(panel, ui::Attr::Height, height);
    struct Step {
        const char* name;
        int value;
        int width;
        int height;
    };
    for (const Step& s :
         {Step{"RESIZE_V_920", 1, width + 920, height},
          Step{"RESIZE_H_40", 1, width + 920, height + 40},
          Step{"RESIZE_V_920", 0, width, height + 40}, Step{"RESIZE_H_40", 0, width, height}}) {
        setValue(panel, s.name, s.value);
        commit(panel, s.name);
        int w = 0, h = 0;
        ui::GetPanelAttribute(panel, ui::Attr::Width, w);
        ui::GetPanelAttribute(panel, ui::Attr::Height, h);
        EXPECT_EQ(w, s.width) << s.name << " " << s.value;
        EXPECT_EQ(h, s.height) << s.name << " " << s.value;
    }
}

// The COM_POWER ring is filled with a refresh entry and the ports, and the control is bound as
// output letter f.
TEST_F(BindingRules, PortChoiceIsFilledAndListensToLetterF) {
    setPort(3, pty.path());
    const int panel = build({{"COM_POWER", K::Ring, T::String}});
    bindMain(panel);
    int count = 0;
    ui::GetNumListItems(panel, ctrl(panel, "COM_POWER"), count);
    EXPECT_GE(count, 2);  // "Select Port / Refresh" and COM3
    EXPECT_THAT(describeTables(MainWork.main),
                ElementsAre("output f S index=0 mode=0 option=0x0 COM_POWER"));
}

// DEBUG_OPT sends 103 lines, starting and ending with "M:0\n", and echoes them into the 3_S_OUT
// text box.
TEST_F(BindingRules, DebugOptionRunsTheLineTestIntoTheDebugText) {
    openPort();
    const int panel = build({{"3_S_OUT", K::TextBox, T::String}, {"DEBUG_OPT", K::CommandButton}});
    bindMain(panel);
    commit(panel, "DEBUG_OPT");
    const auto lines = written(103);
    ASSERT_EQ(lines.size(), 103u);
    EXPECT_EQ(lines.front(), "M:0\n");
    EXPECT_EQ(lines.back(), "M:0\n");
    int shown = 0;
    ui::GetNumTextBoxLines(panel, ctrl(panel, "3_S_OUT"), shown);
    EXPECT_GE(shown, 103);
}

// The lookups are checked against a panel with a duplicate name. Name lookup returns the first of
// duplicates, -1 for an unknown name and 0 for panel 0. GetInActionP matches by leading letter, so
// "B_X" finds group B. GetPanelWork falls back to the main work for a null owner or an unknown
// panel. GetValFromCtrName returns 1 with the text, or -1 with empty text.
TEST_F(BindingRules, Lookups) {
    const int panel = build({{"A_D_IN0"}, {"B_D_IN0"}, {"A_D_IN0"}});
    bindMain(panel);
    const auto ids = ui::ctrlIds(panel);
    EXPECT_EQ(MainWorking_GetIdCtrlByapnelFromName(panel, "A_D_IN0"), ids[0]);
    EXPECT_EQ(MainWorking_GetIdCtrlByapnelFromName(panel, "C_D_IN0"), -1);
    EXPECT_EQ(MainWorking_GetIdCtrlByapnelFromName(0, "A_D_IN0"), 0);
    EXPECT_EQ(MainWorking_GetIdCtrlFromName(&MainWork.main, "B_D_IN0"), ids[1]);
    EXPECT_EQ(MainWorking_GetInActionP(&MainWork.main, "B_X"), &MainWork.main.groups[1]);
    EXPECT_EQ(MainWorking_GetInActionP(&MainWork.main, "Z"), nullptr);
    EXPECT_EQ(MainWorking_GetPanelWork(nullptr, panel), &MainWork.main);
    const int page = build({});
    MainWork.page.panel = page;
    EXPECT_EQ(MainWorking_GetPanelWork(&MainWork, page), &MainWork.page);
    EXPECT_EQ(MainWorking_GetPanelWork(&MainWork, 999), &MainWork.main);
    char text[kGroupLineMax + 1];
    EXPECT_EQ(MainWorking_GetValFromCtrName(&MainWork.main, "B_D_IN0", text), 1);
    EXPECT_STREQ(text, "0");
    EXPECT_EQ(MainWorking_GetValFromCtrName(&MainWork.main, "NONE", text), -1);
    EXPECT_STREQ(text, "");
}

// A region clear of controls makes Is_HaveCntrl return 1 and leaves result alone. A region
// touching B returns 0 and sets result to B's left edge for mode 1, its right edge for mode 2 and
// its bottom for mode 4. Mode 5 leaves result alone.
TEST_F(BindingRules, OverlapTestOfControls) {
    // Controls built by the fixture sit at left 0, tops 0, 30, 60 ...
    const int panel = build({{"A"}, {"B"}});
    int left = 0, top = 0, width = 0, height = 0;
    const int b = ctrl(panel, "B");
    ui::GetCtrlAttribute(panel, b, ui::Attr::Left, left);
    ui::GetCtrlAttribute(panel, b, ui::Attr::Top, top);
    ui::GetCtrlAttribute(panel, b, ui::Attr::Width, width);
    ui::GetCtrlAttribute(panel, b, ui::Attr::Height, height);
    struct Case {
        int l, r, t, bottom, mode, haveNone, result;
    };
    const int far = left + width + 100;
    for (const Case& c : {Case{far, far + 10, 0, 500, 1, 1, -7},
                          Case{left, left, top + height, top + height, 1, 0, left},
                          Case{left, left, top + height, top + height, 2, 0, left + width},
                          Case{left, left, top + height, top + height, 4, 0, top + height},
                          Case{left, left, top + height, top + height, 5, 0, -7}}) {
        int result = -7;
        EXPECT_EQ(MainWorking_Is_HaveCntrl(panel, c.l, c.r, c.t, c.bottom, c.mode, &result),
                  c.haveNone);
        EXPECT_EQ(result, c.result) << c.mode;
    }
}

}  // namespace
}  // namespace hlc::engine::testing
