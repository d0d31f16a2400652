// The two text writers the ring's fault dump uses: the three formats, the
// replace bit, and a file that cannot be opened.
#include "common/log_writers.h"

#include <gtest/gtest.h>

#include <regex>

#include "tests/platform/util_test_support.h"

namespace {

using hlc::platform::testing::readFile;
using hlc::platform::testing::TempDir;

// Each mode writes "a,b" to its own new file, and the whole file is matched: mode 1 adds a
// time-and-date prefix and CRLF, mode 2 adds only CRLF, modes 0 and 5 add neither, and adding 8 to
// mode 1 leaves its format unchanged.
TEST(LogWriters, FormatsByMode) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    struct Case {
        int mode;
        const char* pattern;
    } cases[] = {
        {1, R"(^\d\d:\d\d:\d\d\.\d\d \d\d/\d\d/\d{4},a,b\r\n$)"},
        {2, "^a,b\r\n$"},
        {0, "^a,b$"},
        {5, "^a,b$"},
        {1 | 8, R"(^\d\d:\d\d:\d\d\.\d\d \d\d/\d\d/\d{4},a,b\r\n$)"},
    };
    for (const auto& c : cases) {
        const std::string file = dir.file("f" + std::to_string(c.mode) + ".csv");
        EXPECT_EQ(LogFile_OpenWriteStringCSV(nullptr, "a,b", file.c_str(), c.mode), 1);
        EXPECT_TRUE(std::regex_match(readFile(file), std::regex(c.pattern)))
            << c.mode << ": " << readFile(file);
    }
}

// Mode 2 appends, so two calls leave both lines in the file; with 8 added the file is replaced,
// and only "three" remains.
TEST(LogWriters, AppendsUnlessTheReplaceBitIsSet) {
    TempDir dir;
    const std::string file = dir.file("log.csv");
    LogFile_OpenWriteStringCSV(nullptr, "one", file.c_str(), 2);
    LogFile_OpenWriteStringCSV(nullptr, "two", file.c_str(), 2);
    EXPECT_EQ(readFile(file), "one\r\ntwo\r\n");
    LogFile_OpenWriteStringCSV(nullptr, "three", file.c_str(), 2 | 8);
    EXPECT_EQ(readFile(file), "three\r\n");
}

// A file in a directory that does not exist, a null file name and a null handle each make the call
// return 0.
TEST(LogWriters, UnopenableFileWritesNothing) {
    TempDir dir;
    const std::string file = dir.file("missing/log.csv");
    EXPECT_EQ(LogFile_OpenWriteStringCSV(nullptr, "x", file.c_str(), 2), 0);
    EXPECT_EQ(LogFile_OpenWriteStringCSV(nullptr, "x", nullptr, 2), 0);
    EXPECT_EQ(LogFile_OpenWriteStringHandle(nullptr, "x", nullptr, 2), 0);
}

// The handle form writes to a file the caller opened and keeps open: mode 0 adds no line end, so
// "raw" and "line" run together, and null text with mode 2 still writes a CRLF and returns 1.
TEST(LogWriters, HandleFormWritesToTheOpenFile) {
    TempDir dir;
    const std::string file = dir.file("h.txt");
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LogFile_OpenWriteStringHandle(nullptr, "raw", f, 0), 1);
    EXPECT_EQ(LogFile_OpenWriteStringHandle(nullptr, "line", f, 2), 1);
    EXPECT_EQ(LogFile_OpenWriteStringHandle(nullptr, nullptr, f, 2), 1);
    std::fclose(f);
    EXPECT_EQ(readFile(file), "rawline\r\n\r\n");
}

}  // namespace
