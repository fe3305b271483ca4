#include "gamedata/random.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace kv {
namespace {

TEST(Random, GameRandomIsFixedAtStartAndAfterASeed) {
    GameRandom a, b;
    for (int i = 0; i < 1000; ++i) {
        double x = a.next();
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        ASSERT_EQ(x, b.next());
    }
    a.seed(3600);
    b.seed(3600);
    GameRandom c;
    c.seed(3601);
    int differ = 0;
    for (int i = 0; i < 100; ++i) {
        double x = a.next();
        EXPECT_EQ(x, b.next());
        differ += x != c.next();
    }
    EXPECT_GT(differ, 90);
}

// The sequence from the fixed start state and after a seed, pinned bit for bit: the covert
// operations of every night and the lotto pool of every save depend on it, so it must be the
// same on every platform and in every build.
TEST(Random, GameRandomSequenceIsPinned) {
    GameRandom fixed;
    EXPECT_EQ(fixed.next(), 0x1.5ce74f1259635p-1);
    EXPECT_EQ(fixed.next(), 0x1.718d8dc4b4978p-3);
    EXPECT_EQ(fixed.next(), 0x1.9b26dff478773p-1);
    GameRandom seeded;
    seeded.next();
    seeded.seed(3600);
    EXPECT_EQ(seeded.next(), 0x1.48b6951cc5374p-2);
    EXPECT_EQ(seeded.next(), 0x1.a413529fa7b52p-1);
    EXPECT_EQ(GameRandom().draw(999, 1), 681);  // INT(0.68145... * 999) + 1
}

TEST(Random, DrawsAndScriptedValues) {
    ScriptedRandom r({0.0, 0.999999, 0.5});
    EXPECT_EQ(r.draw(20, 1), 1);
    EXPECT_EQ(r.draw(20, 1), 20);
    EXPECT_EQ(r.draw(7, 1), 4);
    EXPECT_THROW(r.next(), std::logic_error);
    r.seed(42);
    EXPECT_EQ(r.seeds(), std::vector<std::uint32_t>{42});
}

}  // namespace
}  // namespace kv
