/*
 * Reads the leading bytes of a named ELF section from a file into a FixedFileInfo and returns that
 * section's full size, or 0 with info zeroed. readVersionBlock checks the ELF magic and byte
 * order, then picks the 32- or 64-bit header layout for findSection, which walks the section
 * header table and matches each name against the section-name string table. Every read goes
 * through ElfFile, whose bounds check against the file size rejects offsets taken from a truncated
 * file, and Swapper turns each field into the host's byte order.
 */
#include "platform/version_block.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <string_view>

namespace hlc::platform {

namespace {

// Reads exactly `len` bytes at `offset`, or fails. Every offset and length
// taken from the file goes through here, checked against the file size, so a
// truncated or hostile file can never make us read outside it.
class ElfFile {
public:
    explicit ElfFile(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        // A file that cannot be opened or stat'ed, or is not regular, keeps size_ at 0, so ok() is
        // false.
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
            size_ = static_cast<std::uint64_t>(st.st_size);
    }
    ~ElfFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ElfFile(const ElfFile&) = delete;
    ElfFile& operator=(const ElfFile&) = delete;

    bool ok() const { return fd_ >= 0 && size_ > 0; }
    bool fits(std::uint64_t offset, std::uint64_t len) const {
        // Written as len <= size_ - offset so that a huge offset plus len cannot wrap around.
        return offset <= size_ && len <= size_ - offset;
    }
    bool read(std::uint64_t offset, void* out, std::size_t len) const {
        if (!fits(offset, len)) return false;
        auto* p = static_cast<char*>(out);
        while (len > 0) {
            ssize_t n = ::pread(fd_, p, len, static_cast<off_t>(offset));
            // A read of 0 bytes ends the loop as failure rather than retrying forever.
            if (n <= 0) return false;
            p += n;
            len -= static_cast<std::size_t>(n);
            offset += static_cast<std::uint64_t>(n);
        }
        return true;
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Fields of the file's byte order, turned into ours.
struct Swapper {
    bool swap;
    // The overload follows the field's width, so 32-bit ELF fields are swapped as 32-bit values
    // before being widened.
    std::uint16_t operator()(std::uint16_t v) const { return swap ? __builtin_bswap16(v) : v; }
    std::uint32_t operator()(std::uint32_t v) const { return swap ? __builtin_bswap32(v) : v; }
    std::uint64_t operator()(std::uint64_t v) const { return swap ? __builtin_bswap64(v) : v; }
};

template <typename Ehdr, typename Shdr>
std::size_t findSection(const ElfFile& f, Swapper sw, FixedFileInfo& info) {
    Ehdr eh;
    if (!f.read(0, &eh, sizeof eh)) return 0;
    const std::uint64_t shoff = sw(eh.e_shoff);
    const std::uint16_t shentsize = sw(eh.e_shentsize);
    std::uint64_t shnum = sw(eh.e_shnum);
    std::uint32_t shstrndx = sw(eh.e_shstrndx);
    // A header stride smaller than the struct would make consecutive reads overlap, so such files
    // are rejected.
    if (shoff == 0 || shentsize < sizeof(Shdr)) return 0;

    auto sectionHeader = [&](std::uint64_t index, Shdr& sh) {
        // Rejects any index whose offset shoff + index * shentsize would overflow 64 bits.
        if (index > (UINT64_MAX - shoff) / shentsize) return false;
        return f.read(shoff + index * shentsize, &sh, sizeof sh);
    };

    // Large counts live in the first section header.
    Shdr first;
    if (!sectionHeader(0, first)) return 0;
    // ELF extended numbering: a count of 0 or a string table index of SHN_XINDEX means the real
    // value sits in section 0's sh_size or sh_link.
    if (shnum == 0) shnum = sw(first.sh_size);
    if (shstrndx == SHN_XINDEX) shstrndx = sw(first.sh_link);
    if (shnum == 0 || shstrndx >= shnum) return 0;
    // The whole table must lie in the file.
    if (shnum > UINT64_MAX / shentsize || !f.fits(shoff, shnum * shentsize)) return 0;

    Shdr strtab;
    if (!sectionHeader(shstrndx, strtab)) return 0;
    const std::uint64_t strOff = sw(strtab.sh_offset);
    const std::uint64_t strSize = sw(strtab.sh_size);
    if (sw(strtab.sh_type) == SHT_NOBITS || !f.fits(strOff, strSize)) return 0;

    const std::string_view wanted = kVersionSection;
    char name[32];
    static_assert(sizeof name > std::char_traits<char>::length(kVersionSection));
    // Section 0 is the null entry, so the search starts at 1.
    for (std::uint64_t i = 1; i < shnum; ++i) {
        Shdr sh;
        if (!sectionHeader(i, sh)) return 0;
        const std::uint64_t nameOff = sw(sh.sh_name);
        // The name plus its terminator must lie inside the string table.
        if (nameOff >= strSize || strSize - nameOff < wanted.size() + 1) continue;
        if (!f.read(strOff + nameOff, name, wanted.size() + 1)) return 0;
        // The byte after the name must be the terminator, so a longer name that merely starts with
        // the wanted one is skipped.
        if (std::string_view(name, wanted.size()) != wanted || name[wanted.size()] != '\0')
            continue;

        const std::uint64_t off = sw(sh.sh_offset);
        const std::uint64_t size = sw(sh.sh_size);
        if (sw(sh.sh_type) == SHT_NOBITS || size == 0 || !f.fits(off, size)) return 0;
        const std::size_t n = size < sizeof info ? static_cast<std::size_t>(size) : sizeof info;
        if (!f.read(off, &info, n)) return 0;
        // The whole section size is returned even when only sizeof info bytes were copied.
        return static_cast<std::size_t>(size);
    }
    return 0;
}

}  // namespace

std::size_t readVersionBlock(const std::string& path, FixedFileInfo& info) {
    std::memset(&info, 0, sizeof info);
    ElfFile f(path);
    if (!f.ok()) return 0;
    unsigned char ident[EI_NIDENT];
    if (!f.read(0, ident, sizeof ident)) return 0;
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return 0;

    const bool little = std::endian::native == std::endian::little;
    Swapper sw{};
    if (ident[EI_DATA] == ELFDATA2LSB)
        sw.swap = !little;
    else if (ident[EI_DATA] == ELFDATA2MSB)
        sw.swap = little;
    else
        return 0;

    std::size_t size = 0;
    if (ident[EI_CLASS] == ELFCLASS64)
        size = findSection<Elf64_Ehdr, Elf64_Shdr>(f, sw, info);
    else if (ident[EI_CLASS] == ELFCLASS32)
        size = findSection<Elf32_Ehdr, Elf32_Shdr>(f, sw, info);
    // A failed read may already have written part of info, so it is cleared again.
    if (size == 0) std::memset(&info, 0, sizeof info);
    return size;
}

}  // namespace hlc::platform
