#include "platform/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/log.h"
#include "platform/user_files.h"

namespace hlc::platform {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Serialises read-modify-write cycles of this process. Readers do not take it:
// a rename is atomic, so they see either the old or the new file.
std::mutex& writeMutex() {
    static std::mutex m;
    return m;
}

// Serialises read-modify-write cycles between processes (a program and the
// one its restart starts, two programs on one folder): an exclusive flock on
// the file itself. Without it two writers each read the old file and the
// second rename drops the first one's key. A rename puts a new file under
// the name, so a lock taken on a file that has since been replaced is
// dropped and taken again on the current one. When the file cannot be opened
// (a read-only folder and no file yet) the write goes on unguarded; it fails
// there anyway.
class FileWriteLock {
public:
    explicit FileWriteLock(const std::string& file) {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            fd_ = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd_ < 0) return;
            int r;
            do {
                r = ::flock(fd_, LOCK_EX);
            } while (r != 0 && errno == EINTR);
            struct stat held {};
            struct stat current {};
            if (r == 0 && ::fstat(fd_, &held) == 0 && ::stat(file.c_str(), &current) == 0 &&
                held.st_dev == current.st_dev && held.st_ino == current.st_ino)
                return;
            ::close(fd_);
            fd_ = -1;
            if (r != 0) return;
        }
    }
    ~FileWriteLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;

private:
    int fd_ = -1;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

enum class ReadResult { Ok, Missing, Error };

ReadResult readWholeFile(const std::string& path, std::string& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Error;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return ReadResult::Error;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

// One physical line of the file. `text` excludes the line end, which is kept
// apart so that untouched lines are written back byte for byte.
struct Line {
    std::string_view text;
    std::string_view end;  // "\n", "\r\n" or "" for a last line without one
};

// CR, LF and CRLF each end a line: files saved with old Mac line ends, or
// with a stray CR inside CRLF ones, read line by line like any other.
std::vector<Line> splitLines(std::string_view data) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t brk = data.find_first_of("\r\n", pos);
        if (brk == std::string_view::npos) {
            lines.push_back({data.substr(pos), {}});
            break;
        }
        std::size_t endLen = 1;
        if (data[brk] == '\r' && brk + 1 < data.size() && data[brk + 1] == '\n') endLen = 2;
        lines.push_back({data.substr(pos, brk - pos), data.substr(brk, endLen)});
        pos = brk + endLen;
    }
    return lines;
}

// Text encodings a configuration file may come in. UTF-16 (what some editors
// call "Unicode") is told by its byte order mark; it is read as UTF-8 and
// written back as UTF-16, never a mix of the two.
enum class Encoding { Utf8, Utf16LE, Utf16BE };

Encoding encodingOf(std::string_view data) {
    if (data.size() >= 2 && data[0] == '\xFF' && data[1] == '\xFE') return Encoding::Utf16LE;
    if (data.size() >= 2 && data[0] == '\xFE' && data[1] == '\xFF') return Encoding::Utf16BE;
    return Encoding::Utf8;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The UTF-16 text after its byte order mark, as UTF-8. Unpaired surrogates
// become U+FFFD; an odd last byte is ignored.
std::string utf16ToUtf8(std::string_view data, Encoding enc) {
    auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(data[i]);
        const auto b = static_cast<unsigned char>(data[i + 1]);
        return enc == Encoding::Utf16LE ? (a | (b << 8)) : ((a << 8) | b);
    };
    std::string out;
    out.reserve(data.size() / 2);
    for (std::size_t i = 2; i + 1 < data.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < data.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

// UTF-8 text as UTF-16 with its byte order mark. A byte that is not valid
// UTF-8 is taken as a Latin-1 character.
std::string utf8ToUtf16(std::string_view text, Encoding enc) {
    std::string out;
    auto put = [&](char32_t u) {
        const auto hi = static_cast<char>(u >> 8);
        const auto lo = static_cast<char>(u & 0xFF);
        if (enc == Encoding::Utf16LE) {
            out += lo;
            out += hi;
        } else {
            out += hi;
            out += lo;
        }
    };
    put(0xFEFF);
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        int len = b0 < 0x80         ? 1
                  : (b0 >> 5) == 6  ? 2
                  : (b0 >> 4) == 14 ? 3
                  : (b0 >> 3) == 30 ? 4
                                    : 0;
        char32_t c = b0;
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= text.size();
        if (ok && len > 1) {
            c = b0 & (0x7F >> len);
            for (int k = 1; k < len && ok; ++k) {
                const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
                ok = (b & 0xC0) == 0x80;
                c = (c << 6) | (b & 0x3F);
            }
        }
        if (!ok) {
            c = b0;
            len = 1;
        }
        i += static_cast<std::size_t>(len);
        if (c >= 0x10000) {
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

// "[name]" -> name (trimmed). Leading blanks before "[" are allowed, text
// after "]" is ignored. Lines without a closing bracket are not headers.
std::optional<std::string_view> sectionName(std::string_view line) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(t.substr(1, close - 1));
}

bool isComment(std::string_view trimmed) {
    return !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
    std::size_t eqPos;  // index of "=" in the untrimmed line
};

std::optional<KeyLine> keyLine(std::string_view line) {
    std::string_view t = trim(line);
    if (t.empty() || isComment(t)) return std::nullopt;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = trim(line.substr(0, eq));
    if (key.empty()) return std::nullopt;
    return KeyLine{key, trim(line.substr(eq + 1)), eq};
}

std::string_view stripBom(std::string_view data) {
    if (data.substr(0, kBom.size()) == kBom) data.remove_prefix(kBom.size());
    return data;
}

// The file's text as UTF-8, without a byte order mark.
std::string textOf(const std::string& data) {
    const Encoding enc = encodingOf(data);
    if (enc != Encoding::Utf8) return utf16ToUtf8(data, enc);
    return std::string(stripBom(data));
}

// Walks the lines of every section called `section` (a name may occur more
// than once; its parts read as one section). `fn(index)` returns true to stop.
template <typename Fn>
void forEachSectionLine(const std::vector<Line>& lines, std::string_view section, Fn&& fn) {
    section = trim(section);
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto name = sectionName(lines[i].text)) {
            inside = equalsNoCase(*name, section);
            continue;
        }
        if (inside && fn(i)) return;
    }
}

// The classic routine drops one pair of matching quotes around a value.
std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::optional<std::string> findValue(const std::string& file, std::string_view section,
                                     std::string_view key) {
    std::string data;
    if (readWholeFile(file, data) != ReadResult::Ok) return std::nullopt;
    const std::string text = textOf(data);
    std::vector<Line> lines = splitLines(text);
    std::optional<std::string> found;
    forEachSectionLine(lines, section, [&](std::size_t i) {
        auto kl = keyLine(lines[i].text);
        if (kl && equalsNoCase(kl->key, trim(key))) {
            found = std::string(unquote(kl->value));
            return true;
        }
        return false;
    });
    return found;
}

int copyOut(std::string_view value, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return 0;
    std::size_t n = std::min(value.size(), size - 1);
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

int profileGetString(const std::string& file, std::string_view section, std::string_view key,
                     std::string_view def, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return 0;
    std::optional<std::string> v = findValue(file, section, key);
    return copyOut(v ? std::string_view(*v) : def, out, size);
}

std::string profileGetString(const std::string& file, std::string_view section,
                             std::string_view key, std::string_view def) {
    std::optional<std::string> v = findValue(file, section, key);
    return v ? *v : std::string(def);
}

int profileGetInt(const std::string& file, std::string_view section, std::string_view key,
                  int def) {
    std::optional<std::string> v = findValue(file, section, key);
    // As with the classic routine, "key=" (no value) reads as the default.
    if (!v || v->empty()) return def;
    std::string_view s = *v;
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    long long acc = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        // Saturate instead of overflowing on absurd values.
        if (acc <= static_cast<long long>(INT_MAX) + 1) acc = acc * 10 + (c - '0');
    }
    if (negative) acc = -acc;
    acc = std::clamp<long long>(acc, INT_MIN, INT_MAX);
    return static_cast<int>(acc);
}

int profileGetSection(const std::string& file, std::string_view section, char* out,
                      std::size_t size) {
    if (out == nullptr || size == 0) return 0;
    std::string blob;  // every entry followed by its terminator
    std::string data;
    if (readWholeFile(file, data) == ReadResult::Ok) {
        const std::string text = textOf(data);
        std::vector<Line> lines = splitLines(text);
        forEachSectionLine(lines, section, [&](std::size_t i) {
            std::string_view t = trim(lines[i].text);
            if (t.empty() || isComment(t)) return false;
            if (auto kl = keyLine(lines[i].text)) {
                blob.append(kl->key);
                blob += '=';
                blob.append(kl->value);
            } else {
                blob.append(t);
            }
            blob += '\0';
            return false;
        });
    }
    if (blob.size() + 1 <= size) {
        std::memcpy(out, blob.data(), blob.size());
        out[blob.size()] = '\0';
        if (blob.empty() && size >= 2) out[1] = '\0';
        return static_cast<int>(blob.size());
    }
    // Too long: keep what fits and end with two terminators, as the classic
    // routine does (it then returns size - 2).
    if (size < 2) {
        out[0] = '\0';
        return 0;
    }
    std::memcpy(out, blob.data(), size - 2);
    out[size - 2] = '\0';
    out[size - 1] = '\0';
    return static_cast<int>(size - 2);
}

int profileWriteString(const std::string& file, std::string_view section, std::string_view key,
                       std::string_view value) {
    section = trim(section);
    key = trim(key);
    // Names that could not be read back, and line breaks that would split
    // the entry, are refused rather than written.
    if (file.empty() || section.empty() || key.empty() || hasLineBreak(section) ||
        hasLineBreak(key) || hasLineBreak(value) || section.find(']') != std::string_view::npos ||
        key.find('=') != std::string_view::npos || key.front() == '[' || isComment(key))
        return 0;

    std::lock_guard<std::mutex> guard(writeMutex());
    FileWriteLock fileLock(file);
    std::string data;
    if (readWholeFile(file, data) == ReadResult::Error) {
        HLC_ERROR("%s: cannot read it to write [%.*s] %.*s: %s", file.c_str(),
                  static_cast<int>(section.size()), section.data(), static_cast<int>(key.size()),
                  key.data(), std::strerror(errno));
        return 0;
    }
    // A UTF-16 file is edited as UTF-8 and written back as UTF-16.
    const Encoding encoding = encodingOf(data);
    if (encoding != Encoding::Utf8) data = utf16ToUtf8(data, encoding);

    std::string_view all = data;
    std::string_view bom = all.substr(0, kBom.size()) == kBom ? kBom : std::string_view{};
    std::vector<Line> lines = splitLines(all.substr(bom.size()));

    // New lines follow the file's style, taken from its first line end; new
    // files get LF, the native convention here.
    std::string_view eol = "\n";
    for (const Line& l : lines) {
        if (!l.end.empty()) {
            eol = l.end;
            break;
        }
    }

    std::optional<std::size_t> replaceAt;
    std::optional<std::size_t> firstHeader;
    forEachSectionLine(lines, section, [&](std::size_t i) {
        auto kl = keyLine(lines[i].text);
        if (kl && equalsNoCase(kl->key, key)) {
            replaceAt = i;
            return true;
        }
        return false;
    });
    for (std::size_t i = 0; i < lines.size() && !firstHeader; ++i) {
        auto name = sectionName(lines[i].text);
        if (name && equalsNoCase(*name, section)) firstHeader = i;
    }

    std::string out;
    out.reserve(data.size() + key.size() + value.size() + section.size() + 8);
    out.append(bom);
    auto emit = [&](std::size_t i, std::string_view text) {
        out.append(text);
        out.append(lines[i].end);
    };
    std::string entry = std::string(key) + "=" + std::string(value);

    if (replaceAt) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i != *replaceAt) {
                emit(i, lines[i].text);
                continue;
            }
            // Keep the original spelling of the name and the spacing around "=".
            std::string_view text = lines[i].text;
            std::size_t valueStart = keyLine(text)->eqPos + 1;
            while (valueStart < text.size() && isBlank(text[valueStart])) ++valueStart;
            std::string replaced(text.substr(0, valueStart));
            replaced.append(value);
            emit(i, replaced);
        }
    } else if (firstHeader) {
        // After the last non-blank line of the section's first part.
        std::size_t insertAfter = *firstHeader;
        for (std::size_t i = *firstHeader + 1; i < lines.size(); ++i) {
            if (sectionName(lines[i].text)) break;
            if (!trim(lines[i].text).empty()) insertAfter = i;
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            emit(i, lines[i].text);
            if (i != insertAfter) continue;
            // Only the last line can lack a line end; the file keeps lacking
            // a final one in that case.
            bool last = lines[i].end.empty();
            if (last) out.append(eol);
            out.append(entry);
            if (!last) out.append(eol);
        }
    } else {
        for (std::size_t i = 0; i < lines.size(); ++i) emit(i, lines[i].text);
        if (!lines.empty()) {
            if (lines.back().end.empty()) out.append(eol);
            if (!trim(lines.back().text).empty()) out.append(eol);
        }
        out += '[';
        out.append(section);
        out += ']';
        out.append(eol);
        out.append(entry);
        out.append(eol);
    }

    if (out == data) return 1;
    if (encoding != Encoding::Utf8) out = utf8ToUtf16(out, encoding);
    if (writeFileAtomically(file, out)) return 1;
    HLC_ERROR("%s: [%.*s] %.*s not written: %s", file.c_str(), static_cast<int>(section.size()),
              section.data(), static_cast<int>(key.size()), key.data(),
              errno == EACCES ? "the file is read-only" : std::strerror(errno));
    return 0;
}

bool writeFileAtomically(const std::string& path, std::string_view data) {
    if (path.empty()) return false;
    // Replace the file a symbolic link points at, not the link itself.
    std::string target = path;
    struct stat st {};
    bool exists = false;
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            char* real = ::realpath(path.c_str(), nullptr);
            if (real != nullptr) {
                target = real;
                std::free(real);
            }
        }
        exists = ::stat(target.c_str(), &st) == 0;
    }
    if (exists && S_ISDIR(st.st_mode)) return false;
    // A file the user made read-only is not replaced behind their back (the
    // rename would only need the folder to be writable). Root passes access()
    // whatever the mode, hence the look at the write bits as well.
    if (exists && (::access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)) {
        errno = EACCES;
        return false;
    }
    mode_t mode = exists ? (st.st_mode & 07777) : 0644;

    std::size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (dir != ".") dir.pop_back();
    if (dir.empty()) dir = "/";
    std::string tmp = (dir == "/" ? "" : dir) + "/." + base + ".tmp.XXXXXX";

    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable; failure here does not undo the write.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace hlc::platform
