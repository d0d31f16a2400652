// Reply handling line by line, as the reply thread does it: output rules,
// the fixed letters, scripts, the identification test.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace hlc::engine::testing {
namespace {

using ::testing::ElementsAre;
using K = ui::CtrlKind;
using T = ui::DataType;

class Replies : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MainWork.identified.store(1);
    }
    void reply(const std::string& line) { MainWorking_HandleReplyLine(&MainWork, line.c_str()); }
    std::string text(int panel, const std::string& name) {
        std::string t;
        ui::GetCtrlVal(panel, ctrl(panel, name), t);
        return t;
    }
    double number(int panel, const std::string& name) {
        double v = 0;
        ui::GetCtrlVal(panel, ctrl(panel, name), v);
        return v;
    }
    std::string label(int panel, const std::string& name) {
        std::string t;
        ui::GetCtrlAttribute(panel, ctrl(panel, name), ui::Attr::Label, t);
        return t;
    }
    int bindPage(int page) {
        PageOwner owner;
        MainWorking_InitOtherPanel(&MainWork, &owner, page);
        return page;
    }
};

TEST_F(Replies, PlainFieldsOfAStatusLine) {
    const int panel = load("ZQDRV-4X-USB.uir");
    bindMain(panel);
    reply("Dabcde,  345");
    EXPECT_EQ(text(panel, "D_S_OUT"), "Dabcde,  345");
    EXPECT_EQ(text(panel, "D_S_OUT_0"), "abcde");
    EXPECT_EQ(number(panel, "D_D_OUT_1"), 345);
    // A short line leaves fields past its end empty; text gives 0.
    reply("Dxy");
    EXPECT_EQ(text(panel, "D_S_OUT_0"), "xy");
    EXPECT_EQ(number(panel, "D_D_OUT_1"), 0);
}

TEST_F(Replies, KeyedOffsetAndMarkedRules) {
    setConfig("PRODUCT_NAME", "5", "Five Channel Driver");
    bindMain(build({}));
    const int page = bindPage(load("HardwareInfo.uir"));
    struct Case {
        const char* line;
        const char* control;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"V15", "V_S_OUO_1", "Five Channel Driver"},  // product name by number
        {"V3,abc", "V_S_OUO_3", "abc"},               // "," after the key
        {"V5 7", "V_D_OUO_5", "7"},                   // numeric of range 0..12
        {"S9hello", "S_S_OU1_1", "9hello"},           // offset 1: from character 1
        {"C9", "C_D_OU1_1", "9"},
        {"VXB,tail", "V$S_OUT_CXB$_R0", "tail\r\n"},  // marker "XB," then R0; text box
        {"Y1aaaaaaaaaabbbbbbbbbbcccccc,z", "Y$S_C1_M0", "aaaaaaaaaabbbbbbbbb"},  // cut to 19
        {"d101,0,0,77", "d$S_C101$0$0$_R0", "77"},
        {"Y1ab345", "Y$D_C1_R2", "345"},  // R2: from two characters after the marker
    };
    for (const Case& c : cases) {
        reply(c.line);
        int kind = 0;
        ui::GetCtrlAttribute(page, ctrl(page, c.control), ui::Attr::DataType, kind);
        if (static_cast<T>(kind) == T::String)
            EXPECT_EQ(text(page, c.control), c.shown) << c.line;
        else
            EXPECT_EQ(number(page, c.control), std::stod(c.shown)) << c.line;
    }
    EXPECT_EQ(MainWork.productNumber.load(), 5);
    // A key of 10 or more never matches; the wrong key changes nothing.
    reply("V2zzz");
    EXPECT_EQ(text(page, "V_S_OUO_3"), "abc");
}

TEST_F(Replies, KeyedIndexOfTenNeverMatches) {
    const int panel = build({{"K_S_OUO_10", K::String, T::String, 0, "before"}});
    bindMain(panel);
    reply("K10x");
    reply("K1x");
    EXPECT_EQ(text(panel, "K_S_OUO_10"), "before");
}

TEST_F(Replies, HardwareFlagAndProductNumberOnlyFromNumbers) {
    bindMain(build({}));
    reply("V3x");
    EXPECT_EQ(MainWork.hardwareFlag.load(), -1);
    reply("V1abc");
    EXPECT_EQ(MainWork.productNumber.load(), -1);
    reply("V31");
    EXPECT_EQ(MainWork.hardwareFlag.load(), 1);
    reply("V17");
    EXPECT_EQ(MainWork.productNumber.load(), 7);
    reply("V18");  // set once
    EXPECT_EQ(MainWork.productNumber.load(), 7);
}

TEST_F(Replies, ChannelLabelsFromSLines) {
    const int panel = build({{"P_F_IN0_0", K::Numeric, T::Float, 0, "", 100},
                             {"P_F_IN0_1", K::Numeric, T::Float, 0, "", 100},
                             {"S_S_OUT", K::String, T::String}});
    bindMain(panel);
    openPort();
    ASSERT_GT(PortWork_Write(&PortWork, "S:0", 0), 0);  // the names are asked for
    reply("SRed,Green");
    EXPECT_EQ(label(panel, "P_F_IN0_0"), "Red");
    EXPECT_EQ(label(panel, "P_F_IN0_1"), "Green");
    EXPECT_EQ(text(panel, "S_S_OUT"), "");  // labels only
    // With a page bound the page's "S" entries get the line; labels stay.
    const int page = bindPage(build({{"S_S_OU1_1", K::String, T::String}}));
    reply("SBlue,Amber");
    EXPECT_EQ(label(panel, "P_F_IN0_0"), "Red");
    EXPECT_EQ(text(page, "S_S_OU1_1"), "Blue,Amber");
    EXPECT_EQ(text(panel, "S_S_OUT"), "");
}

// Which "S" answer names the channels, by the "S" lines written before it
// (to a port, as the engine and the pages write them).
TEST_F(Replies, OnlyTheAnswerToANamingInquiryNamesTheChannels) {
    const int panel = build({{"P_F_IN0_0", K::Numeric, T::Float, 0, "", 100},
                             {"P_F_IN0_1", K::Numeric, T::Float, 0, "", 100}});
    bindMain(panel);
    openPort();
    struct Case {
        std::vector<const char*> sent;
        bool named;
    };
    const Case cases[] = {
        {{}, false},                  // nothing asked
        {{"S:0"}, true},              // after the LED build, after a rename
        {{"S:1,Blue", "S:0"}, true},  // a rename
        {{"S:1,Blue"}, true},
        {{"S:2"}, false},         // wavelengths (hardware pages)
        {{"S:-1"}, false},        // the scan page's gain
        {{"S:3"}, false},         // the scan page's gain group
        {{"S:1"}, false},         // gain 1, no names
        {{"S:0", "S:2"}, false},  // the last one counts
        {{"S:2", "S:0"}, true},
        {{"S:0", "V:1", "D\r\n"}, true},  // other letters change nothing
        {{"S:2", "V:0"}, false},
        {{"S:0\r\n"}, true},  // with its own line end
    };
    for (const Case& c : cases) {
        std::string what;
        for (const char* line : c.sent) what += std::string(line) + " ";
        SCOPED_TRACE(what);
        MainWork.labelInquiry.store(LabelInquiry::None);
        for (const char* name : {"P_F_IN0_0", "P_F_IN0_1"})
            ui::SetCtrlAttribute(panel, ctrl(panel, name), ui::Attr::Label, std::string("LED"));
        for (const char* line : c.sent) ASSERT_GT(PortWork_Write(&PortWork, line, 0), 0);
        reply("S450,530");
        EXPECT_EQ(label(panel, "P_F_IN0_0"), c.named ? "450" : "LED");
        EXPECT_EQ(label(panel, "P_F_IN0_1"), c.named ? "530" : "LED");
    }
}

// A naming inquiry of an earlier connection is not answered on a new one.
TEST_F(Replies, ANewConnectionOwesNoNames) {
    const int panel = build({{"P_F_IN0_0", K::Numeric, T::Float, 0, "", 100}});
    openPort();
    MainWorking_InitAllControlsBegin(&MainWork.main, panel);
    ASSERT_GT(PortWork_Write(&PortWork, "S:0", 0), 0);
    reply("SRed");
    EXPECT_EQ(label(panel, "P_F_IN0_0"), "Red");
    MainWorking_InitAllControlsBegin(&MainWork.main, panel);
    reply("SGreen");
    EXPECT_EQ(label(panel, "P_F_IN0_0"), "Red");
}

TEST_F(Replies, ErrorLinesGoToTheErrorListOnly) {
    const int panel = build({{"Z_S_OUT", K::String, T::String}});
    bindMain(panel);
    reply("Zover temperature");
    reply("Zfan");
    EXPECT_EQ(hooks.read([](link::testing::HookLog& l) { return l.errors; }),
              (std::vector<std::string>{"over temperature", "fan"}));
    EXPECT_EQ(text(panel, "Z_S_OUT"), "");
}

TEST_F(Replies, DebugTextIsStampedAndMayKeepItsView) {
    const int panel = build({{"3_S_OUT", K::TextBox, T::String}, {"5O_3", K::Numeric, T::Int, 1}});
    bindMain(panel);
    MainWork.startTime = hlc::platform::clock::now();
    for (int i = 0; i < 30; ++i) reply("Hline" + std::to_string(i));
    const std::string all = text(panel, "3_S_OUT");
    EXPECT_NE(all.find("  ,    Hline0"), std::string::npos);
    EXPECT_NE(all.find("  ,    Hline29"), std::string::npos);
    EXPECT_EQ(all.front(), '\n');
    int first = -1;
    ui::GetCtrlAttribute(panel, ctrl(panel, "3_S_OUT"), ui::Attr::FirstVisibleLine, first);
    EXPECT_EQ(first, 0);  // "Stop Autoscroll": the view stays where it was
}

TEST_F(Replies, ScriptLinesAndFeedItems) {
    const int panel = load("ZQDRV-4X-USB.uir");
    bindMain(panel);
    // "ON=G;OTM=32G_D_INQ_1;": every "G" line feeds G_D_INQ_1 from character 3.
    // The gain ring's items are valued 1 to 6.
    reply("G:13");
    EXPECT_EQ(number(panel, "G_D_INQ_1"), 3);
    // A "B" line drives the slot's script (slot 2 of this panel has no entry:
    // nothing happens, nothing breaks).
    reply("B21");
    EXPECT_EQ(number(panel, "G_D_INQ_1"), 3);
    reply("G:15");
    EXPECT_EQ(number(panel, "G_D_INQ_1"), 5);
}

// Whether the engine lock is free, asked from another thread (the lock is
// recursive: the thread that holds it would get it again).
bool engineLockFreeElsewhere() {
    bool got = false;
    std::thread t([&] {
        got = engineLock().try_lock();
        if (got) engineLock().unlock();
    });
    t.join();
    return got;
}

std::atomic<int> probeCommits{0};
std::atomic<int> probeLockFree{0};
int lockProbe(int, int, int event, void*, int, int) {
    if (event != ui::EVENT_COMMIT) return 0;
    ++probeCommits;
    if (engineLockFreeElsewhere()) ++probeLockFree;
    return 0;
}

// Issue 13, fault 16: the reply dispatch held the engine lock while the
// scripts a line drives ran their simulated commits, and so across control
// callbacks and, in quick mode, port writes. Controls are set under the
// lock; scripts, callbacks and writes run after it is released.
TEST_F(Replies, ScriptsALineDrivesRunWithTheEngineLockFree) {
    struct Case {
        const char* what;
        const char* script;
        const char* line;
    } cases[] = {
        {"slot entry of a B line", "ON=PROBE;VA1=;", "B01"},
        {"every-reply entry", "xR;ALL=PROBE1;", "R01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWorking_INIT_POINTERS();
        MainWork.identified.store(1);
        const int panel = build(
            {{"PROBE", K::Switch, T::Int, 0}, {"B_OUD_0", K::String, T::String, 0, c.script}});
        bindMain(panel);
        ui::InstallCtrlCallback(panel, ctrl(panel, "PROBE"), &lockProbe, nullptr);
        probeCommits = 0;
        probeLockFree = 0;
        reply(c.line);
        EXPECT_EQ(probeCommits.load(), 1);
        EXPECT_EQ(probeLockFree.load(), 1);
    }
    // Quick mode: the commit the script simulates writes its group at once,
    // from the thread that handles the line, with the lock free.
    openPort();
    MainWorking_INIT_POINTERS();
    MainWork.identified.store(1);
    const int panel = build({{"Q_D_IN0_0", K::Numeric, T::Int, 5},
                             {"4_Q", K::Switch, T::Int, 0},
                             {"B_OUD_0", K::String, T::String, 0, "ON=4_Q;VA1=;"}});
    bindMain(panel);
    std::atomic<int> passes{0};
    std::atomic<int> passesLockFree{0};
    installModuleHandOver([&](ModuleHandOver& h) {
        h.afterSendPass = [&](const SentLine*, int) {
            ++passes;
            if (engineLockFreeElsewhere()) ++passesLockFree;
        };
    });
    WritePortCritical.inUse.store(1);
    reply("B01");
    WritePortCritical.inUse.store(0);
    EXPECT_THAT(written(1), ElementsAre("Q:5\n"));
    EXPECT_EQ(passes.load(), 1);
    EXPECT_EQ(passesLockFree.load(), 1);
    resetModuleHandOver();
}

TEST_F(Replies, NothingIsHandledWhilePaused) {
    const int panel = build({{"D_S_OUT", K::String, T::String}});
    bindMain(panel);
    MainWork.allIn.store(0);
    reply("Dxyz");
    EXPECT_EQ(text(panel, "D_S_OUT"), "");
}

TEST_F(Replies, PowerReadingsForProductsFiveAndSix) {
    struct Case {
        int product;
        int channels;
        std::vector<std::string> controls;
        std::string line;
        std::vector<double> shown;
    };
    const std::vector<Case> cases = {
        {5, 0, {"P_F_INW_0", "P_F_INW_1"}, "H12.5,7", {12.5, 7}},
        // One channel: both readings of product 5 land on "P_F_INW"; the
        // second field is the one that stays.
        {5, 1, {"P_F_INW"}, "H40,9", {9}},
        {6, 0, {"P_F_INW_0"}, "H1023", {100.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        MainWorking_INIT_POINTERS();
        MainWork.identified.store(1);
        std::vector<CtrlSpec> specs;
        for (const auto& name : c.controls) specs.push_back({name, K::Numeric, T::Float});
        const int panel = build(specs);
        bindMain(panel);
        MainWork.channelCount.store(c.channels);
        reply("V31");
        reply("V1" + std::to_string(c.product));
        ASSERT_EQ(MainWork.main.inquiryCount, 1);
        EXPECT_EQ(MainWork.main.inquiries[0].letter, 'H');
        EXPECT_EQ(MainWork.main.inquiries[0].period, 1000);
        EXPECT_EQ(MainWork.main.inquiries[0].enable[0], kEnableAlways);
        reply(c.line);
        for (std::size_t i = 0; i < c.controls.size(); ++i)
            EXPECT_NEAR(number(panel, c.controls[i]), c.shown[i], 1e-3) << c.controls[i];
    }
}

TEST_F(Replies, IdentificationTest) {
    openPort();
    MainWork.identified.store(0);
    MainWork.exposure = 5;
    struct Case {
        const char* line;
        int identified;
        int channels;
    };
    for (const Case& c :
         {Case{"Xnoise", 0, 0}, Case{"N_A_4_x", 1, 4}, Case{"Vabc", 1, -1}, Case{"D__12", 1, 12}}) {
        MainWork.identified.store(0);
        MainWork.channelCount.store(0);
        reply(c.line);
        EXPECT_EQ(MainWork.identified.load(), c.identified) << c.line;
        EXPECT_EQ(MainWork.channelCount.load(), c.channels) << c.line;
    }
    // Each identification asks for the exposure.
    EXPECT_THAT(written(3), ElementsAre("E:15\n", "E:15\n", "E:15\n"));
}

TEST_F(Replies, ValueAsText) {
    const int panel = build({{"I", K::Numeric, T::Int, 42},
                             {"F", K::Numeric, T::Float, 2.5},
                             {"S", K::String, T::String, 0, "hello"}});
    struct Case {
        const char* name;
        int attribute;
        const char* text;
    };
    for (const Case& c : {Case{"I", kAttributeValue, "42"}, Case{"F", kAttributeValue, "2.50"},
                          Case{"S", kAttributeValue, "hello"},
                          Case{"S", static_cast<int>(ui::Attr::ConstantName), "S"}}) {
        char buf[64];
        int size = sizeof buf;
        EXPECT_EQ(
            MainWorking_GetAtrrValeAsChar(panel, ctrl(panel, c.name), c.attribute, buf, &size), 1);
        EXPECT_STREQ(buf, c.text);
        size = 2;
        EXPECT_EQ(
            MainWorking_GetAtrrValeAsChar(panel, ctrl(panel, c.name), c.attribute, buf, &size), 0);
        EXPECT_GE(size, static_cast<int>(std::string(c.text).size()) + 1);
    }
}

}  // namespace
}  // namespace hlc::engine::testing
