/*
 * Calls the covert handlers for dissension, demoralizing, tapping, hostages and bribes directly
 * and checks the player records and message files they leave. A test pushes the generator values
 * the handler will draw, kWin or kLose first, passes an entry naming attacker and target, and
 * compares the files as exact text. N.ASC and N.ANS are the plain and coloured twins of the
 * messages for slot N, and TNEWS is the public news. Some loops build a new night and directory
 * for each row but go on using the generator and progress indicator of the fixture.
 */
#include <gtest/gtest.h>

#include <climits>

#include "covert_fixture.h"
#include "gamedata/message_files.h"

namespace kv::test {
namespace {

using Handler = void (*)(CovertOps&, const CovertEntry&);

// GoogleTest builds a new fixture object for each test, so state held in its members starts afresh
// there but carries over between the rows of a loop inside one test.
class EspionageTest : public CovertFixture {};

// A fifth of the soldiers desert, rounded down, with the stored 0.2 (0.20000000298...): a
// thousand million soldiers lose two more than the decimal fifth. Both messages show the
// amount without the first character of its number text, so a negative amount loses its sign.
TEST_F(EspionageTest, DissensionTakesTheStoredFifthAndShowsTheBareAmount) {
    struct Case {
        i32 soldiers;
        i32 left;
        const char* bare;
    };
    // Nine soldiers give 1.8, rounded down to 1, so 8 stay. For -9 the product is -1.8 and
    // rounding down moves away from zero to -2, so -7 stay; cutting off the fraction would leave
    // -8.
    for (Case c : {Case{9, 8, "1"}, Case{0, 0, "0"}, Case{1000000000, 799999998, "200000002"},
                   Case{-9, -7, "2"}}) {
        SCOPED_TRACE(c.soldiers);
        // Messages are appended, so without this the block of the previous row would stand in
        // front of the one expected here.
        forget_files();
        player(3).soldiers = c.soldiers;
        random.push(kWin);
        support_dissension(ops, entry(2, 3, 4, 2));

        EXPECT_EQ(player(3).soldiers, c.left);
        const std::string notice = std::string(c.bare) + " soldiers deserted you!";
        EXPECT_EQ(asc(3), asc_block({notice}));
        EXPECT_EQ(ans(3), ans_block("\x1b[1;32m", {notice}));
        const std::string awol = std::string(c.bare) + " went AWOL in their empire!";
        const auto report = {
            std::string_view(
                "Your attempt to support dissention in Empire 3's empire was succesful!"),
            std::string_view(awol)};
        EXPECT_EQ(asc(2), asc_block(report));
        EXPECT_EQ(ans(2), ans_block("\x1b[1;33m", report));
        // A success stays out of the news: neither twin may even be created.
        EXPECT_FALSE(temp.has("TNEWS.ASC"));
        EXPECT_FALSE(temp.has("TNEWS.ANS"));
    }
}

TEST_F(EspionageTest, DemoralizeUsesTheStoredFactor) {
    struct Case {
        i16 before;
        i16 after;
    };
    // The rows fit a factor near 0.66 with the remainder rounded down: 66 * 0.66 = 43.56 leaves
    // 43, where two thirds would leave 44.
    for (Case c : {Case{100, 66}, Case{66, 43}, Case{50, 33}, Case{0, 0}}) {
        player(3).army_effectiveness = c.before;
        random.push(kWin);
        demoralize_army(ops, entry(2, 3, 5, 1));
        EXPECT_EQ(player(3).army_effectiveness, c.after) << c.before;
        // The amount is the difference after that rounding, not a rounded share of its own: 66 -
        // 43 = 23, while 34 percent of 66 rounded down would be 22.
        EXPECT_EQ(ops.amount, c.before - c.after) << c.before;
    }
}

// Neither text carries an amount, so a single starting value is enough here.
TEST_F(EspionageTest, DemoralizeSuccessMessages) {
    player(3).army_effectiveness = 100;
    random.push(kWin);
    demoralize_army(ops, entry(2, 3, 5, 1));

    const auto notice = {std::string_view(
        "Liquor and prostitution have cause a major decline in your army's effectivness!")};
    EXPECT_EQ(asc(3), asc_block(notice));
    EXPECT_EQ(ans(3), ans_block("\x1b[1;32m", notice));
    const auto report = {
        std::string_view("Your attempt to demoralize Empire 3's army was succesful!"),
        std::string_view("Liquor and prostitution caused their effectivness to drop sharply!")};
    EXPECT_EQ(asc(2), asc_block(report));
    EXPECT_EQ(ans(2), ans_block("\x1b[1;33m", report));
}

// A success with a notice and a report tells the target first, then the attacker.
TEST_F(EspionageTest, SuccessesWriteTheTargetsNoticeBeforeTheAttackersReport) {
    // The list fixes two orders at once: target before attacker, and within each pair the .ASC
    // twin before the .ANS twin.
    const std::initializer_list<std::string_view> order = {"3.ASC", "3.ANS", "2.ASC", "2.ANS"};
    expect_writing_order(order, [&] {
        random.push(kWin);
        support_dissension(ops, entry(2, 3, 4, 0));
    });
    expect_writing_order(order, [&] {
        random.push(kWin);
        demoralize_army(ops, entry(2, 3, 5, 0));
    });
    expect_writing_order(order, [&] {
        random.push(kWin);
        // Hostages draw twice: the first value decides success, the second sets the damage
        // fraction. Its size does not matter for the writing order.
        random.push(0.5);
        take_hostages(ops, entry(2, 3, 8, 0));
    });
}

// Every espionage failure: one agent lost (from 0 to -1), nothing else changed, and the
// target's, attacker's and news blocks with their colours.
TEST_F(EspionageTest, FailuresCostAnAgentAndMakeTheNews) {
    struct Case {
        const char* what;
        Handler handler;
        int op_code;
        const char* target_line;
        // The attacker's block is red for the first four operations and yellow for the two bribes,
        // so the colour belongs to the row. The target's green and the red of the news are the
        // same for all six.
        const char* attacker_colour;
        const char* attacker_line;
        const char* news_line;
    };
    // The texts are compared exactly, closing punctuation included: the news lines of the two
    // bribes end without an exclamation mark.
    const Case cases[] = {
        {"dissension", support_dissension, 4,
         "Empire 2 tried to support dissension in your empire!", "\x1b[1;31m",
         "You were caught attempting to support dissention in Empire 3's empire!",
         "Empire 2 tried to support dissension in Empire 3's empire!"},
        {"demoralize", demoralize_army, 5, "Empire 2 tried to demoralize your army!", "\x1b[1;31m",
         "You were caught attempting to demoralize Empire 3's army!",
         "Empire 2 tried to demoralize Empire 3's army!"},
        {"tap", tap_communications, 7, "Empire 2 tried to tap your communications!", "\x1b[1;31m",
         "You were caught attempting to tap Empire 3's communications!",
         "Empire 2 tried to tap Empire 3's communications!"},
        {"hostages", take_hostages, 8, "Empire 2 tried to take hostages in your empire!",
         "\x1b[1;31m", "Your attempt to take hostages in Empire 3's empire was unsuccessful!",
         "Empire 2 tried to take hostages in Empire 3's empire!"},
        {"general", bribe_general, 9, "Empire 2 attempted to bribe a general in your empire!",
         "\x1b[1;33m", "Your attempt to bribe a general in Empire 3's empire was unsuccesful!",
         "Empire 2 attempted to bribe a general in Empire 3's empire"},
        {"agent", bribe_agent, 10, "Empire 2 attempted to bribe an agent in your empire!",
         "\x1b[1;33m", "Your attempt to bribe an agent in Empire 3's empire was unsuccesful!",
         "Empire 2 attempted to bribe an agent in Empire 3's empire"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory and night for each row keep the lost agent and the message blocks of one
        // handler out of the checks of the next.
        TempGameDir fresh;
        Night other = night_in(fresh);
        CovertOps fresh_ops{other, progress, 0, {}, 0, 0};
        other.players[2].agents = 0;
        // These start above zero so that an effect applied in spite of the failure would show; a
        // share of zero soldiers or credits would go unnoticed.
        other.players[3].soldiers = 100;
        other.players[3].army_effectiveness = 100;
        other.players[3].credits = 1000;
        // The old message serves two checks: the notice has to be appended after it, and a failed
        // tap must not copy it to the attacker, whose files are expected to hold one block.
        fresh.put("3.ASC", "\r\nsecret\r\n");
        fresh.put("3.ANS", "\r\nsecret\r\n");
        const PlayerTable before = other.players;

        random.push(kLose);
        c.handler(fresh_ops, entry(2, 3, c.op_code, 0));

        EXPECT_EQ(other.players[2].agents, -1);
        // With the agent count checked and put back, comparing the encoded tables catches a change
        // to any other encoded field of any player, not just those set above.
        other.players[2].agents = 0;
        EXPECT_EQ(other.players.encode(), before.encode());
        EXPECT_EQ(fresh.get("3.ASC"), "\r\nsecret\r\n" + asc_block({c.target_line}));
        EXPECT_EQ(fresh.get("3.ANS"), "\r\nsecret\r\n" + ans_block("\x1b[1;32m", {c.target_line}));
        EXPECT_EQ(fresh.get("2.ASC"), asc_block({c.attacker_line}));
        EXPECT_EQ(fresh.get("2.ANS"), ans_block(c.attacker_colour, {c.attacker_line}));
        EXPECT_EQ(fresh.get("TNEWS.ASC"), asc_block({c.news_line}));
        EXPECT_EQ(fresh.get("TNEWS.ANS"), ans_block("\x1b[1;31m", {c.news_line}));
    }
}

TEST_F(EspionageTest, TapCopiesTheTargetsItemsAfterTheReport) {
    const std::string airliner =
        "Terrorists blew up an airliner, causing insurgencies to reach UNDER COUP!";
    temp.put("3.ASC", asc_block({airliner}));
    temp.put("3.ANS", ans_block("\x1b[1;31m", {airliner}));
    // The earlier block shows that both the report and the copied items are added at the end of
    // the attacker's file.
    temp.put("2.ASC", asc_block({"earlier"}));
    random.push(kWin);
    tap_communications(ops, entry(2, 3, 7, 2));

    const std::string report = "Your attempt to tap Empire 3's communications was succesful!";
    // A comma outside quotes splits a line into two items, and the blank after it is dropped. The
    // colour code counts as ordinary text, so in the .ANS twin it stays with the first item and
    // the second has none.
    EXPECT_EQ(asc(2), asc_block({"earlier"}) + asc_block({report}) +
                          crlf({"Terrorists blew up an airliner",
                                "causing insurgencies to reach UNDER COUP!"}));
    EXPECT_EQ(ans(2), ans_block("\x1b[1;33m", {report}) +
                          crlf({"\x1b[1;31mTerrorists blew up an airliner",
                                "causing insurgencies to reach UNDER COUP!"}));
    // The target's files stay as they were and the target is not told.
    EXPECT_EQ(asc(3), asc_block({airliner}));
    EXPECT_EQ(ans(3), ans_block("\x1b[1;31m", {airliner}));
    EXPECT_FALSE(temp.has("TNEWS.ASC"));
}

TEST_F(EspionageTest, TapTakesQuotedItemsWithoutTheirQuotes) {
    // The quoted part is one item, comma included, and what follows the closing quote up to the
    // next comma is discarded. Lines that are empty or hold just blanks give no item, and "four "
    // loses its trailing blank.
    temp.put("3.ASC", "\r\n\"one, two\" rest,three\r\n  \r\n\r\nfour \r\n");
    random.push(kWin);
    tap_communications(ops, entry(2, 3, 7, 2));
    EXPECT_EQ(asc(2), asc_block({"Your attempt to tap Empire 3's communications was succesful!"}) +
                          crlf({"one, two", "three", "four"}));
}

// A blank is code 32 alone: tabs at either end of a line are part of its item.
TEST_F(EspionageTest, TapKeepsTabsAtTheEndsOfItems) {
    temp.put("3.ASC", "\r\n\tTabbed line\r\nx\tend\t\r\n");
    random.push(kWin);
    tap_communications(ops, entry(2, 3, 7, 2));
    EXPECT_EQ(asc(2), asc_block({"Your attempt to tap Empire 3's communications was succesful!"}) +
                          "\tTabbed line\r\nx\tend\t\r\n");
}

TEST_F(EspionageTest, TapStopsAtACtrlZ) {
    temp.put("3.ASC", crlf({"one", "two"}) + "\x1a" + crlf({"after the end"}));
    // Code 26 ends an open quote as well: the item is what was read before it.
    temp.put("3.ANS", "\"quoted\x1a never closed\r\n");
    random.push(kWin);
    tap_communications(ops, entry(2, 3, 7, 2));
    const std::string report = "Your attempt to tap Empire 3's communications was succesful!";
    EXPECT_EQ(asc(2), asc_block({report}) + crlf({"one", "two"}));
    EXPECT_EQ(ans(2), ans_block("\x1b[1;33m", {report}) + crlf({"quoted"}));
}

// A message file that opens a quote and never closes it is one item of the rest of the file:
// the whole of it is copied as one line, however long.
TEST_F(EspionageTest, TapCopiesAnUnclosedQuoteOfManyMegabytesAsOneLine) {
    std::string body;
    // The size is tested before a line is added, so the body always ends with a complete line.
    // None of its lines holds a quote, which would close the item early.
    for (int i = 0; body.size() < 7'000'000; ++i) {
        body += "\x1b[1;31mMessage " + std::to_string(i) + ", with a comma\r\n";
    }
    temp.put("3.ASC", crlf({"first"}) + "\"" + body);
    // Here the quote is closed after the body, so " dropped" is discarded and reading goes on with
    // "last" as an item of its own.
    temp.put("3.ANS", "\"" + body + "\" dropped\r\nlast\r\n");
    random.push(kWin);
    tap_communications(ops, entry(2, 3, 7, 2));
    const std::string report = "Your attempt to tap Empire 3's communications was succesful!";
    // The last line end of the body belongs to the item and the copy adds its own, hence the
    // second "\r\n".
    EXPECT_EQ(asc(2), asc_block({report}) + crlf({"first"}) + body + "\r\n");
    EXPECT_EQ(ans(2), ans_block("\x1b[1;33m", {report}) + body + "\r\nlast\r\n");
}

TEST_F(EspionageTest, TapOfATargetWithoutMessagesCopiesNothingFromTheMissingTwin) {
    const std::string report = "Your attempt to tap Empire 3's communications was succesful!";
    {
        SCOPED_TRACE("only the ASCII twin");
        temp.put("3.ASC", asc_block({"plain"}));
        random.push(kWin);
        tap_communications(ops, entry(2, 3, 7, 2));
        EXPECT_EQ(asc(2), asc_block({report}) + crlf({"plain"}));
        EXPECT_EQ(ans(2), ans_block("\x1b[1;33m", {report}));
        // Reading a missing twin counts as reading nothing and must not create the file.
        EXPECT_FALSE(temp.has("3.ANS"));
    }
    {
        SCOPED_TRACE("no twin at all");
        random.push(kWin);
        tap_communications(ops, entry(2, 4, 7, 2));
        const std::string other = "Your attempt to tap Empire 4's communications was succesful!";
        // Both blocks share one directory, so the attacker's files still hold the result of the
        // first tap.
        EXPECT_EQ(asc(2), asc_block({report}) + crlf({"plain"}) + asc_block({other}));
        EXPECT_EQ(ans(2), ans_block("\x1b[1;33m", {report}) + ans_block("\x1b[1;33m", {other}));
        EXPECT_FALSE(temp.has("4.ASC"));
        EXPECT_FALSE(temp.has("4.ANS"));
    }
}

TEST_F(EspionageTest, TapOfOwnCommunicationsCopiesWhatTheFileHeldWhenTheCopyBegan) {
    temp.put("2.ASC", asc_block({"A, B"}));
    temp.put("2.ANS", asc_block({"C"}));
    random.push(kWin);
    tap_communications(ops, entry(2, 2, 7, 2));

    const std::string report = "Your attempt to tap Empire 2's communications was succesful!";
    // The report is appended before the copy starts, so it is copied too, but the copied lines are
    // not. A copy without a fixed end would meet its own output, starting with A again.
    EXPECT_EQ(asc(2), asc_block({"A, B"}) + asc_block({report}) + crlf({"A", "B", report}));
    EXPECT_EQ(ans(2), asc_block({"C"}) + ans_block("\x1b[1;33m", {report}) +
                          crlf({"C", "\x1b[1;33m" + report}));
}

TEST_F(EspionageTest, HostageRansomUsesTheDamageFraction) {
    struct Case {
        i32 credits;
        double draw;
        double fraction;
        i32 ransom;
    };
    // The rows fit a fraction of floor(draw * 20) / 100 and a ransom of credits times that
    // fraction plus 0.35 stored slightly low, rounded down. A draw of 0.37 gives 7.4, so 0.07;
    // 1000 credits then fall just short of 420 and pay 419, while 1001 pay 420. With a draw of
    // 0.0, 100 credits pay 34, not 35.
    const Case cases[] = {
        {1001, 0.37, 0.07, 420}, {1000, 0.37, 0.07, 419}, {100, 0.99, 0.19, 53},
        {100, 0.0, 0.0, 34},     {0, 0.5, 0.10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.credits);
        // Both balances are set again because the previous row moved credits between them.
        player(3).credits = c.credits;
        player(2).credits = 500;
        random.push(kWin);
        random.push(c.draw);
        take_hostages(ops, entry(2, 3, 8, 2));
        // The fraction is a computed double and is compared within a few units in the last place;
        // the whole-number ransom has to match exactly.
        EXPECT_DOUBLE_EQ(ops.damage_fraction, c.fraction);
        EXPECT_EQ(ops.amount, c.ransom);
        EXPECT_EQ(player(3).credits, c.credits - c.ransom);
        EXPECT_EQ(player(2).credits, 500 + c.ransom);
    }
}

TEST_F(EspionageTest, HostageMessagesCarryTheRansomWithItsBlank) {
    player(3).credits = 1001;
    random.push(kWin);
    random.push(0.37);
    take_hostages(ops, entry(2, 3, 8, 2));

    // The roll and the draw of the fraction each advance the indicator.
    EXPECT_EQ(progress.counter(), 3);
    const auto notice = {std::string_view(
        "You were forced to pay 420 credits to release hostages taken by terrorists!")};
    EXPECT_EQ(asc(3), asc_block(notice));
    EXPECT_EQ(ans(3), ans_block("\x1b[1;32m", notice));
    const auto report = {
        std::string_view("Your attempt to take hostages in Empire 3's empire was succesful!"),
        std::string_view("They were forced to pay you 420 credits.")};
    EXPECT_EQ(asc(2), asc_block(report));
    EXPECT_EQ(ans(2), ans_block("\x1b[1;33m", report));
}

TEST_F(EspionageTest, HostageGainThatOverflowsIsAbandonedAlone) {
    player(3).credits = 1001;
    // Ten below the top of the range leaves no room for a gain of 420.
    player(2).credits = INT32_MAX - 10;
    random.push(kWin);
    random.push(0.37);
    take_hostages(ops, entry(2, 3, 8, 2));
    // The deduction stands, 1001 - 420 = 581, and the report is written in full; just the addition
    // to the attacker is skipped.
    EXPECT_EQ(player(3).credits, 581);
    EXPECT_EQ(player(2).credits, INT32_MAX - 10);
    EXPECT_EQ(asc(2),
              asc_block({"Your attempt to take hostages in Empire 3's empire was succesful!",
                         "They were forced to pay you 420 credits."}));
}

// Hostages taken in one's own empire: the ransom leaves the credits and comes back to them.
TEST_F(EspionageTest, HostagesTakenInOnesOwnEmpireLeaveTheCreditsAsTheyWere) {
    player(3).credits = 1001;
    random.push(kWin);
    random.push(0.37);
    take_hostages(ops, entry(3, 3, 8, 2));
    // The gain has to start from the balance after the deduction: 1001 - 420 + 420. An attacker's
    // balance read beforehand would end at 1421.
    EXPECT_EQ(player(3).credits, 1001);
    EXPECT_EQ(asc(3),
              asc_block({"You were forced to pay 420 credits to release hostages taken by "
                         "terrorists!"}) +
                  asc_block({"Your attempt to take hostages in Empire 3's empire was succesful!",
                             "They were forced to pay you 420 credits."}));
}

TEST_F(EspionageTest, BribesMarkTheTargetsCharacterOnly) {
    struct Case {
        const char* what;
        Handler handler;
        // Pointers to members let one loop check both lists: flags is the one the handler marks,
        // other the one that must stay as it is.
        FixedText<20> PlayerRecord::*flags;
        FixedText<20> PlayerRecord::*other;
        const char* report;
    };
    const Case cases[] = {
        {"general", bribe_general, &PlayerRecord::bribed_generals, &PlayerRecord::bribed_agents,
         "Your attempt to bribe a general in Empire 3's empire was succesful!"},
        {"agent", bribe_agent, &PlayerRecord::bribed_agents, &PlayerRecord::bribed_generals,
         "Your attempt to bribe an agent in Empire 3's empire was succesful!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempGameDir fresh;
        Night other = night_in(fresh);
        CovertOps fresh_ops{other, progress, 0, {}, 0, 0};
        PlayerRecord& attacker = other.players[5];
        // Twenty different letters, one for each possible target slot, show which position
        // changed: target 3 replaces the c, target 20 the t at the end.
        attacker.*c.flags = "abcdefghijklmnopqrst";
        attacker.*c.other = "ABCDEFGHIJKLMNOPQRST";

        random.push(kWin);
        c.handler(fresh_ops, entry(5, 3, 0, 2));
        // The parentheses are needed because the call to str() binds tighter than the .* operator.
        EXPECT_EQ((attacker.*c.flags).str(), "abOdefghijklmnopqrst");
        // Bribing the same target again leaves its O in place but still writes another report.
        random.push(kWin);
        c.handler(fresh_ops, entry(5, 3, 0, 2));
        random.push(kWin);
        c.handler(fresh_ops, entry(5, 20, 0, 2));
        EXPECT_EQ((attacker.*c.flags).str(), "abOdefghijklmnopqrsO");
        EXPECT_EQ((attacker.*c.other).str(), "ABCDEFGHIJKLMNOPQRST");
        EXPECT_EQ(other.players[3].credits, 0);

        std::string report_3 = c.report;
        std::string report_20 = report_3;
        report_20.replace(report_20.find("Empire 3"), 8, "Empire 20");
        EXPECT_EQ(fresh.get("5.ASC"),
                  asc_block({report_3}) + asc_block({report_3}) + asc_block({report_20}));
        EXPECT_EQ(fresh.get("5.ANS"), ans_block("\x1b[1;33m", {report_3}) +
                                          ans_block("\x1b[1;33m", {report_3}) +
                                          ans_block("\x1b[1;33m", {report_20}));
        // A successful bribe is silent towards others: the target gets no notice and the news no
        // line.
        EXPECT_FALSE(fresh.has("3.ASC"));
        EXPECT_FALSE(fresh.has("TNEWS.ASC"));
    }
}

}  // namespace
}  // namespace kv::test
