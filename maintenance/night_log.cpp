#include "maintenance/night_log.h"

#include <cstdio>
#include <string_view>

#include "gamedata/message_files.h"
#include "gamedata/score_history.h"
#include "gamedata/snapshot_list.h"

namespace kv {

namespace {

std::string clock_text(int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60);
    return text;
}

std::string line_start(const Date& date, int seconds) {
    return "Korvane night " + iso_date_text(date) + " " + clock_text(seconds) + ": ";
}

// "1 empire", "3 empires".
std::string count_of(long long n, std::string_view one) {
    return std::to_string(n) + " " + std::string(one) + (n == 1 ? "" : "s");
}

// What failed, on one line.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    }
    return text;
}

}  // namespace

std::string summary_line(const NightSummary& s, Charset charset) {
    std::string line = line_start(s.date, s.seconds);
    if (s.status != 0) {
        line += "stopped, exit status " + std::to_string(s.status) + ": " +
                (s.why.empty() ? "error " + std::to_string(s.status) : one_line(s.why)) + "; " +
                (s.undone ? "the game is as before the night"
                          : "the night is undone at the next start");
        return line;
    }
    const long long seconds = (s.took.count() + 500'000'000) / 1'000'000'000;
    line += "done in " + std::to_string(seconds) + " s; " + count_of(s.empires, "empire") + "; ";
    if (s.emperor == 0) {
        line += "no Emperor";
    } else {
        line += "Emperor ";
        for (char c : terminal_text(s.emperor_name)) {
            append_glyph(line, static_cast<std::uint8_t>(c), charset);
        }
        line += " (" + std::to_string(s.emperor_score) + ")";
    }
    line += "; " + count_of(s.covert_operations, "covert operation") + "; snapshot " +
            (s.snapshot.empty() ? "none" : s.snapshot);
    return line;
}

std::optional<std::string> night_already_ran(const GameDir& dir, const Clock& clock) {
    const Date today = clock.today();
    const int now = clock.seconds_since_midnight();
    try {
        if (!history_has_night(dir, today)) return std::nullopt;
    } catch (const RunError&) {
        return std::nullopt;
    }
    std::optional<int> ran_at;
    try {
        for (const SnapshotInfo& s : list_snapshots(dir)) {
            if (s.by == "night" && iso_date_text(s.date) == iso_date_text(today)) {
                ran_at = s.seconds;
            }
        }
    } catch (const RunError&) {
    }
    return line_start(today, now) + "not run (--once-a-day): tonight's night already ran " +
           (ran_at ? "at " + clock_text(*ran_at)
                   : "(" + std::string(kHistoryFile) + " holds " + iso_date_text(today) + ")") +
           "; nothing was changed";
}

}  // namespace kv
