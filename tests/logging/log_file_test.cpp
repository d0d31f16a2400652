// The measurement log (column list, lines of "D" replies, the dialog, start
// and stop against a writing thread, failed writes), the controls dump, the
// picked list, the engine's places and the provenance sidecar.
#include <gmock/gmock.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "engine/handover.h"
#include "logging/provenance.h"
#include "platform/clock.h"
#include "platform/datetime.h"
#include "tests/logging/logging_test_support.h"

namespace hlc::logging::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Tests here share the global LogWork and the front end's queued dialog answers. TearDown clears
// the module hand-over because several tests install the logging places into it.
class LogFile : public LoggingTest {
protected:
    void TearDown() override {
        engine::resetModuleHandOver();
        LoggingTest::TearDown();
    }
    int begin(const std::string& path) {
        // The queued answer is what the next file dialog returns; an empty list acts as a
        // cancelled dialog.
        frontEnd.answer({path});
        return LogWork.BeginWork(&LogWork);
    }
    void addLine(const std::string& line) {
        // The length is passed along with the text, the way a handler would pass a received line.
        LogWork.AddPoints(&LogWork, line.c_str(), static_cast<int>(line.size()));
    }
};

// Fields 0..3 of a status reply: "aaaaa", "bbbbb", "ccccc", "ddddd".
const std::string kReply = "Daaaaa,bbbbb,ccccc,ddddd";

// Fields are the comma-separated parts after the leading D, counted from 0, so columns 1,2,0 on
// kReply give bbbbb,ccccc,aaaaa. A negative entry writes nothing, not even a comma. An index past
// the end writes an empty field, and the trailing carriage return is not part of the last field. A
// line that does not start with D, or is empty, gives no output at all. With time on, clock time
// and whole elapsed seconds come first.
TEST_F(LogFile, LinesOfAReply) {
    struct Case {
        const char* name;
        std::vector<int> columns;
        bool time;
        std::string line;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"fields in list order", {1, 2, 0}, false, kReply, "bbbbb,ccccc,aaaaa\r\n"},
        {"time columns first", {0, 2}, true, kReply, "12:34:56,42,aaaaa,ccccc\r\n"},
        {"a negative entry gives not even a separator",
         {0, -1, 3},
         false,
         kReply,
         "aaaaa,ddddd\r\n"},
        {"a negative last entry leaves the previous separator",
         {0, -1},
         false,
         kReply,
         "aaaaa,\r\n"},
        {"field beyond the line is empty", {0, 9, 1}, false, kReply, "aaaaa,,bbbbb\r\n"},
        {"last field runs to the end of the line", {1}, false, "D12345,7", "7\r\n"},
        {"the line end is not part of a field", {1}, false, "D12345,678\r", "678\r\n"},
        {"empty column list", {}, false, kReply, "\r\n"},
        {"not a status reply", {0}, true, "Vaaaaa,bbbbb", ""},
        {"empty line", {0}, true, "", ""},
    };
    platform::LocalDateTime t{};
    // 12:34:56 local time today, 42 s after the start.
    const double base = platform::GetCurrentDateTime();
    ASSERT_TRUE(platform::toLocalDateTime(base, &t));
    // Subtracting the local hour, minute, second and microsecond takes base back to midnight, and
    // then 12:34:56 is added. At 09:10:11.5 that is base minus 33011.5 s plus 45296 s. With a
    // start 42.3 s earlier, the elapsed column reads 42.
    const double now = base - t.hour * 3600 - t.minute * 60 - t.second + 12 * 3600 + 34 * 60 + 56 -
                       t.microsecond * 1e-6;
    for (const Case& c : cases)
        EXPECT_EQ(logLineFor(c.columns, c.time, now - 42.3, now, c.line.c_str(),
                             static_cast<int>(c.line.size())),
                  c.expected)
            << c.name;
}

// The column list comes from the numbers after the name's prefix, unless HLC_Config.ini has a
// [LOG] NUM entry. "D,0,2,3" then wins and yields 0,2,3, while the one-character "5" is ignored.
TEST_F(LogFile, ColumnListFromTheNameOrTheConfiguration) {
    EXPECT_THAT(columnList("LGFILD_1_2_0"), ElementsAre(1, 2, 0));
    EXPECT_THAT(columnList("LGFILE_4"), ElementsAre(4));
    writeFile(dir.file("HLC_Config.ini"), "[LOG]\nNUM=D,0,2,3\n");
    EXPECT_THAT(columnList("LGFILD_1_2_0"), ElementsAre(0, 2, 3));
    // One character is too short to count: the name decides.
    writeFile(dir.file("HLC_Config.ini"), "[LOG]\nNUM=5\n");
    EXPECT_THAT(columnList("LGFILD_1_2_0"), ElementsAre(1, 2, 0));
    // Init stores the column list taken from the name it is given.
    LogWork.Init(&LogWork, 1, 0, "LGFILD_3_1");
    EXPECT_THAT(LogWork.columns, ElementsAre(3, 1));
}

// A cancelled save dialog returns -1 and leaves the log closed with no descriptor. The one request
// made shows what is asked: a single csv file to save, with txt, log and all-files filters also
// offered.
TEST_F(LogFile, CancelledDialogStartsNothing) {
    frontEnd.answer({});
    EXPECT_EQ(LogWork.BeginWork(&LogWork), -1);
    EXPECT_EQ(LogWork.open, 0);
    EXPECT_EQ(LogWork.fd, -1);
    ASSERT_EQ(frontEnd.requests.size(), 1u);
    const ui::FileDialogRequest& r = frontEnd.requests[0];
    EXPECT_EQ(r.title, "New log file");
    EXPECT_EQ(r.filter, "*.csv");
    EXPECT_EQ(r.typeList, "csv files(*.csv);txt files(*.txt);log files(*.log);all files(*.*)");
    EXPECT_TRUE(r.save);
    EXPECT_FALSE(r.multiple);
}

TEST_F(LogFile, DialogStartsInDocumentsOfTheHomeFolderWhenThereIsOne) {
    // HOME is pointed at the test folder and put back at the end. The default folder is HOME's
    // Documents only while that folder exists, and it is empty before the folder is made and after
    // HOME is unset.
    const char* oldHome = std::getenv("HOME");
    const std::string saved = oldHome ? oldHome : "";
    ::setenv("HOME", dir.path().c_str(), 1);
    EXPECT_EQ(defaultLogFolder(), "");
    std::filesystem::create_directory(dir.file("Documents"));
    EXPECT_EQ(defaultLogFolder(), dir.file("Documents"));
    frontEnd.answer({});
    LogWork.BeginWork(&LogWork);
    ASSERT_EQ(frontEnd.requests.size(), 1u);
    EXPECT_EQ(frontEnd.requests[0].directory, dir.file("Documents"));
    ::unsetenv("HOME");
    EXPECT_EQ(defaultLogFolder(), "");
    if (oldHome) ::setenv("HOME", saved.c_str(), 1);
}

// Each data file dialog starts in the folder its kind of file went to last;
// a cancelled dialog keeps nothing; new logs and scans are offered a
// timestamped name.
TEST_F(LogFile, DialogsStartWhereTheirKindOfFileWentLast) {
    // Each case opens its kind of dialog three times: once answered with a file in a fresh folder,
    // once cancelled, and once more. The second and third requests must both start in that folder,
    // which shows that the cancel did not move it.
    struct Case {
        const char* name;
        const char* kind;
        std::function<void()> open;
        const char* offered;  // the offered name's prefix, "" for none
    };
    const std::vector<Case> cases = {
        {"data log", kLogKind,
         [] {
             // The data log is closed right after it begins, so the next open and the next case
             // start without an open log.
             LogWork.BeginWork(&LogWork);
             LogFile_Close(&LogWork);
         },
         "log_"},
        {"send log", kLogKind, [] { chooseLogFile("Send log"); }, "sent_"},
        {"scan file", kScanKind,
         [] {
             std::string path;
             LogFile_SelectOpenFile(&path, kSelectOnly, nullptr, kScanKind);
         },
         "scan_"},
        {"scans picked", kScanKind, [] { LogFile_OpenMUltipleFiles(&LogWork, kScanKind); }, ""},
        {"controls dump", kControlsKind, [] { LogFile_OpenWriteCotrolsTxt(nullptr, 0, 0); }, ""},
    };
    // n counts finished cases, so after case n the requests total 3n, and 3n-2 and 3n-1 are this
    // case's second and third dialogs. For the first case those are requests 1 and 2.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.file("to" + std::to_string(n++));
        std::filesystem::create_directory(folder);
        frontEnd.answer({folder + "/file.csv"});
        c.open();
        frontEnd.answer({});
        c.open();
        c.open();
        ASSERT_EQ(frontEnd.requests.size(), 3u * n);
        const ui::FileDialogRequest& again = frontEnd.requests[3 * n - 2];
        EXPECT_EQ(again.directory, folder);
        EXPECT_EQ(frontEnd.requests[3 * n - 1].directory, folder);
        // An offered name is the prefix, then a date and time shaped YYYY-MM-DD_hh-mm-ss, then
        // .csv. Kinds with an empty prefix must be offered no name.
        const std::regex offered(std::string(c.offered) + R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.csv)");
        if (*c.offered)
            EXPECT_TRUE(std::regex_match(again.defaultName, offered)) << again.defaultName;
        else
            EXPECT_EQ(again.defaultName, "");
    }
}

// The file starts with "earlier", so the result shows the log appends. timeColumns is cleared so
// lines hold only fields. Lines before the start and after the stop are dropped. Of the four lines
// sent while open, only the two starting with D are written, and "D11111,22222,33333" becomes
// 22222,33333,11111.
TEST_F(LogFile, LogAppendsStatusRepliesOnly) {
    const std::string file = dir.file("log.csv");
    writeFile(file, "earlier\r\n");
    LogWork.timeColumns = 0;
    LogWork.Init(&LogWork, 1, 0, "LGFILD_1_2_0");
    addLine(kReply);  // not open yet: nothing
    ASSERT_EQ(begin(file), 1);
    EXPECT_EQ(LogWork.open, 1);
    addLine(kReply);
    addLine("Z12345");
    addLine("H1.00,2.00");
    addLine("D11111,22222,33333");
    ASSERT_EQ(LogWork.StopWork(&LogWork), 1);
    EXPECT_EQ(LogWork.open, 0);
    addLine(kReply);  // closed again: nothing
    EXPECT_EQ(readFile(file), "earlier\r\nbbbbb,ccccc,aaaaa\r\n22222,33333,11111\r\n");
}

// BeginWork does not set the start time; the first logged line does, and it survives a stop and a
// new start. Shifting it back 100 s makes the second file's elapsed column 100, or 101 if a second
// ticks over. The first file was written before the shift and reads 0.
TEST_F(LogFile, StartTimeLastsForTheWholeRun) {
    LogWork.Init(&LogWork, 1, 0, "LGFILD_0");
    ASSERT_EQ(begin(dir.file("first.csv")), 1);
    EXPECT_EQ(LogWork.startTime, 0);  // set by the first line, not by the start
    // As if the first line had come 100 s ago.
    addLine(kReply);
    LogWork.startTime -= 100;
    const double start = LogWork.startTime;
    LogWork.StopWork(&LogWork);
    ASSERT_EQ(begin(dir.file("second.csv")), 1);
    addLine(kReply);
    LogWork.StopWork(&LogWork);
    EXPECT_EQ(LogWork.startTime, start);
    const std::string second = readFile(dir.file("second.csv"));
    EXPECT_TRUE(std::regex_match(second, std::regex(R"(\d\d:\d\d:\d\d,10[01],aaaaa\r\n)")))
        << second;
    const std::string first = readFile(dir.file("first.csv"));
    EXPECT_TRUE(std::regex_match(first, std::regex(R"(\d\d:\d\d:\d\d,0,aaaaa\r\n)"))) << first;
}

// A thread adds lines without pause while the log is started and stopped 50 times on the same
// file, and each start appends. If a close ever cut a line, the file size would not be a multiple
// of the line length, or some slot would not match the line.
TEST_F(LogFile, CloseNeverCutsALineWrittenByTheReplyThread) {
    LogWork.timeColumns = 0;
    LogWork.Init(&LogWork, 1, 0, "LGFILD_0_1_2_3");
    const std::string file = dir.file("busy.csv");
    std::atomic<bool> done{false};
    std::thread replies([&] {
        while (!done.load()) addLine(kReply);
    });
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(begin(file), 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        LogWork.StopWork(&LogWork);
    }
    done.store(true);
    replies.join();
    const std::string text = readFile(file);
    const std::string line = "aaaaa,bbbbb,ccccc,ddddd\r\n";
    // At least one line must have landed, or the checks below would pass on an empty file.
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.size() % line.size(), 0u);
    for (std::size_t at = 0; at < text.size(); at += line.size())
        ASSERT_EQ(text.compare(at, line.size(), line), 0) << "at byte " << at;
}

// /dev/full accepts the open but fails every write, so five lines fail yet only one report
// appears. errors() keeps every report of the test, so once a new log fails too, the count for
// that message is 2.
TEST_F(LogFile, FailedWritesAreReportedOnceAndTheProgramGoesOn) {
    LogWork.Init(&LogWork, 1, 0, "LGFILD_0");
    // A full disk; the sidecar lands beside the link, in the test's folder.
    const std::string full = dir.file("full.csv");
    std::filesystem::create_symlink("/dev/full", full);
    const std::string failure = full + ": a line was not written";
    ASSERT_EQ(begin(full), 1);
    for (int i = 0; i < 5; ++i) addLine(kReply);
    LogWork.StopWork(&LogWork);
    int reports = 0;
    for (const std::string& e : errors())
        if (e.find(failure) != std::string::npos) ++reports;
    EXPECT_EQ(reports, 1);
    // A new log reports its own failure again.
    ASSERT_EQ(begin(full), 1);
    addLine(kReply);
    LogWork.StopWork(&LogWork);
    reports = 0;
    for (const std::string& e : errors())
        if (e.find(failure) != std::string::npos) ++reports;
    EXPECT_EQ(reports, 2);
}

// A path in a folder that does not exist makes BeginWork return -1 with the log closed, one
// message shown through the front end, and an error recorded.
TEST_F(LogFile, LogThatCannotOpenLeavesTheToggleOff) {
    EXPECT_EQ(begin(dir.file("no-folder/log.csv")), -1);
    EXPECT_EQ(LogWork.open, 0);
    EXPECT_EQ(frontEnd.messages.size(), 1u);
    EXPECT_FALSE(errors().empty());
}

// The sidecar exists from the start, with a null end_time. Its columns are the two time columns
// and then default field labels in column order. It records the configuration file, that file's
// hash, and the .uir value read from it as the product.
TEST_F(LogFile, MeasurementLogSidecarHasStartThenEnd) {
    writeFile(dir.file("HLC_Config.ini"), "[Section]\nKey=ZQDRV-4X-USB.uir\n");
    const std::string file = dir.file("log.csv");
    LogWork.Init(&LogWork, 1, 0, "LGFILD_1_2_0");
    ASSERT_EQ(begin(file), 1);
    auto meta = nlohmann::json::parse(readFile(sidecarPath(file)));
    EXPECT_TRUE(meta["end_time"].is_null());
    EXPECT_THAT(meta["columns"].get<std::vector<std::string>>(),
                ElementsAre("clock time", "elapsed s", "field 1", "field 2", "field 0"));
    EXPECT_EQ(meta["configuration_file"], dir.file("HLC_Config.ini"));
    EXPECT_EQ(meta["configuration_hash"], fileHash(dir.file("HLC_Config.ini")));
    EXPECT_EQ(meta["product"], "ZQDRV-4X-USB.uir");
    LogWork.StopWork(&LogWork);
    meta = nlohmann::json::parse(readFile(sidecarPath(file)));
    // After the stop, end_time is set. Both timestamps share one ISO format, so comparing them as
    // strings orders them in time.
    EXPECT_TRUE(meta["end_time"].is_string());
    EXPECT_GE(meta["end_time"].get<std::string>(), meta["start_time"].get<std::string>());
}

// ------------------------------------------------------------ provenance

TEST_F(LogFile, ProvenanceFileIsCompleteJson) {
    // The identification holds quotes and a lone 0xff byte, and the file must still parse as JSON.
    // isoTime(1.5) gives 1.5 s after the epoch, in UTC with milliseconds.
    setProgramVersion("hlc 9.8.7.6");
    Provenance p;
    p.version = "hlc 9.8.7.6";
    p.identification = "V0_X_4\"quoted\"\xff";
    p.start = isoTime(1.5);
    p.columns = {"a", "b"};
    const std::string file = dir.file("data.csv");
    ASSERT_TRUE(writeProvenance(file, p));
    const auto j = nlohmann::json::parse(readFile(file + ".meta.json"));
    EXPECT_EQ(j["program_version"], "hlc 9.8.7.6");
    EXPECT_EQ(j["start_time"], "1970-01-01T00:00:01.500Z");
    EXPECT_THAT(j["controller_identification"].get<std::string>(), HasSubstr("\"quoted\""));
    EXPECT_THAT(j["columns"].get<std::vector<std::string>>(), ElementsAre("a", "b"));
    // Nothing but the data file's sidecar is left in the folder.
    EXPECT_EQ(platform::testing::listDir(dir.path()),
              (std::set<std::string>{"data.csv.meta.json"}));
    // Setting the program version also shows up in currentProvenance.
    EXPECT_EQ(currentProvenance().version, "hlc 9.8.7.6");
}

// The hash is fnv1a64 over the file's bytes, written in hex after the prefix. A missing file gives
// an empty string, which keeps it apart from an empty file, which still gets a hash.
TEST_F(LogFile, ProvenanceHashIsFnv1a64OfTheBytes) {
    writeFile(dir.file("empty"), "");
    writeFile(dir.file("a"), "a");
    EXPECT_EQ(fileHash(dir.file("empty")), "fnv1a64:cbf29ce484222325");
    EXPECT_EQ(fileHash(dir.file("a")), "fnv1a64:af63dc4c8601ec8c");
    EXPECT_EQ(fileHash(dir.file("none")), "");
}

TEST_F(LogFile, ProvenanceFailureIsReportedNotFatal) {
    // A sidecar in a missing folder makes writeProvenance return false and leaves exactly one
    // error naming the path, and the test carries on.
    EXPECT_FALSE(writeProvenance(dir.file("gone/data.csv"), Provenance{}));
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_THAT(errors()[0], HasSubstr("gone/data.csv"));
}

// ------------------------------------------------------------ controls dump

TEST_F(LogFile, ControlsDumpListsEveryControlInPanelOrder) {
    // Each control gives "label : value" and then a line of 72 stars, each line ending in CRLF. An
    // empty label falls back to the constant name, and a double prints with two decimals, so 2.346
    // becomes 2.35. 150 characters of text are kept whole, and a decoration shows an empty value.
    const int panel = ui::NewPanel(0, "Info", 0, 0, 300, 300);
    const int number = ui::NewCtrl(panel, ui::CtrlKind::Numeric, "Gain", 0, 0, ui::DataType::Int);
    ui::SetCtrlVal(panel, number, 7);
    const int real =
        ui::NewCtrl(panel, ui::CtrlKind::Numeric, "Power", 30, 0, ui::DataType::Double);
    ui::SetCtrlVal(panel, real, 2.346);
    const int unnamed = ui::NewCtrl(panel, ui::CtrlKind::String, "", 60, 0, ui::DataType::String);
    ui::SetCtrlAttribute(panel, unnamed, ui::Attr::ConstantName, "SERIAL");
    const std::string longText(150, 'x');
    ui::SetCtrlVal(panel, unnamed, longText);
    ui::NewCtrl(panel, ui::CtrlKind::Decoration, "Frame", 90, 0);
    const std::string stars(72, '*');
    EXPECT_EQ(controlsDump(panel), "Gain : 7\r\n" + stars + "\r\nPower : 2.35\r\n" + stars +
                                       "\r\nSERIAL : " + longText + "\r\n" + stars +
                                       "\r\nFrame : \r\n" + stars + "\r\n");

    const std::string file = dir.file("controls.txt");
    frontEnd.answer({file});
    // SaveCtrlsHd on a commit asks for a file, writes one dump and returns 0. The next call
    // without kReplaceBit appends a second dump. With kReplaceBit the file is rewritten to a
    // single dump. The sidecar names two columns, label and value.
    EXPECT_EQ(LogFile_SaveCtrlsHd(panel, number, ui::EVENT_COMMIT, nullptr, 0, 0), 0);
    frontEnd.answer({file});
    ASSERT_EQ(LogFile_OpenWriteCotrolsTxt(nullptr, panel, 0), 1);
    EXPECT_EQ(readFile(file), controlsDump(panel) + controlsDump(panel));  // appended
    frontEnd.answer({file});
    ASSERT_EQ(LogFile_OpenWriteCotrolsTxt(nullptr, panel, kReplaceBit), 1);
    EXPECT_EQ(readFile(file), controlsDump(panel));
    ASSERT_EQ(frontEnd.requests.size(), 3u);
    EXPECT_EQ(frontEnd.requests[0].filter, "*.txt");
    EXPECT_EQ(frontEnd.requests[0].title, "New log file");
    const auto meta = nlohmann::json::parse(readFile(file + ".meta.json"));
    EXPECT_THAT(meta["columns"].get<std::vector<std::string>>(), ElementsAre("label", "value"));

    // Cancelled, or an event other than commit: nothing written.
    frontEnd.answer({});
    // The cancelled dialog returns 0. The keypress opens no dialog at all, so requests reach only
    // 4, and the file keeps its one dump.
    EXPECT_EQ(LogFile_OpenWriteCotrolsTxt(nullptr, panel, kReplaceBit), 0);
    EXPECT_EQ(LogFile_SaveCtrlsHd(panel, number, ui::EVENT_KEYPRESS, nullptr, 0, 0), 0);
    EXPECT_EQ(frontEnd.requests.size(), 4u);
    EXPECT_EQ(readFile(file), controlsDump(panel));
}

// ------------------------------------------------------------ picked list

TEST_F(LogFile, PickedList) {
    // Replacing in an empty list fails with 0. The dialog's three answers then replace the list
    // rather than adding to "one.csv". The dialog starts in the current working folder with
    // several files allowed.
    EXPECT_EQ(LogFile_ReplaceName(&LogWork, 0, "x"), 0);  // empty list
    EXPECT_EQ(LogFile_CreateOneName(&LogWork, "one.csv"), 1);
    EXPECT_THAT(LogWork.picked.names(), ElementsAre("one.csv"));

    frontEnd.answer({"/d/a.csv", "/d/b.csv", "/d/c.csv"});
    EXPECT_GT(LogFile_OpenMUltipleFiles(&LogWork), 0);
    EXPECT_THAT(LogWork.picked.names(), ElementsAre("/d/a.csv", "/d/b.csv", "/d/c.csv"));
    ASSERT_EQ(frontEnd.requests.size(), 1u);
    EXPECT_EQ(frontEnd.requests[0].title, "Select Files");
    EXPECT_EQ(frontEnd.requests[0].filter, "*.csv");
    EXPECT_EQ(frontEnd.requests[0].directory, std::filesystem::current_path().string());
    EXPECT_TRUE(frontEnd.requests[0].multiple);

    // Indices -1, 3 and 100 all fall outside the three names, so they return 0 and leave the list
    // unchanged. 2, the last valid index, succeeds.
    for (int index : {-1, 3, 100})
        EXPECT_EQ(LogFile_ReplaceName(&LogWork, index, "new.csv"), 0) << index;
    EXPECT_THAT(LogWork.picked.names(), ElementsAre("/d/a.csv", "/d/b.csv", "/d/c.csv"));
    EXPECT_EQ(LogFile_ReplaceName(&LogWork, 2, "new.csv"), 1);
    EXPECT_THAT(LogWork.picked.names(), ElementsAre("/d/a.csv", "/d/b.csv", "new.csv"));

    // A cancelled choice leaves the list empty.
    frontEnd.answer({});
    // A cancelled choice returns 0 and empties the list. FreeList also empties a list that
    // CreateOneName filled.
    EXPECT_EQ(LogFile_OpenMUltipleFiles(&LogWork), 0);
    EXPECT_TRUE(LogWork.picked.empty());
    LogFile_CreateOneName(&LogWork, "x");
    LogFile_FreeList(&LogWork);
    EXPECT_TRUE(LogWork.picked.empty());
}

// A cancel returns 0 and no stream. kSelectOnly returns the chosen name without creating the file.
// Flags 0 creates the file and hands back a stream at offset 0, which the caller closes.
TEST_F(LogFile, SelectOpenFile) {
    std::string name;
    std::FILE* f = nullptr;
    frontEnd.answer({});
    EXPECT_EQ(LogFile_SelectOpenFile(&name, 0, &f), 0);
    EXPECT_EQ(f, nullptr);
    frontEnd.answer({dir.file("sel.csv")});
    EXPECT_EQ(LogFile_SelectOpenFile(&name, kSelectOnly, &f), 1);
    EXPECT_EQ(name, dir.file("sel.csv"));
    EXPECT_EQ(f, nullptr);
    EXPECT_FALSE(std::filesystem::exists(name));
    frontEnd.answer({dir.file("sel.csv")});
    EXPECT_EQ(LogFile_SelectOpenFile(&name, 0, &f), 1);
    ASSERT_NE(f, nullptr);  // created, at its start
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
    EXPECT_TRUE(std::filesystem::exists(name));
}

// ------------------------------------------------------------ the engine's places

TEST_F(LogFile, InstalledPlacesDriveTheLog) {
    // installLogging fills the engine's hand-over: logWork points at LogWork's toggle and
    // writeCtrlHd at SaveCtrlsHd.
    installLogging();
    const auto ho = engine::moduleHandOver();
    ASSERT_TRUE(ho->logColumns && ho->logLine && ho->chooseLogFile && ho->closeSpectrumSide);
    EXPECT_EQ(ho->logWork, &LogWork.toggle);
    EXPECT_EQ(ho->writeCtrlHd, &LogFile_SaveCtrlsHd);

    // With true as the last argument the log gets no time columns, so the line written below holds
    // only field 2, "ccccc". The panel tests pass false and keep the two time columns.
    ho->logColumns(1, 2, "LGFILE_2", true);
    EXPECT_EQ(LogWork.timeColumns, 0);
    EXPECT_THAT(LogWork.columns, ElementsAre(2));

    const std::string file = dir.file("toggle.csv");
    auto* toggle = static_cast<engine::StartStop*>(ho->logWork);
    frontEnd.answer({file});
    // Starting the toggle asks for a file and returns 1 when one is chosen, or -1 on a cancel.
    EXPECT_EQ(toggle->start(), 1);
    ho->logLine(kReply.c_str());
    toggle->stop();
    EXPECT_EQ(readFile(file), "ccccc\r\n");
    frontEnd.answer({});
    EXPECT_EQ(toggle->start(), -1);

    frontEnd.answer({file});
    // chooseLogFile uses the title it is given and returns the chosen path.
    EXPECT_EQ(ho->chooseLogFile("Send log"), file);
    EXPECT_EQ(frontEnd.requests.back().title, "Send log");

    LogFile_CreateOneName(&LogWork, "kept.csv");
    // closeSpectrumSide empties the picked list.
    ho->closeSpectrumSide();
    EXPECT_TRUE(LogWork.picked.empty());
}

// A device panel's log switch with the displays of the status fields: the
// columns take their labels, the line under the switch follows the log.
class LogOnAPanel : public LogFile {
protected:
    void SetUp() override {
        LogFile::SetUp();
        // A 736 by 1360 device panel with seven labelled displays, a decoration at top 616 that
        // reaches the status band, and the log switch at top 112 and left 160. The switch is 24
        // high and carries the column list in its constant name.
        panel = ui::NewPanel(0, "Device", 0, 0, 736, 1360);
        struct Display {
            const char* name;
            const char* label;
        };
        for (const Display& d :
             {Display{"D_S_OUT_0", "DAC"}, Display{"D_D_OUT_1", " Light Sensor "},
              Display{"D_S_OUT", "Whole line"}, Display{"D_D_OUO_2", "Keyed"},
              Display{"P_D_OUT_2", "Other letter"}, Display{"D_D_OUT_3", "  "},
              Display{"D$S_C1_R0", "Marked"}}) {
            const int c =
                ui::NewCtrl(panel, ui::CtrlKind::Numeric, d.label, 0, 0, ui::DataType::Int);
            ui::SetCtrlAttribute(panel, c, ui::Attr::ConstantName, d.name);
        }
        // The sensor strip at the bottom of the left column.
        const int strip = ui::NewCtrl(panel, ui::CtrlKind::Decoration, "", 616, 8);
        ui::SetCtrlAttribute(panel, strip, ui::Attr::Width, 432);
        ui::SetCtrlAttribute(panel, strip, ui::Attr::Height, 112);
        logSwitch =
            ui::NewCtrl(panel, ui::CtrlKind::Switch, "Data Log", 112, 160, ui::DataType::Int);
        ui::SetCtrlAttribute(panel, logSwitch, ui::Attr::ConstantName, "LGFILD_1_2_0");
        ui::SetCtrlAttribute(panel, logSwitch, ui::Attr::Height, 24);
        installLogging();
    }
    std::string status() { return ui::valueText(panel, ui::ctrlFromName(panel, kStatusName)); }
    int panel = 0;
    int logSwitch = 0;
};

// Field 0 takes "DAC", and field 1 takes " Light Sensor " trimmed. Field 2 falls back to its
// default, because D_S_OUT has no number and neither D_D_OUO_2 nor P_D_OUT_2 has the D_S_OUT_ or
// D_D_OUT_ form. Field 3's label is blank, field 4 has no display, and panel 0 gives defaults.
TEST_F(LogOnAPanel, FieldsAreNamedByTheirPlainDisplaysLabel) {
    struct Case {
        int field;
        const char* label;
    };
    for (const Case& c : {Case{0, "DAC"}, Case{1, "Light Sensor"}, Case{2, "field 2"},
                          Case{3, "field 3"}, Case{4, "field 4"}})
        EXPECT_EQ(fieldLabel(panel, c.field), c.label) << c.field;
    EXPECT_EQ(fieldLabel(0, 1), "field 1");  // no panel
}

TEST_F(LogOnAPanel, SidecarNamesTheColumnsAndHoldsAbsolutePaths) {
    writeFile(dir.file("HLC_Config.ini"), "[Section]\nKey=ZQDRV-4X-USB.uir\n");
    // logColumns with false keeps the two time columns, and fields 1, 2 and 0 then take their
    // labels from the displays.
    engine::moduleHandOver()->logColumns(panel, logSwitch, "LGFILD_1_2_0", false);
    // A path given relative to the working folder is written absolute.
    std::filesystem::create_directory(dir.file("sub"));
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The working folder is put back before the assert, so a failed start cannot leave it changed
    // for later tests. sub/../log.csv must be recorded as the resolved absolute path.
    std::filesystem::current_path(dir.path());
    const int begun = begin("sub/../log.csv");
    std::filesystem::current_path(cwd);
    ASSERT_EQ(begun, 1);
    const auto meta = nlohmann::json::parse(readFile(sidecarPath(dir.file("log.csv"))));
    EXPECT_THAT(meta["columns"].get<std::vector<std::string>>(),
                ElementsAre("clock time", "elapsed s", "Light Sensor", "field 2", "DAC"));
    EXPECT_EQ(meta["data_file"], dir.file("log.csv"));
    EXPECT_EQ(meta["configuration_file"], dir.file("HLC_Config.ini"));
    EXPECT_TRUE(std::filesystem::path(meta["data_file"].get<std::string>()).is_absolute());
}

TEST_F(LogOnAPanel, LineUnderTheSwitchShowsTheFileAndItsLineCount) {
    const auto ho = engine::moduleHandOver();
    ho->logColumns(panel, logSwitch, "LGFILD_1_2_0", false);
    // logColumns creates the status line as a control named kStatusName.
    const int line = ui::ctrlFromName(panel, kStatusName);
    ASSERT_GT(line, 0);
    // In the free band of the left column (the chart starts at 440).
    int top = 0, left = 0, width = 0;
    ui::GetCtrlAttribute(panel, line, ui::Attr::Top, top);
    ui::GetCtrlAttribute(panel, line, ui::Attr::Left, left);
    ui::GetCtrlAttribute(panel, line, ui::Attr::Width, width);
    EXPECT_EQ(top, kStatusTop);
    EXPECT_GE(left, 0);
    EXPECT_LE(left + width, 440);
    EXPECT_EQ(status(), "");
    // Binding the panel again finds the same line.
    ho->logColumns(panel, logSwitch, "LGFILD_1_2_0", false);
    EXPECT_EQ(ui::ctrlFromName(panel, kStatusName), line);
    // Ten controls are the seven displays, the strip, the switch and one status line, so binding
    // again added no second line.
    EXPECT_EQ(ui::ctrlIds(panel).size(), 10u);

    // A clock that the test moves: updates at most every kStatusInterval.
    double steady = 100;
    // The steady clock is replaced by one that reads the local variable, starting at 100. One
    // second after the start, the first line already shows, worded in the singular.
    platform::clock::install({.steady = [&steady] { return steady; }});
    const std::string file = dir.file("run.csv");
    ASSERT_EQ(begin(file), 1);
    EXPECT_EQ(status(), "Logging to run.csv: 0 lines");
    std::string tip;
    ui::GetCtrlAttribute(panel, line, ui::Attr::ToolTip, tip);
    EXPECT_EQ(tip, "Data log file: " + file);
    steady += 1;
    addLine(kReply);
    EXPECT_EQ(status(), "Logging to run.csv: 1 line");
    addLine(kReply);  // too soon: shown later
    addLine("Vnot logged");
    EXPECT_EQ(status(), "Logging to run.csv: 1 line");
    // Once kStatusInterval has passed, the next reply shows all three D lines; the V line is not
    // counted.
    steady += kStatusInterval;
    addLine(kReply);
    EXPECT_EQ(status(), "Logging to run.csv: 3 lines");
    addLine(kReply);
    LogWork.StopWork(&LogWork);
    // The real clock is put back. The stop shows the final count, 4, whatever the interval, and
    // the file indeed holds 4 lines.
    platform::clock::install({});
    EXPECT_EQ(status(), "Last log: run.csv, 4 lines");
    // The count shown is the file's.
    const std::string text = readFile(file);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
}

// A panel whose controls do not reach the band gets the line under its
// switch.
TEST_F(LogFile, StatusLineOfASmallPanelStandsUnderTheSwitchUntilItGrows) {
    // With no controls in the band, the line sits 2 below the switch, at 40 + 24 + 2 = 66. It
    // starts at the switch's left, 100, and is 200 wide.
    const int small = ui::NewPanel(0, "Small", 0, 0, 200, 300);
    const int sw = ui::NewCtrl(small, ui::CtrlKind::Switch, "Data Log", 40, 100, ui::DataType::Int);
    ui::SetCtrlAttribute(small, sw, ui::Attr::ConstantName, "LGFILD_1");
    ui::SetCtrlAttribute(small, sw, ui::Attr::Height, 24);
    installLogging();
    engine::moduleHandOver()->logColumns(small, sw, "LGFILD_1", false);
    const int line = ui::ctrlFromName(small, kStatusName);
    ASSERT_GT(line, 0);
    int top = 0, left = 0, width = 0;
    ui::GetCtrlAttribute(small, line, ui::Attr::Top, top);
    ui::GetCtrlAttribute(small, line, ui::Attr::Left, left);
    ui::GetCtrlAttribute(small, line, ui::Attr::Width, width);
    EXPECT_EQ(top, 40 + 24 + 2);
    EXPECT_EQ(left, 100);
    EXPECT_EQ(width, 200);  // up to the panel's edge
    // Bound again with controls that reach the band (a sensor strip): the
    // same line, in the band.
    ui::NewCtrl(small, ui::CtrlKind::Decoration, "", 616, 8);
    // The decoration just made is the last id on the panel.
    const int strip = ui::ctrlIds(small).back();
    ui::SetCtrlAttribute(small, strip, ui::Attr::Width, 432);
    ui::SetCtrlAttribute(small, strip, ui::Attr::Height, 112);
    // Binding again once the strip reaches the band moves the same control to kStatusTop and
    // kStatusLeft instead of making a new one.
    engine::moduleHandOver()->logColumns(small, sw, "LGFILD_1", false);
    EXPECT_EQ(ui::ctrlFromName(small, kStatusName), line);
    ui::GetCtrlAttribute(small, line, ui::Attr::Top, top);
    ui::GetCtrlAttribute(small, line, ui::Attr::Left, left);
    EXPECT_EQ(top, kStatusTop);
    EXPECT_EQ(left, kStatusLeft);
}

// An empty path gives no text. Otherwise only the file's base name is shown, and "line" is
// singular for 1. An open log reads "Logging to", while a closed one reads "Last log".
TEST(LogStatusText, SaysWhatTheLogWrites) {
    struct Case {
        std::string path;
        long lines;
        bool open;
        const char* text;
    };
    for (const Case& c :
         {Case{"", 3, true, ""}, Case{"/data/a.csv", 0, true, "Logging to a.csv: 0 lines"},
          Case{"/data/a.csv", 1, true, "Logging to a.csv: 1 line"},
          Case{"/data/a.csv", 12, false, "Last log: a.csv, 12 lines"}})
        EXPECT_EQ(logStatusText(c.path, c.lines, c.open), c.text) << c.path << " " << c.lines;
}

}  // namespace
}  // namespace hlc::logging::testing
