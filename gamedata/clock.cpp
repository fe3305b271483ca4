#include "gamedata/clock.h"

#include <chrono>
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
    // The local time read as if it were UTC, less the time itself.
    const std::time_t now = std::time(nullptr);
    const std::tm tm = local_time(now);
    const std::chrono::sys_days day =
        std::chrono::year_month_day{std::chrono::year(tm.tm_year + 1900),
                                    std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)),
                                    std::chrono::day(static_cast<unsigned>(tm.tm_mday))};
    const long long local = static_cast<long long>(day.time_since_epoch().count()) * 86400 +
                            tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    return static_cast<int>((local - static_cast<long long>(now)) / 60);
}

std::chrono::nanoseconds SystemClock::steady() const {
    return std::chrono::steady_clock::now().time_since_epoch();
}

long long days_since_epoch(const Date& date) {
    const std::chrono::sys_days day = std::chrono::year_month_day{
        std::chrono::year(date.year), std::chrono::month(static_cast<unsigned>(date.month)),
        std::chrono::day(static_cast<unsigned>(date.day))};
    return static_cast<long long>(day.time_since_epoch().count());
}

}  // namespace kv
