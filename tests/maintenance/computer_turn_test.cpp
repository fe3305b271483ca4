#include "maintenance/computer_turn.h"

#include <gtest/gtest.h>

#include <string>

#include "maintenance/phases.h"
#include "support/night_fixture.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::crlf;

// A value r for which draw(n, 1) gives `value`: the middle of its interval.
double pick(int value, int n) {
    return (value - 1 + 0.5) / n;
}

// One queue entry as the computer empire writes it.
std::string order(int target, int op_code) {
    return crlf({" 1 ", item_text(target), item_text(op_code), " 2 "});
}

class ComputerTurn : public test::NightFixture {
  protected:
    ComputerTurn() : NightFixture({2024, 5, 6}) {
        for (int slot = 1; slot <= kSlotCount; ++slot) night.players[slot].name = "*";
        night.players[1].name = kComputerMarker;
        night.players[1].empire_name = "The VAvovov";
        for (int slot : {3, 4, 20}) night.players[slot].name = "Player";
        night.game.daily_turns = 1;
    }

    PlayerRecord& empire() { return night.players[1]; }

    // The first turn of the worked example: 10,000 credits, 10 ore planets, 1 soldier
    // planet, population 100, no forces, full readiness.
    void set_up_worked_example() {
        PlayerRecord& e = empire();
        e.credits = 10000;
        e.ore_planets = 10;
        e.soldier_planets = 1;
        e.population = 100;
        e.army_effectiveness = 100;
        e.flagship_strength = 100;
    }

    TaskProgress progress{screen, 11, 1};
};

TEST_F(ComputerTurn, WorkedFirstTurnStepByStep) {
    set_up_worked_example();
    PlayerRecord& e = empire();
    ComputerEmpireWork w;
    w.budget = e.credits;

    computer::growth(e);
    EXPECT_EQ(e.population, 110);
    computer::income_and_upkeep(e, w);
    EXPECT_EQ(w.budget, 166400);  // 10,000 + 140,000 - 10,000 + 26,400
    EXPECT_EQ(w.upkeep, 0);
    computer::recruiting(e);
    EXPECT_EQ(e.soldiers, 20);
    computer::insurgency(e, w);
    computer::planet_purchase(e, w);
    EXPECT_EQ(w.planet_budget, 58240);
    EXPECT_EQ(w.planets_total, 11);
    EXPECT_EQ(w.planet_price, 22444);
    EXPECT_EQ(w.planet_count, 2);
    EXPECT_EQ(w.planet_cost, 44888);
    EXPECT_EQ(e.ore_planets, 12);
    EXPECT_EQ(w.budget, 121512);
    computer::military_buildup(e, w);
    EXPECT_EQ(w.military_units, 30);
    for (i32 units : {e.fighters, e.defense_platforms, e.heavy_cruisers, e.generals, e.transporters,
                      e.plasma_torpedoes, e.agents}) {
        EXPECT_EQ(units, 0);
    }
}

TEST_F(ComputerTurn, WorkedFirstTurnAsAPhase) {
    set_up_worked_example();
    tmp.put("SAB.DAT", crlf({" 7 ", " 8 ", " 9 ", " 1 "}));  // a player's order of the day
    tmp.put("1.ASC", "old message\r\n");
    tmp.put("1.ANS", "old message\r\n");
    tmp.put("1.TRT", "trade\r\n");
    // Five attempts: itself, an empty slot, then one order of each kind.
    for (double r : {pick(1, 20), pick(2, 20),               // nothing ordered
                     pick(3, 20), pick(1, 7),                // support dissension
                     pick(4, 20), pick(5, 7),                // demoralize the army
                     pick(20, 20), pick(7, 7), pick(3, 5)})  // bomb the intelligence HQ
        random.push(r);

    ComputerEmpireWork w;
    computer_empire_turn(night, w);

    EXPECT_EQ(random.remaining(), 0u);
    EXPECT_EQ(tmp.get("SAB.DAT"),
              crlf({" 7 ", " 8 ", " 9 ", " 1 "}) + order(3, 4) + order(4, 5) + order(20, 13));
    for (const char* name : {"1.ASC", "1.ANS", "1.TRT"}) {
        EXPECT_TRUE(tmp.has(name)) << name;
        EXPECT_EQ(tmp.get(name), "") << name;
    }
    const PlayerRecord& e = empire();
    EXPECT_EQ(e.credits, 10000);
    EXPECT_EQ(e.population, 110);
    EXPECT_EQ(e.ore_planets, 12);
    EXPECT_EQ(e.soldiers, 20);
    EXPECT_EQ(w.budget, 0);
    EXPECT_EQ(screen.row_text(11, 7, 40), "VAvOvov playing turns.............");
    EXPECT_EQ(screen.row_text(11, 41, 51), " Completed.");
}

TEST_F(ComputerTurn, LaterTurnsStartFromNothingAndCreditsStayAsTheyWere) {
    set_up_worked_example();
    night.game.daily_turns = 2;
    for (int i = 0; i < 10; ++i) random.push(pick(1, 20));  // every attempt aims at itself

    ComputerEmpireWork w;
    computer_empire_turn(night, w);

    // Turn 2: population 121; budget 168,000 - 10,000 + 29,040 - 1,000 upkeep = 186,040;
    // price 22,889 for T = 13, two planets for 45,778, leaving 140,262: five more attempts.
    const PlayerRecord& e = empire();
    EXPECT_EQ(e.population, 121);
    EXPECT_EQ(w.upkeep, 1000);
    EXPECT_EQ(w.planet_price, 22889);
    EXPECT_EQ(e.ore_planets, 14);
    EXPECT_EQ(e.soldiers, 40);
    EXPECT_EQ(w.military_units, 35);
    EXPECT_EQ(random.used(), 10u);
    EXPECT_EQ(e.credits, 10000);
    EXPECT_EQ(w.budget, 0);
}

TEST_F(ComputerTurn, NoDailyTurnsChangesNothing) {
    set_up_worked_example();
    night.game.daily_turns = 0;
    tmp.put("1.ASC", "kept\r\n");
    const PlayerTable before = night.players;

    computer_empire_turn(night);

    EXPECT_EQ(night.players.encode(), before.encode());
    EXPECT_EQ(tmp.get("1.ASC"), "kept\r\n");
    EXPECT_FALSE(tmp.has("SAB.DAT"));
    EXPECT_EQ(random.used(), 0u);
    EXPECT_EQ(screen.row_text(11, 41, 51), " Completed.");
}

TEST_F(ComputerTurn, Readiness) {
    struct Case {
        i16 flagship, army, flagship_after, army_after;
    };
    for (Case c : {Case{98, 97, 100, 100},
                   {-10, -10, 0, -6},
                   {100, 100, 100, 100},
                   {95, 96, 100, 100},
                   {150, 120, 100, 100},
                   {-3, 99, 2, 100}}) {
        PlayerRecord e;
        e.flagship_strength = c.flagship;
        e.army_effectiveness = c.army;
        computer::readiness(e);
        EXPECT_EQ(e.flagship_strength, c.flagship_after) << c.flagship;
        EXPECT_EQ(e.army_effectiveness, c.army_after) << c.army;
    }
}

// The tenth is the stored single-precision 0.1, a little above a tenth: it shows once the
// population is large.
TEST_F(ComputerTurn, GrowthAddsATenthRoundedDown) {
    struct Case {
        i32 population, grown;
    };
    for (Case c : {Case{100, 110}, {9, 9}, {19, 20}, {1000000000, 1100000001}}) {
        PlayerRecord e;
        e.population = c.population;
        computer::growth(e);
        EXPECT_EQ(e.population, c.grown) << c.population;
    }
}

TEST_F(ComputerTurn, IncomeIsCappedAndUpkeepComesOffIt) {
    PlayerRecord e;
    e.ore_planets = 600;  // 8,400,000
    e.soldiers = 1000;
    e.fighters = 100;
    e.heavy_cruisers = 10;
    e.defense_platforms = 10;
    e.generals = 3;
    ComputerEmpireWork w;
    computer::income_and_upkeep(e, w);
    EXPECT_EQ(w.upkeep, 50000 + 6000 + 3000 + 800 + 1500);
    EXPECT_EQ(w.budget, 7000000);
}

TEST_F(ComputerTurn, InsurgencyCostsTenPerRebelCitizenUnlessTheBudgetMatchesExactly) {
    struct Case {
        i32 budget;
        i16 insurgency;
        i32 budget_after;
        i16 insurgency_after;
    };
    for (Case c : {Case{20000, 2, 20000, 2},
                   {20001, 2, 1, 1},
                   {19999, 2, 1, 1},
                   {50000, 2, 30000, 1},
                   {5, 0, 5, 0}}) {
        PlayerRecord e;
        e.population = 1000;
        e.insurgency = c.insurgency;
        ComputerEmpireWork w;
        w.budget = c.budget;
        computer::insurgency(e, w);
        EXPECT_EQ(w.budget, c.budget_after) << c.budget;
        EXPECT_EQ(e.insurgency, c.insurgency_after) << c.budget;
    }
}

TEST_F(ComputerTurn, PlanetCapsPayForTheUncappedCount) {
    struct Case {
        i32 ore, budget;
        i32 price, cost, ore_after, budget_after;
    };
    for (Case c : {Case{700, 100000, 175556, 0, 701, 100000},                   // one planet free
                   {300, 2000000, 86667, 8 * 86667, 305, 2000000 - 8 * 86667},  // 5 of 8
                   {250, 100000, 75556, 0, 250, 100000}}) {                     // none affordable
        PlayerRecord e;
        e.ore_planets = c.ore;
        ComputerEmpireWork w;
        w.budget = c.budget;
        computer::planet_purchase(e, w);
        EXPECT_EQ(w.planet_price, c.price) << c.ore;
        EXPECT_EQ(w.planet_cost, c.cost) << c.ore;
        EXPECT_EQ(e.ore_planets, c.ore_after) << c.ore;
        EXPECT_EQ(w.budget, c.budget_after) << c.ore;
    }
}

TEST_F(ComputerTurn, ManyPlanetsAreSharedOutAndSomeLostToRounding) {
    PlayerRecord e;
    e.ore_planets = 10;
    e.soldier_planets = 1;
    ComputerEmpireWork w;
    w.budget = 7000000;
    computer::planet_purchase(e, w);
    EXPECT_EQ(w.planet_budget, 2450000);
    EXPECT_EQ(w.planet_count, 109);
    EXPECT_EQ(e.ore_planets, 10 + 87);
    EXPECT_EQ(e.soldier_planets, 1 + 10);
    EXPECT_EQ(e.food_planets, 10);
    EXPECT_EQ(w.budget, 7000000 - 109 * 22444);
}

TEST_F(ComputerTurn, MilitaryBuildUp) {
    struct Case {
        i32 units;
        i32 generals, transporters;
        i32 generals_after, transporters_after, fighters_after, platforms_after;
    };
    for (Case c : {Case{24000, 349, 0, 350, 1, 240, 184},  // 351 lowered to 350
                   {6000, 0, 0, 0, 0, 60, 46},             // 0.5 to the even 0
                   {18000, 0, 399, 2, 400, 180, 138},      // 1.5 to the even 2, 399.9 to 400
                   {30000, 0, 400, 2, 400, 300, 230},      // 2.5 to the even 2; 402 lowered
                   {199, 0, 0, 0, 0, 1, 1}}) {             // fighters and platforms cut
        PlayerRecord e;
        e.generals = c.generals;
        e.transporters = c.transporters;
        ComputerEmpireWork w;
        w.budget = c.units * 4000;
        computer::military_buildup(e, w);
        EXPECT_EQ(w.military_units, c.units);
        EXPECT_EQ(e.generals, c.generals_after) << c.units;
        EXPECT_EQ(e.transporters, c.transporters_after) << c.units;
        EXPECT_EQ(e.fighters, c.fighters_after) << c.units;
        EXPECT_EQ(e.defense_platforms, c.platforms_after) << c.units;
        EXPECT_EQ(w.budget, c.units * 4000);  // the build-up costs nothing
    }
    PlayerRecord e;
    ComputerEmpireWork w;
    w.budget = 24000 * 4000;
    computer::military_buildup(e, w);
    EXPECT_EQ(e.heavy_cruisers, 4);
    EXPECT_EQ(e.plasma_torpedoes, 1);
    EXPECT_EQ(e.agents, 5);
}

TEST_F(ComputerTurn, EveryKindOfOrder) {
    struct Case {
        int kind, bombing, op_code;
    };
    for (Case c : {Case{1, 0, 4},
                   {4, 0, 4},
                   {2, 0, 5},
                   {5, 0, 5},
                   {3, 1, 11},
                   {6, 2, 12},
                   {7, 3, 13},
                   {3, 4, 14},
                   {6, 5, 15}}) {
        tmp.put("SAB.DAT", "");
        random.push(pick(3, 20));
        random.push(pick(c.kind, 7));
        if (c.bombing != 0) random.push(pick(c.bombing, 5));
        for (int i = 0; i < 4; ++i) random.push(pick(1, 20));
        ComputerEmpireWork w;
        w.budget = 100001;
        computer::order_covert_operations(night, w);
        EXPECT_EQ(tmp.get("SAB.DAT"), order(3, c.op_code)) << c.kind << " " << c.bombing;
        EXPECT_EQ(random.remaining(), 0u);
    }
}

TEST_F(ComputerTurn, NoOrdersAtABudgetOfOneHundredThousand) {
    ComputerEmpireWork w;
    w.budget = 100000;
    computer::order_covert_operations(night, w);  // any draw would fail: none is scripted
    EXPECT_FALSE(tmp.has("SAB.DAT"));
}

// An overflow abandons only its own statement, and a working value it would have set keeps
// what the previous turn left in it.
TEST_F(ComputerTurn, AnAbandonedStatementKeepsTheEarlierTurnsValue) {
    set_up_worked_example();
    empire().soldiers = 100;
    for (int i = 0; i < 10; ++i) random.push(pick(1, 20));
    ComputerEmpireWork w;
    w.budget = empire().credits;
    computer::play_turn(night, w, progress);
    EXPECT_EQ(w.upkeep, 5000);

    empire().soldiers = 50000000;  // 50 x soldiers leaves the 32-bit range
    empire().generals = 2;
    computer::play_turn(night, w, progress);
    EXPECT_EQ(w.upkeep, 5000 + 1000);
    EXPECT_EQ(empire().soldiers, 50000000 + 20);  // recruiting goes on
}

TEST_F(ComputerTurn, OverflowsLeaveTheirOwnFieldsAndTheRestOfTheTurnGoesOn) {
    PlayerRecord e;
    e.population = 2000000000;
    e.ore_planets = 2;
    e.insurgency = 3;
    computer::growth(e);
    EXPECT_EQ(e.population, 2000000000);  // 2.2 billion does not fit

    ComputerEmpireWork w;
    computer::income_and_upkeep(e, w);
    EXPECT_EQ(w.budget, 28000);  // the population's 240 each is abandoned, the ore income kept

    computer::insurgency(e, w);  // 10 x 3 x 2 billion is abandoned: nothing changes
    EXPECT_EQ(w.budget, 28000);
    EXPECT_EQ(e.insurgency, 3);

    // A cost that fits but whose payment leaves the range: the payment alone is abandoned,
    // the unrest still eases.
    PlayerRecord damaged;
    damaged.population = -53600000;
    damaged.insurgency = 4;  // the cost is -2,144,000,000
    ComputerEmpireWork budget;
    budget.budget = 7000000;
    computer::insurgency(damaged, budget);
    EXPECT_EQ(budget.budget, 7000000);
    EXPECT_EQ(damaged.insurgency, 3);
}

}  // namespace
}  // namespace kv
