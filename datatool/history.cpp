#include "datatool/history.h"

#include <charconv>
#include <chrono>
#include <optional>
#include <vector>

#include "console/cp437.h"

namespace kv {

namespace {

constexpr std::size_t kFieldCount = 7;

// One record of the text: its fields, the line it begins on, and whether it was well formed.
struct Record {
    std::vector<std::string> fields;
    std::size_t line = 0;
    bool well_formed = true;
    std::string raw;  // the record's text, for the header
};

// Reads the record that begins at `at` and moves `at` past its line end. `line` counts the
// line ends passed.
Record next_record(std::string_view text, std::size_t& at, std::size_t& line) {
    Record r;
    r.line = line;
    const std::size_t begin = at;
    std::string field;
    bool quoted = false;       // inside a quoted field
    bool after_quote = false;  // a quoted field has been closed
    while (at < text.size()) {
        const char c = text[at++];
        if (quoted) {
            if (c == '"') {
                if (at < text.size() && text[at] == '"') {
                    field += '"';
                    ++at;
                } else {
                    quoted = false;
                    after_quote = true;
                }
            } else {
                if (c == '\n') ++line;
                field += c;
            }
        } else if (c == ',') {
            r.fields.push_back(std::move(field));
            field.clear();
            after_quote = false;
        } else if (c == '\n' || (c == '\r' && at < text.size() && text[at] == '\n')) {
            if (c == '\r') ++at;
            ++line;
            break;
        } else if (c == '"' && field.empty() && !after_quote) {
            quoted = true;
        } else if (c == '"' || after_quote) {
            r.well_formed = false;  // a quote inside a field, or text after a closing one
            field += c;
        } else {
            field += c;
        }
    }
    if (quoted) r.well_formed = false;  // a quote never closed runs to the end of the file
    r.fields.push_back(std::move(field));
    r.raw = std::string(text.substr(begin, at - begin));
    while (!r.raw.empty() && (r.raw.back() == '\n' || r.raw.back() == '\r')) r.raw.pop_back();
    return r;
}

std::optional<i64> number(const std::string& text) {
    i64 value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// The day number of a date written YYYY-MM-DD.
std::optional<long> day_of(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto y = number(text.substr(0, 4));
    const auto m = number(text.substr(5, 2));
    const auto d = number(text.substr(8, 2));
    if (!y || !m || !d || *y < 0 || *m < 0 || *d < 0) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*y)),
                                           std::chrono::month(static_cast<unsigned>(*m)),
                                           std::chrono::day(static_cast<unsigned>(*d))};
    if (!date.ok()) return std::nullopt;
    return static_cast<long>(std::chrono::sys_days(date).time_since_epoch().count());
}

// The row a well-formed record gives, or why it gives none.
std::optional<HistoryRow> row_of(const Record& r, std::string& why) {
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
    const std::optional<long> day = day_of(row.night);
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
    row.empire = *empire;
    i64* const numbers[] = {&row.score, &row.planets, &row.population, &row.credits};
    const char* const names[] = {"score", "planets", "population", "credits"};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<i64> n = number(r.fields[3 + i]);
        if (!n) {
            why = std::string("the ") + names[i] + " is not a whole number";
            return std::nullopt;
        }
        *numbers[i] = *n;
    }
    return row;
}

}  // namespace

std::vector<HistoryRow> parse_history(std::string_view text, std::ostream& warnings) {
    std::vector<HistoryRow> rows;
    std::size_t at = 0;
    std::size_t line = 1;
    while (at < text.size()) {
        const Record r = next_record(text, at, line);
        if (r.line == 1 && r.raw == kHistoryHeader) continue;
        std::string why;
        if (std::optional<HistoryRow> row = row_of(r, why)) {
            rows.push_back(std::move(*row));
        } else {
            warnings << "KVDATA: " << kHistoryFile << " line " << r.line << " skipped: " << why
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
