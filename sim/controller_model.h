#pragma once
// The controller as the program sees it through its command lines: channels
// with power and switch, the product number, the hardware flag, labels,
// status fields and queued errors. Each command letter has a handler in a
// table; later vocabularies (stage, sensor, calibration, pulser) add theirs
// with setHandler().
//
// Threading rule: a model belongs to one thread at a time; PtySimulator
// guards its model with a mutex (PtySimulator::withModel).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/stage_sensor.h"

namespace hlc::sim {

struct ControllerConfig {
    int channels = 4;
    int productNumber = 5;
    int hardwareFlag = 1;
    std::string firmware = "1.0";
    // Configuration page: the photo-sensor flag answered to "V:2" and the
    // port number the controller reports ("f" reply; 0: none).
    int photoSensor = 0;
    int comPort = 0;
    // Calibration ("K:1,7,1"): milliseconds until its "B21" line.
    int calibrationMs = 3000;
    // A controller still starting up: the first N "V:0" lines go unanswered
    // (the program asks again every 500 ms).
    int slowHandshake = 0;
    // The XY stage and the sensor of the scan.
    StageConfig stage;
};

// A reply line sent on its own, some time after the command that caused it.
struct DelayedReply {
    int delayMs = 0;
    std::string line;  // without its carriage return
};

// One command line: a letter, optionally ":" and comma-separated decimal
// values ("P:2048,0").
struct Command {
    char letter = 0;
    std::string text;           // the line without its line end
    bool hasArguments = false;  // a ":" follows the letter
    std::vector<long> values;   // the decimal values (a field that is not a number reads 0)
    std::string arguments;      // the text after the ":"
};

// False for a line that does not begin with a letter.
bool parseCommand(std::string_view line, Command& out);

inline constexpr int kMaxPower = 4095;
inline constexpr int kStatusFieldWidth = 5;

class ControllerModel {
public:
    // Adds reply lines (without their carriage return) for one command.
    using Handler = std::function<void(ControllerModel& model, const Command& command,
                                       std::vector<std::string>& replies)>;

    explicit ControllerModel(ControllerConfig config = {});

    // Handles one received line (without "\n"; a trailing "\r" is ignored).
    // Returns the reply lines, each ended by a carriage return. A line that
    // does not begin with a letter gets no reply.
    std::vector<std::string> handle(std::string_view line);

    // Installs (or replaces) the handler of a letter.
    void setHandler(char letter, Handler handler);
    // The handler of a letter (empty when it has none of its own).
    Handler handlerOf(char letter) const;
    // The handler for letters without one; by default the command is echoed.
    void setDefaultHandler(Handler handler);

    const ControllerConfig& config() const { return config_; }
    int channels() const { return config_.channels; }

    std::vector<int> powers;    // 0..4095 per channel
    std::vector<int> switches;  // 0/1 per channel
    std::vector<std::string> labels;
    int temperatureTenths = 250;
    int exposure = -1;
    std::vector<std::string> pendingErrors;  // answered by a "Z" inquiry
    bool ledButtonOn = true;                 // off: "BX" after a power line that lights
    int handshakesUnanswered = 0;            // "V:0" lines left unanswered so far
    // Stage position in motor steps, and the stage's and sensor's answers
    // so far (counted for their misbehaviour settings).
    long stageX = 0;
    long stageY = 0;
    std::uint64_t stageAnswers = 0;
    // Lines handlers want sent later; the transport takes them after each
    // command (take them with takeDelayed()).
    std::vector<DelayedReply> delayed;
    std::vector<DelayedReply> takeDelayed() { return std::exchange(delayed, {}); }

    // "V0_SIM-<product>_<channels>_<firmware>": the channel count is the
    // third "_"-separated field; the "0" after the letter makes it the answer
    // an About Hardware page shows for "V:0".
    std::string identification() const;
    // "D" and five-character fields joined by ",": field 0 the switched-on
    // channels as bits, field 1 the temperature in tenths of a degree, then
    // the power of each channel. Field n sits at characters 6n+1 to 6n+5.
    std::string statusLine() const;
    // "H" and one reading per channel (percent of full power, two decimals),
    // comma-separated.
    std::string powerReadings() const;
    // "S" and the channel labels, comma-separated.
    std::string labelsLine() const;

private:
    ControllerConfig config_;
    std::map<char, Handler> handlers_;
    Handler fallback_;
};

// The answers to the configuration, hardware and calibration pages: "V:2"
// (photo-sensor flag "V2<flag>", then "fCOM<n>" when the port is known), "C"
// (channel count "C<n>"), "K:1,7,1" (echoed; "B21" once the calibration has
// run); the About Hardware and Hardware Status inquiries: "S:2" (the LEDs'
// wavelengths "S450,530,..."), "V:102,<i>" ("V2,LED<i+1>: <nm> nm, order
// 1"), "V:103" ("V3<hardware flag>"), "V:104" (the DACs, "VXB,DAC0=<n>
// ..."), "V:105" (temperature "V5<degrees>"), "Y:0,1" ("Y11,<expander>"),
// "D:0,101,a,b" ("d101,a,b,<value>"). Installed by the model's constructor.
void installConfigurationReplies(ControllerModel& model);

}  // namespace hlc::sim
