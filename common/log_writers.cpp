#include "common/log_writers.h"

#include <fcntl.h>
#include <unistd.h>

#include "common/helpers.h"
#include "platform/user_files.h"

int LogFile_OpenWriteStringHandle(void*, const char* text, std::FILE* file, int mode) {
    if (file == nullptr) return 0;
    if (text == nullptr) text = "";
    switch (mode) {
        case hlc::common::kWriteStamped:
            // The stamp lives in this thread's MyItoABuf; it is used at once.
            std::fprintf(file, "%s,%s\r\n", GetCurrentDateTimeFormat(0), text);
            break;
        case hlc::common::kWritePlainLine:
            std::fprintf(file, "%s\r\n", text);
            break;
        default:
            std::fputs(text, file);
            break;
    }
    return 1;
}

int LogFile_OpenWriteStringCSV(void* object, const char* text, const char* fileName, int mode) {
    if (fileName == nullptr || *fileName == '\0') return 0;
    // Binary mode: the line ends are the writer's own "\r\n", never translated.
    // Only a regular file: a FIFO's open would wait for a reader for good.
    const int fd = hlc::platform::openRegularFile(
        fileName, O_WRONLY | O_CREAT | ((mode & hlc::common::kWriteReplace) ? O_TRUNC : O_APPEND),
        0644, nullptr, true);
    if (fd < 0) return 0;
    std::FILE* f = ::fdopen(fd, (mode & hlc::common::kWriteReplace) ? "wb" : "ab");
    if (f == nullptr) {
        ::close(fd);
        return 0;
    }
    // The replace bit only chooses how the file is opened; the rest of the
    // mode chooses the format.
    LogFile_OpenWriteStringHandle(object, text, f, mode & ~hlc::common::kWriteReplace);
    std::fclose(f);
    return 1;
}
