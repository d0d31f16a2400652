#pragma once
// The two plain text writers of the log module. They sit here, below the
// logging module, because the receive ring's fault dump uses them too.
//
// Threading rule: safe from any thread; each call opens, writes and closes on
// its own (the handle form writes to a file the caller owns).
#include <cstdio>

namespace hlc::common {
// Write modes: a time-stamped line, a plain line, or the text as it stands.
inline constexpr int kWriteStamped = 1;
inline constexpr int kWritePlainLine = 2;
inline constexpr int kWriteRaw = 0;
// Added to a mode: replace the file's content instead of appending.
inline constexpr int kWriteReplace = 8;
}  // namespace hlc::common

// Appends `text` to `fileName` (the file is created when missing; with the
// replace bit in `mode` its previous content is dropped), formatted by the
// rest of `mode` as LogFile_OpenWriteStringHandle does. `object` is the log
// module's record; these writers do not use it. Returns 1, or 0 when the file
// cannot be opened (a missing folder, say).
int LogFile_OpenWriteStringCSV(void* object, const char* text, const char* fileName, int mode);

// Writes `text` to an open file by mode: 1 "<time stamp>,<text>\r\n" (stamp
// "HH:MM:SS.ff DD/MM/YYYY"), 2 "<text>\r\n", any other mode the text unchanged
// without a line end. Returns 1 (0 for a null file).
int LogFile_OpenWriteStringHandle(void* object, const char* text, std::FILE* file, int mode);
