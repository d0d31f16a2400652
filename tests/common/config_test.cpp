// Configuration file access: path rule, reads with their cuts, writes,
// numbered settings and the per-thread result buffer.
#include "common/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/helpers.h"
#include "common/last_folder.h"

namespace fs = std::filesystem;
using namespace hlc::common;

namespace {

// A fresh configuration folder per test, chosen through setConfigDirectory.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place and creates the folder, so no two tests share a
        // configuration file.
        char tmpl[] = "/tmp/hlc_config_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setConfigDirectory(dir_);
    }
    void TearDown() override {
        // Clearing the chosen folder restores the default, the executable's folder, for the tests
        // that follow.
        setConfigDirectory("");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string iniPath() const { return dir_ + "/HLC_Config.ini"; }
    void writeIni(const std::string& text) const {
        std::ofstream f(iniPath(), std::ios::binary);
        f << text;
    }
    std::string readIniBytes() const {
        std::ifstream f(iniPath(), std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }

    std::string dir_;
};

}  // namespace

// directoryOfPath cuts at the last '/' or '\\' but never at index 0. So "/hlc" keeps its leading
// separator, "//" becomes "/", and a name with no separator comes back unchanged. A trailing
// separator is cut like any other last one.
TEST(PathRule, CutsAtLastSeparatorAboveFirstCharacter) {
    struct Case {
        const char* name;
        const char* dir;
    };
    const Case cases[] = {
        {"/a/b/hlc", "/a/b"}, {"C:\\x\\y.exe", "C:\\x"},
        {"/hlc", "/hlc"},  // the search stops at the second character
        {"hlc", "hlc"},       {"", ""},
        {"/a/b/", "/a/b"},    {"/a\\b/c", "/a\\b"},
        {"a/b\\c", "a/b"},    {"//", "/"},
        {"x/", "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(directoryOfPath(c.name), c.dir) << c.name;
}

// With no chosen folder, GetThisPath gives the executable's folder without a trailing '/', and the
// configuration file is HLC_Config.ini inside it.
TEST(GetThisPathTest, DefaultIsTheExecutablesFolder) {
    setConfigDirectory("");
    char buf[kMinPathBufferSize];
    ASSERT_EQ(GetThisPath(buf, sizeof buf), buf);
    // Test binaries are built straight into the build folder.
    EXPECT_TRUE(fs::equivalent(fs::path(buf), fs::path(HLC_BINARY_DIR))) << buf;
    EXPECT_NE(buf[std::strlen(buf) - 1], '/');
    EXPECT_EQ(configFilePath(), std::string(buf) + "/HLC_Config.ini");
}

// A null buffer, or a size of 259, 0 or negative, gives nullptr and leaves every byte unwritten;
// 260 bytes succeed.
TEST_F(ConfigFileTest, GetThisPathRefusesNullOrSmallBuffers) {
    EXPECT_EQ(GetThisPath(nullptr, 1000), nullptr);
    char buf[300];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(GetThisPath(buf, 259), nullptr);
    EXPECT_EQ(GetThisPath(buf, 0), nullptr);
    EXPECT_EQ(GetThisPath(buf, -5), nullptr);
    for (char c : buf) ASSERT_EQ(c, 'x');  // nothing written
    ASSERT_EQ(GetThisPath(buf, 260), buf);
    EXPECT_EQ(std::string(buf), dir_);
}

// Trailing separators are dropped, so "dir//" gives the same folder and file path as "dir".
TEST_F(ConfigFileTest, ChosenFolderDropsTrailingSeparators) {
    setConfigDirectory(dir_ + "//");
    char buf[kMinPathBufferSize];
    ASSERT_EQ(GetThisPath(buf, sizeof buf), buf);
    EXPECT_EQ(std::string(buf), dir_);
    EXPECT_EQ(configFilePath(), iniPath());
}

// A folder longer than the buffer gives nullptr and an empty string, not a cut path. The 400-byte
// buffer holds the full 301-character path.
TEST_F(ConfigFileTest, GetThisPathRefusesAFolderThatDoesNotFit) {
    const std::string deep = "/" + std::string(300, 'd');
    setConfigDirectory(deep);
    char buf[kMinPathBufferSize];
    EXPECT_EQ(GetThisPath(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "");
    std::vector<char> big(400);
    ASSERT_EQ(GetThisPath(big.data(), static_cast<int>(big.size())), big.data());
    EXPECT_EQ(std::string(big.data()), deep);
}

// Section and key names match regardless of case. A missing file, section or key, or a null name,
// gives the default, and a null default gives an empty string.
TEST_F(ConfigFileTest, ReadFromIniGivesDefaultWhenFileSectionOrKeyIsMissing) {
    ASSERT_FALSE(fs::exists(iniPath()));
    EXPECT_STREQ(ReadFromIni("Section", "Key", "none"), "none");
    // A read alone must not leave a configuration file behind.
    EXPECT_FALSE(fs::exists(iniPath()));  // reading never creates the file

    writeIni("[Other]\r\nKey=x\r\n[Section]\r\nMenu=DefaultMenu.uir\r\n");
    EXPECT_STREQ(ReadFromIni("Missing", "Key", "d1"), "d1");
    EXPECT_STREQ(ReadFromIni("Section", "Key", "d2"), "d2");
    EXPECT_STREQ(ReadFromIni("Section", "Menu", "d3"), "DefaultMenu.uir");
    EXPECT_STREQ(ReadFromIni("section", "MENU", ""), "DefaultMenu.uir");
    EXPECT_STREQ(ReadFromIni("Other", "Key", ""), "x");
    EXPECT_STREQ(ReadFromIni(nullptr, "Key", "d4"), "d4");
    EXPECT_STREQ(ReadFromIni("Section", nullptr, "d5"), "d5");
    EXPECT_STREQ(ReadFromIni("Section", "Key", nullptr), "");
}

// Each call returns this thread's MyItoABuf, cleared in full before the copy. So the two-character
// value read after the 40-character one leaves only zeros from index 2 on.
TEST_F(ConfigFileTest, ReadFromIniReturnsTheSharedBufferClearedFirst) {
    writeIni("[S]\nlong=" + std::string(40, 'L') + "\nshort=ab\n");
    ASSERT_EQ(ReadFromIni("S", "long", ""), MyItoABuf);
    ASSERT_EQ(ReadFromIni("S", "short", ""), MyItoABuf);
    EXPECT_STREQ(MyItoABuf, "ab");
    for (std::size_t i = 2; i < kMyItoABufSize; ++i) EXPECT_EQ(MyItoABuf[i], '\0') << i;
}

// Cuts to 51 characters apply both to the file's value and to the default.
TEST_F(ConfigFileTest, ReadFromIniCutsAt51Characters) {
    std::string value;
    for (int i = 0; i < 80; ++i) value += static_cast<char>('a' + i % 26);
    writeIni("[S]\nk=" + value + "\n");
    const char* r = ReadFromIni("S", "k", "");
    EXPECT_EQ(std::string(r), value.substr(0, 51));
    // The default is cut the same way.
    EXPECT_EQ(std::string(ReadFromIni("S", "missing", value.c_str())), value.substr(0, 51));
}

// ReadFromIniBuf writes at most 259 characters plus the terminating zero, so every byte from index
// 260 on keeps its '#'. A null buffer gives nullptr.
TEST_F(ConfigFileTest, ReadFromIniBufCutsAt259AndStaysInside260Bytes) {
    const std::string value(400, 'v');
    writeIni("[S]\nk=" + value + "\nshort=12\n");
    char out[300];
    std::memset(out, '#', sizeof out);
    ASSERT_EQ(ReadFromIniBuf("S", "k", "", out), out);
    EXPECT_EQ(std::strlen(out), 259u);
    for (std::size_t i = 260; i < sizeof out; ++i) ASSERT_EQ(out[i], '#') << i;

    ASSERT_EQ(ReadFromIniBuf("S", "short", "", out), out);
    EXPECT_STREQ(out, "12");
    // The short value shows that all 260 bytes are zeroed before the copy.
    for (std::size_t i = 2; i < 260; ++i) ASSERT_EQ(out[i], '\0') << i;  // cleared first

    EXPECT_STREQ(ReadFromIniBuf("S", "none", "dflt", out), "dflt");
    EXPECT_EQ(ReadFromIniBuf("S", "k", "", nullptr), nullptr);
}

// Each write goes to the file at once and each read reads the file again, so the new port is seen
// with nothing cached. A null section or value returns 0 and leaves the bytes unchanged.
TEST_F(ConfigFileTest, WriteToIniBufCreatesTheFileAndIsSeenByTheNextRead) {
    ASSERT_EQ(WriteToIniBuf("Section", "COM_Port", "7"), 1);
    EXPECT_TRUE(fs::exists(iniPath()));
    EXPECT_EQ(readConfig(cfg::kComPort), 7);
    ASSERT_EQ(WriteToIniBuf("Section", "COM_Port", "12"), 1);
    EXPECT_EQ(readConfig(cfg::kComPort), 12);  // nothing cached
    ASSERT_EQ(WriteToIniBuf("SAVE", "P_F_INW_0", "55"), 1);
    EXPECT_STREQ(ReadFromIni("Section", "COM_Port", ""), "12");
    EXPECT_STREQ(ReadFromIni("SAVE", "P_F_INW_0", ""), "55");

    const std::string before = readIniBytes();
    EXPECT_EQ(WriteToIniBuf("SAVE", "X", nullptr), 0);
    EXPECT_EQ(WriteToIniBuf(nullptr, "X", "1"), 0);
    EXPECT_EQ(readIniBytes(), before);
}

// Writes do not create folders that do not exist; both writers return 0.
TEST_F(ConfigFileTest, WriteFailsWhenTheFolderDoesNotExist) {
    setConfigDirectory(dir_ + "/no/such/folder");
    EXPECT_EQ(WriteToIniBuf("S", "k", "v"), 0);
    EXPECT_EQ(WriteFromIniByNum(1, "1"), 0);
}

// Number 1 is KIND_SCAN in SCAN_PLOT, with "0" as default. MyItoa(777) first fills the buffer with
// other text, so reading "0" shows the read replaced it. The lower-case section and key read the
// same entry.
TEST_F(ConfigFileTest, NumberedSettingOneIsTheScanKind) {
    MyItoa(777);
    EXPECT_STREQ(ReadFromIniByNum(1), "0");  // default without a file
    EXPECT_EQ(ReadFromIniByNum(1), MyItoABuf);
    ASSERT_EQ(WriteFromIniByNum(1, "1"), 1);
    EXPECT_STREQ(ReadFromIniByNum(1), "1");
    EXPECT_EQ(readConfig(cfg::kScanKind), "1");
    EXPECT_EQ(readConfigString("scan_plot", "kind_scan", "?"), "1");
    EXPECT_NE(readIniBytes().find("KIND_SCAN=1"), std::string::npos);
}

// Any other number, including 0 and negatives, leaves the buffer as MyItoa set it. The writer
// returns -1 and the file stays byte-for-byte the same.
TEST_F(ConfigFileTest, OtherNumbersNeitherReadNorWrite) {
    writeIni("[SCAN_PLOT]\r\nKIND_SCAN=5\r\n");
    const std::string before = readIniBytes();
    for (int number : {2, 0, -1, 100}) {
        MyItoa(4242);
        EXPECT_EQ(ReadFromIniByNum(number), MyItoABuf);
        EXPECT_STREQ(MyItoABuf, "4242") << number;
        EXPECT_EQ(WriteFromIniByNum(number, "1"), -1) << number;
        EXPECT_EQ(readIniBytes(), before) << number;
    }
}

TEST_F(ConfigFileTest, WriteOfAnotherNumberDoesNotCreateTheFile) {
    EXPECT_EQ(WriteFromIniByNum(2, "1"), -1);
    EXPECT_FALSE(fs::exists(iniPath()));
}

// Entries read as strings or integers according to the catalogue. A non-numeric COM_Port reads as
// 0. Entries absent from the file take their defaults, such as GetProduct.uir, Gain 3, WRITE_IN 0
// and an empty log number.
TEST_F(ConfigFileTest, TypedReadsFollowTheCatalogue) {
    writeIni(
        "[Section]\nKey=DINAMIC_LEDS.uir\nMenu=DefaultMenu.uir\nSoftwareName=Light Control\n"
        "ExposeTime=9\nCOM_Port=abc\n"
        "[DEBUG]\nforce_open=1\nWRITE_CYCLE=3\nTIME=250\n"
        "[GRAPH]\nNUM=D,0,1\nNAME=,a,b,\n");
    EXPECT_EQ(readConfig(cfg::kFirstPanel), "DINAMIC_LEDS.uir");
    EXPECT_EQ(readConfig(cfg::kFirstTime), "GetProduct.uir");
    EXPECT_EQ(readConfig(cfg::kMenu), "DefaultMenu.uir");
    EXPECT_EQ(readConfig(cfg::kSoftwareName), "Light Control");
    EXPECT_EQ(readConfig(cfg::kExposeTime), 9);
    EXPECT_EQ(readConfig(cfg::kGain), 3);
    EXPECT_EQ(readConfig(cfg::kComPort), 0);  // not a number: no port
    EXPECT_EQ(readConfig(cfg::kForceOpen), 1);
    EXPECT_EQ(readConfig(cfg::kWriteCycle), "3");
    EXPECT_EQ(readConfig(cfg::kWriteIn), 0);
    EXPECT_EQ(readConfig(cfg::kDebugTime), 250);
    EXPECT_EQ(readConfig(cfg::kSensorKind), "0");
    EXPECT_EQ(readConfig(cfg::kLogNum), "");
    EXPECT_EQ(readConfig(cfg::kGraphNum), "D,0,1");
    EXPECT_EQ(readConfig(cfg::kGraphName), ",a,b,");
}

// Without the file, COM_Port reads -1, unlike the 0 of a non-numeric value. Section reads give no
// lines, a count of 0 and a buffer starting with its terminating zero.
TEST_F(ConfigFileTest, MissingFileGivesEveryDefault) {
    EXPECT_EQ(readConfig(cfg::kFirstPanel), "");
    EXPECT_EQ(readConfig(cfg::kFirstTime), "GetProduct.uir");
    EXPECT_EQ(readConfig(cfg::kComPort), -1);
    EXPECT_EQ(readConfig(cfg::kExposeTime), 5);
    EXPECT_TRUE(readConfigSectionLines(cfg::kSectionProductName).empty());
    char buf[kSectionBufferSize];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(readConfigSection(cfg::kSectionSave, buf, sizeof buf), 0);
    EXPECT_EQ(buf[0], '\0');
}

// String entries are cut at kStartupTextMax unless a smaller limit is passed.
TEST_F(ConfigFileTest, ReadConfigStringCutsAtItsLimit) {
    const std::string value(600, 'k');
    writeIni("[Section]\nKey=" + value + "\n");
    EXPECT_EQ(readConfig(cfg::kFirstPanel).size(), kStartupTextMax);
    EXPECT_EQ(readConfig(cfg::kFirstPanel, 10), std::string(10, 'k'));
}

// A section read fills a kSectionBufferSize buffer, counting one byte for each line's separator.
// Later lines are dropped and the last one may be cut; a 4000-byte limit returns every line whole.
TEST_F(ConfigFileTest, SectionReadIsCutAt500Bytes) {
    std::string text = "[PRODUCT_NAME]\n";
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        const std::string line = std::to_string(i) + "=Product number " + std::to_string(i);
        text += line + "\n";
        expected.push_back(line);
    }
    writeIni(text);

    const std::vector<std::string> lines = readConfigSectionLines(cfg::kSectionProductName);
    ASSERT_FALSE(lines.empty());
    ASSERT_LT(lines.size(), expected.size());
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        bytes += lines[i].size() + 1;
        // Every line seen is the file's line, the last one possibly cut.
        EXPECT_EQ(expected[i].compare(0, lines[i].size(), lines[i]), 0) << i;
    }
    EXPECT_LE(bytes, kSectionBufferSize);
    // The lower bound shows the cut falls within the length of one line of the end, not earlier.
    EXPECT_GT(bytes, kSectionBufferSize - expected.back().size() - 2);

    const std::vector<std::string> all = readConfigSectionLines(cfg::kSectionProductName, 4000);
    EXPECT_EQ(all, expected);
}

// MyItoABuf is per thread: a thread's result is never overwritten by another.
TEST(MyItoABufTest, EachThreadHasItsOwnBuffer) {
    // Each thread yields between MyItoa and the comparison, giving another thread the chance to
    // overwrite the buffer if it were shared.
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<const char*> addresses(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &mismatches, &addresses] {
            addresses[t] = MyItoABuf;
            const std::string mine = std::to_string(100000 + t);
            for (int i = 0; i < kRounds; ++i) {
                char* r = MyItoa(100000 + t);
                std::this_thread::yield();
                if (mine != r) ++mismatches[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0) << t;
        // Distinct addresses show that each thread sees its own buffer.
        for (int u = t + 1; u < kThreads; ++u) EXPECT_NE(addresses[t], addresses[u]);
    }
}

TEST_F(ConfigFileTest, ReadsOnAnotherThreadLeaveThisThreadsResult) {
    writeIni("[S]\nk=from-file\n");
    ASSERT_STREQ(MyItoa(31337), "31337");
    std::string seen;
    // ReadFromIni on the other thread fills that thread's buffer, so this thread's "31337"
    // survives.
    std::thread other([&seen] { seen = ReadFromIni("S", "k", ""); });
    other.join();
    EXPECT_EQ(seen, "from-file");
    EXPECT_STREQ(MyItoABuf, "31337");
}

// The folder a kind of data went to last: kept per kind as an absolute
// folder, given back while it is a folder, the fallback otherwise.
TEST_F(ConfigFileTest, LastFolderIsKeptPerKindWhileItIsAFolder) {
    // The space in "b b" checks that folder names with spaces are kept whole.
    const fs::path a = fs::path(dir_) / "a", b = fs::path(dir_) / "b b";
    fs::create_directories(a);
    fs::create_directories(b);
    EXPECT_EQ(lastFolder("Log", "/fallback"), "/fallback");
    // The folder of each file's path is stored under its kind in kFoldersSection, as an absolute
    // path.
    keepFolderOf("Log", (a / "one.csv").string());
    keepFolderOf("Scan", (b / "scan.csv").string());
    EXPECT_EQ(lastFolder("Log", "/fallback"), a.string());
    EXPECT_EQ(lastFolder("Scan", ""), b.string());
    EXPECT_EQ(ReadFromIni(kFoldersSection, "Log", ""), a.string());

    // A name without a folder is in the current folder; "x/../" is folded.
    keepFolderOf("Log", "bare.csv");
    // A bare name resolves to the lexically normalised current folder.
    EXPECT_EQ(lastFolder("Log", ""), fs::current_path().lexically_normal().string());
    keepFolderOf("Log", (a / ".." / "b b" / "two.csv").string());
    EXPECT_EQ(lastFolder("Log", ""), b.string());

    // Gone, or a file by now: the fallback, and nothing kept for an empty name.
    fs::remove_all(b);
    EXPECT_EQ(lastFolder("Scan", "/fallback"), "/fallback");
    // With b now a plain file, the stored entry no longer names a folder, so the fallback is
    // returned.
    std::ofstream(b.string()) << "now a file";
    EXPECT_EQ(lastFolder("Scan", "/fallback"), "/fallback");
    // An empty name stores nothing, so the previous entry stays.
    keepFolderOf("Scan", "");
    EXPECT_EQ(ReadFromIni(kFoldersSection, "Scan", ""), b.string());
}

TEST(TimestampedName, PrefixLocalTimeAndExtension) {
    // TZ is saved and restored afterwards so that later tests keep the local time zone.
    const char* oldTz = std::getenv("TZ");
    const std::string saved = oldTz ? oldTz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // 2026-03-04 05:06:07 UTC, and a fraction that must not round up.
    EXPECT_EQ(timestampedName("log", ".csv", 1772600767.9), "log_2026-03-04_05-06-07.csv");
    EXPECT_EQ(timestampedName("scan", "", 0), "scan_1970-01-01_00-00-00");
    if (oldTz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
