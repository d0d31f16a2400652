/*
 * Opens a terminal device in raw, non-blocking mode and wraps it in a SerialDevice that owns the
 * descriptor, a flock, the kernel's exclusive mode and an eventfd used for wake-ups. open() checks
 * the line settings before it touches the device, then opens, locks, configures and adds the wake
 * descriptor, returning null with a reason at the first failure. The reader keeps a byte buffer
 * that fill() appends to and consume() drains; readTerm() and waitInput() wait through
 * pollInput(), which watches the device and the eventfd together, so requestStop() or wake() from
 * another thread ends a wait at once. write(), fill() and inQLen() set gone_ when the device
 * fails, and later waits and reads honour it.
 */
#include "link/serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace hlc::link {
namespace {

using Clock = std::chrono::steady_clock;

// Maps a numeric rate to its termios constant; any rate not listed gives 0, which open() rejects:
// 19200 gives B19200, 14400 gives 0.
speed_t speedOf(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        default:
            return 0;
    }
}

// Truncates to whole milliseconds and clamps at 0, so callers treat 0 as "time is up" and can hand
// the value straight to poll(); 0.9 ms left already counts as 0.
int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// EAGAIN/EWOULDBLOCK mean an empty queue and EINTR an interrupted call; fill() treats those as
// "nothing yet", and everything else as a dead device.
bool fatalErrno(int e) {
    return e != EAGAIN && e != EWOULDBLOCK && e != EINTR;
}

// Why open() failed, in the words an operator can act on.
std::string openFailure(int e) {
    switch (e) {
        case EACCES:
        case EPERM:
            return "permission denied (the user is not in the group that owns the port, "
                   "usually dialout)";
        case EBUSY:
            return "in use by another program";
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "no such device";
        default:
            // Any other errno falls back to the C library's own message.
            return std::strerror(e);
    }
}

}  // namespace

// The fail lambda writes "<path>: <why>" into *error when given and returns null; since dev is a
// unique_ptr, every early return after it is built destroys it, and the destructor closes whatever
// descriptors were already set.
std::unique_ptr<SerialDevice> SerialDevice::open(const std::string& path, int baud, int parity,
                                                 int dataBits, int stopBits, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<SerialDevice> {
        if (error) *error = path + ": " + why;
        return nullptr;
    };
    const speed_t speed = speedOf(baud);
    if (speed == 0) return fail("unsupported baud rate");
    // The 5..8 range is what keeps sizes[dataBits - 5] below a valid index.
    if (dataBits < 5 || dataBits > 8) return fail("unsupported data bits");
    if (stopBits != 1 && stopBits != 2) return fail("unsupported stop bits");
    if (parity < kParityNone || parity > kParityEven) return fail("unsupported parity");

    std::unique_ptr<SerialDevice> dev(new SerialDevice);
    dev->path_ = path;
    // O_NONBLOCK keeps the open from waiting on the modem lines and makes later reads and writes
    // report EAGAIN instead of blocking; O_NOCTTY keeps the port from becoming the process's
    // controlling terminal.
    dev->fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (dev->fd_ < 0) return fail(openFailure(errno));
    if (!::isatty(dev->fd_)) return fail("not a serial device");
    // A port belongs to one program at a time, as on the system the program
    // came from; a second instance gets "in use" instead of half the replies.
    // flock keeps out programs that lock as well; TIOCEXCL makes the kernel
    // refuse any further open of the terminal (except to root), whoever asks.
    if (::flock(dev->fd_, LOCK_EX | LOCK_NB) != 0) return fail("in use by another program");
    if (::ioctl(dev->fd_, TIOCEXCL) != 0) return fail(std::strerror(errno));
    // Set only after TIOCEXCL succeeded, so the destructor clears exclusive mode only when this
    // object set it.
    dev->exclusive_ = true;

    termios t{};
    if (::tcgetattr(dev->fd_, &t) != 0) return fail(std::strerror(errno));
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    // Every framing and hardware-flow bit is cleared before the chosen ones are set, so nothing
    // left by an earlier user of the port survives.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // CLOCAL ignores the modem control lines and CREAD enables the receiver; dataBits 7 picks
    // sizes[2], CS7.
    t.c_cflag |= sizes[dataBits - 5] | CLOCAL | CREAD;
    // Even parity is PARENB alone; odd adds PARODD.
    if (parity != kParityNone) t.c_cflag |= PARENB | (parity == kParityOdd ? PARODD : 0);
    if (stopBits == 2) t.c_cflag |= CSTOPB;
    // Software flow control starts off; setXMode() can turn it on later.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With one byte as the minimum, a read of a hung-up line returns 0 and an
    // empty queue gives EAGAIN: the two can be told apart.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(dev->fd_, TCSANOW, &t) != 0) return fail(std::strerror(errno));

    // Created last; EFD_NONBLOCK keeps wake() and the drain in pollInput() from ever blocking.
    dev->wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (dev->wakeFd_ < 0) return fail(std::strerror(errno));
    return dev;
}

SerialDevice::~SerialDevice() {
    // The exclusive mode belongs to the terminal, not to our descriptor: a
    // pseudo-terminal whose other side stays open would otherwise refuse the
    // next open, ours included.
    if (fd_ >= 0 && exclusive_) ::ioctl(fd_, TIOCNXCL);
    if (fd_ >= 0) ::close(fd_);  // also drops the lock
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

// Rereads the current attributes and changes only the software flow bits, so the line settings
// from open() stay; on sets IXON and IXOFF but not IXANY, off clears all three.
int SerialDevice::setXMode(int on) {
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return -1;
    if (on)
        t.c_iflag |= IXON | IXOFF;
    else
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    return ::tcsetattr(fd_, TCSANOW, &t) == 0 ? 0 : -1;
}

// Drops bytes already read but not delivered as well as the kernel's input queue, and zeroes the
// count other threads read through inQLen().
int SerialDevice::flushInQ() {
    pendingHead_ = 0;
    pendingLen_ = 0;
    pendingCount_.store(0);
    return ::tcflush(fd_, TCIFLUSH) == 0 ? 0 : -1;
}

int SerialDevice::flushOutQ() {
    return ::tcflush(fd_, TCOFLUSH) == 0 ? 0 : -1;
}

// Partial writes advance total, EINTR retries, and EAGAIN waits for room for the time left on one
// shared deadline. Writing 100 bytes where 60 go out and the queue then stays full past
// kWriteTimeoutMs returns 60.
int SerialDevice::write(const char* data, int length) {
    if (length <= 0) return 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    int total = 0;
    while (total < length && !gone_.load()) {
        ssize_t n = ::write(fd_, data + total, static_cast<std::size_t>(length - total));
        if (n > 0) {
            total += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int left = remainingMs(deadline);
            if (left == 0) break;
            // The poll result is not checked: the next write either succeeds or gets EAGAIN again,
            // and the deadline ends the loop.
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, left);
            continue;
        }
        if (n < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)) gone_.store(true);
        // An error before any byte went out gives -1 even when the device is not marked gone.
        if (total == 0) return -1;
        break;
    }
    // A timeout with nothing written gives 0, unless the device is gone, which gives -1.
    return total > 0 ? total : (gone_.load() ? -1 : total);
}

// Moves undelivered bytes to the front first, so the single read gets all the free space: head 40
// and length 100 move 60 bytes down, leaving room for 65476.
bool SerialDevice::fill() {
    if (pendingHead_ > 0) {
        std::memmove(pending_, pending_ + pendingHead_,
                     static_cast<std::size_t>(pendingLen_ - pendingHead_));
        pendingLen_ -= pendingHead_;
        pendingHead_ = 0;
    }
    // A full buffer reads nothing and still reports the device present; the bytes wait in the
    // kernel until the reader consumes some.
    if (pendingLen_ >= kPendingSize) return true;
    ssize_t n =
        ::read(fd_, pending_ + pendingLen_, static_cast<std::size_t>(kPendingSize - pendingLen_));
    if (n > 0) {
        pendingLen_ += static_cast<int>(n);
        // After compaction the head is 0, so pendingLen_ is the undelivered count.
        pendingCount_.store(pendingLen_);
        return true;
    }
    // With VMIN 1, a return of 0 means hang-up; EAGAIN or EINTR fall through and report the device
    // present with nothing added.
    if (n == 0 || fatalErrno(errno)) {
        gone_.store(true);
        return false;
    }
    return true;
}

// n must not exceed pendingBytes(); when everything is taken both indices go back to 0, so the
// next fill() moves nothing.
void SerialDevice::consume(int n) {
    pendingHead_ += n;
    if (pendingHead_ == pendingLen_) pendingHead_ = pendingLen_ = 0;
    pendingCount_.store(pendingLen_ - pendingHead_);
}

// Reading the 8-byte counter resets the eventfd to 0, so any number of wake() calls before the
// drain end only one wait. Returns poll's result, negative on errors such as EINTR.
int SerialDevice::pollInput(pollfd (&p)[2], int ms) {
    p[0] = {fd_, POLLIN, 0};
    p[1] = {wakeFd_, POLLIN, 0};
    const int r = ::poll(p, 2, ms);
    if (r > 0 && (p[1].revents & POLLIN)) {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
    }
    return r;
}

// Scans only the first max buffered bytes; on a hit it copies the bytes before the terminator and
// consumes the terminator too. With max 10, terminator '\r' and "OK\r" buffered, it returns 2 and
// removes 3 bytes.
int SerialDevice::readTerm(char* buffer, int max, int terminator, int timeoutMs) {
    if (max <= 0) return 0;
    // The clock is read only when the line is not there yet: a flood of
    // whole lines costs no clock reads.
    Clock::time_point deadline{};
    bool timed = false;
    for (;;) {
        const char* head = pending_ + pendingHead_;
        const int waiting = pendingLen_ - pendingHead_;
        const int scan = waiting < max ? waiting : max;
        const void* hit = std::memchr(head, terminator, static_cast<std::size_t>(scan));
        if (hit != nullptr) {
            const int n = static_cast<int>(static_cast<const char*>(hit) - head);
            std::memcpy(buffer, head, static_cast<std::size_t>(n));
            consume(n + 1);
            return n;
        }
        if (waiting >= max) {
            std::memcpy(buffer, head, static_cast<std::size_t>(max));
            consume(max);
            return max;
        }
        if (!timed) {
            // Fixed at the first wait and reused on later passes, so all waits together last at
            // most timeoutMs.
            deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
            timed = true;
        }
        const int left = remainingMs(deadline);
        if (left == 0 || stop_.load() || gone_.load()) {
            // No terminator in time: the line is delivered with what arrived.
            std::memcpy(buffer, head, static_cast<std::size_t>(waiting));
            consume(waiting);
            return waiting;
        }
        pollfd p[2];
        // A failed poll, such as one interrupted by a signal, just loops; the deadline check still
        // bounds the wait.
        if (pollInput(p, left) < 0) continue;
        // Hang-up and error events go to fill() too, which then sets gone_ and ends the loop on
        // the next pass; a wake-up alone returns to the top and waits again.
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) fill();
    }
}

// Adds the kernel's unread count to the bytes already buffered; pendingCount_ is read instead of
// the indices because this may run off the reader thread. A failing FIONREAD marks the device
// gone.
int SerialDevice::inQLen() {
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) {
        gone_.store(true);
        return -1;
    }
    return n + pendingCount_.load();
}

// Counts bytes in the kernel's output queue; a failure gives -1 without marking the device gone.
int SerialDevice::outQLen() {
    int n = 0;
    if (::ioctl(fd_, TIOCOUTQ, &n) != 0) return -1;
    return n;
}

// Stop is checked before gone and before buffered data, and buffered data is reported without a
// system call. Stop is checked again after the poll because requestStop() is what usually ends it;
// a wake-up, a timeout, a poll error or a readiness report that fill() turns into no bytes all
// give Idle.
SerialDevice::Wait SerialDevice::waitInput(int ms) {
    if (stop_.load()) return Wait::Stopped;
    if (gone_.load()) return Wait::Gone;
    if (pendingBytes() > 0) return Wait::Data;
    pollfd p[2];
    int r = pollInput(p, ms < 0 ? -1 : ms);
    if (stop_.load()) return Wait::Stopped;
    if (r <= 0) return Wait::Idle;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
        if (!fill()) return Wait::Gone;
        return pendingBytes() > 0 ? Wait::Data : Wait::Idle;
    }
    return Wait::Idle;
}

void SerialDevice::requestStop() {
    // The flag is stored before the wake so the woken reader sees it.
    stop_.store(true);
    wake();
}

void SerialDevice::wake() {
    const std::uint64_t one = 1;
    // The result is ignored; with EFD_NONBLOCK a counter that would overflow fails instead of
    // blocking.
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

}  // namespace hlc::link
