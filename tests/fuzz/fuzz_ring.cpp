// The receive ring driven by the input as a sequence of writes and reads,
// checked against a queue of the lines it accepted: a read gives the oldest
// line whole, says how long it is when the destination is too small, and
// empties the ring only on a fault.
#include <cctype>
#include <deque>

#include "link/cyclic_buf.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CyclicBuffer ring;
    hlc::link::initRing(&ring, 0);
    std::deque<std::string> model;
    size_t i = 0;
    auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
    while (i < size) {
        const uint8_t op = next();
        if (op & 1) {
            // A write of up to 300 bytes; only the low 8 bits of the length count.
            const int length = ((op >> 1) & 1) ? 256 + next() % 45 : next();
            std::string text;
            for (int k = 0; k < length && i < size; ++k) text += static_cast<char>(next());
            const int wrote = CYCLIC_Write(&ring, text.data(), static_cast<int>(text.size()));
            if (wrote >= 0) model.push_back(text.substr(0, text.size() & 0xFF));
        } else {
            const int room = (op >> 1) == 127 ? 0 : hlc::link::kReplyLineBufferSize - (op >> 1);
            std::vector<char> dest(static_cast<size_t>(room) + 1, '\x7f');
            const int got = CYCLIC_Read(&ring, room ? dest.data() : nullptr, room);
            if (got > 0) {
                HLC_FUZZ_CHECK(!model.empty());
                HLC_FUZZ_CHECK(std::string(dest.data(), static_cast<size_t>(got)) == model.front());
                HLC_FUZZ_CHECK(dest[static_cast<size_t>(got)] == '\0');
                model.pop_front();
            } else if (got < 0) {
                HLC_FUZZ_CHECK(!model.empty() && static_cast<size_t>(-got) == model.front().size());
            } else if (!model.empty()) {
                // Nothing delivered although lines were waiting: only a fault
                // may do that, and a fault drops everything unread.
                const std::string& f = model.front();
                const bool good = !f.empty() && std::isalpha(static_cast<unsigned char>(f[0])) &&
                                  static_cast<int>(f.size()) < room;
                HLC_FUZZ_CHECK(!good);
                model.clear();
                HLC_FUZZ_CHECK(CYCLIC_Read(&ring, dest.data(), room) == 0);
            }
        }
    }
    return 0;
}
