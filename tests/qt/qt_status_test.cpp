// The port panel's status cell as a user sees it: every state's text whole
// inside the cell, on its tint, in its text colour, clear of the edges.
#include <QLabel>

#include "link/port_combo.h"
#include "link/port_status.h"
#include "link/port_work.h"
#include "platform/clock.h"
#include "qt_test_support.h"

namespace hlc::ui::testing {
namespace {

class QtStatus : public QtFixture {
protected:
    void TearDown() override {
        PortWork.port.store(-1);
        link::resetPortCombo();
        platform::clock::install({});
        setPanelsDirectory("");
        QtFixture::TearDown();
    }
};

TEST_F(QtStatus, EveryStateIsShownWholeAndReadable) {
    registerCallbackName("ExitCallBak", recordCtrl);
    setPanelsDirectory(std::string(HLC_TEST_SOURCE_DIR) + "/../panels");
    const int port = LoadPanel(0, link::kPortPanelFile, 1);
    ASSERT_GT(port, 0) << lastError();
    DisplayPanel(port);
    PortComboWork.portPanel = port;
    PortComboWork.statusText = ctrlFromName(port, "CONNECT_STATUS");
    PortComboWork.portList = ctrlFromName(port, "PORTCOMBO");
    // The widest texts: a three-digit port, a two-digit count.
    PortWork.port.store(117);
    pump();
    auto* cell = qobject_cast<QLabel*>(fe().ctrlWidget(port, PortComboWork.statusText));
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->autoFillBackground());  // nothing said yet: no colour

    struct Case {
        int colour;
        int waiting;
        link::StatusState state;
        bool silent = false;  // the handshake had no answer for a while
    } cases[] = {
        {link::kColorAmber, 0, link::StatusState::Connecting},
        {link::kColorAmber, 0, link::StatusState::Connecting, true},
        {link::kColorGreen, 0, link::StatusState::Connected},
        {link::kColorBlue, 12, link::StatusState::MessagesWaiting},
        {link::kColorRed, 0, link::StatusState::Failed},
    };
    auto fits = [&] {
        const QRect room = cell->contentsRect();
        const QRect needed = cell->fontMetrics().boundingRect(
            room, int(cell->alignment()) | (cell->wordWrap() ? Qt::TextWordWrap : 0), cell->text());
        EXPECT_TRUE(room.contains(needed)) << "needs " << needed.width() << "x" << needed.height()
                                           << ", has " << room.width() << "x" << room.height();
    };
    // The strip's request for a port, the longer one of the two.
    SetCtrlVal(port, PortComboWork.statusText, link::pickPortText(false));
    pump();
    fits();
    double steady = 0;
    platform::clock::install({{}, [&steady] { return steady; }, {}});
    for (const Case& c : cases) {
        link::showMessagesWaiting(&PortComboWork, c.waiting);
        if (c.silent) {
            link::showConnecting(&PortComboWork);
            steady += link::kSilenceHintSeconds;
            ASSERT_TRUE(link::noteHandshakeSilence(&PortComboWork));
        } else {
            PortCombo_SetColorPort(&PortComboWork, c.colour, 0);
        }
        pump();
        SCOPED_TRACE(cell->text().toStdString());
        const link::StatusStyle& style = link::statusStyle(c.state);
        EXPECT_TRUE(cell->autoFillBackground());
        EXPECT_EQ(cell->palette().color(QPalette::Window), QColor(QRgb(style.background)));
        EXPECT_EQ(cell->palette().color(QPalette::WindowText), QColor(QRgb(style.text)));
        const QMargins m = cell->contentsMargins();
        EXPECT_GE(m.left(), 4);
        EXPECT_GE(m.right(), 4);
        // The whole text fits inside the margins: nothing is cut.
        fits();
    }
    EXPECT_EQ(cell->text().toStdString(), link::kStatusFailed);
}

}  // namespace
}  // namespace hlc::ui::testing
