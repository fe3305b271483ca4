#include "gamedata/numbers.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(Nearest, HalvesGoToTheEvenNeighbour) {
    struct Case {
        double x;
        i32 expected;
    };
    for (Case c : {Case{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
                   {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {2147483647.4, 2147483647}}) {
        EXPECT_EQ(nearest32(c.x), c.expected) << c.x;
    }
}

TEST(StoredFactors, GiveTheGamesResults) {
    EXPECT_EQ(kFactor0_2, 0.20000000298023224);
    EXPECT_EQ(floor32(100 * kFactor0_35), 34);
    EXPECT_EQ(floor32(1000000000 * kFactor0_1), 100000001);
}

}  // namespace
}  // namespace kv
