// Sending: requests, send passes, one-shot lines and their wire texts, as
// the controller receives them on a real pseudo-terminal.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/log.h"
#include "tests/engine/engine_test_support.h"

namespace hlc::engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using K = ui::CtrlKind;
using T = ui::DataType;

class Sending : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        openPort();
    }
    std::vector<std::string> pass(std::size_t expected) {
        MainWorking_SendInComands(&MainWork);
        return written(expected);
    }
};

TEST_F(Sending, MainPanelPassSendsRequestedGroupsAndBothSweepGroupsTwice) {
    const int panel = load("ZQDRV-4X-USB.uir");
    bindMain(panel);
    setValue(panel, "G_D_INQ_0", 1);
    setValue(panel, "G_D_INQ_1", 4);
    commit(panel, "G_D_INQ_1");
    EXPECT_EQ(MainWork.main.changed.load(), 1);
    // Z is on request and was not asked for; Y (kind "L") goes out in both sweeps.
    EXPECT_THAT(pass(3), ElementsAre("G:1,4\n", "Y:0\n", "Y:0\n"));
    EXPECT_EQ(MainWork.main.changed.load(), 0);
    // G was served: the next pass sends only what is always sent.
    EXPECT_THAT(pass(2), ElementsAre("Y:0\n", "Y:0\n"));
}

TEST_F(Sending, PowerGroupScalesToFullRangeAndHonoursChannelSwitch) {
    const int panel = build({
        {"P_F_IN0_0", K::Numeric, T::Float, 50, "", 100},
        {"P_F_IN0_1", K::Numeric, T::Float, 70, "", 100},
        {"P_F_IN0_2", K::Numeric, T::Float, 20, "", 100},
        {"P_F_IN0_3", K::Numeric, T::Float, 100, "", 100},
        {"1_P_F_IN0_1", K::Switch, T::Int, 0},
    });
    bindMain(panel);
    EXPECT_THAT(pass(1), ElementsAre("P:2048,0,819,4095\n"));
    // High resolution: a maximum of 4095 is sent as it stands.
    for (int e = 0; e < 4; ++e) {
        const int id = ctrl(panel, "P_F_IN0_" + std::to_string(e));
        MainWorking_SetCtrlAttribute(panel, id, ui::Attr::MaxValue, 4095);
    }
    setValue(panel, "P_F_IN0_0", 4095);
    setValue(panel, "1_P_F_IN0_1", 1);
    setValue(panel, "P_F_IN0_1", 3);
    setValue(panel, "P_F_IN0_2", 819);
    setValue(panel, "P_F_IN0_3", 0);
    EXPECT_THAT(pass(1), ElementsAre("P:4095,3,819,0\n"));
}

TEST_F(Sending, WireTextByTypeAndScale) {
    // One group per case: the element's wire text for the value read.
    struct Case {
        CtrlSpec control;
        const char* scaleCompanion;  // "5_" control's value, or null
        double scale;
        const char* line;
    };
    const std::vector<Case> cases = {
        {{"A_D_IN0", K::Numeric, T::Int, 7}, nullptr, 0, "A:7\n"},
        {{"A_D_IN0", K::Numeric, T::Int, 7}, "5_A_D_IN0", 2.5, "A:17\n"},  // 17.5 truncated
        {{"A_G_IN0", K::Numeric, T::Int, 8}, "5_A_G_IN0", 100, "A:12\n"},  // 100 / 8 = 12.5
        {{"A_G_IN0", K::Numeric, T::Int, 0}, "5_A_G_IN0", 100, "A:0\n"},   // no division by 0
        {{"A_F_IN0", K::Numeric, T::Float, 2.5}, nullptr, 0, "A:3\n"},     // half away from 0
        {{"A_F_IN0", K::Numeric, T::Float, -2.5}, nullptr, 0, "A:-3\n"},
        {{"A_F_IN0", K::Numeric, T::Float, 1.5}, "5_A_F_IN0", 3, "A:5\n"},  // 4.5 -> 5
        {{"I_D_IN0", K::Numeric, T::Int, 50}, nullptr, 0, "I:511\n"},       // 50 * 1023 / 100
        {{"I_F_IN0", K::Numeric, T::Float, 50}, nullptr, 0, "I:512\n"},     // 511.5 rounded
        {{"A_S_IN0", K::String, T::String, 0, "hello, world"}, nullptr, 0, "A:hello, world\n"},
        {{"A_0_IN0", K::Numeric, T::Int, 9}, nullptr, 0, "A:\n"},  // empty text, "," cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control.name + " " + c.line);
        std::vector<CtrlSpec> specs = {c.control};
        if (c.scaleCompanion) specs.push_back({c.scaleCompanion, K::Numeric, T::Float, c.scale});
        const int panel = build(specs);
        bindMain(panel);
        EXPECT_THAT(pass(1), ElementsAre(c.line));
        ui::DiscardPanel(panel);
    }
}

TEST_F(Sending, LineEndsAtFirstMissingElement) {
    const int panel = load("PulserFramesTriger.uir");
    bindMain(panel);
    setValue(panel, "Q_F_IN0_0", 12.5);
    setValue(panel, "Q_D_IN0_1", 3);
    setValue(panel, "2_Q_D_IN0_1", 1);
    setValue(panel, "Q_D_IN0_2", 4);
    setValue(panel, "2_Q_D_IN0_2", 0);  // switched off: "0" instead of its value
    setValue(panel, "Q_D_IN0_4", 9);    // after the missing element 3: never sent
    commit(panel, "4_Q");
    EXPECT_THAT(pass(1), ElementsAre("Q:13,3,0\n"));
}

// Issue 13, fault 17: a group line longer than its limit is cut between
// elements, never inside a number, and the dropped elements are logged.
TEST_F(Sending, OverlongGroupLineIsCutBetweenElementsAndSaysSo) {
    std::vector<CtrlSpec> specs;
    for (int e = 0; e < kMaxElements; ++e)
        specs.push_back({"A_D_IN0_" + std::to_string(e), K::Numeric, T::Int, 1000000000.0 + e});
    const int panel = build(specs);
    bindMain(panel);
    std::vector<std::string> logged;
    log::setSink([&](log::Level, const std::string& m) { logged.push_back(m); });
    commit(panel, "A_D_IN0_0");
    const std::vector<std::string> lines = pass(1);
    log::setSink(nullptr);
    // 22 ten-digit values and their commas fill 243 characters; a 23rd would
    // pass the limit of kGroupLineMax.
    std::string expected = "A:";
    for (int e = 0; e < 22; ++e) expected += (e ? "," : "") + std::to_string(1000000000 + e);
    ASSERT_THAT(lines, ElementsAre(expected + "\n"));
    EXPECT_LE(expected.size(), static_cast<std::size_t>(kGroupLineMax));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("10 of its 32 elements dropped"), std::string::npos) << logged[0];
}

// Issue 25: a single text element longer than the line limit went out as
// "A:", which is another command. Nothing is sent for it, and it is said.
TEST_F(Sending, AFirstElementLongerThanTheLineIsNotSentAtAll) {
    const int panel = build({{"A_S_IN0", K::String, T::String, 0, std::string(320, 'x')},
                             {"B_D_IN0_0", K::Numeric, T::Int, 7}});
    bindMain(panel);
    std::vector<std::string> logged;
    log::setSink([&](log::Level, const std::string& m) { logged.push_back(m); });
    commit(panel, "A_S_IN0");
    commit(panel, "B_D_IN0_0");
    const std::vector<std::string> lines = pass(1);
    log::setSink(nullptr);
    EXPECT_THAT(lines, ElementsAre("B:7\n"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("group line \"A\" not sent"), std::string::npos) << logged[0];
}

// Issue 25: "MAIN_SAVE1" and "MAIN_SAVE2" saved a product panel chosen from
// no panel at all (ZQDRV-4X-USB) and restarted on it. Only the digits the
// panels use, 3 and 4, reach the configuration save.
TEST(MenuItems, OnlyMainSaveThreeAndFourSaveTheConfiguration) {
    resetModuleHandOver();
    std::vector<int> kinds;
    installModuleHandOver([&](ModuleHandOver& h) {
        h.saveConfigAndRestart = [&](int kind) {
            kinds.push_back(kind);
            return 0;
        };
    });
    for (const char* item : {"MAIN_SAVE", "MAIN_SAVE0", "MAIN_SAVE1", "MAIN_SAVE2", "MAIN_SAVE3",
                             "MAIN_SAVE4", "MAIN_SAVE5", "MAIN_SAVE9"})
        EXPECT_EQ(MainWorking_LoadFromMenu(0, item), 0) << item;
    resetModuleHandOver();
    EXPECT_THAT(kinds, ElementsAre(3, 4));
}

// Issue 13, fault 23: a mapping callback stores a control's value into an int
// place saturated, not by casting a double beyond int's range.
TEST_F(Sending, MappingIntoAnIntPlaceSaturates) {
    const int panel = build({{"BIG", K::Numeric, T::Double, 0}});
    static int place = 0;
    void* data = const_cast<MapPlace*>(mapPlace(&place, false));
    for (const auto& [in, expected] : std::vector<std::pair<double, int>>{
             {1e300, 2147483647}, {-5e9, -2147483647 - 1}, {7.0, 7}}) {
        setValue(panel, "BIG", in);
        MainWorking_Mapping(panel, ctrl(panel, "BIG"), ui::EVENT_COMMIT, data, 0, 0);
        EXPECT_EQ(place, expected) << in;
    }
}

TEST_F(Sending, RequestsAccumulateAndTheSixthIsDropped) {
    const int panel = load("PulserFramesTriger.uir");
    bindMain(panel);
    setValue(panel, "Q_F_IN0_0", 1);
    setValue(panel, "2_Q_D_IN0_1", 0);
    setValue(panel, "2_Q_D_IN0_2", 0);
    // Two commits before a pass: two slots, served one per pass.
    commit(panel, "4_Q");
    commit(panel, "4_Q");
    EXPECT_THAT(pass(1), ElementsAre("Q:1,0,0\n"));
    MainWork.main.changed.store(1);
    EXPECT_THAT(pass(1), ElementsAre("Q:1,0,0\n"));
    MainWork.main.changed.store(1);
    MainWorking_SendInComands(&MainWork);
    EXPECT_EQ(writtenWithin(300), "");

    for (int i = 0; i < 5; ++i) EXPECT_EQ(MainWorking_AddToBuf(&MainWork.main, "4_Q", 0), 1);
    EXPECT_EQ(MainWorking_AddToBuf(&MainWork.main, "4_Q", 0), 0);
    for (int i = 0; i < 5; ++i) EXPECT_THAT(pass(1), ElementsAre("Q:1,0,0\n")) << i;
    MainWorking_SendInComands(&MainWork);
    EXPECT_EQ(writtenWithin(300), "");
}

TEST_F(Sending, RequestLetters) {
    const int panel = load("PulserFramesTriger.uir");
    bindMain(panel);
    struct Case {
        const char* name;
        int noChange;
        char letter;
        int changed;
    };
    for (const Case& c :
         {Case{"4_P_SPC", 0, 'P', 1}, Case{"Q_D_IN0_1", 1, 'Q', 0}, Case{"9_X", 0, 'X', 1}}) {
        MainWorking_ClearRequests(&MainWork.main);
        MainWork.main.changed.store(0);
        EXPECT_EQ(MainWorking_AddToBuf(&MainWork.main, c.name, c.noChange), 1);
        EXPECT_EQ(MainWork.main.pending[0], c.letter) << c.name;
        EXPECT_EQ(MainWork.main.changed.load(), c.changed) << c.name;
    }
}

TEST_F(Sending, RawTextQueueSendsTextUnchanged) {
    const int panel = load("PulserFramesTriger.uir");
    bindMain(panel);
    setValue(panel, "Q_F_IN0_0", 2);
    commit(panel, "9_STOPCOMAND");
    EXPECT_EQ(MainWork.main.changed.load(), 1);
    // Q is on request and not asked for: only the text goes out.
    EXPECT_THAT(pass(1), ElementsAre("Q:0\n"));
    for (int i = 0; i < 6; ++i) commit(panel, "9_STOPCOMAND");  // the sixth is dropped
    EXPECT_THAT(pass(5), ElementsAre("Q:0\n", "Q:0\n", "Q:0\n", "Q:0\n", "Q:0\n"));
    EXPECT_EQ(writtenWithin(300), "");
}

TEST_F(Sending, PageWithoutChangeWaitsForItsTurn) {
    const int main = build({{"A_D_IN0", K::Numeric, T::Int, 1}});
    bindMain(main);
    const int page = build({{"B_D_IN0", K::Numeric, T::Int, 2},
                            {"9_TXT", K::CommandButton, T::Int, 0},
                            {"TXT", K::String, T::String, 0, "R:1"}});
    PageOwner owner;
    MainWorking_InitOtherPanel(&MainWork, &owner, page);
    commit(page, "9_TXT");
    EXPECT_EQ(MainWork.page.changed.load(), 1);
    MainWork.page.changed.store(0);
    EXPECT_THAT(pass(1), ElementsAre("A:1\n"));
    EXPECT_EQ(writtenWithin(300), "");
    EXPECT_EQ(MainWork.page.rawQueue[0], ctrl(page, "TXT"));
    MainWork.page.changed.store(1);
    EXPECT_THAT(pass(3), ElementsAre("A:1\n", "B:2\n", "R:1\n"));
    EXPECT_EQ(MainWork.page.changed.load(), 0);
}

TEST_F(Sending, QuickModeSendsAtOnce) {
    const int panel = load("PulserFramesTriger.uir");
    bindMain(panel);
    setValue(panel, "Q_F_IN0_0", 5);
    setValue(panel, "2_Q_D_IN0_1", 0);
    setValue(panel, "2_Q_D_IN0_2", 0);
    WritePortCritical.inUse.store(1);
    commit(panel, "4_Q");
    EXPECT_THAT(written(1), ElementsAre("Q:5,0,0\n"));
}

TEST_F(Sending, OneShotLines) {
    struct Case {
        const char* file;  // a shipped panel, or null for a built one
        const char* text;  // the "_ONE" control's text for a built panel
        int mode;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {nullptr, ";0,0;-NO-;", 0, {"G:0,0\n"}},
        {"QuickPulser.uir", nullptr, 0, {"J:4,1,5,0\n"}},     // check boxes 6 and 4
        {"PulserFramesTriger.uir", nullptr, 0, {"J:5,1\n"}},  // no Q_D_IN0_6 there
        {nullptr, ";4;O_D_IN0_6;5;", 0, {"G:4,7\n"}},         // incomplete pair ignored
        {nullptr, ";4;NOT_THERE;", 0, {"G:\n"}},              // written though nothing added
        {nullptr, ";4", 0, {}},                               // no pair: nothing
        {nullptr, ";0,0;-NO-;", 1, {}},                       // "_ONE" is not "_ONE1"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file ? c.file : c.text) + " mode " + std::to_string(c.mode));
        int panel = 0;
        if (c.file) {
            panel = load(c.file);
        } else {
            panel = build({{"G_S_ONE", K::String, T::String, 0, c.text},
                           {"O_D_IN0_6", K::Numeric, T::Int, 7}});
        }
        if (c.file) {
            if (ui::ctrlFromName(panel, "O_D_IN0_6") > 0) setValue(panel, "O_D_IN0_6", 1);
            if (ui::ctrlFromName(panel, "O_D_IN0_4") > 0) setValue(panel, "O_D_IN0_4", 0);
            if (ui::ctrlFromName(panel, "Q_D_IN0_4") > 0) setValue(panel, "Q_D_IN0_4", 1);
        }
        bindMain(panel);
        writtenWithin(100);  // binding's own lines are not this test's
        MainWorking_SendOne(&MainWork.main, c.mode);
        if (c.lines.empty())
            EXPECT_EQ(writtenWithin(300), "");
        else
            EXPECT_THAT(written(c.lines.size()), ElementsAreArray(c.lines));
        ui::DiscardPanel(panel);
    }
}

TEST_F(Sending, OneShotAtBindingWithEmptyLiterals) {
    // ScanFile's "E_D_ONE1" goes out while the page is bound.
    const int page = ui::LoadPanel(0, "ScanFile.uir", 1);
    ASSERT_GT(page, 0);
    for (int e = 0; e < 4; ++e) setValue(page, "E_D_INQ_" + std::to_string(e), e + 1);
    PageOwner owner;
    EXPECT_EQ(MainWorking_InitAllControls(&MainWork.page, page, &owner), 1);
    EXPECT_THAT(written(1), ElementsAre("E:,1,2,3,4\n"));
}

TEST_F(Sending, MustFillRefusesSubmitUntilFieldsAreFilled) {
    const int panel =
        build({{"N_S_INN_1", K::String, T::String, 0, ""},
               {"D_S_INN_1", K::String, T::String, 0, "x"},
               {"SET_SEND", K::CommandButton, T::Int, 0},
               {"B_OUD_0", K::String, T::String, 0, "ON=N_S_INN_1;D_S_INN_1;MST=SET_SEND;"}});
    bindMain(panel);
    MainWork.main.changed.store(0);
    commit(panel, "SET_SEND");
    EXPECT_EQ(MainWork.main.changed.load(), 0);
    EXPECT_THAT(frontEnd.messages(), ElementsAre("Submit: Missing MUST Info - Make nothing"));
    setText(panel, "N_S_INN_1", "name");
    commit(panel, "SET_SEND");
    EXPECT_EQ(MainWork.main.changed.load(), 1);
    EXPECT_EQ(frontEnd.messages().size(), 1u);
}

TEST_F(Sending, SendLogFollowsTheChosenFile) {
    const int panel =
        build({{"A_D_IN0", K::Numeric, T::Int, 4}, {"BROWSE_FILE", K::CheckBox, T::Int, 1}});
    bindMain(panel);
    const std::string path = dir.file("send.csv");
    frontEnd.answerFileDialogWith(path);
    commit(panel, "BROWSE_FILE");
    EXPECT_THAT(frontEnd.fileTitles(), ElementsAre("New log file"));
    EXPECT_EQ(MainWork.sendLogMode.load(), 2);
    EXPECT_THAT(pass(1), ElementsAre("A:4\n"));
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "A:4\r\n");
    // Unticked: the log stops; ticked again: the dialog opens again.
    setValue(panel, "BROWSE_FILE", 0);
    commit(panel, "BROWSE_FILE");
    EXPECT_EQ(MainWork.sendLogMode.load(), 0);
    EXPECT_THAT(pass(1), ElementsAre("A:4\n"));
    in.close();
    std::ifstream again(path);
    std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, "A:4\r\n");
    setValue(panel, "BROWSE_FILE", 1);
    frontEnd.answerFileDialogWith("");
    commit(panel, "BROWSE_FILE");
    EXPECT_EQ(frontEnd.fileTitles().size(), 2u);
    EXPECT_EQ(MainWork.sendLogMode.load(), 0);  // cancelled: stays as it was
}

TEST_F(Sending, MasterSwitchDimsTheRestOfThePanel) {
    const int panel = load("QK_LED.uir");
    bindMain(panel);
    EXPECT_EQ(MainWork.allIn.load(), 0);
    setValue(panel, "2_ALL", 1);
    commit(panel, "2_ALL");
    EXPECT_EQ(MainWork.allIn.load(), 1);
    int dimmed = -1;
    ui::GetCtrlAttribute(panel, ctrl(panel, "I_D_INR_0"), ui::Attr::Dimmed, dimmed);
    EXPECT_EQ(dimmed, 0);
    setValue(panel, "2_ALL", 0);
    commit(panel, "2_ALL");
    EXPECT_EQ(MainWork.allIn.load(), 0);
    ui::GetCtrlAttribute(panel, ctrl(panel, "I_D_INR_0"), ui::Attr::Dimmed, dimmed);
    EXPECT_EQ(dimmed, 1);
    ui::GetCtrlAttribute(panel, ctrl(panel, "2_ALL"), ui::Attr::Dimmed, dimmed);
    EXPECT_EQ(dimmed, 0);
}

}  // namespace
}  // namespace hlc::engine::testing
