#pragma once
// PortWork: the program's only channel to the controller. It opens the port
// (57600 baud, 8N1, raw, no handshake), writes command lines (a line feed is
// appended to every text that lacks one), and runs one reader thread that
// cuts the incoming bytes into reply lines (ended by a carriage return, at
// most 254 bytes, bit 7 cleared) and stores them in the receive ring BufWork.
// StatusWrite is the reply wait: while a reply is outstanding a waiting
// write is held back by at most one 150 ms pause.
//
// Threading rule: PortWork_Init, PortWork_Close and the notification set-up
// belong to the main thread. PortWork_Write may be called from any thread;
// the write buffer and the device are guarded by their own mutexes, and
// WritePortCritical serialises whole writes while its in-use flag (the
// control engine's quick mode) is set. StatusWrite and nmVal are only touched
// between StatusWrite.lock() and release(). The reader thread is the ring's
// only writer; it ends when the port is closed or replaced, or when the device
// vanishes (then it reports the lost connection).
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace hlc::link {
class SerialDevice;

inline constexpr int kBaudRate = 57600;
inline constexpr int kDataBits = 8;
inline constexpr int kStopBits = 1;
// Wait modes of PortWork_Write.
inline constexpr int kWaitNone = 0;
inline constexpr int kWaitCountOnly = -2;
// The reply wait: one pause of 150 ms, a period older than 1 s restarts at
// once, and a period ends by itself after the 21st counted pass.
inline constexpr int kReplyWaitPauseMs = 150;
inline constexpr double kReplyPeriodSeconds = 1.0;
inline constexpr int kCountedPassLimit = 20;
// Closing looks at the input queue every 5 ms while the reader drains it.
inline constexpr int kIdlePollMs = 5;
// A line without its carriage return is delivered after this long.
inline constexpr int kReadTimeoutMs = 1000;
// Closing waits at most this long for the reader to drain the input: a
// controller that keeps talking cannot hold the close.
inline constexpr int kCloseDrainMs = 250;
inline constexpr int kWriteRetries = 3;
// Write buffer at creation: 15 bytes, 14 usable.
inline constexpr int kWriteBufferInitial = 15;
}  // namespace hlc::link

// Called on the main thread for each stored line during a scan, with
// (start position × 65536) + line length.
using PortNotifyFunction = int (*)(int dataWord);

struct PortWorking {
    // n of the open port "COM" n; -1 when closed (0 or less means closed).
    std::atomic<int> port{-1};
    // Working copy used to append the line feed (guarded by bufferMutex).
    char* writeBuffer = nullptr;
    int writeCapacity = 0;
    // Above 0 while line notifications are wanted.
    std::atomic<int> notifyEnable{0};
    std::atomic<PortNotifyFunction> notifyFunction{nullptr};
    // Operation slots, in this order.
    int (*Init)(PortWorking* channel, int port) = nullptr;
    int (*Write)(PortWorking* channel, const char* text, int waitMode) = nullptr;
    int (*Close)(PortWorking* channel) = nullptr;

    // The channel's own state, after the fields above.
    std::mutex bufferMutex;
    std::mutex deviceMutex;  // guards device
    std::shared_ptr<hlc::link::SerialDevice> device;
    int readerTask = 0;  // thread-pool id of the reader (main thread only)
    // Why the last PortWork_Init failed ("COM3: /dev/ttyUSB0: permission
    // denied ..."); empty after a success. Main thread only.
    std::string openError;
};

extern PortWorking PortWork;

// The reply wait's value.
struct StatusWriteValue {
    int busy = 0;         // 1 while a reply is outstanding
    double sentAt = 0.0;  // when the outstanding period began, in seconds
};

// A thread-safe variable that can be discarded: lock() gives null once it is
// gone.
class StatusWriteVariable {
public:
    StatusWriteValue* lock();
    void release();
    void create();
    void discard();
    // A line arrived: the outstanding period ends. Never waits: while a
    // waiting write pauses with the variable held, the end is noted and
    // applied when the variable is next released or taken, so the reader
    // goes on storing lines meanwhile.
    void lineArrived();

private:
    // Applies a noted line end; with the mutex held.
    void applyArrival();

    std::mutex mutex_;
    bool alive_ = false;
    StatusWriteValue value_;
    std::atomic<bool> arrivalPending_{false};
};

extern StatusWriteVariable StatusWrite;
// Passes counted while busy; only changed while StatusWrite is locked.
extern int nmVal;

// The port write lock; the control engine's quick-mode flag is its in-use
// flag. The lock itself lives for the whole run.
struct WritePortLock {
    std::mutex mutex;
    std::atomic<int> inUse{0};
};
extern WritePortLock WritePortCritical;

// Fills PortWork (port -1, no notification, the slots, a 15-byte write
// buffer) and creates StatusWrite. Start-up calls it once; a later call first
// closes what the earlier run left open.
void PortWork_INIT_POINTERS();
// 1 when the port is open and its reader started; 0 when opening failed (the
// port is then -1 and channel->openError says why). Whatever the receive ring
// still holds from before is discarded and the reply wait starts afresh: lines
// of the old port never reach the new one's consumer.
int PortWork_Init(PortWorking* channel, int port);
// The bytes written; a value of 0 or less when writing failed; 1 when the
// channel is closed (nothing written); -1 when the reply wait refused.
int PortWork_Write(PortWorking* channel, const char* text, int waitMode);
// Whether a port is open and its device still there (a pulled cable or a
// vanished controller makes it gone).
bool PortWork_IsOpen(PortWorking* channel);
// Returns 1.
int PortWork_Close(PortWorking* channel);
void PortWork_InitCallBackThread(PortWorking* channel, int enable, PortNotifyFunction function);
void PortWork_StopCallBackThread(PortWorking* channel);

// The reply wait: 1 lets a write go ahead, 0 when StatusWrite no longer exists.
int SetWaitCom(int waitMode);
// One last pass of the reply wait with mode 0, then StatusWrite is discarded.
void StatusWriteFinish();
// The reader thread's body; `channel` is the PortWorking.
int ThreadReadFromPort(void* channel);

namespace hlc::link {
// The write buffer's usable capacity (read under its lock).
int writeCapacity(PortWorking* channel);
// The port is open and both its input and output queues are empty.
bool portIdle(PortWorking* channel);
// How the write buffer grows (std::realloc unless replaced). Tests replace it
// to see a failed growth refuse the write; null restores std::realloc.
using WriteBufferRealloc = void* (*)(void* old, std::size_t size);
void setWriteBufferRealloc(WriteBufferRealloc grow);
// Sees each line as it goes to the device (text and length as given to the
// write, line end included when the caller gave one), so the control engine
// knows what its next answers reply to. Lines that get a line feed appended
// are seen in the order they go out, under the write buffer's lock: the
// observer must not block or write. Null: none.
using SentLineObserver = void (*)(const char* text, std::size_t length);
void setSentLineObserver(SentLineObserver observer);
}  // namespace hlc::link
