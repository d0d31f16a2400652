/*
 * Tests the child-process helpers. launchProgram starts a program with an argument list, searching
 * PATH for a bare name, and returns the pid or -1. waitForProgram reports the exit code once,
 * within a timeout. LaunchExecutable splits one command line into words itself, with no shell, and
 * returns 0 or a negative code. openDocument hands a path to xdg-open found through PATH. Effects
 * are seen through files created by touch in a per-test TempDir, and the tests poll for them with
 * waitUntil because the child may still be running when the launch call returns.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "tests/platform/util_test_support.h"

namespace hlc::platform {
namespace {

using testing::TempDir;
using testing::waitUntil;

bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

class ProcessTest : public ::testing::Test {
protected:
    // An assertion in SetUp ends the test before its body if the temporary folder could not be
    // made.
    void SetUp() override { ASSERT_TRUE(dir_.ok()); }
    TempDir dir_;
};

TEST_F(ProcessTest, LaunchProgramRunsItAndReportsTheExitCode) {
    const std::string made = dir_.file("made by touch");
    int pid = launchProgram("/usr/bin/touch", {made});
    ASSERT_GT(pid, 0);
    int code = -1;
    ASSERT_TRUE(waitForProgram(pid, 10000, &code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(exists(made));
    // Handed out once.
    EXPECT_FALSE(waitForProgram(pid, 0, &code));

    pid = launchProgram("false", {});  // found through PATH
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForProgram(pid, 10000, &code));
    EXPECT_EQ(code, 1);
}

TEST_F(ProcessTest, ASignalEndingTheChildIsReported) {
    int pid = launchProgram("/bin/sleep", {"60"});
    ASSERT_GT(pid, 0);
    // A short wait on a child that sleeps for 60 seconds times out, returns false and leaves the
    // child running.
    EXPECT_FALSE(waitForProgram(pid, 20));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int code = -1;
    ASSERT_TRUE(waitForProgram(pid, 10000, &code));
    // A child ended by a signal reports 128 plus the signal number: SIGTERM, which is 15, gives
    // 143.
    EXPECT_EQ(code, 128 + SIGTERM);
}

TEST_F(ProcessTest, LaunchExecutableSplitsTheCommandLineWithoutAShell) {
    struct Case {
        const char* name;
        std::string commandLine;
        std::vector<std::string> created;
    };
    const std::string d = dir_.path();
    const Case cases[] = {
        {"quoted words with spaces",
         "/usr/bin/touch \"" + d + "/a b.txt\"   " + d + "/c.txt",
         {d + "/a b.txt", d + "/c.txt"}},
        {"backslash separators in the program path",
         "\\usr\\bin\\touch " + d + "/back",
         {d + "/back"}},
        {"program found through PATH, tabs between words",
         "touch\t" + d + "/p1\t\t" + d + "/p2",
         {d + "/p1", d + "/p2"}},
        {"quotes inside a word", "/usr/bin/touch " + d + "/q\"u o\"te", {d + "/qu ote"}},
        // A shell would run the second command and expand the variable.
        {"no shell",
         "/usr/bin/touch " + d + "/x;touch " + d + "/$HOME",
         {d + "/x;touch", d + "/$HOME"}},
    };
    // Quotes group words and are then dropped, runs of blanks or tabs separate words, backslashes
    // in the program path become slashes, and ";" or "$HOME" reach touch as literal text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LaunchExecutable(c.commandLine), 0);
        for (const std::string& f : c.created)
            EXPECT_TRUE(waitUntil([&] { return exists(f); })) << f;
    }
    // No file "x" exists, so the ";" did not end a command.
    EXPECT_FALSE(exists(d + "/x"));
}

TEST_F(ProcessTest, MissingProgramsAreRefused) {
    // Empty or blank lines, programs that do not exist, and an empty quoted program name all give
    // a negative result. launchProgram answers -1 for a missing program, an unknown name, a folder
    // and an empty name.
    EXPECT_LT(LaunchExecutable(""), 0);
    EXPECT_LT(LaunchExecutable("   "), 0);
    EXPECT_LT(LaunchExecutable("/nonexistent/program arg"), 0);
    EXPECT_LT(LaunchExecutable("no-such-program-for-hlc"), 0);
    EXPECT_LT(LaunchExecutable("\"\" arg"), 0);
    EXPECT_EQ(launchProgram("/nonexistent/program", {}), -1);
    EXPECT_EQ(launchProgram("no-such-program-for-hlc", {"x"}), -1);
    EXPECT_EQ(launchProgram(dir_.path(), {}), -1);  // a folder
    EXPECT_EQ(launchProgram("", {}), -1);
    EXPECT_FALSE(waitForProgram(-1, 0));
}

TEST_F(ProcessTest, ChildrenAreReapedWithoutAnyoneWaiting) {
    int pid = launchProgram("/bin/true", {});
    ASSERT_GT(pid, 0);
    // A zombie would keep the pid alive for kill(pid, 0).
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }));
}

// xdg-open is looked up in PATH; a folder of our own with a stand-in that
// creates the file it is given shows what the viewer would receive.
class OpenDocumentTest : public ProcessTest {
protected:
    void SetUp() override {
        ProcessTest::SetUp();
        // PATH is saved so that TearDown can restore it, or remove it if it was unset, because the
        // tests replace it.
        if (const char* p = ::getenv("PATH")) savedPath_ = p;
        bin_ = dir_.file("bin");
        std::filesystem::create_directory(bin_);
    }
    void TearDown() override {
        if (savedPath_)
            ::setenv("PATH", savedPath_->c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    std::string bin_;
    std::optional<std::string> savedPath_;
};

TEST_F(OpenDocumentTest, HandsThePathToTheViewer) {
    // xdg-open is linked to touch, so "opening" a document creates the file at exactly the path
    // the viewer received.
    std::filesystem::create_symlink("/usr/bin/touch", bin_ + "/xdg-open");
    ::setenv("PATH", bin_.c_str(), 1);
    const std::string doc = dir_.file("manual.pdf");
    // Written with the other system's separators.
    std::string foreign = doc;
    // The last "/" becomes "\". The file appears at doc only if openDocument converts the
    // separator back.
    foreign.replace(foreign.rfind('/'), 1, "\\");
    EXPECT_EQ(openDocument(foreign), 0);
    EXPECT_TRUE(waitUntil([&] { return exists(doc); }));
    // An empty path is refused without starting any viewer.
    EXPECT_LT(openDocument(""), 0);
}

TEST_F(OpenDocumentTest, NoViewerIsAnError) {
    ::setenv("PATH", bin_.c_str(), 1);  // empty folder
    // PATH holds only the empty bin folder, so there is no xdg-open to start.
    EXPECT_LT(openDocument("https://example.org/"), 0);
}

}  // namespace
}  // namespace hlc::platform
