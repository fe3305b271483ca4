#include "datatool/html_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <utility>

#include "console/cp437.h"
#include "datatool/ansi_html.h"
#include "datatool/league.h"
#include "gamedata/game_catalogue.h"
#include "gamedata/game_record.h"
#include "gamedata/journal.h"
#include "gamedata/lotto_pool.h"
#include "gamedata/message_files.h"
#include "gamedata/queue_files.h"
#include "gamedata/treaty_matrix.h"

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

constexpr int kColours = 10;  // .s0 .. .s9, then the same with dashes (.d1, .d2)

// The chart's drawing, in the units of its viewBox: the plot and the margins for the scores
// (left), the dates (below) and the leading empires' names (right).
constexpr int kWidth = 720, kHeight = 320;
constexpr double kLeft = 72, kTop = 20,
                 kBottom = 36;  // kTop: room for a phone's 21-unit top number
// The right margin holds the leading empires' names: as wide as the longest needs, within these.
constexpr double kLeastRight = 72, kMostRight = 190;
constexpr double kEndGap = 6;          // between a line's end and its name
constexpr double kEndCharWidth = 7.8;  // a character of a name at the lines' ends (12 units, bold)
constexpr double kLabelGap = 22;       // between two names at the lines' ends
constexpr std::size_t kMaxPoints = 1000;    // about the most points a line has
constexpr std::size_t kNamedLines = 5;      // the leading empires named at their lines' ends
constexpr std::size_t kMarkedNights = 100;  // the most nights whose points are marked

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

// A number for an axis: up to four digits as they are, larger ones in thousands (k),
// millions (M) or billions (G) with at most two decimals ("12k", "1.5M", "2.1G").
std::string short_number(i64 n) {
    const std::string sign = n < 0 ? "\u2212" : "";
    const auto magnitude =
        n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    if (magnitude < 10000) return sign + std::to_string(magnitude);
    struct Unit {
        std::uint64_t size;
        const char* letter;
    };
    constexpr Unit kUnits[] = {{1'000'000'000'000'000'000, "E"},
                               {1'000'000'000'000'000, "P"},
                               {1'000'000'000'000, "T"},
                               {1'000'000'000, "G"},
                               {1'000'000, "M"},
                               {1'000, "k"}};
    const Unit* unit = &kUnits[5];
    for (const Unit& u : kUnits) {
        if (magnitude >= u.size) {
            unit = &u;
            break;
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f",
                  static_cast<double>(magnitude) / static_cast<double>(unit->size));
    std::string digits = text;
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
    return sign + digits + unit->letter;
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

// The colour of the i-th line: "s0".."s9", then the same with dashes ("s0 d1", "s0 d2").
std::string colour_class(std::size_t i) {
    std::string c = "s" + std::to_string(i % kColours);
    if (const std::size_t dash = i / kColours % 3; dash > 0) c += " d" + std::to_string(dash);
    return c;
}

// A step of 1, 2 or 5 times a power of ten that divides `span` into about four parts.
i64 nice_step(i64 span) {
    for (i64 power = 1;; power *= 10) {
        for (const i64 m : {1, 2, 5}) {
            if (m * power * 5 >= span || power >= 1'000'000'000'000'000) return m * power;
        }
    }
}

// How scores map to heights: linear from `low` to `high`, or (when one empire's score is far
// above most others', so that a straight scale would flatten them all) by the logarithm of one
// more than the score, from `low` (0, or the power of ten at or below the lowest score) to the
// power of ten `high`.
struct Scale {
    bool log = false;
    i64 low = 0, high = 1;
    std::vector<i64> ticks;  // the heights the axis names, from the lowest up

    static double log_of(i64 v) {
        return std::log10(1.0 + static_cast<double>(std::max<i64>(v, 0)));
    }
    // The height of `v` from 0 (the bottom) to 1 (the top).
    double at(i64 v) const {
        if (log) return (log_of(v) - log_of(low)) / (log_of(high) - log_of(low));
        return static_cast<double>(v - low) / static_cast<double>(high - low);
    }
};

// A logarithmic scale when no score is below zero and the highest is more than twenty times
// the middle one of the lines' highest scores (and at least 1000).
Scale scale_of(const std::vector<Series>& series) {
    Scale scale;
    i64 low = std::numeric_limits<i64>::max(), high = 0;
    std::vector<i64> highest;
    for (const Series& s : series) {
        i64 top = s.points.front().second;
        for (const auto& [day, score] : s.points) {
            low = std::min(low, score);
            high = std::max(high, score);
            top = std::max(top, score);
        }
        highest.push_back(top);
    }
    std::nth_element(highest.begin(), highest.begin() + static_cast<long>(highest.size() / 2),
                     highest.end());
    const i64 middle = highest[highest.size() / 2];
    if (low >= 0 && high >= 1000 && high / 20 > std::max<i64>(middle, 1)) {
        scale.log = true;
        i64 p = 1;
        while (p <= low / 10) p *= 10;
        scale.ticks.push_back(low < 10 ? 0 : p);
        for (p = std::max<i64>(p, 1) * 10;; p *= 10) {
            scale.ticks.push_back(p);
            if (p >= high || p >= 1'000'000'000'000'000'000) break;
        }
        scale.low = scale.ticks.front();
        scale.high = scale.ticks.back();
        return scale;
    }
    low = std::min<i64>(low, 0);
    const i64 step = nice_step(std::max<i64>(high - low, 4));
    scale.low = low < 0 ? -((-low + step - 1) / step) * step : 0;
    scale.high = std::max<i64>(((high + step - 1) / step) * step, scale.low + step);
    for (i64 v = scale.low; v <= scale.high; v += step) scale.ticks.push_back(v);
    return scale;
}

// The nights a line over `shown` keeps: every one, or over a long range about kMaxPoints of
// them evenly spread, the last among them.
std::set<long> kept_nights(const std::vector<long>& shown) {
    const std::size_t stride = (shown.size() + kMaxPoints - 1) / kMaxPoints;
    std::set<long> kept;
    for (std::size_t i = 0; i < shown.size(); i += stride) kept.insert(shown[i]);
    kept.insert(shown.back());
    return kept;
}

// The leading lines, named at their ends: up to kNamedLines of those that reach the last
// night, the highest scores first. Every other line is muted.
std::vector<std::size_t> leading_lines(const std::vector<Series>& series, long last) {
    std::vector<std::size_t> leading;
    for (std::size_t i = 0; i < series.size(); ++i) {
        if (series[i].points.back().first == last) leading.push_back(i);
    }
    std::stable_sort(leading.begin(), leading.end(), [&](std::size_t a, std::size_t b) {
        return series[a].points.back().second > series[b].points.back().second;
    });
    if (leading.size() > kNamedLines) leading.resize(kNamedLines);
    return leading;
}

// The name at the end of a line: its slot letter, and the empire's name in a part that a phone
// leaves out, cut (with an ellipsis) only where it would not fit the widest right margin.
constexpr std::size_t kEndNameChars =
    static_cast<std::size_t>((kMostRight - kEndGap) / kEndCharWidth) - 2;  // letter and blank

std::string end_label(const Series& s) {
    std::string name = s.empire;
    const bool cut = name.size() > kEndNameChars;
    if (cut) name.resize(kEndNameChars - 1);
    return slot_letter(static_cast<i16>(s.slot)) + "<tspan class=\"long\"> " + cp437_html(name) +
           (cut ? "\u2026" : "") + "</tspan>";
}

// The right margin for the names at the lines' ends: the longest one's room.
double right_margin(const std::vector<Series>& series, const std::vector<std::size_t>& leading) {
    std::size_t longest = 0;
    for (const std::size_t i : leading)
        longest = std::max(longest, std::min(series[i].empire.size(), kEndNameChars) + 2);
    return std::clamp(kEndGap + static_cast<double>(longest) * kEndCharWidth + 4, kLeastRight,
                      kMostRight);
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
    const Scale scale = scale_of(series);
    if (scale.log) {
        out +=
            "<p class=\"note\">One empire is far ahead, so the scale is logarithmic: each line "
            "up is ten times the one below.</p>\n";
    }

    const std::vector<std::size_t> leading = leading_lines(series, shown.back());
    const double right = right_margin(series, leading);
    const double plot_w = kWidth - kLeft - right, plot_h = kHeight - kTop - kBottom;
    const long first = shown.front(), last = shown.back();
    auto x = [&](long day) {
        return last == first ? kLeft + plot_w / 2
                             : kLeft + plot_w * static_cast<double>(day - first) /
                                           static_cast<double>(last - first);
    };
    auto y = [&](i64 score) { return kTop + plot_h * (1.0 - scale.at(score)); };
    const std::string& first_date = nights.dates.at(first);
    const std::string& last_date = nights.dates.at(last);
    out += "<figure>\n<svg class=\"chart\" viewBox=\"0 0 " + std::to_string(kWidth) + " " +
           std::to_string(kHeight) + "\" role=\"img\">\n<title>Scores of " +
           std::to_string(series.size()) + (series.size() == 1 ? " empire" : " empires") +
           " from " + first_date + " to " + last_date + "</title>\n";
    for (const i64 v : scale.ticks) {
        const std::string yy = fixed(y(v));
        out += "<line class=\"grid\" x1=\"" + fixed(kLeft) + "\" y1=\"" + yy + "\" x2=\"" +
               fixed(kWidth - right) + "\" y2=\"" + yy + "\"/>\n";
        out += "<text x=\"" + fixed(kLeft - 6) + "\" y=\"" + fixed(y(v) + 4) +
               "\" text-anchor=\"end\">" + short_number(v) + "</text>\n";
    }
    out += "<line class=\"axis\" x1=\"" + fixed(kLeft) + "\" y1=\"" + fixed(kTop) + "\" x2=\"" +
           fixed(kLeft) + "\" y2=\"" + fixed(kTop + plot_h) + "\"/>\n";
    out += "<line class=\"axis\" x1=\"" + fixed(kLeft) + "\" y1=\"" + fixed(kTop + plot_h) +
           "\" x2=\"" + fixed(kWidth - right) + "\" y2=\"" + fixed(kTop + plot_h) + "\"/>\n";
    // Dates under the axis that do not overlap, the first and the last among them; those a
    // phone's larger letters would make overlap are left out there.
    std::vector<double> xs;
    for (const long day : shown) xs.push_back(x(day));
    for (const DateTick& tick : date_ticks(xs)) {
        const std::size_t i = tick.index;
        const double xx = xs[i];
        const std::size_t n = shown.size();
        const char* anchor = n == 1 ? "middle" : i == 0 ? "start" : i == n - 1 ? "end" : "middle";
        out += "<line class=\"axis\" x1=\"" + fixed(xx) + "\" y1=\"" + fixed(kTop + plot_h) +
               "\" x2=\"" + fixed(xx) + "\" y2=\"" + fixed(kTop + plot_h + 5) + "\"/>\n";
        out += "<text" + std::string(tick.minor ? " class=\"minor\"" : "") + " x=\"" + fixed(xx) +
               "\" y=\"" + fixed(kTop + plot_h + 22) + "\" text-anchor=\"" + anchor + "\">" +
               nights.dates.at(shown[i]) + "</text>\n";
    }
    const std::set<long> kept = kept_nights(shown);
    auto is_leading = [&](std::size_t i) {
        return std::find(leading.begin(), leading.end(), i) != leading.end();
    };
    // The leading lines take the first colours, in their order; the muted ones the rest.
    std::vector<std::size_t> colour(series.size());
    for (std::size_t k = 0; k < leading.size(); ++k) colour[leading[k]] = k;
    for (std::size_t i = 0, next = leading.size(); i < series.size(); ++i) {
        if (!is_leading(i)) colour[i] = next++;
    }
    // Points are marked only where there are few of them, larger where they are far apart.
    const bool marked = shown.size() <= kMarkedNights;
    const std::string radius = shown.size() > 31 ? "1.5" : "3";
    // The muted lines first, so that the leading ones are drawn over them.
    for (const bool lead : {false, true}) {
        for (std::size_t i = 0; i < series.size(); ++i) {
            if (is_leading(i) != lead) continue;
            const Series& s = series[i];
            out += "<g class=\"series " + colour_class(colour[i]) + (lead ? "" : " muted") +
                   "\" data-slot=\"" + slot_letter(static_cast<i16>(s.slot)) +
                   "\" aria-hidden=\"true\">\n<title>" + series_name(s) +
                   "</title>\n<polyline points=\"";
            bool any = false;
            for (std::size_t p = 0; p < s.points.size(); ++p) {
                const long day = s.points[p].first;
                if (p != 0 && p + 1 != s.points.size() && kept.count(day) == 0) continue;
                if (any) out += ' ';
                any = true;
                out += fixed(x(day)) + "," + fixed(y(s.points[p].second));
            }
            out += "\"/>\n";
            for (const auto& [day, score] : s.points) {
                if (!marked) break;
                out += "<circle cx=\"" + fixed(x(day)) + "\" cy=\"" + fixed(y(score)) + "\" r=\"" +
                       radius + "\"><title>" + series_name(s) + ": " + number_text(score) + " on " +
                       nights.dates.at(day) + "</title></circle>\n";
            }
            out += "</g>\n";
        }
    }
    // The leading lines' names at their ends, moved apart where they would overlap.
    std::vector<std::pair<double, std::size_t>> labels;
    for (const std::size_t i : leading)
        labels.emplace_back(y(series[i].points.back().second) + 4, i);
    std::sort(labels.begin(), labels.end());
    for (std::size_t k = 1; k < labels.size(); ++k)
        labels[k].first = std::max(labels[k].first, labels[k - 1].first + kLabelGap);
    const double overrun = labels.empty() ? 0 : labels.back().first - (kTop + plot_h + 4);
    for (auto& [yy, i] : labels) {
        if (overrun > 0) yy -= overrun;
        out += "<text class=\"end " + colour_class(colour[i]) + "\" x=\"" +
               fixed(x(last) + kEndGap) + "\" y=\"" + fixed(yy) + "\" aria-hidden=\"true\">" +
               end_label(series[i]) + "</text>\n";
    }
    out += "</svg>\n<figcaption>\n<ul class=\"legend\">\n";
    for (std::size_t i = 0; i < series.size(); ++i) {
        out += "<li class=\"" + colour_class(colour[i]) + (is_leading(i) ? "" : " muted") +
               "\"><svg viewBox=\"0 0 32 10\" aria-hidden=\"true\"><line x1=\"0\" y1=\"5\" "
               "x2=\"32\" y2=\"5\"/></svg><span>" +
               series_name(series[i]) + "</span></li>\n";
    }
    out += "</ul>\n</figcaption>\n</figure>\n";

    // The same scores as a table, for a screen reader and for anyone who wants the numbers: a
    // column for each slot, headed by its last empire, a score of an earlier one with its name.
    std::map<int, const Series*> columns;
    for (const Series& s : series) {
        const Series*& c = columns[s.slot];
        if (c == nullptr || s.points.back().first >= c->points.back().first) c = &s;
    }
    out +=
        "<details>\n<summary>The scores as a table</summary>\n<div class=\"wide\">\n"
        "<table class=\"history\">\n<thead>\n<tr><th scope=\"col\">Night</th>";
    for (const auto& [slot, s] : columns) out += "<th scope=\"col\">" + series_name(*s) + "</th>";
    out += "</tr>\n</thead>\n<tbody>\n";
    for (long day : shown) {
        out += "<tr><th scope=\"row\">" + nights.dates.at(day) + "</th>";
        for (const auto& [slot, s] : columns) {
            const auto row = nights.rows.find({day, slot});
            out += "<td class=\"num\">";
            if (row != nights.rows.end()) {
                out += number_text(row->second->score);
                const std::string empire = listed_text(row->second->empire);
                if (empire != s->empire) out += " <small>" + cp437_html(empire) + "</small>";
            }
            out += "</td>";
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
        const std::string letter = slot_letter(static_cast<i16>(r.slot));
        out += "<tr id=\"slot-" + letter + "\"><td class=\"num\">" + std::to_string(i + 1) +
               "</td><td>" + letter + "</td><td class=\"name\">" + cp437_html(r.empire_name) +
               "</td><td class=\"num\">" + number_text(r.planets) + "</td><td class=\"num\">" +
               number_text(r.population) + "</td><td class=\"num\">" + number_text(r.score) +
               "</td>" + change + "</tr>\n";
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

// "2026-12-24 05:06 +0000", or for a datetime attribute "2026-12-24T05:06+00:00".
std::string time_text(const PageTime& t, bool machine) {
    const int offset = std::abs(t.utc_offset_minutes);
    char text[64];
    std::snprintf(text, sizeof text,
                  machine ? "%sT%02d:%02d%c%02d:%02d" : "%s %02d:%02d %c%02d%02d",
                  iso_date_text(t.date).c_str(), t.seconds / 3600 % 24, t.seconds / 60 % 60,
                  t.utc_offset_minutes < 0 ? '-' : '+', offset / 60 % 100, offset % 60);
    return text;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

bool same_name(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Whether the two paths are one file: the same folder and a name that differs at most in
// case, or (a link, a second name) the same existing file.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    const fs::path ca = fs::weakly_canonical(a, ec), cb = fs::weakly_canonical(b, ec);
    return ca.parent_path() == cb.parent_path() &&
           same_name(ca.filename().string(), cb.filename().string());
}

// The page's header, its sections in `main_element` and its footer.
std::string page_contents(const PageInput& in, std::string_view main_element) {
    const Nights nights = nights_of(in.history);
    std::string out = "<header>\n<h1>" + utf8_html(in.options.title) + "</h1>\n";
    if (!nights.dates.empty()) {
        const std::string& date = std::prev(nights.dates.end())->second;
        out += "<p class=\"night\">After the night of <time datetime=\"" + date + "\">" + date +
               "</time></p>\n";
    } else {
        out += "<p class=\"night\">No night has been recorded yet.</p>\n";
    }
    out += "<p class=\"made\">Made <time datetime=\"" + time_text(in.made, true) + "\">" +
           time_text(in.made, false) + "</time></p>\n</header>\n<" + std::string(main_element) +
           ">\n";
    if (!in.players.empty()) emperor_section(out, in.emperor_line);
    ranking_section(out, in, nights);
    chart_section(out, nights, in.options.days);
    out += in.league;
    for (const PageBlock& block : in.blocks) block_section(out, block);
    out += "</" + std::string(main_element) +
           ">\n<footer>\n<p>Made by KVDATA, Korvane v" KV_VERSION
           ", from the game's files.</p>\n</footer>\n";
    return out;
}

}  // namespace

std::vector<DateTick> date_ticks(const std::vector<double>& xs) {
    const std::size_t n = xs.size();
    if (n == 0) return {};
    if (n == 1) return {{0, false}};
    // Where a date's label lies at a letter size: from the first night's point rightwards, to
    // the last's leftwards, about any other's.
    auto extent = [&](std::size_t i, double size) {
        const double width = kDateChars * kDateCharWidth * size;
        const double from = i == 0 ? xs[0] : i == n - 1 ? xs[i] - width : xs[i] - width / 2;
        return std::pair{from, from + width};
    };
    // Keeps the first two of `candidates` (in order of rank: the first night and the last) and
    // each other whose label keeps its distance from those kept before it.
    auto apart = [&](const std::vector<std::size_t>& candidates, double size) {
        std::vector<std::size_t> kept(candidates.begin(), candidates.begin() + 2);
        for (const std::size_t i : std::span(candidates).subspan(2)) {
            const std::pair<double, double> label = extent(i, size);
            const bool clear = std::all_of(kept.begin(), kept.end(), [&](std::size_t k) {
                const auto [from, to] = extent(k, size);
                return label.second + kDateGap <= from || to + kDateGap <= label.first;
            });
            if (clear) kept.push_back(i);
        }
        return kept;
    };
    // Up to five nights spread evenly, ranked: the first, the last, the middle one, then the
    // quarters.
    std::vector<std::size_t> spread;
    for (const std::size_t k : {0u, 4u, 2u, 1u, 3u}) {
        const std::size_t i = (k * (n - 1) + 2) / 4;
        if (std::find(spread.begin(), spread.end(), i) == spread.end()) spread.push_back(i);
    }
    std::vector<std::size_t> desktop = apart(spread, kDateSize);
    const std::vector<std::size_t> phone = apart(desktop, kDatePhoneSize);
    std::sort(desktop.begin(), desktop.end());
    std::vector<DateTick> ticks;
    for (const std::size_t i : desktop)
        ticks.push_back({i, std::find(phone.begin(), phone.end(), i) == phone.end()});
    return ticks;
}

PageTime page_time(const Clock& clock) {
    return {clock.today(), clock.seconds_since_midnight(), clock.utc_offset_minutes()};
}

std::optional<std::filesystem::path> page_output_path(const GameDir& dir, const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path exact = dir.root() / fs::path(name);  // an absolute name stays itself
    const fs::path resolved = dir.resolve(name);
    std::string bulletin = GameConfig::defaults().score_path;
    if (dir.exists(kConfigFile)) bulletin = GameConfig::load(dir).score_path;
    for (const std::string& game : catalogue_names(bulletin)) {
        const fs::path file = dir.resolve(game);
        if (same_file(resolved, file) || same_file(exact, file)) return std::nullopt;
    }
    // The families' other names: the journal's backups (KVUNDO.1 and on), KVHIST.*.
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(dir.root(), ec);
    const fs::path folder = fs::weakly_canonical(exact, ec).parent_path();
    if (folder == root && family_of(exact.filename().string())) return std::nullopt;
    // The game's folders (the snapshots', the league's) and everything in them, by any
    // spelling or link.
    for (const fs::path& path : {exact, resolved}) {
        const fs::path inside = fs::weakly_canonical(path, ec).lexically_relative(root);
        for (const char* game_folder : kGameFolders) {
            if (!inside.empty() && same_name(inside.begin()->string(), game_folder))
                return std::nullopt;
        }
    }
    return folder == root ? resolved : exact;
}

std::string emperor_line_of(std::string_view bulletin) {
    const std::size_t at = bulletin.find("The Emperor is currently ");
    if (at == std::string_view::npos) return {};
    const std::size_t end = bulletin.find_first_of("\r\n\x1a", at);
    return std::string(bulletin.substr(at, end == std::string_view::npos ? end : end - at));
}

PageInput read_page_input(const GameDir& dir, const HtmlOptions& options, std::ostream& warnings) {
    PageInput in;
    in.options = options;
    constexpr std::size_t kPlayerFileSize = kSlotCount * kPlayerRecordSize;
    const auto players = dir.read_head(kPlayerFile, kPlayerFileSize);
    if (!players) {
        throw RunError(err::kFileNotFound,
                       "cannot open " + dir.resolve(kPlayerFile).string() + ": no such file");
    }
    if (players->size() < kPlayerFileSize) {
        throw RunError(err::kInputPastEnd, "cannot read " + dir.resolve(kPlayerFile).string() +
                                               ": it holds " + std::to_string(players->size()) +
                                               " bytes, not the " +
                                               std::to_string(kPlayerFileSize) + " of 20 records");
    }
    in.players = show_rows(PlayerTable::decode(*players));
    in.history = read_history(dir, warnings);
    in.league = league_section_html(dir, warnings);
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

std::string scoped_style(std::string_view css, std::string_view scope) {
    std::string out;
    int rule_depth = 0;  // inside a rule's declarations (never nested here)
    std::size_t at = 0;
    while (at < css.size()) {
        if (rule_depth > 0) {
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
        out += head.substr(0, lead);
        int depth = 0;
        std::size_t from = lead;
        for (std::size_t i = lead; i <= head.size(); ++i) {
            if (i < head.size() && head[i] == '(') ++depth;
            if (i < head.size() && head[i] == ')') --depth;
            if (i < head.size() && !(head[i] == ',' && depth == 0)) continue;
            const std::string_view selector = head.substr(from, i - from);
            if (from != lead) out += ',';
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

std::string html_page(const PageInput& in) {
    const std::string title = utf8_html(in.options.title);
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    out += kContentSecurityPolicy;
    out +=
        "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" +
        title + "</title>\n<style>";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n" + page_contents(in, "main") + "</body>\n</html>\n";
    return out;
}

std::string html_fragment(const PageInput& in) {
    return "<div class=\"" + std::string(kFragmentClass) + "\">\n<style>" +
           scoped_style(kStyle, "." + std::string(kFragmentClass)) + "</style>\n" +
           page_contents(in, "div") + "</div>\n";
}

}  // namespace kv
