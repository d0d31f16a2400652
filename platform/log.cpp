/*
 * Process-wide diagnostics log. The level lives in an atomic that is read without the lock, so a
 * message below the level costs no locking. The file, the stderr switch and the sink share one
 * State, reached through a function-local static and guarded by its mutex. write sends each
 * message, while holding that mutex, to stderr, then to the file with a time stamp, then to the
 * sink. writef formats in two passes (measure, then print) and hands the text to write.
 */
#include "platform/log.h"

#include <strings.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace hlc::log {
namespace {

// All output targets, guarded together so one message reaches each of them before the next message
// starts.
struct State {
    std::mutex mutex;
    std::FILE* file = nullptr;
    bool toStderr = true;
    Sink sink;
};

// Built on first use, which C++ makes thread-safe. This avoids depending on the order in which
// statics are initialized when logging happens during start-up.
State& state() {
    static State s;
    return s;
}

// Holds a Level as an int. Lower numbers are more severe, and the default shows errors and
// warnings.
std::atomic<int> gLevel{static_cast<int>(Level::warning)};

std::string stamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // Milliseconds are not in time_t, so they come from the epoch count modulo 1000.
    const int ms =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    // localtime_r writes into the caller's tm, so concurrent calls do not share a buffer.
    localtime_r(&t, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return text;
}

}  // namespace

// Case-insensitive, so "WARNING" gives Level::warning. On failure *level is left untouched.
bool parseLevel(const std::string& text, Level* level) {
    static const Level all[] = {Level::error, Level::warning, Level::info, Level::debug};
    for (Level l : all) {
        if (strcasecmp(text.c_str(), levelName(l)) == 0) {
            *level = l;
            return true;
        }
    }
    return false;
}

const char* levelName(Level level) {
    switch (level) {
        case Level::error:
            return "error";
        case Level::warning:
            return "warning";
        case Level::info:
            return "info";
        case Level::debug:
            return "debug";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

void setLevel(Level level) {
    gLevel.store(static_cast<int>(level));
}
Level level() {
    return static_cast<Level>(gLevel.load());
}
bool enabled(Level l) {
    // With the level at info (2), error, warning and info pass, while debug (3) is dropped.
    return static_cast<int>(l) <= gLevel.load();
}

bool setFile(const std::string& path, std::string* error) {
    std::FILE* opened = nullptr;
    // The new file is opened before the lock is taken and before the old file is closed. If the
    // open fails, the old file stays in use.
    if (!path.empty()) {
        opened = std::fopen(path.c_str(), "ae");  // not inherited by launched programs
        if (!opened) {
            if (error) *error = path + ": " + std::strerror(errno);
            return false;
        }
        // Line buffering makes each message reach the file when its newline is written.
        setvbuf(opened, nullptr, _IOLBF, 0);
    }
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = opened;
    return true;
}

void setStderr(bool on) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.toStderr = on;
}

void setSink(Sink sink) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

void write(Level l, const std::string& message) {
    if (!enabled(l)) return;
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.toStderr) std::fprintf(stderr, "hlc: %s: %s\n", levelName(l), message.c_str());
    if (s.file) std::fprintf(s.file, "%s %s: %s\n", stamp().c_str(), levelName(l), message.c_str());
    if (s.sink) s.sink(l, message);
}

// vsnprintf uses up a va_list, so the measuring pass works on a copy. The second pass writes into
// a buffer one byte larger, to hold the terminating NUL.
void writef(Level l, const char* format, ...) {
    if (!enabled(l)) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // A format that gives no characters, or fails, is logged as an empty message.
    if (n > 0) {
        std::vector<char> buffer(static_cast<size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<size_t>(n));
    }
    va_end(args);
    write(l, text);
}

}  // namespace hlc::log
