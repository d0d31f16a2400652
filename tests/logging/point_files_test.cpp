// Point lists and grid files: what the writers put in the file, what the
// readers take back, the bounds, the final-line rule, and headers that promise
// more rows than the file holds.
#include "logging/point_files.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "common/log_writers.h"
#include "logging/provenance.h"
#include "tests/logging/logging_test_support.h"

namespace hlc::logging::testing {
namespace {

using ::testing::ElementsAre;
// The readers sit below the engine; the writers add the sidecar here.
using common::kRefusedFile;
using common::LogFile_ReadBufDimToDouble;
using common::LogFile_ReadBufToDouble;
using common::readGrid;
using common::readGridFile;
using common::readPointList;
using common::readPointListFile;

// Reuses the logging fixture unchanged, so each test gets its own temporary folder and a captured
// diagnostics list.
class PointFiles : public LoggingTest {};

TEST_F(PointFiles, TwoColumnListHasTheCountLineAndFixedFormat) {
    const double x[] = {1.0, 12.346, -3.5, 400.0};
    const double y[] = {0.5, 2.0, 1000.126, -0.004};
    const std::string file = dir.file("two.csv");
    ASSERT_EQ(LogFile_OpenWriteDouble(nullptr, x, y, 4, file.c_str(), 0, 0), 1);
    // x is padded to five characters and y is not: 1.0 becomes " 1.00" and 12.346 becomes "12.35".
    // Both use two decimals, so 1000.126 becomes "1000.13" and -0.004 becomes "-0.00" with its
    // sign kept.
    EXPECT_EQ(readFile(file), "4\n 1.00,0.50\n12.35,2.00\n-3.50,1000.13\n400.00,-0.00\n");
}

// Each row holds x followed by one value per column pointer, in the order given, with two
// decimals, so 3.333 is written as 3.33.
TEST_F(PointFiles, MultiColumnListAddsEachColumn) {
    const double x[] = {10, 20};
    const double a[] = {1, 2}, b[] = {3.333, 4}, c[] = {5, 6.5};
    const double* columns[] = {a, b, c};
    const std::string file = dir.file("multi.csv");
    ASSERT_EQ(LogFile_OpenWriteMultiColumsDouble(nullptr, x, columns, 3, 2, file.c_str(), 0, 15),
              1);
    // Upper bound 15 leaves out x = 20; the header keeps the full count.
    EXPECT_EQ(readFile(file), "2\n10.00,1.00,3.33,5.00\n");
}

// The new file must be two short lines only; if the old 500 bytes were overwritten in place
// instead of cut off, the leftover 'z' tail would still follow them.
TEST_F(PointFiles, WriterReplacesAnOldFileWhole) {
    const std::string file = dir.file("old.csv");
    writeFile(file, std::string(500, 'z'));
    const double x[] = {1}, y[] = {2};
    ASSERT_EQ(LogFile_OpenWriteDouble(nullptr, x, y, 1, file.c_str(), 0, 0), 1);
    EXPECT_EQ(readFile(file), "1\n 1.00,2.00\n");
}

// x runs 300, 350, … 800. Inside [400, 700] are i = 2 … 8, which is seven points, so the seventh
// holds y = 8. With bounds 0 and 0, as elsewhere in these tests, the reader applies no bound.
TEST_F(PointFiles, BoundsKeepTheFullCountAndReadBackOnlyThePointsInside) {
    std::vector<double> x, y;
    for (int i = 0; i < 11; ++i) {
        x.push_back(300 + 50 * i);  // 300 .. 800
        y.push_back(i);
    }
    const std::string file = dir.file("bounded.csv");
    ASSERT_EQ(LogFile_OpenWriteDouble(nullptr, x.data(), y.data(), 11, file.c_str(), 400, 700), 1);
    const std::string text = readFile(file);
    EXPECT_EQ(text.substr(0, text.find('\n')), "11");

    std::vector<double> rx, ry;
    int count = -1;
    ASSERT_EQ(LogFile_ReadBufToDouble(nullptr, file.c_str(), rx, ry, &count, 400, 700), 1);
    ASSERT_EQ(count, 7);
    EXPECT_EQ(rx.front(), 400);
    EXPECT_EQ(rx[6], 700);
    EXPECT_EQ(ry[6], 8);
    // Read again with tighter bounds: the reader applies them too.
    ASSERT_EQ(LogFile_ReadBufToDouble(nullptr, file.c_str(), rx, ry, &count, 500, 600), 1);
    // Only 500, 550 and 600 fall inside [500, 600].
    EXPECT_EQ(count, 3);
}

TEST_F(PointFiles, ReaderCases) {
    struct Case {
        const char* name;
        std::string text;
        int result;
        std::vector<double> x;  // points read (count = size)
        std::vector<double> y;
    };
    // The header caps the count and never raises it. A line that is no point is skipped without
    // using up the cap: with a header of 3, "abc" and "3;4" are passed over and both 1,2 and 5,6
    // are read. "1\n1,2" has five bytes and fails, while the six-byte "123456" succeeds with no
    // points.
    const std::vector<Case> cases = {
        {"plain", "3\n1,2\n3.5,4\n-5,6e2\n", 1, {1, 3.5, -5}, {2, 4, 600}},
        {"final line without line end is not counted", "3\n1,2\n3,4\n5,6", 1, {1, 3}, {2, 4}},
        {"CRLF line ends", "2\r\n1,2\r\n3,4\r\n", 1, {1, 3}, {2, 4}},
        {"padded numbers as the writer makes them", "2\n 1.00,0.50\n+2,  7\n", 1, {1, 2}, {0.5, 7}},
        {"no more than the header's count", "2\n1,1\n2,2\n3,3\n", 1, {1, 2}, {1, 2}},
        {"a line that is no point is skipped", "3\nabc\n1,2\n3;4\n5,6\n", 1, {1, 5}, {2, 6}},
        {"header of zero", "0\n1,2\n3,4\n", 1, {}, {}},
        {"negative header", "-4\n1,2\n3,4\n", 1, {}, {}},
        {"header without a line end holds no point", "123456", 1, {}, {}},
        {"five bytes are too few", "1\n1,2", -1, {}, {}},
        {"no number first", "x\n1,2\n3,4\n", -1, {}, {}},
        {"empty", "", -1, {}, {}},
    };
    for (const Case& c : cases) {
        // Filled with 99 beforehand, so the checks show that the reader replaces what the caller
        // passed in rather than appending to it.
        std::vector<double> x = {99}, y = {99};
        int count = -1;
        EXPECT_EQ(readPointList(c.text.data(), c.text.size(), x, y, &count, 0, 0), c.result)
            << c.name;
        // count is set on failure too: it becomes 0, not the -1 it started at.
        ASSERT_EQ(count, static_cast<int>(c.x.size())) << c.name;
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            EXPECT_DOUBLE_EQ(x[i], c.x[i]) << c.name << " point " << i;
            EXPECT_DOUBLE_EQ(y[i], c.y[i]) << c.name << " point " << i;
        }
        // A failure leaves the vectors empty. A success leaves them at least two entries longer
        // than the points read.
        if (c.result < 0) {
            EXPECT_TRUE(x.empty()) << c.name;  // nothing left for the caller to free
        } else {
            EXPECT_GE(x.size(), c.x.size() + 2) << c.name;
        }
    }
}

TEST_F(PointFiles, ValuesAreSinglePrecisionAsTheFileFormatPromises) {
    const std::string text = "1\n0.1,123456789\n";
    std::vector<double> x, y;
    int count = 0;
    ASSERT_EQ(readPointList(text.data(), text.size(), x, y, &count, 0, 0), 1);
    ASSERT_EQ(count, 1);
    // Values pass through float, so 123456789 comes back as 123456792, the nearest float, and 0.1
    // as 0.1f widened to double.
    EXPECT_EQ(x[0], static_cast<double>(0.1f));
    EXPECT_EQ(y[0], static_cast<double>(123456789.0f));
}

TEST_F(PointFiles, NumbersReadAsFromCharsReadsThem) {
    // Every form a list may hold, short and long: the reader's quick path for
    // plain decimals must give the very float from_chars gives.
    std::mt19937 random(12345);
    // The fixed entries cover a bare sign, a missing integer or fraction part, values at the edges
    // of float's range and precision, and long fractions.
    std::vector<std::string> numbers = {"0",
                                        "-0",
                                        "5.",
                                        ".5",
                                        "16777216",
                                        "16777217",
                                        "0.1",
                                        "3.4028235e38",
                                        "1e-45",
                                        "123456789.123",
                                        "0.0000000001",
                                        "-999999.999",
                                        "7.00000000000"};
    for (int i = 0; i < 5000; ++i) {
        char buf[64];
        const double v = std::uniform_real_distribution<double>(-1e7, 1e7)(random);
        const int decimals = static_cast<int>(random() % 11);
        // Between 0 and 10 decimals of a value scaled down by 10^0 to 10^7, so the strings vary in
        // length and in how many digits they carry.
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v / std::pow(10.0, random() % 8));
        numbers.push_back(buf);
    }
    // The header equals the number of lines, so the cap never cuts the list short.
    std::string text = std::to_string(numbers.size()) + "\n";
    for (const std::string& n : numbers) text += n + "," + n + "\n";
    std::vector<double> x, y;
    int count = 0;
    ASSERT_EQ(readPointList(text.data(), text.size(), x, y, &count, 0, 0), 1);
    ASSERT_EQ(count, static_cast<int>(numbers.size()));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        float expected = 0;
        // from_chars into a float is the reference. The comparison is exact, so the reader's
        // result must round to the very same float.
        std::from_chars(numbers[i].data(), numbers[i].data() + numbers[i].size(), expected);
        EXPECT_EQ(x[i], static_cast<double>(expected)) << numbers[i];
        EXPECT_EQ(y[i], x[i]) << numbers[i];
    }
}

// The header asks for a billion rows but the text holds two. A capacity of at most 16 shows the
// buffers are sized by the text, not by the header's promise.
TEST_F(PointFiles, HeaderPromisingABillionRowsAllocatesForTheFile) {
    const std::string text = "1000000000\n1,2\n3,4\n";
    std::vector<double> x, y;
    int count = 0;
    ASSERT_EQ(readPointList(text.data(), text.size(), x, y, &count, 0, 0), 1);
    EXPECT_EQ(count, 2);
    EXPECT_LE(x.capacity(), 16u);
    EXPECT_LE(y.capacity(), 16u);

    std::vector<std::vector<float>> columns;
    // In header mode 1 this grid promises 100000 × 100000 rows, and it holds one.
    const std::string grid = "100000,100000,1,1,1\n1,2\n";
    int rows = 0;
    ASSERT_EQ(readGrid(grid.data(), grid.size(), columns, 2, &rows, 0, 0, 1), 1);
    EXPECT_EQ(rows, 1);
    EXPECT_LE(columns[0].capacity(), 16u);
}

TEST_F(PointFiles, MissingOrUnreadableFileFails) {
    std::vector<double> x, y;
    int count = 7;
    EXPECT_EQ(LogFile_ReadBufToDouble(nullptr, dir.file("none.csv").c_str(), x, y, &count, 0, 0),
              -1);
    // count is reset from 7 to 0 even though the open fails.
    EXPECT_EQ(count, 0);
    // A folder given as the path also fails with -1.
    EXPECT_EQ(LogFile_ReadBufToDouble(nullptr, dir.path().c_str(), x, y, &count, 0, 0), -1);
    std::vector<std::vector<float>> columns;
    int rows = 3;
    // A null path fails, and rows is reset from 3 to 0.
    EXPECT_EQ(LogFile_ReadBufDimToDouble(nullptr, nullptr, columns, 2, &rows, 0, 0, 0), -1);
    EXPECT_EQ(rows, 0);
}

TEST_F(PointFiles, GridReaderCases) {
    struct Case {
        const char* name;
        std::string text;
        int headerMode;
        int columns;
        double lower, upper;
        int result;
        std::vector<std::vector<float>> rows;
    };
    // A field that is no number reads as 0, so "1,2," gives {1,2,0}, while the one-field row "3"
    // is dropped. Integers are clamped to the int range before they become float: 99999999999
    // becomes 2147483647. "+-5" reads as -5 and "7x" as 7. In mode 1 a header with only "7" fails.
    const std::vector<Case> cases = {
        {"count header", "2\n1,2,3\n4,5,6\n", 0, 3, 0, 0, 1, {{1, 2, 3}, {4, 5, 6}}},
        {"fewer columns asked than fields", "2\n1,2,3\n4,5,6\n", 0, 2, 0, 0, 1, {{1, 2}, {4, 5}}},
        {"text after white space is not part of the row", "1\n7,8 9,10\n", 0, 2, 0, 0, 1, {{7, 8}}},
        {"row with fewer fields than columns is left out",
         "3\n1,2\n3\n5,6\n",
         0,
         2,
         0,
         0,
         1,
         {{1, 2}, {5, 6}}},
        {"bounds on field 0",
         "4\n100,1\n250,2\n500,3\n800,4\n",
         0,
         2,
         200,
         600,
         1,
         {{250, 2}, {500, 3}}},
        {"final row without line end", "2\n1,2\n3,4", 0, 2, 0, 0, 1, {{1, 2}}},
        {"a field that is no number reads as 0", "1\n1,x,3\n", 0, 3, 0, 0, 1, {{1, 0, 3}}},
        {"mode 1 needs two numbers", "7\n1,2\n3,4\n", 1, 2, 0, 0, -1, {}},
        {"empty lines are no rows", "2\n\n1,2\n\n3,4\n", 0, 2, 0, 0, 1, {{1, 2}, {3, 4}}},
        // Signs, text after the digits, and numbers beyond an int clamped
        // (a 20-digit one is past the plain-digit path).
        {"integer forms",
         "1\n+7,-7,7x,-,+-5,99999999999,-99999999999999999999,0005\n",
         0,
         8,
         0,
         0,
         1,
         {{7, -7, 7, 0, -5, 2147483647.0f, -2147483648.0f, 5}}},
        // The rows a scan writes are read in one pass; anything else on a row
        // sends it to the general reading, with the same result.
        {"plain rows and their near misses",
         "9\n-500,-450,20\r\n1,2,3 4\n1,2,3\t\n999999999,-999999999,1\n"
         "1000000000,2,3\n1,2,\n1,,3\n1,2,3x\n300001014100000101800,1,2\n",
         0,
         3,
         0,
         0,
         1,
         {{-500, -450, 20},
          {1, 2, 3},
          {1, 2, 3},
          {999999999.0f, -999999999.0f, 1},
          {1000000000.0f, 2, 3},
          {1, 2, 0},
          {1, 0, 3},
          {1, 2, 3},
          {2147483647.0f, 1, 2}}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<float>> columns;
        int rows = -1;
        EXPECT_EQ(readGrid(c.text.data(), c.text.size(), columns, c.columns, &rows, c.lower,
                           c.upper, c.headerMode),
                  c.result)
            << c.name;
        ASSERT_EQ(rows, static_cast<int>(c.rows.size())) << c.name;
        // After a failure only the row count is checked.
        if (c.result < 0) continue;
        // Success resizes columns to exactly the number of columns asked for.
        ASSERT_EQ(columns.size(), static_cast<std::size_t>(c.columns)) << c.name;
        for (std::size_t r = 0; r < c.rows.size(); ++r)
            for (int k = 0; k < c.columns; ++k)
                EXPECT_EQ(columns[k][r], c.rows[r][k]) << c.name << " row " << r << " col " << k;
    }
}

// In header mode 1 the first two numbers multiply, 10 × 20 = 200, so 200 of the 250 rows are read.
// The last of them is row 199, with 2 × 199 = 398 in column 1.
TEST_F(PointFiles, GridHeaderOfTenByTwentyIsReadAsAtMost200Rows) {
    std::string text = "10,20,5,1,0\n";
    for (int i = 0; i < 250; ++i) text += std::to_string(i) + "," + std::to_string(2 * i) + "\n";
    const std::string file = dir.file("scan.csv");
    writeFile(file, text);
    std::vector<std::vector<float>> columns;
    int rows = 0;
    ASSERT_EQ(LogFile_ReadBufDimToDouble(nullptr, file.c_str(), columns, 2, &rows, 0, 0, 1), 1);
    EXPECT_EQ(rows, 200);
    EXPECT_EQ(columns[1][199], 398);
    // Without header mode 1 the first number alone is the count.
    ASSERT_EQ(LogFile_ReadBufDimToDouble(nullptr, file.c_str(), columns, 2, &rows, 0, 0, 0), 1);
    // In mode 0 the header's 10 alone is the cap.
    EXPECT_EQ(rows, 10);
}

// x steps by 0.5 from 350 and y by 0.25 from 0. Every value fits in two decimals, so written and
// read back it should match within half of the last written digit.
TEST_F(PointFiles, WrittenListReadsBack) {
    std::vector<double> x, y;
    for (int i = 0; i < 1000; ++i) {
        x.push_back(350 + i * 0.5);
        y.push_back(i * 0.25);
    }
    const std::string file = dir.file("round.csv");
    ASSERT_EQ(LogFile_OpenWriteDouble(nullptr, x.data(), y.data(), 1000, file.c_str(), 0, 0), 1);
    std::vector<double> rx, ry;
    int count = 0;
    ASSERT_EQ(LogFile_ReadBufToDouble(nullptr, file.c_str(), rx, ry, &count, 0, 0), 1);
    ASSERT_EQ(count, 1000);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_NEAR(rx[i], x[i], 0.005);
        EXPECT_NEAR(ry[i], y[i], 0.005);
    }
}

// The sidecar sits at the list's path plus ".meta.json". Its columns are named x, then y1 … yn by
// position, whatever the data.
TEST_F(PointFiles, EachWrittenListHasItsProvenanceSidecar) {
    const double x[] = {1, 2}, y[] = {3, 4};
    const double* columns[] = {y, x};
    const std::string two = dir.file("two.csv"), multi = dir.file("multi.csv");
    ASSERT_EQ(LogFile_OpenWriteDouble(nullptr, x, y, 2, two.c_str(), 0, 0), 1);
    ASSERT_EQ(LogFile_OpenWriteMultiColumsDouble(nullptr, x, columns, 2, 2, multi.c_str(), 0, 0),
              1);
    const auto a = nlohmann::json::parse(readFile(two + ".meta.json"));
    EXPECT_THAT(a["columns"].get<std::vector<std::string>>(), ElementsAre("x", "y1"));
    EXPECT_FALSE(a["start_time"].get<std::string>().empty());
    // end_time must exist and must not be null; its form is not checked.
    EXPECT_FALSE(a["end_time"].is_null());
    const auto b = nlohmann::json::parse(readFile(multi + ".meta.json"));
    EXPECT_THAT(b["columns"].get<std::vector<std::string>>(), ElementsAre("x", "y1", "y2"));
}

// The folder does not exist, so the open fails. The writer returns -1 and logs exactly one
// diagnostic that names the path, and the test goes on.
TEST_F(PointFiles, UnwritableListIsReportedNotFatal) {
    const double x[] = {1}, y[] = {2};
    const std::string file = dir.file("missing-folder/list.csv");
    EXPECT_EQ(LogFile_OpenWriteDouble(nullptr, x, y, 1, file.c_str(), 0, 0), -1);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find(file), std::string::npos) << errors()[0];
}

// Issue 25: a picked file may be a FIFO (whose open waits for a writer for
// good), a folder, or a sparse file larger than memory. The readers refuse
// them with a reason and never read them whole; a file under the bound is
// read line by line only as far as its header asks.
class PickedFiles : public LoggingTest {
protected:
    // The name is fixed, so each test can make only one FIFO. EXPECT rather than ASSERT still
    // returns the path after a failed mkfifo.
    std::string fifo() {
        const std::string path = dir.file("pipe.csv");
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
    }
    // A sparse file of `bytes` that begins with `head`.
    std::string sparse(const char* name, const std::string& head, std::uintmax_t bytes) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(writeFile(path, head));
        // resize_file extends the file with a hole. Its reported size is the full byte count while
        // little is stored, so the size bound can be tested cheaply.
        std::filesystem::resize_file(path, bytes);
        return path;
    }
};

TEST_F(PickedFiles, ReadersRefuseWhatIsNotAPlainFileOfSaneSize) {
    struct Case {
        std::string path;
        const char* problem;
    };
    const std::string folder = dir.file("folder.csv");
    std::filesystem::create_directory(folder);
    // 64 GiB is past the 256 MiB bound. The 8 MiB file is under it, but after "3\n" the zero bytes
    // form one line with no line end.
    const Case cases[] = {
        {fifo(), "not a regular file"},
        {folder, "not a regular file"},
        {sparse("huge.csv", "3\n1,2\n3,4\n5,6\n", 64ull << 30), "larger than 256 MiB"},
        // Under the bound, but one endless line of zeros.
        {sparse("endless.csv", "3\n", 8ull << 20), "a line longer than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<double> x{1}, y{1};
        int count = 7;
        std::string problem;
        EXPECT_EQ(readPointListFile(c.path.c_str(), x, y, &count, 0, 0, &problem), kRefusedFile);
        EXPECT_EQ(problem, c.problem);
        // A refused file still empties the outputs and zeroes the counts. columns starts with one
        // entry to show it is cleared.
        EXPECT_TRUE(x.empty() && y.empty());
        EXPECT_EQ(count, 0);
        std::vector<std::vector<float>> columns(1);
        int rows = 7;
        problem.clear();
        EXPECT_EQ(readGridFile(c.path.c_str(), columns, 2, &rows, 0, 0, 0, &problem), kRefusedFile);
        EXPECT_EQ(problem, c.problem);
        EXPECT_TRUE(columns.empty());
        EXPECT_EQ(rows, 0);
        // The log module's readers, which give no reason, return a plain -1.
        EXPECT_EQ(LogFile_ReadBufToDouble(nullptr, c.path.c_str(), x, y, &count, 0, 0), -1);
    }
    // A missing file is unreadable, not refused.
    std::vector<double> x, y;
    std::string problem;
    // A missing file returns -1, not kRefusedFile, and the reason is the system's error text. A
    // null count pointer is accepted here.
    EXPECT_EQ(readPointListFile(dir.file("none.csv").c_str(), x, y, nullptr, 0, 0, &problem), -1);
    EXPECT_EQ(problem, "No such file or directory");
}

TEST_F(PickedFiles, AFileUnderTheBoundIsReadOnlyAsFarAsItsHeaderAsks) {
    // 200 MiB of sparse zeros after three points: the reader stops after them.
    const std::string list = sparse("long.csv", "3\n1,2\n3,4\n5,6\n", 200ull << 20);
    std::vector<double> x, y;
    int count = 0;
    std::string problem;
    ASSERT_EQ(readPointListFile(list.c_str(), x, y, &count, 0, 0, &problem), 1) << problem;
    EXPECT_EQ(count, 3);
    // The two trailing zeros are the extra entries every successful read leaves after the points.
    EXPECT_THAT(x, ElementsAre(1, 3, 5, 0, 0));
    EXPECT_THAT(y, ElementsAre(2, 4, 6, 0, 0));
    // Read by the file reader and from memory, the same text gives the same.
    const std::string text = "\n 4\n1,2\n\nbad\n7,8\n9,10";
    ASSERT_TRUE(writeFile(dir.file("same.csv"), text));
    std::vector<double> mx, my;
    int mcount = 0;
    ASSERT_EQ(readPointList(text.data(), text.size(), mx, my, &mcount, 0, 0), 1);
    ASSERT_EQ(readPointListFile(dir.file("same.csv").c_str(), x, y, &count, 0, 0, nullptr), 1);
    EXPECT_EQ(mcount, 2);
    EXPECT_EQ(count, mcount);
    EXPECT_EQ(x, mx);
    EXPECT_EQ(y, my);
}

TEST_F(PickedFiles, WritersRefuseAFifoInsteadOfWaitingOnIt) {
    const std::string pipe = fifo();
    const double x[] = {1}, y[] = {2};
    EXPECT_EQ(LogFile_OpenWriteDouble(nullptr, x, y, 1, pipe.c_str(), 0, 0), -1);
    // Each writer reports the refusal in its own way: -1, 0, or a null file.
    EXPECT_EQ(LogFile_OpenWriteStringCSV(nullptr, "line", pipe.c_str(), 2), 0);
    EXPECT_EQ(LogFile_OpenFile(pipe.c_str()), nullptr);
    // At least one diagnostic is required, and the first one must give the reason.
    ASSERT_FALSE(errors().empty());
    EXPECT_NE(errors()[0].find("not a regular file"), std::string::npos) << errors()[0];
}

// Every dialog of the log module that picks a file to write: the
// measurement log, the controls dump and the send log's file.
TEST_F(PickedFiles, LogDialogsRefuseAFifoWithAMessage) {
    const std::string pipe = fifo();
    // A panel with one numeric control gives the controls dump something to write.
    const int panel = ui::NewPanel(0, "p", 0, 0, 100, 100);
    ui::NewCtrl(panel, ui::CtrlKind::Numeric, "Power", 0, 0);
    // Each answer is queued just before the dialog that takes it, so every dialog gets the FIFO.
    frontEnd.answer({pipe});
    EXPECT_EQ(LogFile_BeginWork(&LogWork), -1);
    // The failed begin leaves the measurement log marked as not open.
    EXPECT_EQ(LogWork.open, 0);
    frontEnd.answer({pipe});
    EXPECT_EQ(LogFile_OpenWriteCotrolsTxt(nullptr, panel, 0), -1);
    frontEnd.answer({pipe});
    EXPECT_EQ(chooseLogFile("New log file"), "");
    // The three messages share the same title and end with the path and the reason.
    const std::string why = ": " + pipe + ": not a regular file";
    EXPECT_THAT(frontEnd.messages,
                ElementsAre("New log file: The log file could not be opened" + why,
                            "New log file: The controls could not be written" + why,
                            "New log file: The log file could not be opened" + why));
}

}  // namespace
}  // namespace hlc::logging::testing
