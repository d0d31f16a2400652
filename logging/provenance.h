#pragma once
// Where a data file came from: `<file>.meta.json` beside every file the
// program writes (measurement log, point list, controls dump), so a file
// found later can be tied to the program, the configuration and the
// controller that produced it.
//
// Threading rule: safe from any thread; the program version is set once at
// start-up.
#include <string>
#include <utility>
#include <vector>

namespace hlc::logging {

struct Provenance {
    std::string version;         // "hlc 1.0.0.1"
    std::string dataFile;        // the data file itself, absolute; "" leaves it out
    std::string configFile;      // path of HLC_Config.ini, absolute
    std::string configHash;      // "fnv1a64:<16 hex digits>" of its bytes, "" when unreadable
    std::string port;            // "COM3 /dev/ttyUSB0", "" when none is open
    std::string identification;  // the controller's identification line
    std::string product;         // product panel and number
    std::string start, end;      // ISO 8601 UTC; end "" while the file is being written
    std::vector<std::string> columns;
    // Settings of the instrument that made the file (a spectrum's
    // integration time, ...), in order; none for most files.
    std::vector<std::pair<std::string, std::string>> settings;
};

// The program's version text, for every sidecar (start-up sets it).
void setProgramVersion(const std::string& version);
// What is known now: version, configuration, port, controller, product.
Provenance currentProvenance();
// The path made absolute and normal ("a/../b.csv" from /data: /data/b.csv);
// "" stays "".
std::string absolutePath(const std::string& path);
// `seconds` on the date-time scale as "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string isoTime(double seconds);
// 64-bit FNV-1a of a file's bytes as "fnv1a64:%016x"; "" when unreadable.
std::string fileHash(const std::string& path);
std::string provenanceJson(const Provenance& p);
// Writes `<dataFile>.meta.json` through a temporary file and a rename.
// A failure is reported to the diagnostic log; returns whether it was written.
bool writeProvenance(const std::string& dataFile, const Provenance& p);
inline std::string sidecarPath(const std::string& dataFile) {
    return dataFile + ".meta.json";
}

}  // namespace hlc::logging
