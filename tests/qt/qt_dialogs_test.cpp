// Dialogs asked for from worker threads (and the main thread) run on the
// main thread and hand their answers back.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "qt_test_support.h"

namespace hlc::ui::testing {
namespace {

class QtDialogs : public QtFixture {
protected:
    // Runs `ask` on a worker and keeps the GUI thread turning until it has
    // its answer.
    void onWorker(const std::function<void()>& ask) {
        fe();
        std::atomic<bool> done{false};
        std::thread worker([&] {
            ask();
            done = true;
        });
        // qWaitFor keeps handling this thread's events while it polls, which lets dialogs queued
        // from the worker run on the GUI thread; the limit is 20 seconds.
        const bool answered = QTest::qWaitFor([&] { return done.load(); }, 20000);
        // The worker is joined before returning because it uses `ask` and `done` by reference from
        // this frame.
        worker.join();
        EXPECT_TRUE(answered);
    }

    void SetUp() override {
        QtFixture::SetUp();
        std::error_code ec;
        // The process id in the name keeps test processes running side by side apart, and removing
        // first clears what a run with the same id left behind.
        dir_ = std::filesystem::temp_directory_path() /
               ("hlc-qt-dialogs-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_, ec);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        QtFixture::TearDown();
    }
    std::string touch(const std::string& name) {
        const auto path = dir_ / name;
        // Each file gets the same two-value line; the tests only need the files to exist.
        std::ofstream(path) << "1,2\n";
        return path.string();
    }
    std::filesystem::path dir_;
};

TEST_F(QtDialogs, MessageFromAWorkerIsShownAsPlainTextAndAnswered) {
    QString shownText, shownTitle;
    Qt::TextFormat format = Qt::RichText;
    std::thread::id dialogThread;
    answerNextDialog([&](QDialog* d) {
        auto* box = qobject_cast<QMessageBox*>(d);
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        shownTitle = box->windowTitle();
        format = box->textFormat();
        dialogThread = std::this_thread::get_id();
        // Accepting the box is the user's OK, which the call below reports as 0.
        box->accept();
    });
    int result = -1;
    onWorker([&] { result = MessagePopup("Error occured", "No DAC\nCheck <b>switch</b>"); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(shownTitle, "Error occured");
    EXPECT_EQ(shownText, "No DAC\nCheck <b>switch</b>");
    // Plain text means the "<b>" in the message is shown as written, not as bold.
    EXPECT_EQ(format, Qt::PlainText);
    // mainThread_ is kept by the fixture; the box must be built and run there even though the call
    // came from the worker.
    EXPECT_EQ(dialogThread, mainThread_);
}

TEST_F(QtDialogs, MessageFromTheMainThreadWaitsForTheUser) {
    fe();
    bool answered = false;
    answerNextDialog([&](QDialog* d) {
        answered = true;
        d->accept();
    });
    // On the main thread the call runs the dialog itself and returns only after the answer hook
    // has closed it.
    EXPECT_EQ(MessagePopup("Note", "From the main thread"), 0);
    EXPECT_TRUE(answered);
}

TEST_F(QtDialogs, ConfirmGivesOneForYesAndZeroForNo) {
    struct Row {
        QMessageBox::StandardButton click;
        int expected;
    };
    for (const Row& r : {Row{QMessageBox::Yes, 1}, Row{QMessageBox::No, 0}}) {
        // The hook is set again for each row because each hook answers one dialog; it reads the
        // row by reference, and the row stays alive until onWorker returns.
        answerNextDialog([&](QDialog* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            box->button(r.click)->click();
        });
        int result = -1;
        onWorker([&] { result = ConfirmPopup("Save", "Save the changes?"); });
        EXPECT_EQ(result, r.expected);
    }
    // Escape is a no.
    answerNextDialog([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    int result = -1;
    onWorker([&] { result = ConfirmPopup("Save", "Save the changes?"); });
    EXPECT_EQ(result, 0);
}

TEST_F(QtDialogs, PromptLimitsTheLengthAndCancelKeepsTheResponse) {
    QString label;
    answerNextDialog([&](QDialog* d) {
        ASSERT_NE(qobject_cast<QInputDialog*>(d), nullptr);
        auto* edit = d->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        for (QLabel* l : d->findChildren<QLabel*>())
            if (!l->text().isEmpty()) {
                label = l->text();
                EXPECT_EQ(l->textFormat(), Qt::PlainText);
            }
        // Ten characters are typed but the limit of 4 passed below lets only "abcd" into the
        // field.
        QTest::keyClicks(edit, "abcdefghij");
        d->accept();
    });
    std::string response = "old";
    int result = -1;
    onWorker([&] { result = PromptPopup("Colors", "How <many>?", response, 4); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(response, "abcd");
    EXPECT_EQ(label, "How <many>?");

    // A rejected prompt returns 0 and leaves the response as the last accepted one.
    answerNextDialog([](QDialog* d) { d->reject(); });
    onWorker([&] { result = PromptPopup("Colors", "How many?", response, 4); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(response, "abcd");
}

TEST_F(QtDialogs, FileSelectReportsExistingAndNewFiles) {
    const std::string existing = touch("points.csv");
    touch("notes.txt");
    FileDialogRequest request;
    request.directory = dir_.string();
    request.filter = "*.csv;*.txt";
    request.title = "Open point list";

    QStringList filters;
    answerNextDialog([&](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        dialog->selectFile(QString::fromStdString(existing));
        d->accept();  // as the Open or Save button does
    });
    std::string path;
    int result = -1;
    onWorker([&] { result = FileSelectPopup(request, path); });
    EXPECT_EQ(result, VAL_EXISTING_FILE_SELECTED);
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::path(existing));
    // "*.csv;*.txt" becomes one name filter whose label joins the patterns with commas, with "All
    // files (*)" added after it.
    EXPECT_EQ(filters, (QStringList{"*.csv, *.txt (*.csv *.txt)", "All files (*)"}));

    // Saving under a new name; the filter's extension is added, also when
    // the working folder holds a folder of that name.
    const std::filesystem::path workingBefore = std::filesystem::current_path();
    std::filesystem::create_directories(dir_ / "elsewhere" / "scan");
    // The working folder holds a folder named like the default name; the result must still be the
    // new file in request.directory, with the first filter's ".csv" added.
    std::filesystem::current_path(dir_ / "elsewhere");
    request.save = true;
    request.defaultName = "scan";
    answerNextDialog([&](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        d->accept();  // as the Open or Save button does
    });
    onWorker([&] { result = FileSelectPopup(request, path); });
    // Put back at once so later tests see the original working folder whatever the results below.
    std::filesystem::current_path(workingBefore);
    EXPECT_EQ(result, VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(std::filesystem::path(path), dir_ / "scan.csv");

    // Saving over a file that is there: no question from Qt, the result says so.
    request.defaultName = "points.csv";
    answerNextDialog([](QDialog* d) { d->accept(); });
    onWorker([&] { result = FileSelectPopup(request, path); });
    // Choosing a file that is already there reports it as existing, with no overwrite question
    // shown.
    EXPECT_EQ(result, VAL_EXISTING_FILE_SELECTED);
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::path(existing));

    // Cancel leaves the path alone.
    path = "unchanged";
    answerNextDialog([](QDialog* d) { d->reject(); });
    onWorker([&] { result = FileSelectPopup(request, path); });
    EXPECT_EQ(result, VAL_NO_FILE_SELECTED);
    EXPECT_EQ(path, "unchanged");
}

TEST_F(QtDialogs, MultiFileSelectReturnsEveryChosenFile) {
    const std::string a = touch("a.csv");
    const std::string b = touch("b.csv");
    FileDialogRequest request;
    request.directory = dir_.string();
    request.filter = "*.csv";
    answerNextDialog([&](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        // The name field takes several quoted names.
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        // Named "fileNameEdit" in QFileDialog's own widget dialog; space-separated quoted names
        // select several files.
        edit->setText("\"a.csv\" \"b.csv\"");
        d->accept();  // as the Open or Save button does
    });
    std::vector<std::string> paths;
    int result = -1;
    onWorker([&] { result = MultiFileSelectPopup(request, paths); });
    EXPECT_EQ(result, VAL_EXISTING_FILE_SELECTED);
    ASSERT_EQ(paths.size(), 2u);
    // Sorted so the comparison does not depend on the order the dialog returns the files in.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(std::filesystem::path(paths[0]), std::filesystem::path(a));
    EXPECT_EQ(std::filesystem::path(paths[1]), std::filesystem::path(b));
}

TEST_F(QtDialogs, AWaitingWorkerIsReleasedWhenTheFrontEndGoes) {
    fe();
    // Nobody answers and the GUI thread never turns: the queued dialog is
    // dropped with the front-end and the worker gets "no front-end".
    std::atomic<int> result{1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = MessagePopup("Late", "never shown");
        done = true;
    });
    // Give the worker time to queue its request (without turning the loop).
    for (int i = 0; i < 200 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    setFrontEnd(nullptr);
    fe_.reset();
    worker.join();
    EXPECT_TRUE(done);
    // result starts at 1 and the worker must have ended, so a nonzero value means the call
    // returned its "no front-end" failure, not an OK of 0.
    EXPECT_NE(result.load(), 0);
}

}  // namespace
}  // namespace hlc::ui::testing
