/*
 * Formats the channels' state text: each list comma-separated without spaces, and an empty list
 * leaves its line ending right after "=".
 */
#include "sim/channel_state.h"

namespace hlc::sim {

std::string joined(const std::vector<int>& values) {
    std::string s;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) s += ',';
        s += std::to_string(values[i]);
    }
    return s;
}

std::string channelStateText(const std::vector<int>& powers, const std::vector<int>& switches) {
    return "powers=" + joined(powers) + "\nlit=" + joined(switches) + "\n";
}

}  // namespace hlc::sim
