#include "platform/beep.h"

#include <unistd.h>

#include <mutex>
#include <utility>

namespace hlc::platform {

namespace {

std::mutex& handlerMutex() {
    static std::mutex m;
    return m;
}

BeepHandler& handlerSlot() {
    static BeepHandler h;
    return h;
}

}  // namespace

void setBeepHandler(BeepHandler handler) {
    std::lock_guard<std::mutex> lock(handlerMutex());
    handlerSlot() = std::move(handler);
}

void beep() {
    BeepHandler h;
    {
        std::lock_guard<std::mutex> lock(handlerMutex());
        h = handlerSlot();
    }
    // Called outside the lock so a handler may itself change the handler.
    if (h) {
        h();
        return;
    }
    if (isatty(STDERR_FILENO) == 1) {
        const char bel = '\a';
        // Nothing useful to do when the terminal refuses the byte.
        [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, &bel, 1);
    }
}

}  // namespace hlc::platform
