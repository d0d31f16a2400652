#pragma once
// A front-end whose loop is the test: calls posted to the main thread wait in a
// queue until the test runs them, so a test decides when "later" is.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/frontend.h"

namespace hlc::test_support {

class PostQueue : public ui::FrontEnd {
public:
    int run() override { return 0; }
    void quit(int) override {}
    void post(std::function<void()> fn) override {
        std::lock_guard<std::mutex> g(mutex_);
        queue_.push_back(std::move(fn));
    }
    void message(const std::string&, const std::string&) override {}
    int confirm(const std::string&, const std::string&) override { return 0; }
    int prompt(const std::string&, const std::string&, int, std::string&) override { return 0; }
    int fileSelect(const ui::FileDialogRequest&, std::vector<std::string>&) override { return 0; }
    // Runs what was posted until now (calls posted by those wait for the next time).
    void runPosted() {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> g(mutex_);
            now.swap(queue_);
        }
        for (auto& fn : now) fn();
    }
    // Runs posted calls until `done` holds or the time is up.
    bool runFor(int ms, const std::function<bool()>& done) override {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            runPosted();
            if (done && done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
};

}  // namespace hlc::test_support
