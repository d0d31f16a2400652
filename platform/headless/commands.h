#pragma once
// The automation commands (docs/automation.md), one parser and one command
// table for every side that sends them: standard input, a script file and
// the clients of the control socket. A side is a CommandHost: where the
// answer lines go, the dialogs waiting for its answers, and waits.
//
// Threading rule: everything here runs on the main thread. A command may
// open a dialog whose nested loop runs further commands, so
// CommandRunner::execute() is re-entrant.
#include <functional>
#include <string>
#include <vector>

#include "platform/frontend.h"

namespace hlc::ui {

// A dialog waiting for a driver's answer. Lives on the stack of the dialog
// call.
struct PendingDialog {
    enum class Kind { Message, Confirm, Prompt, File };
    int id = 0;
    Kind kind = Kind::Message;
    std::string title, text;
    int maxLength = 0;          // prompt
    FileDialogRequest request;  // file
    bool answered = false;
    int result = 0;                  // what the dialog function returns
    std::string response;            // prompt
    std::vector<std::string> paths;  // file
};

class CommandHost {
public:
    virtual ~CommandHost() = default;
    // Writes one answer or event line (the newline is added).
    virtual void printLine(const std::string& line) = 0;
    // The innermost dialog waiting for this side's answer, or null.
    virtual PendingDialog* topDialog() = 0;
    // How many dialogs this side has been shown so far.
    virtual int dialogsOpened() const = 0;
    // Runs the event loop until `done` holds or the time is up; true when
    // `done` held.
    virtual bool runFor(int milliseconds, const std::function<bool()>& done) = 0;
    virtual void quit(int code) = 0;
};

// Runs command lines for one side and prints their answers.
class CommandRunner {
public:
    explicit CommandRunner(CommandHost& host) : host_(host) {}
    void execute(const std::string& line);

private:
    CommandHost& host_;
    int dialogMark_ = 0;  // dialogs opened when the last command began
};

// A side that shows dialogs as "dialog" lines and waits for their answers.
class DialogOpener {
public:
    virtual ~DialogOpener() = default;
    // Gives the dialog its id, prints its line ("dialog <id> " + describe)
    // and returns once it is answered, or at once with it unanswered (its
    // default) when nobody can answer.
    virtual void openDialog(PendingDialog& dialog, const std::string& describe) = 0;
};

// The dialog calls of such a side: the dialog's line, then the answer or
// the default (OK, no, cancel, no file) when it stays unanswered.
void driverMessage(DialogOpener& side, const std::string& title, const std::string& text,
                   const std::string* detail);
int driverConfirm(DialogOpener& side, const std::string& title, const std::string& text);
int driverPrompt(DialogOpener& side, const std::string& title, const std::string& text,
                 int maxLength, std::string& response);
int driverFileSelect(DialogOpener& side, const FileDialogRequest& request,
                     std::vector<std::string>& paths);

}  // namespace hlc::ui
