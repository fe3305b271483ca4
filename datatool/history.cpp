#include "datatool/history.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <optional>
#include <vector>

#include "console/cp437.h"

namespace kv {

namespace {

constexpr std::size_t kFieldCount = 7;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One line of the text split into its fields, and whether it was well formed. The night never
// writes a line end inside a field, so a line is one record whatever its quotes: a damaged
// line costs only itself.
struct Record {
    std::vector<std::string> fields;
    bool well_formed = true;
    bool cr_alone = false;  // ended by a CR alone, not CR LF or LF
};

// The line that begins at `at`, without its line end (CR LF, LF or a CR alone); `at` is moved
// past the line end.
std::string_view next_line(std::string_view text, std::size_t& at, bool& cr_alone) {
    const std::size_t begin = at;
    const std::size_t end = std::min(text.find_first_of("\r\n", begin), text.size());
    at = end;
    cr_alone = false;
    if (at < text.size() && text[at] == '\r') {
        ++at;
        if (at < text.size() && text[at] == '\n') {
            ++at;
        } else {
            cr_alone = true;
        }
    } else if (at < text.size()) {
        ++at;
    }
    return text.substr(begin, end - begin);
}

// The fields of one line, as RFC 4180 quotes them.
Record record_of(std::string_view line) {
    Record r;
    std::string field;
    bool quoted = false;       // inside a quoted field
    bool after_quote = false;  // a quoted field has been closed
    for (std::size_t at = 0; at < line.size();) {
        const char c = line[at++];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (at < line.size() && line[at] == '"') {
                field += '"';
                ++at;
            } else {
                quoted = false;
                after_quote = true;
            }
        } else if (c == ',') {
            r.fields.push_back(std::move(field));
            field.clear();
            after_quote = false;
        } else if (c == '"' && field.empty() && !after_quote) {
            quoted = true;
        } else if (c == '"' || after_quote) {
            r.well_formed = false;  // a quote inside a field, or text after a closing one
            field += c;
        } else {
            field += c;
        }
    }
    if (quoted) r.well_formed = false;  // a quote never closed on its line
    r.fields.push_back(std::move(field));
    return r;
}

std::optional<i64> number(const std::string& text) {
    i64 value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<long> iso_day_number(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto y = number(std::string(text.substr(0, 4)));
    const auto m = number(std::string(text.substr(5, 2)));
    const auto d = number(std::string(text.substr(8, 2)));
    if (!y || !m || !d || *y < 0 || *m < 0 || *d < 0) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*y)),
                                           std::chrono::month(static_cast<unsigned>(*m)),
                                           std::chrono::day(static_cast<unsigned>(*d))};
    if (!date.ok()) return std::nullopt;
    return static_cast<long>(std::chrono::sys_days(date).time_since_epoch().count());
}

namespace {

// The row a well-formed record gives, or why it gives none.
std::optional<HistoryRow> row_of(const Record& r, std::string& why) {
    if (r.cr_alone) {
        why = "it ends with a CR alone, not CR LF";
        return std::nullopt;
    }
    if (!r.well_formed) {
        why = "a quote out of place";
        return std::nullopt;
    }
    if (r.fields.size() != kFieldCount) {
        why = std::to_string(r.fields.size()) + (r.fields.size() == 1 ? " field" : " fields") +
              ", not 7";
        return std::nullopt;
    }
    HistoryRow row;
    row.night = r.fields[0];
    const std::optional<long> day = iso_day_number(row.night);
    if (!day) {
        why = "the night is not a date YYYY-MM-DD";
        return std::nullopt;
    }
    row.day = *day;
    const std::optional<i64> slot = number(r.fields[1]);
    if (!slot || *slot < 1 || *slot > kSlotCount) {
        why = "the slot is not a number from 1 to 20";
        return std::nullopt;
    }
    row.slot = static_cast<int>(*slot);
    char32_t refused = 0;
    const std::optional<std::string> empire = utf8_to_cp437(r.fields[2], refused);
    if (!empire) {
        why = "the empire's name is not text of the game";
        return std::nullopt;
    }
    if (empire->size() > decltype(PlayerRecord::empire_name)::width()) {
        why = "the empire's name is longer than its 40 characters";
        return std::nullopt;
    }
    row.empire = *empire;
    // Score, population and credits are 32-bit fields of the player record; the planets are
    // the sum of three of them.
    constexpr i64 kLow = std::numeric_limits<i32>::min(), kHigh = std::numeric_limits<i32>::max();
    struct Field {
        i64* value;
        const char* name;
        i64 low, high;
    };
    const Field numbers[] = {{&row.score, "score", kLow, kHigh},
                             {&row.planets, "planets", 3 * kLow, 3 * kHigh},
                             {&row.population, "population", kLow, kHigh},
                             {&row.credits, "credits", kLow, kHigh}};
    for (std::size_t i = 0; i < 4; ++i) {
        const Field& f = numbers[i];
        const std::string& text = r.fields[3 + i];
        const bool digits = !text.empty() && text != "-" &&
                            std::all_of(text.begin() + (text[0] == '-' ? 1 : 0), text.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
        const std::optional<i64> n = number(text);
        if (!digits) {
            why = std::string("the ") + f.name + " is not a whole number";
            return std::nullopt;
        }
        if (!n || *n < f.low || *n > f.high) {
            why = std::string("the ") + f.name + " is beyond its field";
            return std::nullopt;
        }
        *f.value = *n;
    }
    return row;
}

}  // namespace

std::vector<HistoryRow> parse_history(std::string_view text, std::ostream& warnings) {
    std::vector<HistoryRow> rows;
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::size_t at = 0;
    for (std::size_t line = 1; at < text.size(); ++line) {
        bool cr_alone = false;
        const std::string_view l = next_line(text, at, cr_alone);
        if (line == 1 && l == kHistoryHeader && !cr_alone) continue;
        Record r = record_of(l);
        r.cr_alone = cr_alone;
        std::string why;
        std::optional<HistoryRow> row = row_of(r, why);
        if (row && !rows.empty() && row->day < rows.back().day) {
            why = "the night " + row->night + " is before the night above it, " + rows.back().night;
            row.reset();
        }
        if (row) {
            rows.push_back(std::move(*row));
        } else {
            warnings << "KVDATA: " << kHistoryFile << " line " << line << " skipped: " << why
                     << ".\n";
        }
    }
    return rows;
}

std::vector<HistoryRow> read_history(const GameDir& dir, std::ostream& warnings) {
    const auto bytes = dir.read_bytes(kHistoryFile);
    if (!bytes) return {};
    return parse_history(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), warnings);
}

}  // namespace kv
