#include "logging/point_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "logging/provenance.h"
#include "platform/datetime.h"
#include "platform/log.h"

namespace hlc::logging {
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

// Lines ended by a line end after `from`: the most rows the text can give.
std::size_t endedLines(const char* from, const char* end) {
    return static_cast<std::size_t>(std::count(from, end, '\n'));
}

bool writeFile(const char* fileName, const std::string& text, const char* what) {
    if (!fileName || !*fileName) return false;
    const int fd = ::open(fileName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        HLC_ERROR("%s %s not written: %s", what, fileName, std::strerror(errno));
        return false;
    }
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            HLC_ERROR("%s %s not written whole: %s", what, fileName, std::strerror(errno));
            ::close(fd);
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
    return true;
}

void appendFormat(std::string& out, const char* format, double v) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, format, v);
    if (n > 0) out.append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

int writePoints(const double* x, const double* const* columns, int columnCount, int count,
                const char* fileName, double lower, double upper) {
    const double start = platform::GetCurrentDateTime();
    std::string text = std::to_string(count) + "\n";
    text.reserve(static_cast<std::size_t>(std::max(count, 0)) * (12 + 8 * columnCount));
    for (int i = 0; i < count && x; ++i) {
        if (outside(x[i], lower, upper)) continue;
        appendFormat(text, "%5.2f", x[i]);
        appendFormat(text, ",%1.2f", columns[0][i]);
        for (int c = 1; c < columnCount; ++c) appendFormat(text, ",%1.2f", columns[c][i]);
        text += '\n';
    }
    if (!writeFile(fileName, text, "point list")) return -1;
    Provenance p = currentProvenance();
    p.start = isoTime(start);
    p.end = isoTime(platform::GetCurrentDateTime());
    p.columns.push_back("x");
    for (int c = 0; c < columnCount; ++c) p.columns.push_back("y" + std::to_string(c + 1));
    writeProvenance(fileName, p);
    return 1;
}

}  // namespace

bool readWholeFile(const char* fileName, std::string& out) {
    out.clear();
    if (!fileName || !*fileName) return false;
    const int fd = ::open(fileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0) break;  // shrank while read
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    ::close(fd);
    return true;
}

int LogFile_OpenWriteDouble(void*, const double* x, const double* y, int count,
                            const char* fileName, double lower, double upper) {
    if (count > 0 && (!x || !y)) return -1;
    const double* columns[1] = {y};
    return writePoints(x, columns, 1, count, fileName, lower, upper);
}

int LogFile_OpenWriteMultiColumsDouble(void*, const double* x, const double* const* columns,
                                       int columnCount, int count, const char* fileName,
                                       double lower, double upper) {
    if (columnCount < 1 || !columns) return -1;
    if (count > 0 && !x) return -1;
    for (int c = 0; c < columnCount; ++c)
        if (count > 0 && !columns[c]) return -1;
    return writePoints(x, columns, columnCount, count, fileName, lower, upper);
}

int readPointList(const char* data, std::size_t size, std::vector<double>& x,
                  std::vector<double>& y, int* count, double lower, double upper) {
    x.clear();
    y.clear();
    if (count) *count = 0;
    if (!data || size < kMinFileSize) return -1;
    const char* p = data;
    const char* end = data + size;
    long long promised = 0;
    if (!parseInt(p, end, promised)) return -1;
    const char* line = static_cast<const char*>(std::memchr(p, '\n', end - p));
    line = line ? line + 1 : end;
    // The header's count is a bound, not a size: no more than the file's lines.
    const std::size_t room = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(promised, 0LL)), endedLines(line, end));
    // Filled as read; the rest of the room is zeroed at the end.
    x.reserve(room + 2);
    y.reserve(room + 2);
    std::size_t stored = 0;
    while (stored < room && line < end) {
        // Parsed in place; the numbers never reach past their line's end.
        const char* q = line;
        float a = 0, b = 0;
        const bool parsed = parseFloat(q, end, a) && q < end && *q == ',' &&
                            parseFloat(++q, end, b) && !outside(a, lower, upper);
        const char* nl = nullptr;
        if (q < end)
            nl = *q == '\n' ? q
                            : static_cast<const char*>(
                                  std::memchr(q, '\n', static_cast<std::size_t>(end - q)));
        if (!nl) break;  // a point counts only when its line is ended
        if (parsed) {
            x.push_back(a);
            y.push_back(b);
            ++stored;
        }
        line = nl + 1;
    }
    x.resize(room + 2, 0.0);
    y.resize(room + 2, 0.0);
    if (count) *count = static_cast<int>(stored);
    return 1;
}

int readGrid(const char* data, std::size_t size, std::vector<std::vector<float>>& columns,
             int columnCount, int* rowCount, double lower, double upper, int headerMode) {
    columns.clear();
    if (rowCount) *rowCount = 0;
    if (!data || size < kMinFileSize || columnCount < 0) return -1;
    const char* p = data;
    const char* end = data + size;
    long long promised = 0;
    if (headerMode == 1) {
        long long numbers[kGridHeaderNumbers] = {};
        int got = 0;
        while (got < kGridHeaderNumbers && parseInt(p, end, numbers[got])) {
            ++got;
            if (p >= end || *p != ',') break;
            ++p;
        }
        if (got < 2) return -1;
        promised = numbers[0] * numbers[1];
    } else if (!parseInt(p, end, promised)) {
        return -1;
    }
    const char* line = static_cast<const char*>(std::memchr(p, '\n', end - p));
    line = line ? line + 1 : end;
    const std::size_t room = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(promised, 0LL)), endedLines(line, end));
    columns.assign(static_cast<std::size_t>(columnCount), std::vector<float>(room + 2, 0.0f));
    std::vector<long long> fields;
    std::size_t stored = 0;
    while (stored < room && line < end) {
        const char* nl = static_cast<const char*>(std::memchr(line, '\n', end - line));
        if (!nl) break;
        const char* stop = std::find_if(line, nl, isSpace);
        if (stop == line) {  // an empty row holds no field
            line = nl + 1;
            continue;
        }
        fields.clear();
        for (const char* f = line; f <= stop;) {
            const char* comma = std::find(f, stop, ',');
            const char* q = f;
            long long v = 0;
            if (!parseInt(q, comma, v)) v = 0;  // atoi: no number reads as 0
            fields.push_back(v);
            if (comma == stop) break;
            f = comma + 1;
        }
        if (static_cast<int>(fields.size()) >= columnCount && !fields.empty() &&
            !outside(static_cast<double>(fields[0]), lower, upper)) {
            for (int c = 0; c < columnCount; ++c)
                columns[c][stored] = static_cast<float>(fields[c]);
            ++stored;
        }
        line = nl + 1;
    }
    if (rowCount) *rowCount = static_cast<int>(stored);
    return 1;
}

int LogFile_ReadBufToDouble(void*, const char* fileName, std::vector<double>& x,
                            std::vector<double>& y, int* count, double lower, double upper) {
    std::string text;
    if (!readWholeFile(fileName, text)) {
        x.clear();
        y.clear();
        if (count) *count = 0;
        return -1;
    }
    return readPointList(text.data(), text.size(), x, y, count, lower, upper);
}

int LogFile_ReadBufDimToDouble(void*, const char* fileName,
                               std::vector<std::vector<float>>& columns, int columnCount,
                               int* rowCount, double lower, double upper, int headerMode) {
    std::string text;
    if (!readWholeFile(fileName, text)) {
        columns.clear();
        if (rowCount) *rowCount = 0;
        return -1;
    }
    return readGrid(text.data(), text.size(), columns, columnCount, rowCount, lower, upper,
                    headerMode);
}

}  // namespace hlc::logging
