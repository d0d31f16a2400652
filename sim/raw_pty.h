#pragma once
// A raw pseudo-terminal whose far side a program opens as its serial port;
// a test or a benchmark plays the device on the near side.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace hlc::sim {

// A pseudo-terminal: the program opens path(); the test plays the device on
// the master side.
class RawPty {
public:
    RawPty() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = name;
    }
    ~RawPty() { closeAll(); }
    RawPty(const RawPty&) = delete;
    RawPty& operator=(const RawPty&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& path() const { return path_; }
    void send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else {
                pollfd p{master_, POLLOUT, 0};
                ::poll(&p, 1, 100);
            }
        }
    }
    // Sends what the terminal takes within `timeoutMs`; false when it stayed
    // full (nobody reads the other side).
    bool trySend(const std::string& bytes, int timeoutMs) {
        std::size_t done = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (done < bytes.size()) {
            ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
        return true;
    }
    // Everything the program wrote until `count` bytes arrived or the time
    // ran out.
    std::string receive(std::size_t count, int timeoutMs = 5000) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buf[1024];
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Whatever arrives within `ms`.
    std::string receiveFor(int ms) { return receive(static_cast<std::size_t>(-1), ms); }
    // Pulls the device away: both of our ends close.
    void closeAll() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        master_ = slave_ = -1;
    }

    // The device's side, for a caller that writes on its own.
    int masterFd() const { return master_; }

private:
    int master_ = -1;
    int slave_ = -1;  // held so the terminal lives while the program has it closed
    std::string path_;
};

}  // namespace hlc::sim
