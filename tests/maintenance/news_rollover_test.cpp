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

class NewsRollover : public test::NightFixture {
  protected:
    const std::string plain_masthead = crlf(
        {"Ruz Eza Ziriv Ovevi", "As of 03-07-2024", "==================================", " "});
    const std::string ansi_masthead = crlf({"\x1b[0;32mRuz Eza Ziriv Ovevi", "As of 03-07-2024",
                                            "\x1b[1;32m==================================", " "});
};

TEST_F(NewsRollover, CarriesTodaysItemsOverOneALine) {
    tmp.put("TNEWS.ASC", crlf({"Ruz Eza Ziriv Ovevi", "As of 03-06-2024",
                               "==================================", " ", "", "Alpha, Beta",
                               "   Indented news", "\"Quoted, with comma\"", "Last"}));
    tmp.put("TNEWS.ANS", crlf({"\x1b[0;32mRuz Eza Ziriv Ovevi", "", "\x1b[1;37mA message",
                               "   \x1b[37mLeading blanks"}));

    news_rollover_phase(night);

    EXPECT_EQ(tmp.get("YNEWS.ASC"), crlf({"Ruz Eza Ziriv Ovevi", "As of 03-06-2024",
                                          "==================================", "Alpha", "Beta",
                                          "Indented news", "Quoted, with comma", "Last"}));
    EXPECT_EQ(tmp.get("YNEWS.ANS"), crlf({"\x1b[0;32mRuz Eza Ziriv Ovevi", "\x1b[1;37mA message",
                                          "\x1b[37mLeading blanks"}));
    EXPECT_EQ(tmp.get("TNEWS.ASC"), plain_masthead);
    EXPECT_EQ(tmp.get("TNEWS.ANS"), ansi_masthead);
}

// An edition saved by a DOS editor ends with a Ctrl-Z: it is no news, nor what follows it.
TEST_F(NewsRollover, CtrlZEndsTheEdition) {
    tmp.put("TNEWS.ASC", crlf({"Ruz Eza Ziriv Ovevi", "Last"}) + "\x1a");
    tmp.put("TNEWS.ANS", crlf({"\x1b[0;32mRuz", "Last"}) + "\x1a" + crlf({"stale", "older"}));

    news_rollover_phase(night);

    EXPECT_EQ(tmp.get("YNEWS.ASC"), crlf({"Ruz Eza Ziriv Ovevi", "Last"}));
    EXPECT_EQ(tmp.get("YNEWS.ANS"), crlf({"\x1b[0;32mRuz", "Last"}));
    EXPECT_EQ(tmp.get("TNEWS.ASC"), plain_masthead);
}

// An edition that opens a quote and never closes it is one item of the whole rest of the
// file, commas and line ends included: it becomes one line of yesterday's edition.
TEST_F(NewsRollover, UnclosedQuoteOfManyMegabytesIsOneLine) {
    std::string body;
    for (int i = 0; body.size() < 6'000'000; ++i) {
        body += "Empire " + std::to_string(i) + " bombed, again\r\n";
    }
    tmp.put("TNEWS.ASC", crlf({"Ruz Eza Ziriv Ovevi", "Before"}) + "\"" + body);
    tmp.put("TNEWS.ANS", "\"" + body + "\"after the quote\r\nnext");

    news_rollover_phase(night);

    EXPECT_EQ(tmp.get("YNEWS.ASC"), crlf({"Ruz Eza Ziriv Ovevi", "Before"}) + body + "\r\n");
    EXPECT_EQ(tmp.get("YNEWS.ANS"), body + "\r\nnext\r\n");
}

TEST_F(NewsRollover, FreshGameEditionLosesItsTrailingBlankLines) {
    const std::string fresh =
        crlf({"Ruz Eza Ziriv Ovevi", "As of 03-06-2024", "===================", "Korvane reset",
              "----------------", " ", " "});
    tmp.put("TNEWS.ASC", fresh);
    tmp.put("TNEWS.ANS", "\x1b[1;31m" + fresh);
    tmp.put("YNEWS.ASC", "old yesterday, longer than the new one\r\n\r\n\r\n\r\n\r\n\r\n");

    news_rollover_phase(night);

    const std::string carried = crlf({"Ruz Eza Ziriv Ovevi", "As of 03-06-2024",
                                      "===================", "Korvane reset", "----------------"});
    EXPECT_EQ(tmp.get("YNEWS.ASC"), carried);
    EXPECT_EQ(tmp.get("YNEWS.ANS"), "\x1b[1;31m" + carried);
    EXPECT_EQ(tmp.get("TNEWS.ASC"), plain_masthead);
    EXPECT_EQ(tmp.get("TNEWS.ANS"), ansi_masthead);
}

TEST_F(NewsRollover, SecondRunOnOneDayCarriesTheFirstRunsMastheadAndWhatCameAfter) {
    tmp.put("TNEWS.ASC", "");
    tmp.put("TNEWS.ANS", "");
    news_rollover_phase(night);
    tmp.dir().append("TNEWS.ASC", crlf({"", "Zorg bombed Xil"}));
    tmp.dir().append("TNEWS.ANS", crlf({"", "\x1b[1;31mZorg bombed Xil"}));

    news_rollover_phase(night);

    EXPECT_EQ(tmp.get("YNEWS.ASC"),
              crlf({"Ruz Eza Ziriv Ovevi", "As of 03-07-2024",
                    "==================================", "Zorg bombed Xil"}));
    EXPECT_EQ(tmp.get("YNEWS.ANS"),
              crlf({"\x1b[0;32mRuz Eza Ziriv Ovevi", "As of 03-07-2024",
                    "\x1b[1;32m==================================", "\x1b[1;31mZorg bombed Xil"}));
    EXPECT_EQ(tmp.get("TNEWS.ASC"), plain_masthead);
}

// A missing twin is an empty edition: the night must not end here, since the day's turns and
// treaty days are already on disk and a second run would count them again.
TEST_F(NewsRollover, MissingTwinIsAnEmptyEdition) {
    struct Case {
        const char* present;  // the today's twin that exists
        const char* carried;  // its yesterday's twin
        const char* emptied;  // the yesterday's twin of the missing one
    };
    for (Case c : {Case{"TNEWS.ANS", "YNEWS.ANS", "YNEWS.ASC"},
                   Case{"TNEWS.ASC", "YNEWS.ASC", "YNEWS.ANS"}}) {
        SCOPED_TRACE(c.present);
        test::TempGameDir game;
        Night n{.dir = game.dir(), .screen = screen, .random = random, .clock = clock};
        game.put(c.present, crlf({"", "Some news"}));
        game.put("YNEWS.ASC", "stale\r\n");
        game.put("YNEWS.ANS", "stale\r\n");

        ASSERT_NO_THROW(news_rollover_phase(n));

        EXPECT_EQ(game.get(c.carried), crlf({"Some news"}));
        EXPECT_TRUE(game.has(c.emptied));
        EXPECT_EQ(game.get(c.emptied), "");
        EXPECT_EQ(game.get("TNEWS.ASC"), plain_masthead);
        EXPECT_EQ(game.get("TNEWS.ANS"), ansi_masthead);
    }
}

TEST_F(NewsRollover, TaskLineCompletesOnRowFive) {
    tmp.put("TNEWS.ASC", plain_masthead);
    tmp.put("TNEWS.ANS", ansi_masthead);
    news_rollover_phase(night);
    EXPECT_EQ(screen.row_text(5, 7, 51), "Updating Galactic News............ Completed.");
    EXPECT_EQ(screen.cell(5, 41).fg, 10);
}

}  // namespace
}  // namespace kv
