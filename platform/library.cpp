/*
 * Loads a shared library at run time and binds its entry points. sharedObjectName turns a name
 * into a file name such as libX.so. load either tries the one path given, or joins that file name
 * onto each folder in turn: the executable's folder, then HLC_LIBRARY_PATH, then extraDirs. It
 * opens the first regular file that dlopen accepts. Each failure is gathered into error(). resolve
 * binds a table of EntryPoint slots through symbol(), and binds either all of them or none. A
 * moved-from Library holds no handle, so only one object ever calls dlclose on a given handle.
 */
#include "platform/library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/paths.h"

namespace hlc::platform {

namespace {

// Lowers only the ASCII letters of `s`, so `suffix` must already be lowercase. For example "X.DLL"
// matches ".dll".
bool endsWithNoCase(const std::string& s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char a = s[s.size() - suffix.size() + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != suffix[i]) return false;
    }
    return true;
}

// Used to tell "not there" apart from "there but dlopen failed". Only the second case adds text to
// the failures list.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// glibc keeps the dlerror() text per thread, so it belongs to our dlopen.
std::string dlErrorText() {
    const char* e = ::dlerror();
    return e != nullptr ? e : "unknown error";
}

}  // namespace

// Splits off any folder part and renames only the last component. "SpectrumDll.dll" becomes
// "libSpectrumDll.so", "foo" becomes "libfoo.so", and "libz.so.1" is kept as it is. A name ending
// in '/' comes back unchanged.
std::string sharedObjectName(const std::string& name) {
    std::string n = toNativeSeparators(name);
    std::size_t slash = n.rfind('/');
    std::string dir = slash == std::string::npos ? "" : n.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? n : n.substr(slash + 1);
    if (base.empty()) return n;
    // Versioned names such as "libz.so.1" count as shared objects too, not just names ending in
    // ".so".
    if (endsWithNoCase(base, ".so") || base.find(".so.") != std::string::npos) return dir + base;
    if (endsWithNoCase(base, ".dll")) base.resize(base.size() - 4);
    // Adds "lib" only when the name lacks it. "libfoo.dll" therefore becomes "libfoo.so", not
    // "liblibfoo.so".
    if (base.rfind("lib", 0) != 0) base = "lib" + base;
    return dir + base + ".so";
}

Library::~Library() {
    unload();
}

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      error_(std::move(other.error_)),
      path_(std::move(other.path_)) {}

Library& Library::operator=(Library&& other) noexcept {
    if (this != &other) {
        // Releases the library this object already holds before it takes over the other one's
        // handle.
        unload();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
        path_ = std::move(other.path_);
    }
    return *this;
}

bool Library::load(const std::string& name, const std::vector<std::string>& extraDirs) {
    // A failed load leaves the object unloaded, with only error() set.
    unload();
    error_.clear();
    const std::string file = sharedObjectName(name);
    if (name.empty() || file.empty()) {
        error_ = "no library name given";
        return false;
    }

    std::vector<std::string> candidates;
    if (file.find('/') != std::string::npos) {
        // A path names exactly one place.
        candidates.push_back(file);
    } else {
        std::vector<std::string> dirs;
        std::string exe = executablePath();
        std::size_t slash = exe.rfind('/');
        // An executable at "/prog" gives the folder "/" rather than an empty string.
        if (slash != std::string::npos) dirs.push_back(slash == 0 ? "/" : exe.substr(0, slash));
        if (const char* env = std::getenv("HLC_LIBRARY_PATH")) {
            std::string list = env;
            std::size_t start = 0;
            // The `<=` lets the last segment after the final colon be read. Empty segments are
            // skipped by the `colon > start` test, so "a::b:" yields only "a" and "b".
            while (start <= list.size()) {
                std::size_t colon = list.find(':', start);
                if (colon == std::string::npos) colon = list.size();
                if (colon > start) dirs.push_back(list.substr(start, colon - start));
                start = colon + 1;
            }
        }
        for (const std::string& d : extraDirs)
            if (!d.empty()) dirs.push_back(toNativeSeparators(d));
        // Adds a '/' only when the folder lacks one, so "/" + "libx.so" gives "/libx.so".
        for (const std::string& d : dirs)
            candidates.push_back(d.back() == '/' ? d + file : d + "/" + file);
    }

    std::string tried;
    std::string failures;
    for (const std::string& c : candidates) {
        std::size_t slash = c.rfind('/');
        std::string dir = slash == 0 ? "/" : c.substr(0, slash);
        tried += tried.empty() ? dir : ", " + dir;
        if (!isRegularFile(c)) continue;
        // RTLD_NOW resolves all of the library's undefined symbols now, so a missing dependency
        // fails here and not at the first call. RTLD_LOCAL keeps its symbols out of the global
        // namespace used by libraries loaded later.
        void* h = ::dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (h != nullptr) {
            handle_ = h;
            path_ = c;
            return true;
        }
        // Found but unusable (missing dependency, wrong architecture...):
        // say so, and keep looking in the other folders.
        failures += "; " + c + ": " + dlErrorText();
    }
    // With no failures, no candidate was a regular file, so the message says "cannot find" and
    // lists every folder searched.
    if (failures.empty())
        error_ = "cannot find " + file + " (from \"" + name +
                 "\"); searched: " + (tried.empty() ? std::string("no folder") : tried);
    else
        error_ = "cannot load " + file + " (from \"" + name + "\"); searched: " + tried + failures;
    return false;
}

void* Library::symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    return ::dlsym(handle_, name);
}

void Library::unload() {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
    // The path is cleared even when nothing was loaded. error_ is kept, so the reason for a failed
    // load survives a later unload().
    path_.clear();
}

// Looks up every name before deciding anything, and remembers only the first missing one. With
// entries {a, b, c} where b and c are missing, it returns "b", and all three slots end up null.
std::string Library::resolve(const std::vector<EntryPoint>& entries) const {
    std::string missing;
    for (const EntryPoint& e : entries) {
        void* p = symbol(e.name);
        if (p == nullptr && missing.empty()) missing = e.name;
        // Stores even after a miss; the clear below then undoes all of those stores together.
        e.store(p);
    }
    if (!missing.empty()) clearEntryPoints(entries);
    return missing;
}

void clearEntryPoints(const std::vector<EntryPoint>& entries) {
    for (const EntryPoint& e : entries) e.store(nullptr);
}

}  // namespace hlc::platform
