/*
 * Turns received command lines into reply lines for a simulated controller. parseCommand splits a
 * line into its letter, its raw argument text and its decimal values. handle then passes the
 * Command to the handler stored for that letter, or to the fallback, which echoes it. Handlers
 * read and change the model's public fields, and statusLine, powerReadings and labelsLine format
 * those fields. The constructor fills the basic table before installConfigurationReplies and
 * installStageReplies run, because those fetch existing handlers with handlerOf and wrap them.
 */
#include "sim/controller_model.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace hlc::sim {
namespace {

// Tests ASCII letters only, so the result does not depend on the C locale the way std::isalpha
// does.
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string joined(const std::vector<std::string>& parts) {
    std::string s;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) s += ',';
        s += parts[i];
    }
    return s;
}

// The default fallback: the reply is the received line itself, without its carriage return.
void echo(ControllerModel&, const Command& c, std::vector<std::string>& replies) {
    replies.push_back(c.text);
}

// "V:0" identification, "V:1" product number, "V:3" hardware flag.
void handleV(ControllerModel& m, const Command& c, std::vector<std::string>& replies) {
    // A bare "V" or "V:" has no values and reads as 0, so it counts as an identification inquiry
    // too.
    const long what = c.values.empty() ? 0 : c.values[0];
    // With slowHandshake 2, the first two "V:0" lines only raise the counter to 1 and then 2, and
    // the third gets the identification. The counter never resets, so the delay happens once per
    // model.
    if (what == 0 && m.handshakesUnanswered < m.config().slowHandshake)
        ++m.handshakesUnanswered;
    else if (what == 0)
        replies.push_back(m.identification());
    else if (what == 1)
        replies.push_back("V1" + std::to_string(m.config().productNumber));
    else if (what == 3)
        replies.push_back("V3" + std::to_string(m.config().hardwareFlag));
    else
        replies.push_back(c.text);
}

// "D" status poll.
void handleD(ControllerModel& m, const Command&, std::vector<std::string>& replies) {
    replies.push_back(m.statusLine());
}

// "H" alone asks for the power readings.
void handleH(ControllerModel& m, const Command& c, std::vector<std::string>& replies) {
    // Any line with a ":" is echoed, even "H:" with nothing after it. Only a bare "H" gets the
    // readings.
    replies.push_back(c.hasArguments ? c.text : m.powerReadings());
}

// "P:p0,p1,..." sets the channel powers; the program sends 0 for a channel
// switched off, so a channel is lit exactly when its power is above 0. With
// the LED button off the controller reminds the user ("BX") when asked to
// light a channel.
void handleP(ControllerModel& m, const Command& c, std::vector<std::string>& replies) {
    bool lighting = false;
    // Values past the channel count are ignored, and channels with no value keep their power and
    // switch.
    for (std::size_t i = 0; i < c.values.size() && i < m.powers.size(); ++i) {
        // Out-of-range powers are clamped: "P:-5,5000" stores 0 and 4095.
        m.powers[i] = static_cast<int>(std::clamp<long>(c.values[i], 0, kMaxPower));
        // The switch follows the power, so a "P" line overrides any earlier "O" for the channels
        // it names.
        m.switches[i] = m.powers[i] > 0 ? 1 : 0;
        lighting = lighting || m.powers[i] > 0;
    }
    replies.push_back(c.text);
    // "BX" comes after the echo and at most once per line, however many channels light.
    if (lighting && !m.ledButtonOn) replies.push_back("BX");
}

// "O:v" switches every channel to v.
void handleO(ControllerModel& m, const Command& c, std::vector<std::string>& replies) {
    // "O", "O:" and "O:0" switch everything off, and any nonzero value switches everything on.
    // Stored powers are untouched, so "O:1" relights channels at their last powers.
    const int on = (!c.values.empty() && c.values[0] != 0) ? 1 : 0;
    std::fill(m.switches.begin(), m.switches.end(), on);
    replies.push_back(c.text);
}

// "E:1v" stores the exposure.
void handleE(ControllerModel& m, const Command& c, std::vector<std::string>& replies) {
    // Without values the previous exposure stays. Otherwise the first value is stored as it reads,
    // so "E:1500" stores 1500.
    if (!c.values.empty()) m.exposure = static_cast<int>(c.values[0]);
    replies.push_back(c.text);
}

// "S:0" asks for the labels; "S:1,a,b,..." names the channels.
void handleS(ControllerModel& m, const Command& c, std::vector<std::string>& replies) {
    // "S", "S:" and "S:0" all answer the labels. Values other than 0 and 1 fall through to the
    // echo.
    if (c.values.empty() || c.values[0] == 0) {
        replies.push_back(m.labelsLine());
        return;
    }
    if (c.values[0] == 1) {
        // One name alone names every channel: "S:1,Blue" gives Blue1, Blue2...
        if (c.arguments.find(',') != std::string::npos &&
            c.arguments.find(',', c.arguments.find(',') + 1) == std::string::npos) {
            const std::string base = c.arguments.substr(c.arguments.find(',') + 1);
            for (std::size_t i = 0; i < m.labels.size(); ++i)
                m.labels[i] = base + std::to_string(i + 1);
            replies.push_back(c.text);
            return;
        }
        // Names in order from the first comma: "S:1,A,B" sets labels A and B and leaves the rest.
        // An empty field gives an empty label, and names beyond the channel count are dropped.
        std::size_t pos = c.arguments.find(',');
        for (std::size_t i = 0; pos != std::string::npos && i < m.labels.size(); ++i) {
            std::size_t next = c.arguments.find(',', pos + 1);
            m.labels[i] = c.arguments.substr(
                pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
            pos = next;
        }
    }
    replies.push_back(c.text);
}

// "Z" hands over the queued errors.
void handleZ(ControllerModel& m, const Command&, std::vector<std::string>& replies) {
    // Each queued error is sent once and then discarded. With none queued, "Z" gets no reply at
    // all.
    for (const auto& e : m.pendingErrors) replies.push_back("Z" + e);
    m.pendingErrors.clear();
}

}  // namespace

bool parseCommand(std::string_view line, Command& out) {
    // Resets the output first, so nothing from an earlier parse is left in it, even when the line
    // is rejected.
    out = Command{};
    if (line.empty() || !isLetter(line[0])) return false;
    out.letter = line[0];
    out.text = std::string(line);
    // A letter followed by anything but ":" (such as "D1") has no arguments, and only text holds
    // it.
    if (line.size() >= 2 && line[1] == ':') {
        out.hasArguments = true;
        out.arguments = std::string(line.substr(2));
        // Every field counts, an empty one as 0; "I:" has none.
        std::size_t start = 0;
        // Trailing and empty fields count: "P:5," gives 5 then 0, and "P:2048,,x" gives 2048, 0,
        // 0.
        while (!out.arguments.empty()) {
            std::size_t comma = out.arguments.find(',', start);
            std::string field = out.arguments.substr(
                start, comma == std::string::npos ? std::string::npos : comma - start);
            // strtol reads only a leading number, so "12ab" gives 12.
            out.values.push_back(std::strtol(field.c_str(), nullptr, 10));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return true;
}

ControllerModel::ControllerModel(ControllerConfig config) : config_(std::move(config)) {
    // A negative channel count gives empty power and switch vectors, and the label loop runs zero
    // times.
    const auto n = static_cast<std::size_t>(std::max(0, config_.channels));
    powers.assign(n, 0);
    switches.assign(n, 0);
    for (int i = 0; i < config_.channels; ++i) labels.push_back("LED" + std::to_string(i + 1));
    static const std::pair<char,
                           void (*)(ControllerModel&, const Command&, std::vector<std::string>&)>
        table[] = {{'V', &handleV}, {'D', &handleD}, {'H', &handleH}, {'P', &handleP},
                   {'O', &handleO}, {'E', &handleE}, {'S', &handleS}, {'Z', &handleZ}};
    for (const auto& [letter, fn] : table) handlers_[letter] = fn;
    fallback_ = &echo;
    installConfigurationReplies(*this);
    installStageReplies(*this);
}

std::vector<std::string> ControllerModel::handle(std::string_view line) {
    // Only one trailing carriage return is removed, and a line that is empty after that gets no
    // reply.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Command c;
    if (!parseCommand(line, c)) return {};
    std::vector<std::string> replies;
    auto it = handlers_.find(c.letter);
    // The lookup uses the exact character, so a letter with no entry of its own goes to the
    // fallback.
    const Handler& h = it != handlers_.end() ? it->second : fallback_;
    // An empty handler, whether installed or set as the fallback, gives no replies.
    if (h) h(*this, c, replies);
    for (auto& r : replies) r += '\r';
    return replies;
}

void ControllerModel::setHandler(char letter, Handler handler) {
    // The previous handler is lost unless the caller fetched it first with handlerOf to chain to
    // it.
    handlers_[letter] = std::move(handler);
}

ControllerModel::Handler ControllerModel::handlerOf(char letter) const {
    auto it = handlers_.find(letter);
    // Returns a copy, or an empty Handler when the letter has none, so wrappers must test it
    // before calling.
    return it != handlers_.end() ? it->second : Handler{};
}

void ControllerModel::setDefaultHandler(Handler handler) {
    fallback_ = std::move(handler);
}

std::string ControllerModel::identification() const {
    return "V0_SIM-" + std::to_string(config_.productNumber) + "_" +
           std::to_string(config_.channels) + "_" + config_.firmware;
}

std::string ControllerModel::statusLine() const {
    std::vector<int> fields;
    int bits = 0;
    // Bit i is channel i, and only the first 16 channels fit. Switches 1,0,1,0 give 5.
    for (std::size_t i = 0; i < switches.size() && i < 16; ++i)
        if (switches[i]) bits |= 1 << i;
    fields.push_back(bits);
    fields.push_back(temperatureTenths);
    fields.insert(fields.end(), powers.begin(), powers.end());
    std::string line = "D";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        char f[16];
        // Each field is zero-padded to five digits after clamping to 0..99999: bits 5 and 250
        // tenths start the line as "D00005,00250,".
        std::snprintf(f, sizeof f, "%05d", std::clamp(fields[i], 0, 99999));
        if (i) line += ',';
        line += f;
    }
    return line;
}

std::string ControllerModel::powerReadings() const {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < powers.size(); ++i) {
        char f[32];
        // Unlike the status line, an unlit channel reads 0. Power 2048 lit gives 204800/4095 =
        // 50.012, printed "50.01".
        const double percent = switches[i] ? powers[i] * 100.0 / kMaxPower : 0.0;
        std::snprintf(f, sizeof f, "%.2f", percent);
        parts.push_back(f);
    }
    return "H" + joined(parts);
}

std::string ControllerModel::labelsLine() const {
    return "S" + joined(labels);
}

}  // namespace hlc::sim
