// The scan's journal in its provenance sidecar.
#include "scan/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "logging/provenance.h"

namespace hlc::scan {
namespace {

// Seventeen significant digits let std::stod read back exactly the same double, which sameSetUp's
// == comparison of the steps depends on.
std::string real(double v) {
    std::ostringstream o;
    o.precision(17);
    o << v;
    return o.str();
}

}  // namespace

// Every set-up field is compared exactly. The progress fields (state, lines, position, boot) are
// left out, so a cut-off run still matches a new one.
bool sameSetUp(const Journal& a, const Journal& b) {
    return a.sizeX == b.sizeX && a.sizeY == b.sizeY && a.stepX == b.stepX && a.stepY == b.stepY &&
           a.scanKind == b.scanKind && a.radiusOnly == b.radiusOnly &&
           a.outsideValue == b.outsideValue && a.secondValue == b.secondValue &&
           a.debugMode == b.debugMode;
}

std::string currentBoot() {
    // On Linux this file holds an id that changes at each boot. When it cannot be read, the result
    // is empty.
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

namespace {

// Steps with a sign and 7 digits: every position has the same width, so it
// can be rewritten in place.
std::string stepsText(int v) {
    char text[16];
    // %+08d gives a sign plus zero padding to 8 characters: 42 gives "+0000042" and −5 gives
    // "-0000005". writePosition checks this width before writing in place.
    std::snprintf(text, sizeof text, "%+08d", v);
    return text;
}

logging::Provenance provenanceOf(logging::Provenance p, const Journal& j) {
    // Every setting is stored as a string, because readJournal rejects any value that is not a
    // string.
    p.columns = {"x [0.01 mm]", "y [0.01 mm]", "reading"};
    p.settings = {{"scan_size_x", std::to_string(j.sizeX)},
                  {"scan_size_y", std::to_string(j.sizeY)},
                  {"scan_step_x", real(j.stepX)},
                  {"scan_step_y", real(j.stepY)},
                  {"scan_kind", std::to_string(j.scanKind)},
                  {"scan_radius_only", std::to_string(j.radiusOnly)},
                  {"scan_outside_value", std::to_string(j.outsideValue)},
                  {"scan_second_value", std::to_string(j.secondValue)},
                  {"scan_debug_mode", std::to_string(j.debugMode)},
                  {"scan_state", j.state},
                  {"scan_lines_done", std::to_string(j.linesDone)},
                  {"scan_lines", std::to_string(j.lines)},
                  {"scan_stage_x", stepsText(j.x)},
                  {"scan_stage_y", stepsText(j.y)},
                  {"scan_stage_known", j.positionKnown ? "1" : "0"},
                  {"scan_boot", j.boot}};
    return p;
}

// Where the value of `key` begins in the sidecar's text; npos when absent.
std::size_t valueAt(const std::string& text, const std::string& key) {
    // This matches only the exact `"key": "` spacing that provenanceJson emits. Other spacing
    // yields npos, and then no descriptor is opened for in-place writes.
    const std::string head = "\"" + key + "\": \"";
    const std::size_t at = text.find(head);
    return at == std::string::npos ? at : at + head.size();
}

}  // namespace

bool writeJournal(const std::string& scanFile, const Journal& j) {
    return logging::writeProvenance(scanFile, provenanceOf(logging::currentProvenance(), j));
}

JournalWriter::JournalWriter(std::string scanFile)
    : file_(std::move(scanFile)), base_(logging::currentProvenance()) {}

JournalWriter::~JournalWriter() {
    if (fd_ >= 0) ::close(fd_);
}

bool JournalWriter::write(const Journal& journal) {
    // The descriptor is dropped before the file is replaced; kept across the replacement, it would
    // write into the replaced file.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    const logging::Provenance p = provenanceOf(base_, journal);
    if (!logging::writeProvenance(file_, p)) return false;
    // The file written is the text of the same provenance.
    text_ = logging::provenanceJson(p);
    xAt_ = valueAt(text_, "scan_stage_x");
    yAt_ = valueAt(text_, "scan_stage_y");
    knownAt_ = valueAt(text_, "scan_stage_known");
    if (xAt_ != std::string::npos && yAt_ != std::string::npos && knownAt_ != std::string::npos)
        fd_ = ::open(logging::sidecarPath(file_).c_str(), O_WRONLY | O_CLOEXEC);
    return true;
}

bool JournalWriter::writePosition(const Journal& journal) {
    const std::string x = stepsText(journal.x), y = stepsText(journal.y);
    // A value wider than 8 characters (beyond ±9999999 steps) would shift the text, so that case
    // takes a whole write, which also finds the fields again.
    if (fd_ < 0 || x.size() != 8 || y.size() != 8) return write(journal);
    text_.replace(xAt_, x.size(), x);
    text_.replace(yAt_, y.size(), y);
    // The known flag is a single character, so replacing it keeps the width.
    text_[knownAt_] = journal.positionKnown ? '1' : '0';
    // One write over the three values and what lies between them.
    const std::size_t from = std::min({xAt_, yAt_, knownAt_});
    const std::size_t to = std::max({xAt_ + x.size(), yAt_ + y.size(), knownAt_ + 1});
    const ssize_t n = ::pwrite(fd_, text_.data() + from, to - from, static_cast<off_t>(from));
    // A short or failed pwrite falls back to a whole synced write.
    if (n == static_cast<ssize_t>(to - from)) return true;
    return write(journal);
}

bool readJournal(const std::string& scanFile, Journal* out) {
    std::ifstream in(logging::sidecarPath(scanFile), std::ios::binary);
    if (!in) return false;
    // Parsing without exceptions: malformed JSON yields a discarded value instead of throwing.
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("settings")) return false;
    const nlohmann::json& s = doc["settings"];
    if (!s.is_object() || !s.contains("scan_state")) return false;
    Journal j;
    bool ok = true;
    // A missing or non-string key clears `ok` and yields "0", so every field is still read and a
    // single check at the end decides.
    const auto text = [&](const char* key) -> std::string {
        if (!s.contains(key) || !s[key].is_string()) {
            ok = false;
            return "0";
        }
        return s[key].get<std::string>();
    };
    const auto integer = [&](const char* key) {
        try {
            // std::stoi accepts the signed padded form, so "+0000042" reads as 42. Non-numeric
            // text throws, and the throw only clears `ok`.
            return std::stoi(text(key));
        } catch (...) {
            ok = false;
            return 0;
        }
    };
    const auto number = [&](const char* key) {
        try {
            return std::stod(text(key));
        } catch (...) {
            ok = false;
            return 0.0;
        }
    };
    j.sizeX = static_cast<unsigned>(integer("scan_size_x"));
    j.sizeY = static_cast<unsigned>(integer("scan_size_y"));
    j.stepX = number("scan_step_x");
    j.stepY = number("scan_step_y");
    j.scanKind = integer("scan_kind");
    j.radiusOnly = integer("scan_radius_only");
    j.outsideValue = integer("scan_outside_value");
    j.secondValue = integer("scan_second_value");
    j.debugMode = integer("scan_debug_mode");
    j.state = text("scan_state");
    j.linesDone = integer("scan_lines_done");
    j.lines = integer("scan_lines");
    j.x = integer("scan_stage_x");
    j.y = integer("scan_stage_y");
    j.positionKnown = integer("scan_stage_known") != 0;
    // Journals written before the boot was kept do not name one.
    if (s.contains("scan_boot") && s["scan_boot"].is_string())
        j.boot = s["scan_boot"].get<std::string>();
    // On any failure *out is left untouched.
    if (!ok) return false;
    *out = j;
    return true;
}

}  // namespace hlc::scan
