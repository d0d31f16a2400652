/*
 * Keeps one table of optional shutdown actions indexed by step and runs them in a fixed order
 * behind a guard, with a pause after each farewell line sent through the installed writer.
 * armShutdown clears only the guard; resetShutdown clears everything.
 */
#include "app/shutdown.h"

#include <array>

#include "platform/threads.h"

namespace hlc::app {
namespace {

// The table size follows the enum's last member, so every step must come before or be ReleaseMap.
constexpr int kStepCount = static_cast<int>(ShutdownStep::ReleaseMap) + 1;
// Pause after each of the two farewell lines so the controller can act on
// the first before the second arrives.
constexpr int kFarewellPauseMs = 200;

struct ShutdownState {
    std::array<std::function<void()>, kStepCount> steps;
    std::function<void(const char*)> writer;
    bool guard = false;
};

ShutdownState& state() {
    static ShutdownState s;
    return s;
}

void run(ShutdownStep step) {
    auto& fn = state().steps[static_cast<int>(step)];
    if (fn) fn();
}

void farewell(const char* line) {
    // Without a writer no line is sent and no pause is taken.
    if (!state().writer) return;
    state().writer(line);
    platform::sleepMs(kFarewellPauseMs);
}

}  // namespace

void setShutdownStep(ShutdownStep step, std::function<void()> action) {
    state().steps[static_cast<int>(step)] = std::move(action);
}

bool hasShutdownStep(ShutdownStep step) {
    return static_cast<bool>(state().steps[static_cast<int>(step)]);
}

void setControllerWriter(std::function<void(const char*)> writer) {
    state().writer = std::move(writer);
}

void PortCombo_CloseAll() {
    if (state().guard) return;
    run(ShutdownStep::CloseFilterWheel);
    run(ShutdownStep::CloseSpectrum);
    run(ShutdownStep::StopGraphRun);
    run(ShutdownStep::StopEngine);
    farewell("O:0");
    farewell("I:");
    run(ShutdownStep::CloseLog);
    run(ShutdownStep::ClosePort);
    run(ShutdownStep::FinishReplyWait);
    // The guard is set before ReleaseMap runs, so that step already sees shutdownHasRun() as true.
    state().guard = true;
    run(ShutdownStep::ReleaseMap);
}

bool shutdownHasRun() {
    return state().guard;
}

void armShutdown() {
    state().guard = false;
}

void resetShutdown() {
    // Replaces the whole state, dropping the writer as well as the steps and the guard.
    state() = ShutdownState{};
}

}  // namespace hlc::app
