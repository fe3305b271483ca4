#include "gamedata/clock.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(Clock, DatesAreMonthDayYear) {
    EXPECT_EQ(date_text({2026, 3, 7}), "03-07-2026");
    FixedClock clock({1999, 12, 31}, 3661);
    EXPECT_EQ(date_text(clock.today()), "12-31-1999");
    EXPECT_EQ(clock.seconds_since_midnight(), 3661);
}

}  // namespace
}  // namespace kv
