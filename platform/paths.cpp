#include "platform/paths.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace hlc::platform {

std::string executablePath() {
    // readlink does not say whether it cut the name: grow until it fits.
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), n);
        if (buf.size() >= 65536) return {};
        buf.resize(buf.size() * 2);
    }
}

std::string toNativeSeparators(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace hlc::platform
