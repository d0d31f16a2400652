// The panel lint: names the controls that binding would drop or stop at, on
// panels built in the model and on whole folders of panel files, and agrees
// with what binding really does with the same panel.
#include "engine/panel_lint.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/main_work.h"
#include "platform/ui.h"

using namespace hlc::ui;
using hlc::engine::checkPanelsFolder;
using hlc::engine::lintPanel;

namespace {

// A do-nothing callback registered under "ExitCallBak", so panel files that name this callback can
// load during the folder check.
int exitCallback(int, int, int, void*, int, int) {
    return 0;
}

// Each test gets a fresh UI model, fresh main-work pointers and one new panel. Both are reset
// again afterwards so controls and bound counts do not leak into the next test.
class Lint : public ::testing::Test {
protected:
    void SetUp() override {
        resetModel();
        MainWorking_INIT_POINTERS();
        panel_ = NewPanel(0, "lint", 0, 0, 300, 400);
        ASSERT_GE(panel_, 1);
    }
    void TearDown() override {
        MainWorking_INIT_POINTERS();
        resetModel();
    }

    // Creates a string control and gives it the constant name. An ASSERT failing here returns only
    // from add, while the test itself continues.
    void add(const std::string& name) {
        int c = NewCtrl(panel_, CtrlKind::String, "", 0, 0);
        ASSERT_GE(c, 1);
        ASSERT_EQ(SetCtrlAttribute(panel_, c, Attr::ConstantName, name), 0);
    }
    // Also checks that lintPanel's return value equals the number of problems it appended.
    std::vector<std::string> run() {
        std::vector<std::string> problems;
        int n = lintPanel(panel_, problems);
        EXPECT_EQ(n, static_cast<int>(problems.size()));
        return problems;
    }
    // 16 groups with distinct letters.
    void sixteenGroups() {
        // Letters A to P, each with index 0, open sixteen distinct command groups, the most the
        // following tests allow without a problem.
        for (char letter = 'A'; letter < 'A' + 16; ++letter)
            add(std::string(1, letter) + "_D_IN0_0");
    }
    int panel_ = 0;
};

TEST_F(Lint, SixteenGroupsPassAndElementsJoinTheirGroup) {
    sixteenGroups();
    // The same letter A with indices 1 to 31 joins group A instead of opening new groups, so
    // nothing is reported.
    for (int i = 1; i <= 31; ++i) add("A_D_IN0_" + std::to_string(i));
    EXPECT_TRUE(run().empty());
}

TEST_F(Lint, SeventeenthGroupStopsBindingAndNamesTheControl) {
    sixteenGroups();
    add("Q_D_IN0_0");
    // Index 40 would be a problem on its own, but it is not reported: the lint stops where binding
    // stops.
    add("P_F_INW_40");  // never bound: binding stopped before it
    auto problems = run();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("control Q_D_IN0_0"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("17th command group"), std::string::npos) << problems[0];
    EXPECT_EQ(problems[0].rfind("panel PANEL, ", 0), 0u) << problems[0];
}

TEST_F(Lint, NamesWithoutIndexAlwaysOpenAGroup) {
    // One letter, seventeen short names: seventeen groups.
    for (char c : std::string("0123456789ABCDEFG")) add(std::string("V_S_IN") + c);
    auto problems = run();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("control V_S_ING"), std::string::npos) << problems[0];
}

TEST_F(Lint, ThirtyFirstOutputStopsBinding) {
    // Thirty outputs pass. The marked name added next is the 31st and is the only one reported.
    for (int i = 0; i < 30; ++i) add("D_S_OUT_" + std::to_string(i));
    EXPECT_TRUE(run().empty());
    add("V$S_OUT_CXB$_R0");
    auto problems = run();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("control V$S_OUT_CXB$_R0"), std::string::npos);
    EXPECT_NE(problems[0].find("31st output"), std::string::npos);
}

TEST_F(Lint, PortListIsDroppedWhenOutputsAreFull) {
    for (int i = 0; i < 30; ++i) add("D_S_OUT_" + std::to_string(i));
    add("COM_POWER");
    add("G_D_INQ_0");  // still bound: a dropped port entry does not stop binding
    add("G_D_INQ_35");
    auto problems = run();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("control COM_POWER"), std::string::npos);
    // Only the port entry and the index-35 control are reported, in panel order. The index-0
    // inquiry after the port entry is not reported.
    EXPECT_NE(problems[1].find("control G_D_INQ_35"), std::string::npos);
}

TEST_F(Lint, ElementIndicesAbove31AreReported) {
    add("P_F_INW_31");
    add("1_P_F_INW_31");
    EXPECT_TRUE(run().empty());
    add("P_F_INW_32");
    // Companion prefixes "1_" and "5_" are checked against the same limit: 31 passes and 32, 40
    // and 99 are each reported.
    add("1_P_F_INW_40");
    add("5_P_F_INW_99");
    auto problems = run();
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_NE(problems[0].find("P_F_INW_32: element index 32"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("1_P_F_INW_40"), std::string::npos);
    EXPECT_NE(problems[2].find("5_P_F_INW_99"), std::string::npos);
}

TEST_F(Lint, LongAndDuplicatedNamesAreReported) {
    // A name of 49 characters passes. The 50-character name is reported, and the duplicated name
    // yields one problem, not two.
    add(std::string(49, 'X'));
    EXPECT_TRUE(run().empty());
    const std::string longName = "V_S_OUO_1_" + std::string(40, 'Y');  // 50 characters
    add(longName);
    add("TIME");
    add("TIME");
    auto problems = run();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find(longName + ": the name has 50 characters"), std::string::npos)
        << problems[0];
    EXPECT_NE(problems[1].find("control TIME: the name is used twice"), std::string::npos);
}

TEST_F(Lint, ReservedNamesAreNotCountedAsCommands) {
    sixteenGroups();
    // Neither name counts as a seventeenth command group, so the sixteen full groups still pass.
    add("SPC_INT_TIM0");   // "_IN" at 3, but the spectrometer takes it first
    add("X_D_INQ_LGFIL");  // a log switch, whatever else its name says
    EXPECT_TRUE(run().empty());
}

TEST_F(Lint, OnlyASpectrumPlaceholderGoesOnToTheGrammar) {
    // "GRAPHUI_OUT" is not counted as an output. The model is then rebuilt so that "GRAPH_SPC_OUT"
    // is tested against exactly 30 outputs, and it is reported as the 31st.
    for (int i = 0; i < 30; ++i) add("D_S_OUT_" + std::to_string(i));
    add("GRAPHUI_OUT");  // taken by the graph module: not an output
    EXPECT_TRUE(run().empty());
    resetModel();
    panel_ = NewPanel(0, "lint", 0, 0, 300, 400);
    for (int i = 0; i < 30; ++i) add("D_S_OUT_" + std::to_string(i));
    add("GRAPH_SPC_OUT");  // the spectrum window goes on: a 31st output
    EXPECT_EQ(run().size(), 1u);
}

// Issue 13, fault 25: the lint reads names with binding's own classifier and
// limits. Each case is linted and bound; the lint's findings match what
// binding did with the same panel (the 17th inquiry and the 31st marker text
// were not linted before).
TEST_F(Lint, FindingsMatchWhatBindingDoes) {
    // Names are built by a lambda. The four counts are read back from the binding record after the
    // same panel has been bound.
    struct Case {
        const char* what;
        std::function<std::vector<std::string>()> names;
        std::vector<std::string> mustMention;  // one per problem, in order
        int groups, outputs, inquiries, markers;
    } cases[] = {
        {"16 inquiries",
         [] {
             std::vector<std::string> n;
             for (char c = 'A'; c < 'A' + 16; ++c) n.push_back(std::string(1, c) + "_D_AL1");
             return n;
         },
         {},
         0,
         0,
         16,
         0},
        {"17 inquiries",
         [] {
             std::vector<std::string> n;
             for (char c = 'A'; c < 'A' + 17; ++c) n.push_back(std::string(1, c) + "_D_AL0");
             return n;
         },
         {"Q_D_AL0: needs a 17th periodic inquiry"},
         0,
         0,
         16,
         0},
        {"31 marker texts",
         [] {
             std::vector<std::string> n;
             // Each of the sixteen names carries two marker texts, 32 in all, and binding keeps
             // 30. The last name's two texts are therefore the 31st and the 32nd, while all
             // sixteen names count as outputs.
             for (int i = 0; i < 16; ++i)
                 n.push_back("a$S_CA" + std::to_string(i) + "_CB" + std::to_string(i));
             return n;
         },
         {"a$S_CA15_CB15: marker text \"A15\" would be the 31st",
          "a$S_CA15_CB15: marker text \"B15\" would be the 32nd"},
         0,
         16,
         0,
         30},
        {"a $ in the second place is an output",
         [] {
             std::vector<std::string> n;
             for (int i = 0; i < 30; ++i) n.push_back("D_S_OUT_" + std::to_string(i));
             n.push_back("V$S_CXB$_R0");
             return n;
         },
         {"V$S_CXB$_R0: needs a 31st output entry"},
         0,
         30,
         0,
         0},
        {"an index above 31 opens no group",
         [] {
             std::vector<std::string> n;
             for (char c = 'A'; c < 'A' + 16; ++c) n.push_back(std::string(1, c) + "_D_IN0_0");
             // Index 40 opens no group, so binding still records 16 groups and the lint reports
             // only that control.
             n.push_back("Q_D_IN0_40");
             return n;
         },
         {"Q_D_IN0_40: element index 40 is above 31"},
         16,
         0,
         0,
         0},
    };
    // Each case rebuilds the model, lints the panel, then binds the same panel into MainWork.main
    // and compares the resulting counts with the case's expectations.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetModel();
        MainWorking_INIT_POINTERS();
        panel_ = NewPanel(0, "lint", 0, 0, 300, 400);
        for (const std::string& n : c.names()) add(n);
        const auto problems = run();
        ASSERT_EQ(problems.size(), c.mustMention.size());
        for (std::size_t i = 0; i < problems.size(); ++i)
            EXPECT_NE(problems[i].find(c.mustMention[i]), std::string::npos) << problems[i];
        PanelWork& record = MainWork.main;
        record.panel = panel_;
        MainWorking_InitAllControls(&record, panel_, nullptr);
        EXPECT_EQ(record.groupCount, c.groups);
        EXPECT_EQ(record.outputCount, c.outputs);
        EXPECT_EQ(record.inquiryCount, c.inquiries);
        EXPECT_EQ(record.markerCount, c.markers);
    }
}

// Issue 13, fault 24: a script that commits a script button running itself
// again (alone or through another script) is a cycle the lint names once.
TEST_F(Lint, ScriptCyclesAreFound) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> scripts;  // control, text
        std::vector<std::string> mustMention;
    } cases[] = {
        {"itself", {{"B_OUD_1", ";VA1=B_OTH_1_01;"}}, {"B_OUD_1 -> B_OUD_1"}},
        {"two slots",
         {{"B_OUD_1", ";VA1=B_OTH_2_1;"}, {"B_OUD_2", ";VA1=B_OTH_1_1;"}},
         {"B_OUD_1 -> B_OUD_2 -> B_OUD_1"}},
        {"coded value item", {{"B_OUD_3", "ON=A;VA9=B_OTH_3_11;"}}, {"B_OUD_3 -> B_OUD_3"}},
        {"no value item: no commit", {{"B_OUD_1", ";OFF=B_OTH_1_01;"}}, {}},
        {"a chain without a cycle", {{"B_OUD_1", ";VA1=B_OTH_2_1;"}, {"B_OUD_2", ";VA1=A_X;"}}, {}},
        {"the main panel's scripts are another record", {{"B_OUD_1", ";VA1=B_OT0_1_1;"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetModel();
        panel_ = NewPanel(0, "lint", 0, 0, 300, 400);
        // The target buttons exist as controls on the panel, so each script's commit can be
        // resolved to a control name.
        for (const char* b :
             {"B_OTH_1_01", "B_OTH_2_1", "B_OTH_1_1", "B_OTH_3_1", "B_OT0_1_1", "A_X"})
            add(b);
        for (const auto& [name, text] : c.scripts) {
            add(name);
            SetCtrlVal(panel_, ctrlFromName(panel_, name), text);
        }
        const auto problems = run();
        ASSERT_EQ(problems.size(), c.mustMention.size());
        for (std::size_t i = 0; i < problems.size(); ++i) {
            EXPECT_NE(problems[i].find(c.mustMention[i]), std::string::npos) << problems[i];
            EXPECT_NE(problems[i].find("script cycle"), std::string::npos) << problems[i];
        }
    }
}

TEST_F(Lint, UnknownPanelIsAnError) {
    std::vector<std::string> problems;
    // A panel id that was never created gives a negative result and appends nothing.
    EXPECT_LT(lintPanel(panel_ + 100, problems), 0);
    EXPECT_TRUE(problems.empty());
}

// ------------------------------------------------------------ folders

std::string shippedDir() {
    // The panel folder under the build tree, which the copy and the shipped-folder test both read.
    return std::string(HLC_BINARY_DIR) + "/panels";
}

class FolderCheck : public ::testing::Test {
protected:
    void SetUp() override {
        resetModel();
        registerCallbackName("ExitCallBak", &exitCallback);
        // The copy goes into a temporary folder named after the process id and the test, so edits
        // never touch the shipped files and concurrent runs do not collide. remove_all clears
        // leftovers first.
        dir_ = std::filesystem::temp_directory_path() /
               ("hlc_panels_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::copy(shippedDir(), dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        resetModel();
    }
    // Replaces only the first occurrence, failing if the text is absent, then rewrites the whole
    // file in place.
    void edit(const std::string& file, const std::string& from, const std::string& to) {
        const auto path = dir_ / file;
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        std::ofstream(path, std::ios::trunc) << text;
    }
    std::filesystem::path dir_;
};

TEST_F(FolderCheck, ShippedFolderHasNoProblem) {
    const std::string before = panelsDirectory();
    std::ostringstream report;
    // The return value is the problem count. The folder setting is restored afterwards and every
    // loaded panel is unloaded.
    EXPECT_EQ(checkPanelsFolder(shippedDir(), report), 0);
    EXPECT_EQ(report.str(), "");
    EXPECT_EQ(panelsDirectory(), before);
    // Every panel it loaded is gone again.
    EXPECT_TRUE(allPanels().empty());
}

TEST_F(FolderCheck, BrokenCopyIsReportedWithFileAndControl) {
    // Three edits in three files, each expected to produce exactly one report line. The lines come
    // in file-name order, each prefixed with the file name.
    edit("SinusWave.json", "\"O_D_IN0_3\"", "\"O_D_IN0_33\"");
    edit("COMCombo.json", "\"kind\": \"ring\"", "\"kind\": \"dropdown\"");
    edit("TRVO_WORK.json", "\"name\": \"D_S_OUT\",", "\"name\": \"D_S_OUT_0\",");
    std::ostringstream report;
    const int n = checkPanelsFolder(dir_.string(), report);
    const std::string text = report.str();
    EXPECT_EQ(n, 3) << text;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u) << text;
    // Files in name order.
    EXPECT_EQ(lines[0].rfind("COMCombo.json: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("PORTCOMBO"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("SinusWave.json: ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("control O_D_IN0_33: element index 33"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("TRVO_WORK.json: ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("D_S_OUT_0"), std::string::npos) << lines[2];
}

TEST_F(FolderCheck, BrokenMenuBarIsReported) {
    // Removing the menu item's text leaves one problem that names the file and the item.
    edit("MenuTRVO.json", "\"name\": \"EROR_FIRM\", \"text\": \"Firmware Messages\"",
         "\"name\": \"EROR_FIRM\"");
    std::ostringstream report;
    EXPECT_EQ(checkPanelsFolder(dir_.string(), report), 1);
    EXPECT_EQ(report.str().rfind("MenuTRVO.json: ", 0), 0u) << report.str();
    EXPECT_NE(report.str().find("EROR_FIRM"), std::string::npos) << report.str();
}

TEST_F(FolderCheck, MissingFolderIsOneProblem) {
    std::ostringstream report;
    // A folder that does not exist counts as a single problem, and the report names its path.
    EXPECT_EQ(checkPanelsFolder((dir_ / "nowhere").string(), report), 1);
    EXPECT_NE(report.str().find("nowhere"), std::string::npos);
}

}  // namespace
