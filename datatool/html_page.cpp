#include "datatool/html_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "console/cp437.h"
#include "datatool/ansi_html.h"
#include "gamedata/game_record.h"
#include "gamedata/message_files.h"

namespace kv {

namespace {

// Nothing but the page's own style element may take effect: no script, no image, no font, no
// frame, no form, no other style, nothing fetched.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

constexpr const char* kStyle = R"(
:root{color-scheme:dark;--bg:#15171c;--fg:#e3e3e3;--dim:#9aa0a8;--rule:#3a3f48;--box:#1d2027}
*{box-sizing:border-box}
body{margin:0 auto;max-width:64rem;padding:0 1rem 2rem;background:var(--bg);color:var(--fg);
font:16px/1.45 system-ui,sans-serif}
h1{font-size:1.8rem;margin:1.2rem 0 .2rem}
h2{font-size:1.25rem;margin:1.8rem 0 .6rem;border-bottom:1px solid var(--rule);padding-bottom:.2rem}
.night,.note,footer{color:var(--dim)}
.emperor{font-size:1.15rem}
.wide{overflow-x:auto}
table{border-collapse:collapse}
th,td{padding:.25rem .6rem;text-align:left;border-bottom:1px solid var(--rule);white-space:nowrap}
th{font-weight:600}
.num{text-align:right;font-variant-numeric:tabular-nums}
.up{color:#7ee08a}.down{color:#ff8f8f}
.ranking tbody tr:first-child{background:var(--box)}
figure{margin:0}
svg.chart{display:block;width:100%;height:auto;background:var(--box)}
.chart text{fill:var(--dim);font:13px system-ui,sans-serif}
.chart .axis{stroke:var(--dim);stroke-width:1}
.chart .grid{stroke:var(--rule);stroke-width:1}
.series polyline{fill:none;stroke:currentColor;stroke-width:2.5;stroke-linejoin:round}
.series circle{fill:currentColor}
.d1 polyline,.d1 line{stroke-dasharray:8 4}
.d2 polyline,.d2 line{stroke-dasharray:2 3}
.legend{list-style:none;padding:0;margin:.6rem 0;display:flex;flex-wrap:wrap;gap:.3rem 1.2rem}
.legend svg{width:2rem;height:.8rem;vertical-align:middle;margin-right:.4rem}
.legend line{stroke:currentColor;stroke-width:3}
.legend span{color:var(--fg)}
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
.chart text{font-size:21px}.chart .minor{display:none}
th,td{padding:.2rem .3rem}.ranking .name{white-space:normal;min-width:6rem}
.ranking :is(td,th):is(:nth-child(4),:nth-child(5)){display:none}}
@media print{
:root{color-scheme:light;--bg:#fff;--fg:#000;--dim:#444;--rule:#bbb;--box:#fff}
body{max-width:none;padding:0;font-size:11pt}
.wide,.term{overflow:visible}
.term,pre.ansi,.f0,.b0{-webkit-print-color-adjust:exact;print-color-adjust:exact}
pre.ansi{font-size:8pt;width:auto}
section{break-inside:avoid-page}
.up{color:#060}.down{color:#a00}
.s0{color:#b35c00}.s1{color:#0072b2}.s2{color:#1b7a2f}.s3{color:#c2185b}.s4{color:#7b1fa2}
.s5{color:#8a7300}.s6{color:#00796b}.s7{color:#d84315}.s8{color:#424242}.s9{color:#303f9f}
}
)";

constexpr int kColours = 10;  // .s0 .. .s9, then the same with dashes (.d1, .d2)

// Code page 437 text, escaped.
std::string cp437_html(std::string_view text) {
    std::string out;
    for (char c : text) append_html_char(out, cp437_to_unicode(static_cast<std::uint8_t>(c)));
    return out;
}

// UTF-8 text, escaped; a broken sequence shows as U+FFFD.
std::string utf8_html(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        append_html_char(out, next_utf8(text, at).value_or(char32_t{0xFFFD}));
    }
    return out;
}

std::string number_text(i64 n) {
    return n < 0 ? "\u2212" + std::to_string(-n) : std::to_string(n);
}

std::string fixed(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// One line of the chart: a slot and the empire that held it.
struct Series {
    int slot = 0;
    std::string empire;                        // code page 437
    std::vector<std::pair<long, i64>> points;  // day, score; in day order
};

// What the history says, night by night: for each night (by day number) its date text, and
// the row of each slot (a later row of the same night and slot, from a second run on the same
// day, replaces the earlier one).
struct Nights {
    std::map<long, std::string> dates;
    std::map<std::pair<long, int>, const HistoryRow*> rows;
};

Nights nights_of(const std::vector<HistoryRow>& history) {
    Nights n;
    for (const HistoryRow& r : history) {
        n.dates[r.day] = r.night;
        n.rows[{r.day, r.slot}] = &r;
    }
    return n;
}

// The series of the last `days` nights, by slot and then by the night each began.
std::vector<Series> series_of(const Nights& nights, long first_day) {
    std::vector<Series> series;
    std::map<std::pair<int, std::string>, std::size_t> index;
    for (const auto& [key, row] : nights.rows) {
        if (key.first < first_day) continue;
        const std::string empire = listed_text(row->empire);
        auto [it, added] = index.try_emplace({row->slot, empire}, series.size());
        if (added) series.push_back({row->slot, empire, {}});
        series[it->second].points.emplace_back(key.first, row->score);
    }
    std::stable_sort(series.begin(), series.end(), [](const Series& a, const Series& b) {
        return a.slot != b.slot ? a.slot < b.slot : a.points.front().first < b.points.front().first;
    });
    return series;
}

std::string series_name(const Series& s) {
    return slot_letter(static_cast<i16>(s.slot)) + " " + cp437_html(s.empire);
}

std::string series_class(std::size_t i) {
    std::string c = "series s" + std::to_string(i % kColours);
    if (const std::size_t dash = i / kColours % 3; dash > 0) c += " d" + std::to_string(dash);
    return c;
}

// A step of 1, 2 or 5 times a power of ten that divides `span` into about four parts.
i64 nice_step(i64 span) {
    i64 step = 1;
    while (step * 5 < span) {
        if (step * 2 * 5 >= span) return step * 2;
        if (step * 5 * 5 >= span) return step * 5;
        step *= 10;
    }
    return step;
}

void chart_section(std::string& out, const Nights& nights, int days) {
    out += "<section id=\"chart\">\n";
    if (nights.dates.empty()) {
        out +=
            "<h2>Scores night by night</h2>\n<p class=\"note\">No night has been recorded "
            "yet.</p>\n</section>\n";
        return;
    }
    std::vector<long> shown;
    for (const auto& [day, date] : nights.dates) shown.push_back(day);
    if (shown.size() > static_cast<std::size_t>(days))
        shown.erase(shown.begin(), shown.end() - days);
    out += "<h2>Scores over the last " +
           (shown.size() == 1 ? std::string("night") : std::to_string(shown.size()) + " nights") +
           "</h2>\n";
    const std::vector<Series> series = series_of(nights, shown.front());

    i64 low = 0, high = 0;
    for (const Series& s : series) {
        for (const auto& [day, score] : s.points) {
            low = std::min(low, score);
            high = std::max(high, score);
        }
    }
    const i64 step = nice_step(std::max<i64>(high - low, 4));
    low = low < 0 ? -((-low + step - 1) / step) * step : 0;
    high = std::max<i64>(((high + step - 1) / step) * step, low + step);

    constexpr double kWidth = 640, kHeight = 320, kLeft = 72, kRight = 16, kTop = 14, kBottom = 36;
    const double plot_w = kWidth - kLeft - kRight, plot_h = kHeight - kTop - kBottom;
    const long first = shown.front(), last = shown.back();
    auto x = [&](long day) {
        return last == first ? kLeft + plot_w / 2
                             : kLeft + plot_w * static_cast<double>(day - first) /
                                           static_cast<double>(last - first);
    };
    auto y = [&](i64 score) {
        return kTop + plot_h * static_cast<double>(high - score) / static_cast<double>(high - low);
    };
    const std::string& first_date = nights.dates.at(first);
    const std::string& last_date = nights.dates.at(last);
    out +=
        "<figure>\n<svg class=\"chart\" viewBox=\"0 0 640 320\" role=\"img\">\n<title>"
        "Scores of " +
        std::to_string(series.size()) + (series.size() == 1 ? " empire" : " empires") + " from " +
        first_date + " to " + last_date + "</title>\n";
    for (i64 v = low; v <= high; v += step) {
        const std::string yy = fixed(y(v));
        out += "<line class=\"grid\" x1=\"" + fixed(kLeft) + "\" y1=\"" + yy + "\" x2=\"" +
               fixed(kWidth - kRight) + "\" y2=\"" + yy + "\"/>\n";
        out += "<text x=\"" + fixed(kLeft - 6) + "\" y=\"" + fixed(y(v) + 4) +
               "\" text-anchor=\"end\">" + number_text(v) + "</text>\n";
    }
    out += "<line class=\"axis\" x1=\"" + fixed(kLeft) + "\" y1=\"" + fixed(kTop) + "\" x2=\"" +
           fixed(kLeft) + "\" y2=\"" + fixed(kTop + plot_h) + "\"/>\n";
    out += "<line class=\"axis\" x1=\"" + fixed(kLeft) + "\" y1=\"" + fixed(kTop + plot_h) +
           "\" x2=\"" + fixed(kWidth - kRight) + "\" y2=\"" + fixed(kTop + plot_h) + "\"/>\n";
    // Up to five dates under the axis, the first and the last among them.
    std::set<std::size_t> ticks;
    const std::size_t n = shown.size();
    for (std::size_t k = 0; k < 5; ++k) ticks.insert((k * (n - 1) + 2) / 4);
    for (std::size_t i : ticks) {
        const double xx = x(shown[i]);
        const char* anchor = n == 1 ? "middle" : i == 0 ? "start" : i == n - 1 ? "end" : "middle";
        out += "<line class=\"axis\" x1=\"" + fixed(xx) + "\" y1=\"" + fixed(kTop + plot_h) +
               "\" x2=\"" + fixed(xx) + "\" y2=\"" + fixed(kTop + plot_h + 5) + "\"/>\n";
        // The dates between the first, the middle and the last are left out on a phone.
        const bool minor = i != 0 && i != n - 1 && i != (2 * (n - 1) + 2) / 4;
        out += "<text" + std::string(minor ? " class=\"minor\"" : "") + " x=\"" + fixed(xx) +
               "\" y=\"" + fixed(kTop + plot_h + 22) + "\" text-anchor=\"" + anchor + "\">" +
               nights.dates.at(shown[i]) + "</text>\n";
    }
    // Points far apart are marked larger than the many of a long stretch.
    const std::string radius = shown.size() > 31 ? "1.5" : "3";
    for (std::size_t i = 0; i < series.size(); ++i) {
        const Series& s = series[i];
        out += "<g class=\"" + series_class(i) + "\" data-slot=\"" +
               slot_letter(static_cast<i16>(s.slot)) + "\">\n<title>" + series_name(s) +
               "</title>\n<polyline points=\"";
        for (std::size_t p = 0; p < s.points.size(); ++p) {
            if (p > 0) out += ' ';
            out += fixed(x(s.points[p].first)) + "," + fixed(y(s.points[p].second));
        }
        out += "\"/>\n";
        for (const auto& [day, score] : s.points) {
            out += "<circle cx=\"" + fixed(x(day)) + "\" cy=\"" + fixed(y(score)) + "\" r=\"" +
                   radius + "\"><title>" + series_name(s) + ": " + number_text(score) + " on " +
                   nights.dates.at(day) + "</title></circle>\n";
        }
        out += "</g>\n";
    }
    out += "</svg>\n<figcaption>\n<ul class=\"legend\">\n";
    for (std::size_t i = 0; i < series.size(); ++i) {
        out += "<li class=\"" + series_class(i).substr(7) +
               "\"><svg viewBox=\"0 0 32 10\" aria-hidden=\"true\"><line x1=\"0\" y1=\"5\" "
               "x2=\"32\" y2=\"5\"/></svg><span>" +
               series_name(series[i]) + "</span></li>\n";
    }
    out += "</ul>\n</figcaption>\n</figure>\n";

    // The same scores as a table, for a screen reader and for anyone who wants the numbers.
    out +=
        "<details>\n<summary>The scores as a table</summary>\n<div class=\"wide\">\n"
        "<table class=\"history\">\n<thead>\n<tr><th scope=\"col\">Night</th>";
    for (const Series& s : series) out += "<th scope=\"col\">" + series_name(s) + "</th>";
    out += "</tr>\n</thead>\n<tbody>\n";
    for (long day : shown) {
        out += "<tr><th scope=\"row\">" + nights.dates.at(day) + "</th>";
        for (const Series& s : series) {
            const auto p = std::find_if(s.points.begin(), s.points.end(),
                                        [&](const auto& point) { return point.first == day; });
            out += "<td class=\"num\">" + (p == s.points.end() ? "" : number_text(p->second)) +
                   "</td>";
        }
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n</div>\n</details>\n</section>\n";
}

void emperor_section(std::string& out, const std::string& line) {
    out += "<section id=\"emperor\">\n<h2>Emperor</h2>\n";
    constexpr std::string_view kStart = "The Emperor is currently ";
    constexpr std::string_view kScore = " with a score of";
    const std::size_t score_at = line.rfind(kScore);
    if (line.empty()) {
        out += "<p class=\"note\">There is no Emperor yet.</p>\n";
    } else if (line.starts_with(kStart) && score_at != std::string::npos &&
               score_at >= kStart.size()) {
        out += "<p class=\"emperor\">The Emperor is currently <strong>" +
               cp437_html(line.substr(kStart.size(), score_at - kStart.size())) + "</strong>" +
               cp437_html(line.substr(score_at)) + "</p>\n";
    } else {
        out += "<p class=\"emperor\">" + cp437_html(line) + "</p>\n";
    }
    out += "</section>\n";
}

void ranking_section(std::string& out, const PageInput& in, const Nights& nights) {
    out += "<section id=\"ranking\">\n<h2>Ranking</h2>\n";
    if (in.players.empty()) {
        out += "<p class=\"note\">No one plays yet.</p>\n</section>\n";
        return;
    }
    std::vector<ShowRow> rows = in.players;
    std::stable_sort(rows.begin(), rows.end(), [](const ShowRow& a, const ShowRow& b) {
        return a.score != b.score ? a.score > b.score : a.slot < b.slot;
    });
    // The change is since the night before the last one the history holds.
    std::optional<long> before;
    if (nights.dates.size() >= 2) before = std::prev(nights.dates.end(), 2)->first;
    out +=
        "<div class=\"wide\">\n<table class=\"ranking\">\n<thead>\n<tr><th scope=\"col\" "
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
            if (then == nights.rows.end() || listed_text(then->second->empire) != r.empire_name) {
                change = "<td class=\"num\">new</td>";
            } else {
                const i64 d = i64{r.score} - then->second->score;
                change = "<td class=\"num" +
                         std::string(d > 0   ? " up"
                                     : d < 0 ? " down"
                                             : "") +
                         "\">" + (d > 0 ? "+" : "") + number_text(d) + "</td>";
            }
        }
        out += "<tr><td class=\"num\">" + std::to_string(i + 1) + "</td><td>" +
               slot_letter(static_cast<i16>(r.slot)) + "</td><td class=\"name\">" +
               cp437_html(r.empire_name) + "</td><td class=\"num\">" + number_text(r.planets) +
               "</td><td class=\"num\">" + number_text(r.population) + "</td><td class=\"num\">" +
               number_text(r.score) + "</td>" + change + "</tr>\n";
    }
    out += "</tbody>\n</table>\n</div>\n</section>\n";
}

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

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::string emperor_line_of(std::string_view bulletin) {
    const std::size_t at = bulletin.find("The Emperor is currently ");
    if (at == std::string_view::npos) return {};
    const std::size_t end = bulletin.find_first_of("\r\n\x1a", at);
    return std::string(bulletin.substr(at, end == std::string_view::npos ? end : end - at));
}

PageInput read_page_input(const GameDir& dir, const HtmlOptions& options, std::ostream& warnings) {
    PageInput in;
    in.options = options;
    in.players = read_show_rows(dir, warnings);
    in.history = read_history(dir, warnings);
    const std::string bulletin = GameConfig::load(dir).score_path;
    struct Twins {
        std::string base, id, heading;
    };
    const Twins twins[] = {{bulletin, "bulletin", "Score bulletin"},
                           {"TNEWS", "news-today", "Today's news"},
                           {"YNEWS", "news-yesterday", "Yesterday's news"},
                           {"TOP", "top", "Top scores"},
                           {"LSCORES", "last-scores", "Last scores"}};
    for (const Twins& t : twins) {
        auto text = dir.read_bytes(t.base + ".ANS");
        if (!text) text = dir.read_bytes(t.base + ".ASC");
        if (!text) continue;
        in.blocks.push_back({t.id, t.heading, text_of(*text)});
    }
    if (const auto asc = dir.read_bytes(bulletin + ".ASC")) {
        in.emperor_line = emperor_line_of(text_of(*asc));
    } else if (!in.blocks.empty() && in.blocks.front().id == "bulletin") {
        in.emperor_line = emperor_line_of(in.blocks.front().text);
    }
    return in;
}

std::string html_page(const PageInput& in) {
    const Nights nights = nights_of(in.history);
    const std::string title = utf8_html(in.options.title);
    std::string out;
    out +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    out += kContentSecurityPolicy;
    out +=
        "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" +
        title + "</title>\n<style>";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n<header>\n<h1>" + title + "</h1>\n";
    if (!nights.dates.empty()) {
        const std::string& date = std::prev(nights.dates.end())->second;
        out += "<p class=\"night\">After the night of <time datetime=\"" + date + "\">" + date +
               "</time></p>\n";
    } else {
        out += "<p class=\"night\">No night has been recorded yet.</p>\n";
    }
    out += "</header>\n<main>\n";
    if (!in.players.empty()) emperor_section(out, in.emperor_line);
    ranking_section(out, in, nights);
    chart_section(out, nights, in.options.days);
    for (const PageBlock& block : in.blocks) block_section(out, block);
    out += "</main>\n<footer>\n<p>Made by KVDATA, Korvane v" KV_VERSION
           ", from the game's files.</p>\n</footer>\n</body>\n</html>\n";
    return out;
}

}  // namespace kv
