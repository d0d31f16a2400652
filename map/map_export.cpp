/*
 * Exports the map held in a Graph3DWork. gridCsv turns the grid into CSV text under the object's
 * recursive lock, saveGridCsv writes that text and then a provenance sidecar, and saveMapPicture
 * passes the panel's main graph to the front-end to save as PNG. saveFromMenu ties them together:
 * it proposes a name and folder from the loaded scan file, runs the save dialog, adds a missing
 * extension, remembers the folder, calls one saver and reports any problem in a popup.
 */
#include "map/map_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "common/last_folder.h"
#include "logging/provenance.h"
#include "platform/datetime.h"
#include "platform/frontend.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/user_files.h"

namespace hlc::map {
namespace {

// The kind whose last folder the export dialogs start in.
constexpr const char* kExportKind = "Map";

// The shortest text that reads back as the same float.
void appendFloat(std::string& out, float v) {
    char buf[32];
    // With no format given, to_chars writes the shortest text that reads back as the same float,
    // which fits well within 32 bytes.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Code 2 is set by divideGrid for both power variants; 0 (as loaded) and -1 (before any load) fall
// to the default.
const char* normalisationName(int normalisation) {
    switch (normalisation) {
        case 1:
            return "divided by the maximum";
        case 2:
            return "scaled to the entered power density";
        default:
            return "none (values as loaded)";
    }
}

bool writeText(const std::string& path, const std::string& text, std::string& problem) {
    const int fd =
        platform::openRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0644, &problem, false);
    if (fd < 0) return false;
    if (!platform::writeAll(fd, text)) {
        // errno is read before close, so the close cannot overwrite the write's error.
        problem = std::strerror(errno);
        ::close(fd);
        return false;
    }
    // A failing close is reported too, since buffered data can fail to reach the file only then.
    if (::close(fd) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    return true;
}

std::string withExtension(std::string path, const char* extension) {
    // Only a name with no extension at all gets one: "map" becomes "map.csv", while "map.txt"
    // stays as typed.
    if (std::filesystem::path(path).extension().empty()) path += extension;
    return path;
}

}  // namespace

// The grid is stored X-major, one run of nY values per X. The loops transpose it so CSV rows are
// Y. With nX=2 and nY=3, the row for j=1 reads grid[1] and grid[4].
std::string gridCsv(Graph3DWork* o) {
    std::string out;
    if (!o) return out;
    std::lock_guard<std::recursive_mutex> g(o->lock);
    if (o->nX < 1 || o->nY < 1) return out;
    // Reserves about 8 characters per cell, header row and column included.
    out.reserve(static_cast<std::size_t>(o->nX + 1) * (o->nY + 1) * 8);
    out += "Y \\ X [mm]";
    for (const float x : o->xAxis) {
        out += ',';
        appendFloat(out, x);
    }
    out += '\n';
    for (int j = 0; j < o->nY; ++j) {
        appendFloat(out, o->yAxis[static_cast<std::size_t>(j)]);
        for (int i = 0; i < o->nX; ++i) {
            out += ',';
            appendFloat(out, o->grid[static_cast<std::size_t>(i) * o->nY + j]);
        }
        out += '\n';
    }
    return out;
}

int saveGridCsv(Graph3DWork* o, const std::string& path, std::string* problem) {
    std::string why;
    const double start = platform::GetCurrentDateTime();
    logging::Provenance p = logging::currentProvenance();
    std::string text;
    {
        // The CSV text and the provenance settings are taken in one hold of the lock, so a
        // background load cannot replace the map between them.
        std::lock_guard<std::recursive_mutex> g(o->lock);
        text = gridCsv(o);
        if (text.empty()) {
            if (problem) *problem = "no map is loaded";
            return -1;
        }
        p.columns = {"Y [mm]", "value at each X [mm] of the first row"};
        char number[32];
        std::snprintf(number, sizeof number, "%g", static_cast<double>(o->divisor));
        p.settings = {{"source scan file", o->file},
                      {"position divisor (file units per mm)", number},
                      {"normalisation", normalisationName(o->normalisation)}};
        // The power density is recorded only when the map was scaled to it.
        if (o->normalisation == 2) {
            std::snprintf(number, sizeof number, "%g", static_cast<double>(o->powerDensity));
            p.settings.emplace_back("power density at the centre [mW/cm2]", number);
        }
    }
    if (!writeText(path, text, why)) {
        HLC_ERROR("map grid %s not written: %s", path.c_str(), why.c_str());
        if (problem) *problem = why;
        return -1;
    }
    p.start = logging::isoTime(start);
    p.end = logging::isoTime(platform::GetCurrentDateTime());
    // The sidecar is written only once the CSV itself is on disk.
    logging::writeProvenance(path, p);
    return 1;
}

int saveMapPicture(Graph3DWork* o, const std::string& path, std::string* problem) {
    int panel = 0, graph = 0;
    {
        // The ids are copied under the lock and used outside it.
        std::lock_guard<std::recursive_mutex> g(o->lock);
        panel = o->panel;
        graph = o->mainGraph;
    }
    if (panel <= 0 || graph <= 0) {
        if (problem) *problem = "the map panel is not open";
        return -1;
    }
    return ui::saveCtrlPicture(panel, graph, path, problem);
}

int saveFromMenu(Graph3DWork* o, bool picture) {
    if (!o) return -1;
    ui::FileDialogRequest request;
    std::error_code ec;
    // If the current path cannot be read, ec absorbs the error and the fallback is empty.
    std::string fallback = std::filesystem::current_path(ec).string();
    request.save = true;
    {
        std::lock_guard<std::recursive_mutex> g(o->lock);
        if (!o->file.empty()) {
            // A scan "/d/run7.txt" gives "run7_grid.csv" (or "run7.png") and the folder "/d".
            request.defaultName =
                std::filesystem::path(o->file).stem().string() + (picture ? ".png" : "_grid.csv");
            // Before the first export, beside the scan it shows.
            const std::string folder = std::filesystem::path(o->file).parent_path().string();
            if (!folder.empty()) fallback = folder;
        }
    }
    request.directory = hlc::common::lastFolder(kExportKind, fallback);
    request.filter = picture ? "*.png" : "*.csv";
    request.typeList = picture ? "png images(*.png)" : "csv files(*.csv)";
    request.title = picture ? "Save Picture" : "Save Grid";
    std::string path;
    if (ui::FileSelectPopup(request, path) == ui::VAL_NO_FILE_SELECTED) return -1;
    path = withExtension(path, picture ? ".png" : ".csv");
    // The folder is remembered before the write, so it is kept even when saving then fails.
    hlc::common::keepFolderOf(kExportKind, path);
    std::string problem;
    const int r = picture ? saveMapPicture(o, path, &problem) : saveGridCsv(o, path, &problem);
    if (r != 1)
        ui::MessagePopup(picture ? "Picture not saved" : "Grid not saved", path + ": " + problem);
    return -1;
}

}  // namespace hlc::map
