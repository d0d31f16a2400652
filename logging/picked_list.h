#pragma once
// The picked list: the files chosen in the multi-file dialog (or named by a
// run), which the graph windows, the spectrum arithmetic and the irradiance
// map work on.
//
// Threading rule: every member is safe from any thread (the dialog sets it on
// the main thread, a run's thread sets it when it ends, readers take a copy).
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hlc::logging {

class PickedList {
public:
    // A copy of the names, in order.
    std::vector<std::string> names() const {
        std::lock_guard<std::mutex> g(mutex_);
        return names_;
    }
    std::size_t size() const {
        std::lock_guard<std::mutex> g(mutex_);
        return names_.size();
    }
    bool empty() const { return size() == 0; }
    void set(std::vector<std::string> names) {
        std::lock_guard<std::mutex> g(mutex_);
        names_ = std::move(names);
    }
    // False, changing nothing, for an index past the list.
    bool replace(std::size_t index, std::string name) {
        std::lock_guard<std::mutex> g(mutex_);
        if (index >= names_.size()) return false;
        names_[index] = std::move(name);
        return true;
    }
    void clear() { set({}); }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
};

}  // namespace hlc::logging
