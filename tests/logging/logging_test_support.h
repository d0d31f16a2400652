/*
 * Gives the log module's tests a fixture that points the configuration folder at a fresh temporary
 * folder, installs a front-end whose file dialogs answer from a queue the test fills, and catches
 * warnings and errors through a log sink instead of stderr. TearDown undoes SetUp step by step: it
 * repeats the pointer reset, drops the sink, turns stderr back on, detaches the front-end, resets
 * the model and clears the configuration folder, so no state carries over to the next test. The
 * front-end and the sink each guard what they record with a mutex, because the code under test may
 * call them from another thread.
 */
#pragma once
// The log module's tests: a temporary folder that is also the configuration
// folder, a front-end that answers file dialogs as the test says and records
// what they asked, and the diagnostic messages of the test.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "common/config.h"
#include "logging/log_file.h"
#include "platform/frontend.h"
#include "platform/log.h"
#include "platform/threads.h"
#include "platform/ui.h"
#include "tests/platform/util_test_support.h"

namespace hlc::logging::testing {

using platform::testing::readFile;
using platform::testing::TempDir;
using platform::testing::writeFile;

class DialogFrontEnd : public ui::FrontEnd {
public:
    int run() override { return 0; }
    void quit(int) override {}
    // Runs the posted work at once on the calling thread, so work meant for the main loop is done
    // before the call that posted it returns.
    void post(std::function<void()> fn) override { fn(); }
    void message(const std::string& title, const std::string& text) override {
        std::lock_guard<std::mutex> g(mutex_);
        messages.push_back(title + ": " + text);
    }
    int confirm(const std::string&, const std::string&) override { return 0; }
    int prompt(const std::string&, const std::string&, int, std::string&) override { return 0; }
    // Records each request, then hands out the oldest queued answer. With the queue empty it
    // reports no file and leaves paths as they were; an empty queued answer also reports no file.
    int fileSelect(const ui::FileDialogRequest& request, std::vector<std::string>& paths) override {
        std::lock_guard<std::mutex> g(mutex_);
        requests.push_back(request);
        if (answers.empty()) return ui::VAL_NO_FILE_SELECTED;
        paths = answers.front();
        answers.pop_front();
        return paths.empty() ? ui::VAL_NO_FILE_SELECTED : ui::VAL_NEW_FILE_SELECTED;
    }
    // The next dialogs' answers, in order; an empty answer cancels.
    void answer(std::vector<std::string> paths) {
        std::lock_guard<std::mutex> g(mutex_);
        answers.push_back(std::move(paths));
    }

    std::mutex mutex_;
    std::deque<std::vector<std::string>> answers;
    std::vector<ui::FileDialogRequest> requests;
    std::vector<std::string> messages;
};

class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        common::setConfigDirectory(dir.path());
        platform::markMainThread();
        ui::resetModel();
        ui::setFrontEnd(&frontEnd);
        // Also called in TearDown, so a test ends with the same call it began with.
        LogFile_INIT_POINTERS();
        log::setStderr(false);
        log::setSink([this](log::Level level, const std::string& message) {
            std::lock_guard<std::mutex> g(logMutex);
            // Keeps only messages whose level compares at or below warning; every other level is
            // dropped.
            if (level <= log::Level::warning) diagnostics.push_back(message);
        });
    }
    void TearDown() override {
        LogFile_INIT_POINTERS();
        log::setSink(nullptr);
        log::setStderr(true);
        ui::setFrontEnd(nullptr);
        ui::resetModel();
        common::setConfigDirectory("");
    }
    // Returns a copy taken under the lock, so a test can look at it while another thread may still
    // be appending.
    std::vector<std::string> errors() {
        std::lock_guard<std::mutex> g(logMutex);
        return diagnostics;
    }

    TempDir dir;
    DialogFrontEnd frontEnd;
    std::mutex logMutex;
    std::vector<std::string> diagnostics;
};

}  // namespace hlc::logging::testing
