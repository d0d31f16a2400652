// A simulated spectrometer behind the spectrometer library's seven entry
// points. Its light comes from the simulated controller: hlc-sim started with
// `--state-file FILE` keeps the channels' powers and switches in FILE, and
// every SpectrumWork_GetSpectrum reads it again, so the spectra follow the
// powers the program sends. Every call reads its settings from the
// environment, so a test or a demo run changes the instrument between calls:
//
//   HLC_SIM_STATE             hlc-sim's state file; not set, missing or
//                             without a "powers=" line: every channel dark
//   HLC_SPECTRUM_PIXELS       pixels per spectrum (default 2048, at least 2,
//                             at most 1048576)
//   HLC_SPECTRUM_FROM, _TO    wavelength of the first and the last pixel in
//                             nm (default 200 and 1000), evenly spaced and
//                             rising; TO not above FROM gives the defaults
//   HLC_SPECTRUM_LEDS         each channel's emission peak, channel 0 first:
//                             "centre:FWHM" in nm, comma-separated (default
//                             "450:20,630:25,530:30,365:12,405:15,590:15,
//                             660:20,730:25"); Gaussian; channels beyond the
//                             list, or with a malformed entry, emit nothing
//   HLC_SPECTRUM_DARK         dark offset in counts (default 1000)
//   HLC_SPECTRUM_PEAK         counts at a peak's centre at full power (4095)
//                             and 100 ms integration (default 30000)
//   HLC_SPECTRUM_FULL_SCALE   where a pixel saturates (default 65535; not
//                             above 0 gives the default)
//   HLC_SPECTRUM_NOISE        0: no noise (default 1: shot noise)
//   HLC_SPECTRUM_SEED         seed of the noise, taken at each
//                             SpectrumWork_INIT (default 1), so a run is
//                             repeatable
//   HLC_SPECTRUM_LOG          a file each call is appended to, one line each:
//                             the entry point's name, its arguments, then
//                             " status=N" when it did not succeed; a
//                             GetSpectrum line also tells the light it saw
//                             ("power=2048,0,0,0" or "dark: <why>")
//
// One scan: pixel signal = dark offset + PEAK × (power / 4095) ×
// (integration ms / 100) × Gaussian(wavelength) summed over the channels,
// plus shot noise (Gaussian, sigma = sqrt(signal)), clipped to 0..FULL_SCALE
// as a detector saturates. A spectrum is the mean of "scans to average"
// scans (noise falls by sqrt N), then a moving average over 2w + 1 pixels for
// boxcar width w (fewer at the ends, only the pixels that exist), then, with
// dark correction 1, the dark offset subtracted, after the clipping as on a
// real detector. Before any SpectrumInit: no dark correction, 1 scan,
// 100 ms, boxcar 0. The nonlinearity flag is accepted and ignored (the
// simulated detector is linear). Counts are not rounded to integers.
// GetSpectrum does not wait for the integration time: the caller already
// waited before asking.
//
// Results: 0 done; 1 not initialised (Open before INIT, or after Close);
// 2 not open; 3 no spectrum taken yet; 4 an argument out of range (scans
// below 1, integration below 1 µs, boxcar below 0, a null pointer; the
// settings stay as they were); 5 FreeGraph with no arrays handed out;
// 6 GetScannedGraph while the arrays it gave last are not freed yet. A failed
// GetScannedGraph sets the pointers to null and the count to 0.
//
// The arrays GetScannedGraph gives are the caller's to read and change until
// FreeGraph, which frees them; a later GetSpectrum does not touch them, and
// GetScannedGraph after FreeGraph gives a fresh copy of the same spectrum.
// INIT and Open may be called again at any time. Close forgets the settings
// and the spectrum. One lock guards every call, so any thread may call.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "sim/channel_state.h"

#define SPEC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kDone = 0;
constexpr int kNotInitialised = 1;
constexpr int kNotOpen = 2;
constexpr int kNoSpectrum = 3;
constexpr int kBadArgument = 4;
constexpr int kNothingHandedOut = 5;
constexpr int kNotFreed = 6;

constexpr double kFullPower = 4095.0;
constexpr long kMaxPixels = 1L << 20;
constexpr const char* kDefaultLeds = "450:20,630:25,530:30,365:12,405:15,590:15,660:20,730:25";

const char* envText(const char* name) {
    const char* v = std::getenv(name);
    return (v == nullptr || *v == '\0') ? nullptr : v;
}

long envLong(const char* name, long fallback) {
    const char* v = envText(name);
    if (v == nullptr) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return end == v ? fallback : n;
}

double envDouble(const char* name, double fallback) {
    const char* v = envText(name);
    if (v == nullptr) return fallback;
    char* end = nullptr;
    const double d = std::strtod(v, &end);
    return (end == v || !std::isfinite(d)) ? fallback : d;
}

void logLine(const std::string& line) {
    const char* path = envText("HLC_SPECTRUM_LOG");
    if (path == nullptr) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

std::string withStatus(std::string line, int status) {
    if (status != kDone) line += " status=" + std::to_string(status);
    return line;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(
            text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// Repeatable noise whatever the standard library: splitmix64 and Box-Muller.
class Noise {
public:
    void seed(std::uint64_t s) {
        state_ = s;
        spare_ = false;
    }
    double gaussian() {
        if (spare_) {
            spare_ = false;
            return spareValue_;
        }
        // u1 in (0, 1], so the logarithm is finite.
        const double u1 = (static_cast<double>(next() >> 11) + 1.0) * 0x1.0p-53;
        const double u2 = static_cast<double>(next() >> 11) * 0x1.0p-53;
        const double r = std::sqrt(-2.0 * std::log(u1));
        const double a = 2.0 * std::numbers::pi * u2;
        spareValue_ = r * std::sin(a);
        spare_ = true;
        return r * std::cos(a);
    }

private:
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t state_ = 1;
    bool spare_ = false;
    double spareValue_ = 0.0;
};

struct Settings {
    int darkCorrection = 0;
    int scansToAverage = 1;
    int nonlinearity = 0;
    int integrationMicroseconds = 100000;
    int boxcarWidth = 0;
};

struct Peak {
    double centre = 0.0;
    double fwhm = 0.0;  // not above 0: the channel emits nothing
};

struct Spectrometer {
    bool initialised = false;
    bool open = false;
    Settings settings;
    bool taken = false;
    std::vector<double> wavelengths, intensities;
    bool handedOut = false;
    std::vector<double> outWavelengths, outIntensities;
    Noise noise;
};

std::mutex mutex;
Spectrometer spectrometer;

std::vector<Peak> ledPeaks() {
    const char* text = envText("HLC_SPECTRUM_LEDS");
    std::vector<Peak> peaks;
    for (const std::string& entry : split(text != nullptr ? text : kDefaultLeds, ',')) {
        Peak p;
        const auto parts = split(entry, ':');
        if (parts.size() == 2) {
            char* end1 = nullptr;
            char* end2 = nullptr;
            const double c = std::strtod(parts[0].c_str(), &end1);
            const double w = std::strtod(parts[1].c_str(), &end2);
            if (end1 != parts[0].c_str() && end2 != parts[1].c_str() && std::isfinite(c) &&
                std::isfinite(w) && w > 0.0)
                p = Peak{c, w};
        }
        peaks.push_back(p);
    }
    return peaks;
}

std::vector<int> numbers(const std::string& text) {
    std::vector<int> values;
    for (const std::string& field : split(text, ','))
        values.push_back(static_cast<int>(std::strtol(field.c_str(), nullptr, 10)));
    return values;
}

// The power each channel emits (0..4095), from hlc-sim's state file. Empty,
// with the reason in *why, when there is none to read.
std::vector<int> emittedPowers(std::string* why) {
    const char* path = envText("HLC_SIM_STATE");
    if (path == nullptr) {
        *why = "HLC_SIM_STATE not set";
        return {};
    }
    std::ifstream in(path);
    if (!in) {
        *why = std::string("cannot read ") + path;
        return {};
    }
    std::vector<int> powers, lit;
    bool havePowers = false, haveLit = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("powers=")) {
            powers = numbers(line.substr(7));
            havePowers = true;
        } else if (line.starts_with("lit=")) {
            lit = numbers(line.substr(4));
            haveLit = true;
        }
    }
    if (!havePowers) {
        *why = std::string("no powers line in ") + path;
        return {};
    }
    // Without a "lit=" line every channel with power shines.
    for (std::size_t i = 0; i < powers.size(); ++i) {
        powers[i] = std::clamp(powers[i], 0, static_cast<int>(kFullPower));
        if (haveLit && (i >= lit.size() || lit[i] == 0)) powers[i] = 0;
    }
    return powers;
}

// Takes one spectrum with the current settings; returns what the log says
// about the light.
std::string takeSpectrum(Spectrometer& s) {
    const long pixels = std::clamp(envLong("HLC_SPECTRUM_PIXELS", 2048), 2L, kMaxPixels);
    double from = envDouble("HLC_SPECTRUM_FROM", 200.0);
    double to = envDouble("HLC_SPECTRUM_TO", 1000.0);
    if (!(to > from)) {
        from = 200.0;
        to = 1000.0;
    }
    const double dark = envDouble("HLC_SPECTRUM_DARK", 1000.0);
    const double peak = envDouble("HLC_SPECTRUM_PEAK", 30000.0);
    double fullScale = envDouble("HLC_SPECTRUM_FULL_SCALE", 65535.0);
    if (!(fullScale > 0.0)) fullScale = 65535.0;
    const bool noisy = envLong("HLC_SPECTRUM_NOISE", 1) != 0;

    std::string why;
    const std::vector<int> powers = emittedPowers(&why);
    const std::string note = powers.empty() ? "dark: " + why : "power=" + hlc::sim::joined(powers);
    const std::vector<Peak> peaks = ledPeaks();

    const auto n = static_cast<std::size_t>(pixels);
    const double integrationMs = s.settings.integrationMicroseconds / 1000.0;
    s.wavelengths.assign(n, 0.0);
    std::vector<double> expected(n, dark);
    for (std::size_t i = 0; i < n; ++i) {
        const double nm = from + (to - from) * static_cast<double>(i) / static_cast<double>(n - 1);
        s.wavelengths[i] = nm;
        for (std::size_t c = 0; c < powers.size() && c < peaks.size(); ++c) {
            if (powers[c] == 0 || peaks[c].fwhm <= 0.0) continue;
            const double x = (nm - peaks[c].centre) / peaks[c].fwhm;
            expected[i] += peak * (powers[c] / kFullPower) * (integrationMs / 100.0) *
                           std::exp(-4.0 * std::log(2.0) * x * x);
        }
    }

    // Without noise every scan is the same, so one stands for the mean.
    const int scans = noisy ? s.settings.scansToAverage : 1;
    std::vector<double> sum(n, 0.0);
    for (int k = 0; k < scans; ++k) {
        for (std::size_t i = 0; i < n; ++i) {
            double v = expected[i];
            if (noisy && v > 0.0) v += std::sqrt(v) * s.noise.gaussian();
            sum[i] += std::clamp(v, 0.0, fullScale);
        }
    }
    for (double& v : sum) v /= scans;

    s.intensities.assign(n, 0.0);
    const std::size_t w = static_cast<std::size_t>(s.settings.boxcarWidth);
    if (w == 0) {
        s.intensities = sum;
    } else {
        std::vector<double> prefix(n + 1, 0.0);
        for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + sum[i];
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t lo = i >= w ? i - w : 0;
            const std::size_t hi = std::min(n - 1, i + w);
            s.intensities[i] = (prefix[hi + 1] - prefix[lo]) / static_cast<double>(hi - lo + 1);
        }
    }
    if (s.settings.darkCorrection != 0)
        for (double& v : s.intensities) v -= dark;
    s.taken = true;
    return note;
}

void freeArrays(Spectrometer& s) {
    // Given back to the allocator, so a use after FreeGraph is caught by the
    // sanitizers.
    std::vector<double>().swap(s.outWavelengths);
    std::vector<double>().swap(s.outIntensities);
    s.handedOut = false;
}

}  // namespace

SPEC_EXPORT int SpectrumWork_INIT() {
    std::lock_guard<std::mutex> g(mutex);
    spectrometer.initialised = true;
    spectrometer.noise.seed(static_cast<std::uint64_t>(envLong("HLC_SPECTRUM_SEED", 1)));
    logLine("SpectrumWork_INIT");
    return kDone;
}

SPEC_EXPORT int SpectrumWork_Open() {
    std::lock_guard<std::mutex> g(mutex);
    int status = kDone;
    if (!spectrometer.initialised)
        status = kNotInitialised;
    else
        spectrometer.open = true;
    logLine(withStatus("SpectrumWork_Open", status));
    return status;
}

SPEC_EXPORT int SpectrumWork_Close() {
    std::lock_guard<std::mutex> g(mutex);
    // Arrays still handed out stay the caller's until FreeGraph.
    spectrometer.initialised = false;
    spectrometer.open = false;
    spectrometer.settings = Settings{};
    spectrometer.taken = false;
    spectrometer.wavelengths.clear();
    spectrometer.intensities.clear();
    logLine("SpectrumWork_Close");
    return kDone;
}

SPEC_EXPORT int SpectrumWork_SpectrumInit(int darkCorrection, int scansToAverage, int nonlinearity,
                                          int integrationMicroseconds, int boxcarWidth) {
    std::lock_guard<std::mutex> g(mutex);
    int status = kDone;
    if (!spectrometer.open)
        status = kNotOpen;
    else if (scansToAverage < 1 || integrationMicroseconds < 1 || boxcarWidth < 0)
        status = kBadArgument;
    else if (const long forced = envLong("HLC_SPECTRUM_SETTINGS_STATUS", 0); forced != 0)
        status = static_cast<int>(forced);  // a device that refuses its settings, on demand
    else
        spectrometer.settings =
            Settings{darkCorrection != 0 ? 1 : 0, scansToAverage, nonlinearity != 0 ? 1 : 0,
                     integrationMicroseconds, boxcarWidth};
    char line[160];
    std::snprintf(line, sizeof line, "SpectrumWork_SpectrumInit %d %d %d %d %d", darkCorrection,
                  scansToAverage, nonlinearity, integrationMicroseconds, boxcarWidth);
    logLine(withStatus(line, status));
    return status;
}

SPEC_EXPORT int SpectrumWork_GetSpectrum() {
    std::lock_guard<std::mutex> g(mutex);
    if (!spectrometer.open) {
        logLine(withStatus("SpectrumWork_GetSpectrum", kNotOpen));
        return kNotOpen;
    }
    logLine("SpectrumWork_GetSpectrum " + takeSpectrum(spectrometer));
    return kDone;
}

// A build without this entry point stands for an incomplete library.
#ifndef SPECTRUM_SIM_WITHOUT_GRAPH
SPEC_EXPORT int SpectrumWork_GetScannedGraph(double** wavelengths, double** intensities,
                                             int* count) {
    std::lock_guard<std::mutex> g(mutex);
    int status = kDone;
    if (wavelengths == nullptr || intensities == nullptr || count == nullptr)
        status = kBadArgument;
    else if (!spectrometer.open)
        status = kNotOpen;
    else if (!spectrometer.taken)
        status = kNoSpectrum;
    else if (spectrometer.handedOut)
        status = kNotFreed;
    if (status == kDone) {
        spectrometer.outWavelengths = spectrometer.wavelengths;
        spectrometer.outIntensities = spectrometer.intensities;
        spectrometer.handedOut = true;
        *wavelengths = spectrometer.outWavelengths.data();
        *intensities = spectrometer.outIntensities.data();
        *count = static_cast<int>(spectrometer.outWavelengths.size());
    } else {
        if (wavelengths != nullptr) *wavelengths = nullptr;
        if (intensities != nullptr) *intensities = nullptr;
        if (count != nullptr) *count = 0;
    }
    logLine(withStatus("SpectrumWork_GetScannedGraph", status));
    return status;
}
#endif

SPEC_EXPORT int SpectrumWork_FreeGraph() {
    std::lock_guard<std::mutex> g(mutex);
    const int status = spectrometer.handedOut ? kDone : kNothingHandedOut;
    if (status == kDone) freeArrays(spectrometer);
    logLine(withStatus("SpectrumWork_FreeGraph", status));
    return status;
}
