#pragma once
// The debug window's command line: the text source of a "9_" companion on a
// panel that has a debug text box. Enter sends its text, as the companion's
// button does, and clears the field for the next command; each line written
// is listed in the debug text box among the replies.
//
// Threading rule: the callback runs on the main thread; the captured texts
// are guarded by UsingCritical with the raw-text queue they belong to.

// Installed on the text source at binding; acts on Enter (key press).
int MainWorking_CommandLine(int panel, int control, int event, void* data, int key, int);
