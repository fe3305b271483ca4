/*
 * Checks the nightly lotteries: a test sets up a pool of prize codes and some buyers, runs the
 * galactic lotto or the whole phase, and compares player records, stored files and messages. The
 * pool holds a code for each ticket and the number of the next one. A buyer of n tickets examines
 * n + 1, starting at that number, and a paid code becomes 0. Slots share the pool in ascending
 * order; it is stored after the last slot, redrawn first if the tickets have run past 1000.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/lotto_pool.h"
#include "maintenance/lottery_fixture.h"
#include "maintenance/phases.h"

namespace kv::test {
namespace {

// Building the string from two iterators keeps the zero bytes of the encoded pool; a C string
// would end at the first of them.
void put_pool(const TempGameDir& dir, const LottoPool& pool) {
    std::vector<std::uint8_t> bytes = pool.encode();
    dir.put(kLottoPoolFile, std::string(bytes.begin(), bytes.end()));
}

class GalacticLotto : public LotteryNight {
  protected:
    // This member hides the free function of the same name in the class and its tests, so the
    // two-argument one has to be called as test::put_pool.
    void put_pool(const LottoPool& pool) { test::put_pool(tmp, pool); }
    LottoPool stored_pool() const {
        std::string bytes = tmp.get(kLottoPoolFile);
        // Two bytes for the next ticket and two for each of 1000 codes make 2002. An ASSERT would
        // not compile here, because it returns without a value.
        EXPECT_EQ(bytes.size(), 2002u);
        return LottoPool::decode(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    // A pool starting at `next` with the given codes on tickets.
    static LottoPool pool_with(i16 next, std::initializer_list<std::pair<int, i16>> codes) {
        LottoPool pool;
        pool.next_ticket = next;
        for (auto [t, code] : codes) pool.ticket(t) = code;
        return pool;
    }
    void run() { galactic_lotto(night, progress); }
};

TEST_F(GalacticLotto, OneTicketBoughtExaminesTwo) {
    put_pool(pool_with(10, {{10, 5}, {11, 4}, {12, 3}}));
    occupy(3, "Drax").lotto_tickets = 1;
    run();

    // Tickets 10 and 11 pay codes 5 and 4. Ticket 12 lies just beyond the range, so its code 3
    // pays no platforms and stays in the pool.
    EXPECT_EQ(player(3).fighters, 500);
    EXPECT_EQ(player(3).transporters, 800);
    EXPECT_EQ(player(3).defense_platforms, 0);
    EXPECT_EQ(player(3).lotto_tickets, 0);
    LottoPool pool = stored_pool();
    EXPECT_EQ(pool.next_ticket, 12);
    EXPECT_EQ(pool.ticket(10), 0);
    EXPECT_EQ(pool.ticket(11), 0);
    EXPECT_EQ(pool.ticket(12), 3);
}

TEST_F(GalacticLotto, UsedUpPoolIsRedrawnAndStoredFromTicketOne) {
    put_pool(pool_with(995, {{995, 4}, {1000, 3}, {500, 2}}));
    occupy(7, "Vega").lotto_tickets = 10;
    occupy(9, "Late").lotto_tickets = 1;
    // The new pool's 83 draws fall on tickets 1..83 in order.
    for (int t = 1; t <= 83; ++t) random.push(value_for(t - 1, 999));
    run();

    // Tickets 995..1000 came from the old pool; 1001..1005 paid nothing, and so did 1006 and
    // 1007 of the later buyer: the pool is redrawn only after the last slot.
    EXPECT_EQ(player(7).transporters, 800);
    EXPECT_EQ(player(7).defense_platforms, 10000);
    EXPECT_EQ(player(9).fighters, 0);
    EXPECT_EQ(player(9).lotto_tickets, 0);
    // The redraw uses up exactly the 83 values pushed.
    EXPECT_EQ(random.remaining(), 0u);
    LottoPool pool = stored_pool();
    EXPECT_EQ(pool.next_ticket, 1);
    // Prizes are placed in falling order of code, the commonest first, so the last draw puts the
    // grand prize on ticket 83.
    EXPECT_EQ(pool.ticket(1), 5);
    EXPECT_EQ(pool.ticket(50), 5);
    EXPECT_EQ(pool.ticket(51), 4);
    EXPECT_EQ(pool.ticket(76), 3);
    EXPECT_EQ(pool.ticket(81), 2);
    EXPECT_EQ(pool.ticket(83), 1);
    EXPECT_EQ(pool.ticket(500), 2);  // the old codes are not cleared first
    EXPECT_EQ(pool.ticket(995), 0);
    EXPECT_EQ(pool.ticket(1000), 0);
    // The number is stored low byte first. The explicit length keeps the zero byte, where the
    // literal would otherwise end.
    EXPECT_EQ(tmp.get(kLottoPoolFile).substr(0, 2), std::string("\x01\x00", 2));
}

TEST_F(GalacticLotto, TwoBuyersGetConsecutiveBlocks) {
    put_pool(pool_with(1, {{4, 5}, {5, 4}, {6, 3}, {7, 2}}));
    occupy(2, "Alpha").lotto_tickets = 3;
    occupy(5, "Beta").lotto_tickets = 1;
    run();

    EXPECT_EQ(player(2).fighters, 500);  // tickets 1..4
    EXPECT_EQ(player(2).transporters, 0);
    EXPECT_EQ(player(5).transporters, 800);  // tickets 5..6
    EXPECT_EQ(player(5).defense_platforms, 10000);
    LottoPool pool = stored_pool();
    EXPECT_EQ(pool.next_ticket, 7);
    EXPECT_EQ(pool.ticket(7), 2);
    // The news gets a line for each winning ticket, not for each buyer, so Beta appears twice.
    EXPECT_EQ(tmp.get("TNEWS.ASC"),
              crlf({"Alpha won in the galactic lotto!", "Beta won in the galactic lotto!",
                    "Beta won in the galactic lotto!"}));
}

struct PrizeCase {
    i16 code;
    std::string_view headline;
    // The twins can differ in the prize line: codes 1 and 2 end in "!!" in the .ASC text alone,
    // and code 5 has a trailing blank in the .ANS text alone.
    std::string_view asc_line;
    std::string_view ans_line;
    // These are the balances after the prize, not the prize itself: credits include the 100 set
    // beforehand, so code 2 ends at 5000100.
    i32 credits, defense_platforms, heavy_cruisers, transporters, fighters;
};

TEST_F(GalacticLotto, EveryPrizeWritesItsLinesAndPaysItsEffect) {
    const PrizeCase cases[] = {
        {1, "You won the galactic lotto GRAND prize of:",
         "50000000 credits, and 75,000 defense platforms!!",
         "50000000 credits, and 75,000 defense platforms", 50000100, 75000, 0, 0, 0},
        {2, "You won the galactic lotto 'Super' prize of:",
         "5000000 credits, and 2,500 battle cruisers!!",
         "5000000 credits, and 2,500 battle cruisers", 5000100, 0, 2500, 0, 0},
        {3, "You won the galactic lotto 'Large' prize of:", "10,000 defense platforms!!",
         "10,000 defense platforms!!", 100, 10000, 0, 0, 0},
        {4, "You won the galactic lotto 'Medium' prize of:", "800 transporters!",
         "800 transporters!", 100, 0, 0, 800, 0},
        {5, "You won the galactic lotto 'Semi-Pathetic' prize of:", "500 fighters.",
         "500 fighters. ", 100, 0, 0, 0, 500},
    };
    for (const PrizeCase& c : cases) {
        SCOPED_TRACE(c.code);
        TempGameDir fresh;
        // Each code gets its own night and directory, so galactic_lotto is called directly; run()
        // would use the night of the fixture.
        Night n{.dir = fresh.dir(), .screen = screen, .random = random, .clock = clock};
        for (int slot = 1; slot <= kSlotCount; ++slot) n.players[slot].name = "*";
        PlayerRecord& p = n.players[12];
        p.name = "Sysop";
        // The trailing blanks must not reach the news line.
        p.empire_name = "The Red Host  ";
        p.lotto_tickets = 1;
        p.credits = 100;
        // One ticket bought examines 20 and 21, so the prize sits on the last ticket of the range.
        test::put_pool(fresh, pool_with(20, {{21, c.code}}));

        galactic_lotto(n, progress);

        EXPECT_EQ(fresh.get("TNEWS.ASC"), crlf({"The Red Host won in the galactic lotto!"}));
        EXPECT_EQ(fresh.get("TNEWS.ANS"),
                  crlf({"\x1b[1;37mThe Red Host won in the galactic lotto!"}));
        EXPECT_EQ(fresh.get("12.ASC"), crlf({"", c.headline, c.asc_line}));
        // The colour code goes on the headline; the blank line before it and the prize line after
        // it have none.
        EXPECT_EQ(fresh.get("12.ANS"),
                  crlf({"", "\x1b[1;37m" + std::string(c.headline), c.ans_line}));
        EXPECT_EQ(p.credits, c.credits);
        EXPECT_EQ(p.defense_platforms, c.defense_platforms);
        EXPECT_EQ(p.heavy_cruisers, c.heavy_cruisers);
        EXPECT_EQ(p.transporters, c.transporters);
        EXPECT_EQ(p.fighters, c.fighters);
    }
}

TEST_F(GalacticLotto, SeveralWinsOfOneSlotComeInTicketOrder) {
    put_pool(pool_with(1, {{1, 4}, {3, 5}}));
    occupy(9, "Orion").lotto_tickets = 2;
    run();
    EXPECT_EQ(tmp.get("9.ASC"),
              crlf({"", "You won the galactic lotto 'Medium' prize of:", "800 transporters!", "",
                    "You won the galactic lotto 'Semi-Pathetic' prize of:", "500 fighters."}));
    EXPECT_EQ(tmp.get("TNEWS.ANS"), crlf({"\x1b[1;37mOrion won in the galactic lotto!",
                                          "\x1b[1;37mOrion won in the galactic lotto!"}));
}

TEST_F(GalacticLotto, SlotsThatBoughtNothingKeepTheirCount) {
    put_pool(pool_with(1, {{1, 1}, {2, 1}}));
    player(4).lotto_tickets = 7;  // empty slot
    occupy(6, "Nadir").lotto_tickets = -2;
    // A count of 0 has to be passed over explicitly: by the n + 1 rule it would still examine
    // ticket 1 and win the grand prize.
    occupy(8, "Zenith").lotto_tickets = 0;
    run();

    EXPECT_EQ(player(4).lotto_tickets, 7);
    EXPECT_EQ(player(6).lotto_tickets, -2);
    // A grand prize paid to one of the three would show up as 50000000 in this sum.
    EXPECT_EQ(player(4).credits + player(6).credits + player(8).credits, 0);
    EXPECT_EQ(stored_pool().next_ticket, 1);
    EXPECT_FALSE(tmp.has("TNEWS.ASC"));
}

TEST_F(GalacticLotto, CodesOutsideThePrizesAreLeftAndPayNothing) {
    put_pool(pool_with(1, {{1, 6}, {2, -1}}));
    occupy(1, "Crux").lotto_tickets = 1;
    run();
    LottoPool pool = stored_pool();
    // A code is cleared when it pays, so these two stay although their tickets were examined and
    // the next ticket moved on.
    EXPECT_EQ(pool.ticket(1), 6);
    EXPECT_EQ(pool.ticket(2), -1);
    EXPECT_EQ(pool.next_ticket, 3);
    EXPECT_FALSE(tmp.has("1.ASC"));
    EXPECT_FALSE(tmp.has("TNEWS.ASC"));
}

TEST_F(GalacticLotto, TicketsBelowThePoolPayNothing) {
    put_pool(pool_with(-3, {{1, 4}, {2, 5}, {3, 3}}));
    // Tickets -3 to 0 lie before the first ticket and are passed over, but they still count
    // towards the six examined.
    occupy(2, "Lyra").lotto_tickets = 5;  // tickets -3..2
    run();
    EXPECT_EQ(player(2).transporters, 800);
    EXPECT_EQ(player(2).fighters, 500);
    EXPECT_EQ(player(2).defense_platforms, 0);
    EXPECT_EQ(stored_pool().next_ticket, 3);
}

TEST_F(GalacticLotto, MissingPoolFileHoldsNoPrizesAndIsWrittenInFull) {
    occupy(2, "Lyra").lotto_tickets = 2;  // tickets 0..2
    run();
    EXPECT_EQ(player(2).lotto_tickets, 0);
    EXPECT_FALSE(tmp.has("2.ASC"));
    LottoPool pool = stored_pool();
    EXPECT_EQ(pool.next_ticket, 3);
    // ASSERT stops at the first wrong code instead of reporting up to a thousand.
    for (i16 code : pool.codes) ASSERT_EQ(code, 0);
}

TEST_F(GalacticLotto, OverflowAbandonsOnlyThatAddition) {
    put_pool(pool_with(1, {{1, 1}}));
    PlayerRecord& p = occupy(3, "Rich");
    p.lotto_tickets = 1;
    p.credits = INT_MAX - 10;
    run();
    EXPECT_EQ(p.credits, INT_MAX - 10);
    // The two parts of the grand prize are added separately, so the platforms arrive although the
    // credits do not fit, and the ticket still counts as paid.
    EXPECT_EQ(p.defense_platforms, 75000);
    EXPECT_EQ(stored_pool().ticket(1), 0);
}

TEST_F(GalacticLotto, NextTicketStopsAtItsRangeAndTheRunRedraws) {
    put_pool(pool_with(32000, {}));
    // The next ticket would be 32000 + 32767 + 1 = 64768, too large for an i16. It stops within
    // the range, still past 1000, which brings on the redraw.
    occupy(3, "Greedy").lotto_tickets = 32767;
    // Equal values put all 83 draws on ticket 500; what matters here is their number.
    for (int i = 0; i < 83; ++i) random.push(0.5);
    run();
    EXPECT_EQ(player(3).lotto_tickets, 0);
    EXPECT_EQ(stored_pool().next_ticket, 1);
}

// Any error but an overflow ends the run: the prize paid so far lives only in memory, and
// GALLOT.DAT, not yet written back, still holds the ticket for the next try.
TEST_F(GalacticLotto, AMessageFileThatCannotBeWrittenEndsItBeforeThePoolIsStored) {
    put_pool(pool_with(1, {{1, 4}}));
    const std::string before = tmp.get(kLottoPoolFile);
    occupy(3, "Drax").lotto_tickets = 1;
    // A directory of that name makes opening the file for writing fail.
    std::filesystem::create_directory(tmp.path() / "3.ANS");
    EXPECT_THROW(run(), RunError);
    EXPECT_EQ(tmp.get(kLottoPoolFile), before);
    EXPECT_EQ(tmp.get("TNEWS.ASC"), crlf({"Drax won in the galactic lotto!"}));
}

class LotteryPhase : public LotteryNight {};

TEST_F(LotteryPhase, SeedsFromTheClockThenRunsTheThreeDrawsInOrder) {
    occupy(1, "Sol").lotto_tickets = 1;
    LottoPool pool;
    // One ticket bought examines tickets 1 and 2 and leaves the pool far from used up, so the
    // lotto draws nothing and the pushed values start with the Pick-8 numbers.
    pool.next_ticket = 1;
    pool.ticket(2) = 4;
    put_pool(tmp, pool);
    // The line holds the slot and then its eight numbers; the 3 is the one that matches.
    tmp.put(kPick8File, "1,3,0,0,0,0,0,0,0\r\n");
    tmp.put(kJackpotFile, "1,1111\r\n");
    night.game.super_jackpot = 2000000;
    for (int i = 0; i < 8; ++i) random.push(value_for(3, 201));  // winning numbers all 3
    // The values are consumed in the order pushed, so a jackpot drawn before the Pick-8 numbers
    // would take the wrong ones.
    for (int i = 0; i < 4; ++i) random.push(0.0);                // jackpot 1111

    lottery_phase(night);

    EXPECT_EQ(random.seeds(), std::vector<std::uint32_t>{45296});
    EXPECT_EQ(random.remaining(), 0u);
    EXPECT_EQ(tmp.get("TNEWS.ASC"),
              crlf({"Sol won in the galactic lotto!", "",
                    "The following numbers are the winners for the PICK-8 lottery:",
                    "3 - 3 - 3 - 3 - 3 - 3 - 3 - 3", "Sol matched 1 digits!",
                    "Sol won the super-jackpot of 2000000 credits!"}));
    EXPECT_EQ(player(1).transporters, 800);
    EXPECT_EQ(player(1).defense_platforms, 5000);
    EXPECT_EQ(player(1).credits, 2000000);
    EXPECT_EQ(tmp.get(kPick8File), "");
    EXPECT_EQ(tmp.get(kJackpotFile), "");
    EXPECT_EQ(screen.row_text(10, 7, 40), "Choosing lottery tickets..........");
    EXPECT_EQ(screen.row_text(10, 41, 51), " Completed.");
}

// The generator is seeded before the first draw of the phase, the used-up pool's redraw; the
// phase then draws the eight Pick-8 numbers and the four jackpot digits and nothing else, so
// the computer empire's turn continues the same sequence.
TEST(LotteryPhaseSeed, EveryDrawOfThePhaseComesFromTheSeededSequence) {
    TempGameDir tmp;
    Screen screen;
    // A real generator takes the place of the scripted one, which is why this test does without
    // the fixture.
    GameRandom random;
    FixedClock clock{{2025, 3, 4}, 61234};
    Night night{.dir = tmp.dir(), .screen = screen, .random = random, .clock = clock};
    for (int slot = 1; slot <= kSlotCount; ++slot) night.players[slot].name = "*";
    night.players[4].name = "Sysop";
    night.players[4].lotto_tickets = 1;  // tickets 999 and 1000 use the pool up
    LottoPool old;
    old.next_ticket = 999;
    old.ticket(700) = 3;
    put_pool(tmp, old);

    lottery_phase(night);

    GameRandom expected;
    expected.seed(61234);
    // The redraw overwrites the tickets it picks and clears none, so the expected pool has to
    // start as a copy of the old one, code on ticket 700 included.
    LottoPool pool = old;
    draw_new_pool(pool, expected);
    pool.next_ticket = 1;
    const std::vector<std::uint8_t> bytes = pool.encode();
    EXPECT_EQ(tmp.get(kLottoPoolFile), std::string(bytes.begin(), bytes.end()));
    std::string line;
    // No Pick-8 entries were stored, yet the numbers are drawn and announced. num_text brings its
    // own leading blank, which gives " - " between numbers, while the first uses the bare text.
    for (int i = 0; i < 8; ++i) {
        const i32 number = expected.draw(201, 0);
        line += i == 0 ? bare_text(number) : " -" + num_text(number);
    }
    EXPECT_EQ(tmp.get("TNEWS.ASC"),
              crlf({"", "The following numbers are the winners for the PICK-8 lottery:", line}));
    // The jackpot digits appear in no message here, so the values are just skipped, one for each
    // digit.
    for (int i = 0; i < 4; ++i) expected.next();
    EXPECT_EQ(random.next(), expected.next());
}

}  // namespace
}  // namespace kv::test
