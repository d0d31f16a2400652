// The receive ring: records at the wrap, a full ring, the four faults and the
// dump they leave, reading in place, one writer and one consumer on two
// threads, and the room a consumer needs for the longest piece.
#include "link/cyclic_buf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/link/link_test_support.h"

namespace hlc::link::testing {
namespace {

class Ring : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        initRing(&ring, 0);
    }
    // Positions as if earlier records had come and gone.
    void place(int read, int write) {
        ring.readPos.store(read);
        ring.writePos.store(write);
    }
    int write(const std::string& s) {
        return CYCLIC_Write(&ring, s.data(), static_cast<int>(s.size()));
    }
    std::string read(int size = kReplyLineBufferSize, int* result = nullptr) {
        std::vector<char> buf(static_cast<std::size_t>(size) + 1, '#');
        int n = CYCLIC_Read(&ring, buf.data(), size);
        if (result) *result = n;
        return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
    }
    CyclicBuffer ring;
};

TEST_F(Ring, RecordWrapsAtTheEndOfTheArray) {
    place(100, 3995);
    EXPECT_EQ(write("ABCDEFGHIJ"), 3995);
    EXPECT_EQ(ring.data[3995], 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ring.data) + 3996, 4), "ABCD");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ring.data), 6), "EFGHIJ");
    EXPECT_EQ(ring.writePos.load(), 6);
    ring.readPos.store(3995);  // the consumer has come this far
    EXPECT_EQ(read(), "ABCDEFGHIJ");
    EXPECT_EQ(ring.readPos.load(), 6);
    int n = -1;
    read(kReplyLineBufferSize, &n);
    EXPECT_EQ(n, 0);  // empty again
}

TEST_F(Ring, WriteThatWouldReachUnreadDataIsRefusedAndChangesNothing) {
    struct Case {
        int read, write, length;
        bool fits;
    } cases[] = {
        {6, 3995, 10, false},  // the wrapped rest would end on the read position
        {7, 3995, 10, true},
        {0, 3989, 10, false},  // ends exactly at 4000 with the reader at 0: full would look empty
        {1, 3989, 10, true},
        {50, 30, 19, false},  // would end on the read position
        {50, 30, 18, true},
        {3000, 3000, 254, true},  // empty ring
    };
    for (const auto& c : cases) {
        initRing(&ring, 0);
        place(c.read, c.write);
        std::string line(static_cast<std::size_t>(c.length), 'Q');
        int r = write(line);
        if (c.fits) {
            EXPECT_EQ(r, c.write) << c.read << "/" << c.write;
        } else {
            EXPECT_EQ(r, -1) << c.read << "/" << c.write;
            EXPECT_EQ(ring.writePos.load(), c.write);
            EXPECT_EQ(ring.data[c.write], 0);  // not even the length byte
        }
    }
}

TEST_F(Ring, FullRingKeepsEveryStoredLineInOrder) {
    int stored = 0;
    for (;; ++stored) {
        std::string line = "L" + std::to_string(stored) + std::string(20, 'x');
        if (write(line) < 0) break;
    }
    EXPECT_GT(stored, 100);
    for (int i = 0; i < stored; ++i)
        ASSERT_EQ(read(), "L" + std::to_string(i) + std::string(20, 'x')) << i;
    int n = -1;
    read(kReplyLineBufferSize, &n);
    EXPECT_EQ(n, 0);
    // Room again, across the wrap.
    for (int i = 0; i < stored; ++i) ASSERT_GE(write("Again" + std::to_string(i)), 0) << i;
    EXPECT_EQ(read(), "Again0");
}

TEST_F(Ring, TooSmallDestinationLeavesTheLineWaiting) {
    write("Vabcdefg");
    int n = 0;
    read(5, &n);
    EXPECT_EQ(n, -8);
    EXPECT_EQ(CYCLIC_Read(&ring, nullptr, 100), -8);  // no destination at all
    EXPECT_EQ(read(), "Vabcdefg");
}

TEST_F(Ring, EachFaultDropsEverythingUnread) {
    struct Case {
        const char* what;
        int kind;
        std::function<void(CyclicBuffer&)> prepare;
        int size;
    } cases[] = {
        {"line as long as the destination", kFaultTooLong,
         [](CyclicBuffer& r) {
             CYCLIC_Write(&r, std::string(20, 'A').c_str(), 20);
             CYCLIC_Write(&r, "Behind", 6);
         },
         20},
        {"wrapped line as long as the destination", kFaultTooLong,
         [](CyclicBuffer& r) {
             r.readPos.store(3995);
             r.writePos.store(3995);
             CYCLIC_Write(&r, "ABCDEFGHIJ", 10);
         },
         10},
        {"wrapped record with the writer inside its first part", kFaultWrapFirst,
         [](CyclicBuffer& r) {
             r.data[3995] = 10;
             r.readPos.store(3995);
             r.writePos.store(3998);
         },
         100},
        {"wrapped record whose rest runs past the writer", kFaultWrapRest,
         [](CyclicBuffer& r) {
             r.data[3995] = 10;
             std::memcpy(r.data + 3996, "ABCD", 4);
             r.readPos.store(3995);
             r.writePos.store(2);
         },
         100},
        {"line beginning with a digit", kFaultNotALetter,
         [](CyclicBuffer& r) {
             CYCLIC_Write(&r, "1abc", 4);
             CYCLIC_Write(&r, "Good", 4);
         },
         100},
        {"line beginning with a line feed", kFaultNotALetter,
         [](CyclicBuffer& r) {
             CYCLIC_Write(&r, "\nV:1", 4);
             CYCLIC_Write(&r, "Good", 4);
         },
         100},
        {"empty line", kFaultNotALetter, [](CyclicBuffer& r) { CYCLIC_Write(&r, "", 0); }, 100},
    };
    for (const auto& c : cases) {
        initRing(&ring, 1);
        ring.dumpFileName = dir.file("dump.csv");
        std::remove(ring.dumpFileName.c_str());
        hooks.read([](HookLog& l) { l.errors.clear(); });
        c.prepare(ring);
        const int readBefore = ring.readPos.load() % kRingSize;
        const int writeBefore = ring.writePos.load();
        std::vector<char> buf(static_cast<std::size_t>(c.size) + 1, '#');
        EXPECT_EQ(CYCLIC_Read(&ring, buf.data(), c.size), 0) << c.what;
        EXPECT_EQ(buf[0], '\0') << c.what;
        EXPECT_EQ(ring.readPos.load(), ring.writePos.load()) << c.what;
        char expected[80];
        std::snprintf(expected, sizeof expected, "500,%d-Read=%d;Write=%d\r\n", c.kind, readBefore,
                      writeBefore);
        std::string dump = platform::testing::readFile(ring.dumpFileName);
        EXPECT_NE(dump.find(std::string(expected) + "\r\n"), std::string::npos) << c.what << dump;
        auto errors = hooks.read([](HookLog& l) { return l.errors; });
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_EQ(errors[0], expected) << c.what;
    }
}

TEST_F(Ring, FaultDumpFileIsNamedOnceAndAppended) {
    FakeClock::install(1700000000.25);
    initRing(&ring, 1);
    write("9bad");
    read();
    const std::string name = dir.path() + "/data/1700000000.250000.csv";
    EXPECT_EQ(ring.dumpFileName, name);
    FakeClock::advance(5);
    write("9worse");
    read();
    EXPECT_EQ(ring.dumpFileName, name);  // one file for the run
    std::string dump = platform::testing::readFile(name);
    std::size_t first = dump.find("*****Begin Run****");
    ASSERT_NE(first, std::string::npos) << dump;
    EXPECT_NE(dump.find("*****Begin Run****", first + 1), std::string::npos) << dump;
    // The stamp line, the fault, then the ring's bytes as text.
    EXPECT_NE(dump.find(",*****Begin Run****\r\n500,3-Read=0;Write=5\r\n\r\n\x04"
                        "9bad\r\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("500,3-Read=5;Write=12"), std::string::npos) << dump;
}

// With the dump switch off (the default configuration) a fault still reaches
// the error list; only the dump file is left out (issue 13, fault 5).
TEST_F(Ring, FaultWithTheDumpSwitchOffIsReportedWithoutADump) {
    write("1abc");
    write("Good");
    int n = -1;
    read(kReplyLineBufferSize, &n);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(ring.dumpFileName.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/data"));
    const auto errors = hooks.read([](HookLog& l) { return l.errors; });
    EXPECT_EQ(errors, std::vector<std::string>{"500,3-Read=0;Write=10\r\n"});
    read(kReplyLineBufferSize, &n);
    EXPECT_EQ(n, 0);  // "Good" went with it
}

// What was stored before a port opened is skipped by the consumer's next
// read; what comes after is read; and the skipped room is free for the
// writer at once (issue 13, fault 4).
TEST_F(Ring, DiscardedLinesAreSkippedAndTheirRoomIsFree) {
    write("Hold1");
    write("Hold2");
    discardUnread(&ring);
    write("Hnew");
    EXPECT_EQ(read(), "Hnew");
    EXPECT_EQ(read(), "");

    // A ring filled to the brim takes more once its lines are discarded,
    // before the consumer has read anything.
    const std::string line(200, 'F');
    while (CYCLIC_Write(&ring, line.c_str(), static_cast<int>(line.size())) >= 0) {
    }
    discardUnread(&ring);
    EXPECT_GE(CYCLIC_Write(&ring, "Hafter", 6), 0);
    EXPECT_EQ(read(), "Hafter");
    EXPECT_EQ(read(), "");
}

TEST_F(Ring, DumpSwitchComesFromTheConfiguration) {
    struct Case {
        const char* value;
        int expected;
    } cases[] = {{nullptr, 0}, {"0", 0}, {"1", 1}, {"7", 7}, {"x", 0}};
    for (const auto& c : cases) {
        std::remove(common::configFilePath().c_str());
        if (c.value) setConfig("DEBUG", "WRITE_CYCLE", c.value);
        CYCLICK_BUF_INIT_POINTERS();
        EXPECT_EQ(BufWork.dumpSwitch, c.expected) << (c.value ? c.value : "absent");
        EXPECT_EQ(BufWork.Read, &CYCLIC_Read);
        EXPECT_EQ(BufWork.Write, &CYCLIC_Write);
    }
}

TEST_F(Ring, LongestPieceNeedsTheConsumersRoom) {
    const std::string longest = "H" + std::string(kLongestPiece - 1, 'x');
    // With a destination of exactly 254 bytes the line is a fault and the
    // line behind it is lost.
    write(longest);
    write("Next");
    int n = -1;
    read(kLongestPiece, &n);
    EXPECT_EQ(n, 0);
    read(kReplyLineBufferSize, &n);
    EXPECT_EQ(n, 0);
    // With the consumer's room both arrive.
    write(longest);
    write("Next");
    EXPECT_EQ(read(kReplyLineBufferSize), longest);
    EXPECT_EQ(read(kReplyLineBufferSize), "Next");
}

TEST_F(Ring, ReadInPlaceChecksTheLengthAndMovesNothing) {
    place(3990, 3990);
    write("First");                       // at 3990..3995
    const int at = write("WrappedLine");  // at 3996, wraps
    ASSERT_EQ(at, 3996);
    char buf[64];
    EXPECT_EQ(CYCLIC_ReadFixPlace(&ring, buf, at, 11), 11);
    EXPECT_STREQ(buf, "WrappedLine");
    EXPECT_EQ(CYCLIC_ReadFixPlace(&ring, buf, 3990, 5), 5);
    EXPECT_STREQ(buf, "First");
    EXPECT_EQ(CYCLIC_ReadFixPlace(&ring, buf, at, 10), -1);
    EXPECT_EQ(CYCLIC_ReadFixPlace(&ring, buf, -1, 5), -1);
    EXPECT_EQ(ring.readPos.load(), 3990);
    EXPECT_EQ(read(), "First");
    EXPECT_EQ(read(), "WrappedLine");
    // Position 4000 counts as 0.
    initRing(&ring, 0);
    write("Zero");
    EXPECT_EQ(CYCLIC_ReadFixPlace(&ring, buf, kRingSize, 4), 4);
    EXPECT_STREQ(buf, "Zero");
}

TEST_F(Ring, OnlyTheLowEightBitsOfTheLengthCount) {
    const std::string text = "Abcdefgh";
    EXPECT_EQ(CYCLIC_Write(&ring, text.c_str(), 256 + 4), 0);
    EXPECT_EQ(read(), "Abcd");
}

// One writer thread and one consumer thread, as the reader and the reply
// thread use it; the run under ThreadSanitizer checks the publication order.
TEST_F(Ring, WriterAndConsumerOnTwoThreadsLoseNothing) {
    constexpr int kLines = 50000;
    std::thread writer([&] {
        for (int i = 0; i < kLines; ++i) {
            std::string line =
                "R" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 200), 'x');
            while (write(line) < 0) std::this_thread::yield();
        }
    });
    int got = 0;
    char buf[kReplyLineBufferSize];
    while (got < kLines) {
        int n = CYCLIC_Read(&ring, buf, sizeof buf);
        if (n < 0) FAIL() << "line too long " << n;
        if (n == 0) {
            std::this_thread::yield();
            continue;
        }
        std::string expected =
            "R" + std::to_string(got) + std::string(static_cast<std::size_t>(got % 200), 'x');
        ASSERT_EQ(std::string(buf, static_cast<std::size_t>(n)), expected);
        ++got;
    }
    writer.join();
}

// The consumer's wait ends on the writer's line, on a jump past discarded
// lines, and on a stop it is woken for; its own time limit is far beyond the
// test's patience, so only the signal can end it.
TEST_F(Ring, WaitingConsumerWakesOnEveryReason) {
    struct Case {
        const char* name;
        bool unread;  // what the wait answers
    };
    const Case cases[] = {{"line", true}, {"discarded", true}, {"stop", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        initRing(&ring, 0);
        const std::string name = c.name;
        if (name == "discarded") {
            write("Hold");
            EXPECT_EQ(read(), "Hold");
        }
        std::atomic<int> stop{0};
        auto waited =
            std::async(std::launch::async, [&] { return waitForUnread(&ring, 600000, &stop); });
        ASSERT_TRUE(waitUntil([&] { return ring.waiting.load() == 1; }));
        if (name == "line") write("Hnew");
        if (name == "discarded") {
            discardUnread(&ring);
            wakeConsumer(&ring);
        }
        if (name == "stop") {
            stop.store(1);
            wakeConsumer(&ring);
        }
        ASSERT_EQ(waited.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(waited.get(), c.unread);
        EXPECT_EQ(ring.waiting.load(), 0);
        if (name == "line") {
            EXPECT_EQ(read(), "Hnew");
        }
    }
}

// Something already unread: no wait at all; nothing and no signal: the time
// limit ends it.
TEST_F(Ring, WaitReturnsAtOnceForUnreadAndTimesOutOtherwise) {
    std::atomic<int> stop{0};
    EXPECT_FALSE(waitForUnread(&ring, 1, &stop));
    write("Hx");
    EXPECT_TRUE(waitForUnread(&ring, 600000, &stop));
    EXPECT_EQ(read(), "Hx");
    EXPECT_FALSE(waitForUnread(&ring, 1, nullptr));
}

// Many lines, each waited for: none is missed between the consumer's check
// and its sleep (a missed one would cost the whole time limit, and the test
// would not finish).
TEST_F(Ring, NoLineSlipsPastAWaitingConsumer) {
    constexpr int kLines = 2000;
    std::atomic<int> stop{0};
    std::thread writer([&] {
        for (int i = 0; i < kLines; ++i) {
            const std::string line = "H" + std::to_string(i);
            while (CYCLIC_Write(&ring, line.data(), static_cast<int>(line.size())) < 0)
                std::this_thread::yield();
            if (i % 7 == 0) std::this_thread::yield();
        }
    });
    auto consumed = std::async(std::launch::async, [&] {
        int next = 0;
        while (next < kLines) {
            if (!waitForUnread(&ring, 600000, &stop)) break;
            for (std::string got = read(); !got.empty(); got = read()) {
                if (got != "H" + std::to_string(next)) return next;
                ++next;
            }
        }
        return next;
    });
    const bool finished = consumed.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!finished) {
        stop.store(1);
        wakeConsumer(&ring);
    }
    writer.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(consumed.get(), kLines);
}

}  // namespace
}  // namespace hlc::link::testing
