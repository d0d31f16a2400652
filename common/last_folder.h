#pragma once
// The folder each kind of data file went to last, so the next file dialog of
// that kind starts there: kept in the configuration file's section of our
// own, "Remembered Folders", one key per kind ("Log", "Scan", "Spectra", ...).
// And the name offered for a new file: the kind's prefix and the time.
//
// Threading rule: any thread (the configuration file has its own lock).
#include <string>
#include <string_view>

namespace hlc::common {

inline constexpr const char* kFoldersSection = "Remembered Folders";

// The folder kept for `kind`; `fallback` when none is kept or the kept one is
// no folder any more (removed, a file now).
std::string lastFolder(std::string_view kind, const std::string& fallback);
// Keeps the folder that holds `file` for `kind` (made absolute). A name
// without a folder keeps the current one.
void keepFolderOf(std::string_view kind, const std::string& file);
// "<prefix>_YYYY-MM-DD_HH-MM-SS<extension>" in local time for `seconds`
// since the epoch: a new file's name that sorts by time and does not clash
// with yesterday's.
std::string timestampedName(std::string_view prefix, std::string_view extension, double seconds);

}  // namespace hlc::common
