/*
 * Tests readVersionBlock, which copies a file's version record into a FixedFileInfo and returns
 * how many bytes the section held, or zero when the file cannot be used. The macro below puts a
 * known record into this test binary, so the first test reads the running executable and compares
 * it with kExpected. The VersionBlockCopy fixture reads the executable's bytes once per test and
 * writes patched, truncated or foreign variants into a temporary folder through put. buildElf
 * makes small ELF files of both classes and byte orders, with an optional hook that spoils one
 * header field, to check both the accepted layouts and the refused ones.
 */
#include "platform/version_block.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/paths.h"
#include "tests/platform/util_test_support.h"

// The record of this test binary, read back below from the file itself.
HLC_DEFINE_VERSION_BLOCK(7, 3, 9, 42);

namespace hlc::platform {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Fields follow the macro's arguments 7, 3, 9, 42 packed two to a word, high part first: (7u <<
// 16) | 3u is 458755 and (9u << 16) | 42u is 589866.
constexpr FixedFileInfo kExpected = {kVersionSignature, 0x00010000u,     (7u << 16) | 3u,
                                     (9u << 16) | 42u,  (7u << 16) | 3u, (9u << 16) | 42u};

// Raw object bytes, so two records compare byte by byte and the same string can be searched for
// inside a file image.
std::string recordBytes(const FixedFileInfo& info) {
    return std::string(reinterpret_cast<const char*>(&info), sizeof info);
}

// Comparing the byte strings checks every field at once and shows the differing bytes on failure.
void expectSameRecord(const FixedFileInfo& a, const FixedFileInfo& b) {
    EXPECT_EQ(recordBytes(a), recordBytes(b));
}

TEST(VersionBlock, ReadsTheRunningExecutable) {
    FixedFileInfo info{};
    // A successful read returns the section size, which here is exactly one record.
    ASSERT_EQ(readVersionBlock(executablePath(), info), sizeof(FixedFileInfo));
    expectSameRecord(info, kExpected);
    EXPECT_EQ(info.signature, kVersionSignature);
}

class VersionBlockCopy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        self_ = readFile(executablePath());
        // readFile gives an empty string when the read fails; the size check stops the copy tests
        // from working on such an empty image.
        ASSERT_GT(self_.size(), 1000u);
    }
    std::string put(const std::string& name, const std::string& data) {
        std::string path = dir_.file(name);
        EXPECT_TRUE(writeFile(path, data));
        return path;
    }
    TempDir dir_;
    std::string self_;
};

TEST_F(VersionBlockCopy, PatchedSignatureIsReadAsItStands) {
    const std::string record = recordBytes(kExpected);
    // The record's bytes also lie in this test's own constants; patch every
    // copy, the one in the section among them.
    std::string patched = self_;
    // The search restarts one byte past each hit, so each copy is counted and patched once.
    int copies = 0;
    for (std::size_t at = patched.find(record); at != std::string::npos;
         at = patched.find(record, at + 1), ++copies)
        patched[at] = static_cast<char>(patched[at] ^ 0x5A);
    // At least the section's copy must have been found, or the patched file would read back
    // unchanged.
    ASSERT_GE(copies, 1);
    FixedFileInfo info{};
    // The first byte of every copy is XORed with 0x5A, which changes only the signature, the first
    // field; the read still returns a full record, so the signature is not checked.
    ASSERT_EQ(readVersionBlock(put("patched", patched), info), sizeof(FixedFileInfo));
    EXPECT_NE(info.signature, kVersionSignature);
    EXPECT_EQ(info.fileVersionMS, kExpected.fileVersionMS);
    EXPECT_EQ(info.productVersionLS, kExpected.productVersionLS);
}

TEST_F(VersionBlockCopy, DamagedOrForeignFilesGiveZero) {
    // A real program that lacks the version section, so a well-formed ELF file alone is not enough
    // to get a nonzero result.
    const std::string trueBinary = readFile("/bin/true");
    ASSERT_FALSE(trueBinary.empty());
    struct Case {
        const char* name;
        std::string data;
    };
    const Case cases[] = {
        {"program without the section", trueBinary},
        {"cut in half", self_.substr(0, self_.size() / 2)},
        {"cut before the section headers end", self_.substr(0, self_.size() - 10)},
        {"only the ELF header", self_.substr(0, 64)},
        {"cut inside the header", self_.substr(0, 10)},
        {"empty", ""},
        {"text", "[Section]\nKey=value\n"},
        {"magic then garbage", std::string("\x7f"
                                           "ELF",
                                           4) +
                                   std::string(200, '\xff')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixedFileInfo info;
        // Filled with 0xAB so that no field starts at zero; only the returned size is checked
        // here.
        std::memset(&info, 0xAB, sizeof info);
        EXPECT_EQ(readVersionBlock(put("case", c.data), info), 0u);
    }
    FixedFileInfo info{};
    EXPECT_EQ(readVersionBlock(dir_.file("missing"), info), 0u);
    // A missing file and a folder both fail to open or read as a file and give zero.
    EXPECT_EQ(readVersionBlock(dir_.path(), info), 0u);
}

// A minimal ELF file: header, the record, the section name table, and three
// section headers (null, version, names), in the byte order asked for.
template <typename Ehdr, typename Shdr>
std::string buildElf(bool bigEndian, const std::string& payload,
                     const std::function<void(Ehdr&, Shdr*)>& damage = {}) {
    // Bytes are swapped only when the requested order differs from the host's, so a little-endian
    // file built on a little-endian host is written as is.
    const bool swap = bigEndian != (std::endian::native == std::endian::big);
    auto order = [swap](auto v) {
        using T = decltype(v);
        if (!swap) return v;
        if constexpr (sizeof(T) == 2) return static_cast<T>(__builtin_bswap16(v));
        if constexpr (sizeof(T) == 4) return static_cast<T>(__builtin_bswap32(v));
        if constexpr (sizeof(T) == 8) return static_cast<T>(__builtin_bswap64(v));
        return v;
    };
    // 24 bytes: an empty name at 0, ".hlc_version" at 1 ending with its zero at 13, and
    // ".shstrtab" at 14 ending at 23; those offsets are the sh_name values set below.
    const std::string names = std::string("\0.hlc_version\0.shstrtab\0", 24);
    const std::size_t payloadOff = sizeof(Ehdr);
    const std::size_t namesOff = payloadOff + payload.size();
    // Section headers start at the next multiple of 8 after the name table, for example a 52-byte
    // 32-bit header plus an 8-byte payload plus 24 name bytes gives 84, rounded up to 88 with four
    // zero bytes.
    const std::size_t shOff = (namesOff + names.size() + 7) & ~std::size_t{7};

    Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = sizeof(Ehdr) == sizeof(Elf64_Ehdr) ? ELFCLASS64 : ELFCLASS32;
    eh.e_ident[EI_DATA] = bigEndian ? ELFDATA2MSB : ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = order(static_cast<decltype(eh.e_type)>(ET_EXEC));
    eh.e_version = order(static_cast<decltype(eh.e_version)>(EV_CURRENT));
    eh.e_ehsize = order(static_cast<decltype(eh.e_ehsize)>(sizeof(Ehdr)));
    eh.e_shoff = order(static_cast<decltype(eh.e_shoff)>(shOff));
    eh.e_shentsize = order(static_cast<decltype(eh.e_shentsize)>(sizeof(Shdr)));
    eh.e_shnum = order(static_cast<decltype(eh.e_shnum)>(3));
    eh.e_shstrndx = order(static_cast<decltype(eh.e_shstrndx)>(2));

    // Header 0 stays all zero as the null section; header 1 is the version payload and header 2
    // the name table that e_shstrndx points at.
    Shdr sh[3] = {};
    sh[1].sh_name = order(static_cast<decltype(sh[1].sh_name)>(1));
    sh[1].sh_type = order(static_cast<decltype(sh[1].sh_type)>(SHT_PROGBITS));
    sh[1].sh_offset = order(static_cast<decltype(sh[1].sh_offset)>(payloadOff));
    sh[1].sh_size = order(static_cast<decltype(sh[1].sh_size)>(payload.size()));
    sh[2].sh_name = order(static_cast<decltype(sh[2].sh_name)>(14));
    sh[2].sh_type = order(static_cast<decltype(sh[2].sh_type)>(SHT_STRTAB));
    sh[2].sh_offset = order(static_cast<decltype(sh[2].sh_offset)>(namesOff));
    sh[2].sh_size = order(static_cast<decltype(sh[2].sh_size)>(names.size()));
    // The hook runs after the fields are put in the file's byte order, so its values are written
    // just as it gives them.
    if (damage) damage(eh, sh);

    std::string file(reinterpret_cast<const char*>(&eh), sizeof eh);
    file += payload;
    file += names;
    // Pads with zeros from the end of the name table up to the aligned section header offset.
    file.resize(shOff, '\0');
    file.append(reinterpret_cast<const char*>(sh), sizeof sh);
    return file;
}

TEST_F(VersionBlockCopy, ReadsBothClassesAndByteOrders) {
    const std::string record = recordBytes(kExpected);
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"32-bit little-endian", buildElf<Elf32_Ehdr, Elf32_Shdr>(false, record)},
        {"32-bit big-endian", buildElf<Elf32_Ehdr, Elf32_Shdr>(true, record)},
        {"64-bit little-endian", buildElf<Elf64_Ehdr, Elf64_Shdr>(false, record)},
        {"64-bit big-endian", buildElf<Elf64_Ehdr, Elf64_Shdr>(true, record)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixedFileInfo info{};
        ASSERT_EQ(readVersionBlock(put("elf", c.file), info), sizeof(FixedFileInfo));
        // The record is copied as it lies in the file.
        expectSameRecord(info, kExpected);
    }
}

// The reader fills a short section's bytes into the record's start; the 0xAB fill shows that
// fileVersionMS, lying past the 8 bytes, is set to zero rather than left alone, while a long
// section returns its whole size yet the record still matches.
TEST_F(VersionBlockCopy, SectionSizeOtherThanTheRecord) {
    // A short section fills only the start; a long one is reported in full.
    FixedFileInfo info;
    std::memset(&info, 0xAB, sizeof info);
    const std::string shortRecord = recordBytes(kExpected).substr(0, 8);
    ASSERT_EQ(
        readVersionBlock(put("short", buildElf<Elf64_Ehdr, Elf64_Shdr>(false, shortRecord)), info),
        8u);
    EXPECT_EQ(info.signature, kVersionSignature);
    EXPECT_EQ(info.fileVersionMS, 0u);
    const std::string longRecord = recordBytes(kExpected) + std::string(40, 'z');
    ASSERT_EQ(
        readVersionBlock(put("long", buildElf<Elf32_Ehdr, Elf32_Shdr>(false, longRecord)), info),
        longRecord.size());
    expectSameRecord(info, kExpected);
}

// Each case spoils one header field of an otherwise valid 64-bit little-endian file, and every one
// must give zero: offsets beyond the file, offset plus size wrapping past the top, a name offset
// of 4000 in a 24-byte table, table index 9 with only 3 headers, an 8-byte header size, 60000
// headers, a zero header offset, a section type without file data, and byte order or class values
// that are neither of the defined ones.
TEST_F(VersionBlockCopy, HostileHeadersAreRefused) {
    using Damage = std::function<void(Elf64_Ehdr&, Elf64_Shdr*)>;
    struct Case {
        const char* name;
        Damage damage;
    };
    const Case cases[] = {
        {"section data past the end",
         [](Elf64_Ehdr&, Elf64_Shdr* sh) { sh[1].sh_offset = 1u << 30; }},
        {"section size wraps around",
         [](Elf64_Ehdr&, Elf64_Shdr* sh) { sh[1].sh_size = ~Elf64_Xword{0} - 8; }},
        {"name outside the name table", [](Elf64_Ehdr&, Elf64_Shdr* sh) { sh[1].sh_name = 4000; }},
        {"name table past the end", [](Elf64_Ehdr&, Elf64_Shdr* sh) { sh[2].sh_size = 1u << 30; }},
        {"name table index out of range", [](Elf64_Ehdr& eh, Elf64_Shdr*) { eh.e_shstrndx = 9; }},
        {"section headers too small", [](Elf64_Ehdr& eh, Elf64_Shdr*) { eh.e_shentsize = 8; }},
        {"too many section headers", [](Elf64_Ehdr& eh, Elf64_Shdr*) { eh.e_shnum = 60000; }},
        {"section headers past the end",
         [](Elf64_Ehdr& eh, Elf64_Shdr*) { eh.e_shoff = ~0ull - 4; }},
        {"no section headers", [](Elf64_Ehdr& eh, Elf64_Shdr*) { eh.e_shoff = 0; }},
        {"section without data", [](Elf64_Ehdr&, Elf64_Shdr* sh) { sh[1].sh_type = SHT_NOBITS; }},
        {"unknown byte order", [](Elf64_Ehdr& eh, Elf64_Shdr*) { eh.e_ident[EI_DATA] = 7; }},
        {"unknown class", [](Elf64_Ehdr& eh, Elf64_Shdr*) { eh.e_ident[EI_CLASS] = 9; }},
        {"name not terminated where expected",
         [](Elf64_Ehdr&, Elf64_Shdr* sh) { sh[2].sh_size = 13; }},
    };
    const std::string record = recordBytes(kExpected);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixedFileInfo info{};
        EXPECT_EQ(readVersionBlock(
                      put("elf", buildElf<Elf64_Ehdr, Elf64_Shdr>(false, record, c.damage)), info),
                  0u);
    }
}

}  // namespace
}  // namespace hlc::platform
