#pragma once
// Libraries loaded by name at run time. A name written for another system
// ("SpectrumDll.dll") maps to the shared object "libSpectrumDll.so", looked
// up beside the executable first, then in the folders of the environment
// variable HLC_LIBRARY_PATH (colon-separated), then in `extraDirs`.
#include <string>
#include <vector>

namespace hlc::platform {

class Library {
public:
    Library() = default;
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;

    // Returns true when loaded. error() tells why not.
    bool load(const std::string& name, const std::vector<std::string>& extraDirs = {});
    void* symbol(const char* name) const;
    // Binds entry point `name` to `slot` (null when the library lacks it);
    // the first name missing goes to `missing`, so one message can name it.
    // True when found.
    template <typename Fn>
    bool resolve(const char* name, Fn& slot, std::string& missing) const {
        slot = reinterpret_cast<Fn>(symbol(name));
        if (slot == nullptr && missing.empty()) missing = name;
        return slot != nullptr;
    }
    void unload();
    bool isLoaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::string error_;
    std::string path_;
};

// "SpectrumDll.dll" -> "libSpectrumDll.so"; a name already ending in ".so"
// stays as it is.
std::string sharedObjectName(const std::string& name);

}  // namespace hlc::platform
