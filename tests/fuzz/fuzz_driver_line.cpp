// The automation driver's line parser: a command line split into words, and
// each word read as a number, a whole number and a key; what is quoted must
// split back to the same word.
#include "platform/headless/protocol.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hlc::ui;
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    std::string error;
    if (!splitWords(line, words, error)) return 0;
    for (const std::string& w : words) {
        int i = 0;
        double d = 0.0;
        int key = 0;
        parseInt(w, i);
        if (parseDouble(w, d)) HLC_FUZZ_CHECK(d == d);
        parseKeyWord(w, key);
        std::vector<std::string> back;
        std::string again;
        HLC_FUZZ_CHECK(splitWords(quoteWord(w), back, again));
        HLC_FUZZ_CHECK(back.size() == 1 && back[0] == w);
    }
    return 0;
}
