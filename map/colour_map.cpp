#include "map/colour_map.h"

namespace hlc::map {

// Red and blue exchanged is the 3D component's colour form.
int mirrorColour(int rgb) {
    return static_cast<int>(ui::toComponentColour(rgb));
}

int stopCountFor(int colourCount) {
    return colourCount >= kMinColourCount && colourCount <= kMaxColourCount ? colourCount + 1
                                                                            : kDefaultStops;
}

int colourCountFromReply(const char* reply) {
    if (reply == nullptr) {
        return 0;
    }
    const char c = reply[0];
    return c >= '0' + kMinColourCount && c <= '0' + kMaxColourCount ? c - '0' : 0;
}

std::vector<int> stopColours(int stops) {
    const int c = stops >= kMinColourCount + 1 && stops <= kDefaultStops ? stops : kDefaultStops;
    std::vector<int> out(static_cast<size_t>(c));
    for (int k = 0; k < c; ++k) {
        out[static_cast<size_t>(k)] =
            k < c - 1 - k ? kBaseColours[k] : mirrorColour(kBaseColours[c - 1 - k]);
    }
    return out;
}

ui::ColourScale mapColourScale(int colourCount, double minimum, double maximum, bool interpolated) {
    const int c = stopCountFor(colourCount);
    const std::vector<int> colours = stopColours(c);
    std::vector<ui::ColourStop> stops(static_cast<size_t>(c));
    for (int k = 0; k < c; ++k) {
        stops[static_cast<size_t>(k)] = {minimum + k * (maximum - minimum) / (c - 1),
                                         colours[static_cast<size_t>(k)]};
    }
    // Exactly the maximum, so the cell that holds it gets the top colour
    // rather than a mix a rounding step below it.
    stops.back().value = maximum;
    ui::ColourScale scale;
    scale.setStops(stops);
    scale.setBlend(interpolated ? ui::ColourBlend::Interpolated : ui::ColourBlend::Banded);
    return scale;
}

}  // namespace hlc::map
