#include "platform/datetime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace hlc::platform {

double GetCurrentDateTime() {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<double>(us) / 1e6;
}

bool toLocalDateTime(double seconds, LocalDateTime* out) {
    if (out == nullptr || !(seconds >= 0.0)) return false;
    // Whole microseconds first: 1.23 is stored as 1.2299999..., and a plain
    // floor of the fraction would show it as .22. The clamp comes before the
    // conversion, which would overflow for huge values.
    std::int64_t totalUs = kLatestDateTimeUs;
    if (seconds * 1e6 < static_cast<double>(kLatestDateTimeUs)) {
        totalUs = std::min<std::int64_t>(std::llround(seconds * 1e6), kLatestDateTimeUs);
    }
    const std::int64_t whole = totalUs / 1000000;
    const int micro = static_cast<int>(totalUs % 1000000);

    const std::time_t t = static_cast<std::time_t>(whole);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return false;
    out->year = tm.tm_year + 1900;
    out->month = tm.tm_mon + 1;
    out->day = tm.tm_mday;
    out->hour = tm.tm_hour;
    out->minute = tm.tm_min;
    out->second = tm.tm_sec;
    out->microsecond = micro;
    return true;
}

}  // namespace hlc::platform
