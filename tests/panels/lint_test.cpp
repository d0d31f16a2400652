// The panel lint: names the controls that binding would drop or stop at, on
// panels built in the model and on whole folders of panel files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "panels/panel_lint.h"
#include "platform/ui.h"

using namespace hlc::ui;
using hlc::panels::checkPanelsFolder;
using hlc::panels::classifyName;
using hlc::panels::lintPanel;

namespace {

// Does nothing and returns 0; FolderCheck registers it under the name ExitCallBak before any panel
// file is loaded.
int exitCallback(int, int, int, void*, int, int) {
    return 0;
}

// One row of the classification table: a control name with the flags and index that classifyName
// is expected to give it.
struct NameCase {
    const char* name;
    bool command, output, opensGroup, companion, ends;
    int index;
};

class ClassifyName : public ::testing::TestWithParam<NameCase> {};

// The index column is checked only for commands and companions; rows of any other kind carry 0
// there, and that 0 is never compared.
TEST_P(ClassifyName, ReadsTheNameAsBindingDoes) {
    const NameCase& c = GetParam();
    auto t = classifyName(c.name);
    EXPECT_EQ(t.command, c.command);
    EXPECT_EQ(t.output, c.output);
    EXPECT_EQ(t.opensGroup, c.opensGroup);
    EXPECT_EQ(t.elementCompanion, c.companion);
    EXPECT_EQ(t.endsBinding, c.ends);
    if (c.command || c.companion) {
        EXPECT_EQ(t.index, c.index);
    }
}

// Reading the rows: G_D_INQ_10 is a command with index 10. V_S_IN0 and Z_D_INQ have no trailing
// index and open a group. A leading digit, as in 1_P_F_INW_3, makes a companion with index 3.
// SPC_INT_TIM0, LGFILD_1_2_0 and DEBUG_OPT end binding. H_D_AL1 is none of these, while 1_R_D_AL1
// is a companion.
INSTANTIATE_TEST_SUITE_P(Names, ClassifyName,
                         ::testing::Values(
                             // name               cmd    out    opens  comp   ends   index
                             NameCase{"G_D_INQ_1", true, false, false, false, false, 1},
                             NameCase{"G_D_INQ_10", true, false, false, false, false, 10},
                             NameCase{"V_S_IN0", true, false, true, false, false, 0},
                             NameCase{"Z_D_INQ", true, false, true, false, false, 0},
                             NameCase{"O_F_IN0_5", true, false, false, false, false, 5},
                             NameCase{"N_S_INN_0", true, false, false, false, false, 0},
                             NameCase{"P_F_INW_40", true, false, false, false, false, 40},
                             NameCase{"D_S_OUT_0", false, true, false, false, false, 0},
                             NameCase{"S_S_OU1_1", false, true, false, false, false, 0},
                             NameCase{"V_S_OUO_2", false, true, false, false, false, 0},
                             NameCase{"V$S_OUT_CXB$_R0", false, true, false, false, false, 0},
                             NameCase{"d$D_C101$0$2$_R0", false, true, false, false, false, 0},
                             NameCase{"1_P_F_INW_3", false, false, false, true, false, 3},
                             NameCase{"1_R_D_AL1", false, false, false, true, false, 0},
                             NameCase{"2_Q_D_IN0_2", false, false, false, true, false, 2},
                             NameCase{"5_O_F_IN0_0", false, false, false, true, false, 0},
                             NameCase{"2_ALL", false, false, false, false, false, 0},
                             NameCase{"SPC_INT_TIM0", false, false, false, false, true, 0},
                             NameCase{"LGFILD_1_2_0", false, false, false, false, true, 0},
                             NameCase{"DEBUG_OPT", false, false, false, false, true, 0},
                             NameCase{"5O_3_ALL_OUT", false, true, false, false, false, 0},
                             NameCase{"H_D_AL1", false, false, false, false, false, 0}));

// Each test gets a fresh model with one 300 by 400 panel and fills it with String controls; their
// constant names are all the lint is given here.
class Lint : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears panels and controls left by an earlier test, so nothing from it is linted.
        resetModel();
        panel_ = NewPanel(0, "lint", 0, 0, 300, 400);
        ASSERT_GE(panel_, 1);
    }
    void TearDown() override { resetModel(); }

    // The control gets an empty label and its constant name is set afterwards. An ASSERT failing
    // here ends only this helper, not the calling test.
    void add(const std::string& name) {
        int c = NewCtrl(panel_, CtrlKind::String, "", 0, 0);
        ASSERT_GE(c, 1);
        ASSERT_EQ(SetCtrlAttribute(panel_, c, Attr::ConstantName, name), 0);
    }
    // Lints the whole panel on every call, so a second call reports every control added so far,
    // not only the new ones. The returned count must match the number of messages.
    std::vector<std::string> run() {
        std::vector<std::string> problems;
        int n = lintPanel(panel_, problems);
        EXPECT_EQ(n, static_cast<int>(problems.size()));
        return problems;
    }
    // 16 groups with distinct letters.
    void sixteenGroups() {
        // Letters A to P, each with element index 0; Q is then the first letter left for a
        // seventeenth group.
        for (char letter = 'A'; letter < 'A' + 16; ++letter)
            add(std::string(1, letter) + "_D_IN0_0");
    }
    int panel_ = 0;
};

// Element indices 1 to 31 under letter A add no group, and 31 is the highest index accepted.
TEST_F(Lint, SixteenGroupsPassAndElementsJoinTheirGroup) {
    sixteenGroups();
    for (int i = 1; i <= 31; ++i) add("A_D_IN0_" + std::to_string(i));
    EXPECT_TRUE(run().empty());
}

// Exactly one problem is expected. P_F_INW_40 would be reported for its index on its own, so its
// absence shows that nothing after the seventeenth group is checked. The message starts with the
// panel prefix and names both the control and the count.
TEST_F(Lint, SeventeenthGroupStopsBindingAndNamesTheControl) {
    sixteenGroups();
    add("Q_D_IN0_0");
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
    // Ten digits and seven letters make seventeen names, and only the last, V_S_ING, is reported.
    auto problems = run();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("control V_S_ING"), std::string::npos) << problems[0];
}

// Thirty outputs pass. The thirty-first, written here with dollar signs, is reported once, even
// though run lints the first thirty again.
TEST_F(Lint, ThirtyFirstOutputStopsBinding) {
    for (int i = 0; i < 30; ++i) add("D_S_OUT_" + std::to_string(i));
    EXPECT_TRUE(run().empty());
    add("V$S_OUT_CXB$_R0");
    auto problems = run();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("control V$S_OUT_CXB$_R0"), std::string::npos);
    EXPECT_NE(problems[0].find("31st output"), std::string::npos);
}

// COM_POWER is reported because the outputs are full, but binding goes on: G_D_INQ_0 passes and
// G_D_INQ_35 is reported for its index. The messages come in the order the controls were added.
TEST_F(Lint, PortListIsDroppedWhenOutputsAreFull) {
    for (int i = 0; i < 30; ++i) add("D_S_OUT_" + std::to_string(i));
    add("COM_POWER");
    add("G_D_INQ_0");  // still bound: a dropped port entry does not stop binding
    add("G_D_INQ_35");
    auto problems = run();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("control COM_POWER"), std::string::npos);
    EXPECT_NE(problems[1].find("control G_D_INQ_35"), std::string::npos);
}

// Index 31 passes both as a command and as a companion. The indices 32, 40 and 99 give one message
// each, in the form "name: element index N".
TEST_F(Lint, ElementIndicesAbove31AreReported) {
    add("P_F_INW_31");
    add("1_P_F_INW_31");
    EXPECT_TRUE(run().empty());
    add("P_F_INW_32");
    add("1_P_F_INW_40");
    add("5_P_F_INW_99");
    auto problems = run();
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_NE(problems[0].find("P_F_INW_32: element index 32"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("1_P_F_INW_40"), std::string::npos);
    EXPECT_NE(problems[2].find("5_P_F_INW_99"), std::string::npos);
}

// A 49-character name passes. The second name is a ten-character prefix plus forty, fifty in all,
// and is reported with its length. TIME added twice gives one message, not one per copy.
TEST_F(Lint, LongAndDuplicatedNamesAreReported) {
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

// With sixteen groups in place, any further command would be a seventeenth group and would be
// reported, so an empty result shows that neither name counts as a command.
TEST_F(Lint, ReservedNamesAreNotCountedAsCommands) {
    sixteenGroups();
    add("SPC_INT_TIM0");   // "_IN" at 3, but the spectrometer takes it first
    add("X_D_INQ_LGFIL");  // a log switch, whatever else its name says
    EXPECT_TRUE(run().empty());
}

// The panel is rebuilt after resetModel because run lints every control on it. With thirty outputs
// in each panel, GRAPHUI_OUT adds no problem and GRAPH_SPC_OUT adds one.
TEST_F(Lint, OnlyASpectrumPlaceholderGoesOnToTheGrammar) {
    for (int i = 0; i < 30; ++i) add("D_S_OUT_" + std::to_string(i));
    add("GRAPHUI_OUT");  // taken by the graph module: not an output
    EXPECT_TRUE(run().empty());
    resetModel();
    panel_ = NewPanel(0, "lint", 0, 0, 300, 400);
    for (int i = 0; i < 30; ++i) add("D_S_OUT_" + std::to_string(i));
    add("GRAPH_SPC_OUT");  // the spectrum window goes on: a 31st output
    EXPECT_EQ(run().size(), 1u);
}

// A handle beyond the one panel made gives a negative result and leaves the list empty.
TEST_F(Lint, UnknownPanelIsAnError) {
    std::vector<std::string> problems;
    EXPECT_LT(lintPanel(panel_ + 100, problems), 0);
    EXPECT_TRUE(problems.empty());
}

// ------------------------------------------------------------ folders

std::string shippedDir() {
    // Panel files under HLC_BINARY_DIR. Tests that change files edit a copy of this folder, never
    // the folder itself.
    return std::string(HLC_BINARY_DIR) + "/panels";
}

// Each test works on its own copy of the panel folder in the temporary directory. The copy is
// named by process id and test name, so separate runs and separate tests never share it.
class FolderCheck : public ::testing::Test {
protected:
    void SetUp() override {
        resetModel();
        registerCallbackName("ExitCallBak", &exitCallback);
        dir_ = std::filesystem::temp_directory_path() /
               ("hlc_panels_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes a copy left by an earlier run, whose files would make the copy fail.
        std::filesystem::remove_all(dir_);
        std::filesystem::copy(shippedDir(), dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        resetModel();
    }
    // Replaces the first occurrence of from with to in one file. The ASSERT stops the test if the
    // text is not found, rather than letting a changed file show up later as a wrong problem
    // count.
    void edit(const std::string& file, const std::string& from, const std::string& to) {
        const auto path = dir_ / file;
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        // The temporary stream truncates the file, writes the whole text, and closes at the end of
        // the statement.
        std::ofstream(path, std::ios::trunc) << text;
    }
    std::filesystem::path dir_;
};

// The folder itself is checked here: no problem, no report text, and the panels directory as it
// was before.
TEST_F(FolderCheck, ShippedFolderHasNoProblem) {
    const std::string before = panelsDirectory();
    std::ostringstream report;
    EXPECT_EQ(checkPanelsFolder(shippedDir(), report), 0);
    EXPECT_EQ(report.str(), "");
    EXPECT_EQ(panelsDirectory(), before);
    // Every panel it loaded is gone again.
    EXPECT_TRUE(allPanels().empty());
}

// Three edits, each meant to give one problem: an element index of 33, above the 31 allowed; a
// changed control kind; and a changed output name. Each report line starts with its file name.
TEST_F(FolderCheck, BrokenCopyIsReportedWithFileAndControl) {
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

// Dropping the text of menu item EROR_FIRM gives one problem, reported with the file name first.
TEST_F(FolderCheck, BrokenMenuBarIsReported) {
    edit("MenuTRVO.json", "\"name\": \"EROR_FIRM\", \"text\": \"Firmware Messages\"",
         "\"name\": \"EROR_FIRM\"");
    std::ostringstream report;
    EXPECT_EQ(checkPanelsFolder(dir_.string(), report), 1);
    EXPECT_EQ(report.str().rfind("MenuTRVO.json: ", 0), 0u) << report.str();
    EXPECT_NE(report.str().find("EROR_FIRM"), std::string::npos) << report.str();
}

// A folder that does not exist counts as one problem, and the report names the path.
TEST_F(FolderCheck, MissingFolderIsOneProblem) {
    std::ostringstream report;
    EXPECT_EQ(checkPanelsFolder((dir_ / "nowhere").string(), report), 1);
    EXPECT_NE(report.str().find("nowhere"), std::string::npos);
}

}  // namespace
