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

}  // namespace kv
