// The LED columns on a panel in the model: names, places, keys, texts and the
// slot-5 script for the channel counts that matter, and the builds that must
// not happen.
#include "leds/dinamic_ui.h"

#include <string>
#include <vector>

#include "leds/strobe.h"
#include "tests/engine/engine_test_support.h"

namespace hlc::leds::testing {
namespace {

using engine::testing::EngineTest;
namespace ui = hlc::ui;

class DinamicUiTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        DinamicControl_INIT_POINTERS(nullptr);
    }
    // A main panel with its reference area.
    int panelWithReference(int left, int top, int width) {
        const int panel = ui::NewPanel(0, "leds", 0, 0, 600, 1000);
        const int ref = ui::NewCtrl(panel, ui::CtrlKind::TextMessage, "", top, left);
        ui::SetCtrlAttribute(panel, ref, ui::Attr::ConstantName, std::string("LED_LEFTPIX"));
        ui::SetCtrlAttribute(panel, ref, ui::Attr::Width, width);
        MainWork.ledReferenceControl = ref;
        return panel;
    }
    int attr(int panel, const std::string& name, ui::Attr a) {
        int v = 0;
        EXPECT_GE(ui::GetCtrlAttribute(panel, ctrl(panel, name), a, v), 0) << name;
        return v;
    }
    std::string text(int panel, const std::string& name, ui::Attr a) {
        std::string v;
        ui::GetCtrlAttribute(panel, ctrl(panel, name), a, v);
        return v;
    }
};

TEST_F(DinamicUiTest, ColumnsForTheChannelCountsThatMatter) {
    struct Case {
        int channels;
        int refWidth;
        int firstLeft;  // the first slider
        std::string script;
    } cases[] = {
        // (n + n/2) x 100 = 100 < 888: centred, plus 39 for a single channel.
        {1, 888, 16 + (888 - 100) / 2 + 39, "ON=1_P_F_INW;;VA1="},
        {4, 888, 16 + (888 - 600) / 2, "ON=1_P_F_INW_0;1_P_F_INW_1;1_P_F_INW_2;1_P_F_INW_3;;VA1="},
        // Narrower than the columns need: they start at L + 39 and run past it.
        {4, 500, 16 + 39, "ON=1_P_F_INW_0;1_P_F_INW_1;1_P_F_INW_2;1_P_F_INW_3;;VA1="},
        {12, 888, 16 + 39, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        ui::resetModel();
        DinamicControl_INIT_POINTERS(nullptr);
        const int panel = panelWithReference(16, 128, c.refWidth);
        ASSERT_EQ(DinamicControl_AddGroupLeds(nullptr, panel, c.channels), 1);
        EXPECT_EQ(DinamicUI.count, DinamicControl_EntriesFor(c.channels));
        const bool one = c.channels == 1;
        for (int j = 0; j < c.channels; ++j) {
            const std::string suffix = one ? "" : "_" + std::to_string(j);
            const std::string slider = "P_F_INW" + suffix, button = "1_P_F_INW" + suffix;
            EXPECT_EQ(attr(panel, slider, ui::Attr::Left), c.firstLeft + 113 * j);
            EXPECT_EQ(attr(panel, slider, ui::Attr::Top), 128);
            EXPECT_EQ(attr(panel, slider, ui::Attr::Height), 300);
            EXPECT_EQ(text(panel, slider, ui::Attr::Label), one ? "Power" : "Power" + suffix);
            double max = 0;
            ui::GetCtrlAttribute(panel, ctrl(panel, slider), ui::Attr::MaxValue, max);
            EXPECT_EQ(max, 100.0);
            EXPECT_EQ(attr(panel, slider, ui::Attr::FillColor), 0xFF0000);
            // Each button sits under its slider: pitch 113 for both rows.
            EXPECT_EQ(attr(panel, button, ui::Attr::Left), c.firstLeft - 35 + 113 * j);
            EXPECT_EQ(attr(panel, button, ui::Attr::Top), 128 + 345);
            EXPECT_EQ(attr(panel, button, ui::Attr::OnColor), 0x64FF00);
            EXPECT_EQ(attr(panel, button, ui::Attr::OffColor), 0xBFBFBF);
            EXPECT_EQ(attr(panel, button, ui::Attr::LabelVisible), 0);
        }
        // "On All"/"Off All" only with two channels or more.
        EXPECT_EQ(ui::ctrlFromName(panel, "B_OTH_5_1") > 0, !one);
        EXPECT_EQ(ui::ctrlFromName(panel, "B_OTH_5_0") > 0, !one);
        const int script = ctrl(panel, "B_OUD_5");
        EXPECT_EQ(attr(panel, "B_OUD_5", ui::Attr::Visible), 0);
        if (!c.script.empty()) {
            EXPECT_EQ(ui::valueText(panel, script), c.script);
        }
    }
}

TEST_F(DinamicUiTest, ShortcutKeysAndTextsRunFromF1ToF11ThenCtrlLetters) {
    const int panel = panelWithReference(16, 128, 888);
    ASSERT_EQ(DinamicControl_AddGroupLeds(nullptr, panel, 13), 1);
    struct Case {
        int channel, key;
        const char* caption;
    } cases[] = {
        {0, ui::fKey(1), "On / Off (F1)"},
        {10, ui::fKey(11), "On / Off (F11)"},
        {11, ui::VAL_MENUKEY_MODIFIER | 'A', "On/Off(CtrlA)"},
        {12, ui::VAL_MENUKEY_MODIFIER | 'B', "On/Off(CtrlB)"},
    };
    for (const auto& c : cases) {
        const std::string name = "1_P_F_INW_" + std::to_string(c.channel);
        EXPECT_EQ(attr(panel, name, ui::Attr::ShortcutKey), c.key) << name;
        EXPECT_EQ(text(panel, name, ui::Attr::OnText), c.caption);
        EXPECT_EQ(text(panel, name, ui::Attr::OffText), c.caption);
    }
    // The key operates the button as a click would.
    ui::userKey(panel, 0, ui::VAL_MENUKEY_MODIFIER | 'A');
    EXPECT_EQ(ui::valueText(panel, ctrl(panel, "1_P_F_INW_11")), "1");
}

TEST_F(DinamicUiTest, OnAllMovesRightOfAControlStandingInItsPlace) {
    const int panel = panelWithReference(16, 128, 888);
    // The last button of 4 centred channels stands at 160 - 35 + 3 x 113.
    const int x = 160 - 35 + 3 * 113;
    const int blocker = ui::NewCtrl(panel, ui::CtrlKind::CommandButton, "busy", 128 + 390, x + 20);
    ui::SetCtrlAttribute(panel, blocker, ui::Attr::Width, 60);
    ASSERT_EQ(DinamicControl_AddGroupLeds(nullptr, panel, 4), 1);
    EXPECT_EQ(attr(panel, "B_OTH_5_1", ui::Attr::Left), x + 20 + 60 + 10);
    EXPECT_EQ(attr(panel, "B_OTH_5_0", ui::Attr::Left), x + 20 + 60 + 10);
    EXPECT_EQ(attr(panel, "B_OTH_5_1", ui::Attr::Top), 128 + 385);
    EXPECT_EQ(attr(panel, "B_OTH_5_0", ui::Attr::Top), 128 + 423);
    EXPECT_EQ(text(panel, "B_OTH_5_1", ui::Attr::Label), "On All");
}

TEST_F(DinamicUiTest, TheGraphsPlaceholderBesideTheColumnsIsNoObstacleToOnAll) {
    // The chart's placeholder stands right of four columns; a fifth column's
    // button reaches into it. The graph moves right of "On All" afterwards,
    // so "On All" stays under the last column instead of jumping past it.
    const int panel = panelWithReference(8, 160, 400);
    const int chart = ui::NewCtrl(panel, ui::CtrlKind::Decoration, "", 8, 440);
    ui::SetCtrlAttribute(panel, chart, ui::Attr::Width, 904);
    ui::SetCtrlAttribute(panel, chart, ui::Attr::Height, 720);
    const int blocker = ui::NewCtrl(panel, ui::CtrlKind::CommandButton, "busy", 800, 900);
    int movedRightOf = -1;
    engine::installModuleHandOver([&](engine::ModuleHandOver& h) {
        h.graphPlaceholder = [&](int p) { return p == panel ? chart : 0; };
        h.moveParentCtrl = [&](int, int x) { movedRightOf = x; };
    });
    struct Case {
        int channels;
        int onAllLeft;
    } cases[] = {
        // S = 8 + 39; the last button at S - 35 + (n - 1) x 113.
        {5, 12 + 4 * 113},
        {8, 12 + 7 * 113},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        DinamicControl_FreeAll(nullptr, panel);
        ASSERT_EQ(DinamicControl_AddGroupLeds(nullptr, panel, c.channels), 1);
        EXPECT_EQ(attr(panel, "B_OTH_5_1", ui::Attr::Left), c.onAllLeft);
        EXPECT_EQ(attr(panel, "B_OTH_5_0", ui::Attr::Left), c.onAllLeft);
        EXPECT_EQ(movedRightOf, c.onAllLeft + 78);
    }
    // Any other control standing there still pushes the buttons aside.
    DinamicControl_FreeAll(nullptr, panel);
    ui::SetCtrlAttribute(panel, blocker, ui::Attr::Top, 160 + 390);
    ui::SetCtrlAttribute(panel, blocker, ui::Attr::Left, 12 + 4 * 113 + 20);
    ui::SetCtrlAttribute(panel, blocker, ui::Attr::Width, 60);
    ASSERT_EQ(DinamicControl_AddGroupLeds(nullptr, panel, 5), 1);
    EXPECT_EQ(attr(panel, "B_OTH_5_1", ui::Attr::Left), 12 + 4 * 113 + 20 + 60 + 10);
}

TEST_F(DinamicUiTest, BuildsThatMakeNothing) {
    // No reference control: nothing, silently.
    {
        const int panel = ui::NewPanel(0, "plain", 0, 0, 300, 300);
        MainWork.ledReferenceControl = 0;
        EXPECT_EQ(DinamicControl_AddGroupLeds(nullptr, panel, 4), 0);
        EXPECT_TRUE(frontEnd.messages().empty());
        EXPECT_EQ(ui::ctrlIds(panel).size(), 0u);
    }
    // No channel: the "No DAC" box.
    {
        const int panel = panelWithReference(16, 128, 888);
        EXPECT_EQ(DinamicControl_AddGroupLeds(nullptr, panel, 0), 0);
        EXPECT_EQ(frontEnd.messages(),
                  std::vector<std::string>{"Error occured: No DAC\nCheck switch power on"});
        EXPECT_EQ(ui::ctrlIds(panel).size(), 1u);
    }
    // 24 channels need 51 entries of a 50-entry list: refused before anything
    // is made, with a message that says why.
    {
        frontEnd.reset();
        const int panel = panelWithReference(16, 128, 888);
        EXPECT_EQ(DinamicControl_AddGroupLeds(nullptr, panel, 24), 0);
        EXPECT_EQ(DinamicUI.count, 0);
        EXPECT_EQ(ui::ctrlIds(panel).size(), 1u);
        ASSERT_EQ(frontEnd.messages().size(), 1u);
        EXPECT_NE(frontEnd.messages()[0].find("24 channels"), std::string::npos);
        // 23 fit exactly.
        EXPECT_EQ(DinamicControl_AddGroupLeds(nullptr, panel, 23), 1);
        EXPECT_EQ(DinamicUI.count, 49);
    }
    // A count no power line can carry is refused before a single name is
    // made for it (two names per channel of INT_MAX channels do not fit in
    // memory).
    for (int channels : {33, 2147483647}) {
        frontEnd.reset();
        const int panel = panelWithReference(16, 128, 888);
        EXPECT_EQ(DinamicControl_AddGroupLeds(nullptr, panel, channels), 0);
        EXPECT_EQ(DinamicUI.count, 0);
        EXPECT_EQ(ui::ctrlIds(panel).size(), 1u);
        ASSERT_EQ(frontEnd.messages().size(), 1u);
        EXPECT_NE(frontEnd.messages()[0].find("more than 32 channels"), std::string::npos);
    }
}

TEST_F(DinamicUiTest, ARebuildWithTheSameCountCreatesNothingAndFreeAllRemovesAll) {
    const int panel = panelWithReference(16, 128, 888);
    ASSERT_EQ(DinamicControl_AddGroupLeds(nullptr, panel, 4), 1);
    const auto before = ui::ctrlIds(panel);
    ASSERT_EQ(DinamicControl_AddGroupLeds(nullptr, panel, 4), 1);
    EXPECT_EQ(ui::ctrlIds(panel), before);
    EXPECT_EQ(DinamicUI.count, 11);
    // Our "On All" does not push itself aside on the second build.
    EXPECT_EQ(attr(panel, "B_OTH_5_1", ui::Attr::Left), 160 - 35 + 3 * 113);
    DinamicControl_FreeAll(nullptr, panel);
    EXPECT_EQ(DinamicUI.count, 0);
    EXPECT_EQ(ui::ctrlIds(panel).size(), 1u);  // the reference stays
}

// Issue 25: with two "Q" groups the selector joins the first, as every
// other lookup of a group by its letter does (it took the last).
TEST_F(DinamicUiTest, StrobeSelectorJoinsTheFirstQGroup) {
    const int panel = load("PulserFramesTriger.uir");
    ASSERT_GT(panel, 0);
    PanelWork& record = MainWork.main;
    record.panel = panel;
    record.groupCount = 3;
    record.groups[0].letter = 'Q';
    record.groups[1].letter = 'P';
    record.groups[2].letter = 'Q';
    const int ring = ctrl(panel, "NSTROB");
    Nstrobe_SetControls(&record, ring);
    EXPECT_EQ(record.groups[0].control[3], ring);
    EXPECT_EQ(record.groups[2].control[3], 0);
    EXPECT_EQ(record.groupCount, 3);
}

// A rebuild for another controller keeps what it uses and discards the
// columns that no longer exist (issue 25); a build that makes nothing for a
// reported count discards them all.
TEST_F(DinamicUiTest, ARebuildForFewerChannelsDiscardsTheColumnsThatNoLongerExist) {
    struct Case {
        int channels;
        int entries;
        std::vector<std::string> present, gone;
    } cases[] = {
        {2, 7, {"P_F_INW_0", "1_P_F_INW_1", "B_OTH_5_1"}, {"P_F_INW_2", "1_P_F_INW_3"}},
        {1, 3, {"P_F_INW", "1_P_F_INW", "B_OUD_5"}, {"P_F_INW_0", "1_P_F_INW_0", "B_OTH_5_0"}},
        {0, 0, {}, {"P_F_INW_0", "1_P_F_INW_0", "B_OTH_5_1", "B_OUD_5"}},
        {40, 0, {}, {"P_F_INW_0", "1_P_F_INW_0", "B_OTH_5_1", "B_OUD_5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        ui::resetModel();
        DinamicControl_INIT_POINTERS(nullptr);
        const int panel = panelWithReference(16, 128, 888);
        ASSERT_EQ(DinamicControl_AddGroupLeds(nullptr, panel, 4), 1);
        DinamicControl_AddGroupLeds(nullptr, panel, c.channels);
        EXPECT_EQ(DinamicUI.count, c.entries);
        EXPECT_EQ(static_cast<int>(ui::ctrlIds(panel).size()), 1 + c.entries);
        for (const std::string& name : c.present)
            EXPECT_GT(ui::ctrlFromName(panel, name), 0) << name;
        for (const std::string& name : c.gone) EXPECT_LE(ui::ctrlFromName(panel, name), 0) << name;
    }
}

TEST_F(DinamicUiTest, StrobeSelectorLimitsTheHighDuration) {
    const int panel = load("PulserFramesTriger.uir");
    ASSERT_GT(panel, 0);
    PanelWork& record = MainWork.main;
    record.panel = panel;
    const int ring = ctrl(panel, "NSTROB");
    Nstrobe_SetControls(&record, ring);
    const GroupRecord* q = nullptr;
    for (int i = 0; i < record.groupCount; ++i)
        if (record.groups[i].letter == 'Q') q = &record.groups[i];
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->control[3], ring);
    EXPECT_EQ(q->type[3], 'D');
    EXPECT_EQ(q->waitMode, 0);

    auto maxDuration = [&] {
        double v = 0;
        ui::GetCtrlAttribute(panel, ctrl(panel, "Q_F_IN0_0"), ui::Attr::MaxValue, v);
        return v;
    };
    auto dimmed = [&](const char* name) {
        int v = 0;
        ui::GetCtrlAttribute(panel, ctrl(panel, name), ui::Attr::Dimmed, v);
        return v;
    };
    struct Case {
        int fps, mode;
        double max;
        int dim;
    } cases[] = {
        {100, 0, 5000, 0}, {1, 1, 500000, 0}, {100, 2, 10000000, 1}, {3, 0, 500000.0f / 3.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps * 10 + c.mode);
        setValue(panel, "B_OTC_2", c.fps);
        record.changed.store(0);
        ASSERT_EQ(ui::userSetIndex(panel, ring, c.mode), 0);
        EXPECT_EQ(record.changed.load(), 1);
        EXPECT_DOUBLE_EQ(maxDuration(), c.max);
        for (const char* name : {"Q_D_IN0_1", "Q_D_IN0_2", "Q_D_IN0_4", "B_OTC_2"})
            EXPECT_EQ(dimmed(name), c.dim) << name;
    }
}

}  // namespace
}  // namespace hlc::leds::testing
