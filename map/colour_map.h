#pragma once
// The irradiance map's colour scale: how many stops, where they sit between
// the map's minimum and maximum, and their colours, dark blue at the lowest
// value to dark red at the highest.
#include "platform/colour_scale.h"

namespace hlc::map {

// Base colours, 0xRRGGBB: dark blue to light blue. Their mirror images (red
// and blue exchanged) run from dark red to light yellow.
inline constexpr int kBaseColours[4] = {0x23009B, 0x3349E3, 0x5DA5FC, 0x9FEAFE};
// Stops when the user has chosen no colour count.
inline constexpr int kDefaultStops = 8;
// The colour counts a user may choose.
inline constexpr int kMinColourCount = 3;
inline constexpr int kMaxColourCount = 7;

// The colour with red and blue exchanged.
int mirrorColour(int rgb);
// Stops for a colour count: the count + 1 for 3 to 7, otherwise the default.
int stopCountFor(int colourCount);
// The colour count a "Colors" reply chooses: its first character when that
// is a digit 3 to 7, otherwise 0 (the default). Null counts as empty.
int colourCountFromReply(const char* reply);
// Stop colours for `stops` stops (4 to 8; others as the default), lowest
// first: base colours up the lower half, mirrored ones down the upper half.
std::vector<int> stopColours(int stops);
// The map's scale: stops evenly from `minimum` to `maximum` (an empty scale
// when they are not finite or the minimum lies above the maximum).
ui::ColourScale mapColourScale(int colourCount, double minimum, double maximum, bool interpolated);

}  // namespace hlc::map
