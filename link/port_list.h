#pragma once
// The serial ports the program offers, each with a stable number n ("COM" n)
// and a readable label. The rule (also in the README):
//
//  1. Entries of the configuration section "PORTS" come first, in file order:
//     "COM7=/dev/ttyUSB0" makes port 7 that path (any path: pseudo-terminals
//     and by-id links included). A repeated number keeps its first entry.
//  2. On-board ports /dev/ttyS<k> that the kernel reports as present (sysfs
//     "type" not 0) are port k + 1.
//  3. USB ports (/dev/ttyUSB*, /dev/ttyACM*) are named by their link in
//     /dev/serial/by-id when they have one (else by their kernel name); the
//     number is 100 + (FNV-1a hash of that name mod 900), so the same adapter
//     gets the same number whatever socket or order it was plugged in.
//  4. A number already taken moves to the next free one (USB numbers wrap
//     from 999 to 100), discovered ports in the order of their names; a device
//     a "PORTS" entry already names is not listed twice.
//  The list is ordered: "PORTS" entries, then the others by number.
//
// Threading rule: every function is safe from any thread (each call looks
// at the configuration file and the device folders anew).
#include <string>
#include <vector>

namespace hlc::link {

struct PortEntry {
    int number = 0;           // n of "COM" n, 1 or more
    std::string value;        // "COM<n>", what the port lists hold as the item value
    std::string path;         // device path
    std::string label;        // "COM<n>  <path>  <description>"
    bool configured = false;  // from the "PORTS" section
    bool present = true;      // the path exists
};

// Where discovery looks; tests point it at folders of their own.
struct DeviceRoots {
    std::string dev = "/dev";
    std::string sysClassTty = "/sys/class/tty";
};

inline constexpr const char* kPortsSection = "PORTS";
inline constexpr int kFirstUsbNumber = 100;
inline constexpr int kUsbNumberCount = 900;

// The ports of the "PORTS" section and of the system, numbered by the rule.
std::vector<PortEntry> listSerialPorts();
std::vector<PortEntry> listSerialPorts(const DeviceRoots& roots);

// The device path of port n, "" when no port has that number.
std::string portDevicePath(int number);

// The number of a port list value: the decimal number after its first three
// characters ("COM12" gives 12).
int portNumberOfValue(const std::string& value);

// Changes the folders discovery looks at (tests); the default is the system's.
void setDeviceRoots(const DeviceRoots& roots);

}  // namespace hlc::link
