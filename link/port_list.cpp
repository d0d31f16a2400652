/*
 * Builds the numbered serial-port list. Entries configured in the ports section come first: each
 * key "COM<n>" names a device path and keeps its number even when that path is absent. Then come
 * on-board ttyS ports the kernel reports with a UART type, and ttyUSB/ttyACM devices, each given a
 * preferred number that is stepped past numbers already taken. The device roots are shared under a
 * mutex, and every lookup rescans the configuration and the device directories.
 */
#include "link/port_list.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "common/config.h"

namespace fs = std::filesystem;

namespace hlc::link {
namespace {

// Big enough for a few hundred entries; the section is read whole.
constexpr std::size_t kPortsSectionBuffer = 32768;
// Highest USB number; probing wraps from here back to kFirstUsbNumber.
constexpr int kLastUsbNumber = kFirstUsbNumber + kUsbNumberCount - 1;

std::mutex gRootsMutex;
DeviceRoots gRoots;

// Returns a copy taken under the lock, so a concurrent setDeviceRoots cannot change the roots in
// the middle of a scan.
DeviceRoots roots() {
    std::lock_guard<std::mutex> g(gRootsMutex);
    return gRoots;
}

// 32-bit FNV-1a, a fixed hash, so the same by-id name gives the same preferred USB number on every
// run.
std::uint32_t fnv1a(const std::string& s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// False when nothing follows `from`, so a bare "ttyS" or "ttyUSB" is rejected.
bool allDigits(const std::string& s, std::size_t from) {
    if (from >= s.size()) return false;
    for (std::size_t i = from; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// "COM7" (any case) gives 7; anything else 0.
int comNumberOfKey(const std::string& key) {
    // "com7" gives 7; "COM0", "COM", "COMx" and keys longer than 12 characters give 0, and the
    // length cap keeps strtol's result within long.
    if (key.size() < 4) return 0;
    std::string head = key.substr(0, 3);
    for (auto& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (head != "COM" || !allDigits(key, 3) || key.size() > 12) return 0;
    long n = std::strtol(key.c_str() + 3, nullptr, 10);
    return n >= 1 && n <= 1000000 ? static_cast<int>(n) : 0;
}

// On failure the path is returned unchanged, so an absent configured device is still compared by
// its literal text.
std::string realPathOf(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::canonical(path, ec);
    return ec ? path : p.string();
}

// makeLabel(3, "/dev/ttyS2", "on-board serial port") gives "COM3  /dev/ttyS2  on-board serial
// port".
std::string makeLabel(int number, const std::string& path, const std::string& description) {
    std::string label = "COM" + std::to_string(number) + "  " + path;
    if (!description.empty()) label += "  " + description;
    return label;
}

struct Found {
    std::string identity;  // what the number is derived from
    std::string path;
    std::string description;
    int preferred = 0;
    bool usb = false;
};

// Kernel name -> by-id link name.
std::map<std::string, std::string> byIdNames(const DeviceRoots& r) {
    std::map<std::string, std::string> names;
    std::error_code ec;
    fs::path dir = fs::path(r.dev) / "serial" / "by-id";
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        fs::path target = fs::canonical(it->path(), ec2);
        if (ec2) continue;
        const std::string kernel = target.filename().string();
        const std::string name = it->path().filename().string();
        // Several links may name one device (interfaces): keep the first by name.
        auto found = names.find(kernel);
        // Several links can point at one device; the alphabetically smallest name wins, whatever
        // order the directory yields.
        if (found == names.end() || name < found->second) names[kernel] = name;
    }
    return names;
}

std::vector<Found> discover(const DeviceRoots& r) {
    std::vector<Found> found;
    std::error_code ec;
    // On-board ports: the kernel creates a node for every possible one, so
    // only those with a known UART type are real.
    for (fs::directory_iterator it(r.sysClassTty, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("ttyS") || !allDigits(name, 4)) continue;
        std::ifstream typeFile(it->path() / "type");
        int type = 0;
        // A missing type file or a type of 0 marks a node with no real UART behind it.
        if (!(typeFile >> type) || type == 0) continue;
        const std::string path = (fs::path(r.dev) / name).string();
        if (::access(path.c_str(), F_OK) != 0) continue;
        Found f;
        f.identity = name;
        f.path = path;
        f.description = "on-board serial port";
        // ttyS0 prefers COM1, ttyS2 prefers COM3.
        f.preferred = std::atoi(name.c_str() + 4) + 1;
        found.push_back(f);
    }
    auto ids = byIdNames(r);
    ec.clear();
    for (fs::directory_iterator it(r.dev, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!((name.starts_with("ttyUSB") && allDigits(name, 6)) ||
              (name.starts_with("ttyACM") && allDigits(name, 6))))
            continue;
        Found f;
        auto id = ids.find(name);
        // The by-id name, when one exists, is the identity, so an adapter that moves from ttyUSB0
        // to ttyUSB1 keeps its number.
        f.identity = id != ids.end() ? id->second : name;
        f.path = it->path().string();
        f.description = id != ids.end() ? id->second : "USB serial port";
        f.preferred = kFirstUsbNumber + static_cast<int>(fnv1a(f.identity) % kUsbNumberCount);
        f.usb = true;
        found.push_back(f);
    }
    // Numbers are handed out in a fixed order so that collisions resolve the
    // same way on every run.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        // On-board ports go first in preferred order, then USB ports in identity order, so
        // collisions resolve the same way every time.
        if (a.usb != b.usb) return !a.usb;
        if (!a.usb) return a.preferred < b.preferred;
        return a.identity < b.identity;
    });
    return found;
}

}  // namespace

void setDeviceRoots(const DeviceRoots& r) {
    std::lock_guard<std::mutex> g(gRootsMutex);
    gRoots = r;
}

std::vector<PortEntry> listSerialPorts() {
    return listSerialPorts(roots());
}

std::vector<PortEntry> listSerialPorts(const DeviceRoots& r) {
    std::vector<PortEntry> out;
    std::set<int> taken;
    std::set<std::string> claimed;  // real paths of the configured entries

    // If two lines give one number, the first line keeps it.
    for (const std::string& line :
         common::readConfigSectionLines(kPortsSection, kPortsSectionBuffer)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const int n = comNumberOfKey(line.substr(0, eq));
        const std::string path = line.substr(eq + 1);
        if (n <= 0 || path.empty() || taken.count(n)) continue;
        PortEntry e;
        e.number = n;
        e.value = "COM" + std::to_string(n);
        e.path = path;
        e.configured = true;
        e.present = ::access(path.c_str(), F_OK) == 0;
        e.label = makeLabel(n, path, e.present ? "" : "(not present)");
        taken.insert(n);
        // A configured path is claimed by its resolved path, so a discovered device reached
        // through a configured symlink is not listed twice.
        claimed.insert(realPathOf(path));
        out.push_back(e);
    }

    std::vector<PortEntry> discovered;
    for (const Found& f : discover(r)) {
        if (claimed.count(realPathOf(f.path))) continue;
        int n = f.preferred;
        int tries = 0;
        // Taken numbers are stepped past; on-board numbers only grow, while USB numbers wrap
        // inside their range, and the try count bounds the loop.
        while (taken.count(n) && tries++ <= kUsbNumberCount) {
            ++n;
            if (f.usb && n > kLastUsbNumber) n = kFirstUsbNumber;
        }
        if (taken.count(n)) continue;  // every USB number is in use
        taken.insert(n);
        PortEntry e;
        e.number = n;
        e.value = "COM" + std::to_string(n);
        e.path = f.path;
        e.label = makeLabel(n, f.path, f.description);
        discovered.push_back(e);
    }
    // Discovered entries are ordered by number and placed after the configured ones, which keep
    // their section order.
    std::sort(discovered.begin(), discovered.end(),
              [](const PortEntry& a, const PortEntry& b) { return a.number < b.number; });
    out.insert(out.end(), discovered.begin(), discovered.end());
    return out;
}

// Rescans every port on each call; numbers of 0 or below, and numbers not in the list, give "".
std::string portDevicePath(int number) {
    if (number <= 0) return "";
    for (const PortEntry& e : listSerialPorts())
        if (e.number == number) return e.path;
    return "";
}

int portNumberOfValue(const std::string& value) {
    // "COM12" gives 12; a value of three characters or fewer gives 0, and atoi gives 0 when no
    // digits follow the first three characters.
    if (value.size() <= 3) return 0;
    return std::atoi(value.c_str() + 3);
}

}  // namespace hlc::link
