#pragma once
// Date-time values as the program passes them around: seconds since the Unix
// epoch as a double, with sub-second resolution.
#include <cstdint>

namespace hlc::platform {

// Now, in seconds since 1970-01-01 00:00:00 UTC.
double GetCurrentDateTime();

// A date-time value broken into local calendar fields.
struct LocalDateTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;  // 0..999999, truncated, never rounded up into the next second
};

// Last microsecond of year 9999 UTC. Later values are clamped to it, which
// keeps formatted dates short and the conversion free of overflow.
inline constexpr std::int64_t kLatestDateTimeUs = 253402300799999999;

// Breaks `seconds` into local time (the TZ rules of the process), clamped to
// kLatestDateTimeUs. Returns false, leaving `out` untouched, for a negative or NaN value or when
// the system cannot convert it.
bool toLocalDateTime(double seconds, LocalDateTime* out);

}  // namespace hlc::platform
