#include "common/point_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/log.h"
#include "platform/user_files.h"

namespace hlc::common {
namespace {

// Files shorter than this hold no point list.
constexpr std::size_t kMinFileSize = 6;
constexpr int kGridHeaderNumbers = 5;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

const char* skipSpaces(const char* p, const char* end) {
    while (p < end && isSpace(*p)) ++p;
    return p;
}

// "%d": white space, a sign, digits. False when no digit follows.
bool parseInt(const char*& p, const char* end, long long& out) {
    p = skipSpaces(p, end);
    const char* q = p;
    if (q < end && *q == '+') ++q;
    // The usual field, a few plain digits, without from_chars' generality
    // (a grid file holds three of them per row); the same value.
    {
        const char* d = q;
        const bool negative = d < end && *d == '-';
        if (negative) ++d;
        const char* first = d;
        long long v = 0;
        while (d < end && d - first < 18 && static_cast<unsigned>(*d - '0') < 10u)
            v = v * 10 + (*d++ - '0');
        if (d > first && (d == end || static_cast<unsigned>(*d - '0') >= 10u)) {
            out = std::clamp<long long>(negative ? -v : v, INT32_MIN, INT32_MAX);
            p = d;
            return true;
        }
    }
    long long v = 0;
    auto r = std::from_chars(q, end, v);
    if (r.ec == std::errc::invalid_argument) return false;
    if (r.ec == std::errc::result_out_of_range) v = (*q == '-') ? INT32_MIN : INT32_MAX;
    out = std::clamp<long long>(v, INT32_MIN, INT32_MAX);
    p = r.ptr;
    return true;
}

// Exact powers of ten a float holds.
constexpr float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// "[-]digits[.digits]" whose digits fit a float exactly (at most 2^24) and
// whose fraction has at most 10 digits: one exact division, so correctly
// rounded, the same float from_chars gives. False when the text is of
// another form (exponent, more digits): from_chars then decides.
bool parsePlainFloat(const char*& p, const char* end, float& out) {
    const char* q = p;
    const bool negative = q < end && *q == '-';
    if (negative) ++q;
    std::uint32_t mantissa = 0;
    int digits = 0, fraction = 0;
    const char* start = q;
    for (; q < end && *q >= '0' && *q <= '9'; ++q, ++digits)
        mantissa = mantissa * 10 + static_cast<std::uint32_t>(*q - '0');
    const bool whole = q > start;
    if (q < end && *q == '.') {
        const char* f = ++q;
        for (; q < end && *q >= '0' && *q <= '9'; ++q, ++digits)
            mantissa = mantissa * 10 + static_cast<std::uint32_t>(*q - '0');
        fraction = static_cast<int>(q - f);
        if (!whole && fraction == 0) return false;
    } else if (!whole) {
        return false;
    }
    if (digits > 9 || mantissa > (1u << 24) || fraction > 10) return false;
    if (q < end && (*q == 'e' || *q == 'E')) return false;
    const float v = static_cast<float>(mantissa) / kPow10[fraction];
    out = negative ? -v : v;
    p = q;
    return true;
}

// "%f" as single precision; only blanks before it, so a number is never
// taken from the next line.
bool parseFloat(const char*& p, const char* end, float& out) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p < end && *p == '+') ++p;
    if (parsePlainFloat(p, end, out)) return true;
    auto r = std::from_chars(p, end, out);
    if (r.ec != std::errc()) return false;
    p = r.ptr;
    return true;
}

bool outside(double value, double lower, double upper) {
    return (lower > 0 && value < lower) || (upper > 0 && value > upper);
}

bool writeFile(const char* fileName, const std::string& text, const char* what,
               std::string& problem) {
    if (!fileName || !*fileName) {
        problem = "no file name";
        return false;
    }
    const int fd =
        platform::openRegularFile(fileName, O_RDWR | O_CREAT | O_TRUNC, 0644, &problem, true);
    if (fd < 0) {
        HLC_ERROR("%s %s not written: %s", what, fileName, problem.c_str());
        return false;
    }
    if (!platform::writeAll(fd, text)) {
        problem = std::strerror(errno);
        HLC_ERROR("%s %s not written whole: %s", what, fileName, problem.c_str());
        ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

void appendFormat(std::string& out, const char* format, double v) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, format, v);
    if (n > 0) out.append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

}  // namespace

int writePointList(const double* x, const double* const* columns, int columnCount, int count,
                   const char* fileName, double lower, double upper, std::string* why) {
    bool missing = columnCount < 1 || !columns || (count > 0 && !x);
    for (int c = 0; !missing && c < columnCount; ++c)
        if (count > 0 && !columns[c]) missing = true;
    if (missing) {
        if (why) *why = "no points";
        return -1;
    }
    std::string text = std::to_string(count) + "\n";
    text.reserve(static_cast<std::size_t>(std::max(count, 0)) * (12 + 8 * columnCount));
    for (int i = 0; i < count && x; ++i) {
        if (outside(x[i], lower, upper)) continue;
        appendFormat(text, "%5.2f", x[i]);
        appendFormat(text, ",%1.2f", columns[0][i]);
        for (int c = 1; c < columnCount; ++c) appendFormat(text, ",%1.2f", columns[c][i]);
        text += '\n';
    }
    std::string problem;
    if (!writeFile(fileName, text, "point list", problem)) {
        if (why) *why = problem;
        return -1;
    }
    return 1;
}

namespace {

// Lines of a text in memory, handed out as a file's line reader does.
class MemoryLines {
public:
    MemoryLines(const char* data, std::size_t size) : p_(data), end_(data + size), size_(size) {}
    bool next(std::string_view& line, bool& ended) {
        if (p_ >= end_) return false;
        const char* nl = static_cast<const char*>(std::memchr(p_, '\n', end_ - p_));
        ended = nl != nullptr;
        const char* stop = nl ? nl : end_;
        line = std::string_view(p_, static_cast<std::size_t>(stop - p_));
        p_ = nl ? nl + 1 : end_;
        return true;
    }
    std::size_t offset() const { return size_ - static_cast<std::size_t>(end_ - p_); }

private:
    const char* p_;
    const char* end_;
    std::size_t size_;
};

bool blankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(), isSpace);
}

// The first line that is not blank: the header. False when there is none.
template <class Lines>
bool headerLine(Lines& lines, std::string_view& line) {
    bool ended = false;
    while (lines.next(line, ended))
        if (!blankLine(line)) return true;
    return false;
}

// Reads line by line and stops once the promised points are stored: a large
// file costs only what its header asks for.
template <class Lines>
int parsePointList(Lines& lines, std::size_t size, std::vector<double>& x, std::vector<double>& y,
                   int* count, double lower, double upper) {
    x.clear();
    y.clear();
    if (count) *count = 0;
    if (size < kMinFileSize) return -1;
    std::string_view line;
    if (!headerLine(lines, line)) return -1;
    const char* p = line.data();
    long long promised = 0;
    if (!parseInt(p, line.data() + line.size(), promised)) return -1;
    const std::size_t wanted = static_cast<std::size_t>(std::max(promised, 0LL));
    std::size_t stored = 0, ended = 0;
    bool isEnded = false;
    while (stored < wanted && lines.next(line, isEnded)) {
        if (!isEnded) break;  // a point counts only when its line is ended
        ++ended;
        const char* q = line.data();
        const char* end = q + line.size();
        float a = 0, b = 0;
        if (parseFloat(q, end, a) && q < end && *q == ',' && parseFloat(++q, end, b) &&
            !outside(a, lower, upper)) {
            x.push_back(a);
            y.push_back(b);
            ++stored;
        }
    }
    // The header's count is a bound, not a size: no more than the file's lines.
    const std::size_t room = std::min(wanted, ended);
    x.resize(room + 2, 0.0);
    y.resize(room + 2, 0.0);
    if (count) *count = static_cast<int>(stored);
    return 1;
}

// A read its progress report stopped.
constexpr int kStopped = -3;
// Rows between two progress reports.
constexpr std::size_t kProgressRows = 16384;
// The shortest row a grid file can hold ("0,0,0\n" for three columns).
constexpr std::size_t kMinRowBytes = 6;

// The fields of a row up to its first white space, each as atoi reads it (no
// number reads as 0). An empty row holds none.
void parseFields(const char* first, const char* end, std::vector<long long>& fields) {
    // A lambda, not the function's address: the test is inlined per character.
    const char* stop = std::find_if(first, end, [](char c) { return isSpace(c); });
    if (stop == first) return;
    for (const char* f = first; f <= stop;) {
        // The row holds no white space before `stop`, so the number ends at
        // the comma at the latest: the comma is searched after it.
        const char* q = f;
        long long v = 0;
        if (!parseInt(q, stop, v)) v = 0, q = f;
        fields.push_back(v);
        const char* comma = std::find(q, stop, ',');
        if (comma == stop) break;
        f = comma + 1;
    }
}

// A row of the form a scan writes ("-500,-450,20\r": short integers joined
// by commas, ended by white space or the line's end) read in one pass, the
// fields as the general reading below gives them. False for any other form,
// which the general reading then takes.
bool plainRow(const char* p, const char* end, std::vector<long long>& fields) {
    for (;;) {
        const bool negative = p < end && *p == '-';
        if (negative) ++p;
        const char* digits = p;
        long long v = 0;
        // At most ten digits are taken (no overflow); nine never need the
        // clamp to an int, so a tenth sends the row to the general reading.
        while (p < end && p - digits < 10 && static_cast<unsigned>(*p - '0') < 10u)
            v = v * 10 + (*p++ - '0');
        if (p == digits || p - digits > 9) return false;
        fields.push_back(negative ? -v : v);
        if (p == end || isSpace(*p)) return true;
        if (*p++ != ',') return false;
    }
}

template <class Lines>
int parseGrid(Lines& lines, std::size_t size, std::vector<std::vector<float>>& columns,
              int columnCount, int* rowCount, double lower, double upper, int headerMode,
              const ReadProgress& progress = {}) {
    columns.clear();
    if (rowCount) *rowCount = 0;
    if (size < kMinFileSize || columnCount < 0) return -1;
    std::string_view line;
    if (!headerLine(lines, line)) return -1;
    const char* p = line.data();
    const char* lineEnd = p + line.size();
    long long promised = 0;
    if (headerMode == 1) {
        long long numbers[kGridHeaderNumbers] = {};
        int got = 0;
        while (got < kGridHeaderNumbers && parseInt(p, lineEnd, numbers[got])) {
            ++got;
            if (p >= lineEnd || *p != ',') break;
            ++p;
        }
        if (got < 2) return -1;
        promised = numbers[0] * numbers[1];
    } else if (!parseInt(p, lineEnd, promised)) {
        return -1;
    }
    const std::size_t wanted = static_cast<std::size_t>(std::max(promised, 0LL));
    columns.assign(static_cast<std::size_t>(columnCount), std::vector<float>());
    // Room for what the file can hold, never more than the header promises,
    // and the two spare values added at the end (a column grown then would
    // be copied whole).
    for (auto& column : columns) column.reserve(std::min(wanted, size / kMinRowBytes) + 2);
    std::vector<long long> fields;
    std::size_t stored = 0, ended = 0;
    bool isEnded = false;
    while (stored < wanted && lines.next(line, isEnded)) {
        if (!isEnded) break;
        ++ended;
        if (progress && ended % kProgressRows == 0 && !progress(lines.offset(), size)) {
            columns.clear();
            return kStopped;
        }
        const char* first = line.data();
        fields.clear();
        if (line.empty() || isSpace(*first) || !plainRow(first, first + line.size(), fields)) {
            fields.clear();
            parseFields(first, first + line.size(), fields);
        }
        if (static_cast<int>(fields.size()) >= columnCount && !fields.empty() &&
            !outside(static_cast<double>(fields[0]), lower, upper)) {
            for (int c = 0; c < columnCount; ++c)
                columns[c].push_back(static_cast<float>(fields[c]));
            ++stored;
        }
    }
    const std::size_t room = std::min(wanted, ended);
    for (auto& column : columns) column.resize(room + 2, 0.0f);
    if (rowCount) *rowCount = static_cast<int>(stored);
    return 1;
}

// A picked file as lines; false with the reason when it is refused.
// Parsed from a file: a line reader's own failure (a read error, an endless
// line) fails the whole read.
template <class Parse>
int readFileWith(const char* fileName, std::string* problem, Parse parse) {
    platform::LineReader lines;
    const bool opened = lines.open(fileName ? fileName : "");
    const int r = opened ? parse(lines, lines.size()) : -1;
    if (!lines.problem().empty()) {
        if (problem) *problem = lines.problem();
        return lines.refused() ? kRefusedFile : -1;
    }
    if (r != 1 && problem) *problem = "not a point list (no count at its start)";
    return r;
}

}  // namespace

int readPointList(const char* data, std::size_t size, std::vector<double>& x,
                  std::vector<double>& y, int* count, double lower, double upper) {
    if (!data) size = 0;
    MemoryLines lines(data, size);
    return parsePointList(lines, size, x, y, count, lower, upper);
}

int readGrid(const char* data, std::size_t size, std::vector<std::vector<float>>& columns,
             int columnCount, int* rowCount, double lower, double upper, int headerMode) {
    if (!data) size = 0;
    MemoryLines lines(data, size);
    return parseGrid(lines, size, columns, columnCount, rowCount, lower, upper, headerMode);
}

int readPointListFile(const char* fileName, std::vector<double>& x, std::vector<double>& y,
                      int* count, double lower, double upper, std::string* problem) {
    const int r = readFileWith(fileName, problem, [&](platform::LineReader& lines, std::size_t n) {
        return parsePointList(lines, n, x, y, count, lower, upper);
    });
    if (r != 1) {
        x.clear();
        y.clear();
        if (count) *count = 0;
    }
    return r;
}

int readGridFile(const char* fileName, std::vector<std::vector<float>>& columns, int columnCount,
                 int* rowCount, double lower, double upper, int headerMode, std::string* problem,
                 const ReadProgress& progress) {
    int r = readFileWith(fileName, problem, [&](platform::LineReader& lines, std::size_t n) {
        return parseGrid(lines, n, columns, columnCount, rowCount, lower, upper, headerMode,
                         progress);
    });
    if (r == kStopped) {
        if (problem) *problem = "stopped";
        r = -1;
    }
    if (r != 1) {
        columns.clear();
        if (rowCount) *rowCount = 0;
    }
    return r;
}

int LogFile_ReadBufToDouble(void*, const char* fileName, std::vector<double>& x,
                            std::vector<double>& y, int* count, double lower, double upper) {
    return readPointListFile(fileName, x, y, count, lower, upper, nullptr) == 1 ? 1 : -1;
}

int LogFile_ReadBufDimToDouble(void*, const char* fileName,
                               std::vector<std::vector<float>>& columns, int columnCount,
                               int* rowCount, double lower, double upper, int headerMode) {
    return readGridFile(fileName, columns, columnCount, rowCount, lower, upper, headerMode,
                        nullptr) == 1
               ? 1
               : -1;
}

}  // namespace hlc::common
