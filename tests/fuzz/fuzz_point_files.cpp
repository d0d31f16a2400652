// The point-list and grid readers over any text: never read or write out of
// bounds, never allocate more rows than the text has lines, never count a
// point or row that has no line end after it.
#include <algorithm>

#include "common/point_files.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const size_t lineEnds = static_cast<size_t>(std::count(text, text + size, '\n'));
    const double lower = size > 0 ? data[0] % 3 * 100.0 : 0;
    const double upper = size > 1 ? data[1] % 3 * 400.0 : 0;

    std::vector<double> x, y;
    int count = -1;
    const int r = hlc::common::readPointList(text, size, x, y, &count, lower, upper);
    HLC_FUZZ_CHECK(r == 1 || r == -1);
    HLC_FUZZ_CHECK(count >= 0 && static_cast<size_t>(count) <= lineEnds);
    HLC_FUZZ_CHECK(x.size() == y.size());
    HLC_FUZZ_CHECK(r == 1 ? x.size() <= lineEnds + 2 && x.size() >= static_cast<size_t>(count) + 2
                          : x.empty());

    for (int mode = 0; mode <= 1; ++mode) {
        const int columns = size > 2 ? data[2] % 5 : 2;
        std::vector<std::vector<float>> grid;
        int rows = -1;
        const int g = hlc::common::readGrid(text, size, grid, columns, &rows, lower, upper, mode);
        HLC_FUZZ_CHECK(g == 1 || g == -1);
        HLC_FUZZ_CHECK(rows >= 0 && static_cast<size_t>(rows) <= lineEnds);
        HLC_FUZZ_CHECK(g == 1 ? grid.size() == static_cast<size_t>(columns) : grid.empty());
        for (const auto& c : grid) HLC_FUZZ_CHECK(c.size() <= lineEnds + 2);
    }
    return 0;
}
