/*
 * Runs the program's event loop without windows. One mutex-guarded state holds a queue of posted
 * functions, a one-line command slot that the driver's reader thread fills, and quit and
 * end-of-input flags. A single loop() serves run(), runFor() and the nested waits of dialogs, each
 * with different options. The reader thread hands lines over through deliverCommand(), which
 * blocks until loop() empties the slot, so at most one command waits at a time. Commands and
 * posted functions run inside loop() with the lock released, and a dialog prints its line, then
 * nests loop() until the driver answers it or no command can come.
 */
#include "platform/headless/headless_frontend.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "platform/headless/driver.h"
#include "platform/headless/protocol.h"

namespace hlc::ui {

namespace {

// How often a waiting condition is re-read when nothing wakes the loop (a
// worker may change a control without posting anything).
constexpr auto kPollInterval = std::chrono::milliseconds(5);

}  // namespace

// dialogSide_ only stores the reference; nothing is called on the object while it is being built.
HeadlessFrontEnd::HeadlessFrontEnd(std::ostream& out) : out_(out), dialogSide_(*this) {}

HeadlessFrontEnd::~HeadlessFrontEnd() {
    // The reader thread uses our mutex: stop it while everything still lives.
    driver_.reset();
}

void HeadlessFrontEnd::attachDriver(std::unique_ptr<LineSource> source) {
    // Only the first non-null source is taken; a second call or a null source is ignored.
    if (driver_ || !source) return;
    auto driver = std::make_unique<AutomationDriver>(*this, std::move(source));
    {
        // Set under the lock because commandsMayComeLocked() reads driver_ while holding mutex_.
        std::lock_guard<std::mutex> lock(mutex_);
        driver_ = std::move(driver);
    }
    // Started only once stored, so any line the reader thread delivers finds driver_ set when
    // loop() executes it.
    driver_->start();
}

int HeadlessFrontEnd::run() {
    // runDepth_ is main-thread only and is read without the lock; only the outermost run reopens
    // the loop by clearing loopEnded_, which lets post() queue again.
    const bool outermost = runDepth_ == 0;
    if (outermost) {
        std::lock_guard<std::mutex> lock(mutex_);
        loopEnded_ = false;
    }
    ++runDepth_;
    LoopOptions options;
    options.takeCommands = true;
    // Without a driver the loop cannot end by input end; it waits for quit().
    options.endOnInputEnd = driver_ != nullptr;
    // InputEnded means the script ran out of commands; quit(0) sets quitRequested_, so the next
    // pass returns Quit and the while ends.
    while (loop(options) == Exit::InputEnded) {
        // Every command of the script has run: the script is done.
        quit(0);
    }
    --runDepth_;
    int code = 0;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flags are cleared so an outer run() keeps looping after a nested one ends: quit(3)
        // inside a modal loop returns 3 there, and the outer run() continues.
        code = quitCode_;
        quitRequested_ = false;
        quitCode_ = 0;
        if (outermost) {
            loopEnded_ = true;
            // Taken with loopEnded_ set in the same locked step, so no post() can slip in between
            // and be left in the queue.
            dropped.swap(posted_);
        }
    }
    // A nested run (a modal loop of the program's own) ends quietly; the
    // outer loop goes on.
    if (!outermost) return code;
    // Dropped outside the lock: a caller waiting for one of them (a dialog
    // asked from a worker) learns that it will never run.
    dropped.clear();
    printLine("event quit " + std::to_string(code));
    return code;
}

void HeadlessFrontEnd::quit(int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (quitRequested_) return;  // the first quit decides the code
    quitRequested_ = true;
    quitCode_ = code;
    // Wakes every waiting loop, including one that waits with no deadline.
    wake_.notify_all();
}

void HeadlessFrontEnd::post(std::function<void()> fn) {
    if (!fn) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Before the first run() loopEnded_ is false, so functions posted early wait in the queue;
        // between runs they fall through to the drop below.
        if (!loopEnded_) {
            posted_.push_back(std::move(fn));
            wake_.notify_all();
            return;
        }
    }
    fn = nullptr;  // the loop is over: nobody would run it
}

// Called with mutex_ held. No driver or stopped delivery means no command can come; otherwise a
// line already in the slot counts, and so does input that has not ended.
bool HeadlessFrontEnd::commandsMayComeLocked() const {
    return driver_ && !deliveryStopped_ && (command_.has_value() || !inputEnded_);
}

// Each pass takes one unit of work under the lock, posted functions before commands, or else
// returns for quit, input end or timeout. It then runs that work unlocked, so the work may post,
// quit or nest another loop.
HeadlessFrontEnd::Exit HeadlessFrontEnd::loop(const LoopOptions& options) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        // Tested before any wait, so a dialog answered by the previous command ends its loop at
        // once.
        if (options.done && (*options.done)()) return Exit::Done;
        std::function<void()> fn;
        std::optional<std::string> line;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            for (;;) {
                // Quit outranks queued work: functions still queued wait for a later loop or are
                // dropped by the outermost run().
                if (quitRequested_) return Exit::Quit;
                if (!posted_.empty()) {
                    fn = std::move(posted_.front());
                    posted_.pop_front();
                    break;
                }
                // runFor() leaves takeCommands false, so a line stays in the slot while a loop of
                // posted functions only runs.
                if (options.takeCommands && command_) {
                    line = std::move(command_);
                    command_.reset();
                    // Releases the reader thread blocked in deliverCommand() so it can hand over
                    // the next line.
                    slotFree_.notify_all();
                    break;
                }
                // Checked only when queue and slot are empty, so every delivered line runs before
                // InputEnded is reported.
                if (options.endOnInputEnd && !commandsMayComeLocked()) return Exit::InputEnded;
                const auto now = Clock::now();
                if (options.deadline && now >= *options.deadline) return Exit::Timeout;
                // No timer is needed here: post, command delivery, quit, end of input and
                // stopDelivery() all notify wake_.
                if (!options.deadline && !options.poll) {
                    wake_.wait(lock);
                    continue;
                }
                // Example: with a deadline 100 ms away and poll set, the wait is 5 ms; without
                // poll it sleeps to the deadline.
                auto until = options.deadline ? *options.deadline : now + kPollInterval;
                if (options.poll) until = std::min(until, now + kPollInterval);
                wake_.wait_until(lock, until);
                // Leaves with nothing to run so the outer loop re-tests done; without poll an
                // early wake just loops back to re-check.
                if (options.poll) break;  // re-read the condition
            }
        }
        if (fn) {
            fn();
        } else if (line) {
            driver_->execute(*line);
        }
        // Also checked after the work, so a long function ends a timed loop; done gets a last look
        // so a result reached at the deadline still counts.
        if (options.deadline && Clock::now() >= *options.deadline) {
            if (options.done && (*options.done)()) return Exit::Done;
            return Exit::Timeout;
        }
    }
}

bool HeadlessFrontEnd::runFor(int milliseconds, const std::function<bool()>& done) {
    LoopOptions options;
    options.deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, milliseconds));
    if (done) {
        options.done = &done;
        // Polling is needed because the state done reads may change without anything notifying
        // wake_.
        options.poll = true;
    }
    return loop(options) == Exit::Done;
}

void HeadlessFrontEnd::openDialog(PendingDialog& dialog, const std::string& describe) {
    // Ids count up from 1 for the front-end's whole life, which is why dialogsOpened() is
    // nextDialogId_ - 1.
    dialog.id = nextDialogId_++;
    // Printed even when the dialog then answers at once, so the output lists every dialog.
    printLine("dialog " + std::to_string(dialog.id) + " " + describe);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Nobody can answer: the default answer, at once.
        if (quitRequested_ || !commandsMayComeLocked()) return;
    }
    // Kept on the stack for the loop's duration so topDialog() lets commands reach it; nested
    // dialogs stack with the innermost last.
    dialogs_.push_back(&dialog);
    const std::function<bool()> done = [&dialog] { return dialog.answered; };
    LoopOptions options;
    options.takeCommands = true;
    options.endOnInputEnd = true;
    options.done = &done;
    // The Exit value is not used: on quit or end of input the dialog is simply left with answered
    // false.
    loop(options);
    dialogs_.pop_back();
}

void HeadlessFrontEnd::message(const std::string& title, const std::string& text) {
    // Each dialog function hands dialogSide_ to the driver helper, which calls back into
    // openDialog().
    driverMessage(dialogSide_, title, text, nullptr);
}

void HeadlessFrontEnd::messageWithDetail(const std::string& title, const std::string& text,
                                         const std::string& detail) {
    driverMessage(dialogSide_, title, text, &detail);
}

int HeadlessFrontEnd::confirm(const std::string& title, const std::string& text) {
    return driverConfirm(dialogSide_, title, text);
}

int HeadlessFrontEnd::prompt(const std::string& title, const std::string& text, int maxLength,
                             std::string& response) {
    return driverPrompt(dialogSide_, title, text, maxLength, response);
}

int HeadlessFrontEnd::fileSelect(const FileDialogRequest& request,
                                 std::vector<std::string>& paths) {
    return driverFileSelect(dialogSide_, request, paths);
}

void HeadlessFrontEnd::beep() {
    printLine("event beep");
}

void HeadlessFrontEnd::printLine(const std::string& line) {
    std::string whole;
    whole.reserve(line.size() + 1);
    whole += line;
    whole += '\n';
    // One write of the whole line, then a flush, so each line reaches out_ in one piece.
    out_.write(whole.data(), static_cast<std::streamsize>(whole.size()));
    out_.flush();
}

bool HeadlessFrontEnd::deliverCommand(std::string line) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Blocks the reader thread while an unread line sits in the slot; stopDelivery() also releases
    // it, and the line is then dropped.
    slotFree_.wait(lock, [this] { return !command_ || deliveryStopped_; });
    if (deliveryStopped_) return false;
    command_ = std::move(line);
    wake_.notify_all();
    return true;
}

void HeadlessFrontEnd::deliverEndOfInput() {
    std::lock_guard<std::mutex> lock(mutex_);
    // loop() reports InputEnded once the slot is empty as well.
    inputEnded_ = true;
    wake_.notify_all();
}

void HeadlessFrontEnd::stopDelivery() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Lasting: afterwards commandsMayComeLocked() is false and each deliverCommand() returns false
    // at once.
    deliveryStopped_ = true;
    slotFree_.notify_all();
    wake_.notify_all();
}

std::unique_ptr<HeadlessFrontEnd> makeHeadless(std::istream* in, std::ostream& out) {
    auto fe = std::make_unique<HeadlessFrontEnd>(out);
    // std::cin is recognised by address and read through descriptor 0; any other non-null stream
    // is read directly, and null gives a front-end with no driver.
    if (in == &std::cin) {
        fe->attachDriver(makeFdSource(0));
    } else if (in) {
        fe->attachDriver(makeStreamSource(*in));
    }
    return fe;
}

std::unique_ptr<HeadlessFrontEnd> makeHeadlessFromFile(const std::string& path, std::ostream& out,
                                                       std::string* error) {
    // Opened before the front-end is built, so an unreadable file returns null without creating
    // one.
    auto file = std::make_unique<std::ifstream>(path, std::ios::in | std::ios::binary);
    if (!file->is_open()) {
        if (error) *error = "cannot open the script " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    auto fe = std::make_unique<HeadlessFrontEnd>(out);
    // The stream is moved into the source, so the front-end owns the file until it is destroyed.
    fe->attachDriver(makeOwnedStreamSource(std::move(file)));
    return fe;
}

std::unique_ptr<HeadlessFrontEnd> makeHeadlessFromFd(int fd, std::ostream& out) {
    auto fe = std::make_unique<HeadlessFrontEnd>(out);
    fe->attachDriver(makeFdSource(fd));
    return fe;
}

}  // namespace hlc::ui
