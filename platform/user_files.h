#pragma once
// Files the user picks in a dialog. A picked name may be anything the file
// system holds: a FIFO (whose open or read waits for a writer for good), a
// device, a folder, a sparse file of many gigabytes. These helpers open only
// regular files, without ever waiting on the open, and bound what a reader
// takes into memory.
//
// Threading rule: no shared state; any thread.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hlc::platform {

// Largest picked file a reader accepts. A spectrum point list is tens of
// kilobytes and a dense scan file tens of megabytes.
inline constexpr std::uint64_t kMaxReadFileBytes = 256ull << 20;
// Longest line a line reader hands out; a longer one ends the reading.
inline constexpr std::size_t kMaxReadLineBytes = 1u << 20;

// Opens `path` with `flags` (O_CREAT and a mode allowed) when it is, or
// becomes, a regular file. -1 with the reason in *problem otherwise: "not a
// regular file" for a FIFO, device or folder, else the system's reason.
// The returned descriptor blocks as usual. Writers may pass
// `characterDevices` to accept /dev/null and the like, whose writes never
// wait on another program.
int openRegularFile(const std::string& path, int flags, mode_t mode, std::string* problem,
                    bool characterDevices = false);
inline constexpr const char* kNotRegularFile = "not a regular file";

// Writes all of `data` to `fd`, again after an interrupted or short write.
// False on an error (errno says which) or a write that takes nothing.
bool writeAll(int fd, std::string_view data);

// Reads a regular file line by line in pieces, never the whole file at once.
// A file beyond kMaxReadFileBytes is refused when opened.
class LineReader {
public:
    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // False with the reason in problem() when the file cannot be read.
    bool open(const std::string& path);
    // The next line without its "\n"; `ended` tells whether a "\n" followed.
    // False at the end of the file, on a read error or on a line longer than
    // kMaxReadLineBytes (problem() then says which).
    bool next(std::string_view& line, bool& ended);
    const std::string& problem() const { return problem_; }
    // True when the file was refused (not a regular file, too large, a line
    // too long) rather than unreadable.
    bool refused() const { return refused_; }
    // The file's size when it was opened.
    std::size_t size() const { return size_; }
    // Bytes handed out as lines so far (for a reader's progress).
    std::size_t offset() const { return read_ - (buffer_.size() - start_); }

private:
    bool fill();
    int fd_ = -1;
    std::string buffer_;
    std::size_t start_ = 0;  // first byte of the buffer not handed out
    bool eof_ = false;
    std::size_t size_ = 0;
    std::size_t read_ = 0;  // bytes read from the file
    bool refused_ = false;
    std::string problem_;
};

}  // namespace hlc::platform
