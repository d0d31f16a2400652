// Binding on the shipped panel files and on small panels built for one rule:
// the tables, the callbacks, the hand-over to other modules, the limits.
#include <map>
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace hlc::engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Does nothing and returns 0. It has the six-argument shape the binding expects, and it serves
// both as the writeCtrlHd hand-over and as the page owner's close function, so binding a page
// calls nothing with side effects.
int pageCloseForTests(int, int, int, void*, int, int) {
    return 0;
}

// Collects what binding hands to other modules. calls keeps text entries in the order they arrive.
// plotNames is keyed by plot number, so a later name for the same plot replaces an earlier one.
struct HandOverLog {
    std::vector<std::string> calls;
    std::map<int, std::string> plotNames;
};

class Binding : public EngineTest {
protected:
    // Runs after the base fixture has reset the hand-over. It installs lambdas that turn each
    // hand-over call into a text entry, so tests can compare the whole sequence with ElementsAre
    // or Contains.
    void SetUp() override {
        EngineTest::SetUp();
        // The lambdas keep a pointer to this fixture's log. EngineTest::TearDown resets the
        // hand-over, so nothing calls them after the fixture is gone.
        HandOverLog* log = &handOverLog;
        ModuleHandOver ho;
        // Gives "log NAME", with " without time" appended when the last flag is set.
        ho.logColumns = [log](int, int, const std::string& name, bool withoutTime) {
            log->calls.push_back("log " + name + (withoutTime ? " without time" : ""));
        };
        // Gives, for example, "graph GRAPHUI_0_1 window -1 50x50": the name, "window" or "plain",
        // the plot number and the width by height.
        ho.graphAt = [log](int, int, int plot, int w, int h, const std::string& name, bool window) {
            log->calls.push_back("graph " + name + (window ? " window " : " plain ") +
                                 std::to_string(plot) + " " + std::to_string(w) + "x" +
                                 std::to_string(h));
        };
        // Plot names go to the map rather than to calls, so the order of calls stays free of them.
        ho.plotName = [log](int plot, const std::string& name) { log->plotNames[plot] = name; };
        // The strobed control is logged by its constant name, for example "strobe NSTROB".
        ho.strobe = [log](PanelWork*, int panel, int control) {
            log->calls.push_back("strobe " + constantName(panel, control));
        };
        ho.scanControl = [log](int, int, const std::string& name) {
            log->calls.push_back("scan " + name);
        };
        ho.writeCtrlHd = &pageCloseForTests;
        setModuleHandOver(ho);
    }
    HandOverLog handOverLog;
};

// ------------------------------------------------------------ shipped panels

TEST_F(Binding, MainPanelZqdrvTables) {
    const int panel = load("ZQDRV-4X-USB.uir");
    MainWork.main.panel = panel;
    // Binding as the main panel passes no page owner, and for this panel the result is 0.
    EXPECT_EQ(MainWorking_InitAllControls(&MainWork.main, panel, nullptr), 0);
    // Each group line gives element:type:control. Each output line gives letter, type, index, mode
    // and option. D_S_OUT has no index suffix and appears with index=-1, while D_S_OUT_0 has index
    // 0.
    EXPECT_THAT(describeTables(MainWork.main),
                ElementsAre("group Z flags=1 wait=0 0:D:Z_D_INQ",
                            "group G flags=1 wait=0 0:D:G_D_INQ_0 1:D:G_D_INQ_1",
                            "group Y flags=8 wait=0 0:S:Y_S_INL",
                            "output Y D index=0 mode=0 option=0x0 Y_D_OUT_0",
                            "output D S index=0 mode=0 option=0x0 D_S_OUT_0",
                            "output D S index=-1 mode=0 option=0x0 D_S_OUT",
                            "output D D index=1 mode=0 option=0x0 D_D_OUT_1"));
    // Binding this panel also sets the status poll period and the LED reference control from its
    // contents.
    EXPECT_EQ(MainWork.statusPollPeriod.load(), 1000);
    EXPECT_EQ(MainWork.ledReferenceControl, ctrl(panel, "LED_LEFTPIX"));
    EXPECT_EQ(MainWorking_JustBound(&MainWork), &MainWork.main);
    // allIn is 1 here because this panel has no 2_ALL switch; the QK_LED test shows the opposite
    // case.
    EXPECT_EQ(MainWork.allIn.load(), 1);
    // "none" means the control has no callback after binding, as with outputs, TIME and the LED.
    const std::map<std::string, std::string> callbacks = {
        {"Z_D_INQ", "SetSend"}, {"G_D_INQ_0", "SetSend"},   {"G_D_INQ_1", "SetSend"},
        {"Y_S_INL", "AllIN"},   {"RESIZE_V_920", "Resize"}, {"Y_D_OUT_0", "none"},
        {"D_S_OUT", "none"},    {"TIME", "none"},           {"LED_LEFTPIX", "none"},
    };
    for (const auto& [name, cb] : callbacks)
        EXPECT_EQ(callbackOf(panel, ctrl(panel, name)), cb) << name;
    // Exactly these two hand-overs happen, in this order: the log file control, then the graph as
    // a window with plot -1.
    EXPECT_THAT(handOverLog.calls,
                ElementsAre("log LGFILD_1_2_0", "graph GRAPHUI_0_1 window -1 50x50"));
    // The plot names must be the labels of the D outputs with index 0 and 1. D_S_OUT, whose index
    // is -1, names no plot.
    std::string label0, label1;
    ui::GetCtrlAttribute(panel, ctrl(panel, "D_S_OUT_0"), ui::Attr::Label, label0);
    ui::GetCtrlAttribute(panel, ctrl(panel, "D_D_OUT_1"), ui::Attr::Label, label1);
    EXPECT_EQ(handOverLog.plotNames, (std::map<int, std::string>{{0, label0}, {1, label1}}));
}

TEST_F(Binding, ShippedPanelTables) {
    // page chooses MainWork.page and passes an owner; otherwise MainWork.main is used with no
    // owner. flags is the value InitAllControls must return. Callback "other" is one missing from
    // callbackOf's known list, such as the ExitCallBak that EngineTest registers.
    struct Case {
        const char* file;
        bool page;
        int flags;
        std::vector<std::string> tables;
        std::map<std::string, std::string> callbacks;
    };
    // In "1:D:Q_D_IN0_1/2_Q_D_IN0_1" the part after "/" is the element's enable control. "*10" is
    // a scale other than 1. An inquiry line adds its period, and marker= shows the output's marker
    // text.
    const std::vector<Case> cases = {
        {"PulserFramesTriger.uir",
         false,
         1,
         {"group Q flags=1 wait=0 0:F:Q_F_IN0_0 1:D:Q_D_IN0_1/2_Q_D_IN0_1 "
          "2:D:Q_D_IN0_2/2_Q_D_IN0_2 4:D:Q_D_IN0_4"},
         {{"Q_D_IN0_1", "AllIN"},
          {"2_Q_D_IN0_1", "AllIN"},
          {"4_Q", "SetSend"},
          {"9_STOPCOMAND", "ControNmPointer"},
          {"B_OTC_2", "Call_BChangeAttr"},
          {"MAP1_B_OTC_2", "none"},
          {"STOPCOMAND", "none"}}},
        {"QuickPulser.uir",
         false,
         1,
         {"group O flags=1 wait=0 0:F:O_F_IN0_0*10 1:D:O_D_IN0_1 2:D:O_D_IN0_2 3:D:O_D_IN0_3 "
          "4:D:O_D_IN0_4 5:F:O_F_IN0_5*10 6:D:O_D_IN0_6"},
         {{"O_F_IN0_0", "AllIN"},
          {"5_O_F_IN0_0", "Mapping"},
          {"5_O_F_IN0_1", "Mapping"},
          {"4_O", "SetSend"},
          {"9_STOPCOMAND", "ControNmPointer"}}},
        {"QK_LED.uir",
         false,
         0,
         {"group I flags=0 wait=1 0:D:I_D_INR_0/1_I_D_INR_0 1:D:I_D_INR_1/1_I_D_INR_1 "
          "2:D:I_D_INR_2/1_I_D_INR_2"},
         {{"I_D_INR_0", "AllIN"}, {"1_I_D_INR_2", "AllIN"}, {"2_ALL", "AllIN"}}},
        {"HardwareInfo.uir",
         true,
         0,
         {"output V S index=1 mode=1 option=0x0 V_S_OUO_1",
          "output V S index=3 mode=1 option=0x0 V_S_OUO_3",
          "output S S index=1 mode=2 option=0x0 S_S_OU1_1",
          "output V S index=2 mode=1 option=0x40 V_S_OUO_2",
          "output V S index=0 mode=0 option=0x68 V$S_OUT_CXB$_R0 marker=\"XB,\"",
          "output V D index=5 mode=1 option=0x0 V_D_OUO_5",
          "output C D index=1 mode=2 option=0x0 C_D_OU1_1",
          "output Y S index=0 mode=0 option=0x18 Y$S_C1_M0 marker=\"1\"",
          "output d S index=0 mode=0 option=0x28 d$S_C101$0$0$_R0 marker=\"101,0,0,\"",
          "output d D index=0 mode=0 option=0x28 d$D_C101$0$2$_R0 marker=\"101,0,2,\"",
          "output Y D index=2 mode=0 option=0x28 Y$D_C1_R2 marker=\"1\""},
         {{"EXIT_PAGE", "other"}, {"WRITE_CTRL_HD", "other"}, {"V_S_OUO_1", "none"}}},
        {"ScanFile.uir",
         true,
         1,
         {"group S flags=1 wait=0 0:D:S_D_INQ", "group X flags=1 wait=0 0:D:X_D_INQ",
          "group E flags=1 wait=0 0:D:E_D_INQ_0 1:D:E_D_INQ_1 2:D:E_D_INQ_2 3:D:E_D_INQ_3",
          "group Z flags=1 wait=0 0:D:Z_D_INQ",
          "inquiry R flags=0 wait=0 period=1000 0:D:R_D_AL1/1_R_D_AL1*0",
          "output R D index=0 mode=0 option=0x0 R_D_OUT_0"},
         {{"S_D_INQ", "SetSend"},
          {"E_D_INQ_3", "SetSend"},
          {"1_R_D_AL1", "none"},
          {"R_D_AL1", "none"},
          {"5_SCN_SCN", "Mapping"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Clears the binding records between cases, so one panel's tables cannot appear in the
        // next case.
        MainWorking_INIT_POINTERS();
        const int panel = load(c.file);
        // After a page is bound, the owner's exitControl must hold the page's EXIT_PAGE control.
        PageOwner owner{&pageCloseForTests, 0};
        PanelWork* record = c.page ? &MainWork.page : &MainWork.main;
        record->panel = panel;
        EXPECT_EQ(MainWorking_InitAllControls(record, panel, c.page ? &owner : nullptr), c.flags);
        EXPECT_THAT(describeTables(*record), ElementsAreArray(c.tables));
        for (const auto& [name, cb] : c.callbacks)
            EXPECT_EQ(callbackOf(panel, ctrl(panel, name)), cb) << name;
        if (c.page) {
            EXPECT_EQ(owner.exitControl, ctrl(panel, "EXIT_PAGE"));
        }
        // Each case loads its panel fresh, so the panel is discarded before the next file.
        ui::DiscardPanel(panel);
    }
    // Strobe and scan hand-overs come from some of the files, so they are checked over the whole
    // run with Contains rather than in order.
    EXPECT_THAT(handOverLog.calls, ::testing::Contains("strobe NSTROB"));
    EXPECT_THAT(handOverLog.calls, ::testing::Contains("scan SCN_SIZEX"));
}

// A control named 2_ALL becomes the allIn switch, and binding leaves allIn at 0 for this panel.
TEST_F(Binding, MasterSwitchPausesCommunication) {
    const int panel = load("QK_LED.uir");
    MainWork.main.panel = panel;
    MainWorking_InitAllControls(&MainWork.main, panel, nullptr);
    EXPECT_EQ(MainWork.allIn.load(), 0);
    EXPECT_EQ(MainWork.allInSwitch, ctrl(panel, "2_ALL"));
}

TEST_F(Binding, BindingTwiceGivesSameTablesAndKeepsRequests) {
    const int panel = load("ScanFile.uir");
    MainWork.main.panel = panel;
    MainWorking_InitAllControls(&MainWork.main, panel, nullptr);
    const auto first = describeTables(MainWork.main);
    // Queues one request for group E; a return of 1 means it was accepted.
    ASSERT_EQ(MainWorking_AddToBuf(&MainWork.main, "E_D_INQ_0", 0), 1);
    // Puts into the raw queue a control that no table uses, so a rebind that cleared or rebuilt
    // the queue would show up.
    MainWork.main.rawQueue[0] = ctrl(panel, "TEXTMSG");
    // The second binding must produce the same tables and keep the pending 'E', the raw queue
    // entry and the changed flag.
    MainWorking_InitAllControls(&MainWork.main, panel, nullptr);
    EXPECT_EQ(describeTables(MainWork.main), first);
    EXPECT_EQ(MainWork.main.pending[0], 'E');
    EXPECT_EQ(MainWork.main.rawQueue[0], ctrl(panel, "TEXTMSG"));
    EXPECT_EQ(MainWork.main.changed.load(), 1);
}

}  // namespace
}  // namespace hlc::engine::testing
