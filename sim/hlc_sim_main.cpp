// hlc-sim: a simulated controller on a pseudo-terminal, for the program's
// demo run, manual trials and the integration tests.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "sim/channel_state.h"
#include "sim/pty_simulator.h"

namespace {

using hlc::sim::FaultMode;

// The poll timeout, so the loop wakes at least this often to check the watched process and the
// dropped state when no input arrives.
constexpr int kLoopMs = 250;

const char* kUsage =
    "Usage: hlc-sim [options]\n"
    "Serves a simulated LED controller, with an XY stage and a light sensor, on a\n"
    "pseudo-terminal and prints the terminal's path on standard output.\n"
    "\n"
    "Options:\n"
    "  --channels N      channel count in the identification line (default 4)\n"
    "  --product N       product number answered to \"V:1\" (default 5)\n"
    "  --hardware N      hardware flag answered to \"V:3\" (default 1)\n"
    "  --photo-sensor N  photo-sensor flag answered to \"V:2\" (default 0)\n"
    "  --fault MODE      misbehave: none, silent, flood, garbage, overlong, nonletter, drop\n"
    "  --drop-after N    with --fault drop: lines received before the end closes (default 1)\n"
    "  --slow-handshake N  leave the first N \"V:0\" lines unanswered, as a controller\n"
    "                    still starting up (default 0)\n"
    "  --travel-ms-per-mm X  the stage's travel time per mm of a move's longer axis\n"
    "                    (default 0: moves answer at once)\n"
    "  --beam SHAPE      the sensor's beam profile: gaussian or flat-top (default gaussian)\n"
    "  --beam-centre X,Y stage position of the beam's centre in mm (default 0,0)\n"
    "  --beam-width MM   full width at half maximum (gaussian) or diameter (flat-top)\n"
    "                    (default 4)\n"
    "  --beam-peak N     reading at the beam's centre (default 10000)\n"
    "  --beam-noise N    largest deviation of a reading, the same at the same position\n"
    "                    for the same seed (default 0)\n"
    "  --beam-seed N     seed of the noise (default 1)\n"
    "  --drop-every N    leave every N-th answer of the stage and sensor unsent (default 0:\n"
    "                    none)\n"
    "  --late-every N    send every N-th answer of the stage and sensor --late-ms later\n"
    "  --late-ms N       the delay of a late answer (default 0)\n"
    "  --link PATH       keep a symbolic link PATH to the terminal, removed while the\n"
    "                    cable is out: the stable name a re-plugged adapter comes back\n"
    "                    under (--config and --pty-file then give PATH)\n"
    "  --replug-after-ms N  after a drop, plug in again N ms later (a new terminal\n"
    "                    behind the same --link; default: stay unplugged)\n"
    "  --pty-file FILE   also write the path to FILE\n"
    "  --config FILE     put the path into the configuration FILE: [PORTS] COM<n>=<path>\n"
    "                    and [Section] COM_Port=<n>; names the product in [PRODUCT_NAME]\n"
    "                    (\"Simulated controller\") when the file has no name for it\n"
    "  --port N          the n for --config (default 1); with --config also the port\n"
    "                    the controller reports (\"fCOM<n>\" after \"V:2\")\n"
    "  --state-file FILE keep the channels' powers and switches in FILE (replaced\n"
    "                    whenever they change), for the simulated spectrometer\n"
    "  --trace           print every line received (<) and sent (>) on standard error\n"
    "  --exit-with PID   end when process PID has ended\n"
    "  -h, --help        print this help and exit\n"
    "\n"
    "Commands on standard input, one per line:\n"
    "  say TEXT      send TEXT as a reply line\n"
    "  error TEXT    send the error line \"Z\"TEXT\n"
    "  fault MODE    switch the fault mode\n"
    "  drop          close the simulator's end, as a pulled cable would\n"
    "  button on|off the LED button: off answers \"BX\" to a power line that lights\n"
    "  quit          end\n";

// errno is cleared first because strtol sets it only on failure. The check rejects an empty text,
// trailing characters ("12x"), a value out of range, a value below minimum ("-1" when the minimum
// is 0) and anything above INT_MAX.
bool parseInt(const char* text, int minimum, int& out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < minimum || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

// Rejects the same malformed texts as parseInt, and also NaN and infinities.
bool parseDouble(const char* text, double minimum, double& out) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v) || v < minimum) return false;
    out = v;
    return true;
}

// "X,Y" in mm.
bool parsePoint(const char* text, double& x, double& y) {
    // Splits at the first comma. "1.5,-2" gives 1.5 and -2, while "1,2,3" fails because the second
    // part "2,3" has trailing characters.
    const char* comma = std::strchr(text, ',');
    if (comma == nullptr) return false;
    const std::string first(text, static_cast<std::size_t>(comma - text));
    return parseDouble(first.c_str(), -1e9, x) && parseDouble(comma + 1, -1e9, y);
}

// Escapes bytes outside printable ASCII as "\xHH", so the trace of "V0\r" shows "V0\x0D".
std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        }
    }
    return out;
}

// A process that ended but was not reaped yet (its parent is gone and
// nobody collects it) counts as ended.
bool processAlive(int pid) {
    // Signal 0 only probes the process. ESRCH means it is gone, and any other failure, such as no
    // permission, falls through to /proc.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    // Without a readable stat file the process is taken as alive, so the loop keeps running.
    if (f == nullptr) return true;
    char state = '?';
    // "pid (name) state ...": the name may hold spaces, so look after the last ')'.
    char buf[512];
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The state letter sits two characters after the last ')' that is followed by a space. If none
    // is found, state stays '?' and the process counts as alive.
    if (const char* close = std::strrchr(buf, ')'); close != nullptr && close[1] == ' ')
        state = close[2];
    return state != 'Z' && state != 'X';
}

// One command of standard input; false to end.
bool command(hlc::sim::PtySimulator& sim, const std::string& line) {
    // The first space splits the word from the rest. A blank line gives an empty word and is
    // ignored, and with no space rest is empty.
    auto space = line.find(' ');
    std::string word = line.substr(0, space);
    std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (word == "quit") return false;
    if (word == "say") {
        sim.sendLine(rest);
    } else if (word == "error") {
        sim.sendLine("Z" + rest);
    } else if (word == "fault") {
        FaultMode mode;
        // An unknown mode leaves the current fault in place and prints the valid names.
        if (faultModeFromName(rest, mode))
            sim.setFault(mode);
        else
            std::fprintf(stderr, "hlc-sim: unknown fault mode %s (%s)\n", rest.c_str(),
                         hlc::sim::faultModeNames().c_str());
    } else if (word == "drop") {
        sim.dropConnection();
    } else if (word == "button" && (rest == "on" || rest == "off")) {
        // Goes through withModel, so the change is made under the simulator's guard on its model.
        sim.withModel([on = rest == "on"](hlc::sim::ControllerModel& m) { m.ledButtonOn = on; });
    } else if (!word.empty()) {
        std::fprintf(stderr, "hlc-sim: unknown command %s\n", word.c_str());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    hlc::sim::SimOptions options;
    std::string ptyFile, configFile, stateFile;
    int port = 1;
    int exitWith = 0;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the value and advances i past it. A missing value prints the
        // usage and exits with 2.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "hlc-sim: %s needs a value\n%s", a.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        auto number = [&](int minimum, int& out) {
            const char* v = value();
            if (!parseInt(v, minimum, out)) {
                std::fprintf(stderr, "hlc-sim: bad value %s for %s\n", v, a.c_str());
                std::exit(2);
            }
        };
        auto decimal = [&](double minimum, double& out) {
            const char* v = value();
            if (!parseDouble(v, minimum, out)) {
                std::fprintf(stderr, "hlc-sim: bad value %s for %s\n", v, a.c_str());
                std::exit(2);
            }
        };
        // Help ends at once, before any later argument is checked.
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--channels") {
            number(0, options.controller.channels);
        } else if (a == "--product") {
            number(0, options.controller.productNumber);
        } else if (a == "--photo-sensor") {
            number(0, options.controller.photoSensor);
        } else if (a == "--hardware") {
            number(0, options.controller.hardwareFlag);
        } else if (a == "--fault") {
            const char* v = value();
            if (!faultModeFromName(v, options.fault)) {
                std::fprintf(stderr, "hlc-sim: unknown fault mode %s (%s)\n", v,
                             hlc::sim::faultModeNames().c_str());
                return 2;
            }
        } else if (a == "--slow-handshake") {
            number(0, options.controller.slowHandshake);
        } else if (a == "--drop-after") {
            // At least one line, so the end never closes before the first line arrives.
            number(1, options.dropAfterLines);
        } else if (a == "--travel-ms-per-mm") {
            decimal(0, options.controller.stage.travelMsPerMm);
        } else if (a == "--beam") {
            const char* v = value();
            if (!hlc::sim::beamShapeFromName(v, options.controller.stage.beam.shape)) {
                std::fprintf(stderr, "hlc-sim: unknown beam %s (gaussian, flat-top)\n", v);
                return 2;
            }
        } else if (a == "--beam-centre") {
            const char* v = value();
            auto& beam = options.controller.stage.beam;
            if (!parsePoint(v, beam.centreXMm, beam.centreYMm)) {
                std::fprintf(stderr, "hlc-sim: bad value %s for %s\n", v, a.c_str());
                return 2;
            }
        } else if (a == "--beam-width") {
            decimal(0, options.controller.stage.beam.widthMm);
        } else if (a == "--beam-peak") {
            decimal(0, options.controller.stage.beam.peak);
        } else if (a == "--beam-noise") {
            decimal(0, options.controller.stage.beam.noise);
        } else if (a == "--beam-seed") {
            // Parsed as a non-negative int and then converted, so seeds run from 0 to INT_MAX.
            int seed = 0;
            number(0, seed);
            options.controller.stage.beam.seed = static_cast<std::uint32_t>(seed);
        } else if (a == "--drop-every") {
            number(0, options.controller.stage.dropEvery);
        } else if (a == "--late-every") {
            number(0, options.controller.stage.lateEvery);
        } else if (a == "--late-ms") {
            number(0, options.controller.stage.lateMs);
        } else if (a == "--link") {
            options.linkPath = value();
        } else if (a == "--replug-after-ms") {
            number(0, options.replugAfterMs);
        } else if (a == "--pty-file") {
            ptyFile = value();
        } else if (a == "--state-file") {
            stateFile = value();
        } else if (a == "--config") {
            configFile = value();
        } else if (a == "--port") {
            number(1, port);
        } else if (a == "--trace") {
            trace = true;
        } else if (a == "--exit-with") {
            // The minimum of 1 keeps a given PID positive, and 0 stays the "not watching" value
            // tested in the loop.
            number(1, exitWith);
        } else {
            std::fprintf(stderr, "hlc-sim: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }

    // Signals arrive through a descriptor so the loop below ends cleanly.
    sigset_t signals;
    // The set is blocked before the simulator is created or started, so any thread it starts
    // inherits the mask and the signals wait on the descriptor instead of ending the process.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);

    // Only with --config does the controller report a port, so "fCOM<n>" follows "V:2" only then.
    if (!configFile.empty()) options.controller.comPort = port;
    hlc::sim::PtySimulator sim(options);
    if (trace) {
        // Each line shows the time with three decimals, '<' for received or '>' for sent, and the
        // escaped text.
        sim.traffic().setObserver([](const hlc::sim::TrafficEntry& e) {
            std::fprintf(stderr, "%10.3f %c %s\n", e.time,
                         e.direction == hlc::sim::Direction::Received ? '<' : '>',
                         printable(e.line).c_str());
        });
    }
    if (!stateFile.empty()) {
        // Replaced as a whole, so a reader never sees half a file. Failing
        // writes are said once until one succeeds again.
        sim.setChannelObserver(
            [stateFile, failed = false](const std::vector<int>& powers,
                                        const std::vector<int>& switches) mutable {
                const bool ok = hlc::platform::writeFileAtomically(
                    stateFile, hlc::sim::channelStateText(powers, switches));
                // failed stays true while writes keep failing, so the message appears once per run
                // of failures and again after a success.
                if (!ok && !failed)
                    std::fprintf(stderr, "hlc-sim: cannot write %s: %s\n", stateFile.c_str(),
                                 std::strerror(errno));
                failed = !ok;
            });
        // The initial state is written before start, so a reader finds the file from the start.
        // Failing here ends the program with 1, while later failures are only reported.
        const std::string initial = sim.withModel([](hlc::sim::ControllerModel& m) {
            return hlc::sim::channelStateText(m.powers, m.switches);
        });
        if (!hlc::platform::writeFileAtomically(stateFile, initial)) {
            std::fprintf(stderr, "hlc-sim: cannot write %s\n", stateFile.c_str());
            return 1;
        }
    }
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "hlc-sim: %s\n", error.c_str());
        return 1;
    }
    // What the program opens: the stable name when there is one.
    const std::string openPath = options.linkPath.empty() ? sim.path() : options.linkPath;
    if (!configFile.empty()) {
        // Port 3 gives the key "COM3" in [PORTS].
        const std::string key = "COM" + std::to_string(port);
        if (!hlc::platform::profileWriteString(configFile, "PORTS", key, openPath) ||
            !hlc::platform::profileWriteString(configFile, "Section", "COM_Port",
                                               std::to_string(port))) {
            std::fprintf(stderr, "hlc-sim: cannot write %s\n", configFile.c_str());
            return 1;
        }
        // The About Hardware and Hardware Status pages show the product's
        // configured name; a name the file already has is kept.
        const std::string product = std::to_string(options.controller.productNumber);
        // The default name is written only when the product's entry is empty, so an existing name
        // survives.
        if (hlc::platform::profileGetString(configFile, "PRODUCT_NAME", product, "").empty() &&
            !hlc::platform::profileWriteString(configFile, "PRODUCT_NAME", product,
                                               "Simulated controller")) {
            std::fprintf(stderr, "hlc-sim: cannot write %s\n", configFile.c_str());
            return 1;
        }
    }
    // The path file is written last: whoever waits for it finds the rest done.
    if (!ptyFile.empty() && !hlc::platform::writeFileAtomically(ptyFile, openPath + "\n")) {
        std::fprintf(stderr, "hlc-sim: cannot write %s\n", ptyFile.c_str());
        return 1;
    }
    // Flushed because standard output to a pipe is buffered, and a reader waits for this line.
    std::printf("%s\n", openPath.c_str());
    std::fflush(stdout);

    bool stdinOpen = true;
    std::string pending;
    for (;;) {
        // A descriptor of -1 makes poll skip the entry once standard input has closed.
        pollfd p[2] = {{signalFd, POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
        ::poll(p, 2, kLoopMs);
        // Any of the three signals ends the loop, and the simulator is then stopped below.
        if (p[0].revents & POLLIN) break;
        // POLLHUP is included so end of input on a pipe is read as 0 bytes and closes standard
        // input.
        if (stdinOpen && (p[1].revents & (POLLIN | POLLHUP))) {
            char buf[512];
            ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0) {
                stdinOpen = false;  // the simulator goes on without commands
            } else {
                // Input collects until a newline. Only complete lines run, and a partial line
                // waits for the next read.
                pending.append(buf, static_cast<std::size_t>(n));
                bool quit = false;
                for (auto nl = pending.find('\n'); nl != std::string::npos;
                     nl = pending.find('\n')) {
                    std::string line = pending.substr(0, nl);
                    pending.erase(0, nl + 1);
                    // Drops a carriage return, so lines ended with "\r\n" work too.
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    // "quit" skips any lines still in the buffer.
                    if (!command(sim, line)) {
                        quit = true;
                        break;
                    }
                }
                if (quit) break;
            }
        }
        // Checked on every pass, so the end follows the watched process within about one loop
        // interval.
        if (exitWith > 0 && !processAlive(exitWith)) break;
        // Unplugged for good: nothing left to serve.
        if (sim.dropped() && options.replugAfterMs < 0) break;
    }
    // Every exit from the loop passes here, whether by signal, quit, the watched process ending or
    // a final drop.
    sim.stop();
    return 0;
}
