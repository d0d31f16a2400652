#pragma once
// The event loop and deferred calls, served by whichever front-end (Qt or
// headless) the program installed; it also serves the dialogs of
// ui_dialogs.h.
//
// Threading rule: RunUserInterface runs on the main thread. QuitUserInterface
// and PostDeferredCall may be called from any thread; the deferred call runs
// on the main thread.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace hlc::ui {

// Whoever shows the modal dialogs and takes their answers: the front-end,
// or a control-socket client for the dialogs its commands open. Called on the
// main thread only (the free functions below take care of other threads).
class DialogHandler {
public:
    virtual ~DialogHandler() = default;
    virtual void message(const std::string& title, const std::string& text) = 0;
    // A message with details the user can open (why a file failed, ...).
    // Front-ends that have no place for them show them under the text.
    virtual void messageWithDetail(const std::string& title, const std::string& text,
                                   const std::string& detail) {
        message(title, detail.empty() ? text : text + "\n\n" + detail);
    }
    // 1 for yes/OK, 0 for no/cancel.
    virtual int confirm(const std::string& title, const std::string& text) = 0;
    // 1 and the response for OK, 0 for cancel.
    virtual int prompt(const std::string& title, const std::string& text, int maxLength,
                       std::string& response) = 0;
    // A VAL_*_SELECTED result; paths filled for a selection.
    virtual int fileSelect(const FileDialogRequest& request, std::vector<std::string>& paths) = 0;
};

class FrontEnd : public DialogHandler {
public:
    // Runs the event loop until quit(); returns the code given to quit().
    virtual int run() = 0;
    // Ends run(); safe from any thread and before run() starts (then run()
    // returns at once).
    virtual void quit(int code) = 0;
    // Queues fn to run on the main thread; safe from any thread.
    virtual void post(std::function<void()> fn) = 0;
    // Runs the event loop inside the current call (posted functions, timers,
    // drawing; the user's input to the windows is held back meanwhile) until
    // `done` (may be empty) returns true, the time is up or the loop is
    // quitting. True when `done` returned true. Main thread only. A
    // front-end without a loop of its own can only check once.
    virtual bool runFor(int milliseconds, const std::function<bool()>& done) {
        (void)milliseconds;
        return done && done();
    }
    virtual void beep() {}
    // Saves the control's picture as a PNG file (main thread). 1, or -1 with
    // the reason; a front-end without windows has no pictures.
    virtual int savePicture(int panel, int control, const std::string& pngPath,
                            std::string& problem) {
        (void)panel;
        (void)control;
        (void)pngPath;
        problem = "no window to take a picture from";
        return -1;
    }
};

// While set, the dialogs that open on the main thread go to `handler`
// instead of the front-end (a control-socket client answers the dialogs its
// command opens). Main thread only; returns the handler it replaces.
DialogHandler* setDialogHandler(DialogHandler* handler);

// Installs the front-end (not owned). Null removes it.
void setFrontEnd(FrontEnd* frontEnd);
FrontEnd* frontEnd();

int RunUserInterface();
int QuitUserInterface(int code);
// Runs fn(data) on the main thread later. Returns 0, or UIE_NoFrontEnd.
int PostDeferredCall(DeferredCallbackPtr fn, void* data);
int postToMainThread(std::function<void()> fn);
// Runs fn on the main thread about `ms` milliseconds from now. One timer
// thread serves every caller (no thread per delay); calls due at the same
// time run in the order they were made. Returns 0, or UIE_NoFrontEnd when no
// front-end is installed when it falls due (fn is then dropped).
int postToMainThreadAfter(int ms, std::function<void()> fn);

// Runs fn on the main thread and waits for it when called from another
// thread; runs it at once on the main thread. Returns false when there is no
// front-end or the loop ended before fn ran.
bool runOnMainThreadAndWait(const std::function<void()>& fn);

// A control's picture as PNG, taken by the front-end on the main thread.
// 1, or -1 with the reason in *problem.
int saveCtrlPicture(int panel, int control, const std::string& pngPath, std::string* problem);

}  // namespace hlc::ui
