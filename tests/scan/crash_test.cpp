// A scan whose program is killed (kill -9) at a random line resumes, in a
// new program, to the file an uninterrupted scan writes, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "scan/journal.h"
#include "tests/scan/scan_test_support.h"

namespace hlc::scan::testing {
namespace {

using app::testing::occurrences;

// The program as its own process, reading automation commands from a pipe.
class ProgramProcess {
public:
    // Forks the program as a child process: the pipe's read end becomes its standard input, its
    // output goes to /dev/null, and it runs headless on the test's config and panels folders. The
    // child exits with 127 if exec fails; false means the pipe or fork failed.
    bool start(const fs::path& configDir) {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            ::dup2(fds[0], 0);
            ::close(fds[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            const std::string exe = std::string(HLC_BINARY_DIR) + "/hlc";
            const std::string dir = configDir.string();
            const std::string panels = (configDir / "panels").string();
            ::execl(exe.c_str(), exe.c_str(), "--headless", "--config-dir", dir.c_str(),
                    "--panels-dir", panels.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[0]);
        // The parent keeps only the write end, so whatever send writes reaches the child as
        // automation commands.
        in_ = fds[1];
        return true;
    }
    void send(const std::string& commands) {
        // One write call whose count is discarded.
        ssize_t n = ::write(in_, commands.data(), commands.size());
        (void)n;
    }
    // SIGKILL gives the program no chance to finish its file or journal. waitpid reaps the child
    // so the journal is read only after it has gone, and resetting pid_ makes a second call, as
    // from the destructor, do nothing.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    ~ProgramProcess() {
        kill();
        if (in_ >= 0) ::close(in_);
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
};

TEST_F(ScanProgram, KilledMidScanResumesToTheSameFile) {
    sim::StageConfig stage;
    stage.beam.noise = 30;
    stage.beam.seed = 11;
    stage.travelMsPerMm = 5;
    const fs::path reference = root / "reference.csv";
    scanFile = reference;
    startSim(stage);
    run(openPage() + scan(10, 10, 1, 1) + "wait-until main GR3D_SIZEX = 10 60000\nquit\n");
    const std::string expected = fileText(reference);
    ASSERT_TRUE(expected.starts_with("0011,0011,0100,0100,3\r\n"));

    scanFile = root / "scan.csv";
    std::mt19937 random(std::random_device{}());
    // The kill falls after 1 to 9 of the 11 lines, so the scan is always cut off part-way. The
    // trace records the draw so that a failure can be reproduced.
    const int killAfter = std::uniform_int_distribution<int>(1, 9)(random);
    SCOPED_TRACE("killed after line " + std::to_string(killAfter));
    {
        ProgramProcess program;
        ASSERT_TRUE(program.start(root));
        program.send(openPage() + scan(10, 10, 1, 1));
        Journal j;
        // Polls the journal every 2 ms, for up to 60 s, until it counts enough finished lines.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(readJournal(scanFile.string(), &j) && j.linesDone >= killAfter) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        program.kill();
        ASSERT_GE(j.linesDone, killAfter);
    }
    Journal journal;
    ASSERT_TRUE(readJournal(scanFile.string(), &journal));
    ASSERT_EQ(journal.state, "running");
    // A kill between a move and its answer leaves the position unknown. The first run then only
    // asks for the centre and ends, and the stage is centred by hand before resuming.
    if (!journal.positionKnown) {
        const std::string asked =
            run(openPage() + scan(10, 10, 1, 1) + "wait-dialog 10000\nanswer\nquit\n");
        EXPECT_EQ(occurrences(asked, "cut off while the stage was moving"), 1u) << asked;
        // The operator brings the stage to the centre.
        sim->withModel([](sim::ControllerModel& m) { m.stageX = m.stageY = 0; });
    }
    const std::string resumed =
        run(openPage() + scan(10, 10, 1, 1) + "wait-dialog 10000\nanswer yes\n" +
            "wait-until main GR3D_SIZEX = 10 60000\nquit\n");
    EXPECT_EQ(occurrences(resumed, "Resume at line"), 1u) << resumed;
    // The resumed file must equal the uninterrupted one byte for byte.
    EXPECT_EQ(fileText(scanFile), expected);
}

}  // namespace
}  // namespace hlc::scan::testing
