#pragma once
// One colour scale for everything that colours a value: the 3D surfaces and
// their legend, table cells and the 2D colour map, so a value shows the same
// colour wherever it appears.
//
// Colours are the user interface's 24-bit 0xRRGGBB (red in the high byte).
// The 3D graph component takes them with red in the low byte; that
// conversion is done here and nowhere else.
//
// Threading rule: a scale is a plain value. Its const members may be called
// from any number of threads at once; changing it needs its owner's lock.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hlc::ui {

enum class ColourBlend {
    Banded,        // a value between two stops takes the lower stop's colour
    Interpolated,  // each of red, green and blue mixed linearly between the stops
};

struct ColourStop {
    double value = 0.0;
    int colour = 0;  // 0xRRGGBB

    bool operator==(const ColourStop&) const = default;
};

// Colour with red in the low byte, green in the middle, blue in the high byte.
std::uint32_t toComponentColour(int rgb);
// 0xRRGGBB of such a colour.
int fromComponentColour(std::uint32_t component);

class ColourScale {
public:
    // Colour of a value when the scale has no stops: the front-end's own.
    static constexpr int kNoColour = -1;

    ColourScale() = default;

    // Replaces the stops. Values must be finite and ascending (equal
    // neighbours allowed) and colours within 0xFFFFFF; otherwise nothing
    // changes and the result is false.
    bool setStops(const std::vector<ColourStop>& stops);
    bool setStops(const double* values, const int* colours, int count);
    void setBlend(ColourBlend blend) { blend_ = blend; }

    ColourBlend blend() const { return blend_; }
    bool interpolated() const { return blend_ == ColourBlend::Interpolated; }
    const std::vector<ColourStop>& stops() const { return stops_; }
    int stopCount() const { return static_cast<int>(stops_.size()); }
    bool empty() const { return stops_.empty(); }
    // The lowest and highest stop values (0 for an empty scale).
    double minimum() const { return stops_.empty() ? 0.0 : stops_.front().value; }
    double maximum() const { return stops_.empty() ? 0.0 : stops_.back().value; }

    // The colour of a value. A value equal to a stop's value gets that stop's
    // colour (the first of equal stops); a value below the lowest stop or
    // NaN the lowest colour, above the highest the highest colour. Between
    // two stops, by the blend: channel(lower) + f × (channel(upper) −
    // channel(lower)), truncated, with f the value's fraction of the way.
    int colourAt(double value) const;
    // colourAt of n values into out[0..n-1] in one pass (table cells, maps).
    void colours(const float* values, std::size_t n, int* out) const;
    void colours(const double* values, std::size_t n, int* out) const;

    // Stop colours in the 3D component's form, lowest stop first.
    std::vector<std::uint32_t> componentColours() const;
    std::vector<double> stopValues() const;
    // Where stop k sits between the lowest (0) and highest (1) stop value;
    // 0 for every stop when they are all equal. For gradient front-ends.
    double stopPosition(int k) const;
    // `levels` colours at evenly spaced values from the lowest to the
    // highest stop (a lookup table for front-ends that colour by level).
    std::vector<int> sample(int levels) const;

    bool operator==(const ColourScale&) const = default;

private:
    std::vector<ColourStop> stops_;
    ColourBlend blend_ = ColourBlend::Interpolated;
};

}  // namespace hlc::ui
