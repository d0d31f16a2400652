// The debug window's text box in a real window: lines arrive from the reply
// thread while the user reads. Autoscrolling follows the end; with "Stop
// Autoscroll" the line the user scrolled to stays at the top. Before, every
// reply put the view back to line 1 and the user's scrolling never reached
// the model, so the kept place was always line 1.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <string>
#include <thread>

#include "qt_test_support.h"

namespace hlc::ui::testing {
namespace {

using QtDebugBox = QtFixture;

TEST_F(QtDebugBox, FollowsTheEndOrKeepsTheUsersPlace) {
    const int p = shownPanel();
    const int box = NewCtrl(p, CtrlKind::TextBox, "Debug", 40, 16);
    SetCtrlAttribute(p, box, Attr::Height, 120);
    SetCtrlAttribute(p, box, Attr::Indicator, 1);
    pump();
    auto* edit = qobject_cast<QPlainTextEdit*>(fe().ctrlWidget(p, box));
    ASSERT_NE(edit, nullptr);
    QScrollBar* bar = edit->verticalScrollBar();
    // Replies from another thread, one line each, written as the engine's
    // debug writer writes them (engine::appendDebugText, tested with the
    // engine): the whole text, then the first visible line, which is the
    // newest line while autoscrolling and the kept one under "Stop
    // Autoscroll".
    int next = 0;
    auto replies = [&](int count, bool keepView) {
        std::thread([&] {
            for (int i = 0; i < count; ++i, ++next) {
                int first = 0;
                GetCtrlAttribute(p, box, Attr::FirstVisibleLine, first);
                std::string all;
                GetCtrlVal(p, box, all);
                SetCtrlVal(p, box, all + "\nline " + std::to_string(next));
                SetCtrlAttribute(p, box, Attr::FirstVisibleLine, keepView ? first : next + 1);
            }
        }).join();
        const int blocks = next + 1;  // the box starts with one empty line
        ASSERT_TRUE(waitFor([&] { return edit->document()->blockCount() == blocks; }));
        pump();
    };
    auto modelFirst = [&] {
        int first = -1;
        GetCtrlAttribute(p, box, Attr::FirstVisibleLine, first);
        return first;
    };
    auto topLine = [&] { return edit->cursorForPosition(QPoint(4, 4)).block().text(); };

    // Autoscrolling: the newest line is in view after every batch.
    for (int batch = 0; batch < 3; ++batch) {
        replies(60, false);
        EXPECT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->value(), bar->maximum()) << "batch " << batch;
    }

    // The user scrolls up: the model learns the first visible line.
    bar->setValue(30);
    ASSERT_TRUE(waitFor([&] { return modelFirst() == 30; }));
    EXPECT_EQ(topLine().toStdString(), "line 29");

    // "Stop Autoscroll": new lines keep the user's place.
    replies(50, true);
    EXPECT_EQ(bar->value(), 30);
    EXPECT_EQ(modelFirst(), 30);
    EXPECT_EQ(topLine().toStdString(), "line 29");

    // Scrolling again while stopped moves the kept place with the user.
    bar->setValue(100);
    ASSERT_TRUE(waitFor([&] { return modelFirst() == 100; }));
    replies(5, true);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(topLine().toStdString(), "line 99");

    // Autoscrolling again: back to the end.
    replies(1, false);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(edit->document()->lastBlock().text().toStdString(),
              "line " + std::to_string(next - 1));
}

}  // namespace
}  // namespace hlc::ui::testing
