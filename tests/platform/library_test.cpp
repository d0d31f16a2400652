/*
 * Tests the shared-object loader. sharedObjectName turns a Windows-style library name into a
 * lib<name>.so name, and Library loads such a name from the executable's folder, the folders in
 * HLC_LIBRARY_PATH and folders the caller passes, trying the environment's folders before the
 * caller's. The tests load copies of libtest_plugin.so, whose hlc_test_plugin_twice doubles its
 * argument, placed in temporary folders. The fixture clears HLC_LIBRARY_PATH for each test and
 * restores its old value afterwards.
 */
#include "platform/library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "platform/paths.h"
#include "tests/platform/util_test_support.h"

namespace hlc::platform {
namespace {

using ::testing::HasSubstr;
using testing::TempDir;
using testing::writeFile;

using TwiceFn = int (*)(int);
// Symbol exported by the test plugin; callTwice gives -1 when the library lacks it.
constexpr const char* kSymbol = "hlc_test_plugin_twice";

// A .dll or .DLL ending is dropped, and lib is put in front unless it is already there. Names
// already ending in .so or .so.1 stay as they are, so Foo.so gets no prefix. Folders are kept,
// with backslashes turned into slashes.
TEST(SharedObjectName, MapsNamesOfOtherSystems) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"SpectrumDll.dll", "libSpectrumDll.so"},
        {"EFW_filter.DLL", "libEFW_filter.so"},
        {"plain", "libplain.so"},
        {"libfoo.dll", "libfoo.so"},
        {"libfoo.so", "libfoo.so"},
        {"Foo.so", "Foo.so"},
        {"libfoo.so.1", "libfoo.so.1"},
        {"/opt/hlc/Bar.dll", "/opt/hlc/libBar.so"},
        {"C:\\Program Files\\HLC\\Bar.dll", "C:/Program Files/HLC/libBar.so"},
    };
    for (const auto& c : cases) EXPECT_EQ(sharedObjectName(c.in), c.out) << c.in;
}

// Copies of the test plugin in folders of our own; HLC_LIBRARY_PATH is
// restored afterwards.
class LibraryTest : public ::testing::Test {
protected:
    // The plugin must sit beside the test executable. HLC_LIBRARY_PATH from the caller's
    // environment is saved and cleared, so it cannot change which file a test loads.
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        exeDir_ = std::filesystem::path(executablePath()).parent_path().string();
        plugin_ = exeDir_ + "/libtest_plugin.so";
        ASSERT_TRUE(std::filesystem::exists(plugin_)) << plugin_;
        if (const char* old = ::getenv("HLC_LIBRARY_PATH")) savedEnv_ = old;
        ::unsetenv("HLC_LIBRARY_PATH");
    }
    // Restores the variable as it was found: set, even if empty, when it existed, and unset
    // otherwise.
    void TearDown() override {
        if (savedEnv_)
            ::setenv("HLC_LIBRARY_PATH", savedEnv_->c_str(), 1);
        else
            ::unsetenv("HLC_LIBRARY_PATH");
    }
    std::string folder(const std::string& name) {
        std::string d = dir_.file(name);
        std::filesystem::create_directories(d);
        return d;
    }
    // overwrite_existing lets a test copy to the same name twice without an error.
    void copyPlugin(const std::string& dir, const std::string& file) {
        std::filesystem::copy_file(plugin_, dir + "/" + file,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    static int callTwice(const Library& lib, int v) {
        auto fn = reinterpret_cast<TwiceFn>(lib.symbol(kSymbol));
        return fn != nullptr ? fn(v) : -1;
    }

    TempDir dir_;
    std::string exeDir_;
    std::string plugin_;
    std::optional<std::string> savedEnv_;
};

// test_plugin.dll maps to libtest_plugin.so, which is found beside the executable with no search
// folders given; path() is the full path of that file.
TEST_F(LibraryTest, LoadsBesideTheExecutableByItsForeignName) {
    Library lib;
    ASSERT_TRUE(lib.load("test_plugin.dll")) << lib.error();
    EXPECT_TRUE(lib.isLoaded());
    EXPECT_EQ(lib.path(), plugin_);
    EXPECT_EQ(callTwice(lib, 21), 42);
    EXPECT_EQ(lib.symbol("no_such_symbol"), nullptr);
}

// Entry points bind all or none: one missing names itself (the first of
// several) and leaves every slot empty.
TEST_F(LibraryTest, EntryPointsBindAllOrNone) {
    Library lib;
    ASSERT_TRUE(lib.load("test_plugin.dll")) << lib.error();
    TwiceFn twice = nullptr, again = nullptr;
    // An empty string means every entry was bound; the same symbol may fill two slots.
    EXPECT_EQ(lib.resolve({entryPoint(kSymbol, twice), entryPoint(kSymbol, again)}), "");
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice(4), 8);
    EXPECT_EQ(again, twice);

    TwiceFn absent = nullptr, alsoAbsent = nullptr;
    // The first missing name comes back even though a second one is missing too, and twice and
    // again, filled by the earlier call, are emptied.
    EXPECT_EQ(lib.resolve({entryPoint(kSymbol, twice), entryPoint("no_such_symbol", absent),
                           entryPoint("no_other_symbol", alsoAbsent), entryPoint(kSymbol, again)}),
              "no_such_symbol");
    EXPECT_EQ(twice, nullptr);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(absent, nullptr);

    ASSERT_EQ(lib.resolve({entryPoint(kSymbol, twice)}), "");
    // clearEntryPoints empties the slots and takes no library.
    clearEntryPoints({entryPoint(kSymbol, twice)});
    EXPECT_EQ(twice, nullptr);
}

// Both folders hold libordered.so. The environment's copy wins while HLC_LIBRARY_PATH is set, and
// the extra folder's copy once it is unset.
TEST_F(LibraryTest, SearchesEnvironmentFoldersBeforeExtraFolders) {
    const std::string envDir = folder("env");
    const std::string extraDir = folder("extra");
    copyPlugin(envDir, "libordered.so");
    copyPlugin(extraDir, "libordered.so");
    // Empty entries and folders that do not exist are passed over.
    ::setenv("HLC_LIBRARY_PATH", ("::" + dir_.file("none") + ":" + envDir).c_str(), 1);
    Library lib;
    ASSERT_TRUE(lib.load("ordered.dll", {extraDir})) << lib.error();
    EXPECT_EQ(lib.path(), envDir + "/libordered.so");

    ::unsetenv("HLC_LIBRARY_PATH");
    ASSERT_TRUE(lib.load("ordered.dll", {dir_.file("none"), extraDir})) << lib.error();
    EXPECT_EQ(lib.path(), extraDir + "/libordered.so");
    EXPECT_EQ(callTwice(lib, 5), 10);

    // A path names the one file to load.
    ASSERT_TRUE(lib.load(envDir + "/libordered.so")) << lib.error();
    EXPECT_EQ(lib.path(), envDir + "/libordered.so");
}

// The error names the mapped file name and each folder tried: the executable's, the environment's
// and the extra one.
TEST_F(LibraryTest, ErrorNamesTheLibraryAndEveryFolderSearched) {
    const std::string envDir = folder("env");
    const std::string extraDir = folder("extra");
    ::setenv("HLC_LIBRARY_PATH", envDir.c_str(), 1);
    Library lib;
    EXPECT_FALSE(lib.load("NoSuchLib.dll", {extraDir}));
    EXPECT_FALSE(lib.isLoaded());
    EXPECT_EQ(lib.symbol(kSymbol), nullptr);
    EXPECT_THAT(lib.error(), HasSubstr("libNoSuchLib.so"));
    EXPECT_THAT(lib.error(), HasSubstr(exeDir_));
    EXPECT_THAT(lib.error(), HasSubstr(envDir));
    EXPECT_THAT(lib.error(), HasSubstr(extraDir));
}

// A file that fails to load is named by its path and a colon. The search then goes on to the next
// folder, and a later success clears the error.
TEST_F(LibraryTest, AnUnusableFileIsReportedAndPassedOver) {
    const std::string brokenDir = folder("broken");
    const std::string goodDir = folder("good");
    ASSERT_TRUE(writeFile(brokenDir + "/libplug.so", "this is not a shared object\n"));
    Library lib;
    EXPECT_FALSE(lib.load("plug.dll", {brokenDir}));
    EXPECT_THAT(lib.error(), HasSubstr(brokenDir + "/libplug.so: "));

    copyPlugin(goodDir, "libplug.so");
    ASSERT_TRUE(lib.load("plug.dll", {brokenDir, goodDir})) << lib.error();
    EXPECT_EQ(lib.path(), goodDir + "/libplug.so");
    EXPECT_TRUE(lib.error().empty());
}

// Moving by construction or by assignment leaves the source unloaded with no symbols; unload
// clears the path as well.
TEST_F(LibraryTest, MovesAndUnloads) {
    Library a;
    ASSERT_TRUE(a.load("test_plugin.dll")) << a.error();
    Library b(std::move(a));
    EXPECT_FALSE(a.isLoaded());
    EXPECT_EQ(a.symbol(kSymbol), nullptr);
    EXPECT_EQ(callTwice(b, 4), 8);

    Library c;
    c = std::move(b);
    EXPECT_FALSE(b.isLoaded());
    EXPECT_EQ(callTwice(c, 6), 12);
    EXPECT_EQ(c.path(), plugin_);

    c.unload();
    EXPECT_FALSE(c.isLoaded());
    EXPECT_EQ(c.symbol(kSymbol), nullptr);
    EXPECT_TRUE(c.path().empty());
}

}  // namespace
}  // namespace hlc::platform
