/*
 * Cuts a status reply into fixed-width fields by position alone, then reads one field as a
 * non-negative decimal number.
 */
#include "common/status_line.h"

namespace hlc::common {

std::string_view statusField(const char* line, int length, int column) {
    if (!line || column < 0) return {};
    // Column 2 begins at 1 + 6 * 2 = 13, after the letter; long long keeps a large column from
    // overflowing.
    const long long begin = 1LL + static_cast<long long>(kStatusFieldStride) * column;
    if (begin >= length) return {};
    const long long end = begin + kStatusFieldWidth < length ? begin + kStatusFieldWidth : length;
    return {line + begin, static_cast<std::size_t>(end - begin)};
}

double statusFieldValue(const char* line, int length, int column) {
    const std::string_view f = statusField(line, length, column);
    std::size_t i = 0;
    while (i < f.size() && f[i] == ' ') ++i;
    if (i < f.size() && f[i] == '+') ++i;
    double value = 0;
    // A "-" or other character ends the digits, so "-0012" reads 0.
    for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) value = value * 10 + (f[i] - '0');
    return value;
}

}  // namespace hlc::common
