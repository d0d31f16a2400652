/*
 * Tests the logger's process-wide settings. Level names parse back, messages below the level never
 * reach the sink, a file written from four threads holds whole lines, and a file that cannot be
 * opened leaves the previous one in use. Each test starts with stderr off and the level at
 * warning, in a folder named by process id. TearDown restores the defaults.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace hlc::log {
namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setStderr(false);
        setLevel(Level::warning);
        dir_ =
            std::filesystem::temp_directory_path() / ("hlc_log_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    // The sink is cleared first because test sinks capture locals by reference; setFile with an
    // empty name closes the file.
    void TearDown() override {
        setSink(nullptr);
        setFile("");
        setStderr(true);
        setLevel(Level::warning);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_F(LogTest, LevelNamesRoundTripAndUnknownIsRefused) {
    for (Level l : {Level::error, Level::warning, Level::info, Level::debug}) {
        Level parsed = Level::error;
        ASSERT_TRUE(parseLevel(levelName(l), &parsed));
        EXPECT_EQ(parsed, l);
    }
    Level parsed = Level::info;
    // Parsing ignores case, so DEBUG is read as debug.
    EXPECT_TRUE(parseLevel("DEBUG", &parsed));
    EXPECT_EQ(parsed, Level::debug);
    EXPECT_FALSE(parseLevel("verbose", &parsed));
    EXPECT_EQ(parsed, Level::debug);  // unchanged on failure
}

TEST_F(LogTest, MessagesBelowTheLevelAreNotWritten) {
    std::vector<std::string> seen;
    setSink([&](Level, const std::string& m) { seen.push_back(m); });
    setLevel(Level::warning);
    HLC_ERROR("port %s lost", "COM3");
    HLC_WARN("dropped %d", 2);
    HLC_INFO("not shown");
    HLC_DEBUG("not shown");
    setLevel(Level::debug);
    HLC_DEBUG("now %s", "shown");
    // The sink gets the formatted text without the level or a time stamp.
    EXPECT_EQ(seen, (std::vector<std::string>{"port COM3 lost", "dropped 2", "now shown"}));
}

TEST_F(LogTest, FileGetsWholeStampedLinesFromManyThreads) {
    const auto path = (dir_ / "diag.log").string();
    ASSERT_TRUE(setFile(path));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                HLC_WARN("thread %d line %d %s", t, i, std::string(80, 'x').c_str());
        });
    for (auto& th : threads) th.join();
    // Closes the file so that every line is written before it is read back.
    setFile("");
    std::ifstream in(path);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        EXPECT_NE(line.find(" warning: thread "), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 80), std::string(80, 'x')) << line;
    }
    // Four threads times 200 lines. Each line holds the stamp text and ends in all 80 x's, which
    // shows that no line was split or mixed with another.
    EXPECT_EQ(lines, 800);
}

TEST_F(LogTest, AFileThatCannotBeOpenedSaysWhyAndKeepsTheOldOne) {
    const auto good = (dir_ / "good.log").string();
    ASSERT_TRUE(setFile(good));
    std::string error;
    EXPECT_FALSE(setFile((dir_ / "missing" / "x.log").string(), &error));
    // The error text carries the system's reason.
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    HLC_ERROR("still here");
    setFile("");
    std::ifstream in(good);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_NE(all.str().find("error: still here"), std::string::npos);
}

}  // namespace
}  // namespace hlc::log
