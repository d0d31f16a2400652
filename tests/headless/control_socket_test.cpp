// The control socket: who may connect, the files it makes, and clients that
// interleave, answer their dialogs, go away mid-command or send lines that
// are too long. The program's side runs on this test's main thread (the
// headless loop), the clients on threads of their own.
#include "platform/headless/control_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/frontend.h"
#include "platform/headless/headless_frontend.h"
#include "platform/threads.h"
#include "platform/ui.h"
#include "tests/support/socket_client.h"

namespace hlc::ui {
namespace {

namespace fs = std::filesystem;
using test_support::SocketClient;

// Each row pairs the program's owner uid with a peer's uid, and only equal uids are let in: owner
// 1000 refuses peer 0, and owner 0 admits only peer 0. The pid stays 42 in every row, since the
// table varies only the uids.
TEST(ControlSocketPeers, OnlyTheProgramsOwnUserIsLetIn) {
    const struct {
        uid_t owner, peer;
        bool allowed;
    } cases[] = {
        {1000, 1000, true}, {1000, 1001, false},
        {1000, 0, false},  // not even root drives another user's program
        {0, 0, true},       {0, 1000, false},
    };
    for (const auto& c : cases) {
        PeerCredentials peer;
        peer.uid = c.peer;
        peer.pid = 42;
        EXPECT_EQ(peerAllowed(peer, c.owner), c.allowed) << c.owner << " " << c.peer;
    }
}

TEST(ControlSocketPath, DefaultIsUnderTheRuntimeFolder) {
    // The caller's XDG_RUNTIME_DIR is saved so the test can set it and then clear it; it is
    // restored at the end only if it was set before, so an unset variable stays unset.
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = before ? before : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    // With the variable set to /run/user/1234, the name "77" gives the path
    // /run/user/1234/hlc/77.sock.
    EXPECT_EQ(defaultControlSocketPath("77"), "/run/user/1234/hlc/77.sock");
    ::unsetenv("XDG_RUNTIME_DIR");
    // Without the variable, the path falls back to a folder under /tmp named by the effective uid,
    // so euid 1000 gives /tmp/hlc-1000/77.sock.
    EXPECT_EQ(defaultControlSocketPath("77"),
              "/tmp/hlc-" + std::to_string(::geteuid()) + "/77.sock");
    if (before) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// Each test gets a fresh model, a temporary folder for the socket path and the headless front end
// installed. It also gets a displayed MAIN panel with POWER, LEVEL, ANSWER and an ASK button,
// which clients reach by constant name.
class ControlSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::markMainThread();
        resetModel();
        // mkdtemp rewrites the XXXXXX in the string's own buffer, so it is passed writable. Each
        // test thus gets a folder no other run shares.
        std::string tmpl = (fs::temp_directory_path() / "hlc-socket-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        options_.path = (dir_ / "c.sock").string();
        setFrontEnd(&fe_);

        panel_ = NewPanel(0, "Test", 0, 0, 300, 300);
        SetPanelAttribute(panel_, Attr::ConstantName, "MAIN");
        setPanelRole("main", panel_);
        DisplayPanel(panel_);
        power_ = NewCtrl(panel_, CtrlKind::Numeric, "Power", 0, 0, DataType::Double);
        SetCtrlAttribute(panel_, power_, Attr::ConstantName, "POWER");
        level_ = NewCtrl(panel_, CtrlKind::Numeric, "Level", 0, 0, DataType::Double);
        SetCtrlAttribute(panel_, level_, Attr::ConstantName, "LEVEL");
        answer_ = NewCtrl(panel_, CtrlKind::Numeric, "Answer", 0, 0, DataType::Int);
        SetCtrlAttribute(panel_, answer_, Attr::ConstantName, "ANSWER");
        // ANSWER starts at -1, so a test can tell a question never answered from a confirm result
        // of 0 or 1.
        SetCtrlVal(panel_, answer_, -1);
        // ASK asks a question and keeps the answer in ANSWER.
        const int ask = NewCtrl(panel_, CtrlKind::CommandButton, "Ask", 0, 0, DataType::None);
        SetCtrlAttribute(panel_, ask, Attr::ConstantName, "ASK");
        // The callback gets &answer_ as its data, reads the control id through it and stores
        // ConfirmPopup's result there. The tests then read that result with "get main ANSWER".
        InstallCtrlCallback(
            panel_, ask,
            [](int panel, int, int event, void* data, int, int) {
                if (event != EVENT_COMMIT) return 0;
                const int answer = ConfirmPopup("Ask", "Sure?");
                SetCtrlVal(panel, *static_cast<int*>(data), answer);
                return 0;
            },
            &answer_);
    }
    void TearDown() override {
        // The socket is destroyed first, then the front end is cleared and the model reset. The
        // folder is removed last, and its errors go to ec so a failed cleanup does not fail the
        // test.
        socket_.reset();
        setFrontEnd(nullptr);
        resetModel();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Builds the socket from options_ as the test has set it, so tests change options_ before
    // calling this. A failed ASSERT here returns only from this helper.
    void startSocket() {
        socket_ = std::make_unique<ControlSocket>(options_);
        std::string error;
        ASSERT_TRUE(socket_->start(&error)) << error;
    }
    // Runs the program's loop while `clients` talks to it from another
    // thread; the loop ends when `clients` returns.
    void runWithClients(const std::function<void()>& clients) {
        // The client thread calls QuitUserInterface when its work is done, which ends fe_.run() on
        // this thread. The join comes after run so the thread has finished before the locals it
        // captured by reference go away.
        std::thread t([&] {
            clients();
            QuitUserInterface(0);
        });
        fe_.run();
        t.join();
    }
    // Reads any numeric control as a double; v starts at 0.
    double value(int control) {
        double v = 0;
        GetCtrlVal(panel_, control, v);
        return v;
    }

    fs::path dir_;
    ControlSocketOptions options_;
    std::ostringstream out_;
    HeadlessFrontEnd fe_{out_};
    std::unique_ptr<ControlSocket> socket_;
    int panel_ = 0, power_ = 0, level_ = 0, answer_ = 0;
};

using Lines = std::vector<std::string>;

// The same checks run for a folder the socket must create and for an existing 0755 folder it must
// tighten. In both, the folder must end at 0700 and the socket at 0600.
TEST_F(ControlSocketTest, OwnerOnlySocketInAPrivateFolderRemovedAtStop) {
    // The program's own folder: made, or tightened when it is too open.
    for (bool existed : {false, true}) {
        const fs::path folder = dir_ / (existed ? "open" : "new");
        if (existed) {
            fs::create_directory(folder);
            // owner_all plus read and exec for group and others is 0755.
            fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        }
        options_.path = (folder / "7.sock").string();
        options_.privateFolder = true;
        startSocket();
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
        // lstat looks at the path itself without following a symlink; the entry must be a socket.
        ASSERT_EQ(::lstat(options_.path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // stop must remove the socket file. The loop then points options_ at the second folder.
        socket_->stop();
        EXPECT_FALSE(fs::exists(options_.path));
    }
}

TEST_F(ControlSocketTest, APathInUseIsLeftAloneAndAStaleSocketIsReplaced) {
    // A file of the user's: refused, untouched.
    std::ofstream(options_.path) << "notes";
    ControlSocket onFile(options_);
    std::string error;
    EXPECT_FALSE(onFile.start(&error));
    EXPECT_NE(error.find("is not a control socket"), std::string::npos) << error;
    std::ifstream in(options_.path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "notes");
    fs::remove(options_.path);

    // A socket another program listens on: refused.
    startSocket();
    // A second socket on a path the first is listening on must fail, and it must leave the first
    // one's file in place.
    ControlSocket second(options_);
    EXPECT_FALSE(second.start(&error));
    EXPECT_NE(error.find("another program listens"), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(options_.path));  // the first one's, still there
    socket_->stop();

    // A socket left behind by a program that ended without removing it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The address was value-initialised and strncpy copies at most size minus one bytes, so
    // sun_path stays terminated.
    std::strncpy(a.sun_path, options_.path.c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
    ASSERT_TRUE(fs::exists(options_.path));
    ControlSocket third(options_);
    EXPECT_TRUE(third.start(&error)) << error;
}

TEST_F(ControlSocketTest, APeerOfAnotherUserIsRefused) {
    // The owner is set one above the test's own euid, so the test's own connections look like
    // those of another user.
    options_.owner = ::geteuid() + 1;  // as if this test ran as someone else
    startSocket();
    Lines got;
    bool closed = false;
    runWithClients([&] {
        SocketClient c(options_.path);
        c.sendLine("set main POWER 5");
        if (auto line = c.readLine()) got.push_back(*line);
        closed = c.closedByServer();
    });
    ASSERT_EQ(got.size(), 1u);
    // The peer gets exactly one "error refused" line, then the server closes, and POWER stays 0,
    // so the set never ran.
    EXPECT_TRUE(got[0].starts_with("error refused")) << got[0];
    EXPECT_TRUE(closed);
    EXPECT_EQ(value(power_), 0);
}

TEST_F(ControlSocketTest, TwoClientsInterleavedEachGetTheirOwnAnswersInOrder) {
    startSocket();
    constexpr int kCommands = 40;
    Lines gotA, gotB;
    runWithClients([&] {
        SocketClient a(options_.path), b(options_.path);
        // Both send everything at once, so their commands interleave.
        std::string batchA, batchB;
        for (int i = 0; i < kCommands; ++i) {
            // Client A gets two answer lines per round and B gets three, so the totals are 80 and
            // 120 for 40 rounds.
            batchA += "set main POWER " + std::to_string(i) + "\nget main POWER\n";
            batchB += "set main LEVEL " + std::to_string(100 + i) + "\necho b" + std::to_string(i) +
                      "\nget main LEVEL\n";
        }
        // B's batch goes out from a third thread so that both writes are in flight together;
        // sending both from one thread could finish A before B starts.
        std::thread sendB([&] { b.send(batchB); });
        a.send(batchA);
        sendB.join();
        // All of A's answers are read before B's. Each connection's answers are expected only in
        // its own order.
        for (int i = 0; i < 2 * kCommands; ++i)
            if (auto l = a.readLine()) gotA.push_back(*l);
        for (int i = 0; i < 3 * kCommands; ++i)
            if (auto l = b.readLine()) gotB.push_back(*l);
    });
    ASSERT_EQ(gotA.size(), 2u * kCommands);
    ASSERT_EQ(gotB.size(), 3u * kCommands);
    for (int i = 0; i < kCommands; ++i) {
        EXPECT_EQ(gotA[2 * i], "ok");
        EXPECT_EQ(gotA[2 * i + 1], "value \"" + std::to_string(i) + "\"");
        EXPECT_EQ(gotB[3 * i], "ok");
        EXPECT_EQ(gotB[3 * i + 1], "b" + std::to_string(i));
        EXPECT_EQ(gotB[3 * i + 2], "value \"" + std::to_string(100 + i) + "\"");
    }
}

TEST_F(ControlSocketTest, ADialogIsAnsweredByItsClientWhileTheOthersWait) {
    startSocket();
    Lines gotA, gotB;
    runWithClients([&] {
        SocketClient a(options_.path), b(options_.path);
        a.sendLine("press main ASK");
        if (auto l = a.readLine()) gotA.push_back(*l);  // the dialog
        // Sent while the dialog is up: runs once it has closed.
        b.sendLine("get main ANSWER");
        a.sendLine("answer yes");
        // The "ok" for the answer line comes first, then the "ok" for the press, whose callback
        // has now returned.
        for (auto& l : a.readAnswer()) gotA.push_back(l);  // answer's ok
        for (auto& l : a.readAnswer()) gotA.push_back(l);  // press's ok
        if (auto l = b.readLine()) gotB.push_back(*l);
    });
    EXPECT_EQ(gotA, (Lines{"dialog 1 confirm \"Ask\" \"Sure?\"", "ok", "ok"}));
    EXPECT_EQ(gotB, (Lines{"value \"1\""}));
}

TEST_F(ControlSocketTest, AnUnansweredDialogTakesItsDefaultAfterTheTimeOutAndSaysSo) {
    // After 100 ms the dialog takes its default, the client is told "dialog 1 timeout", and the
    // press still gets its "ok". ANSWER then reads 0.
    options_.dialogTimeoutMs = 100;
    startSocket();
    Lines got;
    runWithClients([&] {
        SocketClient a(options_.path);
        a.sendLine("press main ASK");
        got = a.readAnswer();
        a.sendLine("get main ANSWER");
        if (auto l = a.readLine()) got.push_back(*l);
    });
    EXPECT_EQ(got, (Lines{"dialog 1 confirm \"Ask\" \"Sure?\"", "dialog 1 timeout", "ok",
                          "value \"0\""}));
}

TEST_F(ControlSocketTest, AClientGoneMidCommandLeavesTheProgramResponsive) {
    // Far longer than the test may wait: only the client's end closes it.
    options_.dialogTimeoutMs = 600000;
    startSocket();
    Lines gotB;
    std::optional<std::string> dialogLine, started;
    runWithClients([&] {
        SocketClient a(options_.path), waiting(options_.path), b(options_.path);
        a.sendLine("press main ASK");
        dialogLine = a.readLine();
        // Closing A while its dialog is open makes the dialog take its default of 0, which B later
        // reads.
        a.close();  // what the kernel does for a killed process
        // Gone in a long wait: the wait ends, the command behind it never runs.
        waiting.send("echo started\nwait 600000\nset main POWER 9\n");
        started = waiting.readLine();
        waiting.close();
        // B's commands being answered shows the loop carried on after both clients left.
        b.sendLine("get main ANSWER");
        if (auto l = b.readLine()) gotB.push_back(*l);
        b.sendLine("set main LEVEL 3");
        for (auto& l : b.readAnswer()) gotB.push_back(l);
    });
    ASSERT_TRUE(dialogLine.has_value());
    EXPECT_TRUE(dialogLine->starts_with("dialog 1 confirm")) << *dialogLine;
    EXPECT_EQ(started, "started");
    EXPECT_EQ(gotB, (Lines{"value \"0\"", "ok"}));  // the question's default: no
    EXPECT_EQ(value(power_), 0);
    EXPECT_EQ(value(level_), 3);
}

// Each case gets its own connection and is followed by "echo next". Exactly two lines back means
// the bad line produced one error and the connection kept reading.
TEST_F(ControlSocketTest, AMalformedOrOverlongLineGetsOneErrorAndNothingElse) {
    startSocket();
    const struct {
        const char* name;
        std::string line;
        const char* error;
    } cases[] = {
        {"1 MB line", std::string(1 << 20, 'x'), "error line too long"},
        {"1 MB command", "set main POWER " + std::string(1 << 20, '7'), "error line too long"},
        {"bad quoting", "set main POWER \"7", "error missing closing quote"},
        {"unknown command", "frobnicate", "error unknown command"},
    };
    std::vector<Lines> got(std::size(cases));
    runWithClients([&] {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SocketClient a(options_.path);
            a.send(cases[i].line + "\necho next\n");
            // Reading stops at "next". Without it, reading goes on until the server closes the
            // connection.
            while (auto l = a.readLine()) {
                got[i].push_back(*l);
                if (*l == "next") break;
            }
        }
    });
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        ASSERT_EQ(got[i].size(), 2u) << c.name;
        EXPECT_TRUE(got[i][0].starts_with(c.error)) << c.name << ": " << got[i][0];
        EXPECT_EQ(got[i][1], "next") << c.name;
    }
    // Neither the oversized set nor the one with bad quoting changed POWER.
    EXPECT_EQ(value(power_), 0);
}

TEST_F(ControlSocketTest, AHalfClosedClientStillReadsEveryAnswer) {
    startSocket();
    Lines got;
    bool closed = false;
    runWithClients([&] {
        SocketClient a(options_.path);
        a.send("set main POWER 4\nwait 20\nget main POWER\n");
        // Only the sending half is shut. The server must still run all three commands, including
        // the 20 ms wait, answer each, and then close the connection.
        a.shutdownWrite();
        for (int i = 0; i < 3; ++i)
            if (auto l = a.readLine()) got.push_back(*l);
        closed = a.closedByServer();
    });
    EXPECT_EQ(got, (Lines{"ok", "ok", "value \"4\""}));
    EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace hlc::ui
