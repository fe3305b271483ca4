// The web page in a real browser (headless Chromium: the DOM it builds, and screenshots at a
// desktop's and a phone's width) and through tidy's HTML5 check. In CI a missing browser or
// tidy is a failure; elsewhere the tests say what is missing and skip.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "html_fixture.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::history_file;
using test::PageEmpire;

const std::string kScript = "</pre><script>alert(1)</script>";
const std::string kImg = "\"><img src=x onerror=alert(1)>";

// Says that a program the test needs is missing: a failure in CI, elsewhere a skip.
void missing(const std::string& name, const std::string& package) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") {
        ADD_FAILURE() << name << " is not installed (Debian package " << package
                      << "); CI needs it";
        return;
    }
    GTEST_SKIP() << name << " is not installed (Debian package " << package
                 << "): the page was not checked with it";
}

// The usual game and two empires with hostile names; its page written to page.html.
void make_page(const test::TempGameDir& t) {
    std::vector<PageEmpire> empires = test::kUsualEmpires;
    empires.push_back({5, kScript, 2000, 3, 90});
    empires.push_back({6, kImg, 1000, 2, 80});
    test::put_page_game(t, empires);
    std::vector<std::string> lines = test::kUsualHistory;
    lines.push_back("2026-12-24,5," + kScript + ",2000,3,90,0");
    lines.push_back("2026-12-24,6,\"\"\"><img src=x onerror=alert(1)>\",1000,2,80,0");
    t.put("KVHIST.CSV", history_file(lines));
    t.put("TNEWS.ANS", "\x1b[0;32mRuz Eza Ziriv Ovevi\r\n\x1b[1;31m" + kScript + " bombed " + kImg +
                           "\r\n\x1b[1;31mThe bank was robbed!\r\n");
    t.put("TOP.ANS",
          "\x1b[1;36mThe following are the top players EVER:\r\n\x1b[0m"
          "\xC9\xCD\xCD\xBB\r\n\xC8\xCD\xCD\xBC\r\n");
    const test::ToolRun run = test::run_tool(t, {"html", "--output", "page.html"});
    ASSERT_EQ(run.status, 0) << run.err;
}

test::Outcome chromium(const std::string& program, const test::TempGameDir& t,
                       std::vector<std::string> args, const std::string& file = "page.html") {
    const test::TempGameDir profile, logs;
    std::vector<std::string> all = {
        "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        // A frame's page may be read by its host's script.
        "--allow-file-access-from-files", "--user-data-dir=" + profile.path().string()};
    if (::geteuid() == 0) all.push_back("--no-sandbox");  // Chromium refuses root otherwise
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("file://" + (t.path() / file).string());
    return test::run_program(program, t.path(), logs.path(), "", all);
}

// The number of each element's start tag.
std::map<std::string, int> elements(const std::string& html) {
    std::map<std::string, int> n;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        std::size_t end = at + 1;
        while (end < html.size() &&
               (letter(html[end]) ||
                (end > at + 1 && std::isdigit(static_cast<unsigned char>(html[end])))))
            ++end;
        if (end > at + 1) ++n[html.substr(at + 1, end - at - 1)];
    }
    return n;
}

// The text between `open` and `close` after each `start` in `text`, for each of `fields` in
// turn, joined by "|".
std::vector<std::string> fields_after(
    const std::string& text, const std::string& start,
    const std::vector<std::pair<std::string, std::string>>& fields) {
    std::vector<std::string> found;
    for (std::size_t at = text.find(start); at != std::string::npos;
         at = text.find(start, at + 1)) {
        std::string joined;
        std::size_t from = at;
        for (const auto& [open, close] : fields) {
            const std::size_t b = text.find(open, from);
            const std::size_t e = b == std::string::npos ? b : text.find(close, b + open.size());
            if (e == std::string::npos) return found;
            joined +=
                (joined.empty() ? "" : "|") + text.substr(b + open.size(), e - b - open.size());
            from = e;
        }
        found.push_back(joined);
    }
    return found;
}

TEST(HtmlBrowser, TheDomHoldsTheRankingTheNamesAsTextTheChartAndTheColours) {
    const std::string program = test::on_path("chromium");
    if (program.empty()) return missing("chromium", "chromium");
    test::TempGameDir t;
    make_page(t);
    const test::Outcome dump = chromium(program, t, {"--dump-dom"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    const std::string& dom = dump.out;
    ASSERT_NE(dom.find("</html>"), std::string::npos) << dump.err;

    // The ranking in order: rank, slot letter, empire.
    const std::size_t table = dom.find("<table class=\"ranking\">");
    ASSERT_NE(table, std::string::npos);
    const std::string ranking = dom.substr(table, dom.find("</table>", table) - table);
    const std::vector<std::string> ranks = fields_after(
        ranking, "<tr id=\"slot-",
        {{"<td class=\"num\">", "</td>"}, {"<td>", "</td>"}, {"<td class=\"name\">", "</td>"}});
    EXPECT_EQ(ranks,
              (std::vector<std::string>{"1|A|The VAvOvov", "2|B|Quellan Reach", "3|C|Orin Combine",
                                        "4|D|Sable Dominion",
                                        "5|E|&lt;/pre&gt;&lt;script&gt;alert(1)&lt;/script&gt;",
                                        "6|F|\"&gt;&lt;img src=x onerror=alert(1)&gt;"}));

    // The hostile names are text, and the browser built exactly the elements the page wrote.
    EXPECT_EQ(dom.find("<script"), std::string::npos);
    EXPECT_EQ(dom.find("<img"), std::string::npos);
    EXPECT_NE(dom.find("<span class=\"f9\">&lt;/pre&gt;&lt;script&gt;alert(1)&lt;/script&gt; "
                       "bombed \"&gt;&lt;img src=x onerror=alert(1)&gt;</span>"),
              std::string::npos);
    const std::string page = t.get("page.html");
    EXPECT_EQ(elements(dom), elements(page));
    EXPECT_EQ(elements(dom)["pre"], 4);

    // The chart: a line for each slot and empire (slot D twice), a point for each night.
    const std::vector<std::string> lines =
        fields_after(dom, "<g class=\"series",
                     {{"data-slot=\"", "\""}, {"<title>", "</title>"}, {"points=\"", "\""}});
    // The muted lines (an empire gone, the sixth score) are drawn first, under the others.
    ASSERT_EQ(lines.size(), 7u);
    // The right margin is the widest: slot E's name is cut to fit it (23 letters of 7.8 units
    // and 10 of room, 189.4 of the 720), so the nights lie at x 72, 301.3 and 530.6.
    EXPECT_EQ(lines[0], "D|D Old Guard|72.0,231.2 301.3,241.8");
    EXPECT_EQ(lines[1].substr(0, 2), "F|");
    EXPECT_EQ(lines[2], "A|A The VAvOvov|72.0,72.8 301.3,62.2 530.6,51.2");
    EXPECT_EQ(lines[5], "D|D Sable Dominion|530.6,251.5");
    EXPECT_EQ(lines[6].substr(0, 2), "E|");
    EXPECT_EQ(elements(dom)["circle"], 14);
    EXPECT_NE(dom.find("<title>Scores of 7 empires from 2026-12-22 to 2026-12-24</title>"),
              std::string::npos);

    // The bulletin's and the news's colours as spans.
    EXPECT_NE(dom.find("<span class=\"f11\">A  The VAvOvov 22050</span>"), std::string::npos);
    EXPECT_NE(dom.find("<span class=\"f10\">The Emperor is currently The VAvOvov with a score "
                       "of 22050.</span>"),
              std::string::npos);
    EXPECT_NE(dom.find("<span class=\"f9\">The bank was robbed!</span>"), std::string::npos);
    EXPECT_NE(dom.find("<span class=\"f14\">The following are the top players EVER:</span>\n"
                       "\u2554\u2550\u2550\u2557\n\u255A\u2550\u2550\u255D</pre>"),
              std::string::npos);
}

// What a measuring script left in the body's data-found.
std::string found_in(const std::string& dom) {
    const std::size_t at = dom.find("data-found=\"");
    if (at == std::string::npos) return "nothing measured";
    return dom.substr(at + 12, dom.find('"', at + 12) - at - 12);
}

// The PNG's width, from its header.
unsigned png_width(const std::string& png) {
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return 0;
    unsigned w = 0;
    for (int i = 16; i < 20; ++i)
        w = w << 8 | static_cast<unsigned char>(png[static_cast<std::size_t>(i)]);
    return w;
}

// The page of 20 empires over 400 nights, one name the 40 characters of its field; with
// `outlier`, one empire far ahead of the rest.
void make_full_page(const test::TempGameDir& t, bool outlier) {
    test::put_full_game(t, 400, outlier);
    const test::ToolRun run = test::run_tool(t, {"html", "--days", "400", "--output", "page.html"});
    ASSERT_EQ(run.status, 0) << run.err;
}

// The page of twenty empires (one name the 40 characters of its field) of a game that hosts a
// league alone, its board's name the 40 characters a board's name may have.
void make_league_page(const test::TempGameDir& t) {
    test::put_full_game(t, 7, false);
    fs::create_directories(t.path() / "in");
    ASSERT_EQ(test::run_tool(t, {"league", "host", "ORION", "--node", "1", "--board",
                                 "The Orion Belt Relay of Far Lake Station", "--inbound", "in"})
                  .status,
              0);
    const test::ToolRun sync = test::run_tool(t, {"league", "sync"});
    ASSERT_EQ(sync.status, 0) << sync.err;
    const test::ToolRun run = test::run_tool(t, {"html", "--output", "page.html"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(t.get("page.html").find("<section id=\"league\">"), std::string::npos);
}

// A page beside page.html that shows it in a frame `width` pixels wide and `height` high, and
// runs `script` (if any) on the frame's document once it has loaded, giving the frame's body's
// data-found to its own. Headless Chromium lays its window out no narrower than 500 pixels
// (a narrower screenshot is that layout cut), so a phone's width is a frame's.
void frame_page(const test::TempGameDir& t, int width, int height, const std::string& script) {
    std::string host =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta "
        "charset=\"utf-8\">\n<title>Frame</title>\n"
        "<style>html,body{margin:0;background:#15171c}iframe{border:0;display:block}</style>\n"
        "</head>\n<body>\n<iframe src=\"page.html\" width=\"" +
        std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"></iframe>\n";
    if (!script.empty()) {
        host +=
            "<script>window.onload=()=>{const frame=frames[0];const document=frame.document;"
            "const getComputedStyle=frame.getComputedStyle.bind(frame);const innerWidth="
            "frame.innerWidth;" +
            script + "window.document.body.dataset.found=document.body.dataset.found;};</script>\n";
    }
    t.put("frame.html", host + "</body>\n</html>\n");
}

// A screenshot of the page at `width` pixels into `shot`, through a frame of that width.
void screenshot(const std::string& program, const test::TempGameDir& t, int width, int height,
                const fs::path& shot) {
    frame_page(t, width, height, "");
    fs::remove(shot);
    const test::Outcome run =
        chromium(program, t,
                 {"--hide-scrollbars", "--force-device-scale-factor=1",
                  "--blink-settings=preferredColorScheme=0",
                  "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                  "--screenshot=" + shot.string()},
                 "frame.html");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(png_width(test::file_text(shot)), static_cast<unsigned>(width)) << shot;
}

// Screenshots of the usual game and of twenty empires (one of them far ahead) at a desktop's
// and a phone's width, into the build directory with the pages (docs/ holds the demo's and the
// one far ahead).
TEST(HtmlBrowser, ScreenshotsAtADesktopsAndAPhonesWidth) {
    const std::string program = test::on_path("chromium");
    if (program.empty()) return missing("chromium", "chromium");
    test::TempGameDir usual, full, outlier, league;
    make_page(usual);
    make_full_page(full, false);
    make_full_page(outlier, true);
    make_league_page(league);
    for (const auto& [game, name] :
         {std::pair{&usual, "usual"}, std::pair{&full, "full"}, std::pair{&outlier, "outlier"},
          std::pair{&league, "league"}}) {
        fs::copy_file(game->path() / "page.html",
                      fs::path(KV_BUILD_DIR) / ("kvdata-html-" + std::string(name) + ".html"),
                      fs::copy_options::overwrite_existing);
        for (const auto& [width, height] : {std::pair{1280, 2300}, std::pair{390, 3400}}) {
            screenshot(program, *game, width, height,
                       fs::path(KV_BUILD_DIR) / ("kvdata-html-" + std::string(name) + "-" +
                                                 std::to_string(width) + ".png"));
        }
    }
}

// The page with a script of the test's own (and without the page's policy, which forbids it)
// that measures the laid-out page and writes what it found into the body's data-found.
std::string measured(const std::string& program, const test::TempGameDir& t,
                     const std::string& script, std::vector<std::string> args) {
    std::string page = t.get("page.html");
    const std::size_t policy = page.find("<meta http-equiv=\"Content-Security-Policy\"");
    page.erase(policy, page.find('>', policy) + 1 - policy);
    page.insert(page.rfind("</body>"), "<script>" + script + "</script>");
    t.put("page.html", page);
    args.push_back("--dump-dom");
    const test::Outcome dump = chromium(program, t, args);
    EXPECT_EQ(dump.status, 0) << dump.err;
    return found_in(dump.out);
}

// The same with the page as it is, in a frame `width` pixels wide, measured by the frame's
// host.
std::string measured_in_frame(const std::string& program, const test::TempGameDir& t,
                              const std::string& script, int width,
                              std::vector<std::string> args = {}) {
    frame_page(t, width, 2000, script);
    args.push_back("--window-size=" + std::to_string(std::max(width, 500)) + ",2000");
    args.push_back("--dump-dom");
    const test::Outcome dump = chromium(program, t, args, "frame.html");
    EXPECT_EQ(dump.status, 0) << dump.err;
    return found_in(dump.out);
}

// Laid out by the browser: the ranking stays inside its box (Score and Change in it) at a
// desktop's and a phone's width, a 40-character name wrapping where it must; the page is dark
// unless the reader asks for a light one; the chart's points are out of the accessibility tree, the
// chart itself is not.
TEST(HtmlBrowser, TheLayoutKeepsTheRankingInItsBoxAndFollowsTheColourScheme) {
    const std::string program = test::on_path("chromium");
    if (program.empty()) return missing("chromium", "chromium");
    test::TempGameDir t;
    make_full_page(t, false);
    const std::string script =
        "const box=document.querySelector('#ranking .wide');"
        "const t=box.querySelector('table');"
        "const heads=[...t.querySelectorAll('thead th')].filter(h=>h.offsetParent!==null);"
        "const last=heads[heads.length-1].getBoundingClientRect();"
        "const b=box.getBoundingClientRect();"
        "const name=document.querySelector('#slot-C .name').getBoundingClientRect();"
        "const hidden=[...document.querySelectorAll('svg.chart g.series')]"
        ".every(g=>g.getAttribute('aria-hidden')==='true');"
        "document.body.dataset.found=[t.scrollWidth<=box.clientWidth,last.right<=b.right+0.5,"
        "name.height>45,getComputedStyle(document.body).backgroundColor,hidden,"
        "document.querySelector('svg.chart').getAttribute('role')].join(' ');";
    for (const int width : {1280, 390}) {
        // Two lines of the name (a cell of one line is 31 px high) on a phone, where the row
        // would not fit; on a desktop it has room.
        const std::string wraps = width == 390 ? "true true true" : "true true false";
        test::TempGameDir dark, light;
        make_full_page(dark, false);
        make_full_page(light, false);
        EXPECT_EQ(measured_in_frame(program, dark, script, width,
                                    {"--blink-settings=preferredColorScheme=0"}),
                  wraps + " rgb(21, 23, 28) true img")
            << width;
        EXPECT_EQ(measured_in_frame(program, light, script, width,
                                    {"--blink-settings=preferredColorScheme=1"}),
                  wraps + " rgb(247, 247, 245) true img")
            << width;
    }
}

// The League section's two tables read on a phone without scrolling sideways: the page is no
// wider than the screen, each table fits its box, every Score cell and both captions lie inside
// the screen, and the columns that matter (the boards' node, board and last night; the
// empires' rank, board, empire and score) stay shown; the received time breaks after its date
// and nowhere else. A desktop shows every column and the time on one line.
TEST(HtmlBrowser, TheLeagueTablesReadOnAPhone) {
    const std::string program = test::on_path("chromium");
    if (program.empty()) return missing("chromium", "chromium");
    const std::string script =
        "const shown=e=>getComputedStyle(e).display!=='none';"
        "const inside=e=>{const r=e.getBoundingClientRect();return r.left>=-0.5&&"
        "r.right<=innerWidth+0.5;};"
        "const tables=[...document.querySelectorAll('#league table')];"
        "const fit=tables.every(t=>t.scrollWidth<=t.parentElement.clientWidth);"
        "const scores=[...document.querySelectorAll('#league table.league tbody tr')]"
        ".map(r=>r.lastElementChild);"
        "const score=scores.length===20&&scores.every(c=>shown(c)&&inside(c));"
        "const captions=[...document.querySelectorAll('#league caption')]"
        ".every(c=>inside(c)&&c.scrollWidth<=c.clientWidth);"
        "const heads=t=>[...t.querySelectorAll('thead th')].filter(shown)"
        ".map(h=>h.textContent).join(',');"
        "const at=[...document.querySelectorAll('#league .league-boards tbody td:last-child "
        "span')];"
        "const whole=at.length===2&&at.every(s=>s.getClientRects().length===1);"
        "const broken=at[0].getBoundingClientRect().top<at[1].getBoundingClientRect().top;"
        "document.body.dataset.found=[document.documentElement.scrollWidth<=innerWidth,fit,score,"
        "captions,whole,broken,...tables.map(heads)].join(' ');";
    for (const auto& [width, found] :
         {std::pair{1280,
                    "true true true true true false Node,Board,Last night,Received "
                    "Rank,Board,Slot,Empire,Planets,Population,Score"},
          std::pair{390,
                    "true true true true true true Node,Board,Last night,Received "
                    "Rank,Board,Slot,Empire,Score"}}) {
        test::TempGameDir t;
        make_league_page(t);
        EXPECT_EQ(measured_in_frame(program, t, script, width), found) << width;
    }
}

// The chart reads at a desktop's and a phone's width, for a short and a long history and for
// names up to the field's 40 letters: the dates shown do not overlap; every text of the chart
// (the axis, the names at the lines' ends) lies inside it; the page is no wider than the
// screen, and the 80-column blocks that are wider scroll within themselves.
TEST(HtmlBrowser, TheChartReadsAtEveryWidthAndTheBlocksScrollWithinThemselves) {
    const std::string program = test::on_path("chromium");
    if (program.empty()) return missing("chromium", "chromium");
    const std::string script =
        "const svg=document.querySelector('svg.chart').getBoundingClientRect();"
        "const shown=e=>getComputedStyle(e).display!=='none';"
        "const dates=[...document.querySelectorAll('svg.chart text')]"
        ".filter(e=>/^\\d{4}-\\d\\d-\\d\\d$/.test(e.textContent)&&shown(e))"
        ".map(e=>e.getBoundingClientRect());"
        "const apart=dates.every((d,i)=>i===0||dates[i-1].right<=d.left);"
        "const inside=[...document.querySelectorAll('svg.chart text')].filter(shown)"
        ".every(e=>{const r=e.getBoundingClientRect();return r.left>=svg.left-0.5&&"
        "r.right<=svg.right+0.5&&r.top>=svg.top-0.5&&r.bottom<=svg.bottom+0.5;});"
        "const page=document.documentElement.scrollWidth<=innerWidth;"
        "const terms=[...document.querySelectorAll('.term')];"
        "const scroll=terms.every(t=>t.getBoundingClientRect().right<=innerWidth&&"
        "(t.scrollWidth<=t.clientWidth||getComputedStyle(t).overflowX==='auto'));"
        "const narrow=terms.some(t=>t.scrollWidth>t.clientWidth);"
        "document.body.dataset.found=[dates.length,apart,inside,page,scroll,narrow].join(' ');";
    struct Case {
        const char* what;
        int nights;
        int width;
        std::string found;  // dates shown, apart, inside, page, scroll, a block scrolls
    };
    for (const Case& c : {
             Case{"a week", 7, 1280, "4 true true true true false"},
             Case{"a week", 7, 390, "3 true true true true true"},
             Case{"400 nights", 400, 1280, "5 true true true true false"},
             Case{"400 nights", 400, 390, "3 true true true true true"},
         }) {
        test::TempGameDir t;
        test::put_full_game(t, c.nights, false);
        ASSERT_EQ(test::run_tool(t, {"html", "--days", "400", "--output", "page.html"}).status, 0);
        EXPECT_EQ(measured_in_frame(program, t, script, c.width), c.found)
            << c.what << " at " << c.width;
    }
}

// The fragment inside a board's own page: its style reaches only its own elements (the host's
// heading, body and table keep theirs), it looks as the page does (dark, its ranking in its box),
// and every name is text.
TEST(HtmlBrowser, TheFragmentInAHostPageStylesOnlyItself) {
    const std::string program = test::on_path("chromium");
    if (program.empty()) return missing("chromium", "chromium");
    test::TempGameDir t;
    make_page(t);
    const test::ToolRun fragment = test::run_tool(t, {"html", "--fragment"});
    ASSERT_EQ(fragment.status, 0) << fragment.err;
    t.put("page.html",
          "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<title>The Zeta BBS</title>\n</head>\n<body>\n<h1 id=\"site\">The Zeta BBS</h1>\n"
          "<table id=\"own\"><tr><td>ours</td></tr></table>\n" +
              fragment.out +
              "<script>"
              "const k=document.querySelector('.korvane');const css=e=>getComputedStyle(e);"
              "const box=k.querySelector('#ranking .wide');"
              "document.body.dataset.found=[css(document.getElementById('site')).fontSize,"
              "css(document.body).backgroundColor,css(document.body).margin,"
              "css(document.querySelector('#own td')).paddingLeft,css(k).backgroundColor,"
              "css(k.querySelector('h1')).fontSize,"
              "box.querySelector('table').scrollWidth<=box.clientWidth,"
              "document.querySelectorAll('script').length,"
              "k.querySelectorAll('style').length].join(' ');"
              "</script>\n</body>\n</html>\n");
    const test::Outcome dump = chromium(
        program, t,
        {"--window-size=1280,2000", "--blink-settings=preferredColorScheme=0", "--dump-dom"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    // The host's h1 at the browser's 2em, its body and cells as they were; the fragment's
    // own colours and 1.8rem heading; one script, the test's.
    EXPECT_EQ(found_in(dump.out), "32px rgba(0, 0, 0, 0) 8px 1px rgb(21, 23, 28) 28.8px true 1 1");
    EXPECT_EQ(dump.out.find("<img"), std::string::npos);
    EXPECT_NE(dump.out.find("<span class=\"f9\">&lt;/pre&gt;&lt;script&gt;alert(1)&lt;/script&gt; "
                            "bombed \"&gt;&lt;img src=x onerror=alert(1)&gt;</span>"),
              std::string::npos);
}

// Printed, the ANSI blocks are dark text on white: the page's print rules, taken out of their
// media query by the test's script, laid out by the browser.
TEST(HtmlBrowser, TheAnsiBlocksPrintOnWhite) {
    const std::string program = test::on_path("chromium");
    if (program.empty()) return missing("chromium", "chromium");
    test::TempGameDir t;
    make_page(t);
    const std::string script =
        "const own=document.styleSheets[0];const print=new CSSStyleSheet();"
        "for(const r of own.cssRules){if(r.media&&r.media.mediaText==='print')"
        "for(const inner of r.cssRules)print.insertRule(inner.cssText,print.cssRules.length);}"
        "document.adoptedStyleSheets=[print];"
        "const pre=getComputedStyle(document.querySelector('pre.ansi'));"
        "const bright=getComputedStyle(document.querySelector('pre.ansi .f11'));"
        "document.body.dataset.found=[print.cssRules.length>0,pre.backgroundColor,pre.color,"
        "bright.color].join(' ');";
    EXPECT_EQ(measured(program, t, script, {"--window-size=1280,2000"}),
              "true rgb(255, 255, 255) rgb(0, 0, 0) rgb(136, 102, 0)");
}

// tidy's HTML5 check finds no error and no warning, for a usual game, twenty empires (one far
// ahead), an empty game and a game in a league.
TEST(HtmlBrowser, TidyFindsNothing) {
    const std::string tidy = test::on_path("tidy");
    if (tidy.empty()) return missing("tidy", "tidy");
    test::TempGameDir t, full, empty, league, logs;
    make_page(t);
    make_full_page(full, true);
    test::put_page_game(empty, {});
    ASSERT_EQ(test::run_tool(empty, {"html", "--output", "page.html"}).status, 0);
    make_league_page(league);
    for (const test::TempGameDir* game : {&t, &full, &empty, &league}) {
        const test::Outcome check =
            test::run_program(tidy, game->path(), logs.path(), "", {"-q", "-e", "page.html"});
        EXPECT_EQ(check.status, 0) << check.err;
        EXPECT_EQ(check.out + check.err, "");
    }
    // The fragment in a host page: the one thing tidy says is of its style element, which the
    // HTML standard places in a head (every browser applies it in the body, as the fragment
    // needs).
    for (const test::TempGameDir* game : {&t, &full, &league}) {
        const test::ToolRun fragment = test::run_tool(*game, {"html", "--fragment"});
        ASSERT_EQ(fragment.status, 0) << fragment.err;
        game->put("host.html",
                  "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                  "<title>The Zeta BBS</title>\n</head>\n<body>\n<h1>The Zeta BBS</h1>\n" +
                      fragment.out + "</body>\n</html>\n");
        const test::Outcome check =
            test::run_program(tidy, game->path(), logs.path(), "",
                              {"-q", "-e", "--fix-style-tags", "no", "host.html"});
        EXPECT_EQ(check.status, 1) << check.err;
        EXPECT_EQ(check.out + check.err,
                  "line 10 column 1 - Warning: found <style> tag in <body>! fix-style-tags: yes "
                  "to move.\n");
    }
}

}  // namespace
}  // namespace kv
