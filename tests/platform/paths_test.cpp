/*
 * Checks two path helpers on Linux. executablePath must equal the canonical /proc/self/exe and
 * also the platform_tests binary in the build folder HLC_BINARY_DIR. toNativeSeparators turns each
 * backslash into a slash and leaves other text, including an empty string, as it is.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace hlc::platform {
namespace {

TEST(Paths, ExecutablePathIsTheRunningTestBinary) {
    const std::string path = executablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path, std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_EQ(std::filesystem::path(path).filename(), "platform_tests");
    EXPECT_EQ(path, std::string(HLC_BINARY_DIR) + "/platform_tests");
}

TEST(Paths, ToNativeSeparators) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"C:\\Program Files\\HLC\\x.ini", "C:/Program Files/HLC/x.ini"},
        {"plain/unix/path", "plain/unix/path"},
        {"\\\\server\\share", "//server/share"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(toNativeSeparators(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace hlc::platform
