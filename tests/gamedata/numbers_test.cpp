#include "gamedata/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv {
namespace {

TEST(Nearest, HalvesGoToTheEvenNeighbour) {
    struct Case {
        double x;
        i32 expected;
    };
    for (Case c : {Case{0.5, 0},
                   {1.5, 2},
                   {2.5, 2},
                   {3.5, 4},
                   {-0.5, 0},
                   {-1.5, -2},
                   {-2.5, -2},
                   {-3.5, -4},
                   {2.4999, 2},
                   {2.5001, 3},
                   {-2.6, -3},
                   {2147483647.4, 2147483647},
                   {-2147483648.5, -2147483648}}) {
        EXPECT_EQ(nearest32(c.x), c.expected) << c.x;
    }
    EXPECT_EQ(nearest16(32767.5 - 1), 32766);
    EXPECT_EQ(nearest16(-32768.5), -32768);
}

TEST(Nearest, OutOfRangeOrNotANumberIsAnOverflow) {
    for (double x :
         {32767.5, 40000.0, -32769.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        try {
            nearest16(x);
            ADD_FAILURE() << x;
        } catch (const RunError& e) {
            EXPECT_EQ(e.code(), err::kOverflow);
        }
    }
    EXPECT_THROW(nearest32(2147483647.5), RunError);
    EXPECT_THROW(nearest32(3e9), RunError);
}

TEST(Floor, RoundsTowardsMinusInfinity) {
    EXPECT_EQ(floor32(2.9), 2);
    EXPECT_EQ(floor32(-0.1), -1);
    EXPECT_EQ(floor32(-2.5), -3);
    EXPECT_EQ(floor32(-3.0), -3);
    EXPECT_EQ(floor16(-32768.9 + 0.9), -32768);
    EXPECT_THROW(floor16(-32768.1), RunError);
    EXPECT_EQ(floor_real(-7.5), -8.0);
}

// The 64-bit working values take what 32 bits cannot, with the same roundings, up to the edge
// of 64 bits: 2^63 itself does not fit, the largest double below it does.
TEST(SixtyFourBits, RoundLikeTheNarrowFieldsAndOverflowOnlyBeyondSixtyFourBits) {
    EXPECT_EQ(nearest64(3e9), 3000000000);
    EXPECT_EQ(nearest64(2147483648.5), 2147483648);  // halves to even
    EXPECT_EQ(nearest64(2147483649.5), 2147483650);
    EXPECT_EQ(nearest64(-4294967296.5), -4294967296);
    EXPECT_EQ(floor64(18000200.855), 18000200);
    EXPECT_EQ(floor64(-3000000000.25), -3000000001);
    EXPECT_EQ(nearest64(-9223372036854775808.0), std::numeric_limits<i64>::min());
    EXPECT_EQ(floor64(9223372036854774784.0), 9223372036854774784);
    for (double x : {9223372036854775808.0, -9223372036854777856.0, 1e19, std::nan(""),
                     -std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(nearest64(x), RunError) << x;
        EXPECT_THROW(floor64(x), RunError) << x;
    }
}

TEST(CheckedIntegers, ReportOverflowAtTheirWidth) {
    EXPECT_EQ(add16(32766, 1), 32767);
    EXPECT_THROW(add16(32767, 1), RunError);
    EXPECT_THROW(sub16(-32768, 1), RunError);
    EXPECT_THROW(mul16(200, 200), RunError);
    EXPECT_EQ(add32(2147483646, 1), 2147483647);
    EXPECT_THROW(add32(2147483647, 1), RunError);
    EXPECT_THROW(mul32(14000, 200000), RunError);
    EXPECT_EQ(mul32(-65536, 32768), std::numeric_limits<i32>::min());
}

TEST(CheckReal, ARealBeyondTheRangeIsAnOverflow) {
    const double largest = std::numeric_limits<double>::max();
    for (double x : {0.0, -1e308, largest, -largest, 5e-324}) EXPECT_EQ(check_real(x), x);
    for (double x : {largest * 2, -largest * 2, std::nan("")}) {
        try {
            check_real(x);
            ADD_FAILURE() << x;
        } catch (const RunError& e) {
            EXPECT_EQ(e.code(), err::kOverflow);
        }
    }
    double balance = -1e308;
    EXPECT_FALSE(guarded([&] { balance = check_real(balance + 2 * balance); }));
    EXPECT_EQ(balance, -1e308);
}

TEST(Divide, ByZeroIsError11) {
    EXPECT_EQ(divide(12000000, 50), 240000);
    try {
        divide(1, 0);
        ADD_FAILURE();
    } catch (const RunError& e) {
        EXPECT_EQ(e.code(), err::kDivisionByZero);
    }
}

TEST(StoredFactors, AreTheNearestFloatsWidened) {
    EXPECT_EQ(kFactor0_2, 0.20000000298023224);
    EXPECT_EQ(kFactor0_1, 0.100000001490116119384765625);
    EXPECT_EQ(kFactor0_35, 0.3499999940395355224609375);
    EXPECT_EQ(kFactor0_8, 0.800000011920928955078125);
    EXPECT_EQ(kFactor0_85, 0.85000002384185791015625);
    EXPECT_EQ(kFactor0_87, 0.87000000476837158203125);
    EXPECT_EQ(kFactor0_002, 0.00200000009499490261077880859375);
    // The game's results depend on them.
    EXPECT_EQ(floor32(100 * kFactor0_35), 34);
    EXPECT_EQ(floor32(1000000000 * kFactor0_1), 100000001);
}

TEST(Guarded, AbandonsTheStatementOnOverflowAndDivisionByZeroOnly) {
    i16 target = 5;
    EXPECT_FALSE(guarded([&] { target = add16(target, 32767); }));
    EXPECT_EQ(target, 5);
    double worth = 7;
    EXPECT_FALSE(guarded([&] { worth = floor_real(divide(worth, 0)); }));
    EXPECT_EQ(worth, 7);
    EXPECT_TRUE(guarded([&] { target = add16(target, 1); }));
    EXPECT_EQ(target, 6);
    EXPECT_THROW(guarded([] { throw RunError(err::kFileNotFound, "missing"); }), RunError);
}

TEST(NumberText, LeadingBlankBareAndItemForms) {
    EXPECT_EQ(num_text(0), " 0");
    EXPECT_EQ(num_text(14400), " 14400");
    EXPECT_EQ(num_text(-5), "-5");
    EXPECT_EQ(bare_text(5), "5");
    EXPECT_EQ(bare_text(-5), "-5");
    EXPECT_EQ(item_text(0), " 0 ");
    EXPECT_EQ(item_text(-12), "-12 ");
    EXPECT_EQ(num_text(std::numeric_limits<i32>::min()), "-2147483648");
}

}  // namespace
}  // namespace kv
