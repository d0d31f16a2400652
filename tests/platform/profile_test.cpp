/*
 * Tests the INI profile reader and writer. The readers profileGetString, profileGetInt and
 * profileGetSection match section and key names regardless of case and trim blanks. The first
 * matching key wins across repeated sections, and a missing file reads as empty.
 * profileWriteString changes or inserts a single line and keeps the BOM, the line-end style,
 * UTF-16 encoding, comments, the file mode and symbolic links; it refuses entries that could not
 * be read back. A failed write leaves the original byte for byte with no leftover file, and
 * writers in several threads or processes lose no key.
 */
#include "platform/profile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "tests/platform/util_test_support.h"

namespace hlc::platform {
namespace {

using testing::listDir;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Saved by a Windows editor: UTF-8 BOM, CRLF, spaces around "=", names in
// mixed case, comments, a section whose name appears twice, a key repeated.
const std::string kWindowsIni =
    "\xEF\xBB\xBF; HLC configuration\r\n"
    "Orphan=before any section\r\n"
    "[Section]\r\n"
    "Key = DINAMIC_LEDS.uir\r\n"
    "SoftwareName=HLC Control Station \r\n"
    "COM_Port = 7\r\n"
    "Gain=-3\r\n"
    "Plus=+8\r\n"
    "ExposeTime=12ms\r\n"
    "BadInt=abc\r\n"
    "Huge=99999999999\r\n"
    "Empty=\r\n"
    "Quoted=\"C:\\Data\\x\"\r\n"
    "\r\n"
    "  [ debug ]  \r\n"
    "\tforce_open\t=\t1\r\n"
    "; comment = not a key\r\n"
    "#also=comment\r\n"
    "\r\n"
    "\r\n"
    "[PRODUCT_NAME]\r\n"
    "3 = ZQDRV-4X\r\n"
    "no equals line\r\n"
    "12=Pulser\r\n"
    "\r\n"
    "[section]\r\n"
    "LateKey=second part\r\n"
    "key=shadowed\r\n";

// Lines as a section read returns them: each followed by its terminator.
std::string terminated(std::initializer_list<const char*> lines) {
    // Each line is followed by '\0'. terminated({"a", ""}) gives "a\0\0", the shape of a whole
    // section read including its closing extra terminator.
    std::string s;
    for (const char* l : lines) {
        s += l;
        s += '\0';
    }
    return s;
}

// The section read keeps "no equals line" and joins "3 = ZQDRV-4X" without blanks. The blob is 11
// + 15 + 10 = 36 bytes.
const std::string kProductBlob = terminated({"3=ZQDRV-4X", "no equals line", "12=Pulser"});

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        ini_ = dir_.file("HLC_Config.ini");
        ASSERT_TRUE(writeFile(ini_, kWindowsIni));
    }
    TempDir dir_;
    std::string ini_;
};

struct StringCase {
    const char* section;
    const char* key;
    const char* expected;
};

// Each case reads into a buffer filled with 'X' so that a missing terminator shows. It checks that
// the count equals the text length and that the overload returning a std::string agrees.
TEST_F(ProfileTest, ReadsStringsAsTheClassicRoutine) {
    const StringCase cases[] = {
        {"SECTION", "key", "DINAMIC_LEDS.uir"},              // case, spaces, first match wins
        {"Section", "SoftwareName", "HLC Control Station"},  // trailing blank dropped
        {"section", "latekey", "second part"},               // second part of a repeated section
        {"DEBUG", "FORCE_OPEN", "1"},          // blanks inside brackets and around "="
        {"Section", "Empty", ""},              // present but empty: not the default
        {"Section", "Quoted", "C:\\Data\\x"},  // one pair of quotes dropped
        {"DEBUG", "; comment", "<def>"},       // comments are no keys
        {"DEBUG", "#also", "<def>"},
        {"PRODUCT_NAME", "no equals line", "<def>"},  // a line without "=" is no key
        {"Section", "Orphan", "<def>"},               // keys before any section belong nowhere
        {"Section", "Missing", "<def>"},
        {"Missing", "Key", "<def>"},
        {" Section\t", " COM_Port ", "7"},  // the caller's names are trimmed too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        char buf[64];
        std::memset(buf, 'X', sizeof buf);
        int n = profileGetString(ini_, c.section, c.key, "<def>", buf, sizeof buf);
        EXPECT_STREQ(buf, c.expected);
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)));
        EXPECT_EQ(profileGetString(ini_, c.section, c.key, "<def>"), c.expected);
    }
}

TEST(ProfileRead, ByteOrderMarkBeforeTheFirstSection) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string ini = dir.file("bom.ini");
    ASSERT_TRUE(writeFile(ini, "\xEF\xBB\xBF[PRODUCT_NAME]\r\n3=ZQDRV-4X\r\n"));
    // The BOM is skipped, so the first line is still taken as a section header.
    EXPECT_EQ(profileGetString(ini, "PRODUCT_NAME", "3", ""), "ZQDRV-4X");
    char buf[32];
    // The count includes each line's terminator: "3=ZQDRV-4X" is 10 characters plus 1 terminator,
    // giving 11.
    EXPECT_EQ(profileGetSection(ini, "product_name", buf, sizeof buf), 11);
    EXPECT_STREQ(buf, "3=ZQDRV-4X");
}

// CR, LF and CRLF each end a line, also mixed in one file (a stray CR inside
// a CRLF file). Files with CR alone used to read as one line: empty, and a
// write then landed under the wrong section (issue 13, fault 19).
TEST(ProfileRead, EveryLineEndStyle) {
    struct Case {
        const char* name;
        std::string text;     // [A] k=1, [B] k=2 in that style
        std::string written;  // after writing [A] n=3
    };
    const Case cases[] = {
        {"LF", "[A]\nk=1\n[B]\nk=2\n", "[A]\nk=1\nn=3\n[B]\nk=2\n"},
        {"CRLF", "[A]\r\nk=1\r\n[B]\r\nk=2\r\n", "[A]\r\nk=1\r\nn=3\r\n[B]\r\nk=2\r\n"},
        {"CR", "[A]\rk=1\r[B]\rk=2\r", "[A]\rk=1\rn=3\r[B]\rk=2\r"},
        {"stray CR", "[A]\r\nk=1\r\r\n[B]\r\nk=2", "[A]\r\nk=1\rn=3\r\n\r\n[B]\r\nk=2"},
    };
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    // Each case checks reads in both sections, then writes [A] n=3. The new line goes straight
    // after k=1 and uses the file's first line end. In the "stray CR" case that line end is CRLF,
    // so the new line is "n=3\r\n" after "k=1\r".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ini = dir.file("ends.ini");
        ASSERT_TRUE(writeFile(ini, c.text));
        EXPECT_EQ(profileGetString(ini, "A", "k", "-"), "1");
        EXPECT_EQ(profileGetString(ini, "B", "k", "-"), "2");
        char buf[32];
        EXPECT_EQ(profileGetSection(ini, "B", buf, sizeof buf), 4);
        EXPECT_STREQ(buf, "k=2");
        ASSERT_EQ(profileWriteString(ini, "A", "n", "3"), 1);
        EXPECT_EQ(readFile(ini), c.written);
        EXPECT_EQ(profileGetString(ini, "A", "n", "-"), "3");
        EXPECT_EQ(profileGetString(ini, "B", "n", "-"), "-");
    }
}

// UTF-16 with its byte order mark (an editor's "Unicode") is read, and a
// write keeps the whole file UTF-16. It used to read as empty and a write
// appended ASCII to it (issue 13, fault 20).
TEST(ProfileRead, Utf16FilesAreReadAndStayUtf16) {
    // Writes the byte order mark (FF FE for little-endian, FE FF for big-endian), then the two
    // bytes of each UTF-16 code unit in that order. The surrogate pair goes out as two units.
    auto utf16 = [](const std::u16string& text, bool littleEndian) {
        std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t u : text) {
            const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
            out += littleEndian ? lo : hi;
            out += littleEndian ? hi : lo;
        }
        return out;
    };
    // A name with an umlaut and one beyond the basic plane (a surrogate pair).
    const std::u16string before =
        u"[Section]\r\nSoftwareName=B\u00e4nk \U0001F4A1\r\nCOM_Port=4\r\n";
    const std::u16string after =
        u"[Section]\r\nSoftwareName=B\u00e4nk \U0001F4A1\r\nCOM_Port=4\r\nGain=9\r\n\r\n"
        u"[SAVE]\r\nP=\u00b5s\r\n";
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    for (bool littleEndian : {true, false}) {
        SCOPED_TRACE(littleEndian ? "little-endian" : "big-endian");
        const std::string ini = dir.file("unicode.ini");
        ASSERT_TRUE(writeFile(ini, utf16(before, littleEndian)));
        // Values come back as UTF-8 whichever byte order the file uses.
        EXPECT_EQ(profileGetString(ini, "Section", "SoftwareName", "-"), "B\u00e4nk \U0001F4A1");
        EXPECT_EQ(profileGetInt(ini, "Section", "COM_Port", -1), 4);
        ASSERT_EQ(profileWriteString(ini, "Section", "Gain", "9"), 1);
        ASSERT_EQ(profileWriteString(ini, "SAVE", "P", "\u00b5s"), 1);
        // Both the added key and the new [SAVE] section, preceded by a blank line and using CRLF,
        // are encoded in the file's own UTF-16 byte order.
        EXPECT_EQ(readFile(ini), utf16(after, littleEndian));
        EXPECT_EQ(profileGetInt(ini, "section", "gain", -1), 9);
        EXPECT_EQ(profileGetString(ini, "SAVE", "P", "-"), "\u00b5s");
    }
}

TEST_F(ProfileTest, MissingFileReadsAsEmpty) {
    const std::string missing = dir_.file("nothing.ini");
    char buf[16] = "junk";
    // The default is copied and counted: "GetProduct.uir" is 14 characters.
    EXPECT_EQ(profileGetString(missing, "Section", "Key", "GetProduct.uir", buf, sizeof buf), 14);
    EXPECT_STREQ(buf, "GetProduct.uir");
    EXPECT_EQ(profileGetInt(missing, "Section", "COM_Port", -1), -1);
    char sec[8];
    std::memset(sec, 'X', sizeof sec);
    // A missing section still stores two terminators and returns 0. Reads never create the file.
    EXPECT_EQ(profileGetSection(missing, "SAVE", sec, sizeof sec), 0);
    EXPECT_EQ(sec[0], '\0');
    EXPECT_EQ(sec[1], '\0');
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ProfileTest, CutsValuesToTheBuffer) {
    struct Case {
        std::size_t size;
        const char* expected;
    };
    // A value is cut to size - 1 characters plus a terminator. Size 5 keeps "DINA", size 1 keeps
    // only the terminator, and size 17 fits all 16 characters.
    const Case cases[] = {{5, "DINA"}, {1, ""}, {16, "DINAMIC_LEDS.ui"}, {17, "DINAMIC_LEDS.uir"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        char buf[32];
        std::memset(buf, 'X', sizeof buf);
        int n = profileGetString(ini_, "Section", "Key", "", buf, c.size);
        EXPECT_STREQ(buf, c.expected);
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)));
        // The byte just past the stated size must still be 'X'.
        EXPECT_EQ(buf[c.size], 'X') << "wrote past the buffer";
    }
    // The default is cut the same way.
    char buf[4];
    // The default is cut by the same rule: size 4 keeps "Get" and returns 3.
    EXPECT_EQ(profileGetString(ini_, "Section", "Missing", "GetProduct.uir", buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "Get");
    // No buffer, or no room at all: nothing stored.
    char untouched[2] = {'X', 'X'};
    // A size of 0 stores nothing and returns 0. So does a null buffer.
    EXPECT_EQ(profileGetString(ini_, "Section", "Key", "", untouched, 0), 0);
    EXPECT_EQ(untouched[0], 'X');
    EXPECT_EQ(profileGetString(ini_, "Section", "Key", "", nullptr, 10), 0);
}

TEST_F(ProfileTest, ReadsIntegers) {
    struct Case {
        const char* key;
        int expected;
    };
    // A leading number is taken and the rest ignored: "12ms" gives 12 and "+8" gives 8. Text with
    // no number gives 0, not the default, and a value past the range clamps to INT_MAX. Only an
    // empty or missing value gives the default 55.
    const Case cases[] = {
        {"COM_Port", 7},   {"Gain", -3},  {"Plus", 8},     {"ExposeTime", 12}, {"BadInt", 0},
        {"Huge", INT_MAX}, {"Empty", 55}, {"Missing", 55}, {"Key", 0},  // text without a leading
                                                                        // number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(profileGetInt(ini_, "section", c.key, 55), c.expected);
    }
    EXPECT_EQ(profileGetInt(ini_, "debug", "force_open", 0), 1);
}

TEST_F(ProfileTest, ReadsASectionAsTerminatedLines) {
    char buf[512];
    std::memset(buf, 'X', sizeof buf);
    // The count covers every line with its terminator but not the final extra one, so the
    // comparison reads one more byte to see it.
    int n = profileGetSection(ini_, "product_name", buf, sizeof buf);
    EXPECT_EQ(n, static_cast<int>(kProductBlob.size()));
    EXPECT_EQ(std::string(buf, kProductBlob.size() + 1), kProductBlob + '\0');

    // Comments and blank lines are left out; both parts of a repeated
    // section are read.
    std::memset(buf, 'X', sizeof buf);
    // Blanks around "=" are removed in the returned line, and comments are dropped.
    n = profileGetSection(ini_, "DEBUG", buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n + 1), terminated({"force_open=1", ""}));
    std::memset(buf, 'X', sizeof buf);
    n = profileGetSection(ini_, "SECTION", buf, sizeof buf);
    std::string all(buf, n);
    EXPECT_THAT(all, ::testing::StartsWith(terminated({"Key=DINAMIC_LEDS.uir"})));
    EXPECT_THAT(all, ::testing::EndsWith(terminated({"LateKey=second part", "key=shadowed"})));

    std::memset(buf, 'X', sizeof buf);
    // An absent section returns 0 and still stores a terminator first.
    EXPECT_EQ(profileGetSection(ini_, "SAVE", buf, sizeof buf), 0);
    EXPECT_EQ(buf[0], '\0');
}

TEST_F(ProfileTest, SectionReadCutsTheWholeAndKeepsTwoTerminators) {
    const std::size_t full = kProductBlob.size();  // without the final terminator
    struct Case {
        std::size_t size;
        int expected;
    };
    // When cut, the kept text is the first size - 2 bytes, followed by two terminators. Size 14
    // keeps "3=ZQDRV-4X\0n" (12 bytes). Size 36 keeps 34 bytes, ending at "12=Pulse". Sizes 2 and
    // 1 return 0.
    const Case cases[] = {
        {full + 1, static_cast<int>(full)},  // fits exactly
        {full, static_cast<int>(full) - 2},  // one short: cut
        {14, 12},                            // cut inside the second line
        {2, 0},
        {1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        char buf[64];
        std::memset(buf, 'X', sizeof buf);
        int n = profileGetSection(ini_, "PRODUCT_NAME", buf, c.size);
        EXPECT_EQ(n, c.expected);
        EXPECT_EQ(buf[c.size], 'X') << "wrote past the buffer";
        EXPECT_EQ(buf[c.size - 1], '\0');
        if (c.size >= 2) {
            EXPECT_EQ(buf[c.size - 2], '\0');
            // What is kept is the start of the full text.
            EXPECT_EQ(std::string(buf, n), kProductBlob.substr(0, n));
        }
    }
}

struct WriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

TEST(ProfileWrite, EditsOnlyWhatItMust) {
    const WriteCase cases[] = {
        {"replace keeps spacing, case of the name, CRLF and comments",
         "; top\r\n[Section]\r\nCOM_Port = 7\r\n; note\r\nGain=3\r\n", "SECTION", "com_port", "12",
         "; top\r\n[Section]\r\nCOM_Port = 12\r\n; note\r\nGain=3\r\n"},
        {"first of repeated keys is replaced", "[A]\nx=1\nx=2\n", "A", "X", "9", "[A]\nx=9\nx=2\n"},
        {"new key goes before the blank lines ending the section",
         "[A]\r\nx=1\r\n\r\n\r\n[B]\r\ny=2\r\n", "a", "z", "3",
         "[A]\r\nx=1\r\nz=3\r\n\r\n\r\n[B]\r\ny=2\r\n"},
        {"new key into an empty section", "[A]\n[B]\n", "A", "k", "v", "[A]\nk=v\n[B]\n"},
        {"new section at the end, separated by a blank line", "[A]\r\nx=1\r\n", "SAVE", "LED1",
         "50", "[A]\r\nx=1\r\n\r\n[SAVE]\r\nLED1=50\r\n"},
        {"file without a final line end keeps lacking it", "[A]\nx=1", "A", "y", "2",
         "[A]\nx=1\ny=2"},
        {"new section after a last line without line end", "[A]\nx=1", "B", "y", "2",
         "[A]\nx=1\n\n[B]\ny=2\n"},
        {"style comes from the first line end of a mixed file", "[A]\r\nx=1\n", "B", "y", "2",
         "[A]\r\nx=1\n\r\n[B]\r\ny=2\r\n"},
        {"BOM is kept", "\xEF\xBB\xBF[A]\r\nx=1\r\n", "A", "x", "2", "\xEF\xBB\xBF[A]\r\nx=2\r\n"},
        {"value stored verbatim", "[A]\nx=1\n", "A", "x", "\"q\" ; not a comment",
         "[A]\nx=\"q\" ; not a comment\n"},
        {"empty value", "[A]\nx=1\n", "A", "x", "", "[A]\nx=\n"},
        {"empty file", "", "S", "k", "v", "[S]\nk=v\n"},
        {"key in a commented-out line is not replaced", "[A]\n;x=1\n", "A", "x", "2",
         "[A]\n;x=1\nx=2\n"},
    };
    // Each case gets a fresh file, makes one write, compares the whole file byte for byte, and
    // reads the value back. Insertion goes after the section's last key and before its closing
    // blank lines. A new section follows a blank line, except in an empty file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        const std::string ini = dir.file("t.ini");
        ASSERT_TRUE(writeFile(ini, c.before));
        EXPECT_EQ(profileWriteString(ini, c.section, c.key, c.value), 1);
        EXPECT_EQ(readFile(ini), c.after);
        EXPECT_EQ(profileGetString(ini, c.section, c.key, "<def>"), c.value);
    }
}

TEST_F(ProfileTest, WriteIntoTheWindowsFileChangesOneLine) {
    ASSERT_EQ(profileWriteString(ini_, "section", "COM_PORT", "9"), 1);
    std::string expected = kWindowsIni;
    // "COM_Port = 7" is 12 characters; only the value changes, and the spacing stays.
    expected.replace(expected.find("COM_Port = 7"), 12, "COM_Port = 9");
    EXPECT_EQ(readFile(ini_), expected);

    ASSERT_EQ(profileWriteString(ini_, "DEBUG", "WRITE_IN", "1"), 1);
    // "#also=comment\r\n" is 15 characters. The new key lands after the section's last line,
    // comment included, and before the blank lines that follow it.
    expected.insert(expected.find("#also=comment\r\n") + 15, "WRITE_IN=1\r\n");
    EXPECT_EQ(readFile(ini_), expected);
    EXPECT_EQ(profileGetInt(ini_, "Section", "COM_Port", -1), 9);
    EXPECT_EQ(profileGetInt(ini_, "debug", "write_in", 0), 1);
    // Only the configuration file remains, so no temporary copy was left behind.
    EXPECT_THAT(listDir(dir_.path()), ::testing::ElementsAre("HLC_Config.ini"));
}

TEST(ProfileWrite, CreatesAMissingFile) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string ini = dir.file("HLC_Config.ini");
    ASSERT_EQ(profileWriteString(ini, "SCAN_PLOT", "KIND_SCAN", "2"), 1);
    // New files use LF, the native line end here.
    EXPECT_EQ(readFile(ini), "[SCAN_PLOT]\nKIND_SCAN=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(profileGetString(ini, "scan_plot", "kind_scan", "0"), "2");
}

TEST(ProfileWrite, KeepsModeAndSymbolicLink) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string real = dir.file("real.ini");
    const std::string link = dir.file("link.ini");
    ASSERT_TRUE(writeFile(real, "[A]\nx=1\n"));
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("real.ini", link.c_str()), 0);
    // Writing through the link changes the file it points to. The link stays a link, and the
    // target keeps its 0600 mode.
    ASSERT_EQ(profileWriteString(link, "A", "x", "2"), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(real), "[A]\nx=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ProfileWrite, RefusesEntriesThatCouldNotBeReadBack) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Refused entries are an empty or blank key, an empty section, "=" in a key, a line break in a
    // value or section, "]" in a section, and a key starting with "[" or ";". Each returns 0 and
    // leaves the file as it was.
    const Case cases[] = {
        {"A", "", "v"},           {"A", "  ", "v"},   {"", "k", "v"},   {"A", "k=x", "v"},
        {"A", "k", "two\nlines"}, {"A", "k", "cr\r"}, {"A]", "k", "v"}, {"A", "[k", "v"},
        {"A", ";k", "v"},         {"A\n", "k", "v"},
    };
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string ini = dir.file("t.ini");
    const std::string before = "[A]\r\nk=1\r\n";
    ASSERT_TRUE(writeFile(ini, before));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "/" + c.value);
        EXPECT_EQ(profileWriteString(ini, c.section, c.key, c.value), 0);
        EXPECT_EQ(readFile(ini), before);
    }
    // A refused write to a file that does not exist does not create it.
    EXPECT_EQ(profileWriteString(dir.file("new.ini"), "A", "", "v"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.ini")));
}

TEST(ProfileWrite, ConcurrentWritersLoseNoKeyAndReadersNeverSeeAPartialFile) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string ini = dir.file("HLC_Config.ini");
    ASSERT_TRUE(writeFile(ini, "[Section]\r\nAnchor=present\r\n"));
    // 4 writers each write 25 keys, alternating between two sections. Writer 2's key 7 is "W2K7"
    // with value 2007. Meanwhile the reader checks that Anchor never goes missing.
    constexpr int kWriters = 4;
    constexpr int kKeys = 25;
    std::atomic<bool> writing{true};
    std::atomic<int> anchorMisses{0};
    std::thread reader([&] {
        while (writing.load()) {
            if (profileGetString(ini, "Section", "Anchor", "") != "present") ++anchorMisses;
        }
    });
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int k = 0; k < kKeys; ++k) {
                const std::string section = k % 2 ? "Section" : "SAVE";
                if (profileWriteString(ini, section,
                                       "W" + std::to_string(w) + "K" + std::to_string(k),
                                       std::to_string(w * 1000 + k)) != 1)
                    ++failures;
            }
        });
    }
    for (auto& t : writers) t.join();
    writing = false;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(anchorMisses.load(), 0);
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(profileGetInt(ini, k % 2 ? "Section" : "SAVE",
                                    "W" + std::to_string(w) + "K" + std::to_string(k), -1),
                      w * 1000 + k);
    EXPECT_THAT(listDir(dir.path()), ::testing::ElementsAre("HLC_Config.ini"));
}

// Two programs on one configuration (the old process saving at exit while
// the one its restart started saves too): each read-modify-write holds the
// file's lock, so neither overwrites the other's keys.
TEST(ProfileWrite, TwoProcessesWritingAtOnceLoseNoKey) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string ini = dir.file("HLC_Config.ini");
    ASSERT_TRUE(writeFile(ini, "[Section]\r\nAnchor=present\r\n"));
    constexpr int kProcesses = 2;
    constexpr int kWrites = 200;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // Each child makes 200 writes and ends with _exit, so it skips the exit handlers of the
        // test process. Its exit code is 1 if any write failed.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int k = 0; k < kWrites; ++k)
                if (profileWriteString(ini, k % 2 ? "Section" : "SAVE",
                                       "P" + std::to_string(p) + "K" + std::to_string(k),
                                       std::to_string(p * 1000 + k)) != 1)
                    ++failures;
            ::_exit(failures > 0 ? 1 : 0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    int lost = 0;
    for (int p = 0; p < kProcesses; ++p)
        for (int k = 0; k < kWrites; ++k)
            if (profileGetInt(ini, k % 2 ? "Section" : "SAVE",
                              "P" + std::to_string(p) + "K" + std::to_string(k),
                              -1) != p * 1000 + k)
                ++lost;
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(profileGetString(ini, "Section", "Anchor", ""), "present");
    EXPECT_THAT(listDir(dir.path()), ::testing::ElementsAre("HLC_Config.ini"));
}

// A failed write returns 0, leaves the original byte for byte and leaves no
// temporary file behind. Each failure is provoked in a child process so the
// test process keeps its privileges and limits.
class ProfileWriteFailure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        // Reachable by the unprivileged user the read-only case switches to.
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
        folder_ = dir_.file("cfg");
        ASSERT_TRUE(std::filesystem::create_directory(folder_));
        ini_ = folder_ + "/HLC_Config.ini";
        ASSERT_TRUE(writeFile(ini_, kWindowsIni));
    }
    void expectUntouched() {
        EXPECT_EQ(readFile(ini_), kWindowsIni);
        EXPECT_THAT(listDir(folder_), ::testing::ElementsAre("HLC_Config.ini"));
    }
    TempDir dir_;
    std::string folder_;
    std::string ini_;
};

TEST_F(ProfileWriteFailure, ReadOnlyFolder) {
    // With the folder at mode 0555, no new file can be made in it.
    ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);
    EXPECT_EXIT(
        {
            // root ignores folder permissions: act as an ordinary user.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
            ::_exit(profileWriteString(ini_, "Section", "COM_Port", "3"));
        },
        ::testing::ExitedWithCode(0), "");
    ::chmod(folder_.c_str(), 0755);
    expectUntouched();
}

// The user protected the file: the write is refused (even for root, who
// could replace it) and the diagnostic log names the file and the key; it
// used to be replaced silently by the atomic rename (issue 13, fault 21).
TEST_F(ProfileWriteFailure, ReadOnlyFileIsNotReplaced) {
    ASSERT_EQ(::chmod(ini_.c_str(), 0444), 0);
    std::vector<std::string> logged;
    // Collects every log message so the test can check that exactly one names the file, the
    // section, the key and the reason.
    log::setSink([&logged](log::Level, const std::string& m) { logged.push_back(m); });
    EXPECT_EQ(profileWriteString(ini_, "Section", "COM_Port", "3"), 0);
    log::setSink(nullptr);
    // writeFileAtomically on its own also refuses a read-only file.
    EXPECT_FALSE(writeFileAtomically(ini_, "data"));
    ::chmod(ini_.c_str(), 0644);
    expectUntouched();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_THAT(logged[0], ::testing::HasSubstr("HLC_Config.ini: [Section] COM_Port not written: "
                                                "the file is read-only"));
}

TEST_F(ProfileWriteFailure, DiskFullWhileWritingTheCopy) {
    EXPECT_EXIT(
        {
            // The copy cannot grow past 16 bytes: its write fails half way.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim {};
            lim.rlim_cur = lim.rlim_max = 16;
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(99);
            ::_exit(profileWriteString(ini_, "Section", "COM_Port", "3"));
        },
        ::testing::ExitedWithCode(0), "");
    expectUntouched();
}

TEST_F(ProfileWriteFailure, TargetCannotBeReplaced) {
    // A folder where the file should be: the rename cannot happen.
    const std::string target = folder_ + "/sub";
    ASSERT_TRUE(std::filesystem::create_directory(target));
    EXPECT_FALSE(writeFileAtomically(target, "data"));
    EXPECT_EQ(profileWriteString(target, "A", "k", "v"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_THAT(listDir(folder_), ::testing::ElementsAre("HLC_Config.ini", "sub"));
    // A missing parent folder and an empty path both fail.
    EXPECT_FALSE(writeFileAtomically(folder_ + "/no/such/folder/x.ini", "data"));
    EXPECT_FALSE(writeFileAtomically("", "data"));
}

TEST(WriteFileAtomically, ReplacesTheWholeFile) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("data.bin");
    const std::string big(100000, 'a');
    ASSERT_TRUE(writeFileAtomically(path, big));
    EXPECT_EQ(readFile(path), big);
    // NUL, CR and LF are kept as they are, with no line-end translation.
    const std::string binary("x\0y\r\n", 5);
    ASSERT_TRUE(writeFileAtomically(path, binary));
    EXPECT_EQ(readFile(path), binary);
    // Empty content gives an empty file rather than a failure.
    ASSERT_TRUE(writeFileAtomically(path, ""));
    EXPECT_EQ(readFile(path), "");
    EXPECT_THAT(listDir(dir.path()), ::testing::ElementsAre("data.bin"));
}

}  // namespace
}  // namespace hlc::platform
