#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "covert_fixture.h"
#include "gamedata/message_files.h"

namespace kv::test {
namespace {

class CovertOpsTest : public CovertFixture {};

TEST(CovertFamily, FollowsTheDispatchOrder) {
    using F = CovertFamily;
    const std::pair<int, F> cases[] = {
        {-32768, F::kNone},
        {-4, F::kNone},
        {0, F::kNone},
        {1, F::kNone},
        {2, F::kNone},
        {3, F::kNone},
        {4, F::kSupportDissension},
        {5, F::kDemoralizeArmy},
        {6, F::kNone},
        {7, F::kTapCommunications},
        {8, F::kTakeHostages},
        {9, F::kBribeGeneral},
        {10, F::kBribeAgent},
        {11, F::kBombTarget},
        {15, F::kBombTarget},
        {16, F::kBombTarget},
        {17, F::kBombTarget},
        {100, F::kBombTarget},
        {101, F::kSetUp},
        {120, F::kSetUp},
        {121, F::kSetUp},
        {32767, F::kSetUp},
    };
    for (auto [code, family] : cases) {
        EXPECT_EQ(covert_family(static_cast<i16>(code)), family) << code;
    }
}

TEST_F(CovertOpsTest, RollBeatsTheDifficultysThreshold) {
    struct Case {
        int difficulty;
        double r;
        bool success;
    };
    // Roll = NEAREST(r * 10 + 0.1), halves to even: 0.24 gives 2.5 -> 2, 0.84 gives 8.5 -> 8.
    const Case cases[] = {
        {0, 0.2, false}, {0, 0.24, false}, {0, 0.25, true}, {1, 0.3, false}, {1, 0.4, true},
        {2, 0.5, false}, {2, 0.6, true},   {3, 0.7, false}, {3, 0.8, true},  {4, 0.84, false},
        {4, 0.85, true}, {5, 0.94, false}, {5, 0.95, true}, {5, 0.99, true}, {0, 0.0, false},
    };
    for (const Case& c : cases) {
        random.push(c.r);
        EXPECT_EQ(roll_success(ops, static_cast<i16>(c.difficulty)), c.success)
            << c.difficulty << " " << c.r;
    }
}

TEST_F(CovertOpsTest, DifficultyOutsideTheTableKeepsTheThreshold) {
    // At the start the threshold is 0: any roll from 1 up succeeds, a roll of 0 fails
    // (0.04 gives 0.5, which rounds to 0).
    random = ScriptedRandom({0.04, 0.1, 0.9, 0.84, 0.94, 0.2});
    EXPECT_FALSE(roll_success(ops, 6));
    EXPECT_TRUE(roll_success(ops, -1));
    EXPECT_TRUE(roll_success(ops, 4));        // threshold 8 from here on
    EXPECT_FALSE(roll_success(ops, 6));       // roll 8
    EXPECT_TRUE(roll_success(ops, 32767));    // roll 9
    EXPECT_FALSE(roll_success(ops, -32768));  // roll 2
    EXPECT_EQ(ops.threshold, 8);
}

TEST_F(CovertOpsTest, EveryRollAdvancesTheIndicator) {
    random = ScriptedRandom({0.5, 0.5, 0.5});
    for (int expected : {2, 3, 4}) {
        roll_success(ops, 2);
        EXPECT_EQ(progress.counter(), expected);
    }
}

TEST_F(CovertOpsTest, EmptyQueueCompletesTheTaskLine) {
    temp.put("SAB.DAT", "");
    run_phase();
    EXPECT_EQ(screen.row_text(8, 7, 40), "Carrying out terrorism............");
    EXPECT_EQ(screen.row_text(8, 41, 51), " Completed.");
    EXPECT_TRUE(temp.has("SAB.DAT"));
    EXPECT_EQ(temp.get("SAB.DAT"), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);
}

TEST_F(CovertOpsTest, MissingQueueIsAnEmptyOne) {
    run_phase();
    EXPECT_TRUE(temp.has("SAB.DAT"));
    EXPECT_EQ(temp.get("SAB.DAT"), "");
    EXPECT_EQ(random.used(), 0u);
    EXPECT_EQ(screen.row_text(8, 41, 51), " Completed.");
}

// The indicator's glyph at row 8, column 42 each time the screen is shown.
struct IndicatorGlyphs final : ScreenSink {
    void present(const Screen& screen) override {
        glyphs.push_back(static_cast<char>(screen.cell(8, 42).ch));
    }
    std::string glyphs;
};

// Each queue on its own night: the task line shows its first glyph, then one step for every
// entry read, one for every roll, one for a ransom's damage fraction (not for a city block's)
// and one for a successful set-up, one after the last entry, and the completion ('C' of
// " Completed.").
TEST_F(CovertOpsTest, IndicatorStepsForEveryEntryRollAndFractionOfTheNight) {
    struct Case {
        const char* what;
        const char* queue;
        std::vector<double> draws;
        const char* glyphs;
    };
    const Case cases[] = {
        {"empty queue", "", {}, "|/C"},
        {"no operation", "2\r\n3\r\n6\r\n0\r\n", {}, "|/-C"},
        {"slot outside the table", "2\r\n21\r\n4\r\n0\r\n", {}, "|/-C"},
        {"entry cut short", "2\r\n3\r\n", {}, "|/-C"},
        {"dissension", "2\r\n3\r\n4\r\n0\r\n", {kWin}, "|/-\\C"},
        {"failed dissension", "2\r\n3\r\n4\r\n0\r\n", {kLose}, "|/-\\C"},
        {"hostages", "2\r\n3\r\n8\r\n0\r\n", {kWin, 0.5}, "|/-\\|C"},
        {"failed hostages", "2\r\n3\r\n8\r\n0\r\n", {kLose}, "|/-\\C"},
        {"set-up", "2\r\n3\r\n105\r\n0\r\n", {kWin}, "|/-\\|C"},
        {"failed set-up", "2\r\n3\r\n105\r\n0\r\n", {kLose}, "|/-\\C"},
        {"city block", "2\r\n3\r\n15\r\n0\r\n", {kWin, 0.99, 0.5}, "|/-\\C"},
        {"two entries", "2\r\n3\r\n4\r\n0\r\n2\r\n3\r\n6\r\n0\r\n", {kWin}, "|/-\\|C"},
    };
    IndicatorGlyphs sink;
    screen.set_sink(&sink);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget_files();
        sink.glyphs.clear();
        temp.put("SAB.DAT", c.queue);
        random = ScriptedRandom(c.draws);

        run_phase();

        EXPECT_EQ(random.remaining(), 0u);
        EXPECT_EQ(sink.glyphs, c.glyphs);
    }
    screen.set_sink(nullptr);
}

TEST_F(CovertOpsTest, EntriesAreCarriedOutInOrderAndCompound) {
    player(3).soldiers = 100;
    player(3).army_effectiveness = 100;
    queue({{2, 3, 4, 0}, {4, 3, 4, 0}, {2, 3, 5, 0}, {4, 3, 5, 0}});
    random = ScriptedRandom({kWin, kWin, kWin, kWin});
    run_phase();

    EXPECT_EQ(player(3).soldiers, 64);
    EXPECT_EQ(player(3).army_effectiveness, 43);
    EXPECT_EQ(asc(3), asc_block({"20 soldiers deserted you!"}) +
                          asc_block({"16 soldiers deserted you!"}) +
                          asc_block({"Liquor and prostitution have cause a major decline in "
                                     "your army's effectivness!"}) +
                          asc_block({"Liquor and prostitution have cause a major decline in "
                                     "your army's effectivness!"}));
    EXPECT_EQ(temp.get("SAB.DAT"), "");
}

TEST_F(CovertOpsTest, ThresholdCarriesOverBetweenEntries) {
    player(3).soldiers = 100;
    // The second entry's difficulty 9 keeps the first's threshold 7, so its roll of 7 fails;
    // the third keeps it too and rolls 8.
    queue({{2, 3, 4, 3}, {2, 3, 4, 9}, {2, 3, 4, -1}});
    random = ScriptedRandom({0.8, 0.7, 0.75});
    player(2).agents = 3;
    run_phase();
    EXPECT_EQ(player(3).soldiers, 64);
    EXPECT_EQ(player(2).agents, 2);
    EXPECT_EQ(temp.get("TNEWS.ASC"),
              asc_block({"Empire 2 tried to support dissension in Empire 3's empire!"}));
}

TEST_F(CovertOpsTest, FirstEntryOutsideTheTableRollsAgainstZero) {
    player(3).soldiers = 100;
    queue({{2, 3, 4, 6}});
    random = ScriptedRandom({0.1});
    run_phase();
    EXPECT_EQ(player(3).soldiers, 80);
}

TEST_F(CovertOpsTest, FailingAttackerWithoutAgentsGoesNegative) {
    queue({{2, 3, 4, 5}, {2, 3, 10, 5}});
    random = ScriptedRandom({kLose, kLose});
    run_phase();
    EXPECT_EQ(player(2).agents, -2);
}

// Nobody checks whether a slot is taken: an empty slot is acted against like any other.
TEST_F(CovertOpsTest, AnEmptySlotIsActedAgainstLikeAnyOther) {
    player(4).name = "*";
    player(4).empire_name = "";
    player(4).soldiers = 50;
    queue({{2, 4, 4, 0}});
    random = ScriptedRandom({kWin});
    run_phase();
    EXPECT_EQ(player(4).soldiers, 40);
    EXPECT_EQ(asc(4), asc_block({"10 soldiers deserted you!"}));
    EXPECT_EQ(asc(2), asc_block({"Your attempt to support dissention in 's empire was succesful!",
                                 "10 went AWOL in their empire!"}));
}

TEST_F(CovertOpsTest, NoOperationCodesAreSkippedWithoutARoll) {
    // The generator holds no value: a roll would fail the test.
    queue({{2, 3, 0, 2},
           {2, 3, 1, 2},
           {2, 3, 2, 2},
           {2, 3, 3, 2},
           {2, 3, 6, 2},
           {2, 3, -4, 2},
           {2, 3, -32768, 2}});
    const std::vector<std::uint8_t> before = night.players.encode();
    run_phase();
    EXPECT_EQ(night.players.encode(), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);
    EXPECT_EQ(temp.get("SAB.DAT"), "");
}

// Each code on its own night, failing: the news line names the family, the bombing's kind
// (op_code - 10) and the set-up's instigator (op_code - 100) with its two victims. Codes 17 and
// up to 100 are bombings without a kind; the first bombing of a night has no kind text yet.
TEST_F(CovertOpsTest, EachCodeReachesItsFamily) {
    struct Case {
        int op_code;
        const char* news;
        i32 agents_left;  // a failed set-up costs no agent
    };
    const Case cases[] = {
        {9, "Empire 2 attempted to bribe a general in Empire 3's empire", -1},
        {10, "Empire 2 attempted to bribe an agent in Empire 3's empire", -1},
        {11, "Empire 2 tried to bomb Empire 3's military headquarters!", -1},
        {12, "Empire 2 tried to bomb Empire 3's logistics headquarters!", -1},
        {13, "Empire 2 tried to bomb Empire 3's intelligence headquarters!", -1},
        {14, "Empire 2 tried to bomb Empire 3's food storage facilities!", -1},
        {15, "Empire 2 tried to bomb a civilian target in Empire 3's empire!", -1},
        {16, "Empire 2 tried to bomb Empire 3's communciations center!", -1},
        {17, "Empire 2 tried to bomb Empire 3's !", -1},
        {100, "Empire 2 tried to bomb Empire 3's !", -1},
        {101, "Empire 1 tried to set up Empire 2 with Empire 3.", 0},
        {111, "Empire 11 tried to set up Empire 2 with Empire 3.", 0},
        {120, "Empire 20 tried to set up Empire 2 with Empire 3.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op_code);
        forget_files();
        player(2).agents = 0;
        queue({{2, 3, c.op_code, 0}});
        random = ScriptedRandom({kLose});

        run_phase();

        EXPECT_EQ(random.used(), 1u);
        EXPECT_EQ(news_asc(), asc_block({c.news}));
        EXPECT_EQ(player(2).agents, c.agents_left);
    }
}

// Each bombing code on its own night, succeeding: the target's record changes as its kind
// says and nothing else changes (15 is a terror strike, here the airliner).
TEST_F(CovertOpsTest, BombingCodesCarryTheirKind) {
    struct Case {
        int op_code;
        void (*change)(PlayerRecord&);
        std::size_t draws;
    };
    const Case cases[] = {
        {11, [](PlayerRecord& p) { p.generals = 2; }, 1},
        {12, [](PlayerRecord& p) { p.logistics_center_down = 1; }, 1},
        {13, [](PlayerRecord& p) { p.agents = 13; }, 1},
        {14, [](PlayerRecord& p) { p.food = 0; }, 1},
        {15, [](PlayerRecord& p) { p.insurgency = 8; }, 2},
        {16, [](PlayerRecord& p) { p.comms_center_down = 1; }, 1},
    };
    PlayerRecord base = player(3);
    base.generals = 10;
    base.agents = 100;
    base.food = 500;
    base.population = 100;
    base.credits = 1000;
    const PlayerTable before = night.players;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op_code);
        forget_files();
        night.players = before;
        player(3) = base;
        queue({{2, 3, c.op_code, 0}});
        random = ScriptedRandom({kWin, 0.0});

        run_phase();

        PlayerRecord expected = base;
        c.change(expected);
        EXPECT_EQ(player(3).encode(), expected.encode());
        EXPECT_EQ(player(2).encode(), before[2].encode());
        EXPECT_EQ(random.used(), c.draws);
        EXPECT_FALSE(temp.has("TNEWS.ASC"));
    }
}

// Codes 17..100 fail on any roll and name the kind text of the night's latest bombing; a
// civilian target's text is used with the ordinary words. Entries naming a slot outside the
// table are no bombing or set-up at all: no roll, and the kind text stays.
TEST_F(CovertOpsTest, UnnamedBombingCodesFailWithTheLatestKindText) {
    player(3).food = 9;
    queue({{2, 3, 17, 0},
           {2, 3, 14, 0},
           {2, 21, 12, 0},
           {0, 3, 16, 0},
           {2, 3, 125, 0},
           {2, 3, 50, 0},
           {2, 3, 15, 0},
           {2, 3, 100, 0},
           {2, 3, 16, 0},
           {2, 3, 99, 0}});
    random = ScriptedRandom({kWin, kWin, kWin, kLose, kWin, kWin, kWin});

    run_phase();

    EXPECT_EQ(random.remaining(), 0u);
    EXPECT_EQ(player(2).agents, -5);
    EXPECT_EQ(player(3).food, 0);
    EXPECT_EQ(player(3).comms_center_down, 1);
    EXPECT_EQ(news_asc(),
              asc_block({"Empire 2 tried to bomb Empire 3's !"}) +
                  asc_block({"Empire 2 tried to bomb Empire 3's food storage facilities!"}) +
                  asc_block({"Empire 2 tried to bomb a civilian target in Empire 3's empire!"}) +
                  asc_block({"Empire 2 tried to bomb Empire 3's civilian target!"}) +
                  asc_block({"Empire 2 tried to bomb Empire 3's communciations center!"}));
    EXPECT_FALSE(temp.has("21.ASC"));
    EXPECT_FALSE(temp.has("0.ASC"));
    EXPECT_FALSE(temp.has("5.ASC"));
}

// Every family in one queue against one empire, in file order: each entry takes its share of
// what the entries before it left.
TEST_F(CovertOpsTest, MixedQueueIsCarriedOutInFileOrderAndCompounds) {
    PlayerRecord& target = player(3);
    target.soldiers = 100;
    target.army_effectiveness = 100;
    target.credits = 1000;
    target.agents = 100;
    player(6).soldiers = 40;
    player(2).agents = 7;
    queue({{2, 3, 4, 0},     // dissension: 20 of 100 soldiers desert
           {4, 3, 4, 0},     // 16 of the 80 left
           {2, 3, 5, 0},     // demoralize: 100 -> 66
           {3, 6, 105, 0},   // set-up by slot 5: 64 -> 48 soldiers, slot 6 40 -> 30
           {2, 3, 8, 0},     // hostages, f = 0: 349 of 1000 credits
           {2, 3, 13, 0},    // 87 of 100 agents killed
           {4, 3, 13, 0},    // 11 of the 13 left
           {4, 3, 15, 0},    // city block, f = 0: 227 of the 651 credits left
           {2, 3, 7, 0},     // tap, failed
           {2, 3, 6, 0},     // no operation, no roll
           {2, 3, 30, 0},    // fails with the civilian target's text
           {2, 3, 9, 0},     // bribe a general
           {2, 3, 118, 0},   // set-up by slot 18, failed
           {2, 3, 10, 0}});  // bribe an agent, failed
    random = ScriptedRandom({kWin, kWin, kWin, kWin, kWin, 0.0, kWin, kWin, kWin, 0.99, 0.0, kLose,
                             kWin, kWin, kLose, kLose});

    run_phase();

    EXPECT_EQ(random.remaining(), 0u);
    EXPECT_EQ(target.soldiers, 48);
    EXPECT_EQ(target.army_effectiveness, 66);
    EXPECT_EQ(target.credits, 424);
    EXPECT_EQ(target.agents, 2);
    EXPECT_EQ(target.insurgency, 8);
    EXPECT_EQ(player(6).soldiers, 30);
    EXPECT_EQ(player(2).agents, 4);
    EXPECT_EQ(player(2).credits, 349);
    EXPECT_EQ(player(2).bribed_generals.str(), "  O");
    EXPECT_EQ(player(2).bribed_agents.str(), "");
    EXPECT_EQ(asc(3),
              asc_block({"20 soldiers deserted you!"}) + asc_block({"16 soldiers deserted you!"}) +
                  asc_block({"Liquor and prostitution have cause a major decline in your army's "
                             "effectivness!"}) +
                  asc_block({"Empire 6 attempted to attack you!"}) +
                  asc_block({"You were forced to pay 349 credits to release hostages taken by "
                             "terrorists!"}) +
                  asc_block({"Your intelligence headquarters exploded killing 87 agents!"}) +
                  asc_block({"Your intelligence headquarters exploded killing 11 agents!"}) +
                  asc_block({"Terrorists siezed a whole city block, causing insurgencies to "
                             "reach UNDER COUP!",
                             "They also caused 227 credits worth of damages!"}) +
                  asc_block({"Empire 2 tried to tap your communications!"}) +
                  asc_block({"Empire 2 tried to bomb your civilian target!"}) +
                  asc_block({"Empire 18 tried to set you up with Empire 2!"}) +
                  asc_block({"Empire 2 attempted to bribe an agent in your empire!"}));
    EXPECT_EQ(news_asc(),
              asc_block({"Empire 2 tried to tap Empire 3's communications!"}) +
                  asc_block({"Empire 2 tried to bomb Empire 3's civilian target!"}) +
                  asc_block({"Empire 18 tried to set up Empire 2 with Empire 3."}) +
                  asc_block({"Empire 2 attempted to bribe an agent in Empire 3's empire"}));
    EXPECT_EQ(temp.get("SAB.DAT"), "");
}

// Every failed espionage or bombing writes, in order: target ASC, target ANS, attacker ASC,
// attacker ANS, TNEWS.ASC, TNEWS.ANS, after the agent is lost: each of the six attempts is
// stopped by one of the files, the first of them before anything is written, and every one
// costs an agent.
TEST_F(CovertOpsTest, FailureWritesInTheFixedOrder) {
    expect_writing_order({"3.ASC", "3.ANS", "2.ASC", "2.ANS", "TNEWS.ASC", "TNEWS.ANS"}, [&] {
        random.push(kLose);
        support_dissension(ops, entry(2, 3, 4, 2));
    });
    EXPECT_EQ(player(2).agents, -6);
}

TEST_F(CovertOpsTest, TrailingBlanksAndLineEndsEndTheQueue) {
    temp.put("SAB.DAT", " 5 \r\n 3 \r\n 10 \r\n 2 \r\n\r\n   \r\n\t\r\n\n");
    random = ScriptedRandom({kWin});
    run_phase();
    EXPECT_EQ(player(5).bribed_agents.at(3), 'O');
    EXPECT_EQ(temp.get("SAB.DAT"), "");
    EXPECT_EQ(screen.row_text(8, 41, 51), " Completed.");
}

// A queue saved by a DOS editor ends with a Ctrl-Z. Read as an item it would shift every entry
// after it by one; nothing after it is read.
TEST_F(CovertOpsTest, CtrlZEndsTheQueue) {
    temp.put("SAB.DAT", "5\r\n3\r\n10\r\n2\r\n\x1a,5,4,9,2,5,4,9,2\r\n");
    random = ScriptedRandom({kWin});
    run_phase();
    EXPECT_EQ(player(5).bribed_agents.at(3), 'O');
    EXPECT_EQ(random.used(), 1u);
    EXPECT_EQ(player(5).bribed_generals.str(), "");
    EXPECT_EQ(temp.get("SAB.DAT"), "");
    EXPECT_EQ(screen.row_text(8, 41, 51), " Completed.");
}

TEST_F(CovertOpsTest, QueueItemsMaySeparateByCommas) {
    temp.put("SAB.DAT", "5,3,10,2\r\n5, 4 ,9, 2\r\n\"5\",6,\"10\",2");
    random = ScriptedRandom({kWin, kWin, kWin});
    run_phase();
    EXPECT_EQ(player(5).bribed_agents.at(3), 'O');
    EXPECT_EQ(player(5).bribed_generals.at(4), 'O');
    EXPECT_EQ(player(5).bribed_agents.at(6), 'O');
}

TEST_F(CovertOpsTest, LastEntryCutShortIsDroppedAndTheQueueStillEmptied) {
    for (const char* tail : {"5\r\n", "5\r\n3\r\n", "5,3,10", "5,3,10,"}) {
        SCOPED_TRACE(tail);
        player(5).bribed_agents = "";
        temp.put("SAB.DAT", std::string("5\r\n3\r\n10\r\n2\r\n") + tail);
        random = ScriptedRandom({kWin});
        run_phase();
        EXPECT_EQ(player(5).bribed_agents.str(), "  O");
        EXPECT_EQ(random.used(), 1u);
        EXPECT_EQ(temp.get("SAB.DAT"), "");
        EXPECT_EQ(screen.row_text(8, 41, 51), " Completed.");
    }
}

// An entry with an item that is not a 16-bit number, or that names a slot outside 1..20, is
// skipped whole; the entry after it is read from the right place and carried out.
TEST_F(CovertOpsTest, BadEntriesAreSkippedWhole) {
    const char* bad_entries[] = {
        "x\r\n3\r\n10\r\n2\r\n",      "5\r\n3\r\nten\r\n2\r\n",     "5\r\n3\r\n10\r\n2.5\r\n",
        "5\r\n40000\r\n10\r\n2\r\n",  "5\r\n3\r\n10\r\n-32769\r\n", "5,,10,2\r\n",
        "5\r\n3\r\n1e1\r\n2\r\n",     "0\r\n3\r\n10\r\n2\r\n",      "21\r\n3\r\n10\r\n2\r\n",
        "-1\r\n3\r\n10\r\n2\r\n",     "5\r\n0\r\n10\r\n2\r\n",      "5\r\n21\r\n10\r\n2\r\n",
        "5\r\n32767\r\n7\r\n2\r\n",   "5\r\n3\r\n121\r\n2\r\n",     "5\r\n3\r\n32767\r\n2\r\n",
        "-32768\r\n3\r\n15\r\n2\r\n",
    };
    for (const char* bad : bad_entries) {
        SCOPED_TRACE(bad);
        TempGameDir fresh;
        Night other = night_in(fresh);
        fresh.put("SAB.DAT", std::string(bad) + "5\r\n4\r\n9\r\n2\r\n");
        random = ScriptedRandom({kWin});
        covert_operations_phase(other);

        EXPECT_EQ(random.used(), 1u);
        PlayerRecord expected = night.players[5];
        expected.bribed_generals.at(4) = 'O';
        EXPECT_EQ(other.players[5].encode(), expected.encode());
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            if (slot != 5) {
                EXPECT_EQ(other.players[slot].encode(), night.players[slot].encode()) << slot;
            }
        }
        EXPECT_EQ(
            fresh.get("5.ASC"),
            asc_block({"Your attempt to bribe a general in Empire 4's empire was succesful!"}));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fresh.path()), {}), 3);
        EXPECT_EQ(fresh.get("SAB.DAT"), "");
    }
}

// The files a night of covert operations may leave: the queue, today's news and the message
// files of slots 1..20.
bool written_by_the_phase(const std::string& name) {
    if (name == "SAB.DAT" || name == "TNEWS.ASC" || name == "TNEWS.ANS") return true;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (name == message_file_name(slot, ".ASC") || name == message_file_name(slot, ".ANS")) {
            return true;
        }
    }
    return false;
}

// Random queues: well-formed entries of every family (codes 4..16, 17..100, 101..120 and codes
// of no operation) with now and then a slot outside the table, an odd difficulty or a cut-short
// last entry, token soup and raw bytes, against records holding extreme values. The phase
// always completes without throwing, empties the queue and writes no file but the news and
// the message files of slots 1..20 (the sanitizers watch memory). Run with --gtest_shuffle
// --gtest_repeat=N for other seeds.
TEST(CovertQueueInput, SurvivesRandomAndMutatedQueues) {
    std::mt19937 gen(static_cast<std::uint32_t>(::testing::UnitTest::GetInstance()->random_seed()));
    auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
    auto one_of = [&](const auto& list) { return list[pick(static_cast<int>(std::size(list)))]; };
    const std::string tokens[] = {
        "4",   "5",     "7",      "8",     "9",           "10", "11", "15",    "16", "17", "99",
        "100", "101",   "120",    "121",   "0",           "1",  "2",  "3",     "20", "21", "-1",
        "6",   "32767", "-32768", "32768", "99999999999", "x",  "\"", "\"7\"", "",   " "};
    const std::string separators[] = {"\r\n", ",", "\n", "\r", " \r\n", ", ", "\t", "\"", ""};
    const int no_operation[] = {-32768, -4, 0, 1, 2, 3, 6, 121, 200, 32767};
    const int odd_slots[] = {-32768, -1, 0, 21, 32767};
    const i32 extremes[] = {0, 1, 9, 20, 21, 1000, -5, INT32_MAX, INT32_MIN};
    const i16 extremes16[] = {0, 1, 100, -5, INT16_MAX, INT16_MIN};

    auto op_code = [&] {
        switch (pick(4)) {
            case 0:
                return 4 + pick(13);
            case 1:
                return 17 + pick(84);
            case 2:
                return 101 + pick(20);
            default:
                return one_of(no_operation);
        }
    };
    auto slot = [&] { return pick(12) == 0 ? one_of(odd_slots) : 1 + pick(kSlotCount); };
    auto entries = [&] {
        std::vector<int> items;
        for (int n = pick(20); n > 0; --n) {
            for (int item : {slot(), slot(), op_code(), pick(10) == 0 ? pick(20) - 5 : pick(6)}) {
                items.push_back(item);
            }
        }
        if (pick(5) == 0) items.resize(items.size() - std::min<std::size_t>(items.size(), 3));
        std::string text;
        const bool items_as_written = pick(2) == 0;
        for (int item : items) {
            text += items_as_written ? item_text(item) : std::to_string(item);
            text += pick(4) == 0 ? "," : "\r\n";
        }
        if (pick(3) == 0) text += " \r\n\r\n";
        return text;
    };
    auto soup = [&] {
        std::string text;
        for (int i = pick(40); i > 0; --i) text += one_of(tokens) + one_of(separators);
        for (int m = pick(4); m > 0 && !text.empty(); --m) {
            text[static_cast<std::size_t>(pick(static_cast<int>(text.size())))] =
                static_cast<char>(pick(256));
        }
        return text;
    };
    auto bytes = [&] {
        std::string text;
        for (int i = pick(200); i > 0; --i) text.push_back(static_cast<char>(pick(256)));
        return text;
    };

    const std::string families[] = {
        "dissen",         "demoraliz",     "to tap ",        "hostages",   "bribe a general",
        "bribe an agent", "tried to bomb", "was successful", "Terrorists", "set-up attempt"};
    std::set<std::string> reached;
    for (int round = 0; round < 1500; ++round) {
        const int kind = pick(4);
        const std::string queue = kind < 2 ? entries() : kind == 2 ? soup() : bytes();

        TempGameDir temp;
        Screen screen;
        GameRandom random;
        random.seed(static_cast<std::uint32_t>(round));
        FixedClock clock{{2024, 3, 9}, 0};
        Night night{.dir = temp.dir(), .screen = screen, .random = random, .clock = clock};
        for (int s = 1; s <= kSlotCount; ++s) {
            PlayerRecord& player = night.players[s];
            player.empire_name = "Empire " + std::to_string(s);
            player.soldiers = one_of(extremes);
            player.credits = one_of(extremes);
            player.agents = one_of(extremes);
            player.generals = one_of(extremes);
            player.population = one_of(extremes);
            player.army_effectiveness = one_of(extremes16);
        }
        if (pick(2) == 0) temp.put("3.ASC", soup());  // something odd to tap
        temp.put("SAB.DAT", queue);

        ASSERT_NO_THROW(covert_operations_phase(night)) << round << ": " << queue;
        ASSERT_EQ(temp.get("SAB.DAT"), "") << round;
        ASSERT_EQ(screen.row_text(8, 41, 51), " Completed.") << round;
        for (const auto& file : std::filesystem::directory_iterator(temp.path())) {
            const std::string name = file.path().filename().string();
            ASSERT_TRUE(written_by_the_phase(name)) << round << ": " << name;
            const std::string text = temp.get(name);
            for (const std::string& family : families) {
                if (text.find(family) != std::string::npos) reached.insert(family);
            }
        }
        for (int s = 1; s <= kSlotCount; ++s) {
            ASSERT_EQ(night.players[s].empire_name.str(), "Empire " + std::to_string(s));
        }
    }
    for (const std::string& family : families) EXPECT_TRUE(reached.contains(family)) << family;
}

}  // namespace
}  // namespace kv::test
