#pragma once
// A fixed-version record embedded in its own ELF section of an executable at
// build time and read back from the file, so the title can show the version
// of the binary actually running.
#include <cstdint>
#include <string>

namespace hlc::platform {

inline constexpr std::uint32_t kVersionSignature = 0xFEEF04BD;
inline constexpr const char* kVersionSection = ".hlc_version";

struct FixedFileInfo {
    std::uint32_t signature;
    std::uint32_t structVersion;
    std::uint32_t fileVersionMS;  // major << 16 | minor
    std::uint32_t fileVersionLS;  // patch << 16 | build
    std::uint32_t productVersionMS;
    std::uint32_t productVersionLS;
};

// Reads the version section of the ELF file `path`. Returns the section's
// size in bytes (0 when the file cannot be read, is not ELF or has no such
// section) and copies up to sizeof(FixedFileInfo) bytes of it into `info`.
// The caller checks the size and the signature.
std::size_t readVersionBlock(const std::string& path, FixedFileInfo& info);

}  // namespace hlc::platform

// Defines the version record in the including translation unit. Use it once
// in a source file that is linked straight into the executable.
#define HLC_DEFINE_VERSION_BLOCK(major, minor, patch, build)   \
    extern "C" __attribute__((section(".hlc_version"), used))  \
    const ::hlc::platform::FixedFileInfo hlc_version_block = { \
        ::hlc::platform::kVersionSignature,                    \
        0x00010000u,                                           \
        (std::uint32_t(major) << 16) | std::uint32_t(minor),   \
        (std::uint32_t(patch) << 16) | std::uint32_t(build),   \
        (std::uint32_t(major) << 16) | std::uint32_t(minor),   \
        (std::uint32_t(patch) << 16) | std::uint32_t(build)}
