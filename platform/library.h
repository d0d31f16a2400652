#pragma once
// Libraries loaded by name at run time. A name written for another system
// ("SpectrumDll.dll") maps to the shared object "libSpectrumDll.so", looked
// up beside the executable first, then in the folders of the environment
// variable HLC_LIBRARY_PATH (colon-separated), then in `extraDirs`.
#include <functional>
#include <string>
#include <vector>

namespace hlc::platform {

struct EntryPoint;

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
    // Binds every entry point, or none: "" when all were found, else the
    // first name missing, every slot then cleared (a module never calls into
    // a library it could bind only in part).
    std::string resolve(const std::vector<EntryPoint>& entries) const;
    void unload();
    bool isLoaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::string error_;
    std::string path_;
};

// One entry point of a library and the slot of the module that binds it.
struct EntryPoint {
    const char* name;
    std::function<void(void*)> store;  // sets the slot (null clears it)
};
template <typename Fn>
EntryPoint entryPoint(const char* name, Fn& slot) {
    return {name, [&slot](void* p) { slot = reinterpret_cast<Fn>(p); }};
}
// The entry point named like the slot of `object` that takes it: the name is
// written once, so a slot can never get another entry point's address.
#define HLC_ENTRY_POINT(object, slot) ::hlc::platform::entryPoint(#slot, (object)->slot)
// Clears every slot of the table.
void clearEntryPoints(const std::vector<EntryPoint>& entries);

// "SpectrumDll.dll" -> "libSpectrumDll.so"; a name already ending in ".so"
// stays as it is.
std::string sharedObjectName(const std::string& name);

}  // namespace hlc::platform
