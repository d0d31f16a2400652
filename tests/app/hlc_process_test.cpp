// The real hlc executable, started as a user or a lab script starts it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "sim/pty_simulator.h"

// The test's own environment, passed unchanged to the first-run child through posix_spawn.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// status stays -1 when the program did not end through exit, for example when a signal killed it.
struct Result {
    int status = -1;
    std::string out, err;
};

class HlcProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel test binaries and the tests of one binary
        // from sharing files.
        dir = fs::temp_directory_path() /
              ("hlc-proc-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run with the same pid and name left behind.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A missing file gives an empty string, so a run that wrote nothing compares as "".
    static std::string slurp(const fs::path& p) {
        std::ifstream f(p);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // `env` goes before the command (an `env ...` prefix).
    Result run(const std::string& args, const std::string& input = "",
               const std::string& env = "") {
        // Input goes through a file, so the program reads it and then sees end of input.
        std::ofstream(dir / "in.txt") << input;
        // Runs through the shell; an env prefix such as "env -u DISPLAY" makes env start hlc with
        // the changed environment.
        std::string cmd = env + " " + std::string(HLC_BINARY_DIR) + "/hlc " + args + " <" +
                          (dir / "in.txt").string() + " >" + (dir / "out.txt").string() + " 2>" +
                          (dir / "err.txt").string();
        int raw = std::system(cmd.c_str());
        Result r;
        // std::system returns a wait status; only a normal exit yields the program's own code.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(dir / "out.txt");
        r.err = slurp(dir / "err.txt");
        return r;
    }
    fs::path dir;
};

TEST_F(HlcProcess, ScriptListsTheFirstPanelsControlsAndQuits) {
    std::ofstream(dir / "list.txt") << "controls main\nquit\n";
    // --script takes its commands from the file instead of standard input; quit ends the run with
    // status 0.
    Result r = run("--script " + (dir / "list.txt").string() + " --config-dir " + dir.string());
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* line : {"ctrl 1 TEXTMSG text_message string \"Configration Hardware\"",
                             "V_D_OUO_2 check_box int \"0\"", "V_S_IN2 string string \"2\"",
                             "SAVE_LOAD command_button", "PORTCOMBOUI decoration"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(HlcProcess, HeadlessReadsCommandsFromStandardInput) {
    // Carriage-return line ends in the ini; the program is expected to read them and use
    // SoftwareName as the prefix of the panel title.
    std::ofstream(dir / "HLC_Config.ini") << "[Section]\r\nSoftwareName=Bench 3\r\n";
    // No quit is sent: the end of standard input alone has to end the program with status 0.
    Result r = run("--headless --config-dir " + dir.string(), "panels\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"Bench 3 - "), std::string::npos) << r.out;
}

TEST_F(HlcProcess, HelpVersionAndBadOptions) {
    Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--script FILE"), std::string::npos);
    Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 checks that the output starts with "hlc ".
    EXPECT_EQ(version.out.rfind("hlc ", 0), 0u) << version.out;
    EXPECT_EQ(version.out.find("unknown"), std::string::npos) << version.out;
    Result bad = run("--frobnicate");
    // Option errors end with status 2, as does a script that cannot be opened.
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("unknown option --frobnicate"), std::string::npos);
    Result missing = run("--script " + (dir / "nope.txt").string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot open the script"), std::string::npos);
}

TEST_F(HlcProcess, AControlSocketPathInUseIsLeftAloneAndTheProgramRunsWithout) {
    // An ordinary file stands where the socket would go; the program must neither delete nor
    // overwrite it.
    std::ofstream(dir / "taken") << "mine";
    Result r = run(
        "--headless --config-dir " + dir.string() + " --control-socket " + (dir / "taken").string(),
        "panels\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("hlc: no control socket: " + (dir / "taken").string() +
                         " exists and is not a control socket"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("panel 1 "), std::string::npos) << r.out;
    // The file still holds its content, so the program only reported the path and carried on
    // without a socket.
    EXPECT_EQ(slurp(dir / "taken"), "mine");
}

TEST_F(HlcProcess, BrokenFirstPanelIsReportedAndTheProgramEnds) {
    fs::create_directories(dir / "panels");
    // The schema is copied next to the panel file so the panel folder given below is complete
    // apart from the bad panel.
    fs::copy_file(fs::path(HLC_BINARY_DIR) / "panels/panel.schema.json",
                  dir / "panels/panel.schema.json");
    std::ofstream(dir / "panels/GetProduct.json") << R"({"panels":[{"name":"PANEL","title":"t",
        "size":[10,10],"controls":[{"name":"X","kind":"dial","rect":[0,0,1,1]}]}]})";
    Result r = run("--headless --config-dir " + dir.string() + " --panels-dir " +
                   (dir / "panels").string());
    // A first panel that fails to load ends the program with status 1, naming the file, the panel
    // and the control.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("GetProduct.json: panel PANEL, control X"), std::string::npos) << r.err;
}

TEST_F(HlcProcess, NoUsableDisplayEndsWithStatusOneAndSuggestsHeadless) {
    // No X server listens on display 4095.
    const struct {
        const char* env;
        const char* why;
    } cases[] = {
        {"env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", "DISPLAY is not set"},
        {"env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4095",
         "cannot open the display \":4095\""},
        {"env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb DISPLAY=:4095",
         "cannot open the display \":4095\""},
        // Left to Qt, which gives up inside its start-up.
        {"env QT_QPA_PLATFORM=nosuchplatform", "display platform \"nosuchplatform\" did not start"},
    };
    // Each case runs without --headless; every one must end with status 1, name its cause, suggest
    // --headless and never print "Reinstalling".
    for (const auto& c : cases) {
        Result r = run("--config-dir " + dir.string(), "", c.env);
        EXPECT_EQ(r.status, 1) << c.env << "\n" << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << c.env << "\n" << r.err;
        EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Reinstalling"), std::string::npos) << r.err;
    }
}

TEST_F(HlcProcess, UnusableConfigFolderEndsWithStatusTwo) {
    std::ofstream(dir / "file.txt") << "x";
    const struct {
        std::string dir;
        const char* why;
    } cases[] = {
        {(dir / "missing").string(), "does not exist"},
        {(dir / "file.txt").string(), "is not a folder"},
    };
    // A folder that does not exist or is a file is refused before anything starts: status 2 and no
    // standard output.
    for (const auto& c : cases) {
        Result r = run("--headless --config-dir " + c.dir, "quit\n");
        EXPECT_EQ(r.status, 2) << c.dir;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");  // nothing started
    }
    // A folder the user may not write in (root may write anywhere).
    if (::geteuid() != 0) {
        fs::create_directories(dir / "locked");
        // Read and execute only, so the owner cannot create files inside.
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        Result r = run("--headless --config-dir " + (dir / "locked").string(), "quit\n");
        // Permissions come back right after the run so TearDown can remove the folder whatever the
        // expectations find.
        fs::permissions(dir / "locked", fs::perms::owner_all);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("cannot write in the configuration folder"), std::string::npos)
            << r.err;
    }
}

TEST_F(HlcProcess, CheckPanelsPassesOnTheShippedFolderAndNamesABrokenFile) {
    // Without --panels-dir the shipped folder is checked; the summary must report 0 problems.
    Result good = run("--check-panels");
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_NE(good.out.find(": 0 problems"), std::string::npos) << good.out;

    fs::create_directories(dir / "panels");
    for (const auto& e : fs::directory_iterator(fs::path(HLC_BINARY_DIR) / "panels"))
        if (e.path().extension() == ".json")
            fs::copy_file(e.path(), dir / "panels" / e.path().filename());
    // A string control with a numeric value; the check must fail with status 1 and name this file,
    // panel and control.
    std::ofstream(dir / "panels/Broken.json") << R"({"panels":[{"name":"PANEL","title":"t",
        "size":[100,100],"controls":[{"name":"V_S_IN0","kind":"string","value":3,
        "rect":[0,0,8,8]}]}]})";
    Result bad = run("--check-panels --panels-dir " + (dir / "panels").string());
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("Broken.json: panel PANEL, control V_S_IN0"), std::string::npos)
        << bad.out;
}

// The first run as a user does it, restart included: the program saves on
// "GetProduct.uir", shuts down (goodbye lines, port closed) and starts again
// in the same process; the new program shows the product's panel and opens
// the port, which nobody holds any more.
TEST_F(HlcProcess, FirstRunRestartsOnTheProductPanelAndConnectsAgain) {
    hlc::sim::SimOptions o;
    o.controller.comPort = 1;
    hlc::sim::PtySimulator controller(o);
    std::string error;
    ASSERT_TRUE(controller.start(&error)) << error;
    // No Key entry, so the program starts on its first-run panel; COM1 points at the simulator.
    std::ofstream(dir / "HLC_Config.ini")
        << "[Section]\nCOM_Port=1\n[PORTS]\nCOM1=" + controller.path() + "\n";
    // Plain pipe without close-on-exec; the child gets the read end as standard input.
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    const std::string outFile = (dir / "out.txt").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    // The child closes its copy of the write end, so once the test closes in[1] the program sees
    // end of input.
    posix_spawn_file_actions_addclose(&fa, in[1]);
    // Standard output goes to a file; standard error stays the test's.
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string exe = std::string(HLC_BINARY_DIR) + "/hlc";
    const std::string configDir = dir.string();
    const char* argv[] = {exe.c_str(), "--headless", "--config-dir", configDir.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    auto say = [&](const std::string& text) {
        ASSERT_EQ(::write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    // Each program start sends "V:0", so two of them mean the restarted program has connected.
    auto handshakes = [&] {
        const auto lines = controller.traffic().received();
        return std::count(lines.begin(), lines.end(), "V:0");
    };
    // The first program waits for the connection and the main panel's check box, then SAVE_LOAD
    // saves and restarts it.
    say("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
        "wait-until main V_D_OUO_2 = 0 5000\n"
        "press main SAVE_LOAD\n");
    // The restarted program's handshake; its commands are written only then,
    // so the old program cannot have read them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 20 ms for up to 20 s until the second handshake appears.
    while (handshakes() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(handshakes(), 2) << slurp(dir / "out.txt");
    say("wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\npanels\nquit\n");
    ::close(in[1]);
    int status = -1;
    pid_t done = 0;
    // Gives the program up to 10 s beyond the handshake deadline to exit.
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline + std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A program still running is killed and reaped so no child outlives the test; the ASSERT below
    // then fails.
    if (done == 0) ::kill(pid, SIGKILL), ::waitpid(pid, &status, 0);
    ASSERT_EQ(done, pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string out = slurp(dir / "out.txt");
    EXPECT_NE(out.find("file=\"DINAMIC_LEDS.uir\" parent=0 visible=1 role=main"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    // The old program said goodbye before the new one said hello, and each
    // program said it once.
    const auto lines = controller.traffic().received();
    // The first "I:" is the old program's goodbye; the "V:0" found after it is the new program's
    // hello.
    const auto firstBye = std::find(lines.begin(), lines.end(), "I:");
    ASSERT_NE(firstBye, lines.end());
    const auto secondHello = std::find(firstBye, lines.end(), "V:0");
    ASSERT_NE(secondHello, lines.end());
    // Exactly one "O:0" before the second hello, and exactly one "I:" after it, the latter also
    // last.
    EXPECT_EQ(std::count(lines.begin(), secondHello, "O:0"), 1);
    EXPECT_EQ(std::count(secondHello, lines.end(), "I:"), 1);
    EXPECT_EQ(lines.back(), "I:");
    std::ifstream ini(dir / "HLC_Config.ini");
    std::stringstream text;
    text << ini.rdbuf();
    // The saved configuration now names the product's panel, which the restarted program opened.
    EXPECT_NE(text.str().find("Key=DINAMIC_LEDS.uir"), std::string::npos) << text.str();
}

// hlc started in the background against the simulated controller, as a
// service or a terminal session would run it; its standard input stays open.
class RunningHlc {
public:
    RunningHlc(const fs::path& dir, const std::vector<std::string>& args) {
        int in[2];
        // Close-on-exec keeps the write end out of the child; dup2 onto descriptor 0 gives a copy
        // without that flag. On failure pid_ stays -1 and started() is false.
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        // Held open for the object's lifetime, so the program never sees end of input while
        // running.
        stdinWrite_ = in[1];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, (dir / "out.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir / "err.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string exe = std::string(HLC_BINARY_DIR) + "/hlc";
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Forces the offscreen platform, dropping any inherited QT_QPA_PLATFORM so the child has a
        // single entry; envp points into env, which lives until the spawn returns.
        std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen"};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
    }
    // A program not yet reaped by wait() is killed and reaped, so a failed case leaves no process
    // behind.
    ~RunningHlc() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdinWrite_ >= 0) ::close(stdinWrite_);
    }
    bool started() const { return pid_ > 0; }
    void signal(int sig) { ::kill(pid_, sig); }
    // The exit status, or -1 when it did not end in time (-2 - n for signal n).
    int wait(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2 - WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int stdinWrite_ = -1;
    bool exited_ = false;
};

class HlcSignal : public HlcProcess {
protected:
    void SetUp() override {
        HlcProcess::SetUp();
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
        // Key names the ZQDRV-4X-USB panel as the one to start on, and port 1 opens the simulator.
        std::ofstream(dir / "HLC_Config.ini")
            << "[Section]\nKey=ZQDRV-4X-USB.uir\nCOM_Port=1\n[PORTS]\nCOM1=" << sim.path() << "\n";
    }
    void TearDown() override {
        sim.stop();
        HlcProcess::TearDown();
    }
    // The controller was identified: the status poll runs.
    bool polled() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            const auto lines = sim.traffic().received();
            if (std::find(lines.begin(), lines.end(), "D\r") != lines.end()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    hlc::sim::PtySimulator sim;
};

// Ctrl+C, a logout or a service stop end the program through the shutdown
// sequence of the Exit button: the light source hears "O:0" then "I:" last.
// It used to end at once and leave the light on (issue 13, fault 1). Both
// front-ends.
TEST_F(HlcSignal, TerminationSignalsSwitchTheLightSourceOff) {
    const struct {
        const char* frontEnd;
        int signal;
    } cases[] = {{"--headless", SIGTERM}, {"--headless", SIGINT}, {"", SIGHUP}, {"", SIGTERM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.frontEnd) + " " + ::strsignal(c.signal));
        // Clearing the traffic makes each case's checks see only its own program's lines.
        sim.traffic().clear();
        std::vector<std::string> args{"--config-dir", dir.string(), "--log-level", "info"};
        if (*c.frontEnd) args.insert(args.begin(), c.frontEnd);
        // Destroyed at the end of each iteration, which kills the program if it has not exited.
        RunningHlc hlc(dir, args);
        ASSERT_TRUE(hlc.started());
        ASSERT_TRUE(polled()) << slurp(dir / "err.txt");
        hlc.signal(c.signal);
        EXPECT_EQ(hlc.wait(std::chrono::seconds(30)), 0) << slurp(dir / "err.txt");
        const auto lines = sim.traffic().received();
        ASSERT_GE(lines.size(), 2u);
        // The shutdown must end with "O:0" then "I:", and "I:" is sent only once.
        EXPECT_EQ(lines[lines.size() - 2], "O:0");
        EXPECT_EQ(lines.back(), "I:");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "I:"), 1);
        // sigabbrev_np gives the name without "SIG", for example "TERM" for SIGTERM.
        EXPECT_NE(slurp(dir / "err.txt")
                      .find("SIG" + std::string(::sigabbrev_np(c.signal)) +
                            " received: switching the light source off"),
                  std::string::npos)
            << slurp(dir / "err.txt");
    }
}

// A second signal while the shutdown runs ends the program at once.
TEST_F(HlcSignal, SecondSignalEndsAtOnce) {
    RunningHlc hlc(dir, {"--headless", "--config-dir", dir.string()});
    ASSERT_TRUE(hlc.started());
    ASSERT_TRUE(polled()) << slurp(dir / "err.txt");
    hlc.signal(SIGTERM);
    // The shutdown has begun once the controller hears "O:0".
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Checks the lines received so far for the "O:0" that marks the started shutdown.
    auto heard = [this] {
        const auto lines = sim.traffic().received();
        return std::find(lines.begin(), lines.end(), "O:0") != lines.end();
    };
    while (!heard() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(heard());
    hlc.signal(SIGINT);
    // 128 + SIGINT is 130, an exit code the program returns itself; death by the signal would make
    // wait() return -4.
    EXPECT_EQ(hlc.wait(std::chrono::seconds(30)), 128 + SIGINT) << slurp(dir / "err.txt");
}

}  // namespace
