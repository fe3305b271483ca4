#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "gamedata/message_files.h"
#include "maintenance/lottery_fixture.h"

namespace kv::test {
namespace {

const std::string kHeading = "The following numbers are the winners for the PICK-8 lottery:";

class Pick8 : public LotteryNight {
  protected:
    void draw_numbers(std::initializer_list<int> numbers) {
        for (int n : numbers) random.push(value_for(n, 201));
    }
    void run() { pick8_draw(night, progress); }
    // TNEWS.ASC after the heading and the winning line.
    std::string news_after_heading(std::string_view file = "TNEWS.ASC") const {
        std::string news = tmp.get(file);
        std::size_t pos = news.find("\r\n", news.find("PICK-8"));
        pos = news.find("\r\n", pos + 2);
        return pos == std::string::npos ? news : news.substr(pos + 2);
    }
};

TEST_F(Pick8, PublishesTheNumbersAlsoWithoutTickets) {
    draw_numbers({17, 45, 3, 88, 120, 7, 0, 199});
    tmp.put(kPick8File, "");
    run();
    const std::string line = "17 - 45 - 3 - 88 - 120 - 7 - 0 - 199";
    EXPECT_EQ(tmp.get("TNEWS.ASC"), crlf({"", kHeading, line}));
    EXPECT_EQ(tmp.get("TNEWS.ANS"), crlf({"", "\x1b[1;37m" + kHeading, line}));
    EXPECT_TRUE(tmp.has(kPick8File));
    EXPECT_EQ(tmp.get(kPick8File), "");
}

TEST_F(Pick8, OneMatchWritesItsNewsAndTwinMessagesExactly) {
    draw_numbers({17, 45, 3, 88, 120, 7, 0, 199});
    occupy(12, "Iron Fist   ");
    tmp.put(kPick8File, crlf({"12,1,2,4,5,6,199,8,9"}));
    run();
    EXPECT_EQ(news_after_heading(), crlf({"Iron Fist matched 1 digits!"}));
    EXPECT_EQ(news_after_heading("TNEWS.ANS"), crlf({"\x1b[32;0mIron Fist matched 1 digits!"}));
    EXPECT_EQ(
        tmp.get("12.ASC"),
        crlf({"", "You matched 1 digit in the Pick-8 lotto, winning 5000 defense stations!"}));
    EXPECT_EQ(tmp.get("12.ANS"),
              crlf({"",
                    "\x1b[1;37mYou matched 1 digit in the Pick-8 lotto; winning 5000 defense "
                    "stations!"}));
    EXPECT_EQ(player(12).defense_platforms, 5000);
    EXPECT_EQ(tmp.get(kPick8File), "");
}

struct MatchCase {
    int matches;
    std::string_view asc_line;
    std::string_view ans_line;
};

// Winning numbers 10..17; a ticket with m of them and 201 elsewhere matches m times.
TEST_F(Pick8, EachMatchCountPaysItsPrize) {
    const MatchCase cases[] = {
        {2, "You matched 2 digits in the Pick-8 lotto, winning 50 000 defense stations!",
         "You matched 2 digits in the Pick-8 lotto; winning 50 000 defense stations!"},
        {3, "You matched 3 digits in the Pick-8 lotto, winning 100 000 defense stations!",
         "You matched 3 digits in the Pick-8 lotto; winning 100 000 defense stations!"},
        {4, "You matched 4 digits in the Pick-8 lotto, winning 250 000 defense stations!",
         "You matched 4 digits in the Pick-8 lotto; winning 250 000 defense stations!"},
        {5, "You matched 5 digits in the Pick-8 lotto, winning 20 000 Mark IV Battle Cruisers",
         "You matched 5 digits in the Pick-8 lotto; winning 20 000 Mark IV Battle Cruisers"},
        {6, "You matched 6 digits in the Pick-8 lotto; winning 25 Free PROTECTION turns!!",
         "You matched 6 digits in the Pick-8 lotto; winning 25 Free PROTECTION turns!!"},
        {7, "You matched 7 digits in the Pick-8 lotto; winning 20 free TURNS!",
         "You matched 7 digits in the Pick-8 lotto; winning 20 free TURNS!"},
        {8, "You matched 8 digits in the Pick-8 lotto, winning 1 Armageddon device & Flagship!",
         "You matched 8 digits in the Pick-8 lotto, winning 1 Armageddon device & Flagship!"},
    };
    std::string tickets;
    for (const MatchCase& c : cases) {
        occupy(c.matches, "E" + std::to_string(c.matches)).protection_turns = 10;
        tickets += std::to_string(c.matches);
        for (int i = 0; i < 8; ++i) tickets += "," + std::to_string(i < c.matches ? 10 + i : 201);
        tickets += "\r\n";
    }
    draw_numbers({10, 11, 12, 13, 14, 15, 16, 17});
    tmp.put(kPick8File, tickets);
    run();

    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.matches);
        const int slot = c.matches;
        EXPECT_EQ(tmp.get(message_file_name(slot, ".ASC")), crlf({"", c.asc_line}));
        EXPECT_EQ(tmp.get(message_file_name(slot, ".ANS")),
                  crlf({"", "\x1b[1;37m" + std::string(c.ans_line)}));
    }
    EXPECT_EQ(player(2).defense_platforms, 50000);
    EXPECT_EQ(player(3).defense_platforms, 100000);
    EXPECT_EQ(player(4).defense_platforms, 250000);
    EXPECT_EQ(player(5).heavy_cruisers, 20000);
    EXPECT_EQ(player(6).protection_turns, 35);
    EXPECT_EQ(player(7).turns_left, 20);
    EXPECT_EQ(player(8).armageddon_devices, 1);
    EXPECT_EQ(player(8).flagship_level, 7);
    EXPECT_EQ(player(8).flagship_strength, 100);
    EXPECT_EQ(news_after_heading(),
              crlf({"E2 matched 2 digits!", "E3 matched 3 digits!", "E4 matched 4 digits!",
                    "E5 matched 5 digits!", "E6 matched 6 digits!", "E7 matched 7 digits!",
                    "E8 matched 8 digits!"}));
}

TEST_F(Pick8, SixMatchesGiveAtLeastTwentyFiveProtectionTurns) {
    const std::pair<i16, i16> cases[] = {{0, 25}, {-7, 25}, {3, 28}, {100, 125}, {32760, 32760}};
    std::string tickets;
    int slot = 1;
    for (auto [before, after] : cases) {
        occupy(slot, "P").protection_turns = before;
        tickets += std::to_string(slot++) + ",1,2,3,4,5,6,200,200\r\n";
    }
    draw_numbers({1, 2, 3, 4, 5, 6, 7, 8});
    tmp.put(kPick8File, tickets);
    run();
    slot = 1;
    for (auto [before, after] : cases) EXPECT_EQ(player(slot++).protection_turns, after) << before;
}

TEST_F(Pick8, MatchesCountEachPickOnceAndEachTicketAlone) {
    draw_numbers({17, 5, 5, 9, 100, 101, 102, 103});
    occupy(1, "All Seventeen");
    occupy(2, "Five Nine");
    occupy(3, "Nothing");
    tmp.put(kPick8File, crlf({"1,17,17,17,17,17,17,17,17", "2,5,9,0,1,2,3,4,6", "3,0,1,2,3,4,6,7,8",
                              "2,5,5,200,200,200,200,200,200"}));
    run();
    EXPECT_EQ(player(1).armageddon_devices, 1);
    EXPECT_EQ(player(2).defense_platforms, 100000);  // two matches twice
    EXPECT_FALSE(tmp.has("3.ASC"));
    EXPECT_EQ(news_after_heading(),
              crlf({"All Seventeen matched 8 digits!", "Five Nine matched 2 digits!",
                    "Five Nine matched 2 digits!"}));
}

TEST_F(Pick8, EmptySlotTicketsWinNothing) {
    draw_numbers({1, 2, 3, 4, 5, 6, 7, 8});
    tmp.put(kPick8File, crlf({"4,1,2,3,4,5,6,7,8"}));
    run();
    EXPECT_EQ(news_after_heading(), "");
    EXPECT_EQ(player(4).armageddon_devices, 0);
    EXPECT_FALSE(tmp.has("4.ASC"));
}

TEST_F(Pick8, PrizeThatWouldOverflowIsAbandonedAndStillAnnounced) {
    draw_numbers({1, 2, 3, 4, 5, 6, 7, 8});
    occupy(2, "Full").defense_platforms = INT_MAX - 100;
    occupy(3, "Busy").turns_left = 32760;
    tmp.put(kPick8File, crlf({"2,1,200,200,200,200,200,200,200", "3,1,2,3,4,5,6,7,200"}));
    run();
    EXPECT_EQ(player(2).defense_platforms, INT_MAX - 100);
    EXPECT_EQ(player(3).turns_left, 32760);
    EXPECT_TRUE(tmp.has("2.ASC"));
    EXPECT_TRUE(tmp.has("3.ASC"));
}

// Damaged ticket files: every case has one sound winning ticket of slot 5 first.
struct DamagedCase {
    std::string_view what;
    std::string_view rest;
};

TEST_F(Pick8, DamagedTicketFilesSettleTheSoundTicketsAndAreEmptied) {
    const DamagedCase cases[] = {
        {"blank lines after the last ticket", "\r\n\r\n   \r\n"},
        {"a last ticket cut short", "5,1,2,3,4,5\r\n"},
        {"a ticket cut short after a comma", "5,1,2,3,4,5,6,7,"},
        {"slot 0", "0,1,2,3,4,5,6,7,8\r\n"},
        {"slot 21", "21,1,2,3,4,5,6,7,8\r\n"},
        {"slot -1", "-1,1,2,3,4,5,6,7,8\r\n"},
        {"a pick that is no number", "5,1,2,x,4,5,6,7,8\r\n"},
        {"an empty pick", "5,1,2,,4,5,6,7,8\r\n"},
        {"a pick beyond 16 bits", "5,1,2,65539,4,5,6,7,8\r\n"},
        {"a slot beyond 16 bits", "65541,1,2,3,4,5,6,7,8\r\n"},
        // Read as an item, the Ctrl-Z would take the eight after it into a bad ticket and
        // settle the winning ticket that follows.
        {"a Ctrl-Z, then what follows it", "\x1a,0,0,0,0,0,0,0,0\r\n5,1,2,3,4,5,6,7,8\r\n"},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempGameDir fresh;
        ScriptedRandom r;
        for (int n = 1; n <= 8; ++n) r.push(value_for(n, 201));
        Night n{.dir = fresh.dir(), .screen = screen, .random = r, .clock = clock};
        for (int slot = 1; slot <= kSlotCount; ++slot) n.players[slot].name = "*";
        n.players[5].name = "Sysop";
        n.players[5].empire_name = "Five";
        fresh.put(kPick8File, "5,1,200,200,200,200,200,200,200\r\n" + std::string(c.rest));

        pick8_draw(n, progress);

        EXPECT_EQ(n.players[5].defense_platforms, 5000);
        EXPECT_EQ(n.players[5].armageddon_devices, 0);
        EXPECT_EQ(fresh.get("TNEWS.ASC"),
                  crlf({"", kHeading, "1 - 2 - 3 - 4 - 5 - 6 - 7 - 8", "Five matched 1 digits!"}));
        EXPECT_TRUE(fresh.has(kPick8File));
        EXPECT_EQ(fresh.get(kPick8File), "");
    }
}

// Any error but an overflow ends the run before the file is emptied: the tickets wait for the
// next night.
TEST_F(Pick8, AMessageFileThatCannotBeWrittenEndsItWithTheTicketsKept) {
    draw_numbers({1, 2, 3, 4, 5, 6, 7, 8});
    occupy(2, "Two");
    const std::string tickets = crlf({"2,1,200,200,200,200,200,200,200"});
    tmp.put(kPick8File, tickets);
    std::filesystem::create_directory(tmp.path() / "2.ASC");
    EXPECT_THROW(run(), RunError);
    EXPECT_EQ(tmp.get(kPick8File), tickets);
    EXPECT_EQ(player(2).defense_platforms, 0);
}

TEST_F(Pick8, MissingTicketFileIsLeftExistingAndEmpty) {
    draw_numbers({1, 2, 3, 4, 5, 6, 7, 8});
    run();
    EXPECT_EQ(tmp.get("TNEWS.ASC"), crlf({"", kHeading, "1 - 2 - 3 - 4 - 5 - 6 - 7 - 8"}));
    EXPECT_TRUE(tmp.has(kPick8File));
    EXPECT_EQ(tmp.get(kPick8File), "");
}

class SuperJackpot : public LotteryNight {
  protected:
    void draw_digits(int a, int b, int c, int d) {
        for (int digit : {a, b, c, d}) random.push(value_for(digit - 1, 4));
    }
    void run() { super_jackpot_draw(night, progress); }
};

TEST_F(SuperJackpot, SecondWinnerGetsTheRestartedJackpot) {
    draw_digits(3, 1, 4, 2);
    night.game.super_jackpot = 2500000;
    occupy(3, "First Light  ").credits = 10;
    player(7).empire_name = "Ghost";  // an empty slot is paid too
    tmp.put(kJackpotFile, crlf({"3,3142", "9,3141", "7,3142", "8,2413"}));
    run();

    EXPECT_EQ(player(3).credits, 2500010);
    EXPECT_EQ(player(7).credits, 1000000);
    EXPECT_EQ(night.game.super_jackpot, 1000000);
    const std::string news = crlf({"First Light won the super-jackpot of 2500000 credits!",
                                   "Ghost won the super-jackpot of 1000000 credits!"});
    EXPECT_EQ(tmp.get("TNEWS.ASC"), news);
    EXPECT_EQ(tmp.get("TNEWS.ANS"), news);
    EXPECT_EQ(tmp.get("3.ASC"), crlf({"", "You won the super-jackpot of 2500000 credits!"}));
    EXPECT_EQ(tmp.get("3.ANS"),
              crlf({"", "\x1b[1;37mYou won the super-jackpot of 2500000 credits!"}));
    EXPECT_FALSE(tmp.has("9.ASC"));
    EXPECT_EQ(tmp.get(kJackpotFile), "");
}

TEST_F(SuperJackpot, TheLowestAndHighestNumbersCanWin) {
    for (int digit : {1, 4}) {
        SCOPED_TRACE(digit);
        TempGameDir fresh;
        ScriptedRandom r;
        for (int i = 0; i < 4; ++i) r.push(digit == 1 ? 0.0 : 0.9999999);
        Night n{.dir = fresh.dir(), .screen = screen, .random = r, .clock = clock};
        n.game.super_jackpot = 1234567;
        fresh.put(kJackpotFile, "2,1111\r\n2,4444\r\n");  // one of the two wins
        super_jackpot_draw(n, progress);
        EXPECT_EQ(n.players[2].credits, 1234567);
    }
}

TEST_F(SuperJackpot, OverflowingCreditsAreKeptAndTheJackpotStillRestarts) {
    draw_digits(1, 2, 3, 4);
    night.game.super_jackpot = 5000000;
    occupy(1, "Full").credits = INT_MAX - 5;
    tmp.put(kJackpotFile, "1,1234");
    run();
    EXPECT_EQ(player(1).credits, INT_MAX - 5);
    EXPECT_EQ(night.game.super_jackpot, 1000000);
    EXPECT_EQ(tmp.get("1.ASC"), crlf({"", "You won the super-jackpot of 5000000 credits!"}));
}

TEST_F(SuperJackpot, DamagedTicketsAreSkippedAndTheFileEmptied) {
    draw_digits(2, 2, 2, 2);
    night.game.super_jackpot = 3000000;
    tmp.put(kJackpotFile, "0,2222\r\n21,2222\r\n4,2222x\r\n4,,\r\n\"4\",2222\r\n6,2222\r\n7");
    run();
    EXPECT_EQ(player(4).credits, 3000000);  // the quoted slot is still a number
    EXPECT_EQ(player(6).credits, 1000000);
    EXPECT_EQ(player(7).credits, 0);
    EXPECT_EQ(tmp.get(kJackpotFile), "");
}

TEST_F(SuperJackpot, CtrlZEndsTheTickets) {
    draw_digits(2, 2, 2, 2);
    night.game.super_jackpot = 3000000;
    tmp.put(kJackpotFile, "4,1111\r\n\x1a\r\n2222\r\n6,2222\r\n");
    run();
    EXPECT_EQ(player(4).credits, 0);
    EXPECT_EQ(player(6).credits, 0);
    EXPECT_EQ(night.game.super_jackpot, 3000000);
    EXPECT_EQ(tmp.get(kJackpotFile), "");
}

TEST_F(SuperJackpot, MissingTicketFileIsLeftExistingAndEmpty) {
    draw_digits(1, 1, 1, 1);
    night.game.super_jackpot = 3000000;
    run();
    EXPECT_TRUE(tmp.has(kJackpotFile));
    EXPECT_EQ(tmp.get(kJackpotFile), "");
    EXPECT_EQ(night.game.super_jackpot, 3000000);
    EXPECT_FALSE(tmp.has("TNEWS.ASC"));
}

// Random and mutated ticket files through both readers. Run longer with KV_FUZZ_ITERATIONS.
TEST(TicketFuzz, RandomTicketFilesAreSettledOrSkippedAndEmptied) {
    int iterations = 1500;
    if (const char* env = std::getenv("KV_FUZZ_ITERATIONS")) iterations = std::atoi(env);
    std::mt19937 gen(20250304);
    const std::vector<std::string> tokens = {"1",
                                             "20",
                                             "0",
                                             "21",
                                             "-1",
                                             "7",
                                             "200",
                                             "32767",
                                             "32768",
                                             "-32768",
                                             "-32769",
                                             "99999999999999999999",
                                             "",
                                             "-",
                                             "+",
                                             "+5",
                                             " 5 ",
                                             "\"3\"",
                                             "\"unterminated",
                                             "\x1b[1m",
                                             "\t",
                                             "1e3",
                                             "0x10",
                                             "\xff",
                                             std::string(1, '\0'),
                                             "4444",
                                             "1111",
                                             "2222",
                                             "3333"};
    const std::vector<std::string> separators = {",", "\r\n", "\n", "\r", ", ", " ,", "\r\n\r\n"};
    Screen screen;
    FixedClock clock{{2025, 3, 4}, 1};
    for (int i = 0; i < iterations; ++i) {
        TempGameDir tmp;
        GameRandom random;
        random.seed(static_cast<std::uint32_t>(i));
        Night night{.dir = tmp.dir(), .screen = screen, .random = random, .clock = clock};
        for (int slot = 1; slot <= kSlotCount; slot += 2) night.players[slot].name = "*";
        night.game.super_jackpot = 2000000;
        TaskProgress progress{screen, 10, kMaintenanceBackground};

        for (const char* file : {kPick8File, kJackpotFile}) {
            std::string text;
            const int items = static_cast<int>(gen() % 60);
            for (int k = 0; k < items; ++k) {
                text += gen() % 4 == 0 ? tokens[gen() % tokens.size()]
                                       : std::to_string(static_cast<int>(gen() % 25) - 2);
                text += separators[gen() % separators.size()];
            }
            // Random bytes flipped or cut off.
            for (int flips = static_cast<int>(gen() % 4); flips > 0 && !text.empty(); --flips) {
                text[gen() % text.size()] = static_cast<char>(gen() % 256);
            }
            if (!text.empty() && gen() % 3 == 0) text.resize(gen() % text.size());
            tmp.put(file, text);
        }

        ASSERT_NO_THROW(pick8_draw(night, progress)) << i;
        ASSERT_NO_THROW(super_jackpot_draw(night, progress)) << i;
        ASSERT_EQ(tmp.get(kPick8File), "") << i;
        ASSERT_EQ(tmp.get(kJackpotFile), "") << i;
        // Empty slots never hold Pick-8 prizes.
        for (int slot = 1; slot <= kSlotCount; slot += 2) {
            ASSERT_EQ(night.players[slot].defense_platforms, 0) << i;
            ASSERT_EQ(night.players[slot].armageddon_devices, 0) << i;
        }
    }
}

}  // namespace
}  // namespace kv::test
