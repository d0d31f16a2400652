#pragma once
// What the status cell of the port panel says, and how it is drawn. The
// panels give each state a colour with a meaning (green connected, red
// failed, blue messages waiting); pure #00FF00, #FF0000 and #0000FF behind
// black text are hard or impossible to read, so each state is drawn as a
// tint of its colour with a dark text of the same hue, every pair at a
// contrast ratio of at least 4.5:1.
//
// Threading rule: constants and pure functions; any thread.
#include <string>

namespace hlc::link {

enum class StatusState {
    Idle,             // nothing said yet: the panel's own look
    Connecting,       // a port is open and the handshake runs
    Connected,        // the controller identified itself
    MessagesWaiting,  // connected, and the error list holds unseen messages
    Failed,           // a port failed, was closed or answered wrongly
};

// The colour asked for the connecting state (PortCombo_SetColorPort).
inline constexpr int kColorAmber = 0xFFBF00;
// No colour of our own: the front-end draws its default.
inline constexpr int kNoTint = -1;

struct StatusStyle {
    StatusState state;
    int request;     // the colour the program asks for (kColorGreen, ...); kNoTint for idle
    int background;  // tint behind the text, 0xRRGGBB; kNoTint for the panel's own
    int text;        // text colour, 0xRRGGBB (not 0: 0 means the front-end's default)
};

inline constexpr StatusStyle kStatusStyles[] = {
    {StatusState::Idle, kNoTint, kNoTint, kNoTint},
    {StatusState::Connecting, kColorAmber, 0xFFE3A3, 0x6B4100},
    {StatusState::Connected, 0x00FF00, 0xC6EFCE, 0x0B5D1E},
    {StatusState::MessagesWaiting, 0x0000FF, 0xCCE0FF, 0x0B3D91},
    {StatusState::Failed, 0xFF0000, 0xF8CBCB, 0x8B0000},
};

const StatusStyle& statusStyle(StatusState state);

// "Connecting to COM1…"
std::string connectingText(int port);
// The open port's device went away; the program waits for it to return:
// "Connection lost — waiting for COM1".
std::string lostWaitingText(int port);
// The handshake has had no answer for a while: what to check.
std::string noAnswerText(int port);
// What the compact strip asks for while no port is open; `portsFound` is
// false when the list holds nothing to pick.
std::string pickPortText(bool portsFound);
// The port list's tool tip: what to pick, and what to do without a controller.
inline constexpr const char* kPortListTip =
    "The serial port of the light source's controller (USB adapters show as "
    "/dev/ttyUSB\u2026 or /dev/ttyACM\u2026). No controller yet? The README's demo "
    "(scripts/run.sh) runs a simulated one.";
// "1 controller message — press F11", "3 controller messages — press F11".
std::string messagesWaitingText(int count);

}  // namespace hlc::link
