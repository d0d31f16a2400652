// The debug window's text box: found on the open page, forgotten with it,
// stamped lines, the view kept under "Stop Autoscroll", and the bound on its
// length.
#include "logging/debug_work.h"

#include <gmock/gmock.h>

#include <regex>

#include "engine/handover.h"
#include "engine/main_work.h"
#include "platform/clock.h"
#include "tests/logging/logging_test_support.h"

namespace hlc::logging::testing {
namespace {

// Each test starts from reset engine pointers and an empty DebugWork, with a 400 by 400 panel
// holding one string text box. TearDown resets both again, so a panel or control cached by one
// test never reaches the next.
class DebugText : public LoggingTest {
protected:
    void SetUp() override {
        LoggingTest::SetUp();
        MainWorking_INIT_POINTERS();
        DebugWork = DebugWorkStrct{};
        panel = ui::NewPanel(0, "Debug", 0, 0, 400, 400);
        box = ui::NewCtrl(panel, ui::CtrlKind::TextBox, "Output", 0, 0, ui::DataType::String);
    }
    void TearDown() override {
        MainWorking_INIT_POINTERS();
        DebugWork = DebugWorkStrct{};
        LoggingTest::TearDown();
    }
    // The page is bound with its every-reply entry on the box.
    void bindPage(int option = 0) {
        // The page record is filled while holding the engine's recursive lock, so code that takes
        // the same lock never sees the entry half written. Option 1 is how the autoscroll test
        // ticks "Stop Autoscroll".
        std::lock_guard<std::recursive_mutex> g(engine::engineLock());
        MainWork.page.panel = panel;
        MainWork.page.outputCount = 1;
        MainWork.page.outputs[0] = OutputRecord{};
        MainWork.page.outputs[0].letter = engine::kDebugTextLetter;
        MainWork.page.outputs[0].control = box;
        MainWork.page.outputs[0].option = option;
    }
    std::string text() {
        std::string t;
        ui::GetCtrlVal(panel, box, t);
        return t;
    }
    int lines() {
        int n = 0;
        ui::GetNumTextBoxLines(panel, box, n);
        return n;
    }
    int panel = 0, box = 0;
};

// With no page bound the text has nowhere to go: the box stays empty and DebugWork caches no
// panel.
TEST_F(DebugText, NoDebugPageOpenWritesNothing) {
    DebugWork_AddBuf(&DebugWork, &MainWork, "lost", 1, 1);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(DebugWork.panel, 0);
}

// The start lies 2 s back, so each stamp reads 2 followed by six decimals. Per the expected text,
// only the first call's line opens with a newline. The second is stamped but joins it directly.
// The third, with 0 as its fourth argument, gets no stamp at all.
TEST_F(DebugText, StampedLinesGoToTheOpenPagesBox) {
    bindPage();
    MainWork.startTime = hlc::platform::clock::now() - 2.0;
    DebugWork_AddBuf(&DebugWork, &MainWork, "*** Begin Loop", 1, 1);
    DebugWork_AddBuf(&DebugWork, &MainWork, "/data/run", 1, 0);
    DebugWork_AddBuf(&DebugWork, &MainWork, " plain", 0, 1);
    // The first write caches the page's panel and box in DebugWork for later calls.
    EXPECT_EQ(DebugWork.panel, panel);
    EXPECT_EQ(DebugWork.control, box);
    const std::string t = text();
    EXPECT_TRUE(std::regex_match(
        t, std::regex(R"(\n2\.\d{6}  ,    \*\*\* Begin Loop2\.\d{6}  ,    /data/run plain)")))
        << t;
}

TEST_F(DebugText, ClosedPageIsForgotten) {
    bindPage();
    DebugWork_AddBuf(&DebugWork, &MainWork, "a", 0, 0);
    // Installing DebugWork lets the closing of the other panel clear its cached box, so "b" is
    // dropped and the text stays "a". The hand-over is reset at the end because this fixture's
    // TearDown does not do it.
    installDebugWork();
    MainWorking_CloseOtherPanel(&MainWork);  // the page closes
    EXPECT_EQ(DebugWork.panel, 0);
    DebugWork_AddBuf(&DebugWork, &MainWork, "b", 0, 0);
    EXPECT_EQ(text(), "a");
    engine::resetModuleHandOver();
}

TEST_F(DebugText, StopAutoscrollKeepsTheSameLineInViewOfAFullBox) {
    bindPage(1);  // "Stop Autoscroll" ticked
    std::string full = "line 0";
    // Exactly kDebugTextMaxLines lines with no trailing newline, so the box is full before
    // anything is written.
    for (int i = 1; i < engine::kDebugTextMaxLines; ++i) full += "\nline " + std::to_string(i);
    ui::SetCtrlVal(panel, box, full);
    ASSERT_EQ(lines(), engine::kDebugTextMaxLines);
    ui::SetCtrlAttribute(panel, box, ui::Attr::FirstVisibleLine, 7);
    std::string before, after;
    ui::GetTextBoxLine(panel, box, 7, before);
    // Each stamped call starts a new line and pushes the oldest out. With autoscroll stopped, the
    // first visible line moves from 7 to 5, so the same text stays on top.
    DebugWork_AddBuf(&DebugWork, &MainWork, "more", 1, 1);
    DebugWork_AddBuf(&DebugWork, &MainWork, "and more", 1, 1);
    int first = -1;
    ui::GetCtrlAttribute(panel, box, ui::Attr::FirstVisibleLine, first);
    EXPECT_EQ(first, 5);
    ui::GetTextBoxLine(panel, box, first, after);
    EXPECT_EQ(after, before);
}

TEST_F(DebugText, BoxKeepsTheLast5000LinesAndTheViewOnTheSameText) {
    std::string start;
    // kDebugTextMaxLines minus one newline-ended lines plus "last" make a full box.
    for (int i = 0; i < engine::kDebugTextMaxLines - 1; ++i)
        start += "old " + std::to_string(i) + "\n";
    ui::SetCtrlVal(panel, box, start + "last");
    ASSERT_EQ(lines(), engine::kDebugTextMaxLines);
    ui::SetCtrlAttribute(panel, box, ui::Attr::FirstVisibleLine, 10);
    EXPECT_EQ(engine::appendDebugText(panel, box, "\nnew 1\nnew 2\nnew 3", true), 3);
    EXPECT_EQ(lines(), engine::kDebugTextMaxLines);
    std::string line;
    ui::GetTextBoxLine(panel, box, 0, line);
    EXPECT_EQ(line, "old 3");
    ui::GetTextBoxLine(panel, box, engine::kDebugTextMaxLines - 1, line);
    EXPECT_EQ(line, "new 3");
    int first = -1;
    ui::GetCtrlAttribute(panel, box, ui::Attr::FirstVisibleLine, first);
    EXPECT_EQ(first, 7);
    // Text that continues the last line adds none.
    EXPECT_EQ(engine::appendDebugText(panel, box, " and more", false), 0);
    ui::GetTextBoxLine(panel, box, engine::kDebugTextMaxLines - 1, line);
    EXPECT_EQ(line, "new 3 and more");
    // Autoscrolling: the view follows the newest line (it stayed on line 1).
    ui::GetCtrlAttribute(panel, box, ui::Attr::FirstVisibleLine, first);
    EXPECT_EQ(first, engine::kDebugTextMaxLines - 1);
}

}  // namespace
}  // namespace hlc::logging::testing
