#pragma once
// The debug window's text box as other modules write to it: the first
// every-reply text box ("3_ALL_OUT") of the page that is open, found on the
// first call after the page was bound and forgotten when a page closes.
//
// Threading rule: DebugWork_AddBuf may be called from any thread (the
// spectrum run); it takes the engine lock, as the reply thread does when it
// echoes a reply into the same box, so their texts never interleave.
// DebugWork_ClosePanel runs on the main thread.
#include "engine/main_work.h"
#include "link/cyclic_buf.h"

namespace hlc::logging {

// Its first three fields are the line test loop's (mode, panel, control).
struct DebugWorkStrct : LineTestRecord {};

extern DebugWorkStrct DebugWork;

void DebugWork_ClosePanel(DebugWorkStrct* object);
// Appends text to the debug text box when there is one; with stamp 1 the
// text is preceded by the seconds since the engine's start ("\n%f  ,    "
// with newLine 1, without the "\n" otherwise). Dropped silently when no
// debug page is open.
void DebugWork_AddBuf(DebugWorkStrct* object, MainWorking* work, const char* text, int stamp,
                      int newLine);

// Forgets the box when a page closes (the engine's place). Start-up calls it.
void installDebugWork();

}  // namespace hlc::logging
