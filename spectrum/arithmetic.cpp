// Arithmetic on saved spectrum files.
//
// Choices where the arithmetic itself has no answer:
// - a ratio whose LED 1 value is 0 is NaN: "nan" in the table file and a gap
//   in the graph, never an infinity or a crash;
// - a spectrum with no point in the baseline band keeps its values (mean 0),
//   its BK file is still written and the diagnostic log names it;
// - unreadable files and empty lists cost a message or nothing, never a
//   crash; the experiment files of a run still going are not touched, since
//   the run thread is appending to that list.
#include "spectrum/arithmetic.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "common/config.h"
#include "common/last_folder.h"
#include "graphs/graph_work.h"
#include "logging/log_file.h"
#include "logging/point_files.h"
#include "platform/frontend.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace hlc::spectrum {

namespace {

namespace ui = hlc::ui;
namespace fs = std::filesystem;
using hlc::logging::LogWork;

constexpr int kRatioRecord = 2;
constexpr int kRatioColour = 4;
constexpr int kSeriesColourOffset = 2;
constexpr int kOwnColour = -1;  // the graph picks the slot's colour
constexpr const char* kLedFileMark[kLeds] = {"_0.csv", "_1.csv"};
constexpr const char* kOpenFailTitle = "Fails open FIle";
constexpr const char* kSaveTitle = "Save to File";
// The kind whose last folder the save dialog starts in (DATA at first).
constexpr const char* kSpectraKind = "Spectra";
constexpr const char* kMissingData = "Missing Data . Make nothing";
constexpr const char* kFitTitle = "Fit To 0";
constexpr const char* kFilesUnwritten = "These files were not written:";
constexpr const char* kBusyTitle = "Spectrum";
constexpr const char* kBusyText = "An experiment is running. Its files are used once it has ended.";

bool runGoing(const SpectrumParam* state) {
    const int s = state->state.load();
    return s == kStartRequested || s == kRunning || s == kWaitingForPower;
}

// A copy, so that replacing entries while walking the list is harmless.
std::vector<std::string> listedFiles(const SpectrumParam* state, int listChoice) {
    std::vector<std::string> names;
    if (listChoice == kExperimentList) {
        const HelpFilesNameList& list = state->files;
        for (int i = 0; list.items && i < list.count; ++i)
            names.emplace_back(list.items[i] ? list.items[i] : "");
    } else {
        names = LogWork.picked.names();
    }
    return names;
}

void replaceListed(SpectrumParam* state, int listChoice, int index, const std::string& name) {
    if (listChoice == kExperimentList)
        HelpFilesName_ReplaceName(&state->files, index, name.c_str());
    else
        hlc::logging::LogFile_ReplaceName(&LogWork, index, name.c_str());
}

// Empty arrays with room for `room` values; a record without room has no
// y array, which saving reports as missing data.
void resetRecord(AritRecord& r, int room) {
    const std::size_t n = static_cast<std::size_t>(std::max(room, 0));
    r.x.assign(n, 0.0);
    r.y.assign(n, 0.0);
    r.count = 0;
    r.bytes = static_cast<int>(n * sizeof(double));
    r.hasY = n > 0;
}

// An empty result still replaces what the slot showed.
// The legend names what a plot is.
void drawSeries(const double* x, const double* y, int count, int slot, int colour, double lower,
                double upper, const std::string& name) {
    static const double none = 0.0;
    if (count <= 0) x = y = &none;
    const int plot = GraphWorking_AddXYArrayDouble(&GraphWork, x, y, std::max(count, 0), slot,
                                                   colour, lower, upper);
    if (plot > 0)
        ui::SetPlotAttribute(GraphWork.panel, GraphWork.graph, plot, ui::PlotAttr::Name, name);
}

std::string dataFolder() {
    std::string buf(4096, '\0');
    if (!GetThisPath(buf.data(), static_cast<int>(buf.size()))) return "/DATA/";
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf + "/DATA/";
}

bool refuseWhileRunning(const SpectrumParam* state, int listChoice) {
    if (listChoice != kExperimentList || !runGoing(state)) return false;
    HLC_WARN("spectrum arithmetic: the experiment files are in use by a run, nothing done");
    ui::MessagePopup(kBusyTitle, kBusyText);
    return true;
}

}  // namespace

double windowSum(const double* x, const double* y, int count, double lo, double hi, int* inWindow) {
    double sum = 0;
    int n = 0;
    for (int i = 0; x && y && i < count; ++i) {
        if (x[i] < lo) continue;
        if (x[i] > hi) break;
        sum += y[i];
        ++n;
    }
    if (inWindow) *inWindow = n;
    return sum;
}

std::string baselineName(const std::string& name) {
    const std::size_t at = name.size() >= 4 ? name.size() - 4 : 0;
    return name.substr(0, at) + "BK" + name.substr(at);
}

// Returns the points of the new series, or -1 when nothing was done.
int Envelop_CalculatePower(void*, SpectrumParam* state, int wavelength, int width, int listChoice,
                           int led) {
    if (!state || led < 0 || led >= kLeds) return -1;
    if (refuseWhileRunning(state, listChoice)) return -1;
    const double lo = wavelength - width / 2;
    const double hi = wavelength + width / 2;
    const std::vector<std::string> files = listedFiles(state, listChoice);
    AritRecord& r = state->arit[led];
    resetRecord(r, static_cast<int>(files.size()));

    const char* other = kLedFileMark[1 - led];
    std::vector<double> x, y;
    int n = 0;
    for (const std::string& name : files) {
        if (listChoice == kExperimentList && name.find(other) != std::string::npos) continue;
        int k = 0;
        std::string problem;
        const int read =
            hlc::common::readPointListFile(name.c_str(), x, y, &k, kLowerNm, kUpperNm, &problem);
        if (read != 1) {
            // A refused file (a FIFO, one larger than memory) says why.
            ui::MessagePopup(kOpenFailTitle,
                             read == hlc::common::kRefusedFile ? name + "\n" + problem : name);
            continue;
        }
        r.x[n] = n + 1;
        r.y[n] = windowSum(x.data(), y.data(), k, lo, hi, nullptr);
        ++n;
    }
    // A first spectrum without light in the window leaves the series as summed.
    const double reference = n > 0 && r.y[0] != 0 ? r.y[0] : 1.0;
    for (int i = 0; i < n; ++i) r.y[i] /= reference;
    r.count = n;
    drawSeries(r.x.data(), r.y.data(), n, led, led + kSeriesColourOffset, 0, 0,
               "LED " + std::to_string(led) + " power");
    return n;
}

// Returns the points of the ratio, or -1 without a state.
int Envelop_DevideGraphes(SpectrumParam* state) {
    if (!state) return -1;
    const AritRecord& a = state->arit[0];
    const AritRecord& b = state->arit[1];
    const int m = std::max(0, std::min(a.count, b.count));
    AritRecord& r = state->arit[kRatioRecord];
    resetRecord(r, m);
    for (int i = 0; i < m; ++i) {
        const double d = b.y[static_cast<std::size_t>(i)];
        r.x[i] = a.x[static_cast<std::size_t>(i)];
        r.y[i] = d != 0 ? a.y[static_cast<std::size_t>(i)] / d
                        : std::numeric_limits<double>::quiet_NaN();
    }
    r.count = m;
    drawSeries(a.x.data(), r.y.data(), m, kRatioRecord, kRatioColour, 0, 0, "LED 0 / LED 1");
    return m;
}

// Returns the files corrected, or -1 when nothing was done.
int Envelop_DeleteLine(void*, SpectrumParam* state, int listChoice) {
    if (!state) return -1;
    if (refuseWhileRunning(state, listChoice)) return -1;
    GraphWorking_ClearGraphFunc(&GraphWork);
    const std::vector<std::string> files = listedFiles(state, listChoice);
    std::vector<double> x, y;
    int corrected = 0;
    std::string refused, unwritten;
    for (int i = 0; i < static_cast<int>(files.size()); ++i) {
        const std::string& name = files[static_cast<std::size_t>(i)];
        int k = 0;
        std::string problem;
        const int read =
            hlc::common::readPointListFile(name.c_str(), x, y, &k, kLowerNm, kUpperNm, &problem);
        // An unreadable file is skipped quietly; a refused one is named below.
        if (read == hlc::common::kRefusedFile) refused += "\n" + name + ": " + problem;
        if (read != 1) continue;
        int inBand = 0;
        const double sum = windowSum(x.data(), y.data(), k, kBandLowerNm, kBandUpperNm, &inBand);
        if (inBand == 0)
            HLC_WARN("Fit To 0: %s has no point between %g and %g nm, left as it is", name.c_str(),
                     kBandLowerNm, kBandUpperNm);
        const double mean = inBand > 0 ? sum / inBand : 0.0;
        for (int p = 0; p < k; ++p) y[static_cast<std::size_t>(p)] -= mean;
        drawSeries(x.data(), y.data(), k, i, kOwnColour, kLowerNm, kUpperNm,
                   fs::path(name).filename().string());

        const std::string out = baselineName(name);
        // A file that could not be written is not put in the list: later
        // sums would only find it missing.
        if (hlc::logging::LogFile_OpenWriteDouble(nullptr, x.data(), y.data(), k, out.c_str(), 0, 0,
                                                  &problem) < 0) {
            unwritten += "\n" + out + ": " + problem;
            continue;
        }
        replaceListed(state, listChoice, i, out);
        ++corrected;
    }
    // One message for all: what was not read, what was not written.
    std::string text;
    if (!refused.empty()) text = hlc::common::kRefusedFilesHeading + refused;
    if (!unwritten.empty()) text += (text.empty() ? "" : "\n") + (kFilesUnwritten + unwritten);
    if (!text.empty()) ui::MessagePopup(kFitTitle, text);
    return corrected;
}

int saveArithmetic(SpectrumParam* state) {
    if (!state) return 0;
    for (const AritRecord& r : state->arit) {
        if (r.hasY) continue;
        ui::MessagePopup(kSaveTitle, kMissingData);
        return 0;
    }
    ui::FileDialogRequest request;
    request.directory = hlc::common::lastFolder(kSpectraKind, dataFolder());
    request.filter = hlc::logging::kCsvPattern;
    request.typeList = hlc::logging::kTypeList;
    request.title = hlc::logging::kLogDialogTitle;
    request.save = true;
    std::string path;
    if (ui::FileSelectPopup(request, path) == ui::VAL_NO_FILE_SELECTED || path.empty()) return 0;
    hlc::common::keepFolderOf(kSpectraKind, path);

    const AritRecord* a = state->arit;
    // A series recalculated after the ratio may be shorter than the ratio:
    // never read past it.
    const int rows = std::max(0, std::min({a[2].count, a[0].count, a[1].count}));
    const double* columns[3] = {a[0].y.data(), a[1].y.data(), a[2].y.data()};
    std::string problem;
    const int written = hlc::logging::LogFile_OpenWriteMultiColumsDouble(
        nullptr, a[0].x.data(), columns, 3, rows, path.c_str(), 0, 0, &problem);
    if (written != 1)
        ui::MessagePopup(kSaveTitle, "The file was not written: " + path + ": " + problem);
    return written;
}

int Envelop_CalCulateEvent(int panel, int control, int event, void*, int, int) {
    if (event != ui::EVENT_COMMIT) return 0;
    std::string name;
    ui::GetCtrlAttribute(panel, control, ui::Attr::ConstantName, name);
    const int led = name.starts_with("SPC_CALCULATE_0") ? 0 : 1;
    const auto value = [&](const char* format) {
        char ctrlName[32];
        std::snprintf(ctrlName, sizeof ctrlName, format, led);
        const int id = ui::ctrlFromName(panel, ctrlName);
        int v = 0;
        if (id <= 0 || ui::GetCtrlVal(panel, id, v) < 0)
            HLC_WARN("spectrum arithmetic: no control %s on the panel, 0 taken", ctrlName);
        return v;
    };
    const int wavelength = value("SPC_WAVELENGTH_%d");
    const int width = value("SPC_WIDTHW_%d");
    const int workOn = value("SPC_WORKON_%d");
    Envelop_CalculatePower(nullptr, &SpectrumParamters, wavelength, width, workOn, led);
    return 0;
}

int Envelop_BackGroundEvent(int, int, int event, void*, int, int) {
    if (event == ui::EVENT_COMMIT) Envelop_DeleteLine(nullptr, &SpectrumParamters, 0);
    return 0;
}

int Envelop_DeviedEvent(int, int, int event, void*, int, int) {
    if (event == ui::EVENT_COMMIT) Envelop_DevideGraphes(&SpectrumParamters);
    return 0;
}

int Envelop_SaveAritmaetic(int, int, int event, void*, int, int) {
    if (event != ui::EVENT_COMMIT) return 0;
    saveArithmetic(&SpectrumParamters);
    return 0;
}

}  // namespace hlc::spectrum
