// The simulated controller's answers to the configuration, hardware and
// calibration pages.
#include <iterator>
#include <string>

#include "sim/controller_model.h"

namespace hlc::sim {

namespace {

// The wavelengths of the simulated LEDs, channel by channel (repeating).
constexpr int kWavelengths[] = {450, 530, 625, 850, 365, 405, 590, 660, 730, 940};

int wavelengthOf(std::size_t channel) {
    return kWavelengths[channel % std::size(kWavelengths)];
}

// The hardware page's item inquiries "V:10n" (and "V:102,<channel>"):
// answered "V<n>..." so the page's keyed displays take them. False for a
// line that is none of them.
bool hardwareItem(ControllerModel& m, const Command& c, std::vector<std::string>& replies) {
    if (c.values.empty()) return false;
    switch (c.values[0]) {
        case 102: {  // the photo sensor's LEDs, one line per channel asked for
            const long channel = c.values.size() > 1 ? c.values[1] : 0;
            if (channel < 0 || channel >= m.channels()) {
                replies.push_back("V2,LED" + std::to_string(channel + 1) + ": none");
                return true;
            }
            replies.push_back("V2,LED" + std::to_string(channel + 1) + ": " +
                              std::to_string(wavelengthOf(static_cast<std::size_t>(channel))) +
                              " nm, order 1");
            return true;
        }
        case 103:  // a console of its own (the hardware flag)
            replies.push_back("V3" + std::to_string(m.config().hardwareFlag));
            return true;
        case 104: {  // the DACs: what each channel's DAC is set to
            std::string line = "VXB,";
            for (std::size_t i = 0; i < m.powers.size(); ++i) {
                if (i) line += ' ';
                line += "DAC" + std::to_string(i) + "=" +
                        std::to_string(m.switches[i] ? m.powers[i] : 0);
            }
            replies.push_back(m.powers.empty() ? "VXB,no DAC" : line);
            return true;
        }
        case 105:  // temperature sensor 0, whole degrees
            replies.push_back("V5" + std::to_string(m.temperatureTenths / 10));
            return true;
        default:
            return false;
    }
}

}  // namespace

void installConfigurationReplies(ControllerModel& model) {
    ControllerModel::Handler identification = model.handlerOf('V');
    model.setHandler('V', [identification](ControllerModel& m, const Command& c,
                                           std::vector<std::string>& replies) {
        if (c.values.size() == 1 && c.values[0] == 2) {
            replies.push_back("V2" + std::to_string(m.config().photoSensor));
            if (m.config().comPort > 0)
                replies.push_back("fCOM" + std::to_string(m.config().comPort));
            return;
        }
        if (hardwareItem(m, c, replies)) return;
        if (identification)
            identification(m, c, replies);
        else
            replies.push_back(c.text);
    });
    model.setHandler('C',
                     [](ControllerModel& m, const Command& c, std::vector<std::string>& replies) {
                         if (c.hasArguments)
                             replies.push_back(c.text);
                         else
                             replies.push_back("C" + std::to_string(m.channels()));
                     });
    // "Y:0,1": the board's order and expander, "Y1<order>,<expander>".
    model.setHandler(
        'Y', [](ControllerModel& m, const Command& c, std::vector<std::string>& replies) {
            if (c.values.size() == 2 && c.values[0] == 0 && c.values[1] == 1)
                replies.push_back(std::string("Y11,") + (m.channels() > 4 ? "1" : "0"));
            else
                replies.push_back(c.text);
        });
    // "D:0,101,a,b" reads setting b of board part a: "d101,a,b,<value>" (the
    // potentiometer flag, 1: none; which of A0/A1 drives LED 0, 1: A0). "D"
    // alone stays the status poll.
    ControllerModel::Handler status = model.handlerOf('D');
    model.setHandler(
        'D', [status](ControllerModel& m, const Command& c, std::vector<std::string>& replies) {
            if (c.values.size() == 4 && c.values[0] == 0 && c.values[1] == 101) {
                const long part = c.values[2];
                const long setting = c.values[3];
                const int value = part == 0 && (setting == 0 || setting == 2) ? 1 : 0;
                replies.push_back("d101," + std::to_string(part) + "," + std::to_string(setting) +
                                  "," + std::to_string(value));
                return;
            }
            if (status) status(m, c, replies);
        });
    // "S:2": the channels' wavelengths, "S450,530,...".
    ControllerModel::Handler labels = model.handlerOf('S');
    model.setHandler(
        'S', [labels](ControllerModel& m, const Command& c, std::vector<std::string>& replies) {
            if (c.values.size() == 1 && c.values[0] == 2) {
                std::string line = "S";
                for (int i = 0; i < m.channels(); ++i) {
                    if (i) line += ',';
                    line += std::to_string(wavelengthOf(static_cast<std::size_t>(i)));
                }
                replies.push_back(line);
                return;
            }
            if (labels) labels(m, c, replies);
        });
    model.setHandler(
        'K', [](ControllerModel& m, const Command& c, std::vector<std::string>& replies) {
            replies.push_back(c.text);
            if (c.values.size() == 3 && c.values[0] == 1 && c.values[1] == 7 && c.values[2] == 1)
                m.delayed.push_back({m.config().calibrationMs, "B21"});
        });
}

}  // namespace hlc::sim
