#pragma once
// What the automation commands share inside the driver: a command's words,
// how it ended, and its context; and the commands that print a graph or a
// table (driver_graphs.cpp), kept apart from the dispatcher.
//
// Threading rule: main thread only, like every command.
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/commands.h"
#include "platform/headless/protocol.h"

namespace hlc::ui::driver {

using Words = std::vector<std::string>;

enum class Outcome {
    Ok,       // the dispatcher prints "ok"
    Printed,  // the command printed its own answer
    Failed,   // the dispatcher prints "error <message>"
};

struct Context {
    CommandHost& fe;
    int& dialogMark;  // dialogs opened when the previous command began
    std::string error;

    Outcome fail(std::string message) {
        error = std::move(message);
        return Outcome::Failed;
    }
    Outcome check(int result) {
        if (result < 0) return fail(uiErrorText(result));
        return Outcome::Ok;
    }
};

// w[1] and w[2] as a panel and one of its controls; false with cx.error set.
bool resolvePanelCtrl(Context& cx, const Words& w, int& panel, int& control);

Outcome cmdGraph(Context& cx, const Words& w);
Outcome cmdGraph3d(Context& cx, const Words& w);
Outcome cmdTable(Context& cx, const Words& w);

}  // namespace hlc::ui::driver
