// The simulated spectrometer library, loaded the way the program loads it:
// the light it sees follows the channel powers in hlc-sim's state file, and
// its settings shape the spectrum as a real detector's would.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sim/channel_state.h"
#include "tests/sim/sim_program.h"

namespace hlc::sim {
namespace {

namespace fs = std::filesystem;

using VoidFn = int (*)();
using InitFn = int (*)(int, int, int, int, int);
using GraphFn = int (*)(double**, double**, int*);

// The seven symbols the library must export. SetUp checks every one, and the incomplete-library
// test expects all but SpectrumWork_GetScannedGraph.
constexpr const char* kEntryPoints[] = {"SpectrumWork_INIT",        "SpectrumWork_Open",
                                        "SpectrumWork_Close",       "SpectrumWork_GetSpectrum",
                                        "SpectrumWork_FreeGraph",   "SpectrumWork_GetScannedGraph",
                                        "SpectrumWork_SpectrumInit"};

// Function pointers resolved by dlsym. A pointer is null when its symbol is missing, and all are
// null when dlopen failed.
struct Library {
    void* handle = nullptr;
    VoidFn init = nullptr, open = nullptr, close = nullptr, getSpectrum = nullptr,
           freeGraph = nullptr;
    GraphFn getScannedGraph = nullptr;
    InitFn spectrumInit = nullptr;
};

// Loaded once for the whole binary, as the program keeps it loaded.
const Library& library() {
    // A function-local static is initialised once, even with several threads. The handle is never
    // closed, so the library's state carries over from test to test, which is why SetUp frees and
    // closes first.
    static const Library lib = [] {
        Library l;
        const std::string path = std::string(HLC_BINARY_DIR) + "/libSpectrumDll.so";
        l.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (l.handle == nullptr) return l;
        l.init = reinterpret_cast<VoidFn>(::dlsym(l.handle, "SpectrumWork_INIT"));
        l.open = reinterpret_cast<VoidFn>(::dlsym(l.handle, "SpectrumWork_Open"));
        l.close = reinterpret_cast<VoidFn>(::dlsym(l.handle, "SpectrumWork_Close"));
        l.getSpectrum = reinterpret_cast<VoidFn>(::dlsym(l.handle, "SpectrumWork_GetSpectrum"));
        l.freeGraph = reinterpret_cast<VoidFn>(::dlsym(l.handle, "SpectrumWork_FreeGraph"));
        l.getScannedGraph =
            reinterpret_cast<GraphFn>(::dlsym(l.handle, "SpectrumWork_GetScannedGraph"));
        l.spectrumInit = reinterpret_cast<InitFn>(::dlsym(l.handle, "SpectrumWork_SpectrumInit"));
        return l;
    }();
    return lib;
}

// Every environment variable the tests touch. All are unset before and after each test so one
// test's settings cannot leak into the next.
constexpr const char* kVariables[] = {
    "HLC_SIM_STATE",     "HLC_SPECTRUM_PIXELS", "HLC_SPECTRUM_FROM",       "HLC_SPECTRUM_TO",
    "HLC_SPECTRUM_LEDS", "HLC_SPECTRUM_DARK",   "HLC_SPECTRUM_PEAK",       "HLC_SPECTRUM_NOISE",
    "HLC_SPECTRUM_SEED", "HLC_SPECTRUM_LOG",    "HLC_SPECTRUM_FULL_SCALE",
};

struct Spectrum {
    std::vector<double> x, y;
};

// Averages the half-open range [from, to); needs to > from.
double mean(const std::vector<double>& v, std::size_t from, std::size_t to) {
    double s = 0.0;
    for (std::size_t i = from; i < to; ++i) s += v[i];
    return s / static_cast<double>(to - from);
}

// Sample standard deviation with an n-1 divisor: values 1 and 3 have mean 2 and give sqrt(2/1) ≈
// 1.414. Needs at least two values.
double stddev(const std::vector<double>& v, std::size_t from, std::size_t to) {
    const double m = mean(v, from, to);
    double s = 0.0;
    for (std::size_t i = from; i < to; ++i) s += (v[i] - m) * (v[i] - m);
    return std::sqrt(s / static_cast<double>(to - from - 1));
}

// Index of the first largest value; for a flat spectrum that is 0.
std::size_t argmax(const std::vector<double>& v) {
    return static_cast<std::size_t>(std::max_element(v.begin(), v.end()) - v.begin());
}

// Each line without its newline. A missing file gives an empty vector.
std::vector<std::string> lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

class SpectrometerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(lib.handle, nullptr) << ::dlerror();
        for (const char* name : kEntryPoints) ASSERT_NE(::dlsym(lib.handle, name), nullptr) << name;
        // The pid and the test name make the directory unique per run and per test.
        dir = fs::temp_directory_path() /
              ("hlc-spectrum-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* name : kVariables) ::unsetenv(name);
        ::setenv("HLC_SIM_STATE", (dir / "state").c_str(), 1);
        ::setenv("HLC_SPECTRUM_NOISE", "0", 1);
        // Whatever an earlier test left: arrays handed out, an open device.
        lib.freeGraph();
        // Their statuses are ignored: nothing may be handed out or open at this point.
        lib.close();
        // INIT must come before Open; the misuse test shows Open alone after Close returns 1. The
        // log variable is set only afterwards, and the tests expect their log to start with their
        // own calls.
        ASSERT_EQ(lib.init(), 0);
        ASSERT_EQ(lib.open(), 0);
        ::setenv("HLC_SPECTRUM_LOG", (dir / "log").c_str(), 1);
    }
    void TearDown() override {
        for (const char* name : kVariables) ::unsetenv(name);
        fs::remove_all(dir);
    }

    // Writes the state file as hlc-sim would. The ofstream is a temporary, so the file is flushed
    // and closed before the next acquisition reads it.
    void setChannels(const std::vector<int>& powers, const std::vector<int>& lit) {
        std::ofstream(dir / "state") << channelStateText(powers, lit);
    }
    // A channel counts as lit when its power is positive: {2048, 0} gives lit {1, 0}.
    void setChannels(const std::vector<int>& powers) {
        std::vector<int> lit;
        for (int p : powers) lit.push_back(p > 0 ? 1 : 0);
        setChannels(powers, lit);
    }

    // One acquisition the way the program makes it.
    Spectrum acquire(int dark = 0, int scans = 1, int integrationMs = 100, int boxcar = 0) {
        Spectrum s;
        // The library takes integration time in microseconds, so 100 ms becomes 100000. The third
        // argument is always 0 here. EXPECT is used because ASSERT cannot return a Spectrum.
        EXPECT_EQ(lib.spectrumInit(dark, scans, 0, integrationMs * 1000, boxcar), 0);
        EXPECT_EQ(lib.getSpectrum(), 0);
        double* x = nullptr;
        double* y = nullptr;
        int n = 0;
        EXPECT_EQ(lib.getScannedGraph(&x, &y, &n), 0);
        // On any failure an empty Spectrum comes back and the caller's size checks fail. The data
        // is copied before FreeGraph releases the arrays.
        if (x == nullptr || y == nullptr || n <= 0) return s;
        s.x.assign(x, x + n);
        s.y.assign(y, y + n);
        EXPECT_EQ(lib.freeGraph(), 0);
        return s;
    }

    // Empty string when there is no log.
    std::string lastLogLine() {
        const auto l = lines(dir / "log");
        return l.empty() ? "" : l.back();
    }

    // A reference to the single shared Library, bound for each fixture instance.
    const Library& lib = library();
    fs::path dir;
};

// Unset variables give 2048 pixels over 200–1000 nm. One pixel is raised to two, and a falling
// range such as 500 to 400 falls back to the defaults.
TEST_F(SpectrometerTest, WavelengthsRiseEvenlyOverTheConfiguredRange) {
    struct Case {
        const char* pixels;
        const char* from;
        const char* to;
        std::size_t count;
        double first, last;
    } cases[] = {
        {nullptr, nullptr, nullptr, 2048, 200.0, 1000.0},
        {"1000", "300", "800", 1000, 300.0, 800.0},
        {"1", nullptr, nullptr, 2, 200.0, 1000.0},  // at least two pixels
        {"64", "500", "400", 64, 200.0, 1000.0},    // a range that falls: the default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixels ? c.pixels : "default");
        // A null value unsets the variable, so a case never inherits the previous case's setting.
        for (auto [name, value] : {std::pair{"HLC_SPECTRUM_PIXELS", c.pixels},
                                   {"HLC_SPECTRUM_FROM", c.from},
                                   {"HLC_SPECTRUM_TO", c.to}}) {
            if (value)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        }
        const Spectrum s = acquire();
        ASSERT_EQ(s.x.size(), c.count);
        ASSERT_EQ(s.y.size(), c.count);
        EXPECT_DOUBLE_EQ(s.x.front(), c.first);
        EXPECT_DOUBLE_EQ(s.x.back(), c.last);
        // Expected spacing, e.g. the default (1000 - 200) / 2047 ≈ 0.391 nm.
        const double step = (c.last - c.first) / static_cast<double>(c.count - 1);
        for (std::size_t i = 1; i < s.x.size(); ++i) ASSERT_NEAR(s.x[i] - s.x[i - 1], step, 1e-9);
    }
}

// Without HLC_SPECTRUM_LEDS the first two channels sit at 450 and 630 nm. The variable lists
// wavelength:width per channel, so in the last case channel 3 is at 701.7 nm.
TEST_F(SpectrometerTest, PeakLiesAtTheLitChannelsWavelength) {
    struct Case {
        const char* leds;
        std::vector<int> powers;
        double centre;
    } cases[] = {
        {nullptr, {2048, 0, 0, 0}, 450.0},  // the default first channel
        {nullptr, {0, 2048, 0, 0}, 630.0},
        {"512.3:15", {4000}, 512.3},
        {"450:20,630:25,701.7:10", {0, 0, 3000, 0}, 701.7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leds ? c.leds : "default");
        if (c.leds)
            ::setenv("HLC_SPECTRUM_LEDS", c.leds, 1);
        else
            ::unsetenv("HLC_SPECTRUM_LEDS");
        setChannels(c.powers);
        const Spectrum s = acquire();
        ASSERT_FALSE(s.x.empty());
        // A tolerance of one pixel, since the centre can fall between pixels.
        const double pixel = s.x[1] - s.x[0];
        EXPECT_NEAR(s.x[argmax(s.y)], c.centre, pixel);
        // Not dark corrected, so the peak must stand more than 1000 counts above the 1000-count
        // dark level that the averaging test assumes.
        EXPECT_GT(s.y[argmax(s.y)], 1000.0 + 1000.0);
    }
}

// A channel's FWHM is where the signal above the dark falls to half.
TEST_F(SpectrometerTest, PeakHasTheConfiguredWidth) {
    ::setenv("HLC_SPECTRUM_LEDS", "600:40", 1);
    // Dark correction (acquire(1)) makes half the top value half of the signal alone, as the
    // comment above requires.
    setChannels({4095});
    const Spectrum s = acquire(1);
    const std::size_t top = argmax(s.y);
    const double half = s.y[top] / 2.0;
    // Each walk stops on the first pixel at or below half, so each side can overshoot by up to one
    // pixel; hence the two-pixel tolerance.
    std::size_t lo = top, hi = top;
    while (lo > 0 && s.y[lo] > half) --lo;
    while (hi + 1 < s.y.size() && s.y[hi] > half) ++hi;
    const double pixel = s.x[1] - s.x[0];
    EXPECT_NEAR(s.x[hi] - s.x[lo], 40.0, 2 * pixel);
}

TEST_F(SpectrometerTest, SignalScalesWithPowerAndIntegrationTime) {
    // With noise off and dark corrected, the signal is exactly proportional to power times time.
    // For example, 512 at 300 ms gives (512/1024)·(300/100) = 1.5 times the base.
    setChannels({1024});
    const Spectrum base = acquire(1, 1, 100);
    struct Case {
        int power, integrationMs;
        double factor;
    } cases[] = {{2048, 100, 2.0}, {4095, 100, 4095.0 / 1024.0},
                 {1024, 200, 2.0}, {1024, 50, 0.5},
                 {512, 300, 1.5},  {1024, 100, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.power) + " " + std::to_string(c.integrationMs));
        setChannels({c.power});
        const Spectrum s = acquire(1, 1, c.integrationMs);
        ASSERT_EQ(s.y.size(), base.y.size());
        for (std::size_t i = 0; i < s.y.size(); ++i)
            ASSERT_NEAR(s.y[i], c.factor * base.y[i], 1e-9 * (1.0 + std::abs(s.y[i]))) << i;
    }
    // The defaults: 30000 counts at the centre for full power and 100 ms.
    setChannels({4095});
    const Spectrum full = acquire(1, 1, 100);
    // The tolerance is 0.1% of 30000, i.e. 30 counts.
    EXPECT_NEAR(full.y[argmax(full.y)], 30000.0, 30000.0 * 1e-3);
}

// With noise the same holds within it: the mean over the peak doubles.
TEST_F(SpectrometerTest, SignalWithNoiseIsLinearInPower) {
    ::setenv("HLC_SPECTRUM_NOISE", "1", 1);
    ::setenv("HLC_SPECTRUM_LEDS", "600:100", 1);
    // Four scans damp the noise, and the 100 nm width keeps the 40 pixels around the top on the
    // peak. This needs top ≥ 20.
    auto peakMean = [&](int power) {
        setChannels({power});
        const Spectrum s = acquire(1, 4);
        const std::size_t top = argmax(s.y);
        return mean(s.y, top - 20, top + 20);
    };
    const double low = peakMean(1024);
    const double high = peakMean(2048);
    EXPECT_NEAR(high / low, 2.0, 0.05);
}

// Nothing lit, or nothing known about the channels: only the dark offset.
TEST_F(SpectrometerTest, DarkChannelsGiveOnlyTheDarkOffset) {
    // Each case starts from four channels at full power and a restored state path, then arranges
    // one dark condition. All must give exactly the 777-count offset.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string logged;  // how the log line about the light begins
    } cases[] = {
        {"zero powers",
         [&] {
             setChannels({0, 0, 0, 0});
         },
         "power=0,0,0,0"},
        {"powers switched off",
         [&] {
             setChannels({2048, 4095, 0, 0}, {0, 0, 0, 0});
         },
         "power=0,0,0,0"},
        {"no state variable", [&] { ::unsetenv("HLC_SIM_STATE"); }, "dark: HLC_SIM_STATE not set"},
        {"no state file", [&] { fs::remove(dir / "state"); }, "dark: cannot read "},
        {"no powers line", [&] { std::ofstream(dir / "state") << "lit=1,1,1,1\n"; },
         "dark: no powers line in "},
    };
    ::setenv("HLC_SPECTRUM_DARK", "777", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("HLC_SIM_STATE", (dir / "state").c_str(), 1);
        setChannels({4095, 4095, 4095, 4095});
        c.arrange();
        const Spectrum s = acquire();
        ASSERT_FALSE(s.y.empty());
        for (double v : s.y) ASSERT_EQ(v, 777.0);
        EXPECT_EQ(lines(dir / "log").at(1).rfind("SpectrumWork_GetSpectrum " + c.logged, 0), 0u)
            << lines(dir / "log").at(1);
        // Removing the log lets the next case find its own calls from index 0 again.
        fs::remove(dir / "log");
    }
}

TEST_F(SpectrometerTest, DarkCorrectionRemovesTheOffset) {
    ::setenv("HLC_SPECTRUM_DARK", "1234", 1);
    // Pixel 0 lies at 200 nm, far from the 450 and 630 nm peaks, so correction leaves exactly 0
    // there.
    setChannels({3000, 1500});
    const Spectrum raw = acquire(0);
    const Spectrum corrected = acquire(1);
    ASSERT_EQ(raw.y.size(), corrected.y.size());
    for (std::size_t i = 0; i < raw.y.size(); ++i)
        ASSERT_NEAR(corrected.y[i], raw.y[i] - 1234.0, 1e-9);
    EXPECT_DOUBLE_EQ(corrected.y.front(), 0.0);  // far from both peaks
}

TEST_F(SpectrometerTest, AveragingScansReducesTheNoise) {
    ::setenv("HLC_SPECTRUM_NOISE", "1", 1);
    setChannels({0});
    // Shot noise on the 1000-count dark offset: sigma sqrt(1000) for one
    // scan, falling by sqrt N. Wide margins: the seed is fixed, but the check
    // is about the physics, not about this seed.
    struct Case {
        int scans;
        double sigma;
    } cases[] = {{1, std::sqrt(1000.0)}, {4, std::sqrt(1000.0) / 2}, {16, std::sqrt(1000.0) / 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scans);
        const Spectrum s = acquire(0, c.scans);
        ASSERT_EQ(s.y.size(), 2048u);
        EXPECT_NEAR(stddev(s.y, 0, s.y.size()), c.sigma, 0.15 * c.sigma);
        EXPECT_NEAR(mean(s.y, 0, s.y.size()), 1000.0, 3.0);
    }
    ::setenv("HLC_SPECTRUM_NOISE", "0", 1);
    // With noise off the dark spectrum is flat, so its spread is exactly 0.
    EXPECT_EQ(stddev(acquire(0, 16).y, 0, 2048), 0.0);
}

// The noise starts again from the seed at each INIT, so a run repeats.
TEST_F(SpectrometerTest, TheSeedMakesRunsRepeatable) {
    ::setenv("HLC_SPECTRUM_NOISE", "1", 1);
    setChannels({2048, 2048});
    // INIT restarts the noise from the seed. Each run joins two acquisitions of 2048 values, so
    // the second spectrum starts at index 2048.
    auto run = [&](const char* seed) {
        if (seed)
            ::setenv("HLC_SPECTRUM_SEED", seed, 1);
        else
            ::unsetenv("HLC_SPECTRUM_SEED");
        EXPECT_EQ(lib.init(), 0);
        std::vector<double> both = acquire().y;
        const std::vector<double> second = acquire().y;
        both.insert(both.end(), second.begin(), second.end());
        return both;
    };
    const auto first = run(nullptr);
    EXPECT_EQ(run(nullptr), first);
    EXPECT_EQ(run("1"), first);  // the default seed
    EXPECT_NE(run("2"), first);
    // The two spectra of one run differ.
    EXPECT_FALSE(std::equal(first.begin(), first.begin() + 2048, first.begin() + 2048));
}

TEST_F(SpectrometerTest, SaturationClipsAtFullScaleBeforeDarkCorrection) {
    ::setenv("HLC_SPECTRUM_NOISE", "1", 1);
    setChannels({4095});
    struct Case {
        const char* fullScale;
        int dark;
        double top;
    } cases[] = {{nullptr, 0, 65535.0},
                 {nullptr, 1, 65535.0 - 1000.0},
                 {"4095", 0, 4095.0},
                 {"4095", 1, 4095.0 - 1000.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fullScale ? c.fullScale : "default") + " dark " +
                     std::to_string(c.dark));
        if (c.fullScale)
            ::setenv("HLC_SPECTRUM_FULL_SCALE", c.fullScale, 1);
        else
            ::unsetenv("HLC_SPECTRUM_FULL_SCALE");
        // One second at full power is ten times the full scale at the peak.
        const Spectrum s = acquire(c.dark, 4, 1000);
        // The pixel five past the top is also at full scale, so the peak is clipped flat despite
        // the noise.
        const std::size_t top = argmax(s.y);
        EXPECT_EQ(s.y[top], c.top);
        // A plateau, not a single pixel.
        EXPECT_EQ(s.y[top + 5], c.top);
        for (double v : s.y) ASSERT_LE(v, c.top);
    }
}

TEST_F(SpectrometerTest, BoxcarAveragesTheNeighbours) {
    ::setenv("HLC_SPECTRUM_LEDS", "450:3", 1);  // a few pixels wide
    setChannels({4095});
    const Spectrum raw = acquire(1, 1, 100, 0);
    for (int w : {1, 3, 10}) {
        SCOPED_TRACE(w);
        const Spectrum box = acquire(1, 1, 100, w);
        ASSERT_EQ(box.y.size(), raw.y.size());
        const std::size_t n = raw.y.size();
        for (std::size_t i = 0; i < n; ++i) {
            // The window [i - w, i + w] is cut at both ends of the spectrum, so fewer values are
            // averaged near the edges; e.g. w = 3, i = 1 averages pixels 0 to 4.
            const std::size_t lo = i >= static_cast<std::size_t>(w) ? i - w : 0;
            const std::size_t hi = std::min(n - 1, i + w);
            ASSERT_NEAR(box.y[i], mean(raw.y, lo, hi + 1), 1e-6) << i;
        }
        // Averaging lowers a peak only a few pixels wide.
        EXPECT_LT(box.y[argmax(box.y)], raw.y[argmax(raw.y)]);
    }
}

// The program subtracts the dark spectrum in place before giving the arrays
// back; the next acquisition must not touch them meanwhile.
TEST_F(SpectrometerTest, ArraysAreTheCallersUntilFreed) {
    setChannels({2048});
    ASSERT_EQ(lib.spectrumInit(1, 1, 0, 100000, 0), 0);
    ASSERT_EQ(lib.getSpectrum(), 0);
    double *x = nullptr, *y = nullptr;
    int n = 0;
    ASSERT_EQ(lib.getScannedGraph(&x, &y, &n), 0);
    ASSERT_EQ(n, 2048);
    const std::vector<double> taken(y, y + n);
    // Imitates the program's in-place dark subtraction. The check further down shows the library
    // left these values alone.
    for (int i = 0; i < n; ++i) y[i] -= 10.0;

    // A second hand-out before the first is freed is refused, and says so.
    double *x2 = x, *y2 = y;
    // Non-null pointers and n2 = 5 show that a refused request clears all three outputs, besides
    // returning 6.
    int n2 = 5;
    EXPECT_EQ(lib.getScannedGraph(&x2, &y2, &n2), 6);
    EXPECT_EQ(x2, nullptr);
    EXPECT_EQ(y2, nullptr);
    EXPECT_EQ(n2, 0);

    setChannels({4095});
    ASSERT_EQ(lib.getSpectrum(), 0);
    // The new acquisition at power 4095 did not touch the arrays still held.
    for (int i = 0; i < n; ++i) ASSERT_EQ(y[i], taken[i] - 10.0) << i;
    EXPECT_DOUBLE_EQ(x[0], 200.0);
    EXPECT_EQ(lib.freeGraph(), 0);
    // A second FreeGraph with nothing handed out returns 5.
    EXPECT_EQ(lib.freeGraph(), 5);

    // Again after freeing: a fresh copy of the newest spectrum, as often as asked.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(lib.getScannedGraph(&x, &y, &n), 0);
        ASSERT_EQ(n, 2048);
        const std::size_t top = static_cast<std::size_t>(std::max_element(y, y + n) - y);
        // Each fresh copy holds the newest spectrum: with noise off and dark corrected, the old
        // value times 4095/2048.
        EXPECT_NEAR(y[top], taken[top] * 4095.0 / 2048.0, 1e-6);
        EXPECT_EQ(lib.freeGraph(), 0);
    }
}

// Statuses seen here: 3 nothing acquired, 5 nothing handed out, 4 bad argument, 2 not open, 1 Open
// without INIT. Each refusal must leave the earlier state as it was.
TEST_F(SpectrometerTest, MisuseGetsAStatusAndChangesNothing) {
    double *x = nullptr, *y = nullptr;
    int n = 0;
    // Open, nothing taken yet.
    EXPECT_EQ(lib.getScannedGraph(&x, &y, &n), 3);
    EXPECT_EQ(lib.freeGraph(), 5);
    struct Case {
        const char* what;
        int dark, scans, integrationUs, boxcar;
    } bad[] = {{"no scans", 0, 0, 100000, 0},
               {"negative scans", 0, -3, 100000, 0},
               {"no integration time", 0, 1, 0, 0},
               {"negative boxcar", 0, 1, 100000, -1}};
    ::setenv("HLC_SPECTRUM_DARK", "500", 1);
    setChannels({0});
    // Valid settings with dark correction. With power 0 and dark 500, y[0] stays 0 only while
    // these settings survive the bad calls.
    ASSERT_EQ(lib.spectrumInit(1, 1, 0, 100000, 0), 0);
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lib.spectrumInit(c.dark, c.scans, 0, c.integrationUs, c.boxcar), 4);
        // The settings before still hold: dark corrected.
        ASSERT_EQ(lib.getSpectrum(), 0);
        ASSERT_EQ(lib.getScannedGraph(&x, &y, &n), 0);
        EXPECT_EQ(y[0], 0.0);
        ASSERT_EQ(lib.freeGraph(), 0);
    }
    EXPECT_EQ(lib.getScannedGraph(nullptr, &y, &n), 4);
    EXPECT_EQ(lib.getScannedGraph(&x, nullptr, &n), 4);
    EXPECT_EQ(lib.getScannedGraph(&x, &y, nullptr), 4);

    // Closed: nothing works until INIT and Open again.
    EXPECT_EQ(lib.close(), 0);
    // After Close, calls on the device return 2.
    EXPECT_EQ(lib.spectrumInit(0, 1, 0, 100000, 0), 2);
    EXPECT_EQ(lib.getSpectrum(), 2);
    EXPECT_EQ(lib.getScannedGraph(&x, &y, &n), 2);
    // Open straight after Close, without INIT, returns 1.
    EXPECT_EQ(lib.open(), 1);
    EXPECT_EQ(lib.init(), 0);
    EXPECT_EQ(lib.getSpectrum(), 2);  // initialised, not open
    // Repeated INIT and Open are fine, as the program calls them at each binding.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lib.init(), 0);
        EXPECT_EQ(lib.open(), 0);
        EXPECT_EQ(lib.open(), 0);
    }
    // Close forgot the spectrum and the settings (no dark correction now).
    EXPECT_EQ(lib.getScannedGraph(&x, &y, &n), 3);
    EXPECT_EQ(lib.getSpectrum(), 0);
    ASSERT_EQ(lib.getScannedGraph(&x, &y, &n), 0);
    // 500 uncorrected shows that the dark-correction setting was dropped too.
    EXPECT_EQ(y[0], 500.0);
    EXPECT_EQ(lib.freeGraph(), 0);
}

TEST_F(SpectrometerTest, LogRecordsEveryCallInOrder) {
    // Channel 3 has power 2000 but is not lit, so the log reports it as 0.
    setChannels({1000, 0, 2000}, {1, 0, 0});
    EXPECT_EQ(lib.init(), 0);
    EXPECT_EQ(lib.open(), 0);
    // Logs SpectrumInit with the time in microseconds (250000), then GetSpectrum, GetScannedGraph
    // and FreeGraph.
    acquire(1, 3, 250, 2);
    double *x = nullptr, *y = nullptr;
    int n = 0;
    EXPECT_EQ(lib.getScannedGraph(&x, &y, &n), 0);
    EXPECT_EQ(lib.getScannedGraph(&x, &y, &n), 6);
    EXPECT_EQ(lib.freeGraph(), 0);
    EXPECT_EQ(lib.close(), 0);
    // Only failing calls carry a status= suffix in the log.
    EXPECT_EQ(lib.open(), 1);
    EXPECT_EQ(lines(dir / "log"), (std::vector<std::string>{
                                      "SpectrumWork_INIT",
                                      "SpectrumWork_Open",
                                      "SpectrumWork_SpectrumInit 1 3 0 250000 2",
                                      "SpectrumWork_GetSpectrum power=1000,0,0",
                                      "SpectrumWork_GetScannedGraph",
                                      "SpectrumWork_FreeGraph",
                                      "SpectrumWork_GetScannedGraph",
                                      "SpectrumWork_GetScannedGraph status=6",
                                      "SpectrumWork_FreeGraph",
                                      "SpectrumWork_Close",
                                      "SpectrumWork_Open status=1",
                                  }));
}

// Several threads call at once; one of them takes and gives back the arrays.
TEST_F(SpectrometerTest, CallsFromSeveralThreadsAreSafe) {
    ::setenv("HLC_SPECTRUM_NOISE", "1", 1);
    ::setenv("HLC_SPECTRUM_PIXELS", "256", 1);
    // Three threads use different settings each: dark t % 2, 1 + t scans, 10·(1 + t) ms and boxcar
    // t. A fourth thread takes the arrays. A refused GetScannedGraph is not counted as a failure,
    // since none may be ready yet.
    setChannels({2048, 1024});
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                if (lib.spectrumInit(t % 2, 1 + t, 0, 10000 * (1 + t), t) != 0) ++failures;
                if (lib.getSpectrum() != 0) ++failures;
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 100; ++i) {
            double *x = nullptr, *y = nullptr;
            int n = 0;
            if (lib.getScannedGraph(&x, &y, &n) == 0) {
                // Each copy must have the configured 256 pixels with rising wavelengths.
                if (n != 256 || !std::is_sorted(x, x + n)) ++failures;
                for (int k = 0; k < n; ++k) y[k] -= 1.0;
                if (lib.freeGraph() != 0) ++failures;
            }
        }
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // Every call left its one whole line.
    for (const auto& l : lines(dir / "log")) ASSERT_EQ(l.rfind("SpectrumWork_", 0), 0u) << l;
}

// The broken-library build lacks exactly the graph entry point.
TEST(IncompleteSpectrometer, LacksOnlyTheGraphEntryPoint) {
    // A separate build of the library placed under incomplete/.
    const std::string path = std::string(HLC_BINARY_DIR) + "/incomplete/libSpectrumDll.so";
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    for (const char* name : kEntryPoints) {
        // Every name except SpectrumWork_GetScannedGraph must resolve.
        const bool expected = std::string(name) != "SpectrumWork_GetScannedGraph";
        EXPECT_EQ(::dlsym(handle, name) != nullptr, expected) << name;
    }
    ::dlclose(handle);
}

// The whole way: hlc-sim keeps its state file, the library reads it.
TEST(SpectrometerAndSimulator, SpectraFollowTheSimulatorsPowers) {
    // The pid keeps the directory apart from other runs.
    const fs::path dir =
        fs::temp_directory_path() / ("hlc-spectrum-sim-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path state = dir / "state";
    Process p =
        spawnSim({"--state-file", state.string(), "--exit-with", std::to_string(::getpid())});
    ASSERT_GT(p.pid, 0);
    // The simulator's first output line must be a device path under /dev/.
    const std::string path = readLine(p.out);
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
    // This test has no fixture, so it clears the variables itself.
    for (const char* name : kVariables) ::unsetenv(name);
    ::setenv("HLC_SIM_STATE", state.c_str(), 1);
    ::setenv("HLC_SPECTRUM_NOISE", "0", 1);
    const Library& lib = library();
    ASSERT_NE(lib.handle, nullptr);
    // The library is shared within the binary, so arrays left by an earlier test are freed first.
    lib.freeGraph();
    ASSERT_EQ(lib.init(), 0);
    ASSERT_EQ(lib.open(), 0);
    // With dark correction and noise off, a dark step gives a top of exactly 0.
    ASSERT_EQ(lib.spectrumInit(1, 1, 0, 100000, 0), 0);
    // Returns the wavelength of the largest value and stores that value in height. If nothing came
    // back, it returns 0 and leaves height unchanged.
    auto peakNm = [&](double* height) {
        double *x = nullptr, *y = nullptr;
        int n = 0;
        EXPECT_EQ(lib.getSpectrum(), 0);
        EXPECT_EQ(lib.getScannedGraph(&x, &y, &n), 0);
        if (n <= 0) return 0.0;
        const auto top = std::max_element(y, y + n) - y;
        *height = y[top];
        const double nm = x[top];
        EXPECT_EQ(lib.freeGraph(), 0);
        return nm;
    };
    {
        // The terminal is closed at the end of this block, before waitExit.
        Terminal t(path);
        ASSERT_TRUE(t.ok());
        struct Step {
            std::string line;
            double centre;  // 0: dark
            std::string file;
        } steps[] = {
            {"P:2048,0,0,0", 450.0, "powers=2048,0,0,0\nlit=1,0,0,0\n"},
            {"P:0,4095,0,0", 630.0, "powers=0,4095,0,0\nlit=0,1,0,0\n"},
            {"O:0", 0.0, "powers=0,4095,0,0\nlit=0,0,0,0\n"},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.line);
            // Judging by the expected file contents, P: sets powers and lights the non-zero
            // channels, while O:0 switches all channels off but keeps their powers.
            t.send(step.line + "\n");
            // The line comes back with '\r' in place of '\n'.
            ASSERT_EQ(t.receive(step.line.size() + 1), step.line + "\r");
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // The simulator writes the state file on its own, so the file is polled for up to 10
            // s. If it never matches, the peak checks below fail.
            while (slurp(state) != step.file && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            double height = -1.0;
            const double nm = peakNm(&height);
            if (step.centre > 0.0) {
                EXPECT_NEAR(nm, step.centre, 0.5);
                EXPECT_GT(height, 10000.0);
            } else {
                EXPECT_EQ(height, 0.0);
            }
        }
        // quit on the simulator's standard input ends it, and waitExit then expects status 0.
        ASSERT_EQ(::write(p.in, "quit\n", 5), 5);
    }
    EXPECT_EQ(waitExit(p.pid), 0);
    ::close(p.in);
    ::close(p.out);
    // Leaves the shared library closed, with no variables set, for later tests.
    lib.close();
    for (const char* name : kVariables) ::unsetenv(name);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace hlc::sim
