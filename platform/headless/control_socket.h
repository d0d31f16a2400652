#pragma once
// The control socket: the automation commands (docs/automation.md) over a
// Unix domain socket, so a script can drive the running program while the
// operator still sees its windows. Same parser and commands as standard
// input (commands.h); it works with either front-end.
//
// Several clients may connect. Each client's commands run one at a time, in
// the order sent, on the main thread (through the front-end's post()); the
// clients' commands interleave between whole commands. A dialog that a
// client's command opens is shown to that client as a "dialog" line and
// waits for its answer; meanwhile the other clients' commands wait (the
// dialog is modal). A dialog nobody answers within the time-out closes with
// its default, and the client reads "dialog <id> timeout". A client that
// goes away mid-command leaves its command to end as it would (its open
// dialogs take their defaults at once) and its later commands unrun.
//
// Threading rule: one I/O thread accepts, reads and writes the sockets and
// never runs a command; the main thread runs the commands and queues their
// answers. A client's queues are guarded by its own mutex. start() and stop()
// belong to one thread (the program's main thread).
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace hlc::ui {

// What the kernel says of a connected peer (SO_PEERCRED).
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Only the user the program runs as may drive it.
bool peerAllowed(const PeerCredentials& peer, uid_t owner);

// Where the socket of instance `instance` lives:
// $XDG_RUNTIME_DIR/hlc/<instance>.sock, or /tmp/hlc-<uid>/<instance>.sock
// when XDG_RUNTIME_DIR is not set.
std::string defaultControlSocketPath(const std::string& instance);

struct ControlSocketOptions {
    std::string path;
    // The folder is the program's own (the default path's): made owner only,
    // refused when it is not a folder of this user. A folder named by the
    // user is taken as it is; the socket itself is owner only either way.
    bool privateFolder = false;
    // Whose peers are let in; the program's own user unless a test says.
    uid_t owner = static_cast<uid_t>(-1);  // -1: geteuid()
    int dialogTimeoutMs = 60000;
    // A longer line is answered "error line too long" and dropped.
    std::size_t maxLineBytes = 64 * 1024;
    std::size_t maxClients = 16;
};

class ControlSocket {
public:
    explicit ControlSocket(ControlSocketOptions options);
    ~ControlSocket();  // stop()
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    // Makes the folder (owner only when it is the default folder) and the
    // socket (owner only), then starts the I/O thread. A path that exists is
    // taken over only when it is a stale socket of the same user (nobody
    // listens on it); anything else is left alone and start() fails with
    // the reason in *error.
    bool start(std::string* error);
    // Closes every connection, removes the socket file and joins the I/O
    // thread. Commands queued but not started are dropped.
    void stop();
    const std::string& path() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace hlc::ui
