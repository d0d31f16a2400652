#pragma once
// PortComboWork: the port selector. The port panel "COMCombo.uir" is loaded
// into the main panel over its "PORTCOMBOUI" placeholder; until a controller
// answers, the main panel is shrunk to the port panel (compact layout), and
// once the controller is identified the whole panel is shown (full layout).
// Choosing a port opens it and starts the control engine on the main panel;
// "Select Port / Refresh" closes it and lists the ports again. A second,
// simpler form serves a main panel that carries the port list itself
// (a control whose name begins with "PORTCOMBO"): the in-panel form.
//
// Threading rule: attaching, the callbacks and the layouts run on the main
// thread. PortCombo_SetColorPort may also be called from the engine's reply
// thread and the serial reader thread: it only sets control values and
// colours, which the panel model allows from any thread.
#include <string>

struct PortComboWorking {
    int hostControl = 0;  // the "PORTCOMBOUI" placeholder on the main panel
    int portPanel = 0;    // the loaded "COMCombo.uir" panel, a child of the main panel
    int mainPanel = 0;
    int portList = 0;         // the port panel's "PORTCOMBO" ring
    int portPanelHeight = 0;  // the port panel's size as loaded
    int portPanelWidth = 0;
    int fullHeight = 0;  // the main panel's size in the full layout
    int fullWidth = 0;
    int statusText = 0;  // the port panel's "CONNECT_STATUS" text
    // Operation slots, in this order.
    int (*SetColorPort)(PortComboWorking* object, int colour, int reserved) = nullptr;
    void (*InitParentSize)(PortComboWorking* object, int width, int height, int flags) = nullptr;
    void (*RestoreAll)(PortComboWorking* object) = nullptr;
    // Set once the shutdown sequence has run.
    unsigned char closed = 0;
};

extern PortComboWorking PortComboWork;

namespace hlc::link {
// Colours asked of the status (RGB, red in the high byte); each stands for a
// state, drawn as its readable pair (link/port_status.h).
inline constexpr int kColorRed = 0xFF0000;
inline constexpr int kColorGreen = 0x00FF00;
inline constexpr int kColorBlue = 0x0000FF;
inline constexpr const char* kStatusFailed = "Fail connect";
inline constexpr const char* kStatusConnected = "Connected";
inline constexpr const char* kRefreshItem = "Select Port / Refresh";
inline constexpr const char* kRefreshItemInPanel = "Refresh";
inline constexpr const char* kPortPanelFile = "COMCombo.uir";
// Flags of PortCombo_InitParentSize.
inline constexpr int kSizeApply = 1;
inline constexpr int kSizeGrowOnly = 2;
// Pauses of the port selection, in milliseconds.
inline constexpr int kReopenPauseMs = 500;
inline constexpr int kRefreshPauseMs = 100;
// Seconds of an unanswered handshake before the status says what to check.
inline constexpr double kSilenceHintSeconds = 3.0;
// The compact layout keeps a 20-pixel strip above the port panel.
inline constexpr int kCompactTop = 20;
// The full layout insets the port panel by 2 pixels inside its placeholder.
inline constexpr int kHostInset = 2;
// The in-panel form moves its list to (50, 50).
inline constexpr int kInPanelOffset = 50;
// Key codes the port lists answer (modifier bits are above bit 15).
inline constexpr int kKeyF10 = 0x1800;
inline constexpr int kKeyF11 = 0x1900;
inline constexpr int kKeyCodeMask = 0xFFFF;
}  // namespace hlc::link

// Fills the RestoreAll and InitParentSize slots of `object`, or of
// PortComboWork when it is null.
void PortCombo_INIT_POINTERS(PortComboWorking* object);
// Loads and shows the port panel over the host control, binds its controls
// and connects to the saved port ("COM_Port"), or with "force_open" = 1
// shows the full layout and starts the engine without a port.
void PortCombo_InitPanelUI(PortComboWorking* object, int mainPanel, int hostControl);
// Shows the state `colour` stands for: red "Fail connect", amber "Connecting
// to COM<n>…", green "Connected" (or the messages-waiting text while the
// error list holds messages), blue the messages-waiting text; each drawn as
// its readable pair. The list shows the open port in every state, except
// while a choice in the list is being handled. Returns 1.
int PortCombo_SetColorPort(PortComboWorking* object, int colour, int reserved);
// Records a full size: with kSizeGrowOnly each dimension only grows, without
// it both are replaced; with kSizeApply the full layout is applied again when
// the recorded size changed (grow-only: when a given dimension was larger).
void PortCombo_InitParentSize(PortComboWorking* object, int width, int height, int flags);
// Adds `amount` to the recorded full width.
void PortCombo_SetComboSizeChange(PortComboWorking* object, int amount);
// The full layout.
void PortCombo_RestoreAll(PortComboWorking* object);
// The compact layout.
void PortCombo_MoveComboSmall(PortComboWorking* object);
// Empties the list, then "Select Port / Refresh" and the ports (value
// "COM<n>", readable label); item 0 selected.
void PortCombo_InputComboValues(int panel, int control);
// Callbacks of the port list and of the exit button.
int PortCombo__COMSELECT(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2);
int PortCombo_ExitCallBak(int panel, int control, int event, void* callbackData, int eventData1,
                          int eventData2);

// The in-panel form.
extern int ControlCombo;
extern int PanelX;
extern int PanalY;
extern int ComboXLeft;
extern int ComboYLeft;
extern int ComboWidth;
extern int ComboHeight;
// Remembers the panel's and the control's geometry, then moves the control to
// (50, 50) and shrinks the panel around it.
void MoveCOmboSmall(int panel, int control);
// Appends the ports and "Refresh" (without emptying the list); item 0 selected.
void InputComboValues(int panel, int control);
// Callback of the in-panel port list.
int Main_COMSELECT(int panel, int control, int event, void* callbackData, int eventData1,
                   int eventData2);

namespace hlc::link {
// Re-plug: the device of a lost port is watched (its path looked up anew
// every kReplugPollMs, so a USB adapter found by its /dev/serial/by-id name
// is found again under a new kernel name) until it is back; then the main
// thread opens it and starts the handshake as a manual choice of that port
// would, and the error list says so. Nothing is switched on by it: the
// controller reports its own state. The status says "Connection lost —
// waiting for COM<n>" meanwhile. A port that is a pseudo-terminal by its
// kernel name (/dev/pts/N) is not watched: its number goes to the next
// program that makes one. Any thread.
inline constexpr int kReplugPollMs = 250;
void watchForReplug(int port);
// Ends the watch (a port opened or closed, shutdown). Any thread but the
// watch's own.
void stopReplugWatch();
// The port being waited for, 0 when none.
int replugWaitingFor();

// Puts PortComboWork and the in-panel globals back to their start (tests).
void resetPortCombo();

// What the status last said about the connection: red "Fail connect", amber
// "Connecting" and green "Connected" are the truth the link and the
// identification set; blue only shows messages waiting on top of a working
// connection.
enum class PortState { Unknown, Connecting, Failed, Connected };
PortState portState();
// The error list's count changed. With messages waiting, a connected port
// shows blue and says how many wait behind F11; without, it shows green
// again. A port that is not connected keeps what its status says (red "Fail
// connect", the handshake, or the initial text): messages never claim a
// connection. Any thread.
void showMessagesWaiting(PortComboWorking* object, int count);
int messagesWaiting();
// The handshake began on the open port: amber "Connecting to COM<n>…" until
// the identification or a failure. Nothing when no port is open. Any thread.
void showConnecting(PortComboWorking* object);
// Called as the handshake goes on: once it has had no answer for
// kSilenceHintSeconds (the program's clock), the amber status says what to
// check ("No answer from COM<n> — is the controller on and the cable in?")
// until the identification or a failure. True when it said so now. Any
// thread.
bool noteHandshakeSilence(PortComboWorking* object);
// A port problem goes to the diagnostic log, the error list and the tool tip
// of `control` (the status text, or the in-panel list). Any thread.
void reportPortProblem(int panel, int control, const std::string& text);
// A port that did not open: "Cannot open " and the reason, reported as above.
void reportOpenFailure(int panel, int control);
// A port opened: the tool tip of `control` no longer gives a reason.
void clearOpenFailure(int panel, int control);
}  // namespace hlc::link
