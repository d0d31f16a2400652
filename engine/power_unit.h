#pragma once
// The tool tip a power control carries: its unit follows its maximum (100:
// percent, scaled to the controller's 0 to 4095 on sending; 4095: DAC counts,
// sent as they are), so "High Resolution Power" changes the tip with the range.
#include <string>

namespace hlc::engine {

inline std::string powerUnitTip(int maximum) {
    if (maximum == 100) return "Channel power, % (0 to 100); sent to the controller as 0 to 4095";
    return "Channel power in DAC counts (0 to " + std::to_string(maximum) +
           "), sent to the controller as it is; \"High Resolution Power\" switches to %";
}

}  // namespace hlc::engine
