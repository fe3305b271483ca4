// The date and the time of day, as the programs see them.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace kv {

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
};

// "mm-dd-yyyy", as the game's files write dates.
std::string date_text(const Date& date);
// "yyyy-mm-dd", as the score history writes them.
std::string iso_date_text(const Date& date);

class Clock {
  public:
    virtual ~Clock() = default;
    virtual Date today() const = 0;
    virtual int seconds_since_midnight() const = 0;
    // How far the local time is ahead of UTC, in minutes (behind: negative).
    virtual int utc_offset_minutes() const = 0;
    // A reading of a clock that only goes forward, whatever is done to the time of day: the
    // time between two readings is how long a run took.
    virtual std::chrono::nanoseconds steady() const = 0;
};

// The machine's local time at `t` (clock_posix.cpp, clock_windows.cpp), and now.
std::tm local_time(std::time_t t);
std::tm local_now();

// Local time of the machine.
class SystemClock final : public Clock {
  public:
    Date today() const override;
    int seconds_since_midnight() const override;
    int utc_offset_minutes() const override;
    std::chrono::nanoseconds steady() const override;
};

// The days from 1970-01-01 to the date (proleptic Gregorian), negative before it.
long long days_since_epoch(const Date& date);

// A clock stopped at one moment, for tests (at UTC). Its steady reading stands still too, unless
// given a step: then each reading is `steady_step` later than the one before, so that a run
// that reads it at its start and at its end took exactly that long.
class FixedClock final : public Clock {
  public:
    FixedClock(Date date, int seconds, int utc_offset_minutes = 0,
               std::chrono::nanoseconds steady_step = {})
        : date_(date), seconds_(seconds), offset_(utc_offset_minutes), step_(steady_step) {}
    Date today() const override { return date_; }
    int seconds_since_midnight() const override { return seconds_; }
    int utc_offset_minutes() const override { return offset_; }
    std::chrono::nanoseconds steady() const override {
        const std::chrono::nanoseconds now = steady_;
        steady_ += step_;
        return now;
    }

  private:
    Date date_;
    int seconds_;
    int offset_;
    std::chrono::nanoseconds step_;
    mutable std::chrono::nanoseconds steady_{};
};

}  // namespace kv
