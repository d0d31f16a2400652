#pragma once
// The layout of a "D" status reply, which the measurement log and the strip
// chart both cut into fields: the letter, then five characters per field,
// each followed by a comma ("D00012,00345,...").
//
// Threading rule: pure functions, safe from any thread.
#include <string_view>

namespace hlc::common {

inline constexpr int kStatusFieldWidth = 5;
inline constexpr int kStatusFieldStride = 6;

// The characters of field `column` as far as the line goes; empty when the
// line ends before the field (or for a null line or a negative column).
std::string_view statusField(const char* line, int length, int column);
// The field read as an unsigned decimal number: blanks, an optional "+",
// then digits up to the first other character; 0 when there are none.
double statusFieldValue(const char* line, int length, int column);

}  // namespace hlc::common
