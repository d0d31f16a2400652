/*
 * Opens files the user picks only when they are regular files (or, for writers that ask, character
 * devices), and reads them line by line within fixed limits. openRegularFile checks the type by
 * name, opens without waiting, checks the opened descriptor again and then makes it blocking.
 * LineReader::open uses it and refuses oversized files; next() scans the buffer for a newline and
 * calls fill(), which drops the handed-out prefix and appends one piece, until a line is found,
 * the line limit is passed or the file ends.
 */
#include "platform/user_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hlc::platform {
namespace {

constexpr std::size_t kReadPiece = 64u << 10;

}  // namespace

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        // A write that takes 0 bytes counts as failure, so the loop cannot spin forever on a
        // descriptor that accepts nothing.
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int openRegularFile(const std::string& path, int flags, mode_t mode, std::string* problem,
                    bool characterDevices) {
    auto fail = [problem](const char* why) {
        if (problem) *problem = why;
        return -1;
    };
    if (path.empty()) return fail("no file name");
    // Looked at first: opening a FIFO for writing fails or waits, depending on
    // the flags, before anything can be checked on the descriptor.
    const auto accepted = [characterDevices](mode_t m) {
        return S_ISREG(m) || (characterDevices && S_ISCHR(m));
    };
    struct stat st {};
    // When stat fails, for instance on a name that does not exist yet, open decides, so O_CREAT
    // can still create the file.
    if (::stat(path.c_str(), &st) == 0 && !accepted(st.st_mode)) return fail(kNotRegularFile);
    // O_NONBLOCK keeps the open from waiting for a FIFO's other end, and O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return fail(std::strerror(errno));
    // Checked again on what was opened: the name may have been replaced.
    if (::fstat(fd, &st) != 0 || !accepted(st.st_mode)) {
        ::close(fd);
        return fail(kNotRegularFile);
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

LineReader::~LineReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool LineReader::open(const std::string& path) {
    fd_ = openRegularFile(path, O_RDONLY, 0, &problem_);
    if (fd_ < 0) {
        // refused_ separates a wrong file type from a system error such as a missing file.
        refused_ = problem_ == kNotRegularFile;
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || static_cast<std::uint64_t>(st.st_size) > kMaxReadFileBytes) {
        problem_ = "larger than " + std::to_string(kMaxReadFileBytes >> 20) + " MiB";
        refused_ = true;
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    size_ = static_cast<std::size_t>(st.st_size);
    return true;
}

bool LineReader::fill() {
    if (fd_ < 0 || eof_) return false;
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kReadPiece);
    ssize_t n;
    do {
        n = ::read(fd_, buffer_.data() + had, kReadPiece);
    } while (n < 0 && errno == EINTR);
    if (n < 0) problem_ = std::strerror(errno);
    if (n > 0) read_ += static_cast<std::size_t>(n);
    buffer_.resize(had + static_cast<std::size_t>(n > 0 ? n : 0));
    // A read error ends the reading too; problem_ then tells it apart from a true end of file.
    if (n <= 0) eof_ = true;
    return n > 0;
}

bool LineReader::next(std::string_view& line, bool& ended) {
    std::size_t searched = start_;
    for (;;) {
        const char* base = buffer_.data();
        const void* nl = std::memchr(base + searched, '\n', buffer_.size() - searched);
        if (nl) {
            const std::size_t at = static_cast<const char*>(nl) - base;
            line = std::string_view(base + start_, at - start_);
            ended = true;
            start_ = at + 1;
            return true;
        }
        if (buffer_.size() - start_ > kMaxReadLineBytes) {
            problem_ = "a line longer than " + std::to_string(kMaxReadLineBytes >> 20) + " MiB";
            refused_ = true;
            return false;
        }
        // Only bytes appended by the next fill() are searched again; since fill() resets start_ to
        // 0, this count is also their first index.
        searched = buffer_.size() - start_;
        if (!fill()) break;
        // fill() moved the unread part to the front.
    }
    // A last line that lacks a newline is handed out once with ended false; after a read error
    // nothing more is handed out.
    if (!problem_.empty() || start_ >= buffer_.size()) return false;
    line = std::string_view(buffer_.data() + start_, buffer_.size() - start_);
    ended = false;
    start_ = buffer_.size();
    return true;
}

}  // namespace hlc::platform
