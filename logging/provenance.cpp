/*
 * Builds the provenance record of a data file and writes it as a JSON sidecar beside that file.
 * currentProvenance gathers the version set at start-up, the configuration path and hash, the open
 * port, the controller's identification and the product. Callers add the file, times and columns;
 * provenanceJson turns the record into ordered JSON, and writeProvenance puts it in place through
 * a temporary file and a rename. The version text is the only shared state, guarded by its own
 * mutex.
 */
#include "logging/provenance.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "common/config.h"
#include "engine/main_work.h"
#include "link/port_list.h"
#include "link/port_work.h"
#include "platform/log.h"
#include "platform/user_files.h"

namespace hlc::logging {
namespace {

std::mutex& versionMutex() {
    static std::mutex m;
    return m;
}
std::string& versionText() {
    static std::string v = "hlc (version unknown)";
    return v;
}

}  // namespace

std::string absolutePath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    const std::filesystem::path a = std::filesystem::absolute(path, ec);
    // On failure the path comes back unchanged rather than empty.
    return ec ? path : a.lexically_normal().string();
}

void setProgramVersion(const std::string& version) {
    std::lock_guard<std::mutex> g(versionMutex());
    versionText() = version;
}

std::string isoTime(double seconds) {
    // Zero, negative and NaN times give the empty text; the negated comparison is what catches
    // NaN.
    if (!(seconds > 0)) return "";
    const auto whole = static_cast<std::time_t>(std::floor(seconds));
    // Milliseconds are truncated, not rounded: a fraction of 0.9996 s gives .999.
    const int ms = static_cast<int>((seconds - static_cast<double>(whole)) * 1000.0);
    std::tm tm{};
    if (!::gmtime_r(&whole, &tm)) return "";
    char buf[40];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(buf + n, sizeof buf - n, ".%03dZ", ms < 0 ? 0 : (ms > 999 ? 999 : ms));
    return buf;
}

std::string fileHash(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::uint64_t h = 0xcbf29ce484222325ULL;
    unsigned char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // An interrupted read is retried. Any other read error empties the whole result, so a
        // partly read file never gets a hash.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return "";
        }
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            h ^= buf[i];
            h *= 0x100000001b3ULL;
        }
    }
    ::close(fd);
    char out[32];
    std::snprintf(out, sizeof out, "fnv1a64:%016" PRIx64, h);
    return out;
}

Provenance currentProvenance() {
    Provenance p;
    {
        std::lock_guard<std::mutex> g(versionMutex());
        p.version = versionText();
    }
    p.configFile = absolutePath(common::configFilePath());
    p.configHash = fileHash(p.configFile);
    const int port = PortWork.port.load();
    // A port is named only when its number is positive, e.g. 3 gives "COM3 " followed by the
    // device path.
    if (port > 0) p.port = "COM" + std::to_string(port) + " " + link::portDevicePath(port);
    p.identification = engine::identificationLine();
    std::string panel = common::readConfig(common::cfg::kFirstPanel);
    const int number = MainWork.productNumber.load();
    p.product = panel;
    // The number is added only when not negative: panel "X" and 2 give "X product 2", and an empty
    // panel gives "product 2".
    if (number >= 0)
        p.product += (panel.empty() ? "" : " ") + std::string("product ") + std::to_string(number);
    return p;
}

std::string provenanceJson(const Provenance& p) {
    nlohmann::ordered_json j;
    j["program_version"] = p.version;
    if (!p.dataFile.empty()) j["data_file"] = p.dataFile;
    j["configuration_file"] = p.configFile;
    j["configuration_hash"] = p.configHash;
    j["port"] = p.port;
    j["controller_identification"] = p.identification;
    j["product"] = p.product;
    j["start_time"] = p.start;
    // A missing end time becomes JSON null, which marks a file still being written.
    j["end_time"] = p.end.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(p.end);
    j["columns"] = p.columns;
    if (!p.settings.empty()) {
        nlohmann::ordered_json settings = nlohmann::ordered_json::object();
        for (const auto& [key, value] : p.settings) settings[key] = value;
        j["settings"] = settings;
    }
    // Text from the controller may hold anything: never fail on bad UTF-8.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool writeProvenance(const std::string& dataFile, const Provenance& p) {
    const std::string target = sidecarPath(dataFile);
    // The process id in the temporary name keeps two processes writing the same sidecar from
    // sharing a temporary file.
    const std::string temp = target + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        HLC_ERROR("provenance of %s not written: %s: %s", dataFile.c_str(), temp.c_str(),
                  std::strerror(errno));
        return false;
    }
    const bool written = platform::writeAll(fd, provenanceJson(p)) && ::fsync(fd) == 0;
    // errno is saved before close, which may change it, so the error reported is the one from the
    // write or fsync.
    const int error = errno;
    ::close(fd);
    // The rename replaces any old sidecar in one step, so a reader sees either the old file or the
    // new one. On failure the temporary file is removed.
    if (!written || ::rename(temp.c_str(), target.c_str()) != 0) {
        HLC_ERROR("provenance of %s not written: %s: %s", dataFile.c_str(), target.c_str(),
                  std::strerror(written ? errno : error));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace hlc::logging
