#include "datatool/html_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <span>

#include "datatool/ansi_html.h"
#include "datatool/html_page.h"
#include "datatool/show.h"

namespace kv {

namespace {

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

}  // namespace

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

Nights nights_of(const std::vector<HistoryRow>& history) {
    Nights n;
    for (const HistoryRow& r : history) {
        n.dates[r.day] = r.night;
        n.rows[{r.day, r.slot}] = &r;
    }
    return n;
}

std::string number_text(i64 n) {
    return n < 0 ? "\u2212" + std::to_string(-n) : std::to_string(n);
}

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

}  // namespace kv
