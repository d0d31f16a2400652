#pragma once
// The simulator's record of its traffic: every line it received (and the
// lines it answered with), each with the time since the record began, so tests
// can assert the exact traffic and its timing.
//
// Threading rule: every member is safe from any thread; the observer runs on
// the thread that added the entry, outside the record's lock.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace hlc::sim {

enum class Direction { Received, Sent };

struct TrafficEntry {
    double time = 0.0;  // seconds since the record began (steady clock)
    Direction direction = Direction::Received;
    std::string line;  // a received line without its "\n"; a sent line without its "\r"
};

class TrafficRecord {
public:
    // Oldest entries are dropped beyond this many (a long demo run).
    static constexpr std::size_t kMaxEntries = 200000;

    TrafficRecord();
    void add(Direction direction, std::string line);
    std::vector<TrafficEntry> entries() const;
    // The received lines in order.
    std::vector<std::string> received() const;
    std::size_t receivedCount() const;
    // Waits until `count` lines have been received in all; false on time-out.
    bool waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until a received line equals `line`; false on time-out.
    bool waitForLine(const std::string& line, std::chrono::milliseconds timeout) const;
    void clear();
    void setObserver(std::function<void(const TrafficEntry&)> observer);

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::chrono::steady_clock::time_point start_;
    std::deque<TrafficEntry> entries_;
    std::size_t receivedTotal_ = 0;
    std::function<void(const TrafficEntry&)> observer_;
};

}  // namespace hlc::sim
