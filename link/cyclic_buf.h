#pragma once
// BufWork, the receive ring: carries the controller's reply lines from the
// serial reader thread to their consumer as length-prefixed records in a fixed
// 4000-byte array. Also the line test loop of the debug window.
//
// Threading rule: one writer (the serial reader thread) and one consumer (the
// engine's reply thread, or the main thread during a scan). No lock: the writer
// only moves the write position and the consumer only the read position. The
// write position is stored with release order after the record's bytes and
// read with acquire order, and the same for the read position the other way, so
// a record is never seen half written. CYCLIC_ReadFixPlace reads without moving
// anything; it trusts the record's length byte and nothing else.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace hlc::link {
inline constexpr int kRingSize = 4000;
// The serial reader's largest piece of a line.
inline constexpr int kLongestPiece = 254;
// Destination size a consumer needs so that a line of the largest piece is
// delivered: a record as long as the destination is a ring fault (the
// terminator would not fit), so a 254-byte destination would empty the ring on
// a 254-byte line. Consumers use this size.
inline constexpr int kReplyLineBufferSize = kLongestPiece + 1;
// Fault kinds of CYCLIC_Read.
inline constexpr int kFaultWrapFirst = 0;
inline constexpr int kFaultWrapRest = 1;
inline constexpr int kFaultTooLong = 2;
inline constexpr int kFaultNotALetter = 3;
}  // namespace hlc::link

struct CyclicBuffer {
    // Index of the next record's length byte; kRingSize means 0.
    std::atomic<std::int32_t> readPos{0};
    // Where the next record will start; kRingSize means 0.
    std::atomic<std::int32_t> writePos{0};
    // A record boundary the consumer jumps to on its next read, dropping what
    // lies before it; -1 for none. Set by the writer's side while no writer
    // runs (a port being opened), taken by the consumer: so the read position
    // keeps a single writer.
    std::atomic<std::int32_t> skipTo{-1};
    // Not 0: ring faults are also dumped to a file ("DEBUG"/"WRITE_CYCLE").
    int dumpSwitch = 0;
    // Empty until the first dumped fault; then kept for the rest of the run.
    std::string dumpFileName;
    unsigned char data[hlc::link::kRingSize] = {};
    // Operation slots, in this order.
    int (*Read)(CyclicBuffer* ring, char* destination, int size) = nullptr;
    int (*Write)(CyclicBuffer* ring, const char* text, int length) = nullptr;

    // Arrival signal: the consumer may sleep until the writer stores a line.
    // `waiting` is 1 while it sleeps and no line has woken it yet; the writer
    // takes the mutex only then.
    std::mutex arrivalMutex;
    std::condition_variable arrival;
    std::atomic<int> waiting{0};
};

extern CyclicBuffer BufWork;

// Both positions 0, no dump file, the slots filled, the dump switch read from
// the configuration file. Start-up calls it before the run-time exists.
void CYCLICK_BUF_INIT_POINTERS();

// Stores one line (only the low 8 bits of the length count). Returns the
// record's start position (0..3999), or -1 when it would reach unread data;
// nothing is visible to the consumer until the whole record is in place.
int CYCLIC_Write(CyclicBuffer* ring, const char* text, int length);

// Takes the next line into `destination` (terminated) and returns its length;
// 0 when the ring is empty or after a fault (everything unread is dropped and
// the fault reported); -L when the next line's length L exceeds `size` or the
// destination is null (nothing is consumed).
int CYCLIC_Read(CyclicBuffer* ring, char* destination, int size);

// Copies the record at `position` (kRingSize counts as 0) when its length byte
// is `length`, without consuming it; returns the length, or -1. The
// destination must hold length + 1 bytes.
int CYCLIC_ReadFixPlace(CyclicBuffer* ring, char* destination, int position, int length);

// Reports a fault of `kind`: the fault line goes to the error list and the
// diagnostic log whatever the dump switch; with the switch on, the fault and
// the ring's bytes are also appended to the dump file
// "<program folder>/data/<time>.csv".
void WriteBufProb(CyclicBuffer* ring, int kind);

// The line test loop's record: the first three fields of the debug window's
// record.
struct LineTestRecord {
    int mode = 0;
    int panel = 0;
    int control = 0;  // where the loop writes what it sent
};

void SetModeWork(LineTestRecord* record, int mode, int panel, int control);
// Sweeps "M:<value>" over 0, 20, ... 1020, 1000, ... 0 (103 lines) through the
// serial channel without waiting, writing each with its elapsed time to the
// record's control. Runs on the calling thread.
void RunLoop(LineTestRecord* record);

namespace hlc::link {
// Puts a ring into its start state with the given dump switch (tests use
// rings of their own).
void initRing(CyclicBuffer* ring, int dumpSwitch);
// Everything stored so far counts as read: the consumer's next read starts
// after it. Only while no writer runs (between a port's close and the next
// reader's start).
void discardUnread(CyclicBuffer* ring);
// True when the consumer's next read has something to take (a line, or a
// jump past discarded ones).
bool hasUnread(CyclicBuffer* ring);
// The consumer's wait: returns as soon as there is something unread, when
// `stop` is set (and wakeConsumer() called), or after `ms`. Returns
// hasUnread().
bool waitForUnread(CyclicBuffer* ring, int ms, const std::atomic<int>* stop);
// Wakes a consumer in waitForUnread() to look at its stop flag.
void wakeConsumer(CyclicBuffer* ring);
}  // namespace hlc::link
