#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/paths.h"

extern char** environ;

namespace hlc::platform {

namespace {

// Exit codes of children started here. One detached thread per child blocks
// in waitpid(pid): it reaps exactly that child, so we need no SIGCHLD handler
// and never take the status of a child some other part of the program (Qt,
// a library) started and waits for itself.
// Threading rule: `children` and `finishedOrder` are guarded by `mutex`.
struct ChildTable {
    struct Child {
        bool done = false;
        int exitCode = 0;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::unordered_map<int, Child> children;
    std::deque<int> finishedOrder;
};

// Finished children nobody asked about are forgotten after this many.
constexpr std::size_t kKeptExitCodes = 256;

ChildTable& childTable() {
    static ChildTable* t = new ChildTable;  // waiter threads may outlive statics
    return *t;
}

void reap(int pid) {
    int status = 0;
    int r;
    do {
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    int code = -1;
    if (r == pid) {
        if (WIFEXITED(status))
            code = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            code = 128 + WTERMSIG(status);
    }
    ChildTable& t = childTable();
    std::lock_guard<std::mutex> guard(t.mutex);
    auto it = t.children.find(pid);
    if (it == t.children.end()) return;
    it->second.done = true;
    it->second.exitCode = code;
    t.finishedOrder.push_back(pid);
    while (t.finishedOrder.size() > kKeptExitCodes) {
        auto old = t.children.find(t.finishedOrder.front());
        if (old != t.children.end() && old->second.done) t.children.erase(old);
        t.finishedOrder.pop_front();
    }
    t.cv.notify_all();
}

int spawn(const std::string& program, const std::vector<std::string>& args) {
    if (program.empty()) return -1;
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The child starts with no blocked signals and default actions for the
    // signals a GUI program commonly ignores, whatever this process set.
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return -1;
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD, SIGXFSZ})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int err;
    // A name without "/" is looked up in PATH.
    if (program.find('/') == std::string::npos)
        err = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    else
        err = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (err != 0) return -1;
    {
        // Registered before its waiter starts. A finished entry left by an
        // earlier child with the same pid is replaced.
        ChildTable& t = childTable();
        std::lock_guard<std::mutex> guard(t.mutex);
        t.children[pid] = {};
    }
    try {
        std::thread(reap, static_cast<int>(pid)).detach();
    } catch (...) {
        // No thread for the waiter: the child stays a zombie until exit, a
        // far smaller harm than failing a launch that already happened.
    }
    return static_cast<int>(pid);
}

// Splits at spaces and tabs; double quotes group words and are dropped.
std::vector<std::string> splitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    std::string current;
    bool inWord = false;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;  // "" is an empty argument
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(std::move(current));
            current.clear();
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(current));
    return words;
}

}  // namespace

int LaunchExecutable(const std::string& commandLine) {
    std::vector<std::string> words = splitCommandLine(commandLine);
    if (words.empty() || words.front().empty()) return -1;
    std::string program = toNativeSeparators(words.front());
    words.erase(words.begin());
    return spawn(program, words) > 0 ? 0 : -2;
}

int launchProgram(const std::string& program, const std::vector<std::string>& args) {
    return spawn(program, args);
}

bool waitForProgram(int pid, int timeoutMs, int* exitCode) {
    ChildTable& t = childTable();
    std::unique_lock<std::mutex> lock(t.mutex);
    auto known = [&] { return t.children.count(pid) != 0; };
    auto finished = [&] { return !known() || t.children[pid].done; };
    if (!known()) return false;
    if (timeoutMs < 0)
        t.cv.wait(lock, finished);
    else if (!t.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), finished))
        return false;
    auto it = t.children.find(pid);
    if (it == t.children.end()) return false;  // handed to another waiter
    if (exitCode != nullptr) *exitCode = it->second.exitCode;
    t.children.erase(it);
    return true;
}

int openDocument(const std::string& pathOrUrl) {
    if (pathOrUrl.empty()) return -1;
    std::string target = pathOrUrl;
    bool isUrl = target.find("://") != std::string::npos || target.starts_with("mailto:");
    if (!isUrl) target = toNativeSeparators(target);
    // The viewer would take a leading "-" for an option.
    if (target.front() == '-') target = "./" + target;
    return spawn("xdg-open", {target}) > 0 ? 0 : -2;
}

}  // namespace hlc::platform
