#include <gtest/gtest.h>

#include "covert_fixture.h"
#include "maintenance/covert_ops.h"
#include "maintenance/covert_raids.h"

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
    const CovertEntry entry{2, 7, 105, 0};
    const i16 instigator = 5;
};

TEST_F(SetUp, SuccessTellsBothVictimsAndTheInstigator) {
    set_up_succeeded(ops, entry, instigator);

    EXPECT_EQ(asc(7), asc_block({"Draconis attempted to attack you!"}));
    EXPECT_EQ(ans(7), ans_block(kBlue, {"Draconis attempted to attack you!"}));
    EXPECT_EQ(asc(2), asc_block({"The Veldt Union attempted to attack you!"}));
    EXPECT_EQ(ans(2), ans_block(kBlue, {"The Veldt Union attempted to attack you!"}));
    const char* report = "Your set-up attempt with Draconis and The Veldt Union was successful!";
    EXPECT_EQ(asc(5), asc_block({report}));
    EXPECT_EQ(ans(5), ans_block(kBrightRed, {report}));
    EXPECT_FALSE(temp.has("TNEWS.ASC"));
    EXPECT_FALSE(temp.has("TNEWS.ANS"));
    // The success advances the indicator once more after the roll.
    EXPECT_EQ(progress.counter(), 2);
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

    set_up_succeeded(ops, entry, instigator);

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
    const CovertEntry self{3, 3, 103, 0};

    set_up_succeeded(ops, self, 3);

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
    player(5).agents = 0;
    const auto before = night.players.encode();

    set_up_failed(ops, entry, instigator);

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
    EXPECT_EQ(progress.counter(), 1);
}

TEST_F(SetUp, MessagesGoOutSecondVictimFirstThenFirstVictimThenInstigator) {
    expect_writing_order({"7.ASC", "7.ANS", "2.ASC", "2.ANS", "5.ASC", "5.ANS"},
                         [&] { set_up_succeeded(ops, entry, instigator); });
    expect_writing_order(
        {"7.ASC", "7.ANS", "2.ASC", "2.ANS", "5.ASC", "5.ANS", "TNEWS.ASC", "TNEWS.ANS"},
        [&] { set_up_failed(ops, entry, instigator); });
}

TEST_F(SetUp, SlotsOutsideTheTableAreNoSetUp) {
    for (auto [first, second, by] : {std::tuple{2, 7, 21}, {0, 7, 5}, {2, 21, 5}, {2, 7, -95}}) {
        set_up(ops, CovertEntry{static_cast<i16>(first), static_cast<i16>(second), 0, 0},
               static_cast<i16>(by));
    }
    EXPECT_EQ(random.used(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
    EXPECT_EQ(progress.counter(), 1);
}

TEST_F(SetUp, ARollAboveTheThresholdSetsThemUp) {
    random.push(kWin);
    player(2).soldiers = 100;
    player(5).agents = 3;

    set_up(ops, entry, instigator);

    EXPECT_EQ(random.used(), 1u);
    EXPECT_EQ(player(2).soldiers, 75);
    EXPECT_EQ(player(5).agents, 3);
    EXPECT_EQ(progress.counter(), 3);  // the roll's step and the success's
    EXPECT_FALSE(temp.has("TNEWS.ASC"));
}

TEST_F(SetUp, AFailedRollCostsTheInstigatorNoAgent) {
    random.push(kLose);
    player(2).soldiers = 100;
    player(5).agents = 0;

    set_up(ops, entry, instigator);

    EXPECT_EQ(player(2).soldiers, 100);
    EXPECT_EQ(player(5).agents, 0);
    EXPECT_EQ(news_asc(),
              asc_block({"Shadow League tried to set up Draconis with The Veldt Union."}));
}

}  // namespace
}  // namespace kv::test
