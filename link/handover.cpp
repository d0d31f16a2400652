/*
 * Keeps every installed hook in one process-wide record guarded by a single mutex. Each setter
 * moves its hooks in under the lock. Each call copies its hook out under the lock and runs the
 * copy after releasing it, so a hook may itself install or reset hooks. An empty hook makes its
 * call do nothing. resetHandOver empties every slot at once.
 */
#include "link/handover.h"

#include <mutex>

namespace hlc::link {
namespace {

struct Hooks {
    std::mutex mutex;
    EngineHandOver engine;
    std::function<void()> clearGraph;
    std::function<void(const char*)> addError;
    std::function<void()> showErrors;
    std::function<void()> debugPage;
    std::function<void()> shutdown;
};

Hooks& hooks() {
    static Hooks* h = new Hooks;  // never destroyed: a reader may report late in the exit
    return *h;
}

// Copies the hook under the lock so it runs without it.
template <typename F>
F copyOf(F Hooks::*member) {
    // The copy, not the stored function, is returned, so a concurrent setter cannot replace it
    // while it runs.
    std::lock_guard<std::mutex> g(hooks().mutex);
    return hooks().*member;
}

EngineHandOver engine() {
    std::lock_guard<std::mutex> g(hooks().mutex);
    // The engine's three functions are copied together, in one locked step.
    return hooks().engine;
}

}  // namespace

void setEngineHandOver(EngineHandOver handOver) {
    std::lock_guard<std::mutex> g(hooks().mutex);
    hooks().engine = std::move(handOver);
}

void startControlEngine(int mainPanel) {
    if (auto start = engine().start) start(mainPanel);
}

void stopControlEngine() {
    if (auto stop = engine().stop) stop();
}

void markControllerNotIdentified() {
    if (auto mark = engine().markNotIdentified) mark();
}

void setGraphClearHook(std::function<void()> clear) {
    std::lock_guard<std::mutex> g(hooks().mutex);
    hooks().clearGraph = std::move(clear);
}

void clearGraphPlots() {
    if (auto f = copyOf(&Hooks::clearGraph)) f();
}

void setErrorListHooks(std::function<void(const char*)> add, std::function<void()> show) {
    std::lock_guard<std::mutex> g(hooks().mutex);
    hooks().addError = std::move(add);
    hooks().showErrors = std::move(show);
}

void reportToErrorList(const char* text) {
    // A null text is passed on as an empty string, so the error-list hook never receives null.
    if (auto f = copyOf(&Hooks::addError)) f(text ? text : "");
}

void showErrorList() {
    if (auto f = copyOf(&Hooks::showErrors)) f();
}

void setDebugPageHook(std::function<void()> open) {
    std::lock_guard<std::mutex> g(hooks().mutex);
    hooks().debugPage = std::move(open);
}

void openDebugPage() {
    if (auto f = copyOf(&Hooks::debugPage)) f();
}

void setShutdownSequence(std::function<void()> run) {
    std::lock_guard<std::mutex> g(hooks().mutex);
    hooks().shutdown = std::move(run);
}

void runShutdownSequence() {
    if (auto f = copyOf(&Hooks::shutdown)) f();
}

void resetHandOver() {
    std::lock_guard<std::mutex> g(hooks().mutex);
    // After this, every call does nothing until hooks are installed again.
    hooks().engine = {};
    hooks().clearGraph = nullptr;
    hooks().addError = nullptr;
    hooks().showErrors = nullptr;
    hooks().debugPage = nullptr;
    hooks().shutdown = nullptr;
}

}  // namespace hlc::link
