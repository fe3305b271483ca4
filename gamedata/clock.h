// The date and the time of day, as the programs see them.
#pragma once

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
};

// A clock stopped at one moment, for tests.
class FixedClock final : public Clock {
  public:
    FixedClock(Date date, int seconds, int utc_offset_minutes = 0)
        : date_(date), seconds_(seconds), offset_(utc_offset_minutes) {}
    Date today() const override { return date_; }
    int seconds_since_midnight() const override { return seconds_; }
    int utc_offset_minutes() const override { return offset_; }

  private:
    Date date_;
    int seconds_;
    int offset_;
};

}  // namespace kv
