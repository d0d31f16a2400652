#pragma once
// Access to the configuration file "HLC_Config.ini". The file lives in the
// executable's folder unless the command line chose another folder
// (hlc::common::setConfigDirectory). Nothing is cached: every call computes the
// path and opens the file again, so a value written by one module is seen by
// the next read anywhere.
//
// Threading rule: every function here is safe from any thread. The shared
// result buffer MyItoABuf is per thread, so a result returned in it is only
// overwritten by later calls on the same thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hlc::common {

inline constexpr const char* kConfigFileName = "HLC_Config.ini";
// Size of MyItoABuf: reads through it deliver at most 51 characters.
inline constexpr std::size_t kMyItoABufSize = 52;
// Smallest buffer GetThisPath accepts.
inline constexpr int kMinPathBufferSize = 260;
// Size of the `out` buffer of ReadFromIniBuf: values up to 259 characters.
inline constexpr std::size_t kIniBufSize = 260;
// Longest value of "Key" and the other start-up texts.
inline constexpr std::size_t kStartupTextMax = 499;
// Buffer of the section reads of "PRODUCT_NAME" and "SAVE"; lines past it are cut.
inline constexpr std::size_t kSectionBufferSize = 500;

}  // namespace hlc::common

// Result buffer shared by the configuration reads and the number and time
// formatters. One per thread, so threads never see each other's results.
extern thread_local char MyItoABuf[hlc::common::kMyItoABufSize];

// Copies the configuration folder (no trailing separator) into `buffer` and
// returns it; null, writing nothing, when `buffer` is null or `size` is below
// 260. Null with an empty text when the folder does not fit in `size`.
char* GetThisPath(char* buffer, int size);

// Value of the key, or `def` when the file, the section or the key is missing,
// in MyItoABuf (cleared first, at most 51 characters).
char* ReadFromIni(const char* section, const char* key, const char* def);

// Same into `out`, which must hold 260 bytes: cleared first, at most 259
// characters. Returns `out` (null when `out` is null).
char* ReadFromIniBuf(const char* section, const char* key, const char* def, char* out);

// Replaces or adds one key, creating the section and the file when needed.
// Returns 1 on success, 0 on failure (a null value deletes nothing and
// returns 0).
int WriteToIniBuf(const char* section, const char* key, const char* value);

// Numbered settings. Only number 1 exists: section "SCAN_PLOT", key
// "KIND_SCAN", default "0". Any other number reads nothing and returns
// MyItoABuf unchanged.
char* ReadFromIniByNum(int number);
namespace hlc::common {
// Numbered settings 1 .. kNumberedSettings exist.
inline constexpr int kNumberedSettings = 1;
}  // namespace hlc::common
// Writes numbered setting 1 and returns the write's result; -1 without
// writing for any other number.
int WriteFromIniByNum(int number, const char* value);

namespace hlc::common {

// Chooses the configuration folder; an empty text returns to the default,
// the executable's folder. Trailing separators are dropped.
void setConfigDirectory(std::string dir);

// The folder in use: the one set, or the executable's folder by the path
// rule ("." when the executable's path cannot be read).
std::string configDirectory();

// configDirectory() + "/HLC_Config.ini".
std::string configFilePath();

// The path rule: search the name backwards from its last character down to
// its second for "/" or "\" and cut there. A name without such a separator
// below its first character stays whole: "/a/b/hlc" -> "/a/b", "/hlc" ->
// "/hlc", "hlc" -> "hlc".
std::string directoryOfPath(std::string_view fullName);

// Typed reads and writes of the configuration file.
// The value (or `def`) cut to `maxLen` characters.
std::string readConfigString(std::string_view section, std::string_view key, std::string_view def,
                             std::size_t maxLen = kStartupTextMax);
// Decimal value of the key; `def` when missing, 0 when it holds no number.
int readConfigInt(std::string_view section, std::string_view key, int def);
// Every line of the section as its own terminated string, the whole cut to
// `size` bytes. Returns the characters stored without the final terminator.
int readConfigSection(std::string_view section, char* out, std::size_t size);
// The lines of the section as a section read into a buffer of `bufferSize`
// bytes sees them: a line cut by the buffer end is kept as cut, lines past
// it are not seen.
std::vector<std::string> readConfigSectionLines(std::string_view section,
                                                std::size_t bufferSize = kSectionBufferSize);
// Returns 1 on success, 0 on failure.
int writeConfigString(std::string_view section, std::string_view key, std::string_view value);

// Catalogue of the sections and keys of the configuration file.
struct TextSetting {
    const char* section;
    const char* key;
    const char* def;
};
struct IntSetting {
    const char* section;
    const char* key;
    int def;
};

inline std::string readConfig(const TextSetting& s, std::size_t maxLen = kStartupTextMax) {
    return readConfigString(s.section, s.key, s.def, maxLen);
}
inline int readConfig(const IntSetting& s) {
    return readConfigInt(s.section, s.key, s.def);
}

namespace cfg {

inline constexpr const char* kSectionMain = "Section";
inline constexpr const char* kSectionDebug = "DEBUG";
inline constexpr const char* kSectionSave = "SAVE";
inline constexpr const char* kSectionProductName = "PRODUCT_NAME";
inline constexpr const char* kSectionScanPlot = "SCAN_PLOT";
inline constexpr const char* kSectionLog = "LOG";
inline constexpr const char* kSectionGraph = "GRAPH";

// Panel file of the first panel; a value shorter than 3 characters counts as absent.
inline constexpr TextSetting kFirstPanel{kSectionMain, "Key", ""};
inline constexpr std::size_t kFirstPanelMinLength = 3;
// First panel when "Key" counts as absent.
inline constexpr TextSetting kFirstTime{kSectionMain, "FirstTime", "GetProduct.uir"};
// Panel file holding the main panel's menu bar.
inline constexpr TextSetting kMenu{kSectionMain, "Menu", ""};
// Window title; the file version is appended.
inline constexpr TextSetting kSoftwareName{kSectionMain, "SoftwareName", ""};
inline constexpr IntSetting kExposeTime{kSectionMain, "ExposeTime", 5};
inline constexpr IntSetting kGain{kSectionMain, "Gain", 3};
// Serial port opened at start-up; 0 or less means none.
inline constexpr IntSetting kComPort{kSectionMain, "COM_Port", -1};

// 1: whole main panel and control engine without a port.
inline constexpr IntSetting kForceOpen{kSectionDebug, "force_open", 0};
// Text read as an integer; not 0: ring-buffer faults go to a dump file.
inline constexpr TextSetting kWriteCycle{kSectionDebug, "WRITE_CYCLE", "0"};
inline constexpr IntSetting kWriteIn{kSectionDebug, "WRITE_IN", 0};
inline constexpr IntSetting kDebugTime{kSectionDebug, "TIME", 0};

// Numbered setting 1: the scan kind.
inline constexpr TextSetting kScanKind{kSectionScanPlot, "KIND_SCAN", "0"};
inline constexpr TextSetting kSensorKind{kSectionScanPlot, "KIND_SENSOR", "0"};

inline constexpr TextSetting kLogNum{kSectionLog, "NUM", ""};
inline constexpr TextSetting kGraphNum{kSectionGraph, "NUM", ""};
inline constexpr TextSetting kGraphName{kSectionGraph, "NAME", ""};

// "PRODUCT_NAME" holds one key per product number (decimal) whose value is
// the display name; "SAVE" one key per persisted control. Both are also read
// whole into a kSectionBufferSize buffer.

}  // namespace cfg

}  // namespace hlc::common
