#pragma once
// The headless front-end: the panel model without windows, an event loop of
// its own and, optionally, the line-based automation driver (driver.h) that
// plays the user: it lists panels and controls, sets values as a user would,
// presses keys, chooses menu items and answers dialogs. The command language
// is described in docs/automation.md.
//
// Use from the program's main:
//
//     auto fe = hlc::ui::makeHeadless(&std::cin, std::cout);    // or
//     auto fe = hlc::ui::makeHeadlessFromFile(path, std::cout, &error);
//     hlc::ui::setFrontEnd(fe.get());
//     ... load panels ...
//     int code = hlc::ui::RunUserInterface();
//     hlc::ui::setFrontEnd(nullptr);
//     fe.reset();  // stops the reader thread
//
// Threading rule: run(), the dialogs and beep() belong to the main thread
// (the one that calls run()); quit() and post() may be called from any
// thread. Driver commands and posted functions run only on the main thread,
// inside run() or inside a dialog's nested loop. Output lines are written
// only from the main thread, one whole line per write, flushed.
//
// run() may be nested (a modal loop run from a callback): quit() ends the
// innermost run(), and only the outermost prints "event quit".
//
// Functions posted before run() wait for it. When run() returns, functions
// still queued are dropped, and so is anything posted until run() starts
// again: a worker waiting in runOnMainThreadAndWait() is then released
// instead of waiting for a loop that is over.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/frontend.h"
#include "platform/headless/commands.h"

namespace hlc::ui {

class AutomationDriver;
class LineSource;

class HeadlessFrontEnd : public FrontEnd, public CommandHost {
public:
    // `out` receives the event lines and the driver's answers; not owned, it
    // must outlive the front-end. Without a driver, dialogs answer at once
    // with their default (OK, no, cancel, no file).
    explicit HeadlessFrontEnd(std::ostream& out);
    ~HeadlessFrontEnd() override;
    HeadlessFrontEnd(const HeadlessFrontEnd&) = delete;
    HeadlessFrontEnd& operator=(const HeadlessFrontEnd&) = delete;

    // Starts the automation driver on that command source (a reader thread
    // starts at once). Call once, before run().
    void attachDriver(std::unique_ptr<LineSource> source);
    bool hasDriver() const { return driver_ != nullptr; }

    int run() override;
    void quit(int code) override;  // also the driver's quit
    void post(std::function<void()> fn) override;

    void message(const std::string& title, const std::string& text) override;
    void messageWithDetail(const std::string& title, const std::string& text,
                           const std::string& detail) override;
    int confirm(const std::string& title, const std::string& text) override;
    int prompt(const std::string& title, const std::string& text, int maxLength,
               std::string& response) override;
    int fileSelect(const FileDialogRequest& request, std::vector<std::string>& paths) override;
    void beep() override;

    // ---- for the driver (main thread only)
    // Writes one output line (a newline is added) and flushes.
    void printLine(const std::string& line) override;
    // The innermost open dialog, or null.
    PendingDialog* topDialog() override { return dialogs_.empty() ? nullptr : dialogs_.back(); }
    // How many dialogs have opened so far.
    int dialogsOpened() const override { return nextDialogId_ - 1; }
    // Runs posted functions (no driver commands) until `done` returns true or
    // the time is up or the loop is quitting. `done` may be empty. Returns
    // true when `done` returned true.
    bool runFor(int milliseconds, const std::function<bool()>& done) override;

    // ---- for the driver's reader thread
    // Hands one command line to the main thread; waits until the slot is
    // free. Returns false when the front-end stopped listening.
    bool deliverCommand(std::string line);
    // The command source has ended.
    void deliverEndOfInput();
    // Wakes a deliverCommand() that waits, for good.
    void stopDelivery();

private:
    enum class Exit { Done, Quit, InputEnded, Timeout };
    struct LoopOptions {
        bool takeCommands = false;
        bool endOnInputEnd = false;  // leave when no command can come any more
        const std::function<bool()>* done = nullptr;
        std::optional<std::chrono::steady_clock::time_point> deadline;
        bool poll = false;  // re-check `done` now and then, not only after work
    };
    Exit loop(const LoopOptions& options);
    // True when a command line is waiting or may still come.
    bool commandsMayComeLocked() const;
    // Shows a dialog: prints its line, then waits for the driver's answer.
    void openDialog(PendingDialog& dialog, const std::string& describe);
    struct DialogSide : DialogOpener {
        explicit DialogSide(HeadlessFrontEnd& fe) : fe(fe) {}
        void openDialog(PendingDialog& dialog, const std::string& describe) override {
            fe.openDialog(dialog, describe);
        }
        HeadlessFrontEnd& fe;
    };

    std::ostream& out_;
    DialogSide dialogSide_;
    std::unique_ptr<AutomationDriver> driver_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;      // the main thread's loop
    std::condition_variable slotFree_;  // the reader thread
    std::deque<std::function<void()>> posted_;
    std::optional<std::string> command_;  // the one line handed over
    bool inputEnded_ = false;
    bool deliveryStopped_ = false;
    bool quitRequested_ = false;
    int quitCode_ = 0;
    bool loopEnded_ = false;  // run() returned: posted functions are dropped

    // main thread only
    std::vector<PendingDialog*> dialogs_;
    int nextDialogId_ = 1;
    int runDepth_ = 0;  // run() may be nested by a modal loop of the program
};

// Creates the headless front-end with a driver reading commands from `in`
// (nullptr: no driver). std::cin is read through file descriptor 0 so that
// destroying the front-end never waits for a line that does not come; any
// other stream must end by itself (file, string). `in` and `out` must outlive
// the front-end.
std::unique_ptr<HeadlessFrontEnd> makeHeadless(std::istream* in, std::ostream& out);
// Same with the commands of a script file, which the front-end owns. Returns
// null, with the reason in *error, when the file cannot be opened.
std::unique_ptr<HeadlessFrontEnd> makeHeadlessFromFile(const std::string& path, std::ostream& out,
                                                       std::string* error = nullptr);
// Same with commands read from a file descriptor (not closed by us), e.g. a
// pipe or a socket.
std::unique_ptr<HeadlessFrontEnd> makeHeadlessFromFd(int fd, std::ostream& out);

}  // namespace hlc::ui
