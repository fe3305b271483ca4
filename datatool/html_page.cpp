// The page: its style, its header, sections and footer, as a document or as a fragment for a
// board's own page. The chart is datatool/html_chart.cpp, the reading of what the page shows
// datatool/html_input.cpp.
#include "datatool/html_page.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "console/cp437.h"
#include "datatool/ansi_html.h"
#include "datatool/html_chart.h"

namespace kv {

namespace {

// Nothing but the page's own style element may take effect: no script, no image, no font, no
// frame, no form, no other style, nothing fetched.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

// Used as it stands by html_page and rewritten by scoped_style for the fragment, so it must keep
// to what that scanner understands: plain rules and media blocks, with no rule nested in another
// and no at-rule that holds declarations directly. The classes .s0 to .s9 go with kColours in
// html_chart.cpp, and the nth-child rules for narrow screens count table columns, so either side
// has to change together with the other.
constexpr const char* kStyle = R"(
:root{color-scheme:dark;--bg:#15171c;--fg:#e3e3e3;--dim:#9aa0a8;--rule:#3a3f48;--box:#1d2027}
*{box-sizing:border-box}
body{margin:0 auto;max-width:64rem;padding:0 1rem 2rem;background:var(--bg);color:var(--fg);
font:16px/1.45 system-ui,sans-serif}
h1{font-size:1.8rem;margin:1.2rem 0 .2rem}
h2{font-size:1.25rem;margin:1.8rem 0 .6rem;border-bottom:1px solid var(--rule);padding-bottom:.2rem}
.night,.made,.note,footer{color:var(--dim)}
.night{margin-bottom:0}.made{margin-top:.1rem;font-size:.9rem}
.emperor{font-size:1.15rem}
.wide{overflow-x:auto}
table{border-collapse:collapse}
th,td{padding:.25rem .6rem;text-align:left;border-bottom:1px solid var(--rule);white-space:nowrap}
caption{text-align:left;color:var(--dim);padding-bottom:.4rem}
.ranking .name,.league .name,.league-boards .name{white-space:normal;overflow-wrap:anywhere;
min-width:8rem}
.ranking tr:target{outline:2px solid var(--dim)}
th{font-weight:600}
.num{text-align:right;font-variant-numeric:tabular-nums}
.up{color:#7ee08a}.down{color:#ff8f8f}
.ranking tbody tr:first-child{background:var(--box)}
.league-boards{margin-bottom:1.5rem}
figure{margin:0}
svg.chart{display:block;width:100%;height:auto;background:var(--box)}
.chart text{fill:var(--dim);font:13px system-ui,sans-serif}
.chart .axis{stroke:var(--dim);stroke-width:1}
.chart .grid{stroke:var(--rule);stroke-width:1}
.series polyline{fill:none;stroke:currentColor;stroke-width:2.5;stroke-linejoin:round}
.series circle{fill:currentColor}
.series.muted{color:var(--dim);opacity:.5}.series.muted polyline{stroke-width:1.5}
.chart text.end{fill:currentColor;font-size:12px;font-weight:600}
.legend .muted{opacity:.7}.legend .muted line{stroke:var(--dim)}
.d1 polyline,.d1 line{stroke-dasharray:8 4}
.d2 polyline,.d2 line{stroke-dasharray:2 3}
.legend{list-style:none;padding:0;margin:.6rem 0;display:flex;flex-wrap:wrap;gap:.3rem 1.2rem}
.legend li{display:flex;align-items:center;min-width:0}
.legend svg{flex:none;width:2rem;height:.8rem;margin-right:.4rem}
.legend line{stroke:currentColor;stroke-width:3}
.legend span{color:var(--fg);overflow-wrap:anywhere}
.s0{color:#ffb74d}.s1{color:#4fc3f7}.s2{color:#81c784}.s3{color:#f48fb1}.s4{color:#ce93d8}
.s5{color:#fff176}.s6{color:#80cbc4}.s7{color:#ff8a65}.s8{color:#e0e0e0}.s9{color:#9fa8da}
details{margin:.6rem 0}
summary{cursor:pointer;color:var(--dim)}
.term{overflow-x:auto;background:#000;border:1px solid var(--rule)}
pre.ansi{margin:0;padding:.5rem;width:calc(80ch + 1rem);min-height:1.2em;background:#000;
color:#aaa;font:15px/1.2 "DejaVu Sans Mono",ui-monospace,monospace;white-space:pre}
.f0{color:#000}.f1{color:#a00}.f2{color:#0a0}.f3{color:#a50}.f4{color:#00a}.f5{color:#a0a}
.f6{color:#0aa}.f7{color:#aaa}.f8{color:#555}.f9{color:#f55}.f10{color:#5f5}.f11{color:#ff5}
.f12{color:#55f}.f13{color:#f5f}.f14{color:#5ff}.f15{color:#fff}
.b0{background:#000}.b1{background:#a00}.b2{background:#0a0}.b3{background:#a50}
.b4{background:#00a}.b5{background:#a0a}.b6{background:#0aa}.b7{background:#aaa}
.b8{background:#555}.b9{background:#f55}.b10{background:#5f5}.b11{background:#ff5}
.b12{background:#55f}.b13{background:#f5f}.b14{background:#5ff}.b15{background:#fff}
@media (max-width:40rem){body{font-size:15px;padding:0 .6rem 2rem}pre.ansi{font-size:13px}h1{font-size:1.5rem}
.chart text{font-size:21px}.chart .minor,.chart .long{display:none}.chart text.end{font-size:21px}
th,td{padding:.2rem .3rem}.ranking .name,.league .name,.league-boards .name{min-width:6rem}
.ranking :is(td,th):is(:nth-child(4),:nth-child(5)){display:none}
.league :is(td,th):is(:nth-child(5),:nth-child(6)){display:none}
.league-boards td:last-child{white-space:normal}.league-boards span{white-space:nowrap}}
@media (prefers-color-scheme:light){
:root{color-scheme:light;--bg:#f7f7f5;--fg:#17191d;--dim:#545b66;--rule:#c8ccd3;--box:#fff}
.up{color:#0a6b1f}.down{color:#b00020}
.s0{color:#b35c00}.s1{color:#0072b2}.s2{color:#1b7a2f}.s3{color:#c2185b}.s4{color:#7b1fa2}
.s5{color:#8a7300}.s6{color:#00796b}.s7{color:#d84315}.s8{color:#424242}.s9{color:#303f9f}}
@media print{
:root{color-scheme:light;--bg:#fff;--fg:#000;--dim:#444;--rule:#bbb;--box:#fff}
body{max-width:none;padding:0;font-size:11pt}
.wide,.term{overflow:visible}
.term,pre.ansi{background:#fff;border-color:#bbb}
pre.ansi{font-size:8pt;width:auto;color:#000}
.b0{background:transparent}
.f7,.f15{color:#000}.f8{color:#555}.f9{color:#c00}.f10{color:#070}.f11{color:#860}
.f12{color:#00c}.f13{color:#909}.f14{color:#077}
section{break-inside:avoid-page}
.up{color:#060}.down{color:#a00}
.s0{color:#b35c00}.s1{color:#0072b2}.s2{color:#1b7a2f}.s3{color:#c2185b}.s4{color:#7b1fa2}
.s5{color:#8a7300}.s6{color:#00796b}.s7{color:#d84315}.s8{color:#424242}.s9{color:#303f9f}
}
)";

// UTF-8 text, escaped; a broken sequence shows as U+FFFD.
std::string utf8_html(std::string_view text) {
    std::string out;
    // The loop has no step of its own: next_utf8 moves `at` past what it read.
    for (std::size_t at = 0; at < text.size();) {
        append_html_char(out, next_utf8(text, at).value_or(char32_t{0xFFFD}));
    }
    return out;
}

// Shows the line found by emperor_line_of in one of three ways: a note when it is empty, the name
// in bold when both fixed phrases are found, or the whole line as it is when its wording differs.
void emperor_section(std::string& out, const std::string& line) {
    out += "<section id=\"emperor\">\n<h2>Emperor</h2>\n";
    constexpr std::string_view kStart = "The Emperor is currently ";
    constexpr std::string_view kScore = " with a score of";
    // Searched from the end, so that a name which itself contains the phrase stays whole.
    const std::size_t score_at = line.rfind(kScore);
    if (line.empty()) {
        out += "<p class=\"note\">There is no Emperor yet.</p>\n";
    } else if (line.starts_with(kStart) && score_at != std::string::npos &&
               score_at >= kStart.size()) {
        // The test above keeps the length from wrapping round. The opening phrase has 25
        // characters; with no name after it, its last blank is also the first of the score phrase,
        // which is then found at 24, and 24 - 25 would be a huge unsigned number.
        out += "<p class=\"emperor\">The Emperor is currently <strong>" +
               cp437_html(line.substr(kStart.size(), score_at - kStart.size())) + "</strong>" +
               cp437_html(line.substr(score_at)) + "</p>\n";
    } else {
        out += "<p class=\"emperor\">" + cp437_html(line) + "</p>\n";
    }
    out += "</section>\n";
}

// Draws the table from the current player records, not from the history; the history serves only
// for the Change column.
void ranking_section(std::string& out, const PageInput& in, const Nights& nights) {
    out += "<section id=\"ranking\">\n<h2>Ranking</h2>\n";
    if (in.players.empty()) {
        out += "<p class=\"note\">No one plays yet.</p>\n</section>\n";
        return;
    }
    // Sorted in a copy, as the input is const. Equal scores are ordered by slot, which makes the
    // table the same on every run.
    std::vector<ShowRow> rows = in.players;
    std::stable_sort(rows.begin(), rows.end(), [](const ShowRow& a, const ShowRow& b) {
        return a.score != b.score ? a.score > b.score : a.slot < b.slot;
    });
    // The change is since the night before the last one the history holds.
    std::optional<long> before;
    // The map is ordered by day, so with nights 10, 11 and 14 this picks 11. With fewer than two
    // nights `before` stays empty and each row shows a dash.
    if (nights.dates.size() >= 2) before = std::prev(nights.dates.end(), 2)->first;
    // The style hides the fourth and fifth columns (Planets and Population) on narrow screens by
    // their position, so a column added or moved here needs those rules changed too.
    out +=
        "<div class=\"wide\">\n<table class=\"ranking\">\n<caption>The empires by score, "
        "with the change since the night before</caption>\n<thead>\n<tr><th scope=\"col\" "
        "class=\"num\">Rank</th><th scope=\"col\">Slot</th><th scope=\"col\" "
        "class=\"name\">Empire</th>"
        "<th scope=\"col\" class=\"num\">Planets</th><th scope=\"col\" "
        "class=\"num\">Population</th><th scope=\"col\" class=\"num\">Score</th><th "
        "scope=\"col\" class=\"num\">Change</th></tr>\n</thead>\n<tbody>\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ShowRow& r = rows[i];
        std::string change = "<td class=\"num\">\u2014</td>";  // no night before to compare
        if (before) {
            const auto then = nights.rows.find({*before, r.slot});
            // A slot can pass to another empire. Comparing the names keeps a newcomer's score from
            // being set against its predecessor's; it shows as "new", as does a slot with no row
            // that night.
            if (then == nights.rows.end() || listed_text(then->second->empire) != r.empire_name) {
                change = "<td class=\"num\">new</td>";
            } else {
                // Widened before the subtraction, so that the difference is taken in i64 whatever
                // the width of the score. From 5000 to 4200 it is -800, shown in the "down" class;
                // number_text supplies the minus sign, so only the plus is added here. No change
                // gives a bare 0 without a class.
                const i64 d = i64{r.score} - then->second->score;
                change = "<td class=\"num" +
                         std::string(d > 0   ? " up"
                                     : d < 0 ? " down"
                                             : "") +
                         "\">" + (d > 0 ? "+" : "") + number_text(d) + "</td>";
            }
        }
        const std::string letter = slot_letter(static_cast<i16>(r.slot));
        // The id lets a link such as "#slot-A" lead to a row, which the style then outlines. The
        // rank is simply the place in the sorted list, so empires with equal scores get different
        // ranks.
        out += "<tr id=\"slot-" + letter + "\"><td class=\"num\">" + std::to_string(i + 1) +
               "</td><td>" + letter + "</td><td class=\"name\">" + cp437_html(r.empire_name) +
               "</td><td class=\"num\">" + number_text(r.planets) + "</td><td class=\"num\">" +
               number_text(r.population) + "</td><td class=\"num\">" + number_text(r.score) +
               "</td>" + change + "</tr>\n";
    }
    out += "</tbody>\n</table>\n</div>\n</section>\n";
}

// The id and heading go into the markup unescaped, so they must be fixed texts such as those in
// read_page_input; only the block's text comes from a file, and ansi_to_html turns that into
// markup.
void block_section(std::string& out, const PageBlock& block) {
    const AnsiHtml shown = ansi_to_html(block.text);
    out += "<section id=\"" + block.id + "\">\n<h2>" + block.heading +
           "</h2>\n<div class=\"term\">\n<pre class=\"ansi\">" + shown.html + "</pre>\n</div>\n";
    if (shown.cut) {
        out += "<p class=\"note\">Only the first " + std::to_string(kAnsiMaxRows) +
               " lines are shown.</p>\n";
    }
    out += "</section>\n";
}

// "2026-12-24 05:06 +0000", or for a datetime attribute "2026-12-24T05:06+00:00".
std::string time_text(const PageTime& t, bool machine) {
    // The sign is written separately from the digits, because dividing a negative offset would
    // lose it below one hour: -30 / 60 is 0. An offset of -330 minutes thus becomes "-0530", or
    // "-05:30" for the attribute.
    const int offset = std::abs(t.utc_offset_minutes);
    char text[64];
    // Both formats take the same arguments in the same order. 18360 seconds give 18360 / 3600 = 5
    // hours and 18360 / 60 % 60 = 6 minutes, "05:06"; the remainders hold the fields to two
    // digits.
    std::snprintf(text, sizeof text,
                  machine ? "%sT%02d:%02d%c%02d:%02d" : "%s %02d:%02d %c%02d%02d",
                  iso_date_text(t.date).c_str(), t.seconds / 3600 % 24, t.seconds / 60 % 60,
                  t.utc_offset_minutes < 0 ? '-' : '+', offset / 60 % 100, offset % 60);
    return text;
}

// The page's header, its sections in `main_element` and its footer.
std::string page_contents(const PageInput& in, std::string_view main_element) {
    // Built once and shared by the header, the ranking and the chart. Its rows point into
    // `in.history`, so the input must stay unchanged and alive while the page is made.
    const Nights nights = nights_of(in.history);
    // The title is an option in UTF-8, unlike the game's texts, which are in code page 437 and go
    // through cp437_html.
    std::string out = "<header>\n<h1>" + utf8_html(in.options.title) + "</h1>\n";
    if (!nights.dates.empty()) {
        // The last key of the ordered map is the latest night, wherever its row stood in the
        // history.
        const std::string& date = std::prev(nights.dates.end())->second;
        out += "<p class=\"night\">After the night of <time datetime=\"" + date + "\">" + date +
               "</time></p>\n";
    } else {
        out += "<p class=\"night\">No night has been recorded yet.</p>\n";
    }
    out += "<p class=\"made\">Made <time datetime=\"" + time_text(in.made, true) + "\">" +
           time_text(in.made, false) + "</time></p>\n</header>\n<" + std::string(main_element) +
           ">\n";
    // With no players the Emperor's section is left out altogether, while the ranking still
    // appears with its note.
    if (!in.players.empty()) emperor_section(out, in.emperor_line);
    ranking_section(out, in, nights);
    chart_section(out, nights, in.options.days);
    // Already finished HTML from league_section_html, so it is added without escaping.
    out += in.league;
    for (const PageBlock& block : in.blocks) block_section(out, block);
    // KV_VERSION must be a string literal, as it is joined to its neighbours at compile time.
    out += "</" + std::string(main_element) +
           ">\n<footer>\n<p>Made by KVDATA, Korvane v" KV_VERSION
           ", from the game's files.</p>\n</footer>\n";
    return out;
}

}  // namespace

PageTime page_time(const Clock& clock) {
    return {clock.today(), clock.seconds_since_midnight(), clock.utc_offset_minutes()};
}

std::string scoped_style(std::string_view css, std::string_view scope) {
    std::string out;
    int rule_depth = 0;  // inside a rule's declarations (never nested here)
    std::size_t at = 0;
    while (at < css.size()) {
        if (rule_depth > 0) {
            // Declarations are copied up to and including their closing brace, which ends the rule
            // because rules don't nest.
            const std::size_t end = css.find('}', at);
            out += css.substr(at, end + 1 - at);
            at = end + 1;
            rule_depth = 0;
            continue;
        }
        const std::size_t open = css.find_first_of("{}", at);
        if (open == std::string_view::npos) {
            out += css.substr(at);
            break;
        }
        const std::string_view head = css.substr(at, open - at);
        // Only the opening "@media ...{" is copied here, and the state stays outside a rule, so
        // the rules within the block are met as ordinary heads and get their scope. The block's
        // own closing brace comes back to this branch.
        if (css[open] == '}' || head.find('@') != std::string_view::npos) {
            // The end of a media block, or its start: as it is.
            out += css.substr(at, open + 1 - at);
            at = open + 1;
            continue;
        }
        // A selector list: each selector under the scope, the document's root and body being
        // the scope itself. Commas inside parentheses (":is(td,th)") belong to their selector.
        std::size_t lead = 0;
        while (lead < head.size() && (head[lead] == '\n' || head[lead] == ' ')) ++lead;
        // The line breaks before a rule are kept in front of the scope, so that they don't become
        // part of the first selector and spoil the comparison with ":root" and "body".
        out += head.substr(0, lead);
        int depth = 0;
        std::size_t from = lead;
        // Runs one step past the end on purpose: that last turn writes the final selector, which
        // no comma follows.
        for (std::size_t i = lead; i <= head.size(); ++i) {
            if (i < head.size() && head[i] == '(') ++depth;
            if (i < head.size() && head[i] == ')') --depth;
            // In ".ranking :is(td,th)" the comma stands at depth 1 and splits nothing; cutting
            // there would leave two broken selectors.
            if (i < head.size() && !(head[i] == ',' && depth == 0)) continue;
            const std::string_view selector = head.substr(from, i - from);
            if (from != lead) out += ',';
            // Matched exactly, so the colours and variables set on the root and body land on the
            // wrapper, where its contents inherit them. "*" becomes ".x *", which covers what is
            // in the wrapper but not the wrapper itself.
            if (selector == ":root" || selector == "body") {
                out += scope;
            } else {
                out += std::string(scope) + " " + std::string(selector);
            }
            from = i + 1;
        }
        out += '{';
        at = open + 1;
        rule_depth = 1;
    }
    return out;
}

// Builds the complete document, with the title both in the head and, through page_contents, as the
// heading.
std::string html_page(const PageInput& in) {
    const std::string title = utf8_html(in.options.title);
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    // The policy stands before the style element because a policy in a meta element governs only
    // what follows it.
    out += kContentSecurityPolicy;
    out +=
        "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" +
        title + "</title>\n<style>";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n" + page_contents(in, "main") + "</body>\n</html>\n";
    return out;
}

// Builds a piece to be placed in another page, so it has no head and no policy of its own and
// brings its style along, scoped to the wrapper's class. The sections go into a "div" instead of
// "main", since the page around it may already have its one main element.
std::string html_fragment(const PageInput& in) {
    return "<div class=\"" + std::string(kFragmentClass) + "\">\n<style>" +
           scoped_style(kStyle, "." + std::string(kFragmentClass)) + "</style>\n" +
           page_contents(in, "div") + "</div>\n";
}

}  // namespace kv
