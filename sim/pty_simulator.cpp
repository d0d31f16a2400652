/*
 * Serves a simulated controller on a pseudo-terminal from one I/O thread. Other threads queue
 * bytes and drop requests under requestMutex_ and wake that thread through an eventfd. run() polls
 * the master side and the eventfd, splits input into lines, and records each line. It passes each
 * line to the controller model under modelMutex_ and queues the replies, altered by the fault
 * mode, in out_ for writing; delayed replies wait in timed_. A drop closes both ends and the link;
 * when replugAfterMs is not negative, a new terminal takes its place after that wait.
 */
#include "sim/pty_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace hlc::sim {
namespace {

// Checked before appending, so out_ can pass this by the length of one append.
constexpr std::size_t kOutLimit = 1 << 20;    // answers kept while nobody reads
// Checked after complete lines are taken out; the whole unfinished remainder is then cleared, not
// trimmed.
constexpr std::size_t kInLimit = 1 << 16;     // a line without its end is dropped beyond
// run() adds kFloodBatch lines whenever out_ is below this, so the flood never builds up an
// unbounded backlog.
constexpr std::size_t kFloodLowWater = 4096;  // refill the flood below this
constexpr int kFloodBatch = 64;
// Upper bound of every poll wait, so stopping_ and due replies are looked at again at least this
// often.
constexpr int kPollMs = 200;

// Microseconds, so a reply due after n ms never goes out a fraction of a
// millisecond early.
std::int64_t steadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct NamedMode {
    FaultMode mode;
    const char* name;
};
// One table drives all three name functions; its order is the order faultModeNames lists.
constexpr NamedMode kModes[] = {
    {FaultMode::None, "none"},         {FaultMode::Silent, "silent"},
    {FaultMode::Flood, "flood"},       {FaultMode::Garbage, "garbage"},
    {FaultMode::Overlong, "overlong"}, {FaultMode::NonLetter, "nonletter"},
    {FaultMode::Drop, "drop"},
};

// cfmakeraw turns off echo and line editing; CLOCAL and CREAD then let the line accept input
// regardless of modem lines. If tcgetattr fails, the terminal is left as it was.
void makeRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

const char* faultModeName(FaultMode mode) {
    for (const auto& m : kModes)
        if (m.mode == mode) return m.name;
    // A mode missing from kModes is reported as "none".
    return "none";
}

// mode is written only on a match, so a false return leaves it as the caller had it.
bool faultModeFromName(std::string_view name, FaultMode& mode) {
    for (const auto& m : kModes)
        if (name == m.name) {
            mode = m.mode;
            return true;
        }
    return false;
}

std::string faultModeNames() {
    std::string s;
    for (const auto& m : kModes) {
        if (!s.empty()) s += ", ";
        s += m.name;
    }
    return s;
}

PtySimulator::PtySimulator(SimOptions options)
    : options_(std::move(options)),
      fault_(options_.fault),
      model_(options_.controller),
      random_(options_.seed ? options_.seed : 1) {}

PtySimulator::~PtySimulator() {
    stop();
}

std::string PtySimulator::path() const {
    std::lock_guard<std::mutex> g(pathMutex_);
    return path_;
}

// The master is made non-blocking so handleInput and writeOut stop when nothing more can move.
// path_ is set under pathMutex_ because path() may run on any thread.
bool PtySimulator::openTerminal(std::string* error) {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        if (error) *error = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    // Raw both ways: no echo, carriage returns and line feeds pass untouched.
    makeRaw(slave_);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    std::lock_guard<std::mutex> g(pathMutex_);
    path_ = name;
    return true;
}

// The link is replaced in one step: whoever opens it meanwhile finds either
// the old terminal or the new one.
void PtySimulator::pointLink() {
    if (options_.linkPath.empty()) return;
    const std::string temporary = options_.linkPath + ".new";
    ::unlink(temporary.c_str());
    // If either step fails, linkPath keeps its old target and only a message is printed.
    if (::symlink(path().c_str(), temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), options_.linkPath.c_str()) != 0) {
        std::fprintf(stderr, "hlc-sim: cannot link %s: %s\n", options_.linkPath.c_str(),
                     std::strerror(errno));
        ::unlink(temporary.c_str());
    }
}

bool PtySimulator::waitUnplugged() {
    const std::int64_t until = steadyUs() + std::int64_t(options_.replugAfterMs) * 1000;
    while (!stopping_.load()) {
        // Remaining time is rounded up to whole milliseconds, e.g. 1500 µs left gives 2 ms, so the
        // wait never ends early.
        const std::int64_t left = (until - steadyUs() + 999) / 1000;
        if (left <= 0) return true;
        pollfd p{wake_, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, kPollMs)));
        // Draining wake_ keeps poll from returning at once on every pass. A drop requested now is
        // discarded along with the bytes.
        if (p.revents & POLLIN) {
            // Bytes asked for while unplugged go nowhere.
            bool ignored = false;
            takeRequests(ignored);
            out_.clear();
        }
    }
    return false;
}

bool PtySimulator::start(std::string* error) {
    // A second start while the thread runs does nothing and reports success.
    if (thread_.joinable()) return true;
    if (!openTerminal(error)) return false;
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) {
        if (error) *error = std::string("eventfd: ") + std::strerror(errno);
        closeTerminal();
        return false;
    }
    // The link is made only once the eventfd exists, so a failed start leaves no link behind.
    pointLink();
    stopping_.store(false);
    thread_ = std::thread([this] { run(); });
    return true;
}

void PtySimulator::stop() {
    if (thread_.joinable()) {
        // The flag is set before the wake, so the thread sees it on its next loop test.
        stopping_.store(true);
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
        thread_.join();
    }
    // Descriptors are closed only after the join, when no thread uses them any more.
    closeTerminal();
    if (wake_ >= 0) {
        ::close(wake_);
        wake_ = -1;
    }
    if (!options_.linkPath.empty()) ::unlink(options_.linkPath.c_str());
}

void PtySimulator::closeTerminal() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
}

void PtySimulator::sendLine(const std::string& text) {
    sendBytes(text + "\r");
}

// Only the I/O thread moves these bytes into out_, so out_ itself needs no lock.
void PtySimulator::sendBytes(const std::string& bytes) {
    {
        std::lock_guard<std::mutex> g(requestMutex_);
        requestedBytes_ += bytes;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
}

void PtySimulator::dropConnection() {
    {
        std::lock_guard<std::mutex> g(requestMutex_);
        dropRequested_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
}

// The read loop empties the non-blocking eventfd counter. If out_ is already at kOutLimit, the
// requested bytes are dropped whole. dropNow is only ever set here, never cleared.
void PtySimulator::takeRequests(bool& dropNow) {
    std::uint64_t count;
    while (::read(wake_, &count, sizeof count) > 0) {
    }
    std::lock_guard<std::mutex> g(requestMutex_);
    if (!requestedBytes_.empty() && out_.size() < kOutLimit) out_ += requestedBytes_;
    requestedBytes_.clear();
    if (dropRequested_) dropNow = true;
}

// Garbage: each step advances random_ and takes its bits 16 to 23; carriage returns, line feeds
// and NUL bytes are skipped, so exactly kGarbageLength bytes come first and none ends the line
// early. Overlong: a 10-character reply gets 290 'x' to reach 300.
void PtySimulator::emit(const std::string& reply) {
    // `reply` ends with its carriage return.
    std::string text = reply.substr(0, reply.size() - 1);
    switch (fault_.load()) {
        case FaultMode::Garbage: {
            std::string junk;
            while (junk.size() < static_cast<std::size_t>(kGarbageLength)) {
                random_ = random_ * 1103515245u + 12345u;
                const char c = static_cast<char>((random_ >> 16) & 0xFF);
                if (c != '\r' && c != '\n' && c != '\0') junk += c;
            }
            text = junk + text;
            break;
        }
        case FaultMode::Overlong:
            if (text.size() < static_cast<std::size_t>(kOverlongLength))
                text.append(kOverlongLength - text.size(), 'x');
            break;
        case FaultMode::NonLetter:
            text = "0" + text;
            break;
        default:
            break;
    }
    traffic_.add(Direction::Sent, text);
    if (out_.size() < kOutLimit) out_ += text + "\r";
}

// A line ends at a line feed; a carriage return before it stays in the line passed to the model.
void PtySimulator::handleInput() {
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        in_.append(buf, static_cast<std::size_t>(n));
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = in_.find('\n', start);
        if (nl == std::string::npos) break;
        std::string line = in_.substr(start, nl - start);
        start = nl + 1;
        // The mode is taken before the line is recorded, so a test that saw
        // the line may switch the mode without changing how it is answered.
        const FaultMode mode = fault_.load();
        traffic_.add(Direction::Received, line);
        ++received_;
        // With Drop and dropAfterLines 3, the third line received over the simulator's life
        // triggers the drop; values below 1 count as 1. run() does the closing.
        if (mode == FaultMode::Drop &&
            received_ >= static_cast<std::uint64_t>(
                             options_.dropAfterLines > 0 ? options_.dropAfterLines : 1)) {
            dropAfterInput_ = true;
            in_.clear();
            return;
        }
        // Silent lines are still counted and recorded; they just get no answer.
        if (mode == FaultMode::Silent) continue;
        std::vector<std::string> replies;
        std::vector<DelayedReply> later;
        bool channelsChanged = false;
        std::vector<int> powers, switches;
        {
            std::lock_guard<std::mutex> g(modelMutex_);
            powers = model_.powers;
            switches = model_.switches;
            replies = model_.handle(line);
            later = model_.takeDelayed();
            channelsChanged = powers != model_.powers || switches != model_.switches;
            if (channelsChanged) {
                powers = model_.powers;
                switches = model_.switches;
            }
        }
        if (channelsChanged && channelObserver_) channelObserver_(powers, switches);
        for (const auto& r : replies) emit(r);
        for (auto& d : later)
            timed_.emplace_back(steadyUs() + std::int64_t{d.delayMs} * 1000, std::move(d.line));
    }
    // Consumed lines are erased in one step, after every complete line is handled.
    in_.erase(0, start);
    if (in_.size() > kInLimit) in_.clear();
}

// Replies due now go out in timed_ order. Under Silent they are erased, not kept for later.
void PtySimulator::emitDueReplies() {
    const std::int64_t now = steadyUs();
    for (auto it = timed_.begin(); it != timed_.end();) {
        if (it->first <= now) {
            if (fault_.load() != FaultMode::Silent) emit(it->second + "\r");
            it = timed_.erase(it);
        } else {
            ++it;
        }
    }
}

void PtySimulator::appendFlood() {
    for (int i = 0; i < kFloodBatch; ++i) {
        char line[48];
        const auto seq = floodLines_.fetch_add(1);
        // floodLines_ counts lines queued, which includes any later cleared by a drop.
        std::snprintf(line, sizeof line, "H%llu,0.00\r", static_cast<unsigned long long>(seq));
        out_ += line;
    }
}

// Whatever the master does not take stays in out_; run() then asks poll for POLLOUT.
void PtySimulator::writeOut() {
    while (!out_.empty()) {
        ssize_t n = ::write(master_, out_.data(), out_.size());
        if (n <= 0) break;
        out_.erase(0, static_cast<std::size_t>(n));
    }
}

void PtySimulator::run() {
    while (!stopping_.load()) {
        const bool flood = fault_.load() == FaultMode::Flood;
        if (flood && out_.size() < kFloodLowWater) appendFlood();
        // POLLOUT is asked for only when out_ has bytes; otherwise poll would return at once on
        // every pass.
        pollfd p[2] = {{master_, static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0},
                       {wake_, POLLIN, 0}};
        // Wake for the earliest reply due, so a stage's travel time is kept
        // to the millisecond rather than to the poll period.
        int timeout = kPollMs;
        if (!timed_.empty()) {
            std::int64_t due = timed_.front().first;
            for (const auto& t : timed_) due = std::min(due, t.first);
            const std::int64_t waitMs = (due - steadyUs() + 999) / 1000;
            // E.g. a reply due in 37.2 ms gives 38; one already past due gives 0.
            timeout = static_cast<int>(std::clamp<std::int64_t>(waitMs, 0, kPollMs));
        }
        // EINTR just starts another pass; any other poll failure ends the thread.
        if (::poll(p, 2, timeout) < 0 && errno != EINTR) break;
        bool dropNow = false;
        // Requests are taken before input is read, so a requested drop happens before more lines
        // are answered.
        if (p[1].revents & POLLIN) takeRequests(dropNow);
        if (p[0].revents & POLLIN) handleInput();
        if (dropNow || dropAfterInput_) {
            // Both ends of the terminal go: the program's side hangs up. The
            // flag comes first, so whoever sees the hang-up sees it set.
            dropped_.store(true);
            if (!options_.linkPath.empty()) ::unlink(options_.linkPath.c_str());
            closeTerminal();
            // A negative replugAfterMs, or a stop during the wait, ends the thread with the
            // terminal closed.
            if (options_.replugAfterMs < 0 || !waitUnplugged()) return;
            // Plugged in again: a fresh line, the controller as it was, and
            // no second drop unless asked for again.
            std::string error;
            if (!openTerminal(&error)) {
                std::fprintf(stderr, "hlc-sim: no terminal after the re-plug: %s\n", error.c_str());
                return;
            }
            in_.clear();
            out_.clear();
            timed_.clear();
            dropAfterInput_ = false;
            {
                std::lock_guard<std::mutex> g(requestMutex_);
                dropRequested_ = false;
            }
            // received_ is not reset, so leaving Drop set would drop again on the first line after
            // the re-plug.
            if (fault_.load() == FaultMode::Drop) fault_.store(FaultMode::None);
            pointLink();
            // dropped_ is cleared only once the link points at the new terminal.
            dropped_.store(false);
            replugs_.fetch_add(1);
            continue;
        }
        if (!timed_.empty()) emitDueReplies();
        if (!out_.empty()) writeOut();
        // Nobody holds the other side (cannot happen while the simulator
        // keeps its own), so do not spin.
        if (p[0].revents & (POLLHUP | POLLERR)) ::usleep(10000);
    }
}

}  // namespace hlc::sim
