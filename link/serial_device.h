#pragma once
// One open serial device over POSIX termios: the serial library the channel
// builds on. Opening sets the line (baud, parity, data and stop bits), raw
// mode and no handshake; the rest are the queue and transfer operations the
// channel needs: software handshake on or off, queue flushes and lengths,
// writes, and reads up to a terminator.
//
// Threading rule: one reader thread calls waitInput() and readTerm(); any
// thread may write, ask the queue lengths and call requestStop(). flushInQ()
// belongs to the time before reading starts (it drops the reader's bytes).
// The device is closed when the object goes away.
#include <poll.h>

#include <atomic>
#include <memory>
#include <string>

namespace hlc::link {

inline constexpr int kParityNone = 0;
inline constexpr int kParityOdd = 1;
inline constexpr int kParityEven = 2;

class SerialDevice {
public:
    // Null, with the reason in *error ("<path>: <why>"), when the path cannot
    // be opened as a terminal with those settings or another process holds
    // it. An open device is locked with flock and put in exclusive mode
    // (TIOCEXCL): other programs cannot open it until it is closed.
    static std::unique_ptr<SerialDevice> open(const std::string& path, int baud, int parity,
                                              int dataBits, int stopBits, std::string* error);
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // XON/XOFF on (1) or off (0). Returns 0, or a negative value.
    int setXMode(int on);
    int flushInQ();
    int flushOutQ();

    // Writes all bytes, waiting while the output queue is full (at most
    // kWriteTimeoutMs in all). Returns the bytes written, or a negative value
    // when nothing could be written.
    int write(const char* data, int length);

    // Reads up to `max` bytes, stopping after `terminator`, which is consumed
    // and not stored. Waits at most `timeoutMs` for the terminator; then, or
    // when the device is gone or stopped, it returns what has arrived (maybe
    // 0 bytes).
    int readTerm(char* buffer, int max, int terminator, int timeoutMs);

    // Bytes waiting to be read, or -1 when the device is gone.
    int inQLen();
    // Bytes waiting to be sent, or -1.
    int outQLen();

    enum class Wait { Data, Idle, Stopped, Gone };
    // Waits at most `ms` for input. Data: bytes are waiting; Idle: the time
    // ran out; Stopped: requestStop() was called; Gone: the device hung up or
    // vanished (a pseudo-terminal's other end closed, a USB adapter pulled).
    // A negative `ms` waits without a time limit.
    Wait waitInput(int ms);

    // Wakes a waiting reader for good; waits and reads return at once.
    void requestStop();
    // Wakes a reader blocked in waitInput() once (it returns Idle), so it can
    // look at what changed around it; a read in progress goes on.
    void wake();
    // Bytes read from the device and not yet delivered (reader thread only).
    int pendingBytes() const { return pendingLen_ - pendingHead_; }
    bool stopRequested() const { return stop_.load(); }
    bool gone() const { return gone_.load(); }
    const std::string& path() const { return path_; }

private:
    SerialDevice() = default;
    // Reads what the device holds into the pending buffer, in one call. False
    // when the device is gone.
    bool fill();
    void consume(int n);
    // Polls the device and the wake-up descriptor; a wake-up is taken.
    int pollInput(pollfd (&p)[2], int ms);

    // Room for what a fast controller sends between two reader turns.
    static constexpr int kPendingSize = 65536;
    int fd_ = -1;
    int wakeFd_ = -1;
    bool exclusive_ = false;  // TIOCEXCL taken, given back at close
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> gone_{false};
    // Bytes read from the device but not yet delivered (reader thread only);
    // the count is also read by inQLen() on other threads.
    // Undelivered bytes lie in [pendingHead_, pendingLen_): delivering a line
    // moves the head only, the rest moves down once per fill.
    char pending_[kPendingSize];
    int pendingHead_ = 0;
    int pendingLen_ = 0;
    std::atomic<int> pendingCount_{0};
};

inline constexpr int kWriteTimeoutMs = 2000;

}  // namespace hlc::link
