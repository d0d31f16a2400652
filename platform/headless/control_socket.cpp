/*
 * Serves the automation commands over a Unix domain stream socket. An I/O thread accepts, reads
 * and writes the connections, and each complete line it receives is posted to the main thread,
 * where the client's own CommandRunner runs it. Core owns the listening socket, a wake pipe that
 * interrupts the I/O thread's poll, and the list of clients; each Client keeps an inbox of lines
 * and an outbox of answers under its own mutex. schedule posts at most one runNext per client at a
 * time, and runNext schedules the next line when it ends, so a client's lines run one after
 * another in order. A dialog opened by a command blocks in openDialog, running the front end's
 * loop until the client answers, the time-out passes or the client goes away.
 */
#include "platform/headless/control_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/frontend.h"
#include "platform/headless/commands.h"
#include "platform/log.h"

namespace hlc::ui {

// Only the user id is compared; the peer's pid and gid play no part in the decision.
bool peerAllowed(const PeerCredentials& peer, uid_t owner) {
    return peer.uid == owner;
}

// A non-empty XDG_RUNTIME_DIR gives "<dir>/hlc"; unset or empty falls back to /tmp/hlc-<effective
// uid>. For example, uid 1000 and instance "a" give /tmp/hlc-1000/a.sock. The instance name is
// inserted as given.
std::string defaultControlSocketPath(const std::string& instance) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = runtime && *runtime
                             ? std::string(runtime) + "/hlc"
                             : "/tmp/hlc-" + std::to_string(static_cast<unsigned>(::geteuid()));
    return folder + "/" + instance + ".sock";
}

namespace {

// Lines read but not yet run, per client: reading stops there until the
// main thread catches up.
constexpr std::size_t kMaxQueuedLines = 256;
// Answers a client leaves unread: beyond this it is disconnected.
constexpr std::size_t kMaxUnsent = 16u << 20;

// Takes the error number as a parameter so a caller can pass an errno it saved before later calls
// overwrite it, as clearStaleSocket does around close().
std::string errnoText(int e) {
    return std::strerror(e);
}

// With no slash the folder is the current one, and a slash only at the start means the root. For
// example, "/x.sock" gives "/" and "a/b/c.sock" gives "a/b".
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The socket's folder. The program's own folder is made owner only and is
// refused when it is not a real folder of this user.
bool prepareFolder(const std::string& folder, bool own, std::string* error) {
    // lstat rather than stat, so a symbolic link is not followed and then fails the S_ISDIR test
    // below.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        // Only a missing folder is created, with mode 0700 and only its last component, so a
        // missing parent fails here. Any other lstat error is reported at once.
        if (errno != ENOENT || ::mkdir(folder.c_str(), 0700) != 0) {
            *error = "cannot make the folder " + folder + ": " + errnoText(errno);
            return false;
        }
        // Read again so the type, owner and mode checks below see the folder just made.
        if (::lstat(folder.c_str(), &st) != 0) {
            *error = "cannot read the folder " + folder + ": " + errnoText(errno);
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = folder + " is not a folder";
        return false;
    }
    // A folder the user named only has to be a folder; ownership and mode are left as they are.
    if (!own) return true;
    if (st.st_uid != ::geteuid()) {
        *error = "the folder " + folder + " belongs to another user";
        return false;
    }
    // Any group or other bit (mode & 077) resets the folder to 0700; a folder that is already
    // private is not touched.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        *error = "cannot make the folder " + folder + " private: " + errnoText(errno);
        return false;
    }
    return true;
}

bool fillAddress(const std::string& path, sockaddr_un& address, std::string* error) {
    address = {};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating NUL, so the length must be strictly below
    // its size.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        *error = "the socket path " + path + " is " +
                 (path.empty() ? std::string("empty") : std::string("too long"));
        return false;
    }
    // Copies the NUL as well, which is why size() + 1 bytes are taken.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A path that exists already: only a stale socket of this user (nobody
// listens on it) is removed; anything else is left as it is.
bool clearStaleSocket(const std::string& path, const sockaddr_un& address, std::string* error) {
    struct stat st {};
    // A missing path has nothing to clear, so bind can go ahead.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        *error = "cannot read " + path + ": " + errnoText(errno);
        return false;
    }
    // Only a socket owned by the effective user is considered further; files, folders, links and
    // other users' sockets make start() fail.
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
        *error = path + " exists and is not a control socket of this user; it is left alone";
        return false;
    }
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        *error = "cannot make a socket: " + errnoText(errno);
        return false;
    }
    // A trial connect tells a live listener (success) from a stale file (ECONNREFUSED). errno is
    // saved before close() can change it.
    const int r = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int e = errno;
    ::close(probe);
    if (r == 0) {
        *error = "another program listens on " + path;
        return false;
    }
    // Any other failure, such as a permission error, leaves the file where it is.
    if (e != ECONNREFUSED) {
        *error = "cannot check " + path + ": " + errnoText(e);
        return false;
    }
    if (::unlink(path.c_str()) != 0) {
        *error = "cannot remove the stale socket " + path + ": " + errnoText(errno);
        return false;
    }
    HLC_INFO("control socket: removed the stale socket %s", path.c_str());
    return true;
}

}  // namespace

// ------------------------------------------------------------ one client

struct Client;

// Shared state of one socket. It is held by shared_ptr from the ControlSocket, the I/O thread's
// lambda and every posted runNext, so it outlives whichever of them ends last.
struct ControlSocket::Core : std::enable_shared_from_this<ControlSocket::Core> {
    explicit Core(ControlSocketOptions o) : options(std::move(o)) {}

    ControlSocketOptions options;
    int listenFd = -1;
    // Any thread writes wake[1] to end the I/O thread's poll; the I/O thread drains wake[0].
    int wake[2] = {-1, -1};
    // Inode of the socket file made by start(); stop() unlinks the path only while it still has
    // this inode.
    ino_t boundInode = 0;
    std::thread io;
    // Asks ioMain to leave its loop; it is read after each poll returns.
    std::atomic<bool> stopping{false};
    // Set by stop() after the join. runNext and openDialog read it on the main thread, so no
    // command starts and no dialog waits afterwards.
    std::atomic<bool> stopped{false};

    std::mutex mutex;  // guards clients
    std::vector<std::shared_ptr<Client>> clients;

    // main thread only
    int nextDialogId = 1;
    // Dialogs open across all clients. While it is above zero, runNext holds back every client
    // that has no dialog of its own.
    int openDialogs = 0;

    // The pipe is non-blocking, so when it is full the write fails and is ignored, while the pipe
    // already reads as ready.
    void wakeIo() {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake[1], &c, 1);
    }
    void ioMain();
    void accept();
    void schedule(const std::shared_ptr<Client>& client);
    void scheduleAll();
    void runNext(const std::shared_ptr<Client>& client);
};

// One connection. As a CommandHost it takes its commands' output. As the DialogHandler installed
// while its commands run, it receives their dialogs. As a DialogOpener, it announces each dialog
// and waits for the answer.
struct Client : CommandHost, DialogHandler, DialogOpener, std::enable_shared_from_this<Client> {
    Client(ControlSocket::Core& core, int fd, PeerCredentials peer)
        : core(core), fd(fd), peer(peer), runner(*this) {}

    // An item with tooLong set and an empty line stands for a line longer than maxLineBytes;
    // runNext answers it with an error.
    struct Item {
        std::string line;
        bool tooLong = false;
    };

    ControlSocket::Core& core;  // outlives every client (they hold a reference through posts)

    // I/O thread only
    int fd;
    PeerCredentials peer;
    // Bytes of a line whose newline has not arrived yet.
    std::string partial;
    bool discarding = false;  // the rest of an over-long line

    // guarded by mutex
    std::mutex mutex;
    std::deque<Item> inbox;
    std::string outbox;
    // Raised in take and lowered by Running's destructor, so it counts queued lines plus the one
    // running. A half-closed client is closed only at zero.
    std::size_t unfinished = 0;  // lines queued or running
    // True while a runNext for this client is posted but has not started yet.
    bool scheduled = false;
    bool inputEnded = false;  // the client sends nothing more (half-closed)
    // Set once the connection is closed. printLine then drops output, and runFor's waits end at
    // once.
    std::atomic<bool> gone{false};

    // main thread only
    int running = 0;                      // its commands on the main thread's stack
    // Stack of open dialogs, innermost last; answer and cancel act on the back one.
    std::vector<PendingDialog*> dialogs;  // waiting for its answer
    int shown = 0;                        // dialogs it has been shown
    CommandRunner runner;

    // ---- CommandHost
    void printLine(const std::string& line) override {
        {
            // Appends under the client's mutex, then wakes the I/O thread to send the text.
            std::lock_guard<std::mutex> g(mutex);
            if (gone) return;
            outbox += line;
            outbox += '\n';
        }
        core.wakeIo();
    }
    PendingDialog* topDialog() override { return dialogs.empty() ? nullptr : dialogs.back(); }
    int dialogsOpened() const override { return shown; }
    // A wait of a client that went away ends at once.
    bool runFor(int milliseconds, const std::function<bool()>& done) override {
        // gone is tested along with done, so a client's wait ends as soon as ioMain drops it. An
        // empty done never ends the wait by itself. Without a front end, the condition is
        // evaluated once and its value returned.
        const std::function<bool()> until = [&] { return gone.load() || (done && done()); };
        FrontEnd* fe = frontEnd();
        return fe ? fe->runFor(milliseconds, until) : until();
    }
    void quit(int code) override { QuitUserInterface(code); }

    // ---- DialogHandler: the dialogs its command opens
    void message(const std::string& title, const std::string& text) override {
        driverMessage(*this, title, text, nullptr);
    }
    void messageWithDetail(const std::string& title, const std::string& text,
                           const std::string& detail) override {
        driverMessage(*this, title, text, &detail);
    }
    int confirm(const std::string& title, const std::string& text) override {
        return driverConfirm(*this, title, text);
    }
    int prompt(const std::string& title, const std::string& text, int maxLength,
               std::string& response) override {
        return driverPrompt(*this, title, text, maxLength, response);
    }
    int fileSelect(const FileDialogRequest& request, std::vector<std::string>& paths) override {
        return driverFileSelect(*this, request, paths);
    }

    // ---- DialogOpener
    void openDialog(PendingDialog& dialog, const std::string& describe) override {
        // The id is taken and shown is counted before gone is checked, so wait-dialog's count
        // moves even when nobody can answer.
        dialog.id = core.nextDialogId++;
        ++shown;
        printLine("dialog " + std::to_string(dialog.id) + " " + describe);
        // The dialog returns unanswered, and the driver* functions turn that into the default
        // result.
        if (gone || core.stopped) return;  // nobody can answer: the default
        dialogs.push_back(&dialog);
        ++core.openDialogs;
        // Its next commands (the answer) run inside the dialog.
        core.schedule(shared_from_this());
        const auto opened = std::chrono::steady_clock::now();
        // The front end's loop runs until the dialog is answered, the time-out passes or the
        // client goes; posted runNext calls run inside it.
        runFor(core.options.dialogTimeoutMs, [&] { return dialog.answered; });
        // Nested dialogs open and close within nested calls of this method, so the one popped is
        // always this one.
        dialogs.pop_back();
        --core.openDialogs;
        // Not the time-out when the loop ended first (the program quits).
        const bool timedOut = std::chrono::steady_clock::now() - opened >=
                              std::chrono::milliseconds(core.options.dialogTimeoutMs);
        if (!dialog.answered && !gone && timedOut) {
            HLC_WARN(
                "control socket: dialog %d \"%s\" not answered within %d ms; it takes its "
                "default",
                dialog.id, dialog.title.c_str(), core.options.dialogTimeoutMs);
            printLine("dialog " + std::to_string(dialog.id) + " timeout");
        }
        // Clients held back by this dialog, through openDialogs or the running check, may now go
        // on, so all are scheduled again.
        core.scheduleAll();
    }

    // ---- I/O thread
    // Cuts what arrived into lines; an over-long line becomes one error.
    void take(const char* data, std::size_t size) {
        // Example with maxLineBytes 4: "ab\ncdefgh" queues "ab". Then "cdefgh" grows partial to 6
        // bytes, past the limit, so one tooLong item is queued; with no newline in this chunk,
        // discarding drops bytes up to the next newline. A line of exactly 4 bytes is accepted.
        std::size_t queued = 0;
        {
            std::lock_guard<std::mutex> g(mutex);
            std::size_t at = 0;
            while (at < size) {
                const char* nl = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
                const std::size_t end = nl ? static_cast<std::size_t>(nl - data) : size;
                if (discarding) {
                    if (nl) discarding = false;
                } else {
                    partial.append(data + at, end - at);
                    if (partial.size() > core.options.maxLineBytes) {
                        inbox.push_back({{}, true});
                        ++unfinished;
                        ++queued;
                        partial.clear();
                        discarding = nl == nullptr;
                    } else if (nl) {
                        inbox.push_back({std::move(partial), false});
                        ++unfinished;
                        ++queued;
                        partial.clear();
                    }
                }
                // Steps past the newline, or to the end of the data when none was found.
                at = end + (nl ? 1 : 0);
            }
        }
        // Called after the mutex is released, since schedule takes the same mutex itself.
        if (queued) core.schedule(shared_from_this());
    }
    std::size_t queuedLines() {
        std::lock_guard<std::mutex> g(mutex);
        return inbox.size();
    }
};

// Posts at most one runNext per client. scheduled is set under the client's mutex, and cleared
// again when posting fails (non-zero return), so a later call can retry.
void ControlSocket::Core::schedule(const std::shared_ptr<Client>& client) {
    {
        std::lock_guard<std::mutex> g(client->mutex);
        if (client->scheduled || client->inbox.empty() || client->gone) return;
        client->scheduled = true;
    }
    // The posted task holds both the Core and the client, keeping them alive until it runs even if
    // the client is dropped meanwhile.
    auto self = shared_from_this();
    if (postToMainThread([self, client] { self->runNext(client); }) != 0) {
        std::lock_guard<std::mutex> g(client->mutex);
        client->scheduled = false;
    }
}

// Copies the list under the core mutex and schedules without holding it, since schedule takes each
// client's mutex.
void ControlSocket::Core::scheduleAll() {
    std::vector<std::shared_ptr<Client>> all;
    {
        std::lock_guard<std::mutex> g(mutex);
        all = clients;
    }
    for (const auto& c : all) schedule(c);
}

void ControlSocket::Core::runNext(const std::shared_ptr<Client>& client) {
    Client::Item item;
    {
        std::lock_guard<std::mutex> g(client->mutex);
        // Cleared first, so that any later schedule call can post again even when this call
        // returns without running anything.
        client->scheduled = false;
        if (stopped || client->gone || client->inbox.empty()) return;
        // Its own command waits (a "wait", a "wait-until"): the next one
        // follows it. Only an answer to its own dialog runs inside.
        if (client->running > static_cast<int>(client->dialogs.size())) return;
        // Another client's dialog is up: modal, as for the operator.
        if (openDialogs > 0 && client->dialogs.empty()) return;
        // Example: running 1 with one dialog of its own (1 > 1 is false) lets the answer through;
        // running 1 with none holds the line until the wait ends.
        item = std::move(client->inbox.front());
        client->inbox.pop_front();
    }
    // Installs this client as the dialog handler for one command and restores the previous handler
    // on every exit from the block. It also keeps running in step and lowers unfinished once the
    // command is over.
    struct Running {
        Client& c;
        DialogHandler* before;
        explicit Running(Client& c) : c(c), before(setDialogHandler(&c)) { ++c.running; }
        ~Running() {
            --c.running;
            setDialogHandler(before);
            std::lock_guard<std::mutex> g(c.mutex);
            --c.unfinished;
        }
    };
    {
        Running r(*client);
        if (item.tooLong) {
            client->printLine("error line too long (more than " +
                              std::to_string(options.maxLineBytes) + " bytes)");
        } else {
            client->runner.execute(item.line);
        }
    }
    // The I/O thread re-checks unfinished for a half-closed client.
    wakeIo();  // a half-closed client may be done now
    // Does nothing when the inbox is empty, so the chain of posts stops there.
    schedule(client);
}

// ------------------------------------------------------------ the I/O thread

void ControlSocket::Core::accept() {
    // The listening socket is non-blocking, so one poll event is served by accepting until EAGAIN
    // empties the backlog.
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                HLC_WARN("control socket: accept failed: %s", errnoText(errno).c_str());
            return;
        }
        ucred cred{};
        socklen_t len = sizeof cred;
        PeerCredentials peer;
        const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0;
        if (known) peer = {cred.pid, cred.uid, cred.gid};
        std::string refusal;
        // Credentials that cannot be read count as a refusal; the log then shows the zero defaults
        // of peer.
        if (!known || !peerAllowed(peer, options.owner)) {
            refusal = "error refused: the control socket takes commands from its own user only\n";
            HLC_WARN("control socket: refused a client of user %u (process %d)",
                     static_cast<unsigned>(peer.uid), static_cast<int>(peer.pid));
        } else {
            std::lock_guard<std::mutex> g(mutex);
            if (clients.size() >= options.maxClients) {
                refusal = "error refused: too many clients\n";
                HLC_WARN("control socket: refused a client, %zu are connected", clients.size());
            }
        }
        if (!refusal.empty()) {
            // Sent once without blocking; whatever does not fit is lost before the connection is
            // closed.
            [[maybe_unused]] const ssize_t n =
                ::send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        HLC_INFO("control socket: client of process %d connected", static_cast<int>(peer.pid));
        std::lock_guard<std::mutex> g(mutex);
        // The new client's fd joins poll from the next round of ioMain.
        clients.push_back(std::make_shared<Client>(*this, fd, peer));
    }
}

void ControlSocket::Core::ioMain() {
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Client>> polled;
    // One 64 KiB buffer on the I/O thread's stack is reused for every recv.
    char chunk[65536];
    while (!stopping) {
        {
            std::lock_guard<std::mutex> g(mutex);
            // A snapshot, so the round runs without the core mutex; fds[i + 2] always belongs to
            // polled[i].
            polled = clients;
        }
        fds.assign({{wake[0], POLLIN, 0}, {listenFd, POLLIN, 0}});
        for (const auto& c : polled) {
            short events = 0;
            {
                std::lock_guard<std::mutex> g(c->mutex);
                // Reading pauses while input has ended or kMaxQueuedLines lines wait; the rest
                // stays in the socket's buffer until the main thread catches up.
                if (!c->inputEnded && c->inbox.size() < kMaxQueuedLines) events |= POLLIN;
                // POLLOUT is asked for only when there is something to send; otherwise poll would
                // return at once each round.
                if (!c->outbox.empty()) events |= POLLOUT;
            }
            fds.push_back({c->fd, events, 0});
        }
        // No time-out: only socket activity or wakeIo ends the wait.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            HLC_ERROR("control socket: poll failed: %s", errnoText(errno).c_str());
            return;
        }
        if (fds[0].revents) {
            // Drains every byte, since several wakeIo calls may have written before this round.
            char drain[64];
            while (::read(wake[0], drain, sizeof drain) > 0) {
            }
        }
        if (stopping) break;
        if (fds[1].revents & POLLIN) accept();
        for (std::size_t i = 0; i < polled.size(); ++i) {
            Client& c = *polled[i];
            const short rev = fds[i + 2].revents;
            bool drop = false;
            // A peer that closed both ways (killed, or done) reads nothing
            // more: its unrun commands are dropped.
            if (rev & (POLLHUP | POLLERR | POLLNVAL)) drop = true;
            if (!drop && (rev & POLLIN)) {
                // One recv per round, of at most one chunk; the rest arrives in later rounds.
                const ssize_t got = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
                if (got > 0) {
                    c.take(chunk, static_cast<std::size_t>(got));
                } else if (got == 0) {
                    std::lock_guard<std::mutex> g(c.mutex);
                    c.inputEnded = true;  // it may still read the answers
                } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    drop = true;
                }
            }
            if (!drop) {
                std::lock_guard<std::mutex> g(c.mutex);
                if (!c.outbox.empty()) {
                    // One send per round. A partial send leaves the unsent rest at the front of
                    // the outbox.
                    const ssize_t sent =
                        ::send(c.fd, c.outbox.data(), c.outbox.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (sent > 0) {
                        c.outbox.erase(0, static_cast<std::size_t>(sent));
                    } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK &&
                               errno != EINTR) {
                        drop = true;
                    }
                }
                // kMaxUnsent is 16 MiB of unread answers.
                if (c.outbox.size() > kMaxUnsent) {
                    HLC_WARN("control socket: a client does not read its answers; disconnected");
                    drop = true;
                }
                // Half-closed and every command answered: done.
                if (c.inputEnded && c.unfinished == 0 && c.outbox.empty()) drop = true;
            }
            if (drop) {
                {
                    std::lock_guard<std::mutex> g(c.mutex);
                    // gone is set under the client's mutex so printLine stops appending. The
                    // Client object itself lives on while a posted runNext still holds it.
                    c.gone = true;
                    c.inbox.clear();
                    c.outbox.clear();
                }
                ::close(c.fd);
                c.fd = -1;
                std::lock_guard<std::mutex> g(mutex);
                // std::erase removes this client's shared_ptr from the shared list under the core
                // mutex.
                std::erase(clients, polled[i]);
            }
        }
    }
}

// ------------------------------------------------------------ the socket

ControlSocket::ControlSocket(ControlSocketOptions options)
    : core_(std::make_shared<Core>(std::move(options))) {
    // -1 stands for the effective uid of the running program.
    if (core_->options.owner == static_cast<uid_t>(-1)) core_->options.owner = ::geteuid();
}

ControlSocket::~ControlSocket() {
    stop();
}

const std::string& ControlSocket::path() const {
    return core_->options.path;
}

bool ControlSocket::start(std::string* error) {
    std::string ignored;
    // From here on, error always points somewhere, so the helpers can write to it unconditionally.
    if (!error) error = &ignored;
    Core& c = *core_;
    // Starting twice is a no-op that reports success.
    if (c.io.joinable()) return true;
    const std::string& path = c.options.path;
    sockaddr_un address{};
    if (!fillAddress(path, address, error)) return false;
    if (!prepareFolder(folderOf(path), c.options.privateFolder, error)) return false;
    if (!clearStaleSocket(path, address, error)) return false;
    // Non-blocking, as accept() relies on EAGAIN to end its loop.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = "cannot make a socket: " + errnoText(errno);
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        *error = "cannot create " + path + ": " + errnoText(errno);
        ::close(fd);
        return false;
    }
    // Owner only before anyone can connect: connections wait for listen().
    struct stat st {};
    // chmod runs between bind and listen, so no client can connect before the file is owner only.
    // lstat records the inode that stop() compares.
    if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &st) != 0 ||
        ::listen(fd, 16) != 0) {
        *error = "cannot set up " + path + ": " + errnoText(errno);
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    // Both ends are non-blocking: wakeIo never blocks, and the drain loop in ioMain ends when the
    // pipe is empty.
    if (::pipe2(c.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = "cannot make a pipe: " + errnoText(errno);
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    c.listenFd = fd;
    c.boundInode = st.st_ino;
    // Reset so the socket can be started again after stop().
    c.stopping = false;
    c.stopped = false;
    auto core = core_;
    // The thread holds its own shared_ptr to the Core.
    c.io = std::thread([core] { core->ioMain(); });
    return true;
}

void ControlSocket::stop() {
    Core& c = *core_;
    if (!c.io.joinable()) return;
    // stopping is set before the wake, so the poll that returns sees it and the loop ends.
    c.stopping = true;
    c.wakeIo();
    // Joined before the clients are touched, since until then only the I/O thread uses their fds.
    c.io.join();
    c.stopped = true;
    std::vector<std::shared_ptr<Client>> all;
    {
        std::lock_guard<std::mutex> g(c.mutex);
        // The swap leaves the client list empty for a later start().
        all.swap(c.clients);
    }
    for (const auto& client : all) {
        {
            std::lock_guard<std::mutex> g(client->mutex);
            client->gone = true;
            client->inbox.clear();
            client->outbox.clear();
        }
        // ioMain sets fd to -1 after closing it, so no fd is closed twice.
        if (client->fd >= 0) ::close(client->fd);
        client->fd = -1;
    }
    // Removed only while it is still the socket we made.
    struct stat st {};
    // A file that replaced the socket since start() has another inode and is left in place.
    if (::lstat(c.options.path.c_str(), &st) == 0 && st.st_ino == c.boundInode)
        ::unlink(c.options.path.c_str());
    ::close(c.listenFd);
    c.listenFd = -1;
    ::close(c.wake[0]);
    ::close(c.wake[1]);
    c.wake[0] = c.wake[1] = -1;
}

}  // namespace hlc::ui
