#pragma once
// A simulated controller served on a pseudo-terminal. The program opens the
// terminal's path like a serial port; every line it writes is recorded with
// a time stamp and answered by the controller model. Fault modes make the
// controller misbehave on demand: stay silent, flood at full line rate, send
// garbage bytes, lines over 254 bytes or lines that do not begin with a letter,
// or close its end while connected.
//
// Threading rule: one I/O thread serves the terminal. Every public member may
// be called from any thread: requests are handed to the I/O thread, the model
// is guarded by a mutex (withModel), and the traffic record is thread-safe.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "sim/controller_model.h"
#include "sim/traffic.h"

namespace hlc::sim {

enum class FaultMode {
    None,       // answers every command
    Silent,     // records commands, answers nothing
    Flood,      // sends "H" lines as fast as the terminal takes them, and answers
    Garbage,    // every answer is preceded by random bytes (bit 7 set on some)
    Overlong,   // every answer is padded to 300 characters before its carriage return
    NonLetter,  // every answer begins with a digit
    Drop,       // closes its end after dropAfterLines received lines
};

const char* faultModeName(FaultMode mode);
bool faultModeFromName(std::string_view name, FaultMode& mode);
// "none, silent, flood, garbage, overlong, nonletter, drop"
std::string faultModeNames();

inline constexpr int kOverlongLength = 300;
inline constexpr int kGarbageLength = 16;

struct SimOptions {
    ControllerConfig controller;
    FaultMode fault = FaultMode::None;
    int dropAfterLines = 1;
    unsigned seed = 1;  // the garbage bytes
    // A stable name for the terminal: a symbolic link kept pointing at it,
    // gone while the cable is out (as a USB adapter's device goes).
    std::string linkPath;
    // After a drop, the terminal comes back this many ms later (a new
    // pseudo-terminal, the link pointed at it) and the controller answers
    // as before; negative: it stays gone.
    int replugAfterMs = -1;
};

class PtySimulator {
public:
    explicit PtySimulator(SimOptions options = {});
    ~PtySimulator();
    PtySimulator(const PtySimulator&) = delete;
    PtySimulator& operator=(const PtySimulator&) = delete;

    // Opens the pseudo-terminal and starts serving it. False, with the reason
    // in *error, when no terminal could be made.
    bool start(std::string* error = nullptr);
    // Stops serving and closes the terminal.
    void stop();
    // The path the program opens ("/dev/pts/N"; another one after a re-plug).
    std::string path() const;
    // How many times the terminal came back after a drop.
    int replugs() const { return replugs_.load(); }

    void setFault(FaultMode mode) { fault_.store(mode); }
    FaultMode fault() const { return fault_.load(); }
    // Sends an unsolicited line (a carriage return is appended).
    void sendLine(const std::string& text);
    // Sends bytes as they stand (partial lines, long runs).
    void sendBytes(const std::string& bytes);
    // Closes the simulator's end now, as a pulled cable would.
    void dropConnection();
    bool dropped() const { return dropped_.load(); }

    TrafficRecord& traffic() { return traffic_; }
    std::uint64_t floodLinesSent() const { return floodLines_.load(); }

    // Called on the I/O thread after a command changed a channel's power or
    // switch, with copies of both, before the command's replies go out; so
    // whoever saw the reply finds what the observer did already done. Set it
    // before start().
    using ChannelObserver =
        std::function<void(const std::vector<int>& powers, const std::vector<int>& switches)>;
    void setChannelObserver(ChannelObserver observer) { channelObserver_ = std::move(observer); }

    // Runs f(model) with the model locked.
    template <typename F>
    auto withModel(F&& f) {
        std::lock_guard<std::mutex> g(modelMutex_);
        return f(model_);
    }

private:
    void run();
    void takeRequests(bool& dropNow);
    void handleInput();
    void emit(const std::string& reply);
    void appendFlood();
    void writeOut();
    void closeTerminal();
    bool openTerminal(std::string* error);
    void pointLink();
    // Waits out the unplugged time; false when stopped meanwhile.
    bool waitUnplugged();

    SimOptions options_;
    std::atomic<FaultMode> fault_;
    std::mutex modelMutex_;
    ControllerModel model_;
    TrafficRecord traffic_;
    ChannelObserver channelObserver_;

    int master_ = -1;
    int slave_ = -1;  // kept open so the terminal lives while no program holds it
    int wake_ = -1;
    mutable std::mutex pathMutex_;
    std::string path_;
    std::atomic<int> replugs_{0};
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> dropped_{false};
    std::atomic<std::uint64_t> floodLines_{0};

    std::mutex requestMutex_;
    std::string requestedBytes_;
    bool dropRequested_ = false;

    // I/O thread only.
    std::string in_, out_;
    std::uint64_t received_ = 0;
    bool dropAfterInput_ = false;
    std::uint32_t random_ = 1;
    // Replies due later (I/O thread only): due time in steady-clock
    // microseconds, line without its carriage return.
    std::vector<std::pair<std::int64_t, std::string>> timed_;
    void emitDueReplies();
};

}  // namespace hlc::sim
