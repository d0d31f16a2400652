/*
 * Converts colours between 0xRRGGBB and the red-low component order by swapping the outer bytes,
 * and maps a value to a colour through an ascending list of stops. setStops checks the whole list
 * before it replaces the stops. colourAt finds the value's band by a linear scan and then takes
 * the lower stop or mixes the channels. The bulk, sampling and position helpers all build on
 * colourAt or on the stop list.
 */
#include "platform/colour_scale.h"

#include <cmath>

namespace hlc::ui {

std::uint32_t toComponentColour(int rgb) {
    // Masks to 24 bits, then swaps bytes 0 and 2 and keeps the middle byte: 0x123456 becomes
    // 0x563412.
    const auto c = static_cast<std::uint32_t>(rgb) & 0xFFFFFFu;
    return ((c >> 16) & 0xFFu) | (c & 0xFF00u) | ((c & 0xFFu) << 16);
}

int fromComponentColour(std::uint32_t component) {
    const std::uint32_t c = component & 0xFFFFFFu;
    return static_cast<int>(((c >> 16) & 0xFFu) | (c & 0xFF00u) | ((c & 0xFFu) << 16));
}

bool ColourScale::setStops(const std::vector<ColourStop>& stops) {
    for (size_t k = 0; k < stops.size(); ++k) {
        // Every stop is checked before stops_ changes, so a bad stop anywhere leaves the old stops
        // whole; NaN and infinities fail isfinite.
        if (!std::isfinite(stops[k].value) || stops[k].colour < 0 || stops[k].colour > 0xFFFFFF) {
            return false;
        }
        if (k > 0 && stops[k].value < stops[k - 1].value) {
            return false;
        }
    }
    stops_ = stops;
    return true;
}

bool ColourScale::setStops(const double* values, const int* colours, int count) {
    // A count of zero with null arrays is accepted and gives an empty scale.
    if (count < 0 || (count > 0 && (values == nullptr || colours == nullptr))) {
        return false;
    }
    std::vector<ColourStop> stops(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        stops[static_cast<size_t>(k)] = {values[k], colours[k]};
    }
    return setStops(stops);
}

namespace {

int mix(int lower, int upper, double f) {
    int out = 0;
    // Handles red, green and blue in turn, from shift 16 down to 0. Example: lower 0x000000, upper
    // 0x0000FF and f 0.5 give blue 0 + 0.5 × 255 = 127.5, truncated to 127, so 0x00007F.
    for (int shift = 16; shift >= 0; shift -= 8) {
        const int a = (lower >> shift) & 0xFF;
        const int b = (upper >> shift) & 0xFF;
        // Truncated towards zero; f within [0, 1] keeps it within the two.
        const int c = static_cast<int>(a + f * (b - a));
        out |= c << shift;
    }
    return out;
}

}  // namespace

int ColourScale::colourAt(double value) const {
    const size_t n = stops_.size();
    if (n == 0) {
        return kNoColour;
    }
    // NaN is caught here because every comparison with it below would be false.
    if (std::isnan(value) || value <= stops_[0].value) {
        return stops_[0].colour;
    }
    if (value >= stops_[n - 1].value) {
        // The first of equal top stops, as a value at a stop gets.
        size_t k = n - 1;
        // Example: with stops 5, 10, 10 and value 10, k walks back from 2 to 1 and the first stop
        // valued 10 gives the colour. A value above 10 leaves k at 2, fails the equality and takes
        // the last colour.
        while (k > 0 && stops_[k - 1].value == value) {
            --k;
        }
        return value == stops_[k].value ? stops_[k].colour : stops_[n - 1].colour;
    }
    // The band (i, i + 1) that holds the value: stops_[i].value < value <=
    // stops_[i + 1].value.
    size_t i = 0;
    // Stops before the top stop, because value is below the last stop's value here.
    while (value > stops_[i + 1].value) {
        ++i;
    }
    const ColourStop& lo = stops_[i];
    const ColourStop& hi = stops_[i + 1];
    if (value == hi.value) {
        return hi.colour;
    }
    if (blend_ == ColourBlend::Banded) {
        return lo.colour;
    }
    // hi.value is greater than lo.value because value lies strictly between them, so there is no
    // division by zero. Example: stops 0 and 10 with value 2.5 give f 0.25.
    const double f = (value - lo.value) / (hi.value - lo.value);
    return mix(lo.colour, hi.colour, f);
}

void ColourScale::colours(const float* values, std::size_t n, int* out) const {
    for (std::size_t k = 0; k < n; ++k) {
        out[k] = colourAt(values[k]);
    }
}

void ColourScale::colours(const double* values, std::size_t n, int* out) const {
    for (std::size_t k = 0; k < n; ++k) {
        out[k] = colourAt(values[k]);
    }
}

std::vector<std::uint32_t> ColourScale::componentColours() const {
    std::vector<std::uint32_t> out;
    out.reserve(stops_.size());
    for (const ColourStop& s : stops_) {
        out.push_back(toComponentColour(s.colour));
    }
    return out;
}

std::vector<double> ColourScale::stopValues() const {
    std::vector<double> out;
    out.reserve(stops_.size());
    for (const ColourStop& s : stops_) {
        out.push_back(s.value);
    }
    return out;
}

double ColourScale::stopPosition(int k) const {
    if (k < 0 || k >= stopCount()) {
        return 0.0;
    }
    const double range = maximum() - minimum();
    // Catches a scale whose stops all share one value; the index check above already rules out an
    // empty scale.
    if (range <= 0.0) {
        return 0.0;
    }
    return (stops_[static_cast<size_t>(k)].value - minimum()) / range;
}

std::vector<int> ColourScale::sample(int levels) const {
    std::vector<int> out;
    if (levels < 1) {
        return out;
    }
    out.reserve(static_cast<size_t>(levels));
    const double lo = minimum();
    const double hi = maximum();
    for (int k = 0; k < levels; ++k) {
        // Example: 3 levels over stops 0..10 sample 0, 5 and 10.
        const double v = levels == 1 ? lo : lo + (hi - lo) * k / (levels - 1);
        // The last level takes hi exactly, so rounding in the formula cannot put it just below the
        // top stop.
        out.push_back(colourAt(levels > 1 && k == levels - 1 ? hi : v));
    }
    return out;
}

}  // namespace hlc::ui
