#include "gamedata/clock.h"

#include <cstdio>
#include <ctime>

namespace kv {

std::string date_text(const Date& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
    return text;
}

std::string iso_date_text(const Date& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::tm local_now() {
    return local_time(std::time(nullptr));
}

Date SystemClock::today() const {
    std::tm tm = local_now();
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

int SystemClock::seconds_since_midnight() const {
    std::tm tm = local_now();
    return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

int SystemClock::utc_offset_minutes() const {
    const std::time_t now = std::time(nullptr);
    const std::tm tm = local_time(now);
    const long long local =
        days_since_epoch({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}) * 86400 +
        tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    const long long seconds = local - static_cast<long long>(now);
    return static_cast<int>((seconds >= 0 ? seconds + 30 : seconds - 30) / 60);
}

long long days_since_epoch(const Date& date) {
    // Howard Hinnant's days_from_civil.
    const long long y = date.year - (date.month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace kv
