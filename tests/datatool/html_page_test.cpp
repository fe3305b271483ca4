// KVDATA html: the page of a usual game, an empty game, hostile names, a damaged history and a
// slot taken over, the history reader, and the page written whole or not at all.
#include "datatool/html_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>
#include <tuple>

#include "data_fixture.h"
#include "gamedata/dir_lock.h"
#include "html_fixture.h"

namespace kv {
namespace {

using test::history_file;
using test::kUsualEmpires;
using test::kUsualHistory;
using test::put_page_game;

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The texts appear in the page in this order.
void expect_in_order(const std::string& page, const std::vector<std::string>& texts) {
    std::size_t at = 0;
    for (const std::string& t : texts) {
        const std::size_t found = page.find(t, at);
        ASSERT_NE(found, std::string::npos) << "not found (in order): " << t;
        at = found + t.size();
    }
}

TEST(HtmlPage, UsualGame) {
    test::TempGameDir t;
    put_page_game(t, kUsualEmpires);
    t.put("KVHIST.CSV", history_file(kUsualHistory));
    t.put("TOP.ANS", "\x1b[1;36mThe best ever: Quellan Reach\r\n");
    const test::ToolRun run = test::run_tool(t, {"html", "--title", "Zeta & Co"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string& page = run.out;
    EXPECT_TRUE(
        page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
                         "<meta charset=\"utf-8\">\n"
                         "<meta http-equiv=\"Content-Security-Policy\" "
                         "content=\"default-src 'none'; style-src 'unsafe-inline'; "
                         "base-uri 'none'; form-action 'none'\">\n"));
    EXPECT_NE(page.find("<title>Zeta &amp; Co</title>"), std::string::npos);
    EXPECT_NE(page.find("After the night of <time datetime=\"2026-12-24\">2026-12-24</time>"),
              std::string::npos);
    EXPECT_NE(page.find("The Emperor is currently <strong>The VAvOvov</strong> with a score of "
                        "22050."),
              std::string::npos);
    // By score, the tie by slot; the change since 2026-12-23; slot D's empire is new.
    expect_in_order(
        page,
        {"<tbody>\n<tr id=\"slot-A\"><td class=\"num\">1</td><td>A</td><td class=\"name\">The "
         "VAvOvov</td><td "
         "class=\"num\">91</td><td class=\"num\">372</td><td class=\"num\">22050</td><td "
         "class=\"num up\">+1050</td></tr>\n",
         "<tr id=\"slot-B\"><td class=\"num\">2</td><td>B</td><td class=\"name\">Quellan "
         "Reach</td><td "
         "class=\"num\">12</td><td "
         "class=\"num\">700</td><td class=\"num\">9664</td><td class=\"num up\">+164</td></tr>\n",
         "<tr id=\"slot-C\"><td class=\"num\">3</td><td>C</td><td class=\"name\">Orin "
         "Combine</td><td "
         "class=\"num\">7</td><td "
         "class=\"num\">400</td><td class=\"num\">9664</td><td class=\"num "
         "down\">\u2212136</td></tr>\n",
         "<tr id=\"slot-D\"><td class=\"num\">4</td><td>D</td><td class=\"name\">Sable "
         "Dominion</td><td "
         "class=\"num\">4</td><td class=\"num\">200</td><td class=\"num\">3079</td><td "
         "class=\"num\">new</td></tr>\n</tbody>"});
    // The chart: scores 0 to 25000 over 264 units from y 20; the nights from x 72 to the right
    // margin, which holds the longest name at the lines' ends, "D Sable Dominion": 16 letters
    // of 7.8 units and 10 units of room, 134.8 of the 720; so at x 72, 328.6 and 585.2.
    EXPECT_NE(page.find("<h2>Scores over the last 3 nights</h2>"), std::string::npos);
    EXPECT_EQ(count(page, "<g class=\"series"), 5u);
    EXPECT_EQ(count(page, "<circle "), 12u);
    EXPECT_NE(
        page.find("<g class=\"series s0\" data-slot=\"A\" aria-hidden=\"true\">\n<title>A "
                  "The VAvOvov</title>\n<polyline points=\"72.0,72.8 328.6,62.2 585.2,51.2\"/>"),
        std::string::npos);
    EXPECT_NE(page.find("<title>Scores of 5 empires from 2026-12-22 to 2026-12-24</title>"),
              std::string::npos);
    expect_in_order(page, {">2026-12-22</text>", ">2026-12-23</text>", ">2026-12-24</text>"});
    expect_in_order(page, {">0</text>", ">5000</text>", ">10k</text>", ">25k</text>"});
    // The table behind the chart: a row for each night, a column for each slot headed by its
    // last empire; an earlier empire's score carries its name.
    expect_in_order(page, {"<th scope=\"col\">C Orin Combine</th><th scope=\"col\">D Sable "
                           "Dominion</th></tr>",
                           "<tr><th scope=\"row\">2026-12-22</th><td class=\"num\">20000</td><td "
                           "class=\"num\">9000</td><td class=\"num\">9700</td><td "
                           "class=\"num\">5000 <small>Old Guard</small></td></tr>",
                           "<tr><th scope=\"row\">2026-12-24</th><td class=\"num\">22050</td><td "
                           "class=\"num\">9664</td><td class=\"num\">9664</td><td "
                           "class=\"num\">3079</td></tr>"});
    // The twins as a terminal shows them; yesterday's from its plain twin; no LSCORES file.
    expect_in_order(page,
                    {"<h2>Score bulletin</h2>", "<span class=\"f11\">A  The VAvOvov 22050</span>",
                     "   <span class=\"f10\">The Emperor is currently The VAvOvov with a score of "
                     "22050.</span>",
                     "<h2>Today's news</h2>", "<span class=\"f9\">The bank was robbed!</span>",
                     "<h2>Yesterday's news</h2>", "A quiet night.", "<h2>Top scores</h2>",
                     "<span class=\"f14\">The best ever: Quellan Reach</span>"});
    EXPECT_EQ(page.find("Last scores"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("src="), std::string::npos);
    EXPECT_EQ(page.find("href"), std::string::npos);

    // Fewer nights: only the last two are in the chart.
    const test::ToolRun two = test::run_tool(t, {"html", "--days", "2"});
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(two.out.find(">2026-12-22</text>"), std::string::npos);
    EXPECT_NE(two.out.find("<h2>Scores over the last 2 nights</h2>"), std::string::npos);
    EXPECT_EQ(count(two.out, "<circle "), 8u);

    for (const std::vector<std::string>& bad : {std::vector<std::string>{"html", "--days", "0"},
                                                {"html", "--days", "x"},
                                                {"html", "--days"},
                                                {"html", "--colour", "red"},
                                                {"html", "--title", ""}}) {
        EXPECT_EQ(test::run_tool(t, bad).status, kDataUsage) << bad.back();
    }
}

TEST(HtmlPage, EmptyGameSaysNoOnePlaysYet) {
    test::TempGameDir t;
    put_page_game(t, {});
    const test::ToolRun run = test::run_tool(t, {"html"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("<title>Korvane</title>"), std::string::npos);
    EXPECT_NE(run.out.find("<p class=\"note\">No one plays yet.</p>"), std::string::npos);
    EXPECT_NE(run.out.find("<p class=\"night\">No night has been recorded yet.</p>"),
              std::string::npos);
    EXPECT_NE(run.out.find("Sorry.... No one is playing yet! JOIN!!!!"), std::string::npos);
    EXPECT_EQ(run.out.find("Emperor</h2>"), std::string::npos);
    EXPECT_EQ(run.out.find("<table"), std::string::npos);
    EXPECT_EQ(run.out.find("<svg"), std::string::npos);
}

TEST(HtmlPage, HostileNamesAreTextAndAddNoElement) {
    const std::string script = "</pre><script>alert(1)</script>";
    const std::string img = "\"><img src=x onerror=alert(1)>";
    const std::string controls("Nul\0Bell\x07\x1b[1m", 13);
    test::TempGameDir t;
    put_page_game(t, {{1, script, 500, 1, 10}, {2, img, 400, 1, 10}, {3, controls, 300, 1, 10}});
    t.put("KVHIST.CSV", history_file({"2026-12-24,1," + script + ",500,1,10,0",
                                      "2026-12-24,2,\"\"\"><img src=x onerror=alert(1)>\",400,1,"
                                      "10,0"}));
    t.put("TNEWS.ANS", "\x1b[1;31m" + script + " bombed " + img + "\r\n");
    const test::ToolRun run = test::run_tool(t, {"html"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string& page = run.out;
    for (const char* element : {"<script", "<img", "</pre><", "<pre><"}) {
        EXPECT_EQ(page.find(element), std::string::npos) << element;
    }
    const std::string script_text = "&lt;/pre&gt;&lt;script&gt;alert(1)&lt;/script&gt;";
    const std::string img_text = "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;";
    // Ranking, Emperor, the line's title, its point, legend, table head, the bulletin's line
    // and its Emperor line, news.
    EXPECT_EQ(count(page, script_text), 9u);
    EXPECT_EQ(count(page, img_text), 7u);
    EXPECT_NE(page.find("<td class=\"name\">Nul Bell\u2022\u2190[1m</td>"), std::string::npos);
    EXPECT_EQ(count(page, "<pre class=\"ansi\">"), 3u);
    for (char c : page) {
        const auto b = static_cast<unsigned char>(c);
        ASSERT_TRUE(b >= 0x20 || b == '\n') << "a raw control byte " << int{b};
    }
}

TEST(HtmlPage, DamagedHistoryLineIsSkippedAndNamedAndATakenOverSlotIsANewLine) {
    test::TempGameDir t;
    put_page_game(t, kUsualEmpires);
    std::vector<std::string> lines = kUsualHistory;
    lines.insert(lines.begin() + 2, "2026-12-2x,2,Quellan Reach,1,1,1,1");  // line 4
    t.put("KVHIST.CSV", history_file(lines));
    const test::ToolRun run = test::run_tool(t, {"html"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "KVDATA: KVHIST.CSV line 4 skipped: the night is not a date YYYY-MM-DD.\n");
    EXPECT_EQ(count(run.out, "<g class=\"series"), 5u);
    expect_in_order(run.out, {"data-slot=\"D\" aria-hidden=\"true\">\n<title>D Old Guard</title>\n"
                              "<polyline points=\"72.0,231.2 328.6,241.8\"/>",
                              "data-slot=\"D\" aria-hidden=\"true\">\n<title>D Sable "
                              "Dominion</title>\n<polyline points=\"585.2,251.5\"/>"});
    EXPECT_NE(run.out.find("<td class=\"name\">Sable Dominion</td><td class=\"num\">4</td><td "
                           "class=\"num\">200</td><td class=\"num\">3079</td><td "
                           "class=\"num\">new</td>"),
              std::string::npos);
}

TEST(HtmlHistory, ReadsRfc4180AndNamesEachDamagedLine) {
    const std::string text =
        "night,slot,empire,score,planets,population,credits\r\n"  // 1
        "2026-12-22,1,Alpha,10,1,2,3\r\n"                         // 2
        "2026-12-23,2,Quellan\r\n"                                // 3
        "2026-12-23,2,\"Reach, the \"\"Great\"\"\",20,2,3,4\r\n"  // 4
        "2026-13-01,2,Beta,1,1,1,1\r\n"                           // 5
        "2026-12-23,21,Beta,1,1,1,1\r\n"                          // 6
        "2026-12-23,2,Beta,12a,1,1,1\r\n"                         // 7
        "2026-12-24,3,\"Two\r\nLines\",30,3,4,5\r\n"              // 8, 9: a line each
        "2026-12-24,4,\"X\"y,1,1,1,1\r\n"                         // 10
        "2026-12-24,5,\xC3\x84rne,-5,0,0,0\n"                     // 11: LF alone
        "2026-12-24,6,\xE2\x82\xACuro,1,1,1,1\r\n"                // 12: no code page 437 euro
        "\r\n"                                                    // 13
        "2026-02-29,7,Leap,1,1,1,1\r\n"                           // 14: 2026 is no leap year
        "2026-12-24,8,\"open,1,1,1,1\r\n";                        // 15: a quote never closed
    std::ostringstream warnings;
    const std::vector<HistoryRow> rows = parse_history(text, warnings);
    std::vector<std::size_t> named;
    std::istringstream said(warnings.str());
    for (std::string line; std::getline(said, line);) {
        const std::size_t at = line.find(" line ");
        ASSERT_NE(at, std::string::npos) << line;
        named.push_back(std::stoul(line.substr(at + 6)));
    }
    EXPECT_EQ(named, (std::vector<std::size_t>{3, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].empire, "Alpha");
    EXPECT_EQ(rows[0].day, 20809);  // 2026-12-22: 56 years and 14 leap days after 1970
    EXPECT_EQ(rows[1].empire, "Reach, the \"Great\"");
    EXPECT_EQ(rows[1].score, 20);
    EXPECT_EQ(rows[2].empire, "\x8Erne");
    EXPECT_EQ(rows[2].score, -5);
}

// A failure at any file operation of the run gives status 3 and leaves the old page or, when
// only the flush after the rename failed, the whole new one; never a part, never a file left
// behind. Once nothing fails, the new page is in its place.
TEST(HtmlPage, OutputIsReplacedWholeOrNotAtAll) {
    test::TempGameDir t;
    put_page_game(t, kUsualEmpires);
    t.put("KVHIST.CSV", history_file(kUsualHistory));
    t.put("index.html", "the old page");
    auto game = t.files();
    game.erase("index.html");
    std::vector<std::string> left;  // the page each failed run left
    std::string page;
    for (long fail_at = 1; fail_at < 200 && page.empty(); ++fail_at) {
        FaultPlan plan;
        plan.fail_at = fail_at;
        plan.errnum = 28;  // ENOSPC
        GameDir dir(t.path(), &plan);
        std::istringstream in;
        std::ostringstream out, err;
        DataSession session{dir, in, out, err, Charset::kUtf8};
        const std::vector<std::string> args = {"html", "--output", "index.html"};
        const int status = run_data_tool(session, args);
        auto files = t.files();
        const std::string now = files["index.html"];
        files.erase("index.html");
        EXPECT_EQ(files, game) << "failing operation " << fail_at;
        if (status == kDataDone) {
            page = now;
        } else {
            EXPECT_EQ(status, kDataFileError) << fail_at;
            EXPECT_NE(err.str(), "") << fail_at;
            left.push_back(now);
        }
    }
    ASSERT_TRUE(page.starts_with("<!DOCTYPE html>") && page.ends_with("</html>\n")) << page;
    ASSERT_GT(left.size(), 5u);  // the reads, the write, the flush, the rename each failed
    for (std::size_t i = 0; i < left.size(); ++i) {
        EXPECT_TRUE(left[i] == "the old page" || left[i] == page) << "failing operation " << i + 1;
    }
    EXPECT_EQ(left.front(), "the old page");
}

// Each damaged line costs only itself, whatever it holds: a number beyond its field in the
// player record, a quote never closed, a name longer than its 40 bytes, the wrong number of
// fields, a CR alone as line end, a night before the one above it. A byte-order mark at the
// start is no damage.
TEST(HtmlHistory, ADamagedLineCostsOnlyItself) {
    const std::string name40(40, 'N'), name41(41, 'N');
    const std::string text =
        "\xEF\xBB\xBFnight,slot,empire,score,planets,population,credits\r\n"  // 1
        "2024-01-05,1,Alpha,10,1,2,3\r\n"                                     // 2
        "2024-01-05,2,Beta,9223372036854775807,1,1,1\r\n"                     // 3
        "2024-01-05,2,Beta,-9223372036854775808,1,1,1\r\n"                    // 4
        "2024-01-05,2,Beta,2147483648,1,1,1\r\n"                              // 5: 2^31
        "2024-01-05,2,Beta,1,1,1,-2147483649\r\n"                             // 6
        "2024-01-05,2,Beta,1,1,99999999999999999999,1\r\n"                    // 7
        "2024-01-06,3,\"Orin Combine,1,2,3,4\r\n"                             // 8: never closed
        "2024-01-06,4," +
        name41 +
        ",1,1,1,1\r\n"                            // 9
        "2024-01-06,4,Gamma,1,1,1,1,1\r\n"        // 10: 8 fields
        "2024-01-06,5,Delta,1,1,1,1\r"            // 11: CR alone
        "2024-01-06,6,Eps,1,1,1,1\r\n"            // 12
        "2024-01-01,7,Late,1,1,1,1\r\n"           // 13: before 01-06
        "2024-01-06,8,Zeta,1,6442450941,1,1\r\n"  // 14: 3 x (2^31-1)
        "2024-01-06,8,Zeta,1,6442450942,1,1\r\n"  // 15
        "2024-01-07,9," +
        name40 + ",-2147483648,1,2147483647,1\r\n";  // 16
    std::ostringstream warnings;
    const std::vector<HistoryRow> rows = parse_history(text, warnings);
    EXPECT_EQ(warnings.str(),
              "KVDATA: KVHIST.CSV line 3 skipped: the score is beyond its field.\n"
              "KVDATA: KVHIST.CSV line 4 skipped: the score is beyond its field.\n"
              "KVDATA: KVHIST.CSV line 5 skipped: the score is beyond its field.\n"
              "KVDATA: KVHIST.CSV line 6 skipped: the credits is beyond its field.\n"
              "KVDATA: KVHIST.CSV line 7 skipped: the population is beyond its field.\n"
              "KVDATA: KVHIST.CSV line 8 skipped: a quote out of place.\n"
              "KVDATA: KVHIST.CSV line 9 skipped: the empire's name is longer than its 40 "
              "characters.\n"
              "KVDATA: KVHIST.CSV line 10 skipped: 8 fields, not 7.\n"
              "KVDATA: KVHIST.CSV line 11 skipped: it ends with a CR alone, not CR LF.\n"
              "KVDATA: KVHIST.CSV line 13 skipped: the night 2024-01-01 is before the night "
              "above it, 2024-01-06.\n"
              "KVDATA: KVHIST.CSV line 15 skipped: the planets is beyond its field.\n");
    std::vector<std::string> kept;
    for (const HistoryRow& r : rows) kept.push_back(r.empire);
    EXPECT_EQ(kept, (std::vector<std::string>{"Alpha", "Eps", "Zeta", name40}));
    EXPECT_EQ(rows[2].planets, 6442450941);
    EXPECT_EQ(rows[3].score, -2147483648);
    EXPECT_EQ(rows[3].population, 2147483647);
}

// A 19-digit score once sent the chart's axis into an endless loop (and the game's lock with
// it); now the line is skipped and the page made from the rest.
TEST(HtmlPage, AScoreBeyondItsFieldIsSkippedAndThePageMade) {
    test::TempGameDir t;
    put_page_game(t, kUsualEmpires);
    std::vector<std::string> lines = kUsualHistory;
    lines.push_back("2026-12-24,5,Huge,9223372036854775807,1,1,1");
    lines.push_back("2026-12-24,6,Low,-9223372036854775808,1,1,1");
    t.put("KVHIST.CSV", history_file(lines));
    const test::ToolRun run = test::run_tool(t, {"html"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "KVDATA: KVHIST.CSV line 14 skipped: the score is beyond its field.\n"
              "KVDATA: KVHIST.CSV line 15 skipped: the score is beyond its field.\n");
    EXPECT_EQ(count(run.out, "<g class=\"series"), 5u);
}

// --output never names a game file, by any spelling, path or link: status 2, nothing written.
TEST(HtmlPage, OutputNeverReplacesAGameFile) {
    test::TempGameDir t, elsewhere;
    put_page_game(t, kUsualEmpires);
    t.put("KVHIST.CSV", history_file(kUsualHistory));
    t.put("7.ASC", "a message\r\n");
    t.put("KVUNDO.1", "a backup");
    t.put("TEST", "the planet phase's trace");
    // The league's bulletin and folder.
    t.put("LEAGUE.ASC", "the league bulletin");
    t.put("KVLEAGUE/LEAGUE.CFG", "{}");
    t.put("KVLEAGUE/REFUSED/00070001.KVL", "{}");
    // A snapshot's file, and a history file of the sysop's own beside the game's.
    t.put("KVBACKUP/20240307-000000+0000-night/KVUSER.DAT", "a snapshot's player file");
    t.put("KVHIST.BAK", "the sysop's copy of the history");
    // A link to the player file, and one to the league's folder, where the system makes one
    // (Wine does not).
    std::error_code no_link;
    std::filesystem::create_symlink(t.path() / "KVUSER.DAT", elsewhere.path() / "link.html",
                                    no_link);
    std::filesystem::create_directory_symlink(t.path() / "KVLEAGUE", elsewhere.path() / "league",
                                              no_link);
    const auto before = t.files();
    const std::string root = t.path().string();
    for (const std::string& name :
         {std::string("kvuser.dat"),
          std::string("KVUSER.DAT"),
          std::string("./Kvuser.Dat"),
          std::string("sub/../kvuser.dat"),
          root + "/kvuser.DAT",
          std::string("game.cfg"),
          std::string("kvhist.csv"),
          std::string("7.asc"),
          std::string("12.TRT"),
          std::string("scfile.ans"),
          std::string("tnews.asc"),
          std::string("kvundo.1"),
          std::string("kvundo.jnl"),
          std::string("test"),
          std::string("TEST"),
          std::string("league.asc"),
          std::string("LEAGUE.ANS"),
          std::string("kvleague"),
          std::string("KVLEAGUE/LEAGUE.CFG"),
          std::string("kvleague/state.jsn"),
          std::string("KVLEAGUE/refused/00070001.kvl"),
          std::string("KVLEAGUE/page.html"),
          std::string("kvhist.bak"),
          std::string("KVHIST.HTML"),
          std::string("kvundo.7"),
          std::string("kvbackup"),
          std::string("KVBACKUP/page.html"),
          std::string("kvbackup/20240307-000000+0000-night/kvuser.dat"),
          root + "/KVBACKUP/20240307-000000+0000-night/page.html",
          root + "/KVLEAGUE/REFUSED/page.html",
          no_link ? std::string("kvuser.dat") : (elsewhere.path() / "link.html").string(),
          no_link ? std::string("kvleague/x.html")
                  : (elsewhere.path() / "league" / "page.html").string()}) {
        const test::ToolRun run = test::run_tool(t, {"html", "--output", name});
        EXPECT_EQ(run.status, kDataUsage) << name;
        EXPECT_EQ(run.err, "KVDATA: --output " + name +
                               " names a file of the game; nothing was written (try KVDATA "
                               "--help).\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(t.files(), before) << name;
    }
    // The bulletin where GAME.CFG puts it, outside the game directory.
    t.put("GAME.CFG", (elsewhere.path() / "Bulletin").string() + "\r\nDORINFO1.DEF\r\n");
    elsewhere.put("BULLETIN.ANS", "the board's bulletin");
    const test::ToolRun bulletin =
        test::run_tool(t, {"html", "--output", (elsewhere.path() / "bulletin.ans").string()});
    EXPECT_EQ(bulletin.status, kDataUsage);
    EXPECT_EQ(elsewhere.get("BULLETIN.ANS"), "the board's bulletin");
}

// Outside the game directory the name is used as given: a page of another case stays.
TEST(HtmlPage, OutputOutsideTheGameIsTheNameAsGiven) {
    test::TempGameDir t, www;
    put_page_game(t, kUsualEmpires);
    www.put("Korvane.html", "another page");
    const std::string page = (www.path() / "korvane.html").string();
    // Where the file system itself ignores case (Windows), the two names are one file.
    const bool one_file = www.has("korvane.html");
    ASSERT_EQ(test::run_tool(t, {"html", "--output", page}).status, kDataDone);
    if (!one_file) {
        EXPECT_EQ(www.get("Korvane.html"), "another page");
    }
    EXPECT_TRUE(www.get("korvane.html").starts_with("<!DOCTYPE html>"));
    // In the game directory, as every file there: an existing page of another case is it.
    t.put("Index.html", "the old page");
    ASSERT_EQ(test::run_tool(t, {"html", "--output", "index.html"}).status, kDataDone);
    EXPECT_TRUE(t.get("Index.html").starts_with("<!DOCTYPE html>"));
    EXPECT_FALSE(t.has("index.html") && t.get("index.html") == "the old page");
}

// Runs at once writing one page each leave a whole page and no temporary file.
TEST(HtmlPage, RunsAtOnceWritingOnePageAllSucceed) {
    test::TempGameDir t;
    put_page_game(t, kUsualEmpires);
    t.put("KVHIST.CSV", history_file(kUsualHistory));
    const auto before = t.files();
    std::vector<int> status(12, -1);
    std::vector<std::string> said(12);
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < status.size(); ++i) {
        runs.emplace_back([&, i] {
            const test::ToolRun run = test::run_tool(t, {"html", "--output", "page.html"});
            status[i] = run.status;
            said[i] = run.err;
        });
    }
    for (std::thread& r : runs) r.join();
    EXPECT_EQ(status, std::vector<int>(12, kDataDone));
    EXPECT_EQ(said, std::vector<std::string>(12));
    auto after = t.files();
    EXPECT_TRUE(after["page.html"].ends_with("</html>\n"));
    after.erase("page.html");
    EXPECT_EQ(after, before);
}

// A player file too short for its 20 records is an error naming the file, not a page.
TEST(HtmlPage, AShortPlayerFileIsStatus3) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1000}, std::size_t{7239}}) {
        test::TempGameDir t;
        put_page_game(t, kUsualEmpires);
        const std::string players = t.get("KVUSER.DAT");
        ASSERT_EQ(players.size(), 7240u);
        t.put("KVUSER.DAT", players.substr(0, size));
        const test::ToolRun run = test::run_tool(t, {"html"});
        EXPECT_EQ(run.status, kDataFileError) << size;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "KVDATA: cannot read " + (t.path() / "KVUSER.DAT").string() +
                               ": it holds " + std::to_string(size) +
                               " bytes, not the 7240 of 20 records\n");
    }
}

// A clock that, asked the time for the page, notes whether the game could be taken alone each
// time it was asked.
class LockProbeClock final : public Clock {
  public:
    explicit LockProbeClock(const std::filesystem::path& game) : game_(game) {}
    Date today() const override {
        const bool free = GameDirLock::try_acquire(game_).has_value();
        free_ = asked_++ == 0 ? free : free_ && free;
        return {2026, 12, 24};
    }
    int seconds_since_midnight() const override { return 0; }
    int utc_offset_minutes() const override { return 0; }
    std::chrono::nanoseconds steady() const override { return {}; }
    bool free() const { return free_; }

  private:
    std::filesystem::path game_;
    mutable bool free_ = false;
    mutable int asked_ = 0;
};

// The game is held while its files are read, and let go before the page is made (the time on
// the page is asked for after the reading): a night can start meanwhile.
TEST(HtmlPage, TheGameIsLetGoBeforeThePageIsMade) {
    test::TempGameDir t;
    put_page_game(t, kUsualEmpires);
    t.put("KVHIST.CSV", history_file(kUsualHistory));
    const LockProbeClock clock(t.path());
    std::istringstream in;
    std::ostringstream out, err;
    DataSession session{t.dir(), in, out, err, Charset::kUtf8, &clock};
    const std::vector<std::string> args = {"html", "--output", "page.html"};
    ASSERT_EQ(run_data_tool(session, args), kDataDone) << err.str();
    EXPECT_TRUE(clock.free());
    EXPECT_TRUE(t.get("page.html").ends_with("</html>\n"));
}

// The page says when it was made, from the clock given, in local time with its offset.
TEST(HtmlPage, CarriesTheTimeItWasMadeACaptionAndAnAnchorForEachRow) {
    test::TempGameDir t;
    put_page_game(t, kUsualEmpires);
    t.put("KVHIST.CSV", history_file(kUsualHistory));
    for (const auto& [offset, shown, machine] :
         {std::tuple{0, "2026-12-24 05:06 +0000", "2026-12-24T05:06+00:00"},
          std::tuple{-330, "2026-12-24 05:06 -0530", "2026-12-24T05:06-05:30"},
          std::tuple{60, "2026-12-24 05:06 +0100", "2026-12-24T05:06+01:00"}}) {
        const FixedClock clock({2026, 12, 24}, 5 * 3600 + 6 * 60 + 59, offset);
        std::istringstream in;
        std::ostringstream out, err;
        DataSession session{t.dir(), in, out, err, Charset::kUtf8, &clock};
        const std::vector<std::string> args = {"html"};
        ASSERT_EQ(run_data_tool(session, args), kDataDone) << err.str();
        EXPECT_NE(out.str().find("<p class=\"made\">Made <time datetime=\"" + std::string(machine) +
                                 "\">" + shown + "</time></p>"),
                  std::string::npos)
            << shown;
        if (offset != 0) continue;
        const std::string& page = out.str();
        EXPECT_NE(page.find("<table class=\"ranking\">\n<caption>The empires by score, with the "
                            "change since the night before</caption>"),
                  std::string::npos);
        expect_in_order(page, {"<tr id=\"slot-A\">", "<tr id=\"slot-B\">", "<tr id=\"slot-C\">",
                               "<tr id=\"slot-D\">"});
        EXPECT_NE(page.find("@media (prefers-color-scheme:light){"), std::string::npos);
    }
}

// Twenty empires over ten years: a line keeps about a thousand points, none is marked, the
// axis numbers are short, five leading empires are named at their lines' ends and the rest
// muted; the page stays small.
TEST(HtmlPage, TwentyEmpiresOverTenYears) {
    test::TempGameDir t;
    test::put_full_game(t, 3650, false);
    const test::ToolRun run = test::run_tool(t, {"html", "--days", "3650"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& page = run.out;
    EXPECT_NE(page.find("<h2>Scores over the last 3650 nights</h2>"), std::string::npos);
    EXPECT_EQ(count(page, "<g class=\"series"), 20u);
    EXPECT_EQ(count(page, " muted\" data-slot="), 15u);
    EXPECT_EQ(count(page, "<circle "), 0u);
    for (std::size_t at = page.find("<polyline points=\""); at != std::string::npos;
         at = page.find("<polyline points=\"", at + 1)) {
        const std::size_t end = page.find('"', at + 18);
        const std::size_t points = count(page.substr(at, end - at), ",");
        EXPECT_GE(points, 900u);
        EXPECT_LE(points, 1002u);
    }
    // The end labels: the five highest last scores (slots 20, 19, 18, 17, 16).
    expect_in_order(page, {"<text class=\"end s", ">T<tspan class=\"long\"> Empire 20</tspan>"});
    EXPECT_EQ(count(page, "<text class=\"end "), 5u);
    for (const char* letter : {">T<", ">S<", ">R<", ">Q<", ">P<"})
        EXPECT_NE(page.find(std::string(letter) + "tspan class=\"long\"> Empire"),
                  std::string::npos);
    // The axis: 0 to 80,000 by 20,000.
    expect_in_order(page,
                    {">0</text>", ">20k</text>", ">40k</text>", ">60k</text>", ">80k</text>"});
    EXPECT_LT(page.size(), 4'000'000u);
    EXPECT_EQ(page.find("logarithmic"), std::string::npos);
}

// Axis numbers stay short at any size of score, up to the field's largest and below zero.
TEST(HtmlPage, AxisNumbersAreShort) {
    test::TempGameDir t;
    put_page_game(t, kUsualEmpires);
    t.put("KVHIST.CSV",
          history_file({"2026-12-23,1,A,2147483647,1,1,1", "2026-12-23,2,B,1500000000,1,1,1",
                        "2026-12-24,1,A,2100000000,1,1,1", "2026-12-24,2,B,-1,1,1,1"}));
    const test::ToolRun big = test::run_tool(t, {"html"});
    ASSERT_EQ(big.status, 0) << big.err;
    expect_in_order(
        big.out, {"<h2>Scores over", "\u2212500M</text>", ">0</text>", ">500M</text>", ">1G</text>",
                  ">1.5G</text>", ">2G</text>", ">2.5G</text>", "</svg>"});
    t.put("KVHIST.CSV",
          history_file({"2026-12-23,1,A,-1500000,1,1,1", "2026-12-24,1,A,12000,1,1,1"}));
    const test::ToolRun low = test::run_tool(t, {"html"});
    ASSERT_EQ(low.status, 0) << low.err;
    expect_in_order(low.out, {"<h2>Scores over", "\u22121.5M</text>", "\u22121M</text>",
                              "\u2212500k</text>", ">0</text>", ">500k</text>", "</svg>"});
}

// One empire far above the rest: the scale becomes logarithmic, so the others are not
// flattened at the bottom.
TEST(HtmlPage, AnOutlierGivesALogarithmicScale) {
    test::TempGameDir t;
    test::put_full_game(t, 90, true);
    const test::ToolRun run = test::run_tool(t, {"html"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& page = run.out;
    EXPECT_NE(page.find("the scale is logarithmic"), std::string::npos);
    // From the power of ten below the lowest score (slot 2's first, 15,000) to the one above
    // the highest.
    expect_in_order(page, {">10k</text>", ">100k</text>", ">1M</text>", ">10M</text>"});
    EXPECT_EQ(page.find(">1000</text>"), std::string::npos);
    // 10k at the bottom (y 284), 10M at the top (y 20): slot 2's last score, 15,000 + 1,115,
    // at 264 * (1 - (log10(16116) - log10(10001)) / (log10(10000001) - log10(10001))) + 20.
    const double expected = 20 + 264 * (1 - (std::log10(16116.0) - std::log10(10001.0)) /
                                                (std::log10(10000001.0) - std::log10(10001.0)));
    char point[32];
    // The last night at x 624.2: the right margin holds "T Empire 20", the longest leading
    // name, 11 letters of 7.8 units and 10 of room (95.8 of the 720).
    std::snprintf(point, sizeof point, "624.2,%.1f\"", expected);
    const std::size_t line = page.find("data-slot=\"B\"");
    ASSERT_NE(line, std::string::npos);
    EXPECT_NE(page.find(point, line), std::string::npos) << point;
}

// The fragment is the page's body, in one element of the class korvane (its sections in a
// div, a host page holding its own main), with the page's style scoped under that class; it
// holds no document around it, and every text is as escaped as in the page.
TEST(HtmlPage, TheFragmentIsThePagesBodyWithItsStyleScoped) {
    test::TempGameDir t;
    std::vector<test::PageEmpire> empires = kUsualEmpires;
    empires.push_back({5, "</div><script>alert(1)</script>", 2000, 3, 90});
    put_page_game(t, empires);
    t.put("KVHIST.CSV", history_file(kUsualHistory));
    const test::ToolRun page = test::run_tool(t, {"html", "--title", "<Zeta & Co>"});
    const test::ToolRun fragment =
        test::run_tool(t, {"html", "--fragment", "--title", "<Zeta & Co>"});
    ASSERT_EQ(page.status, 0) << page.err;
    ASSERT_EQ(fragment.status, 0) << fragment.err;
    // The page's body (its "Made" time is the same clock's), main as a div.
    const std::size_t body = page.out.find("<body>\n") + 7;
    std::string contents = page.out.substr(body, page.out.find("</body>") - body);
    contents.replace(contents.find("<main>"), 6, "<div>");
    contents.replace(contents.find("</main>"), 7, "</div>");
    const std::size_t style_end = fragment.out.find("</style>\n");
    ASSERT_NE(style_end, std::string::npos);
    EXPECT_TRUE(fragment.out.starts_with("<div class=\"korvane\">\n<style>"));
    EXPECT_EQ(fragment.out.substr(style_end + 9), contents + "</div>\n");
    EXPECT_NE(contents.find("<h1>&lt;Zeta &amp; Co&gt;</h1>"), std::string::npos);
    EXPECT_NE(contents.find("&lt;/div&gt;&lt;script&gt;"), std::string::npos);
    for (const char* outer : {"<!DOCTYPE", "<html", "<head>", "<body", "<meta", "<main"})
        EXPECT_EQ(fragment.out.find(outer), std::string::npos) << outer;
    EXPECT_EQ(count(fragment.out, "<style>"), 1u);
}

// Every selector of a rule goes under the scope, the root and body rules become the scope's,
// commas inside a selector's parentheses stay in it, and media blocks stay around their rules.
TEST(HtmlPage, TheStyleIsScopedRuleByRule) {
    EXPECT_EQ(scoped_style("\n:root{--a:1}\nbody{margin:0}\n*{x:1}\nh1,.b p{c:3}\n"
                           ".r :is(td,th):is(:nth-child(4),:nth-child(5)){d:4}\n"
                           "@media (max-width:40rem){body{e:5}.y,h2{f:6}}\n"
                           "@media print{\n:root{g:7}\n}\n",
                           ".korvane"),
              "\n.korvane{--a:1}\n.korvane{margin:0}\n.korvane *{x:1}\n.korvane h1,.korvane .b "
              "p{c:3}\n.korvane .r :is(td,th):is(:nth-child(4),:nth-child(5)){d:4}\n"
              "@media (max-width:40rem){.korvane{e:5}.korvane .y,.korvane h2{f:6}}\n"
              "@media print{\n.korvane{g:7}\n}\n");
}

// The dates under the axis, for charts of a few nights to many, wide and narrow, evenly and
// unevenly spaced: a date is left out where its label (10 letters of 0.64 of the letter size,
// 13 units, and 8 units of room) would come near one kept before it, the first and the last
// always kept; a phone's 21-unit letters leave out more (minor). Reckoned by hand: a label is
// 83.2 units wide, 134.4 on a phone; the first begins at its point, the last ends at it.
TEST(HtmlPage, DatesThatWouldOverlapAreLeftOutTheFirstAndLastKept) {
    auto evenly = [](std::size_t n, double width) {
        std::vector<double> xs;
        for (std::size_t i = 0; i < n; ++i)
            xs.push_back(72 + width * static_cast<double>(i) / static_cast<double>(n - 1));
        return xs;
    };
    struct Case {
        std::string what;
        std::vector<double> xs;
        std::vector<DateTick> ticks;
    };
    for (const Case& c : {
             Case{"one night", {340}, {{0, false}}},
             Case{"two nights", {72, 608}, {{0, false}, {1, false}}},
             // The demo's week: 3 (at 328.6) clears both ends; 2 and 5 would touch 3 and 6.
             Case{"seven nights", evenly(7, 513.2), {{0, false}, {3, false}, {6, false}}},
             // 0, 100, 200, 299 and 399 clear each other; on a phone 100 and 299 do not.
             Case{"400 nights",
                  evenly(400, 536),
                  {{0, false}, {100, true}, {200, false}, {299, true}, {399, false}}},
             // Too narrow for the middle one, and the ends are kept even where they touch.
             Case{"a narrow chart", {72, 150, 228}, {{0, false}, {2, false}}},
             // Four nights close together and one far on: only the ends.
             Case{"a gap", {72, 90, 108, 126, 608}, {{0, false}, {4, false}}},
         }) {
        EXPECT_EQ(date_ticks(c.xs), c.ticks) << c.what;
    }
}

}  // namespace
}  // namespace kv
