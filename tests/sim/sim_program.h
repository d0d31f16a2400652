/*
 * Gives the simulator tests two ways to reach hlc-sim. A Terminal opens a device path in raw,
 * non-blocking mode and polls it in 20 ms slices to send, to read with a timeout and to detect a
 * hang-up. spawnSim forks and execs the hlc-sim binary with its standard input and output wired to
 * pipes. readLine reads the child's output one byte at a time, waitExit reaps the child or kills
 * it after a deadline, and slurp reads a whole file. Every wait is bounded by a steady-clock
 * deadline, so a silent peer ends the wait instead of hanging the test.
 */
#pragma once
// The hlc-sim side of the simulator tests: the program's end of a terminal,
// and hlc-sim started as a process of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace hlc::sim {

// The program's side of the terminal.
class Terminal {
public:
    // O_NOCTTY keeps the test from taking this terminal as its controlling one, and O_NONBLOCK
    // makes reads return at once. cfmakeraw turns off echo and line editing, so bytes arrive as
    // sent. If open fails, fd_ stays negative, ok() reports false and the termios calls are
    // skipped.
    explicit Terminal(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) return;
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    ~Terminal() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // ASSERT_EQ works only in a void function. A short write fails the test rather than being
    // retried.
    void send(const std::string& s) {
        ASSERT_EQ(::write(fd_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    // Reads until `count` bytes came or the time ran out.
    std::string receive(std::size_t count, int timeoutMs = 5000) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Ends when count bytes are in, at the deadline, or when read returns 0 (end of file).
        // Each read takes up to 4096 bytes, so the result can exceed count; on timeout it can be
        // shorter. Failed reads simply loop again.
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
            if (n == 0) break;
        }
        return got;
    }
    // True when the other end hung up within the time.
    bool hungUp(int timeoutMs = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 20);
            // revents is checked even when poll timed out, where it is 0. Pending input is read
            // and thrown away, since only the hang-up matters here.
            if (p.revents & (POLLHUP | POLLERR)) return true;
            char buf[256];
            [[maybe_unused]] ssize_t n = ::read(fd_, buf, sizeof buf);
        }
        return false;
    }

private:
    int fd_ = -1;
};

// Holds the parent's ends of the two pipes. All fields stay -1 when spawnSim could not create the
// pipes.
struct Process {
    pid_t pid = -1;
    int in = -1;   // its standard input
    int out = -1;  // its standard output
};

// The child moves the pipe ends onto descriptors 0 and 1, closes the ends it does not use and
// execs HLC_BINARY_DIR/hlc-sim with args after argv[0]. If exec fails, it leaves with _exit(127).
// The parent closes the child's ends, so only the child holds them.
inline Process spawnSim(const std::vector<std::string>& args) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        std::vector<char*> argv;
        std::string exe = std::string(HLC_BINARY_DIR) + "/hlc-sim";
        argv.push_back(exe.data());
        // args is const, and execv needs mutable char*, so the strings are copied. The copy lives
        // until execv replaces the process.
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    return {pid, toChild[1], fromChild[0]};
}

// Reading one byte at a time leaves anything after the newline in the pipe. Returns the line
// without its '\n'. On timeout, end of file or a read error, it returns whatever it has, possibly
// a partial line.
inline std::string readLine(int fd, int timeoutMs = 10000) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char c;
        if (::read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return line;
}

// Exit status, or -1 when it did not end in time (it is then killed).
inline int waitExit(pid_t pid, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    // Polls every 10 ms without blocking. -2 means the child ended other than by exit, e.g. by a
    // signal. After the deadline it is killed and then reaped, so no zombie is left.
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// An unreadable or missing file yields an empty string, since the failed stream's buffer inserts
// nothing.
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace hlc::sim
