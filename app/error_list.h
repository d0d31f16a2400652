#pragma once
// The error list: messages the controller reports as errors and faults of the
// receive ring, collected while the program runs and shown on request in the
// "ErrorDialog.uir" page. Collecting turns the status of a connected port
// blue; showing empties the list and turns it green again. Neither ever
// claims a connection: a port that failed or is not yet identified keeps
// the status it has.
//
// Threading rule: messages are added from the reply thread (and the serial
// reader), the list is shown from the main thread. Every list handed to these
// functions is guarded by this module's lock, so a list must only be touched
// through them while threads run. The lock is never held while the page
// loader runs or while messages go into the list box; it is held while the
// status colour is set (that only sets control values, which never call
// back), so the colour always matches the list's last change.
#include <functional>
#include <string>
#include <string_view>

#include "common/helpers.h"

// The program's error list. Starts without storage.
extern HelpFilesNameList ErrorNet;

namespace hlc::app {
// Room given to a list on its first message; it then grows by
// kTextListGrowth entries whenever it is full.
inline constexpr int kErrorListFirstRoom = 2;
inline constexpr const char* kErrorDialogFile = "ErrorDialog.uir";
inline constexpr const char* kErrorListControl = "ERR_LIST";

// A plain explanation of a message whose meaning is known (the receive
// ring's fault lines, "500,<kind>-Read=<r>;Write=<w>"); "" for any other
// message. The list shows it after the message, whose text stays as it came.
std::string plainExplanation(std::string_view message);

// The list box label of a message: its arrival stamp ("14:03:12  "), the
// message as it came, then " — " and its plain explanation when it has one
// (on a line of its own when the message ends with a line end).
std::string errorListLabel(const std::string& stamp, const std::string& message);

// Installs the link's error-list hooks: a reported text goes to
// Error_AddError(&ErrorNet, text), a request to show the list to
// Error_ShowDialog(&ErrorNet). Main thread, at start-up.
void installErrorList();
}  // namespace hlc::app

// Empties the list and leaves it without storage (messages it held are
// released). Nothing for a null list.
void ERROR_INIT(HelpFilesNameList* list);
// Appends a copy of the message (room for 2 on the first one, then growth by
// 10) and colours the status of a connected port blue. Returns the message's index, or -1
// for a null list or message, or when memory runs out (nothing changes then).
int Error_AddError(HelpFilesNameList* list, const char* message);
// Main thread. Opens "ErrorDialog.uir" as a top-level page (dropped by the
// page loader when a page is open), appends every message to the "ERR_LIST"
// control of the open page (label the local time it arrived and the message,
// "14:03:12  Overheat", with its plain explanation when it has one; value its
// index 0, 1, ...),
// releases the messages and colours the status of a connected port green
// (blue when messages came in meanwhile: they wait for the next showing).
// When the open page has no "ERR_LIST" the messages are kept for a later
// showing and nothing changes. Returns the number of messages shown, -1 for
// a null list (nothing happens then).
int Error_ShowDialog(HelpFilesNameList* list);
