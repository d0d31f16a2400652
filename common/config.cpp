/*
 * Finds the configuration folder and passes every read and write of the configuration file to the
 * platform profile routines. The folder is either the one stored by setConfigDirectory, guarded by
 * a mutex, or the executable's folder found by directoryOfPath. Each access rebuilds the file path
 * through configFilePath, so a change of folder applies to the next call. The C-style entry points
 * below wrap these reads and return results in the calling thread's MyItoABuf or in a buffer the
 * caller supplies.
 */
#include "common/config.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "platform/paths.h"
#include "platform/profile.h"

// Each thread has its own 52 bytes here. A pointer returned into it stays valid until the next
// read or format call on the same thread.
thread_local char MyItoABuf[hlc::common::kMyItoABufSize];

namespace hlc::common {

namespace {

// Guards gConfigDir, which setConfigDirectory writes and configDirectory reads from any thread.
std::mutex gDirMutex;
std::string gConfigDir;  // empty: the executable's folder

// Null texts from callers read as empty ones.
std::string_view textOrEmpty(const char* s) {
    return s != nullptr ? std::string_view(s) : "";
}

}  // namespace

std::string directoryOfPath(std::string_view fullName) {
    // Index 0 is never tested, and both separator kinds count: "C:\hlc\run.exe" gives "C:\hlc".
    for (std::size_t i = fullName.size(); i-- > 1;) {
        if (fullName[i] == '/' || fullName[i] == '\\') return std::string(fullName.substr(0, i));
    }
    return std::string(fullName);
}

void setConfigDirectory(std::string dir) {
    // "/" alone stays: dropping it would leave no folder at all.
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    // Trailing separators are trimmed on the local copy, so the lock covers only the assignment.
    std::lock_guard<std::mutex> lock(gDirMutex);
    gConfigDir = std::move(dir);
}

std::string configDirectory() {
    {
        std::lock_guard<std::mutex> lock(gDirMutex);
        // A copy is returned while the lock is held. The lock is released before the executable's
        // path is queried.
        if (!gConfigDir.empty()) return gConfigDir;
    }
    const std::string exe = platform::executablePath();
    if (exe.empty()) return ".";
    return directoryOfPath(exe);
}

std::string configFilePath() {
    return configDirectory() + "/" + kConfigFileName;
}

std::string readConfigString(std::string_view section, std::string_view key, std::string_view def,
                             std::size_t maxLen) {
    // One byte more than maxLen leaves room for the terminator: the default 499 gives a 500-byte
    // buffer.
    std::vector<char> buf(maxLen + 1, '\0');
    const int n =
        platform::profileGetString(configFilePath(), section, key, def, buf.data(), buf.size());
    // The string is built from the returned count, not from the terminator; a count of zero or
    // below gives an empty string.
    return std::string(buf.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

int readConfigInt(std::string_view section, std::string_view key, int def) {
    return platform::profileGetInt(configFilePath(), section, key, def);
}

int readConfigSection(std::string_view section, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return 0;
    return platform::profileGetSection(configFilePath(), section, out, size);
}

std::vector<std::string> readConfigSectionLines(std::string_view section, std::size_t bufferSize) {
    std::vector<std::string> lines;
    if (bufferSize == 0) return lines;
    std::vector<char> buf(bufferSize, '\0');
    // The buffer fills as terminated lines followed by one more terminator, e.g. "a=1\0b=2\0\0"
    // with n = 8.
    const int n = readConfigSection(section, buf.data(), buf.size());
    std::size_t pos = 0;
    const std::size_t end = n > 0 ? static_cast<std::size_t>(n) : 0;
    while (pos < end) {
        // strnlen is bounded by end, so a last line cut without a terminator is still read only up
        // to the stored count.
        const std::size_t len = strnlen(buf.data() + pos, end - pos);
        if (len == 0) break;  // the final terminator
        lines.emplace_back(buf.data() + pos, len);
        // Skips the line and its terminator; in the example pos goes 0, 4, 8 and the loop yields
        // "a=1" and "b=2".
        pos += len + 1;
    }
    return lines;
}

int writeConfigString(std::string_view section, std::string_view key, std::string_view value) {
    return platform::profileWriteString(configFilePath(), section, key, value);
}

}  // namespace hlc::common

char* GetThisPath(char* buffer, int size) {
    if (buffer == nullptr || size < hlc::common::kMinPathBufferSize) return nullptr;
    const std::string dir = hlc::common::configDirectory();
    // A folder of exactly size characters is also refused, because the terminator needs one more
    // byte.
    if (dir.size() >= static_cast<std::size_t>(size)) {
        // A cut folder name would point somewhere else entirely.
        buffer[0] = '\0';
        return nullptr;
    }
    // Copies dir.size() + 1 bytes so the terminator comes along.
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return buffer;
}

namespace {

// The value of the key cut into out[0..size-1]. A null section or key (which
// names no key) yields the default.
void readValue(const char* section, const char* key, const char* def, char* out, std::size_t size) {
    const std::string_view d = hlc::common::textOrEmpty(def);
    if (section == nullptr || key == nullptr) {
        // The default is cut to leave room for the terminator: a 60-character default in the
        // 52-byte MyItoABuf keeps 51.
        const std::size_t n = d.size() < size - 1 ? d.size() : size - 1;
        std::memcpy(out, d.data(), n);
        out[n] = '\0';
        return;
    }
    hlc::platform::profileGetString(hlc::common::configFilePath(), section, key, d, out, size);
}

}  // namespace

char* ReadFromIni(const char* section, const char* key, const char* def) {
    // Clearing first means a shorter result never leaves bytes from an earlier one behind.
    std::memset(MyItoABuf, 0, sizeof MyItoABuf);
    readValue(section, key, def, MyItoABuf, sizeof MyItoABuf);
    return MyItoABuf;
}

char* ReadFromIniBuf(const char* section, const char* key, const char* def, char* out) {
    if (out == nullptr) return nullptr;
    std::memset(out, 0, hlc::common::kIniBufSize);
    readValue(section, key, def, out, hlc::common::kIniBufSize);
    return out;
}

int WriteToIniBuf(const char* section, const char* key, const char* value) {
    if (section == nullptr || key == nullptr || value == nullptr) return 0;
    return hlc::common::writeConfigString(section, key, value);
}

char* ReadFromIniByNum(int number) {
    // Out-of-range numbers return the buffer as the last call on this thread left it.
    if (number < 1 || number > hlc::common::kNumberedSettings) return MyItoABuf;
    const auto& s = hlc::common::cfg::kScanKind;
    return ReadFromIni(s.section, s.key, s.def);
}

int WriteFromIniByNum(int number, const char* value) {
    // -1 keeps an invalid number apart from the write's own results, 1 and 0.
    if (number < 1 || number > hlc::common::kNumberedSettings) return -1;
    const auto& s = hlc::common::cfg::kScanKind;
    return WriteToIniBuf(s.section, s.key, value);
}
