// The simulated controller's answers to the configuration, hardware and
// calibration pages.
#include <string>

#include "sim/controller_model.h"

namespace hlc::sim {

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
    model.setHandler(
        'K', [](ControllerModel& m, const Command& c, std::vector<std::string>& replies) {
            replies.push_back(c.text);
            if (c.values.size() == 3 && c.values[0] == 1 && c.values[1] == 7 && c.values[2] == 1)
                m.delayed.push_back({m.config().calibrationMs, "B21"});
        });
}

}  // namespace hlc::sim
