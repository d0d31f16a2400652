// The INI reader and writer on a file holding the input: reads of a few
// sections and keys, a whole-section read into a small buffer, then a write.
#include "platform/profile.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hlc::platform;
    static const std::string path = hlc::fuzz::scratchDir("ini") + "/fuzz.ini";
    hlc::fuzz::writeFile(path, data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Names taken from the input as well as the ones the program uses.
    std::string section = "SERIAL";
    std::string key = "PORT";
    if (size > 2) {
        section.assign(text.substr(0, std::min<size_t>(size / 2, 8)));
        key.assign(text.substr(size / 2, std::min<size_t>(size - size / 2, 6)));
    }
    char small[16];
    const int n = profileGetString(path, section, key, "def", small, sizeof small);
    HLC_FUZZ_CHECK(n >= 0 && n < static_cast<int>(sizeof small) && small[n] == '\0');
    profileGetString(path, "SERIAL", "PORT", "");
    profileGetInt(path, section, key, -1);
    char sectionText[64];
    const int s = profileGetSection(path, section, sectionText, sizeof sectionText);
    HLC_FUZZ_CHECK(s >= 0 && s < static_cast<int>(sizeof sectionText));
    profileWriteString(path, "SERIAL", "PORT", "COM3");
    return 0;
}
