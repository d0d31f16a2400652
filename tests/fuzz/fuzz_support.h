#pragma once
// Shared pieces of the fuzz harnesses: a scratch folder per process, whole
// files written from the input, and a check that stops the run when an
// invariant breaks (libFuzzer then keeps the input as a crash).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace hlc::fuzz {

inline std::string scratchDir(const char* what) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() /
                         ("hlc-fuzz-" + std::string(what) + "-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir.string();
}

inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The input split at line ends (CR or LF), empty pieces dropped.
inline std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
#define HLC_FUZZ_CHECK(cond)                     \
    do {                                         \
        if (!(cond)) ::hlc::fuzz::broken(#cond); \
    } while (0)

}  // namespace hlc::fuzz
