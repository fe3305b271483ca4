// KVDATA html: the page of a usual game, an empty game, hostile names, a damaged history and a
// slot taken over, the history reader, and the page written whole or not at all.
#include "datatool/html_page.h"

#include <gtest/gtest.h>

#include <sstream>

#include "data_fixture.h"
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
        {"<tbody>\n<tr><td class=\"num\">1</td><td>A</td><td class=\"name\">The VAvOvov</td><td "
         "class=\"num\">91</td><td class=\"num\">372</td><td class=\"num\">22050</td><td "
         "class=\"num up\">+1050</td></tr>\n",
         "<tr><td class=\"num\">2</td><td>B</td><td class=\"name\">Quellan Reach</td><td "
         "class=\"num\">12</td><td "
         "class=\"num\">700</td><td class=\"num\">9664</td><td class=\"num up\">+164</td></tr>\n",
         "<tr><td class=\"num\">3</td><td>C</td><td class=\"name\">Orin Combine</td><td "
         "class=\"num\">7</td><td "
         "class=\"num\">400</td><td class=\"num\">9664</td><td class=\"num "
         "down\">\u2212136</td></tr>\n",
         "<tr><td class=\"num\">4</td><td>D</td><td class=\"name\">Sable Dominion</td><td "
         "class=\"num\">4</td><td class=\"num\">200</td><td class=\"num\">3079</td><td "
         "class=\"num\">new</td></tr>\n</tbody>"});
    // The chart: scores 0 to 25000 over 270 units from y 14, the nights at x 72, 348 and 624.
    EXPECT_NE(page.find("<h2>Scores over the last 3 nights</h2>"), std::string::npos);
    EXPECT_EQ(count(page, "<g class=\"series"), 5u);
    EXPECT_EQ(count(page, "<circle "), 12u);
    EXPECT_NE(page.find("<g class=\"series s0\" data-slot=\"A\">\n<title>A The VAvOvov</title>\n"
                        "<polyline points=\"72.0,68.0 348.0,57.2 624.0,45.9\"/>"),
              std::string::npos);
    EXPECT_NE(page.find("<title>Scores of 5 empires from 2026-12-22 to 2026-12-24</title>"),
              std::string::npos);
    expect_in_order(page, {">2026-12-22</text>", ">2026-12-23</text>", ">2026-12-24</text>"});
    expect_in_order(page, {">0</text>", ">5000</text>", ">25000</text>"});
    // The table behind the chart: a row for each night, a column for each line.
    expect_in_order(page, {"<th scope=\"col\">D Old Guard</th><th scope=\"col\">D Sable "
                           "Dominion</th></tr>",
                           "<tr><th scope=\"row\">2026-12-24</th><td class=\"num\">22050</td><td "
                           "class=\"num\">9664</td><td class=\"num\">9664</td><td "
                           "class=\"num\"></td><td class=\"num\">3079</td></tr>"});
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
    expect_in_order(run.out, {"data-slot=\"D\">\n<title>D Old Guard</title>\n<polyline "
                              "points=\"72.0,230.0 348.0,240.8\"/>",
                              "data-slot=\"D\">\n<title>D Sable Dominion</title>\n<polyline "
                              "points=\"624.0,250.7\"/>"});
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
        "2026-12-24,3,\"Two\r\nLines\",30,3,4,5\r\n"              // 8, 9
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
    EXPECT_EQ(named, (std::vector<std::size_t>{3, 5, 6, 7, 10, 12, 13, 14, 15}));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].empire, "Alpha");
    EXPECT_EQ(rows[0].day, 20809);  // 2026-12-22: 56 years and 14 leap days after 1970
    EXPECT_EQ(rows[1].empire, "Reach, the \"Great\"");
    EXPECT_EQ(rows[1].score, 20);
    EXPECT_EQ(rows[2].empire, "Two\r\nLines");
    EXPECT_EQ(rows[2].credits, 5);
    EXPECT_EQ(rows[3].empire, "\x8Erne");
    EXPECT_EQ(rows[3].score, -5);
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

}  // namespace
}  // namespace kv
