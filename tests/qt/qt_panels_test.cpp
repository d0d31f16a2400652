// Panels as windows: menus, the close box, child panels, popups, panel
// files, screenshots, and the event loop of the front-end.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <atomic>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "platform/qt/qt_text.h"
#include "qt_test_support.h"

namespace hlc::ui::testing {
namespace {

using QtPanels = QtFixture;

// Returns null when the panel's widget is not a QMainWindow, so callers check the result before
// using it.
QMainWindow* mainWindow(QtFrontEnd& fe, int panel) {
    return qobject_cast<QMainWindow*>(fe.panelWidget(panel));
}

// While the front-end lives, Qt's own messages go through the diagnostic log
// with its levels; afterwards Qt prints them itself again.
TEST_F(QtPanels, QtMessagesTakeTheDiagnosticLog) {
    // A named category makes each forwarded message carry the "qt hlc.serial:" prefix that the
    // expected entries check.
    static const QLoggingCategory category("hlc.serial");
    std::vector<std::pair<log::Level, std::string>> got;
    // The sink captures `got` by reference. It is cleared again before the test returns, so no log
    // call can reach the vector after it is gone.
    log::setSink([&got](log::Level l, const std::string& m) { got.emplace_back(l, m); });
    // Keeps stderr quiet while the sink collects messages; turned back on before the test ends so
    // later tests print again.
    log::setStderr(false);
    // Creating the front-end is what routes Qt's messages into the log. A message sent before this
    // line would not appear in `got`.
    fe();
    qCWarning(category, "port %s gone", "COM3");
    qCDebug(category, "below the level");  // the log shows warnings and above
    qCCritical(category, "cannot draw");
    // Destroying the front-end hands Qt's messages back to Qt, so the warning on the next line
    // must not reach the sink.
    fe_.reset();
    qCWarning(category, "after the front-end");
    log::setStderr(true);
    log::setSink(nullptr);
    // Only two entries are expected: the debug line is below the log's level, a warning keeps the
    // warning level, and a critical message becomes an error.
    const std::vector<std::pair<log::Level, std::string>> expected = {
        {log::Level::warning, "qt hlc.serial: port COM3 gone"},
        {log::Level::error, "qt hlc.serial: cannot draw"}};
    EXPECT_EQ(got, expected);
}

TEST_F(QtPanels, MenuBarShowsMenusItemsSeparatorsAndCheckMarks) {
    const int p = shownPanel();
    const int bar = NewMenuBar(p);
    // A double underscore marks the mnemonic letter and becomes "&" in Qt, as the "&File" check
    // shows. A lone "&" in a label is doubled so Qt draws it as text, as "Open && load" shows.
    const int file = NewMenu(bar, "FILE", "__File");
    const int open = NewMenuItem(bar, file, "OPEN", "Open & load");
    // The trailing true makes this item a separator; its empty label does not matter, and it gets
    // no callback.
    NewMenuItem(bar, file, "SEP", "", true);
    const int quit = NewMenuItem(bar, file, "QUIT", "E__xit");
    const int view = NewMenu(bar, "VIEW", "View");
    const int log = NewMenuItem(bar, view, "LOG", "Log");
    SetMenuBarAttribute(bar, log, Attr::Checked, 1);
    SetMenuBarAttribute(bar, open, Attr::ToolTip, "Opens a file");
    // recordMenu stores every call in the Recorder singleton, which the checks after the trigger
    // read back.
    for (int item : {open, quit, log}) InstallMenuCallback(bar, item, recordMenu, nullptr);
    // Lets the front-end's queued work run so the bar's widgets exist before they are inspected.
    pump();

    QMainWindow* w = mainWindow(fe(), p);
    ASSERT_TRUE(w && w->menuWidget());
    auto* menuBar = qobject_cast<QMenuBar*>(w->menuWidget());
    ASSERT_NE(menuBar, nullptr);
    const QList<QAction*> menus = menuBar->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "&File");
    EXPECT_EQ(menus[1]->text(), "View");
    const QList<QAction*> items = menus[0]->menu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "Open && load");
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), "E&xit");
    // An item's tool tip shows in its menu; a menu without any shows none.
    EXPECT_EQ(items[0]->toolTip(), "Opens a file");
    // Tool tips are visible only in a menu where at least one item has one: File holds Open's tip
    // and View has none.
    EXPECT_TRUE(menus[0]->menu()->toolTipsVisible());
    EXPECT_FALSE(menus[1]->menu()->toolTipsVisible());
    QAction* logAction = menus[1]->menu()->actions().value(0);
    ASSERT_NE(logAction, nullptr);
    EXPECT_TRUE(logAction->isChecked());
    EXPECT_FALSE(items[0]->isChecked());
    // The client area keeps the panel's size under the bar.
    EXPECT_EQ(w->centralWidget()->height(), 480);

    // trigger() runs at once, so exactly one event is recorded: on the main thread, with the Exit
    // item's id as control and the bar's panel as panel.
    items[2]->trigger();
    auto events = Recorder::get().events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].control, quit);
    EXPECT_EQ(events[0].panel, p);
    EXPECT_EQ(events[0].thread, mainThread_);

    // Qt would flip the check mark by itself; the model keeps it unless the
    // program changes it.
    logAction->trigger();
    pump();
    // The check mark stays on after the trigger, because the model, not Qt, decides the checked
    // state.
    EXPECT_TRUE(logAction->isChecked());
    // The attributes are changed from another thread. After the join, the widgets only change once
    // the main thread has run the queued updates, which is why waitFor is used below.
    std::thread([&] {
        SetMenuBarAttribute(bar, log, Attr::Checked, 0);
        SetMenuBarAttribute(bar, open, Attr::Dimmed, 1);
        SetMenuBarAttribute(bar, open, Attr::ToolTip, "Opens a file (not now)");
    }).join();
    ASSERT_TRUE(waitFor([&] { return !items[0]->isEnabled(); }));
    EXPECT_TRUE(waitFor([&] { return items[0]->toolTip() == "Opens a file (not now)"; }));
    EXPECT_FALSE(logAction->isChecked());
    // Dimmed items do nothing even when triggered.
    Recorder::get().clear();
    // With the recorder cleared, triggering the dimmed Open item must leave it empty.
    items[0]->trigger();
    EXPECT_TRUE(Recorder::get().events().empty());

    // New items rebuild the bar; discarding it removes it.
    NewMenuItem(bar, view, "GRID", "Grid");
    pump();
    // Fetched again because adding an item rebuilds the bar; the View menu now holds Log and Grid.
    menuBar = qobject_cast<QMenuBar*>(w->menuWidget());
    ASSERT_NE(menuBar, nullptr);
    EXPECT_EQ(menuBar->actions()[1]->menu()->actions().size(), 2);
    DiscardMenuBar(bar);
    pump();
    // After the discard, the menu widget still exists but is hidden and empty. The client area
    // stays 480 high, so the panel's controls do not move.
    ASSERT_NE(w->menuWidget(), nullptr);
    EXPECT_TRUE(w->menuWidget()->isHidden());
    EXPECT_TRUE(qobject_cast<QMenuBar*>(w->menuWidget())->actions().isEmpty());
    EXPECT_EQ(w->centralWidget()->height(), 480);
}

TEST_F(QtPanels, CloseBoxAsksTheProgramAndDiscardDestroys) {
    const int p = shownPanel();
    InstallPanelCallback(p, recordPanel, nullptr);
    // A QPointer turns null once the widget is deleted, which the check at the end relies on.
    QPointer<QWidget> w = fe().panelWidget(p);
    ASSERT_TRUE(w);
    // close() returns false: the close box only reports EVENT_CLOSE to the program, and the window
    // stays up.
    EXPECT_FALSE(w->close());
    pump();
    const auto events = Recorder::get().of(p, 0, EVENT_CLOSE);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].thread, mainThread_);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(panelExists(p));

    std::thread([&] { DiscardPanel(p); }).join();
    ASSERT_TRUE(waitFor([&] { return fe().panelWidget(p) == nullptr; }));
    // The window is deleted through posted deferred-delete events; sending them now makes the
    // deletion visible to the QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

// Commit callback that discards its own panel and then opens a modal popup. The popup's nested
// loop runs while the button's click handler is still on the stack. All other events return 0 with
// no effect.
int discardOwnPanel(int panel, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    DiscardPanel(panel);
    // A dialog's loop while the button's click is still on the stack: the
    // discarded window must not be deleted under it.
    MessagePopup("Closed", "The panel is gone");
    return 0;
}

TEST_F(QtPanels, ButtonDiscardingItsOwnPanelInsideADialogIsSafe) {
    const int p = shownPanel();
    const int b = NewCtrl(p, CtrlKind::CommandButton, "Close", 40, 16);
    InstallCtrlCallback(p, b, discardOwnPanel, nullptr);
    pump();
    QPointer<QWidget> window = fe().panelWidget(p);
    auto* button = qobject_cast<QPushButton*>(fe().ctrlWidget(p, b));
    ASSERT_TRUE(window && button);
    bool answered = false, drawnWhileUp = false;
    // Runs when the next dialog appears. It waits up to 5000 ms for the panel's widget to be
    // unmapped, which proves the discard was handled inside the nested loop, then accepts the
    // dialog to end that loop.
    answerNextDialog([&](QDialog* d) {
        // The discard is drawn while the dialog is up.
        drawnWhileUp = QTest::qWaitFor([&] { return fe().panelWidget(p) == nullptr; }, 5000);
        answered = true;
        d->accept();
    });
    // mouseClick returns only after the callback and its dialog are done, so both flags are
    // already set for the checks that follow.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(drawnWhileUp);
    EXPECT_FALSE(panelExists(p));
    EXPECT_EQ(fe().panelWidget(p), nullptr);
    // Only here, after the click has fully unwound, is the window actually deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(QtPanels, ShowHideAndMoveFromAWorker) {
    // Parent 0 makes a top-level panel. It is not displayed, so its window stays hidden after the
    // pump.
    const int p = NewPanel(0, "Later", 30, 50, 200, 300);
    pump();
    QWidget* w = fe().panelWidget(p);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isVisible());
    // The three changes are made on a worker. Waiting for visibility is enough before checking
    // title and width, because they were queued after the display.
    std::thread([&] {
        DisplayPanel(p);
        SetPanelAttribute(p, Attr::Title, std::string("Shown"));
        SetPanelAttribute(p, Attr::Width, 420);
    }).join();
    ASSERT_TRUE(waitFor([&] { return w->isVisible(); }));
    EXPECT_EQ(w->windowTitle(), "Shown");
    // The panel's width sets the central widget, i.e. the client area, not the window frame.
    EXPECT_EQ(qobject_cast<QMainWindow*>(w)->centralWidget()->width(), 420);
    // Dimming a panel disables its whole window.
    std::thread([&] { SetPanelAttribute(p, Attr::Dimmed, 1); }).join();
    ASSERT_TRUE(waitFor([&] { return !w->isEnabled(); }));
    std::thread([&] { HidePanel(p); }).join();
    ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }));
}

TEST_F(QtPanels, ChildPanelSitsInItsParentAndScalesItsControls) {
    const int p = shownPanel();
    // Top 100, left 40, height 100, width 200. QRect takes x first, so the geometry check reads
    // QRect(40, 100, 200, 100).
    const int child = NewPanel(p, "", 100, 40, 100, 200);
    const int c = NewCtrl(child, CtrlKind::String, "", 20, 10);
    SetCtrlAttribute(child, c, Attr::Width, 100);
    SetCtrlAttribute(child, c, Attr::Height, 20);
    DisplayPanel(child);
    pump();
    QWidget* cw = fe().panelWidget(child);
    ASSERT_NE(cw, nullptr);
    // A child panel sits in its parent's central widget, so its offsets are measured inside the
    // client area.
    EXPECT_EQ(cw->parentWidget(), qobject_cast<QMainWindow*>(fe().panelWidget(p))->centralWidget());
    EXPECT_EQ(cw->geometry(), QRect(40, 100, 200, 100));
    EXPECT_TRUE(cw->isVisible());
    QWidget* edit = fe().ctrlWidget(child, c);
    EXPECT_EQ(edit->parentWidget(), cw);
    EXPECT_EQ(edit->geometry(), QRect(10, 20, 100, 20));

    // Without scaling a bigger panel leaves the controls alone.
    SetPanelAttribute(child, Attr::Width, 400);
    pump();
    EXPECT_EQ(cw->width(), 400);
    EXPECT_EQ(edit->geometry(), QRect(10, 20, 100, 20));
    // With scaling the controls grow with the panel.
    SetPanelAttribute(child, Attr::Width, 200);
    // Scaling is turned on at 200x100, and that size becomes the reference. Growing to 400x200
    // doubles the control: left 10 to 20, top 20 to 40, size 100x20 to 200x40.
    SetPanelAttribute(child, Attr::ScaleContentsOnResize, 1);
    pump();
    SetPanelAttribute(child, Attr::Width, 400);
    SetPanelAttribute(child, Attr::Height, 200);
    pump();
    EXPECT_EQ(cw->geometry(), QRect(40, 100, 400, 200));
    EXPECT_EQ(edit->geometry(), QRect(20, 40, 200, 40));
    // The model keeps the controls' own numbers.
    int w = 0;
    // The model still holds width 100; scaling changes only the drawn widget.
    GetCtrlAttribute(child, c, Attr::Width, w);
    EXPECT_EQ(w, 100);

    // A scaling top-level panel moves and sizes its child panels with it.
    SetPanelAttribute(p, Attr::ScaleContentsOnResize, 1);
    pump();
    // The child's left moves from 40 to 80, so the parent scales by 2 both ways and the child's
    // 400x200 becomes 800x400.
    SetPanelAttribute(p, Attr::Width, 1280);
    SetPanelAttribute(p, Attr::Height, 960);
    ASSERT_TRUE(waitFor([&] { return cw->geometry() == QRect(80, 200, 800, 400); }));
    // The child scales too: drawn 4 times its first size.
    EXPECT_EQ(edit->geometry(), QRect(40, 80, 400, 80));

    HidePanel(child);
    pump();
    EXPECT_FALSE(cw->isVisible());
}

TEST_F(QtPanels, PopupIsApplicationModalUntilRemoved) {
    const int main = shownPanel();
    const int popup = NewPanel(0, "Question", 100, 100, 120, 240);
    // InstallPopup shows the panel at once and makes it application-modal.
    InstallPopup(popup);
    pump();
    QWidget* w = fe().panelWidget(popup);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), w);
    EXPECT_NE(fe().panelWidget(main), w);
    // Removing the popup hides it, sets it back to non-modal and leaves no active modal widget.
    RemovePopup(popup);
    pump();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(QtPanels, PanelFilesLoadAsWidgets) {
    // The panel file names its callback as text; this registration resolves that name, spelled as
    // the file spells it, to recordCtrl.
    registerCallbackName("ExitCallBak", recordCtrl);
    setPanelsDirectory(std::string(HLC_TEST_SOURCE_DIR) + "/../panels");
    // A result above 0 is a panel handle; otherwise lastError() says why the load failed.
    const int p = LoadPanel(0, "GetProduct.uir", 1);
    ASSERT_GT(p, 0) << lastError();
    // The position of the PORTCOMBOUI control in the model is read so the port panel can be placed
    // over it.
    const int deco = ctrlFromName(p, "PORTCOMBOUI");
    int top = 0, left = 0;
    GetCtrlAttribute(p, deco, Attr::Top, top);
    GetCtrlAttribute(p, deco, Attr::Left, left);
    const int port = LoadPanel(p, "COMCombo.uir", 1);
    ASSERT_GT(port, 0) << lastError();
    SetPanelAttribute(port, Attr::Top, top);
    SetPanelAttribute(port, Attr::Left, left);
    DisplayPanel(p);
    DisplayPanel(port);
    pump();

    QWidget* w = fe().panelWidget(p);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Product Configuration");  // the placeholder gives way
    // Geometry and colours are the file's (read back from the model).
    auto modelRect = [](int panel, int c) {
        int l = 0, t = 0, wd = 0, h = 0;
        GetCtrlAttribute(panel, c, Attr::Left, l);
        GetCtrlAttribute(panel, c, Attr::Top, t);
        GetCtrlAttribute(panel, c, Attr::Width, wd);
        GetCtrlAttribute(panel, c, Attr::Height, h);
        return QRect(l, t, wd, h);
    };
    int pw0 = 0, ph0 = 0;
    GetPanelAttribute(p, Attr::Width, pw0);
    GetPanelAttribute(p, Attr::Height, ph0);
    EXPECT_EQ(qobject_cast<QMainWindow*>(w)->centralWidget()->size(), QSize(pw0, ph0));
    const int msgId = ctrlFromName(p, "TEXTMSG");
    auto* msg = qobject_cast<QLabel*>(fe().ctrlWidget(p, msgId));
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->text(), "Configration Hardware");
    EXPECT_EQ(msg->geometry(), modelRect(p, msgId));
    int textColor = 0;
    GetCtrlAttribute(p, msgId, Attr::TextColor, textColor);
    // Only checked when the file gives a positive text colour; rgbColor turns the model's value
    // into a QColor.
    if (textColor > 0) {
        EXPECT_EQ(msg->palette().color(QPalette::Active, QPalette::WindowText),
                  rgbColor(textColor));
    }
    const int checkId = ctrlFromName(p, "V_D_OUO_2");
    auto* check = qobject_cast<QCheckBox*>(fe().ctrlWidget(p, checkId));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), "Include PhotoSensor");
    EXPECT_EQ(check->geometry(), modelRect(p, checkId));
    // A control hidden in the file stays hidden even after its panel is displayed.
    QWidget* hidden = fe().ctrlWidget(p, ctrlFromName(p, "V_S_IN2"));
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->isVisible());
    auto* save = qobject_cast<QPushButton*>(fe().ctrlWidget(p, ctrlFromName(p, "SAVE_LOAD")));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), "Save Configuration and Reload");

    QWidget* pw = fe().panelWidget(port);
    ASSERT_NE(pw, nullptr);
    int portW = 0, portH = 0;
    GetPanelAttribute(port, Attr::Width, portW);
    GetPanelAttribute(port, Attr::Height, portH);
    // The child's geometry uses the left and top read from PORTCOMBOUI, inside the parent's client
    // area.
    EXPECT_EQ(pw->geometry(), QRect(left, top, portW, portH));
    EXPECT_TRUE(pw->isVisible());
    auto* ring = qobject_cast<QComboBox*>(fe().ctrlWidget(port, ctrlFromName(port, "PORTCOMBO")));
    ASSERT_NE(ring, nullptr);
    // The ring's label is a separate widget, reached through ctrlLabel.
    EXPECT_EQ(fe().ctrlLabel(port, ctrlFromName(port, "PORTCOMBO"))->text(), "Select COM port");
    const int exitId = ctrlFromName(port, "EXIT_BUTTON");
    auto* exitButton = qobject_cast<QPushButton*>(fe().ctrlWidget(port, exitId));
    ASSERT_NE(exitButton, nullptr);
    EXPECT_EQ(exitButton->text(), "Exit");
    std::string label;
    GetCtrlAttribute(port, exitId, Attr::Label, label);
    EXPECT_EQ(label, "__Exit");  // the model keeps the file's text
    // The click sends one EVENT_COMMIT to recordCtrl, through the name registered at the start of
    // the test.
    QTest::mouseClick(exitButton, Qt::LeftButton);
    EXPECT_EQ(Recorder::get().of(port, exitId, EVENT_COMMIT).size(), 1u);
}

TEST_F(QtPanels, GrabPanelWritesAPictureOfThePanel) {
    const int p = shownPanel(320, 200);
    NewCtrl(p, CtrlKind::CommandButton, "Picture", 40, 16);
    const std::string file =
        (std::filesystem::temp_directory_path() / "hlc-qt-grab-test.png").string();
    // Removes any old picture, so loading the file later proves that grabPanel wrote it.
    std::filesystem::remove(file);
    ASSERT_TRUE(grabPanel(p, QString::fromStdString(file)));
    QImage image(QString::fromStdString(file));
    ASSERT_FALSE(image.isNull());
    // Dividing by devicePixelRatio gives logical pixels on high-DPI screens. The width must be
    // exactly 320, while the height is only bounded from below.
    EXPECT_EQ(image.width() / image.devicePixelRatio(), 320);
    EXPECT_GE(image.height() / image.devicePixelRatio(), 200);
    std::filesystem::remove(file);
    // Both a handle with no panel and a folder that cannot be written make grabPanel return false.
    EXPECT_FALSE(grabPanel(p + 100, QString::fromStdString(file)));
    EXPECT_FALSE(grabPanel(p, "/nonexistent-folder/x.png"));
}

TEST_F(QtPanels, FrontEndUsesFusionAndLeavesWindowsToTheProgram) {
    fe();
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    // The last window closing does not end the event loop; only QuitUserInterface does.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    EXPECT_EQ(QtFrontEnd::instance(), &fe());
    EXPECT_EQ(frontEnd(), &fe());
}

TEST_F(QtPanels, QuitBeforeRunReturnsAtOnce) {
    fe();
    // A quit requested before the run is stored, so RunUserInterface returns its code, 7, at once.
    QuitUserInterface(7);
    EXPECT_EQ(RunUserInterface(), 7);
    // The request is used up: the next run waits for its own quit.
    std::thread worker([] { QuitUserInterface(3); });
    const int code = RunUserInterface();
    worker.join();
    EXPECT_EQ(code, 3);
}

TEST_F(QtPanels, DeferredCallsRunOnTheMainThreadInOrder) {
    fe();
    std::vector<int> order;
    // Set inside the posted calls and read only after the loop returns and the worker is joined.
    std::atomic<bool> wrongThread{false};
    const std::thread::id main = mainThread_;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            postToMainThread([&, i] {
                if (std::this_thread::get_id() != main) wrongThread = true;
                order.push_back(i);
            });
        // Posted after all 50 calls, so the loop ends only once they have run, and it returns 0.
        postToMainThread([] { QuitUserInterface(0); });
    });
    EXPECT_EQ(RunUserInterface(), 0);
    worker.join();
    EXPECT_FALSE(wrongThread);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);

    // Static so the lambda can capture nothing, convert to a plain function pointer, and still
    // write a value that waitFor reads.
    static int deferredValue = 0;
    int value = 42;
    // `value` lives on this stack frame until waitFor sees 42, so the pointer stays valid while
    // the call runs.
    PostDeferredCall([](void* data) { deferredValue = *static_cast<int*>(data); }, &value);
    ASSERT_TRUE(waitFor([] { return deferredValue == 42; }));
}

TEST_F(QtPanels, DesktopIdentityAndUndecoratedTitles) {
    const int p = NewPanel(0, "Calibration", 40, 40, 100, 200);
    DisplayPanel(p);
    pump();
    // Window class, desktop entry and icon belong together.
    EXPECT_EQ(QCoreApplication::applicationName(), "hlc");
    EXPECT_EQ(QGuiApplication::desktopFileName(), "hlc");
    // A non-empty 32x32 pixmap shows that an application icon is set.
    EXPECT_FALSE(QApplication::windowIcon().pixmap(32, 32).isNull());
    EXPECT_EQ(fe().panelWidget(p)->windowTitle(), "Calibration");
    // No display name of its own: X11 would append it to every panel title.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

TEST_F(QtPanels, PlaceholderTitleGivesWayToTheWindowTitleOfTheFile) {
    const int errors = LoadPanel(0, "ErrorDialog.uir", 1);
    const int about = LoadPanel(0, "AboutSoft.uir", 1);
    ASSERT_GT(errors, 0);
    ASSERT_GT(about, 0);
    DisplayPanel(errors);
    DisplayPanel(about);
    pump();
    // The model keeps the file's title; the window says what the panel is.
    std::string title;
    GetPanelAttribute(errors, Attr::Title, title);
    // The model keeps the file's placeholder title, while the window shows the title text the file
    // gives it.
    EXPECT_EQ(title, kUntitledPanel);
    EXPECT_EQ(fe().panelWidget(errors)->windowTitle(), "Controller Messages");
    EXPECT_EQ(fe().panelWidget(about)->windowTitle(), "About software");
    // A title set by the program wins.
    SetPanelAttribute(errors, Attr::Title, "Bench 3");
    pump();
    EXPECT_EQ(fe().panelWidget(errors)->windowTitle(), "Bench 3");
}

}  // namespace
}  // namespace hlc::ui::testing
