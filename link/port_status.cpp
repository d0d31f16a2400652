/*
 * Looks up how each status state is drawn and builds the status cell's texts, each naming the port
 * as "COM" plus its number.
 */
#include "link/port_status.h"

namespace hlc::link {

const StatusStyle& statusStyle(StatusState state) {
    for (const StatusStyle& s : kStatusStyles)
        if (s.state == state) return s;
    // A state missing from the table gets entry 0, the idle style with no tint, so the panel keeps
    // its own look.
    return kStatusStyles[0];
}

std::string connectingText(int port) {
    return "Connecting to COM" + std::to_string(port) + "\u2026";
}

std::string lostWaitingText(int port) {
    return "Connection lost \u2014 waiting for COM" + std::to_string(port);
}

std::string noAnswerText(int port) {
    return "No answer from COM" + std::to_string(port) +
           " \u2014 is the controller on and the cable in?";
}

std::string pickPortText(bool portsFound) {
    return portsFound ? "Pick the controller's port in the list"
                      : "No serial port found \u2014 plug the controller in, then Refresh";
}

// Only a count of exactly 1 is singular; 0 gives "0 controller messages".
std::string messagesWaitingText(int count) {
    return std::to_string(count) + (count == 1 ? " controller message" : " controller messages") +
           " \u2014 press F11";
}

}  // namespace hlc::link
