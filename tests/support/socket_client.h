#pragma once
// A client of the control socket for tests: sends lines and reads answer
// lines with a bounded wait, so a program that stops answering fails the
// test instead of hanging it.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace hlc::test_support {

class SocketClient {
public:
    SocketClient() = default;
    explicit SocketClient(const std::string& path) { connect(path); }
    ~SocketClient() { close(); }
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    bool connect(const std::string& path) {
        close();
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close();
            return false;
        }
        return true;
    }
    bool connected() const { return fd_ >= 0; }

    bool send(const std::string& text) {
        std::size_t at = 0;
        while (at < text.size()) {
            const ssize_t n = ::send(fd_, text.data() + at, text.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool sendLine(const std::string& line) { return send(line + "\n"); }

    // The next line without its "\n"; nullopt at the end of the stream or
    // when nothing came within the time.
    std::optional<std::string> readLine(int timeoutMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0 || fd_ < 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                ended_ = true;
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Lines up to and including the first one that is "ok" or starts with
    // "error" (the last line of a command that has no answer line of its
    // own); empty when none came in time.
    std::vector<std::string> readAnswer(int timeoutMs = 10000) {
        std::vector<std::string> lines;
        while (auto line = readLine(timeoutMs)) {
            lines.push_back(*line);
            if (*line == "ok" || line->starts_with("error")) return lines;
        }
        return {};
    }
    // True when the server closed the connection within the time; the
    // lines before the end are skipped.
    bool closedByServer(int timeoutMs = 10000) {
        while (readLine(timeoutMs)) {
        }
        return ended_;
    }

    void shutdownWrite() { ::shutdown(fd_, SHUT_WR); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        buffer_.clear();
        ended_ = false;
    }

private:
    int fd_ = -1;
    bool ended_ = false;
    std::string buffer_;
};

}  // namespace hlc::test_support
