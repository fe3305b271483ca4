#include <gtest/gtest.h>

#include <string>

#include "covert_fixture.h"
#include "maintenance/covert_ops.h"

namespace kv::test {
namespace {

constexpr const char* kBrightRed = "\x1b[1;31m";
constexpr const char* kBrightYellow = "\x1b[1;33m";

// Event draws INT(r * 3) + 1.
constexpr double kAirliner = 0.0;
constexpr double kReactor = 0.4;
constexpr double kCityBlock = 0.99;

// Slot 4's terrorists strike slot 9.
class Terror : public CovertFixture {
  protected:
    Terror() {
        player(4).empire_name = "Nightfall";
        player(9).empire_name = "Amber Worlds   ";
    }
    void strike() { terror_strike(ops, 9, 4); }
};

TEST_F(Terror, AnAirlinerThrowsTheTargetIntoCoupWhateverItsInsurgency) {
    for (i16 insurgency : {i16{0}, i16{8}, i16{12}}) {
        forget_files();
        random.push(kAirliner);
        player(9).insurgency = insurgency;
        player(9).population = 500;
        player(9).credits = 500;

        strike();

        EXPECT_EQ(player(9).insurgency, 8) << insurgency;
        EXPECT_EQ(player(9).population, 500);
        EXPECT_EQ(player(9).credits, 500);
        const char* target =
            "Terrorists blew up an airliner, causing insurgencies to reach UNDER COUP!";
        EXPECT_EQ(asc(9), asc_block({target}));
        EXPECT_EQ(ans(9), ans_block(kBrightRed, {target}));
        const char* report = "Your terrorists blew up an airliner in Amber Worlds's empire!";
        const char* outcry = "Public outcry raised their insurgencies to UNDER COUP!";
        EXPECT_EQ(asc(4), asc_block({report, outcry}));
        EXPECT_EQ(ans(4), ans_block(kBrightYellow, {report, outcry}));
    }
    EXPECT_FALSE(temp.has("TNEWS.ASC"));
    EXPECT_EQ(player(4).insurgency, 0);
}

TEST_F(Terror, TheEventIsDrawnInThirds) {
    struct Case {
        double r;
        i32 population_left;  // only the reactor kills
        i32 credits_left;     // only the city block costs credits
        std::size_t draws;    // the city block also draws its damage fraction
    };
    for (Case c : {Case{0.0, 100, 100, 1},
                   {0.3333, 100, 100, 1},
                   {0.3334, 90, 100, 1},
                   {0.6666, 90, 100, 1},
                   {0.6667, 100, 66, 2},
                   {0.9999, 100, 66, 2}}) {
        random = ScriptedRandom({c.r, 0.0});
        player(9).population = 100;
        player(9).credits = 100;

        strike();

        EXPECT_EQ(player(9).population, c.population_left) << c.r;
        EXPECT_EQ(player(9).credits, c.credits_left) << c.r;
        EXPECT_EQ(random.used(), c.draws) << c.r;
    }
}

TEST_F(Terror, TheReactorKillsTenMillionOnlyAboveTwentyMillion) {
    const char* press = "Press coverage caused insurgencies to rise to UNDER COUP!";
    const char* report =
        "Your terrorists blew up a nuclear reactor in Amber Worlds's empire killing 10 million "
        "people!";
    const char* raised = "Press coverage raised their insurgencies to UNDER COUP!";
    struct Case {
        i32 population;
        i32 left;
        const char* target;
    };
    for (Case c :
         {Case{21, 11, "Terrorists sabotaged a nuclear reactor killing 10 million people!"},
          {20, 20, "Terrorists sabotaged a nuclear reactor fortunately killing nobody!"},
          {0, 0, "Terrorists sabotaged a nuclear reactor fortunately killing nobody!"}}) {
        forget_files();
        random.push(kReactor);
        player(9).population = c.population;

        strike();

        EXPECT_EQ(player(9).population, c.left) << c.population;
        EXPECT_EQ(player(9).insurgency, 8);
        EXPECT_EQ(asc(9), asc_block({c.target, press}));
        EXPECT_EQ(ans(9), ans_block(kBrightRed, {c.target, press}));
        // The attacker hears of ten million dead either way.
        EXPECT_EQ(asc(4), asc_block({report, raised}));
        EXPECT_EQ(ans(4), ans_block(kBrightYellow, {report, raised}));
    }
}

TEST_F(Terror, ACityBlockCostsTheStoredThirtyFivePercentPlusTheDamageFraction) {
    struct Case {
        double r;  // the damage fraction draws INT(r * 100 / 5) / 100
        i32 credits;
        i32 damage;
    };
    // 1001 x (0.3499999940 + 0.07) = 420.42; 1000 x 0.4199999940 lies just below 420.
    for (Case c : {Case{0.36, 1001, 420},
                   {0.36, 1000, 419},
                   {0.0, 100, 34},
                   {0.9999, 100, 53},
                   {0.5, 0, 0},
                   {0.5, 2147483647, 966367628}}) {
        forget_files();
        random.push(kCityBlock);
        random.push(c.r);
        player(9).credits = c.credits;
        player(4).credits = 5;

        strike();

        EXPECT_EQ(random.used(), 2u);
        EXPECT_EQ(player(9).credits, c.credits - c.damage) << c.credits << " " << c.r;
        EXPECT_EQ(player(4).credits, 5);  // nobody receives it
        EXPECT_EQ(player(9).insurgency, 8);
        const std::string amount = num_text(c.damage);
        const char* seized =
            "Terrorists siezed a whole city block, causing insurgencies to reach UNDER COUP!";
        const std::string damages = "They also caused" + amount + " credits worth of damages!";
        EXPECT_EQ(asc(9), asc_block({seized, damages}));
        EXPECT_EQ(ans(9), ans_block(kBrightRed, {seized, damages}));
        const char* sized =
            "Your terrorists sized a whole city block, causing Amber Worlds's insurgencies to "
            "reach UNDER COUP!";
        const std::string caused = "They also caused" + amount + " worth of damages!";
        EXPECT_EQ(asc(4), asc_block({sized, caused}));
        EXPECT_EQ(ans(4), ans_block(kBrightYellow, {sized, caused}));
        random = ScriptedRandom();
    }
    // Drawing the damage fraction takes no step of the indicator.
    EXPECT_EQ(progress.counter(), 1);
}

TEST_F(Terror, TheTargetHearsFirst) {
    random = ScriptedRandom({kAirliner, kAirliner, kAirliner, kAirliner});
    expect_writing_order({"9.ASC", "9.ANS", "4.ASC", "4.ANS"}, [&] { strike(); });
}

}  // namespace
}  // namespace kv::test
