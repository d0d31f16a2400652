#pragma once
// The channels' state as hlc-sim publishes it in its state file, for the
// simulated spectrometer to read: the power of each channel and whether it
// is switched on, channel 0 first, one line each:
//
//   powers=2048,0,0,0
//   lit=1,0,0,0
//
// A channel emits power × lit (the same rule as the "H" power readings).
#include <string>
#include <vector>

namespace hlc::sim {

// "2048,0,0,0".
std::string joined(const std::vector<int>& values);
std::string channelStateText(const std::vector<int>& powers, const std::vector<int>& switches);

}  // namespace hlc::sim
