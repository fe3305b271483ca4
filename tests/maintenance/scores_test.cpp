#include "maintenance/scores.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "maintenance/phases.h"
#include "support/held_appends.h"
#include "support/night_fixture.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::crlf;

const std::string kEsc = "\x1b";

// The empire of the worked example: 15,830 points without insurgency.
PlayerRecord worked_example() {
    PlayerRecord p;
    p.name = "Player";
    p.empire_name = "Example";
    p.ore_planets = 10;
    p.food_planets = 5;
    p.soldier_planets = 5;
    p.soldiers = 1000;
    p.transporters = 5;
    p.generals = 20;
    p.army_effectiveness = 100;
    p.fighters = 100;
    p.heavy_cruisers = 10;
    p.flagship_level = 1;
    p.population = 1000;
    return p;
}

PlayerRecord planets_only(std::string_view empire_name, i32 ore, i32 population) {
    PlayerRecord p;
    p.name = "Player";
    p.empire_name = empire_name;
    p.ore_planets = ore;
    p.population = population;
    return p;
}

PlayerTable empty_table() {
    PlayerTable players;
    for (int slot = 1; slot <= kSlotCount; ++slot) players[slot].name = "*";
    return players;
}

// One empire's score, scored alone in slot 1.
i32 score_alone(const PlayerRecord& p) {
    PlayerTable players = empty_table();
    players[1] = p;
    compute_scores(players);
    return players[1].score;
}

TEST(Scores, WorkedExamples) {
    PlayerRecord p = worked_example();
    EXPECT_EQ(score_alone(p), 15830);

    p.insurgency = 2;
    EXPECT_EQ(score_alone(p), 13830);

    // No transporters or no generals: no soldier takes the field.
    PlayerRecord no_transporters = worked_example();
    no_transporters.transporters = 0;
    EXPECT_EQ(score_alone(no_transporters), 15830 - 1200 - 30);
    PlayerRecord no_generals = worked_example();
    no_generals.generals = 0;
    EXPECT_EQ(score_alone(no_generals), 15830 - 1200);

    // The soldiers themselves are the least of the three.
    PlayerRecord few_soldiers = worked_example();
    few_soldiers.soldiers = 7;
    EXPECT_EQ(score_alone(few_soldiers), 15830 - 1200 + 2 * (7 + 1));

    // Heavy insurgency never takes a score below 0.
    PlayerRecord rebels = worked_example();
    rebels.insurgency = 100;
    EXPECT_EQ(score_alone(rebels), 0);
}

TEST(Scores, TheFighterFactorIsThreeTimesTheStoredTwoThousandths) {
    static_assert(kFactor0_006 == 0.00600000028498470783233642578125);
    static_assert(kFactor0_006 != stored_factor(0.006f));
    // 2,000,000,000 x the factor is 12,000,000.57 (the nearest single 0.006 would give .10).
    PlayerRecord p;
    p.name = "Player";
    p.fighters = 20000000;
    p.army_effectiveness = 100;
    EXPECT_EQ(score_alone(p), 12000001);
}

TEST(Scores, TheEffectivenessBonusUsesTheStoredTwoThousandths) {
    // 30,000,499 x the stored 0.002 is 60,001.0000...; the decimal 0.002 gives 60,000.998.
    PlayerRecord p;
    p.name = "Player";
    p.soldiers = 30000499;
    p.transporters = 400000;  // fields up to 40,000,000
    p.generals = 1000000;     // fields up to 50,000,000
    p.army_effectiveness = 1;
    EXPECT_EQ(score_alone(p), 2 * (30000499 + 60001) + 6 * 400000);
}

TEST(Scores, EmptySlotsKeepTheirScore) {
    PlayerTable players = empty_table();
    players[2].score = 4321;
    players[5] = worked_example();
    players[5].score = 1;
    compute_scores(players);
    EXPECT_EQ(players[2].score, 4321);
    EXPECT_EQ(players[5].score, 15830);
}

// The empire of a long game whose score is 139,521 before the population's points: 697
// planets (139,400) and 202 fighters at 100 % (20,200 x the stored 0.006 is 121.2000058).
PlayerRecord long_game(i32 population, i16 insurgency = 0) {
    PlayerRecord p = planets_only("VAvOvov", 600, population);
    p.food_planets = 60;
    p.soldier_planets = 37;
    p.fighters = 202;
    p.army_effectiveness = 100;
    p.insurgency = insurgency;
    return p;
}

// Every step is reckoned exactly, whatever the width of its terms, and the score held to
// 0 .. 2,147,483,647: an empire whose terms pass 32 bits is never dropped to the points of its
// first steps. Each expected value is reckoned by hand from the rule.
TEST(Scores, TermsBeyondThirtyTwoBitsAreReckonedExactlyAndHeld) {
    PlayerRecord bound = long_game(214748364);  // 2,147,483,640 points of population
    bound.ore_planets = bound.food_planets = bound.soldier_planets = 0;
    bound.fighters = 12;  // 1,200 x 0.006 = 7.2: 7 points
    PlayerRecord past_bound = bound;
    past_bound.fighters = 13;  // 7.8: 8 points, one beyond 2^31 - 1

    PlayerRecord planets = planets_only("Big", 2000000000, 0);
    planets.soldier_planets = 2000000000;  // 800,000,000,000 points
    planets.score = 777;

    PlayerRecord fleet = planets_only("Fleet", 1, 0);
    fleet.fighters = 30000000;  // 3,000,000,000 x 0.006 = 18,000,000.855
    fleet.army_effectiveness = 100;

    PlayerRecord carriers = planets_only("Carriers", 0, 0);
    carriers.transporters = 30000000;  // bounds the fielded at 3,000,000,000
    carriers.generals = 20;            // 1,000: the least of the three bounds
    carriers.soldiers = 1000;
    carriers.army_effectiveness = 100;  // raised by 200 to 1,200

    // Two ordinary empires, as they always scored. A new one: 10 planets (2,000); 50 fielded
    // (the generals' bound) raised by INT(5,000 x 0.002) = 10 to 60 (120); 1,000 x 0.006
    // = 6.0000003 (6); population 5,000; transporters 12: 7,138.
    PlayerRecord young = planets_only("Young", 5, 500);
    young.food_planets = 3;
    young.soldier_planets = 2;
    young.soldiers = 100;
    young.transporters = 2;
    young.generals = 1;
    young.army_effectiveness = 100;
    young.fighters = 10;
    // A grown one at 87 %: 80 planets (16,000); 7,500 fielded raised by INT(652,500 x 0.002 =
    // 1,305.00006) to 8,805 (17,610); 375,927 x 0.006 = 2,255.5621 taken with the sum to
    // 35,866; cruisers 1,000, flagship 1,500, population 987,650, transporters 600; less
    // 98,765 x 3 of insurgency: 730,321.
    PlayerRecord grown = planets_only("Grown", 40, 98765);
    grown.food_planets = 25;
    grown.soldier_planets = 15;
    grown.soldiers = 12345;
    grown.transporters = 100;
    grown.generals = 150;
    grown.army_effectiveness = 87;
    grown.fighters = 4321;
    grown.heavy_cruisers = 250;
    grown.flagship_level = 3;
    grown.insurgency = 3;

    struct Case {
        const char* what;
        PlayerRecord empire;
        i32 expected;
    };
    const Case cases[] = {
        {"a new empire", young, 7138},
        {"a grown empire", grown, 730321},
        // The night before: 139,521 + 1,176,350,690, within 32 bits and as ever.
        {"the long game's night before", long_game(117635069), 1176490211},
        // Its population doubled: 10 x 235,270,138 passes 2^31, the score is held at the top.
        {"the long game's night after", long_game(235270138), 2147483647},
        // Insurgency takes the exact sum back within 32 bits: 139,521 + 2,200,000,000 -
        // 220,000,000.
        {"back within 32 bits", long_game(220000000, 1), 1980139521},
        {"the top exactly", bound, 2147483647},
        {"one beyond the top", past_bound, 2147483647},
        {"planets beyond 32 bits", planets, 2147483647},
        {"fighters x effectiveness beyond 32 bits", fleet, 200 + 18000001},
        {"a bound of the fielded soldiers beyond 32 bits", carriers, 2 * 1200 + 6 * 30000000},
        {"a sum far below 0", long_game(1000, 32767), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(score_alone(c.empire), c.expected) << c.what;
        EXPECT_EQ(empire_score(c.empire), c.expected) << c.what;
    }

    // Each slot is reckoned on its own: nothing of an earlier slot's reckoning carries over.
    PlayerTable players = empty_table();
    players[1] = worked_example();
    players[2] = carriers;
    compute_scores(players);
    EXPECT_EQ(players[1].score, 15830);
    EXPECT_EQ(players[2].score, 2 * 1200 + 6 * 30000000);
}

TEST(Scores, SlotLetters) {
    EXPECT_EQ(slot_letter(1), "A");
    EXPECT_EQ(slot_letter(2), "B");
    EXPECT_EQ(slot_letter(20), "T");
}

class ScoreBulletin : public test::NightFixture {
  protected:
    ScoreBulletin() : NightFixture({2024, 5, 6}) { night.players = empty_table(); }

    // What follows the foot's rule and empty line in the ASCII twin.
    std::string after_foot(const std::string& base = "SCFILE") {
        std::string asc = tmp.get(base + ".ASC");
        std::string foot = std::string(79, '=') + "\r\n\r\n";
        std::size_t at = asc.rfind(foot);
        if (at == std::string::npos) return "no foot";
        return asc.substr(at + foot.size());
    }
};

TEST_F(ScoreBulletin, BothTwinsByteForByte) {
    night.players[1] = planets_only("The VAvovov", 12, 110);  // 3,500
    night.players[2].score = 99999;                           // empty: no line, no title
    night.players[3] = worked_example();
    night.players[3].empire_name = "Abcdefghijklmnopqrstuvwxyz123456789";  // 35 characters
    night.players[20] = planets_only("Zed", 1, 0);

    scores_phase(night);

    const std::string heading = "    Name                           No. P     Score";
    const std::string a = "A  The VAvovov                     12         3500";
    const std::string c = "C  Abcdefghijklmnopqrstuvwxyz12345 20         15830";
    const std::string t = "T  Zed                             1          200";
    // 83 characters: too long to centre, written without leading blanks.
    const std::string emperor =
        "The Emperor is currently Abcdefghijklmnopqrstuvwxyz123456789 with a score of 15830.";
    const std::string equals(79, '=');
    const std::string double_line(79, static_cast<char>(205));

    EXPECT_EQ(tmp.get("SCFILE.ASC"), crlf({"", "", "List of players/scores...", "", "", heading,
                                           equals, a, c, t, equals, "", emperor}));
    const std::string red = kEsc + "[0;31m";
    const std::string bright_red = kEsc + "[1;31m";
    const std::string yellow = kEsc + "[1;33m";
    EXPECT_EQ(tmp.get("SCFILE.ANS"),
              crlf({"", "", bright_red + "List of players/scores...", "", "", bright_red + heading,
                    red + double_line, yellow + a, yellow + c, yellow + t, red + double_line, "",
                    kEsc + "[1;32m" + emperor}));
    EXPECT_EQ(night.players[2].score, 99999);
    EXPECT_EQ(screen.row_text(12, 7, 40), "Updating scores...................");
    EXPECT_EQ(screen.row_text(12, 41, 51), " Completed.");
}

TEST_F(ScoreBulletin, TheEmperorIsCentredAndTiesGoToTheLowerSlot) {
    night.players[4] = planets_only("Second", 1, 100);  // 1,200
    night.players[7] = planets_only("The VAvovov", 12, 110);
    night.players[9] = planets_only("Later", 12, 110);  // the same 3,500
    scores_phase(night);
    // 58 characters: 40 - 29 = 11 blanks.
    EXPECT_EQ(after_foot(), std::string(11, ' ') +
                                "The Emperor is currently The VAvovov with a score of 3500.\r\n");
    std::string ans = tmp.get("SCFILE.ANS");
    EXPECT_TRUE(ans.ends_with(kEsc + "[1;32m" + std::string(11, ' ') +
                              "The Emperor is currently The VAvovov with a score of 3500.\r\n"));
}

TEST_F(ScoreBulletin, NoEmperorWithoutAScoreAboveNothing) {
    night.players[2] = planets_only("Nobody", 0, 0);
    night.players[3].score = 5000;  // an empty slot's old score does not count
    scores_phase(night);
    EXPECT_EQ(after_foot(), "");
    EXPECT_TRUE(
        tmp.get("SCFILE.ANS").ends_with(std::string(79, static_cast<char>(205)) + "\r\n\r\n"));

    night.players = empty_table();  // nobody playing: head and foot alone
    scores_phase(night);
    EXPECT_EQ(tmp.get("SCFILE.ASC"), crlf({"", "", "List of players/scores...", "", "",
                                           "    Name                           No. P     Score",
                                           std::string(79, '='), std::string(79, '='), ""}));
}

TEST_F(ScoreBulletin, RewrittenInFullAtTheConfiguredPath) {
    std::filesystem::create_directory(tmp.path() / "bulletin");
    night.config.score_path = "bulletin/SCORES";
    tmp.put("bulletin/SCORES.ASC", std::string(5000, 'x'));
    tmp.put("bulletin/SCORES.ANS", std::string(5000, 'x'));
    night.players[1] = planets_only("Only", 1, 0);

    scores_phase(night);

    EXPECT_EQ(after_foot("bulletin/SCORES"),
              std::string(15, ' ') + "The Emperor is currently Only with a score of 200.\r\n");
    EXPECT_EQ(tmp.get("bulletin/SCORES.ANS").find('x'), std::string::npos);
    EXPECT_FALSE(tmp.has("SCFILE.ASC"));
}

// A score held at the top reads in full in the bulletin, makes the Emperor and reaches the
// history: the largest empire ranks first.
TEST_F(ScoreBulletin, AScoreHeldAtTheTopReachesTheBulletinAndTheHistory) {
    night.players[2] = planets_only("Small", 1, 0);
    night.players[3] = long_game(235270138);
    scores_phase(night);

    const std::string asc = tmp.get("SCFILE.ASC");
    EXPECT_NE(asc.find("\r\nB  Small                           1          200\r\n"),
              std::string::npos)
        << asc;
    EXPECT_NE(asc.find("\r\nC  VAvOvov                         697        2147483647\r\n"),
              std::string::npos)
        << asc;
    // 60 characters: 40 - 30 = 10 blanks.
    EXPECT_EQ(after_foot(), std::string(10, ' ') +
                                "The Emperor is currently VAvOvov with a score of 2147483647.\r\n");
    EXPECT_EQ(tmp.get("KVHIST.CSV"),
              "night,slot,empire,score,planets,population,credits\r\n"
              "2024-05-06,2,Small,200,1,0,0\r\n"
              "2024-05-06,3,VAvOvov,2147483647,697,235270138,0\r\n");
}

// The score history: one CSV row per occupied slot, in slot order, decoded from code page 437
// as a PC screen shows each byte, quoted where RFC 4180 asks for it.
TEST_F(ScoreBulletin, TheHistoryGetsOneRowPerOccupiedSlot) {
    night.players[1] = planets_only("The VAvovov", 12, 110);  // 3,500
    night.players[1].credits = -5;
    night.players[2].score = 99999;  // empty: no row
    night.players[3] = planets_only("Kings, \"Queens\"", 1, 0);
    // e-acute, theta, a smiling face, CR, ESC and a double line: every byte its glyph, so no
    // control character reaches the file.
    night.players[7] = planets_only("\x82t\xe9 \x01\r\x1b\xcd", 1, 0);
    night.players[7].food_planets = 2;
    night.players[7].soldier_planets = 3;
    night.players[20] = planets_only("Zed", 1, 4);
    night.players[20].credits = 2147483647;

    scores_phase(night);

    EXPECT_EQ(tmp.get("KVHIST.CSV"),
              "night,slot,empire,score,planets,population,credits\r\n"
              "2024-05-06,1,The VAvovov,3500,12,110,-5\r\n"
              "2024-05-06,3,\"Kings, \"\"Queens\"\"\",200,1,0,0\r\n"
              "2024-05-06,7,\xC3\xA9t\xCE\x98 \xE2\x98\xBA\xE2\x99\xAA\xE2\x86\x90\xE2\x95\x90,"
              "1200,6,0,0\r\n"
              "2024-05-06,20,Zed,240,1,4,2147483647\r\n");
}

// The header comes with the file's first rows; KVMAINT never reads the file, so whatever it
// already holds, damaged or not, stays as it is in front of the new rows.
TEST_F(ScoreBulletin, TheHistoryHeaderIsWrittenOnlyIntoANewOrEmptyFile) {
    const std::string header = "night,slot,empire,score,planets,population,credits\r\n";
    const std::string row = "2024-05-06,4,Only,200,1,0,0\r\n";
    struct Case {
        const char* what;
        const char* before;  // nullptr: no file
        std::string after;
    };
    const Case cases[] = {
        {"no file", nullptr, header + row},
        {"an empty file", "", header + row},
        {"a history", "h\r\n2024-05-05,4,Only,0,0,0,0\r\n",
         "h\r\n2024-05-05,4,Only,0,0,0,0\r\n" + row},
        {"a damaged last line", "\x01\"2024-05", "\x01\"2024-05" + row},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(tmp.path() / "KVHIST.CSV");
        if (c.before) tmp.put("KVHIST.CSV", c.before);
        night.players = empty_table();
        night.players[4] = planets_only("Only", 1, 0);
        scores_phase(night);
        EXPECT_EQ(tmp.get("KVHIST.CSV"), c.after);
    }

    // With the night's append buffers the rows of an earlier append may still be held: they
    // count as the file's, so the header is not written twice.
    std::filesystem::remove(tmp.path() / "KVHIST.CSV");
    {
        test::HeldAppends held(tmp.dir());
        scores_phase(night);
        scores_phase(night);
        held.close();
    }
    EXPECT_EQ(tmp.get("KVHIST.CSV"), header + row + row);

    // Nobody playing: no row, and no file made for none.
    std::filesystem::remove(tmp.path() / "KVHIST.CSV");
    night.players = empty_table();
    scores_phase(night);
    EXPECT_FALSE(tmp.has("KVHIST.CSV"));
}

}  // namespace
}  // namespace kv
