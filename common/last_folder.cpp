/*
 * Remembers, per kind of data file, the folder last used in the configuration file's own section.
 * lastFolder returns the kept folder, or the fallback when it no longer names a directory.
 * keepFolderOf stores the absolute, normalised parent folder of a file. timestampedName builds a
 * new file name from a prefix and the local time.
 */
#include "common/last_folder.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "common/config.h"

namespace hlc::common {

namespace fs = std::filesystem;

std::string lastFolder(std::string_view kind, const std::string& fallback) {
    const std::string kept = readConfigString(kFoldersSection, kind, "", 4096);
    std::error_code ec;
    // The error_code form does not throw, and a failed check counts as no folder.
    if (kept.empty() || !fs::is_directory(kept, ec)) return fallback;
    return kept;
}

void keepFolderOf(std::string_view kind, const std::string& file) {
    if (file.empty()) return;
    std::error_code ec;
    fs::path folder = fs::path(file).parent_path();
    // A bare file name has an empty parent, so the current working folder is stored instead.
    if (folder.empty()) folder = fs::current_path(ec);
    const fs::path absolute = fs::absolute(folder, ec);
    if (ec) return;
    writeConfigString(kFoldersSection, kind, absolute.lexically_normal().string());
}

std::string timestampedName(std::string_view prefix, std::string_view extension, double seconds) {
    const auto whole = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    char stamp[32] = "";
    // When localtime_r fails the stamp stays empty, giving "<prefix>_<extension>".
    if (::localtime_r(&whole, &tm)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &tm);
    std::string name(prefix);
    name += '_';
    name += stamp;
    name += extension;
    return name;
}

}  // namespace hlc::common
