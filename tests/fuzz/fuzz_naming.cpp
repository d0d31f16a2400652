// The naming grammar: one constant name through the classifier, the raw-text
// source test and the index reader, with the limits binding relies on.
#include "engine/naming.h"
#include "tests/fuzz/fuzz_support.h"

// The run only looks for crashes, except for the classifier's result: its limits are checked only
// for the rules and companion kinds it reports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hlc::engine;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const NameClass nc = classifyName(text);
    HLC_FUZZ_CHECK(nc.name.size() <= kMaxNameLength);
    // The truncation flag must be set exactly when the input is longer than kMaxNameLength; input
    // of that length or shorter must come back unflagged.
    HLC_FUZZ_CHECK(nc.truncated == (text.size() > kMaxNameLength));
    if (nc.has(BindRule::Command)) {
        HLC_FUZZ_CHECK(nc.command.indexInRange ==
                       (nc.command.index >= 0 && nc.command.index <= kMaxElementIndex));
    }
    if (nc.has(BindRule::Output)) {
        HLC_FUZZ_CHECK(nc.output.marker.size() <= kMaxMarkerLength);
        HLC_FUZZ_CHECK(nc.output.index >= -1);
    }
    if (nc.companion.kind == CompanionKind::Enable || nc.companion.kind == CompanionKind::Scale)
        HLC_FUZZ_CHECK(nc.companion.indexInRange ==
                       (nc.companion.index >= 0 && nc.companion.index <= kMaxElementIndex));
    if (nc.has(BindRule::Script) && nc.script.slot >= 0) HLC_FUZZ_CHECK(nc.script.slot <= 9);
    // The position is data[0] modulo size+2, so it can lie one or two past the end: size 3 with
    // data[0] 9 gives 9 % 5 = 4.
    HLC_FUZZ_CHECK(numberAt(text, size > 0 ? data[0] % (size + 2) : 0) >= 0);
    const size_t half = size / 2;
    // The input is split at its middle: 7 bytes give a 3-byte and a 4-byte piece.
    isRawTextSource(text.substr(0, half), text.substr(half));
    textToInt(text);
    textToReal(text);
    return 0;
}
