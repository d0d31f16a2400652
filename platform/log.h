#pragma once
// One logging path for diagnostics: whatever drops data, retries, refuses,
// loses a port or fails to load says so here, with the port and the line
// concerned. Messages at or above the level go to standard error and, when
// one is set, to a log file (appended, one line a message, time-stamped).
//
// Threading rule: every function is safe from any thread; a message is
// written whole under one lock, so lines from different threads never mix.
#include <cstdarg>
#include <functional>
#include <string>

namespace hlc::log {

enum class Level { error = 0, warning = 1, info = 2, debug = 3 };

// "error", "warning", "info", "debug" (case-insensitive); false otherwise.
bool parseLevel(const std::string& text, Level* level);
const char* levelName(Level level);

void setLevel(Level level);
Level level();
bool enabled(Level level);

// Appends to FILE from now on ("" closes it). False with the reason in
// *error when it cannot be opened; the old file, if any, stays in use.
bool setFile(const std::string& path, std::string* error = nullptr);
// Standard error on or off (tests that only want the file or a sink).
void setStderr(bool on);

// An extra observer (tests, the Qt bridge); one at a time, null removes it.
// Called under the log lock: it must not log.
using Sink = std::function<void(Level level, const std::string& message)>;
void setSink(Sink sink);

void write(Level level, const std::string& message);
void writef(Level level, const char* format, ...) __attribute__((format(printf, 2, 3)));

#define HLC_LOG_(lvl, ...)                                                  \
    do {                                                                    \
        if (::hlc::log::enabled(lvl)) ::hlc::log::writef(lvl, __VA_ARGS__); \
    } while (0)
#define HLC_ERROR(...) HLC_LOG_(::hlc::log::Level::error, __VA_ARGS__)
#define HLC_WARN(...) HLC_LOG_(::hlc::log::Level::warning, __VA_ARGS__)
#define HLC_INFO(...) HLC_LOG_(::hlc::log::Level::info, __VA_ARGS__)
#define HLC_DEBUG(...) HLC_LOG_(::hlc::log::Level::debug, __VA_ARGS__)

}  // namespace hlc::log
