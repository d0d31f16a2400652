#pragma once
#include <string>

namespace hlc::platform {

// Full file name of the running executable (from /proc/self/exe); empty when
// it cannot be read.
std::string executablePath();

// Converts "\" separators of a path written for another system to "/".
std::string toNativeSeparators(std::string path);

}  // namespace hlc::platform
