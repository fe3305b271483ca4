#include <gtest/gtest.h>

#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/random.h"
#include "maintenance/night.h"
#include "maintenance/phases.h"
#include "support/night_fixture.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::crlf;

class Bank : public test::NightFixture {
  protected:
    Bank() {
        for (int slot = 1; slot <= kSlotCount; ++slot) night.players[slot].name = "*";
        night.game.bank_shares_unsold = 100;
        night.game.bank_interest = 2;
    }

    PlayerRecord& shareholder(int slot, i16 shares) {
        PlayerRecord& p = night.players[slot];
        p.name = "Player " + std::to_string(slot);
        p.bank_shares = shares;
        return p;
    }
};

TEST_F(Bank, PricesAndDividendFollowTheFundsAndUnsoldShares) {
    struct Case {
        const char* what;
        double fund_1;
        double fund_4;
        i16 unsold;
        i32 price;   // the old value is 777
        i32 capped;  // the old value is 888
        double gain_for_3_shares;
    };
    const Case cases[] = {
        {"nothing in the bank", 0, 0, 100, 0, 0, 0},
        {"half the shares sold", 7000000, 5000000, 50, 240000, 240000, 14400},
        {"shares rounded down", 600000, 400000, 7, 142857, 142857, 61224},
        {"overflowing price, capped price", 1000000000, 2000000000, 100, 777, 5000000, 0},
        {"exactly the cap", 4000000, 1000000, 100, 5000000, 5000000, 0},
        {"just above the cap", 4000000, 1000001, 100, 5000001, 5000000, 0},
        {"halves go to the even price", 1.5, 1, 100, 2, 2, 0},
        {"more than 100 unsold", 3000, 0, 150, 3000, 3000, 0},
        {"a loss pays no dividend", -10000, 0, 50, -200, -200, 0},
        {"no shares unsold: both divisions abandoned", 1000, 0, 0, 1000, 1000, 0},
        {"funds beyond the largest real: the worth is abandoned", 1e308, 1e308, 50, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        night.game.bank_fund_1 = c.fund_1;
        night.game.bank_fund_4 = c.fund_4;
        night.game.bank_shares_unsold = c.unsold;
        night.game.bank_share_price = 777;
        night.game.bank_share_price_capped = 888;
        PlayerRecord& holder = shareholder(2, 3);
        holder.bank_balance = 0;

        bank_phase(night);

        EXPECT_EQ(night.game.bank_share_price, c.price);
        EXPECT_EQ(night.game.bank_share_price_capped, c.capped);
        EXPECT_EQ(holder.bank_balance, c.gain_for_3_shares);
        EXPECT_EQ(night.game.bank_shares_unsold, c.unsold);
    }
}

TEST_F(Bank, NegativeFundsAreZeroedAfterTheWorthIsTaken) {
    night.game.bank_fund_1 = 1500;
    night.game.bank_fund_2 = -500;
    night.game.bank_fund_3 = 250;
    night.game.bank_fund_4 = -0.25;
    night.game.bank_fund_5 = 0.25;

    bank_phase(night);

    EXPECT_EQ(night.game.bank_share_price, 1250);
    EXPECT_EQ(night.game.bank_fund_1, 1500);
    EXPECT_EQ(night.game.bank_fund_2, 0);
    EXPECT_EQ(night.game.bank_fund_3, 250);
    EXPECT_EQ(night.game.bank_fund_4, 0);
    EXPECT_EQ(night.game.bank_fund_5, 0.25);
}

TEST_F(Bank, ProfitsGoToOccupiedSlotsHoldingShares) {
    night.game.bank_fund_1 = 12000000;
    night.game.bank_shares_unsold = 50;  // dividend 4,800
    shareholder(2, 3).bank_balance = 100.5;
    shareholder(3, 0);
    shareholder(5, -2);
    night.players[4].bank_shares = 5;  // an empty slot
    shareholder(12, 1);
    tmp.put("12.ASC", crlf({"", "Earlier message"}));

    bank_phase(night);

    EXPECT_EQ(night.players[2].bank_balance, 14500.5);
    EXPECT_EQ(tmp.get("2.ASC"), crlf({"", "You gained 14400 credits from bank profits."}));
    EXPECT_EQ(tmp.get("2.ANS"), crlf({"", "\x1b[37mYou gained 14400 credits from bank profits."}));
    EXPECT_EQ(tmp.get("12.ASC"),
              crlf({"", "Earlier message", "", "You gained 4800 credits from bank profits."}));
    EXPECT_EQ(night.players[12].bank_balance, 4800);
    for (int slot : {3, 4, 5}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(night.players[slot].bank_balance, 0);
        EXPECT_FALSE(tmp.has(std::to_string(slot) + ".ASC"));
        EXPECT_FALSE(tmp.has(std::to_string(slot) + ".ANS"));
    }
    EXPECT_FALSE(tmp.has("TNEWS.ASC"));
}

TEST_F(Bank, InterestIsChargedOnEveryOverdrawnAccount) {
    struct Case {
        int slot;
        bool occupied;
        double before;
        double after;
    };
    const Case cases[] = {
        {1, true, -1000, -1020}, {2, true, -1001, -1022}, {3, false, -1000, -1020},
        {4, true, 5000, 5000},   {5, true, 0, 0},         {6, true, -0.5, -1.5},
    };
    for (const Case& c : cases) {
        if (c.occupied) shareholder(c.slot, 0);
        night.players[c.slot].bank_balance = c.before;
    }

    bank_phase(night);

    for (const Case& c : cases) {
        EXPECT_EQ(night.players[c.slot].bank_balance, c.after) << "slot " << c.slot;
    }
}

TEST_F(Bank, PresidentBelowTheFloorIsRemoved) {
    struct Case {
        double worth;
        i16 shares;
        bool removed;
    };
    // At a worth of 250,000 the stored factor 0.2 makes the test value 199,999.99925...
    for (Case c : {Case{250001, 80, false}, Case{250000, 80, true}, Case{250000, 3, true}}) {
        SCOPED_TRACE(c.worth);
        test::TempGameDir game;
        Night n{.dir = game.dir(), .screen = screen, .random = random, .clock = clock};
        for (int slot = 1; slot <= kSlotCount; ++slot) n.players[slot].name = "*";
        n.players[4].name = "Zorg";
        n.players[4].empire_name = "Zorg Dominion";
        n.players[4].bank_shares = c.shares;
        n.game.bank_fund_5 = c.worth;
        n.game.bank_shares_unsold = 100;
        n.game.bank_president = 4;
        n.game.bank_president_floor = 200000;
        n.game.bank_notice_1 = "Buy shares!";
        n.game.bank_notice_2 = "Now!";
        n.game.bank_notice_3 = "Today!";
        game.put("TNEWS.ASC", crlf({"Ruz Eza Ziriv Ovevi"}));

        bank_phase(n);

        if (!c.removed) {
            EXPECT_EQ(n.game.bank_president, 4);
            EXPECT_EQ(n.players[4].bank_shares, 80);
            EXPECT_EQ(n.game.bank_shares_unsold, 100);
            EXPECT_EQ(n.game.bank_notice_1.text(), "Buy shares!");
            EXPECT_FALSE(game.has("4.ASC"));
            EXPECT_EQ(game.get("TNEWS.ASC"), crlf({"Ruz Eza Ziriv Ovevi"}));
            continue;
        }
        EXPECT_EQ(n.game.bank_president, 0);
        EXPECT_EQ(n.players[4].bank_shares, 15);
        EXPECT_EQ(n.game.bank_shares_unsold, 136);
        EXPECT_EQ(n.game.bank_notice_1, FixedText<79>());
        EXPECT_EQ(n.game.bank_notice_2, FixedText<79>());
        EXPECT_EQ(n.game.bank_notice_3, FixedText<79>());
        EXPECT_EQ(
            game.get("4.ASC"),
            crlf({"", "You were forced to give up your presidency due to low stock prices!"}));
        EXPECT_EQ(game.get("4.ANS"), crlf({"",
                                           "\x1b[37mYou were forced to give up your presidency "
                                           "due to low stock prices!"}));
        EXPECT_EQ(game.get("TNEWS.ASC"),
                  crlf({"Ruz Eza Ziriv Ovevi", "",
                        "Zorg Dominion was kicked out of his bank presidency!"}));
        EXPECT_EQ(game.get("TNEWS.ANS"),
                  crlf({"", "\x1b[37mZorg Dominion was kicked out of his bank presidency!"}));
    }
}

// Profits are paid before interest is charged, and both before the president is removed: the
// president is paid on the shares held during the day.
TEST_F(Bank, ProfitsThenInterestThenThePresidency) {
    night.game.bank_fund_1 = 12500000;
    night.game.bank_shares_unsold = 50;  // worth 250,000, dividend 5,000
    night.game.bank_president = 4;
    night.game.bank_president_floor = 200000;
    shareholder(4, 80).bank_balance = -1000000;
    night.players[4].empire_name = "Zorg Dominion";

    bank_phase(night);

    EXPECT_EQ(night.players[4].bank_balance, -612000);  // -1,000,000 + 400,000, then 2 %
    EXPECT_EQ(night.players[4].bank_shares, 15);
    EXPECT_EQ(night.game.bank_shares_unsold, 86);
    EXPECT_EQ(tmp.get("4.ASC"),
              crlf({"", "You gained 400000 credits from bank profits.", "",
                    "You were forced to give up your presidency due to low stock prices!"}));
}

// With no shares unsold both divisions fail; the worth stays the plain sum and every later
// step still runs.
TEST_F(Bank, NoUnsoldSharesAbandonsOnlyTheDivisions) {
    night.game.bank_shares_unsold = 0;
    night.game.bank_fund_2 = 900;
    night.game.bank_fund_3 = -100;
    night.game.bank_president = 6;
    night.game.bank_president_floor = 1000;
    shareholder(6, 60).bank_balance = -1000;
    night.players[6].empire_name = "Xil";

    ASSERT_NO_THROW(bank_phase(night));

    EXPECT_EQ(night.game.bank_share_price, 800);
    EXPECT_EQ(night.game.bank_share_price_capped, 800);
    EXPECT_EQ(night.game.bank_fund_3, 0);
    EXPECT_EQ(night.players[6].bank_balance, -1020);  // no dividend, interest charged
    EXPECT_EQ(night.game.bank_president, 0);          // 800 - 160 is below the floor
    EXPECT_EQ(night.game.bank_shares_unsold, 36);
    EXPECT_EQ(tmp.get("6.ASC"),
              crlf({"", "You were forced to give up your presidency due to low stock prices!"}));
    EXPECT_EQ(tmp.get("TNEWS.ANS"),
              crlf({"", "\x1b[37mXil was kicked out of his bank presidency!"}));
    EXPECT_EQ(screen.row_text(9, 7, 51), "Intergalactic Bank Operations..... Completed.");
}

// A real result beyond the 64-bit range is an overflow: its statement is abandoned, the
// target keeps its value, nothing says "inf", and the phase goes on.
TEST_F(Bank, RealsBeyondTheLargestAbandonTheirStatementOnly) {
    // 1e308 written out exactly, as the double holds it.
    const std::string e308 =
        "1000000000000000010979063629440455417404923096773118463368106829031575854049114915371633"
        "2897849468889906124966972117251561159028374314008832830700919814604603127166450293302718"
        "5697489699588559043338384466165001178426897626212945177628091195786707458122783970171784"
        "415105291802893207873272974885715430223118336";
    ASSERT_EQ(e308.size(), 309u);
    night.game.bank_fund_1 = 1e308;
    night.game.bank_shares_unsold = 1;  // worth and dividend 1e308
    night.game.bank_interest = 200;
    shareholder(2, 2).bank_balance = 5;       // a profit of 2e308
    shareholder(3, 1).bank_balance = 1e308;   // a profit that fits, a balance that does not
    shareholder(4, 1).bank_balance = 0;       // both fit
    shareholder(5, 0).bank_balance = -1e308;  // three times -1e308 after interest
    shareholder(6, 0).bank_balance = -1000;

    ASSERT_NO_THROW(bank_phase(night));

    EXPECT_EQ(night.players[2].bank_balance, 5);
    EXPECT_FALSE(tmp.has("2.ASC"));
    EXPECT_FALSE(tmp.has("2.ANS"));
    EXPECT_EQ(night.players[3].bank_balance, 1e308);
    EXPECT_EQ(tmp.get("3.ASC"), crlf({"", "You gained " + e308 + " credits from bank profits."}));
    EXPECT_EQ(night.players[4].bank_balance, 1e308);
    EXPECT_EQ(tmp.get("4.ANS"),
              crlf({"", "\x1b[37mYou gained " + e308 + " credits from bank profits."}));
    EXPECT_EQ(night.players[5].bank_balance, -1e308);
    EXPECT_EQ(night.players[6].bank_balance, -3000);
    EXPECT_EQ(night.game.bank_share_price_capped, 5000000);
    EXPECT_EQ(screen.row_text(9, 7, 51), "Intergalactic Bank Operations..... Completed.");
}

TEST_F(Bank, PresidentFieldNamingNoSlotRemovesNobody) {
    night.game.bank_president = 21;
    night.game.bank_president_floor = 1000;  // above the worth of 0

    ASSERT_NO_THROW(bank_phase(night));

    EXPECT_EQ(night.game.bank_president, 21);
    EXPECT_EQ(night.game.bank_shares_unsold, 100);
    EXPECT_FALSE(tmp.has("TNEWS.ASC"));
}

}  // namespace
}  // namespace kv
