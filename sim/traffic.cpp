/*
 * Keeps a bounded, time-stamped log of lines in both directions under one mutex. add appends an
 * entry and wakes waiters on the condition variable. The wait methods block on that variable until
 * their predicate holds or the timeout passes. The received total is kept apart from the log, so
 * it keeps counting after old entries are trimmed.
 */
#include "sim/traffic.h"

#include <algorithm>

namespace hlc::sim {

TrafficRecord::TrafficRecord() : start_(std::chrono::steady_clock::now()) {}

void TrafficRecord::add(Direction direction, std::string line) {
    TrafficEntry e;
    e.direction = direction;
    e.line = std::move(line);
    // The observer is copied under the lock and called after the lock is released, so it may call
    // back into the record without deadlocking on the non-recursive mutex.
    std::function<void(const TrafficEntry&)> observer;
    {
        std::lock_guard<std::mutex> g(mutex_);
        e.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // Trimming drops the oldest entry of either direction but leaves receivedTotal_ as it was.
        if (entries_.size() >= kMaxEntries) entries_.pop_front();
        entries_.push_back(e);
        if (direction == Direction::Received) ++receivedTotal_;
        observer = observer_;
    }
    changed_.notify_all();
    if (observer) observer(e);
}

std::vector<TrafficEntry> TrafficRecord::entries() const {
    std::lock_guard<std::mutex> g(mutex_);
    return {entries_.begin(), entries_.end()};
}

std::vector<std::string> TrafficRecord::received() const {
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<std::string> lines;
    for (const auto& e : entries_)
        if (e.direction == Direction::Received) lines.push_back(e.line);
    return lines;
}

std::size_t TrafficRecord::receivedCount() const {
    std::lock_guard<std::mutex> g(mutex_);
    return receivedTotal_;
}

bool TrafficRecord::waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked before waiting, so a count already reached returns true at once.
    return changed_.wait_for(lock, timeout, [&] { return receivedTotal_ >= count; });
}

bool TrafficRecord::waitForLine(const std::string& line, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        // Only retained entries are searched, so a line that was trimmed off or removed by clear
        // no longer matches.
        return std::any_of(entries_.begin(), entries_.end(), [&](const TrafficEntry& e) {
            return e.direction == Direction::Received && e.line == line;
        });
    });
}

void TrafficRecord::clear() {
    std::lock_guard<std::mutex> g(mutex_);
    // start_ is kept, so times after a clear still count from construction.
    entries_.clear();
    receivedTotal_ = 0;
}

void TrafficRecord::setObserver(std::function<void(const TrafficEntry&)> observer) {
    std::lock_guard<std::mutex> g(mutex_);
    observer_ = std::move(observer);
}

}  // namespace hlc::sim
