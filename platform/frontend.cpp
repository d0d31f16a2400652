/*
 * Forwards the user-interface calls to the installed FrontEnd, held in an atomic pointer that any
 * thread may read. Main-thread work goes through post, wrapped in runGuarded. Delayed work goes to
 * a lazily started, detached timer thread that posts each call when it falls due. Synchronous
 * calls block the caller on a shared WaitState until the posted function has run or been
 * destroyed; the popups use this to run the current dialog handler on the main thread and copy its
 * answer back.
 */
#include "platform/frontend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/fault.h"
#include "platform/threads.h"

namespace hlc::ui {
namespace {

std::atomic<FrontEnd*> gFrontEnd{nullptr};

// Shared between a waiting caller and the function queued for the main
// thread. When the queued function is dropped without running (the loop
// ended), the guard's destructor releases the caller.
struct WaitState {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    // done: the queued function is gone, whether it ran or was dropped, and the waiter may return.
    // ran: fn finished without an exception.
    bool ran = false;
};

struct DoneGuard {
    std::shared_ptr<WaitState> state;
    explicit DoneGuard(std::shared_ptr<WaitState> s) : state(std::move(s)) {}
    DoneGuard(const DoneGuard&) = delete;
    DoneGuard& operator=(const DoneGuard&) = delete;
    // Runs when the last copy of the queued lambda is destroyed, so the waiter is released also
    // when the loop drops the call unrun.
    ~DoneGuard() {
        std::lock_guard<std::mutex> g(state->mutex);
        state->done = true;
        state->cv.notify_all();
    }
};

}  // namespace

namespace {
DialogHandler* gDialogHandler = nullptr;  // main thread only

// The dialogs' addressee: the handler set for the command that runs, or the
// front-end.
DialogHandler* dialogs() {
    if (gDialogHandler) return gDialogHandler;
    return frontEnd();
}
}  // namespace

DialogHandler* setDialogHandler(DialogHandler* handler) {
    // Returns the previous handler so a caller can put it back after its command, which lets
    // nested commands stack their handlers.
    return std::exchange(gDialogHandler, handler);
}

void setFrontEnd(FrontEnd* fe) {
    gFrontEnd.store(fe);
}
FrontEnd* frontEnd() {
    return gFrontEnd.load();
}

int RunUserInterface() {
    FrontEnd* fe = frontEnd();
    if (!fe) return UIE_NoFrontEnd;
    // Marks this thread before the loop starts, so runOnMainThreadAndWait called from it runs fn
    // directly instead of posting and waiting on itself.
    platform::markMainThread();
    return fe->run();
}

int QuitUserInterface(int code) {
    FrontEnd* fe = frontEnd();
    if (!fe) return UIE_NoFrontEnd;
    fe->quit(code);
    return 0;
}

int postToMainThread(std::function<void()> fn) {
    FrontEnd* fe = frontEnd();
    if (!fe) return UIE_NoFrontEnd;
    // An exception must not unwind through the event loop: it is reported
    // there and the program ends in order.
    fe->post([fn = std::move(fn)] { platform::runGuarded("deferred call", fn); });
    return 0;
}

namespace {

// The timer thread: it sleeps until the earliest due call and posts it to the
// main thread. Calls are keyed by (due time, sequence) so equal times keep
// their order. Never destroyed: the thread may outlive static objects.
struct Timers {
    std::mutex mutex;
    std::condition_variable cv;
    std::map<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>, std::function<void()>>
        due;
    std::uint64_t sequence = 0;
    bool started = false;

    // Holds the lock except while posting. A wait ends early when postToMainThreadAfter notifies,
    // and the loop then rechecks the earliest entry, which may be a newly added, earlier call.
    void loop() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (due.empty()) {
                cv.wait(lock);
                continue;
            }
            // The map orders by time and then by sequence, so begin() is the earliest due call
            // and, among equal times, the first one added.
            const auto first = due.begin()->first.first;
            if (std::chrono::steady_clock::now() < first) {
                cv.wait_until(lock, first);
                continue;
            }
            auto fn = std::move(due.begin()->second);
            due.erase(due.begin());
            lock.unlock();
            // Posted without the lock, so other threads can queue timers meanwhile.
            postToMainThread(std::move(fn));
            lock.lock();
        }
    }
};

Timers& timers() {
    static Timers* t = new Timers;
    return *t;
}

}  // namespace

int postToMainThreadAfter(int ms, std::function<void()> fn) {
    if (!frontEnd()) return UIE_NoFrontEnd;
    Timers& t = timers();
    std::lock_guard<std::mutex> g(t.mutex);
    if (!t.started) {
        // Captures t by reference; the Timers object is never deleted, so the detached thread's
        // reference stays valid.
        std::thread([&t] { t.loop(); }).detach();
        t.started = true;
    }
    // A negative delay counts as zero. Example: ms 250 makes the call due 250 ms from now on the
    // steady clock.
    const auto when = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, ms));
    // The sequence number keeps calls with equal times as separate keys, in the order they were
    // made.
    t.due.emplace(std::make_pair(when, t.sequence++), std::move(fn));
    t.cv.notify_one();
    return 0;
}

int PostDeferredCall(DeferredCallbackPtr fn, void* data) {
    if (!fn) return UIE_InvalidValue;
    return postToMainThread([fn, data] { fn(data); });
}

bool runOnMainThreadAndWait(const std::function<void()>& fn) {
    FrontEnd* fe = frontEnd();
    if (!fe) return false;
    if (platform::isMainThread()) {
        fn();
        return true;
    }
    auto state = std::make_shared<WaitState>();
    auto guard = std::make_shared<DoneGuard>(state);
    // Capturing fn by reference holds because the caller waits until this lambda is destroyed.
    fe->post([guard, state, &fn] {
        // A throwing fn leaves ran false, so the caller gets false.
        if (!platform::runGuarded("call on the main thread", fn)) return;
        std::lock_guard<std::mutex> g(state->mutex);
        state->ran = true;
    });
    // From here the guard's destructor, and so done, follows only the queued function's lifetime.
    guard.reset();  // only the queued function keeps it now
    std::unique_lock<std::mutex> lk(state->mutex);
    state->cv.wait(lk, [&] { return state->done; });
    return state->ran;
}

int saveCtrlPicture(int panel, int control, const std::string& pngPath, std::string* problem) {
    int r = -1;
    std::string why = "no front-end";
    runOnMainThreadAndWait([&] {
        if (FrontEnd* fe = frontEnd()) r = fe->savePicture(panel, control, pngPath, why);
    });
    // r stays -1, with why still "no front-end", when the call never ran or no front-end was found
    // on the main thread.
    if (r != 1 && problem) *problem = why;
    return r == 1 ? 1 : -1;
}

int MessagePopup(const std::string& title, const std::string& text) {
    bool ok = runOnMainThreadAndWait([&] {
        if (DialogHandler* d = dialogs()) d->message(title, text);
    });
    return ok ? 0 : UIE_NoFrontEnd;
}

int messagePopupDetail(const std::string& title, const std::string& text,
                       const std::string& detail) {
    bool ok = runOnMainThreadAndWait([&] {
        if (DialogHandler* d = dialogs()) d->messageWithDetail(title, text, detail);
    });
    return ok ? 0 : UIE_NoFrontEnd;
}

int ConfirmPopup(const std::string& title, const std::string& text) {
    int answer = 0;
    runOnMainThreadAndWait([&] {
        if (DialogHandler* d = dialogs()) answer = d->confirm(title, text);
    });
    // answer stays 0 (no) when there is no handler or the call never ran.
    return answer;
}

int PromptPopup(const std::string& title, const std::string& text, std::string& response,
                int maxLength) {
    int answer = 0;
    std::string r;
    runOnMainThreadAndWait([&] {
        if (DialogHandler* d = dialogs()) answer = d->prompt(title, text, maxLength, r);
    });
    if (answer == 1) {
        // The response is cut to maxLength here as well; a maxLength of 0 or less sets no limit.
        // On cancel, response is left untouched.
        if (maxLength > 0 && static_cast<int>(r.size()) > maxLength) r.resize(maxLength);
        response = r;
    }
    return answer == 1 ? 1 : 0;
}

int FileSelectPopup(const FileDialogRequest& request, std::string& path) {
    std::vector<std::string> paths;
    FileDialogRequest single = request;
    // multiple is forced off, and only the first returned path is used.
    single.multiple = false;
    int answer = VAL_NO_FILE_SELECTED;
    runOnMainThreadAndWait([&] {
        if (DialogHandler* d = dialogs()) answer = d->fileSelect(single, paths);
    });
    if (answer != VAL_NO_FILE_SELECTED && !paths.empty()) {
        path = paths.front();
        return answer;
    }
    return VAL_NO_FILE_SELECTED;
}

int MultiFileSelectPopup(const FileDialogRequest& request, std::vector<std::string>& paths) {
    FileDialogRequest multi = request;
    multi.multiple = true;
    std::vector<std::string> chosen;
    int answer = VAL_NO_FILE_SELECTED;
    runOnMainThreadAndWait([&] {
        if (DialogHandler* d = dialogs()) answer = d->fileSelect(multi, chosen);
    });
    // A selection result that comes with no paths counts as no file.
    if (answer == VAL_NO_FILE_SELECTED || chosen.empty()) return VAL_NO_FILE_SELECTED;
    paths = std::move(chosen);
    return answer;
}

}  // namespace hlc::ui
