// The spectrometer state and the library binding.
#include "spectrum/spectrum.h"

#include <mutex>

namespace hlc::spectrum {

SpectrumParam SpectrumParamters;
std::atomic<int> runCounter{0};
std::atomic<long long> rawtime{0};

namespace {
std::mutex nameLock;
std::string libraryName = kLibraryName;
}  // namespace

void setLibraryName(const std::string& name) {
    std::lock_guard<std::mutex> g(nameLock);
    libraryName = name.empty() ? kLibraryName : name;
}

}  // namespace hlc::spectrum
