// Spectrum runs of the whole program in-process on the headless front-end:
// the spectrum panel as main panel, the simulated controller on a
// pseudo-terminal and the simulated spectrometer library loaded by name.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "logging/log_file.h"
#include "logging/point_files.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "sim/channel_state.h"
#include "sim/pty_simulator.h"
#include "spectrum/run.h"
#include "spectrum/spectrum.h"
#include "tests/app/program_fixture.h"

using namespace hlc;
using hlc::app::testing::occurrences;
namespace fs = std::filesystem;

namespace {

// An unreadable or missing file gives an empty vector, because getline fails at once.
std::vector<std::string> readLines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Each test runs the whole program against a fresh simulated controller, with the spectrum globals
// cleared before and after, so no run's state reaches the next test.
class SpectrumRun : public app::testing::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // The spectrum state and library name are process-wide and would otherwise carry over from
        // an earlier test.
        spectrum::resetSpectrum();
        spectrum::setLibraryName("");
        // The simulated spectrometer sees the light of the simulated
        // controller through its state file, as in the demo run.
        const std::string state = (root / "sim.state").string();
        // The state file starts with both LEDs at zero power, so the simulated spectrometer sees
        // darkness until the controller is first told a power.
        ASSERT_TRUE(platform::writeFileAtomically(state, sim::channelStateText({0, 0}, {0, 0})));
        // Every power change the simulated controller receives is rewritten to the state file, and
        // the spectrum's peak follows the lit LED.
        sim.setChannelObserver([state](const std::vector<int>& p, const std::vector<int>& l) {
            platform::writeFileAtomically(state, sim::channelStateText(p, l));
        });
        ::setenv("HLC_SIM_STATE", state.c_str(), 1);
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
        // COM port 1 is mapped to the pseudo-terminal of the simulator, so the program connects to
        // it as to real hardware.
        writeConfig("[Section]\nKey=MainUISpectra.uir\nCOM_Port=1\n[PORTS]\nCOM1=" + sim.path() +
                    "\n");
        // With the default prefix "run", every run of a test writes into this one folder under
        // DATA.
        folder = root / "DATA" / "run";
    }
    // The simulator stops before the program fixture is torn down. The globals, power timeout and
    // environment variables are cleared afterwards, so a failing test cannot leave a slow timeout
    // or a fake peak behind.
    void TearDown() override {
        sim.stop();
        ProgramTest::TearDown();
        spectrum::resetSpectrum();
        spectrum::setLibraryName("");
        spectrum::setPowerSendTimeout(0);
        for (const char* name : {"HLC_SIM_STATE", "HLC_SPECTRUM_PEAK"}) ::unsetenv(name);
    }
    // The script that connects, sets a run up and starts it.
    std::string start(int cycles, int interval, int power0, int power1,
                      const std::string& prefix = "run") {
        // An empty prefix is sent as a quoted empty string so the field really becomes empty. Both
        // LEDs get the same integration time, taken from integrationMs at the time the script is
        // built.
        return "wait-until COMCombo.uir CONNECT_STATUS = Connected 5000\n"
               "wait 300\n"
               "set main SPC_PREF " +
               (prefix.empty() ? std::string("\"\"") : prefix) +
               "\n"
               "set main SPC_SYCL " +
               std::to_string(cycles) +
               "\n"
               "set main SPC_TIMEBT " +
               std::to_string(interval) +
               "\n"
               "set main SPC_INT_TIM0 " +
               std::to_string(integrationMs) +
               "\n"
               "set main SPC_INT_TIM1 " +
               std::to_string(integrationMs) +
               "\n"
               "set main 6_P_D_INQ_0 " +
               std::to_string(power0) +
               "\n"
               "set main 6_P_D_INQ_1 " +
               std::to_string(power1) +
               "\n"
               "press main SPC_1\n";
    }
    // The noun agrees with the count: 1 gives "Finished: 1 spectrum saved in …" and 6 gives "… 6
    // spectra saved in …".
    std::string finished(int spectra) const {
        return "Finished: " + std::to_string(spectra) + " spectr" + (spectra == 1 ? "um" : "a") +
               " saved in " + folder.string();
    }
    // The names are sorted, so callers can rely on the order of the run number and slot in the
    // name. A folder that was never made gives an empty list.
    std::vector<std::string> spectrumFiles() const {
        std::vector<std::string> out;
        if (!fs::exists(folder)) return out;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".csv") out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Only the power commands the controller received are kept, in the order they arrived, for
    // example "P:50,0".
    std::vector<std::string> powerLines() {
        std::vector<std::string> out;
        for (const std::string& l : sim.traffic().received())
            if (l.starts_with("P:")) out.push_back(l);
        return out;
    }
    // Every spectrum file is whole: its points parse and the count line
    // holds at least as many as were kept inside the window.
    void expectComplete(const std::string& name) {
        // The reader must report 1, and the first line of the file is a count that may exceed the
        // points it kept.
        std::vector<double> x, y;
        int count = 0;
        ASSERT_EQ(hlc::common::LogFile_ReadBufToDouble(nullptr, (folder / name).c_str(), x, y,
                                                       &count, 0, 0),
                  1)
            << name;
        const auto lines = readLines(folder / name);
        ASSERT_FALSE(lines.empty());
        EXPECT_GE(std::stoi(lines[0]), count) << name;
        EXPECT_GT(count, 0) << name;
        EXPECT_TRUE(fs::exists(folder / (name + ".meta.json"))) << name;
    }
    // The simulator is started in SetUp and stopped in TearDown. The thread in the
    // vanishing-controller test may stop it earlier.
    sim::PtySimulator sim;
    fs::path folder;
    int integrationMs = 10;
};

// The light-weighted mean wavelength of the points above half the peak.
double peakCentre(const std::vector<double>& x, const std::vector<double>& y, int count) {
    // count must be at least 1 and at most the size of y. For y = {1, 4, 10, 6} and x = {440, 445,
    // 450, 455}, top is 10, so only 10 and 6 reach the half mark, giving (4500 + 2730) / 16 =
    // 451.875.
    const double top = *std::max_element(y.begin(), y.begin() + count);
    double sum = 0, weighted = 0;
    for (int i = 0; i < count; ++i) {
        if (y[static_cast<std::size_t>(i)] < top / 2) continue;
        sum += y[static_cast<std::size_t>(i)];
        weighted += y[static_cast<std::size_t>(i)] * x[static_cast<std::size_t>(i)];
    }
    // If every kept value is zero, sum stays 0 and the centre is reported as 0 rather than
    // dividing by zero.
    return sum > 0 ? weighted / sum : 0;
}

TEST_F(SpectrumRun, SpectraPeakAtTheLedsAndTheirPowerSeriesFollowsThePowers) {
    // Strong enough light that shot noise is a fraction of a percent.
    ::setenv("HLC_SPECTRUM_PEAK", "2000000", 1);
    // One cycle with both LEDs lit gives two spectra, each at 100 ms of integration.
    integrationMs = 100;
    std::string script = start(1, 1, 100, 100);
    script += "wait-until main SPC_PROGRESS = \"" + finished(2) + "\" 30000\n";
    // Two more runs of LED 0 alone at half and a quarter of that power, into
    // the same folder.
    for (int power : {50, 25}) {
        // The folder already exists, so each repeat run asks to continue and is answered yes. LED
        // 1 is set to 0, so each repeat adds one spectrum.
        script += "set main 6_P_D_INQ_0 " + std::to_string(power) +
                  "\nset main 6_P_D_INQ_1 0\npress main SPC_1\nwait-dialog 5000\nanswer yes\n"
                  "wait-until main SPC_PROGRESS = \"" +
                  finished(1) + "\" 30000\n";
    }
    script += "quit\n";
    const std::string out = run(script);
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    const auto files = spectrumFiles();
    // There are 2 spectra from the first run and 1 from each of the two repeats.
    ASSERT_EQ(files.size(), 4u) << out;
    // Sample spacing of the simulated detector: 800 nm over 2047 steps.
    const double sample = 800.0 / 2047.0;
    std::vector<std::string> led0;
    for (const auto& f : files) {
        std::vector<double> x, y;
        int count = 0;
        ASSERT_EQ(
            hlc::common::LogFile_ReadBufToDouble(nullptr, (folder / f).c_str(), x, y, &count, 0, 0),
            1);
        // The name ends in the slot and the LED. Slot 0 is always LED 0 here, and only the first
        // run has a slot 1 for LED 1.
        const bool first = f.find("_0_0.csv") != std::string::npos;
        const bool second = f.find("_1_1.csv") != std::string::npos;
        ASSERT_TRUE(first || second) << f;
        EXPECT_NEAR(peakCentre(x, y, count), first ? 450.0 : 630.0, sample) << f;
        if (first) led0.push_back((folder / f).string());
    }
    ASSERT_EQ(led0.size(), 3u);
    // Files of the power series 100, 50, 25 in run order (the run number
    // grows), picked in the graph window as a user would.
    std::sort(led0.begin(), led0.end());
    // One file dialog is answered with all three paths at once. The run numbers are five
    // zero-padded digits, so the string sort above is also run order.
    std::string pick = "press GraphSpectrum.uir GRAPH_ADD_FILE\nanswer";
    for (const auto& f : led0) pick += " " + f;
    // The second run of the program reads the saved files back, with no run of its own, and
    // computes LED 0's series over 60 nm around 450 nm.
    const std::string out2 = run(pick +
                                 "\n"
                                 "set main SPC_WORKON_0 0\n"
                                 "set main SPC_WAVELENGTH_0 450\n"
                                 "set main SPC_WIDTHW_0 60\n"
                                 "press main SPC_CALCULATE_0\n"
                                 "quit\n");
    EXPECT_EQ(out2.find("error"), std::string::npos) << out2;
    // The series is relative to its first file. Powers of 100, 50 and 25 should give exactly 1,
    // then 0.5 and 0.25 within 1%.
    const spectrum::AritRecord& series = spectrum::SpectrumParamters.arit[0];
    ASSERT_EQ(series.count, 3) << out2;
    EXPECT_DOUBLE_EQ(series.y[0], 1.0);
    EXPECT_NEAR(series.y[1], 0.5, 0.01);
    EXPECT_NEAR(series.y[2], 0.25, 0.01);
}

TEST_F(SpectrumRun, ThreeCyclesWithBothLedsSaveSixSpectraAndTwelveParameters) {
    // Besides waiting for the end, the script reads the restored powers and the start button's
    // dimmed state. It dumps the graph before and after computing LED 0's series.
    const std::string out =
        run(start(3, 1, 50, 80) + "wait-until main SPC_PROGRESS = \"" + finished(6) +
            "\" 30000\n"
            "get main P_D_INQ_0\n"
            "get main P_D_INQ_1\n"
            "get main SPC_1 dimmed\n"
            "graph GraphSpectrum.uir GRAPH1\n"
            "echo power series\n"
            "press main SPC_CALCULATE_0\n"
            "graph GraphSpectrum.uir GRAPH1\n"
            "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(out.find("dialog"), std::string::npos) << out;
    const auto files = spectrumFiles();
    // Three cycles of two LEDs make six spectra.
    ASSERT_EQ(files.size(), 6u) << out;
    // Slot n + 2c, the LED number last.
    const std::regex name(R"(run_(\d{5})_(\d+)_(\d)_(\d)\.csv)");
    for (int i = 0; i < 6; ++i) {
        std::smatch m;
        const std::string f = files[static_cast<std::size_t>(i)];
        ASSERT_TRUE(std::regex_match(f, m, name)) << f;
        EXPECT_EQ(std::stoi(m[3]), i) << f;
        EXPECT_EQ(std::stoi(m[4]), i % 2) << f;
        expectComplete(f);
    }
    // One parameter file, six lines per LED, the powers last.
    std::vector<fs::path> params;
    // Exactly one .txt file is written per run, holding the parameters.
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".txt") params.push_back(e.path());
    ASSERT_EQ(params.size(), 1u);
    const auto lines = readLines(params[0]);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Dark_0=1");
    EXPECT_EQ(lines[3], "Integration Time_0=10");
    EXPECT_EQ(lines[5], "POWER_0=50");
    EXPECT_EQ(lines[11], "POWER_1=80");
    EXPECT_TRUE(fs::exists(params[0].string() + ".meta.json"));
    // The sidecar of a spectrum says how it was taken.
    std::ifstream meta(folder / (files[1] + ".meta.json"));
    // files[1] is slot 1, which is LED 1 in cycle 1, taken at the 10 ms of integrationMs.
    const std::string sidecar((std::istreambuf_iterator<char>(meta)), {});
    EXPECT_NE(sidecar.find("\"integration_time_ms\": \"10\""), std::string::npos) << sidecar;
    EXPECT_NE(sidecar.find("\"led\": \"1\""), std::string::npos) << sidecar;
    // Dark, lit, dark between the LEDs, per cycle; the light off at the end.
    const auto p = powerLines();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(std::count(p.begin(), p.end(), "P:50,0"), 3) << out;
    EXPECT_EQ(std::count(p.begin(), p.end(), "P:0,80"), 3) << out;
    EXPECT_EQ(p.back(), "P:0,0");
    // The powers are back, the buttons usable, the six spectra drawn.
    EXPECT_NE(out.find("value \"50\""), std::string::npos) << out;
    EXPECT_NE(out.find("value \"80\""), std::string::npos) << out;
    EXPECT_NE(out.find("attr dimmed \"0\""), std::string::npos) << out;
    EXPECT_NE(out.find("graph plots=6"), std::string::npos) << out;
    // Cycles in plot names count from one, so the last of three reads "cycle 3".
    EXPECT_NE(out.find("\"LED 1, cycle 3\""), std::string::npos) << out;
    EXPECT_EQ(spectrum::SpectrumParamters.files.count, 6);
    // LED 0's power series in slot 0, in the colour the program gives it;
    // the spectrum that had that colour ("LED 0, cycle 2") takes another.
    const std::string series = out.substr(out.find("power series"));
    // Only the dump after the "power series" echo is searched, and each plot line gives its name
    // and its six-digit hex colour.
    const std::regex plot(R"re(plot \d+ "([^"]*)" .* color=(0x[0-9A-F]{6}))re");
    std::vector<std::string> names, colours;
    for (std::sregex_iterator it(series.begin(), series.end(), plot), end; it != end; ++it) {
        names.push_back((*it)[1]);
        colours.push_back((*it)[2]);
    }
    ASSERT_EQ(names.size(), 6u) << series;
    EXPECT_NE(std::find(names.begin(), names.end(), "LED 0 power"), names.end()) << series;
    EXPECT_NE(std::find(names.begin(), names.end(), "LED 0, cycle 2"), names.end()) << series;
    std::vector<std::string> apart = colours;
    std::sort(apart.begin(), apart.end());
    // After sorting, unique leaves the end unchanged only when no two plots share a colour.
    EXPECT_EQ(std::unique(apart.begin(), apart.end()), apart.end()) << series;
}

// LED 0 has no power, so only LED 1 is measured, two cycles giving two spectra.
TEST_F(SpectrumRun, ALedWithoutPowerIsNotMeasured) {
    const std::string out = run(start(2, 1, 0, 60) + "wait-until main SPC_PROGRESS = \"" +
                                finished(2) + "\" 30000\nquit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    const auto files = spectrumFiles();
    ASSERT_EQ(files.size(), 2u) << out;
    // Slots keep the place of the skipped LED: LED 1 takes slot 1 in the first cycle and slot 3 in
    // the second.
    EXPECT_NE(files[0].find("_1_1.csv"), std::string::npos) << files[0];
    EXPECT_NE(files[1].find("_3_1.csv"), std::string::npos) << files[1];
    const auto p = powerLines();
    EXPECT_EQ(std::count(p.begin(), p.end(), "P:0,60"), 2) << out;
    // LED 0 is never sent 60, nor any power that starts its line with 60.
    for (const auto& line : p) EXPECT_EQ(line.find("P:60"), std::string::npos) << line;
}

TEST_F(SpectrumRun, RefusedRunsWriteNothingAndLeaveTheButtonsUsable) {
    struct Case {
        const char* what;
        std::string prefix;
        bool folderExists;
        std::string answers;  // the script after the press
        std::string expected;
        int power0 = 50, power1 = 0, integration = 10;
    };
    // Each case starts from the fixture's defaults and changes only the input it tests.
    const Case cases[] = {
        {"empty prefix", "", false, "answer\n",
         "message \"Spectrum\" \"You must give PrefixFileName \""},
        {"a path for a prefix", "../up", false, "answer\n", "give a plain name"},
        {"existing folder, not continued", "run", true, "answer no\n",
         "confirm \"Spectrum\" \"Directory is exist. To continue?\""},
        // Issue 25: its files could never be written (names over 255
        // characters); refused before any folder is made.
        {"a prefix too long for its file names", std::string(240, 'p'), false, "answer\n",
         "message \"Spectrum\" \"The prefix is too long: the run's file names would have 277 "
         "characters, and a file name may have at most 255. Give a prefix of at most 218 "
         "characters.\""},
        // Issue 25: runs that would measure nothing real are refused first.
        {"no LED has power", "run", false, "answer\n",
         "message \"Spectrum\" \"No LED has power, so nothing would be measured. Set the power "
         "of LED 0 or LED 1.\"",
         0, 0},
        {"a measured LED with integration time 0", "run", false, "answer\n",
         "message \"Spectrum\" \"LED 1 has power but an integration time of 0 ms: its lit "
         "spectrum would be a dark one. Set its \\\"Integration Time\\\" above 0, or its power "
         "to 0.\"",
         0, 70, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no DATA tree. A folder is made only for the case that tests an
        // existing one.
        fs::remove_all(root / "DATA");
        if (c.folderExists) fs::create_directories(folder);
        integrationMs = c.integration;
        // Every case is answered at its first dialog and then checks that nothing was written and
        // the start button is usable again.
        const std::string out =
            run(start(1, 1, c.power0, c.power1, c.prefix) + "wait-dialog 5000\n" + c.answers +
                "wait 300\nget main SPC_1 dimmed\nquit\n");
        EXPECT_NE(out.find(c.expected), std::string::npos) << out;
        EXPECT_NE(out.find("attr dimmed \"0\""), std::string::npos) << out;
        EXPECT_TRUE(spectrumFiles().empty()) << out;
        EXPECT_FALSE(fs::exists(root / "up")) << out;
        // The existence checks skip the cases where the folder was made on purpose, where the
        // prefix is empty, and where it is "../up". The "../up" case is covered by the check on
        // root/up above.
        if (!c.folderExists && !c.prefix.empty() && c.prefix[0] != '.') {
            EXPECT_FALSE(fs::exists(folder)) << out;
            EXPECT_FALSE(fs::exists(root / "DATA" / c.prefix)) << out;
        }
        EXPECT_EQ(spectrum::SpectrumParamters.state.load(), spectrum::kIdle);
        EXPECT_TRUE(powerLines().empty()) << out;
        // A refused start may still change the global state, so it is cleared before the next
        // case.
        spectrum::resetSpectrum();
    }
}

// Issue 25: a run whose files are not written is never "Finished": here the
// run's folder is a plain file, so every write fails.
TEST_F(SpectrumRun, FilesThatWereNotWrittenFailTheRunWithTheReason) {
    // Only the parent is made as a folder. The run's own path is then taken by a plain file.
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "not a folder\n";
    // Two cycles of LED 0 mean 2 spectra and 1 parameter file, the "3 files" expected below. The
    // first dialog asks whether to continue into the existing path and the second reports the
    // failure.
    const std::string out = run(start(2, 1, 50, 0) +
                                "wait-dialog 5000\nanswer yes\n"
                                "wait-dialog 30000\nanswer\n"
                                "get main SPC_PROGRESS\nquit\n");
    EXPECT_NE(out.find("value \"Failed: 0 of 3 files written in " + folder.string() + "\""),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("message \"Spectrum\" \"Failed: 0 of 3 files written.\" detail=\"" +
                       (folder / "run_").string()),
              std::string::npos)
        << out;
    // The reason carries the system error for the parameter file whose folder is a plain file.
    EXPECT_NE(out.find(".txt: Not a directory"), std::string::npos) << out;
    EXPECT_EQ(out.find("\"Finished: "), std::string::npos) << out;
    EXPECT_EQ(spectrum::SpectrumParamters.state.load(), spectrum::kIdle);
}

// Issue 25: a spectrometer that refuses its settings ends the run with its
// status instead of taking spectra with the previous settings.
TEST_F(SpectrumRun, RefusedSettingsEndTheRunWithTheLibrarysStatus) {
    ::setenv("HLC_SPECTRUM_SETTINGS_STATUS", "4", 1);
    // The simulated library reads HLC_SPECTRUM_SETTINGS_STATUS and refuses LED 0's settings with
    // status 4. The variable is removed right after the run because TearDown does not clear it.
    const std::string out =
        run(start(2, 1, 50, 0) + "wait-dialog 30000\nanswer\nget main SPC_PROGRESS\nquit\n");
    ::unsetenv("HLC_SPECTRUM_SETTINGS_STATUS");
    EXPECT_NE(out.find("\"The experiment stopped: 0 spectra were saved.\" detail=\"The "
                       "spectrometer refused the settings of LED 0 (status 4)."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("value \"Failed: 0 spectra saved in"), std::string::npos) << out;
    EXPECT_TRUE(spectrumFiles().empty()) << out;
}

// Issue 25: a run ended by the filter prompt's one-minute rule was reported
// as "Finished". The run's clock runs a thousand times fast, so the prompt
// left open for 300 ms took 300 s.
TEST_F(SpectrumRun, ARunEndedByTheFilterPromptIsStoppedNotFinished) {
    // The steady clock returns real seconds times 1000. Every wait the run measures passes a
    // thousand times faster than real time.
    platform::clock::install({.steady = [] {
        using namespace std::chrono;
        return 1000.0 * duration<double>(steady_clock::now().time_since_epoch()).count();
    }});
    spectrum::setPowerSendTimeout(10'000'000);  // 10 s of real time
    std::string script = start(1, 1, 0, 60);
    // The filter setting must come before the start press, so it is inserted just ahead of it.
    script.insert(script.rfind("press main SPC_1"), "set main SPC_FILTER 1\n");
    const std::string out = run(script +
                                "wait-dialog 5000\nanswer\n"            // Check Filter 0
                                "wait-dialog 5000\nwait 300\nanswer\n"  // Check Filter 2
                                "wait-dialog 5000\nanswer\n"            // Too much time passed
                                "wait-until main SPC_PROGRESS = \"Stopped: 0 spectra saved in " +
                                folder.string() + "\" 10000\nget main SPC_PROGRESS\nquit\n");
    // An empty install puts the normal clock back before the checks, so later tests run at real
    // speed.
    platform::clock::install({});
    EXPECT_NE(out.find("message \"Error experiment\" \"Too much time passed"), std::string::npos)
        << out;
    EXPECT_NE(out.find("value \"Stopped: 0 spectra saved in"), std::string::npos) << out;
    EXPECT_EQ(out.find("\"Finished: "), std::string::npos) << out;
    EXPECT_TRUE(spectrumFiles().empty());
}

TEST_F(SpectrumRun, TheStopButtonEndsTheRunWithTheLightOffAndWholeFiles) {
    // Fifty cycles cannot finish in the 2.5 s before Stop, so Stop always lands in the middle of
    // the run.
    const std::string out = run(start(50, 1, 40, 70) +
                                "wait 2500\n"
                                "press main SPC_STOP\n"
                                "wait 1500\n"
                                "get main SPC_PROGRESS\n"
                                "get main SPC_1 dimmed\n"
                                "quit\n");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_NE(out.find("value \"Stopped: "), std::string::npos) << out;
    EXPECT_NE(out.find("attr dimmed \"0\""), std::string::npos) << out;
    const auto files = spectrumFiles();
    // At least one full cycle is expected before Stop, and fewer than the 100 spectra of fifty
    // two-LED cycles.
    EXPECT_GE(files.size(), 2u) << out;
    EXPECT_LT(files.size(), 100u) << out;
    for (const auto& f : files) expectComplete(f);
    const auto p = powerLines();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.back(), "P:0,0");
    EXPECT_EQ(spectrum::SpectrumParamters.state.load(), spectrum::kIdle);
}

TEST_F(SpectrumRun, AControllerThatVanishesEndsTheRunWithAMessage) {
    std::atomic<bool> done{false};
    // The controller goes once the first lit spectrum is on disk.
    std::thread pull([&] {
        // The watcher polls every 20 ms for at most 20 s. It stops the controller as soon as any
        // spectrum file exists, or gives up once the run is over.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done.load() && std::chrono::steady_clock::now() < until) {
            if (!spectrumFiles().empty()) {
                sim.stop();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const std::string out = run(start(20, 1, 40, 70) +
                                "wait-dialog 30000\n"
                                "answer\n"
                                "wait 300\n"
                                "get main SPC_1 dimmed\n"
                                "quit\n");
    // The flag ends the watcher if no file ever appeared, and join waits for it before the
    // simulator is used again.
    done.store(true);
    pull.join();
    EXPECT_NE(out.find("dialog"), std::string::npos) << out;
    EXPECT_NE(out.find("\"Spectrum\" \"The experiment stopped: "), std::string::npos) << out;
    EXPECT_NE(out.find("could not be written: no controller is connected, or it is gone"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("attr dimmed \"0\""), std::string::npos) << out;
    const auto files = spectrumFiles();
    ASSERT_FALSE(files.empty());
    // At most 40 spectra could exist from twenty two-LED cycles, so the run must have ended early.
    EXPECT_LT(files.size(), 40u);
    for (const auto& f : files) expectComplete(f);
    EXPECT_EQ(spectrum::SpectrumParamters.state.load(), spectrum::kIdle);
}

TEST_F(SpectrumRun, QuittingDuringARunEndsItAndSwitchesTheLightOff) {
    const auto before = std::chrono::steady_clock::now();
    // The 5 s wait between cycles keeps the run going when quit arrives after 1.5 s.
    const std::string out = run(start(50, 5, 40, 70) + "wait 1500\nquit\n");
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_LT(took, std::chrono::seconds(60)) << out;  // not a hang, not a timing test
    for (const auto& f : spectrumFiles()) expectComplete(f);
    const auto lines = sim.traffic().received();
    ASSERT_GE(lines.size(), 2u);
    // The last two commands the controller receives are O:0 and then I:.
    EXPECT_EQ(lines[lines.size() - 2], "O:0");
    EXPECT_EQ(lines.back(), "I:");
}

TEST_F(SpectrumRun, AMissingOrIncompleteLibraryIsSaidOnceAndStartDoesNothing) {
    struct Case {
        const char* what;
        std::string library;
        const char* detail;
    };
    // HLC_BINARY_DIR locates the build tree. One path has no library file at all, and the other
    // holds a library that lacks SpectrumWork_GetScannedGraph.
    const Case cases[] = {
        {"missing", (fs::path(HLC_BINARY_DIR) / "no-such-dir" / "libSpectrumDll.so").string(),
         "libSpectrumDll.so"},
        {"without an entry point",
         (fs::path(HLC_BINARY_DIR) / "incomplete" / "libSpectrumDll.so").string(),
         "SpectrumWork_GetScannedGraph"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spectrum::resetSpectrum();
        spectrum::setLibraryName(c.library);
        // The message comes while the panel is bound, before the script's
        // own commands.
        const std::string out = run("answer\n" + start(1, 1, 50, 0) +
                                    "wait 500\n"
                                    "get main SPC_PROGRESS\n"
                                    "panels\n"
                                    "quit\n");
        EXPECT_EQ(occurrences(out, "message \"SpectrumDll\" \"Fail To load\""), 1u) << out;
        EXPECT_NE(out.find(c.detail), std::string::npos) << out;
        EXPECT_NE(out.find("value \"No run yet\""), std::string::npos) << out;
        EXPECT_TRUE(spectrumFiles().empty()) << out;
        EXPECT_TRUE(powerLines().empty()) << out;
        // A failed load leaves the spectrum state unavailable, so the start press neither runs nor
        // changes the progress text.
        EXPECT_EQ(spectrum::SpectrumParamters.state.load(), spectrum::kUnavailable);
        // The rest of the panel works: the spectrum window is there.
        EXPECT_NE(out.find("file=\"GraphSpectrum.uir\""), std::string::npos) << out;
    }
}

}  // namespace
