#include <gtest/gtest.h>

#include <string>

#include "covert_fixture.h"
#include "maintenance/covert_ops.h"

namespace kv::test {
namespace {

constexpr const char* kBrightGreen = "\x1b[1;32m";
constexpr const char* kBrightRed = "\x1b[1;31m";
constexpr const char* kBrightYellow = "\x1b[1;33m";

// Slot 1 bombs slot 2.
class Bombing : public CovertFixture {
  protected:
    Bombing() {
        player(1).empire_name = "Red Hand  ";
        player(2).empire_name = "Orion Pact";
    }
    static CovertEntry entry_for(i16 target_kind) {
        return CovertEntry{1, 2, static_cast<i16>(target_kind + 10), 0};
    }
    // Queue entry 1, 2, 10 + kind with the success roll drawn from `roll`.
    void bomb(i16 target_kind, double roll) {
        random.push(roll);
        bomb_target(ops, entry_for(target_kind), target_kind);
    }
};

// The military headquarters lose 85 % of the generals, the intelligence headquarters 87 % of
// the agents, rounded down: 10 x 0.85 = 8.5; the stored factors lie just above the decimals,
// so a hundred million generals lose two more than the decimal share.
TEST_F(Bombing, HeadquartersLoseTheStoredShareRoundedDown) {
    struct Case {
        i16 kind;
        i32 PlayerRecord::*staff;
        i32 before;
        i32 killed;
        const char* target;
        const char* report;
        const char* killed_line;
    };
    const char* military =
        "Your attempt to bomb Orion Pact's military headquarters was successful!";
    const char* intelligence =
        "Your attempt to bomb Orion Pact's intelligence headquarters was successful!";
    const Case cases[] = {
        {1, &PlayerRecord::generals, 10, 8,
         "Your military headquarters exploded killing 8 generals!", military,
         "You killed 8 generals in the explosion!!"},
        {1, &PlayerRecord::generals, 1, 0,
         "Your military headquarters exploded killing 0 generals!", military,
         "You killed 0 generals in the explosion!!"},
        {1, &PlayerRecord::generals, 0, 0,
         "Your military headquarters exploded killing 0 generals!", military,
         "You killed 0 generals in the explosion!!"},
        {1, &PlayerRecord::generals, 100000000, 85000002,
         "Your military headquarters exploded killing 85000002 generals!", military,
         "You killed 85000002 generals in the explosion!!"},
        {3, &PlayerRecord::agents, 100, 87,
         "Your intelligence headquarters exploded killing 87 agents!", intelligence,
         "You killed 87 agents in the explosion!!"},
        {3, &PlayerRecord::agents, 1000000000, 870000004,
         "Your intelligence headquarters exploded killing 870000004 agents!", intelligence,
         "You killed 870000004 agents in the explosion!!"},
        {3, &PlayerRecord::agents, -5, -5,
         "Your intelligence headquarters exploded killing-5 agents!", intelligence,
         "You killed-5 agents in the explosion!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        forget_files();
        player(2).*c.staff = c.before;
        player(1).agents = 7;

        bomb(c.kind, kWin);

        EXPECT_EQ(player(2).*c.staff, c.before - c.killed);
        EXPECT_EQ(ops.amount, c.killed);
        EXPECT_EQ(player(1).agents, 7);
        EXPECT_FALSE(temp.has("TNEWS.ASC"));
        EXPECT_EQ(asc(2), asc_block({c.target}));
        EXPECT_EQ(ans(2), ans_block(kBrightGreen, {c.target}));
        EXPECT_EQ(asc(1), asc_block({c.report, c.killed_line}));
        EXPECT_EQ(ans(1), ans_block(kBrightYellow, {c.report, c.killed_line}));
    }
}

TEST_F(Bombing, LogisticsCenterGoesDown) {
    bomb(2, kWin);

    EXPECT_EQ(player(2).logistics_center_down, 1);
    EXPECT_EQ(player(2).comms_center_down, 0);
    const char* first = "Your logistics center was bombed!";
    const char* second = "(Preventing you from distributing materials for one turn)";
    EXPECT_EQ(asc(2), asc_block({first, second}));
    EXPECT_EQ(ans(2), ans_block(kBrightRed, {first, second}));
    const char* report = "Your attempt to bomb Orion Pact's logistics center was successful!";
    EXPECT_EQ(asc(1), asc_block({report}));
    EXPECT_EQ(ans(1), ans_block(kBrightYellow, {report}));
    EXPECT_FALSE(temp.has("TNEWS.ASC"));
}

TEST_F(Bombing, FoodStorageIsEmptiedAndReportedEvenWithoutFood) {
    for (i32 food : {123456, 0}) {
        forget_files();
        player(2).food = food;

        bomb(4, kWin);

        EXPECT_EQ(player(2).food, 0);
        EXPECT_EQ(asc(2), asc_block({"Your food storage facilities were bombed!"}));
        EXPECT_EQ(ans(2), ans_block(kBrightRed, {"Your food storage facilities were bombed!"}));
        // The two twins of the attacker's report are spelt differently.
        EXPECT_EQ(asc(1), asc_block({"Your attempt to bomb Orion Pact's food storage facilites "
                                     "was successful!"}));
        EXPECT_EQ(ans(1), ans_block(kBrightYellow, {"Your attempt to bomb Orion Pact's food "
                                                    "storage facilities was successful!"}));
    }
}

TEST_F(Bombing, CommunicationsCenterGoesDownForADay) {
    bomb(6, kWin);

    EXPECT_EQ(player(2).comms_center_down, 1);
    EXPECT_EQ(player(2).logistics_center_down, 0);
    const char* first = "Your communications/information center was bombed!";
    const char* second = "Repairs will take 1 day....";
    EXPECT_EQ(asc(2), asc_block({first, second}));
    EXPECT_EQ(ans(2), ans_block(kBrightRed, {first, second}));
    const char* report =
        "Your attempt to bomb Orion Pact's communication center facilities was successful!";
    EXPECT_EQ(asc(1), asc_block({report}));
    EXPECT_EQ(ans(1), ans_block(kBrightYellow, {report}));
}

TEST_F(Bombing, ASuccessfulCivilianTargetIsATerrorStrikeDrawnAfterTheRoll) {
    player(2).insurgency = 2;
    player(2).population = 30;
    random.push(kWin);
    random.push(0.5);  // the reactor

    bomb_target(ops, entry_for(5), 5);

    EXPECT_EQ(random.used(), 2u);
    EXPECT_EQ(player(2).insurgency, 8);
    EXPECT_EQ(player(2).population, 20);
    EXPECT_EQ(asc(2),
              asc_block({"Terrorists sabotaged a nuclear reactor killing 10 million people!",
                         "Press coverage caused insurgencies to rise to UNDER COUP!"}));
    EXPECT_FALSE(temp.has("TNEWS.ASC"));
}

TEST_F(Bombing, FailureNamesTheTargetKindToTargetAttackerAndNews) {
    bomb(6, kLose);

    EXPECT_EQ(asc(2), asc_block({"Red Hand tried to bomb your communciations center!"}));
    EXPECT_EQ(ans(2),
              ans_block(kBrightGreen, {"Red Hand tried to bomb your communciations center!"}));
    const char* caught = "You were caught trying to bomb Orion Pact's communciations center!";
    EXPECT_EQ(asc(1), asc_block({caught}));
    EXPECT_EQ(ans(1), ans_block(kBrightRed, {caught}));
    const char* news = "Red Hand tried to bomb Orion Pact's communciations center!";
    EXPECT_EQ(news_asc(), asc_block({news}));
    EXPECT_EQ(news_ans(), ans_block(kBrightRed, {news}));
}

TEST_F(Bombing, AFailedCivilianTargetHasItsOwnWords) {
    bomb(5, kLose);

    EXPECT_EQ(asc(2), asc_block({"Red Hand tried to bomb a civilian target!"}));
    EXPECT_EQ(ans(2), ans_block(kBrightGreen, {"Red Hand tried to bomb a civilian target!"}));
    const char* caught = "You were caught trying to bomb a civilian target in Orion Pact's empire!";
    EXPECT_EQ(asc(1), asc_block({caught}));
    EXPECT_EQ(ans(1), ans_block(kBrightRed, {caught}));
    const char* news = "Red Hand tried to bomb a civilian target in Orion Pact's empire!";
    EXPECT_EQ(news_asc(), asc_block({news}));
    EXPECT_EQ(news_ans(), ans_block(kBrightRed, {news}));
}

TEST_F(Bombing, FailureWritesTargetThenAttackerThenNews) {
    expect_writing_order({"2.ASC", "2.ANS", "1.ASC", "1.ANS", "TNEWS.ASC", "TNEWS.ANS"},
                         [&] { bomb(1, kLose); });
    expect_writing_order({"2.ASC", "2.ANS", "1.ASC", "1.ANS"}, [&] { bomb(1, kWin); });
}

TEST_F(Bombing, AKindWithoutANameFailsWithThePreviousBombingsText) {
    bomb(2, kLose);  // op_code 12
    forget_files();
    bomb(10, kWin);  // op_code 20

    EXPECT_EQ(player(2).logistics_center_down, 0);
    EXPECT_EQ(ops.target_kind_text, "logistics headquarters");
    EXPECT_EQ(asc(2), asc_block({"Red Hand tried to bomb your logistics headquarters!"}));
    EXPECT_EQ(asc(1), asc_block({"You were caught trying to bomb Orion Pact's logistics "
                                 "headquarters!"}));
    EXPECT_EQ(news_ans(), ans_block(kBrightRed, {"Red Hand tried to bomb Orion Pact's logistics "
                                                 "headquarters!"}));
}

TEST_F(Bombing, AKindWithoutANameBeforeAnyBombingNamesNothing) {
    bomb(90, kWin);  // op_code 100

    EXPECT_EQ(asc(2), asc_block({"Red Hand tried to bomb your !"}));
    EXPECT_EQ(ans(1), ans_block(kBrightRed, {"You were caught trying to bomb Orion Pact's !"}));
    EXPECT_EQ(news_asc(), asc_block({"Red Hand tried to bomb Orion Pact's !"}));
}

TEST_F(Bombing, AFailedBombingCostsAnAgentEvenTheLastOne) {
    player(1).agents = 0;
    player(2).generals = 10;

    bomb(1, kLose);

    EXPECT_EQ(player(1).agents, -1);
    EXPECT_EQ(player(2).generals, 10);
    EXPECT_EQ(news_asc(),
              asc_block({"Red Hand tried to bomb Orion Pact's military headquarters!"}));
}

TEST_F(Bombing, AKindWithoutANameFailsEvenOnTheBestRollAfterASuccess) {
    player(1).agents = 3;

    bomb(2, kWin);  // op_code 12
    bomb(10, kWin);

    EXPECT_EQ(random.used(), 2u);
    EXPECT_EQ(player(2).logistics_center_down, 1);
    EXPECT_EQ(player(1).agents, 2);
    EXPECT_EQ(news_asc(),
              asc_block({"Red Hand tried to bomb Orion Pact's logistics headquarters!"}));
}

}  // namespace
}  // namespace kv::test
