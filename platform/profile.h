#pragma once
// INI profile files with the semantics the program relies on: sections and
// keys matched without regard to case, CR, LF or CRLF line ends, spaces
// around names and values ignored, a missing file read as an empty one.
// UTF-8 (with or without a byte order mark) and UTF-16 with its byte order
// mark are read; a UTF-16 file stays UTF-16 when written. Every call opens
// the file anew (nothing is cached) and is safe from any thread.
// Writes replace the file atomically (temporary file, then rename), so a
// crash never leaves a half-written configuration behind; a read-only file
// is never replaced (the write fails and the diagnostic log says so).
#include <cstddef>
#include <string>
#include <string_view>

namespace hlc::platform {

// Copies the value (or `def` when the file, section or key is missing) into
// `out`, cut to size - 1 characters and terminated. Returns the characters
// stored. A null `out` or a size of 0 stores nothing and returns 0.
int profileGetString(const std::string& file, std::string_view section, std::string_view key,
                     std::string_view def, char* out, std::size_t size);

// Convenience form without a length limit.
std::string profileGetString(const std::string& file, std::string_view section,
                             std::string_view key, std::string_view def);

// Decimal value of the key (optional sign, leading digits; text without a
// leading number reads as 0), or `def` when the key is missing.
int profileGetInt(const std::string& file, std::string_view section, std::string_view key, int def);

// Every line of the section as its own terminated string ("key=value" with
// the spaces around the name and value dropped; a line without "=" as it
// stands; blank and comment lines skipped), one after the other, followed by
// a final terminator. The whole is cut to the buffer size. Returns the
// characters stored without the final terminator.
int profileGetSection(const std::string& file, std::string_view section, char* out,
                      std::size_t size);

// Replaces or adds the key, creating the section and the file when needed.
// Other lines, comments and the file's line-end style are kept. Returns 1 on
// success, 0 on failure.
int profileWriteString(const std::string& file, std::string_view section, std::string_view key,
                       std::string_view value);

// Writes `data` to `path` atomically. Returns true on success; false (errno
// EACCES) for an existing file that is read-only.
bool writeFileAtomically(const std::string& path, std::string_view data);

}  // namespace hlc::platform
