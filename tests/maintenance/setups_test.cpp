#include <gtest/gtest.h>

#include "covert_fixture.h"
#include "maintenance/covert_ops.h"

namespace kv::test {
namespace {

constexpr const char* kBlue = "\x1b[0;34m";
constexpr const char* kBrightRed = "\x1b[1;31m";

// Queue entry 2, 7, 105: slot 5 tries to set up slot 2 with slot 7.
class SetUp : public CovertFixture {
  protected:
    SetUp() {
        player(2).empire_name = "Draconis";
        player(7).empire_name = "The Veldt Union";
        player(5).empire_name = "Shadow League";
    }
    void attempt(double roll) {
        random.push(roll);
        set_up(ops, setup, instigator);
    }
    const CovertEntry setup{2, 7, 105, 0};
    const i16 instigator = 5;
};

TEST_F(SetUp, SuccessTellsBothVictimsAndTheInstigator) {
    attempt(kWin);

    EXPECT_EQ(random.used(), 1u);
    EXPECT_EQ(asc(7), asc_block({"Draconis attempted to attack you!"}));
    EXPECT_EQ(ans(7), ans_block(kBlue, {"Draconis attempted to attack you!"}));
    EXPECT_EQ(asc(2), asc_block({"The Veldt Union attempted to attack you!"}));
    EXPECT_EQ(ans(2), ans_block(kBlue, {"The Veldt Union attempted to attack you!"}));
    const char* report = "Your set-up attempt with Draconis and The Veldt Union was successful!";
    EXPECT_EQ(asc(5), asc_block({report}));
    EXPECT_EQ(ans(5), ans_block(kBrightRed, {report}));
    EXPECT_FALSE(temp.has("TNEWS.ASC"));
    EXPECT_FALSE(temp.has("TNEWS.ANS"));
    // The roll's step of the indicator, and one more for the success.
    EXPECT_EQ(progress.counter(), 3);
}

TEST_F(SetUp, SuccessTakesAQuarterOfEachVictimsForcesRoundedDown) {
    player(2).soldiers = 10;
    player(2).fighters = 3;
    player(2).heavy_cruisers = 4;
    player(2).defense_platforms = 0;
    player(7).soldiers = 1000001;
    player(7).fighters = 1;
    player(7).heavy_cruisers = 2;
    player(7).defense_platforms = 2147483647;
    player(5).soldiers = 100;
    player(5).agents = 4;

    attempt(kWin);

    EXPECT_EQ(player(2).soldiers, 8);
    EXPECT_EQ(player(2).fighters, 3);
    EXPECT_EQ(player(2).heavy_cruisers, 3);
    EXPECT_EQ(player(2).defense_platforms, 0);
    EXPECT_EQ(player(7).soldiers, 750001);
    EXPECT_EQ(player(7).fighters, 1);
    EXPECT_EQ(player(7).heavy_cruisers, 2);
    EXPECT_EQ(player(7).defense_platforms, 1610612736);
    EXPECT_EQ(player(5).soldiers, 100);
    EXPECT_EQ(player(5).agents, 4);
}

TEST_F(SetUp, AnInstigatorSettingUpItselfWithItselfLosesAQuarterTwiceAndHearsAllThree) {
    player(3).empire_name = "Lone Star";
    player(3).soldiers = 16;
    player(3).fighters = 4;
    random.push(kWin);

    set_up(ops, entry(3, 3, 103, 0), 3);

    EXPECT_EQ(player(3).soldiers, 9);  // 16 -> 12 -> 9
    EXPECT_EQ(player(3).fighters, 3);  // 4 -> 3 -> 3
    const char* notice = "Lone Star attempted to attack you!";
    const char* report = "Your set-up attempt with Lone Star and Lone Star was successful!";
    EXPECT_EQ(asc(3), asc_block({notice}) + asc_block({notice}) + asc_block({report}));
    EXPECT_EQ(ans(3), ans_block(kBlue, {notice}) + ans_block(kBlue, {notice}) +
                          ans_block(kBrightRed, {report}));
}

TEST_F(SetUp, FailureTellsTheVictimsWhoTriedAndMakesTheNewsButChangesNothing) {
    player(2).soldiers = 10;
    player(7).fighters = 10;
    player(5).agents = 0;  // a failed set-up costs the instigator no agent
    const auto before = night.players.encode();

    attempt(kLose);

    EXPECT_EQ(night.players.encode(), before);
    EXPECT_EQ(asc(7), asc_block({"Shadow League tried to set you up with Draconis!"}));
    EXPECT_EQ(ans(7), ans_block(kBlue, {"Shadow League tried to set you up with Draconis!"}));
    EXPECT_EQ(asc(2), asc_block({"Shadow League tried to set you up with The Veldt Union!"}));
    EXPECT_EQ(ans(2),
              ans_block(kBlue, {"Shadow League tried to set you up with The Veldt Union!"}));
    const char* report = "Your set-up attempt with Draconis and The Veldt Union failed!";
    EXPECT_EQ(asc(5), asc_block({report}));
    EXPECT_EQ(ans(5), ans_block(kBrightRed, {report}));
    const char* news = "Shadow League tried to set up Draconis with The Veldt Union.";
    EXPECT_EQ(news_asc(), asc_block({news}));
    EXPECT_EQ(news_ans(), ans_block(kBrightRed, {news}));
    EXPECT_EQ(progress.counter(), 2);  // the roll's step only
}

TEST_F(SetUp, MessagesGoOutSecondVictimFirstThenFirstVictimThenInstigator) {
    expect_writing_order({"7.ASC", "7.ANS", "2.ASC", "2.ANS", "5.ASC", "5.ANS"},
                         [&] { attempt(kWin); });
    expect_writing_order(
        {"7.ASC", "7.ANS", "2.ASC", "2.ANS", "5.ASC", "5.ANS", "TNEWS.ASC", "TNEWS.ANS"},
        [&] { attempt(kLose); });
}

}  // namespace
}  // namespace kv::test
