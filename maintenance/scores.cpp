#include "maintenance/scores.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "gamedata/game_dir.h"
#include "gamedata/message_files.h"
#include "gamedata/score_history.h"
#include "maintenance/phases.h"

namespace kv {

namespace {

constexpr std::string_view kHeading = "    Name                           No. P     Score";
const std::string kAsciiRule(79, '=');
const std::string kAnsiRule(79, static_cast<char>(205));  // double horizontal line

// The bulletin's "No. P", shown as it is, however large: it is text, not a stored field.
i64 planets_total(const PlayerRecord& p) {
    return i64{p.ore_planets} + p.food_planets + p.soldier_planets;
}

// The empire's line: letter, two blanks, name in columns 4-34, planets in 35-45, score.
std::string bulletin_line(int slot, const PlayerRecord& p) {
    std::string line =
        slot_letter(static_cast<i16>(slot)) + "  " + terminal_text(p.empire_name.text());
    line.append(32, ' ');
    line.resize(34);
    line += num_text(planets_total(p));
    line.append(15, ' ');
    line.resize(45);
    line += num_text(p.score);
    return line;
}

// "The Emperor is currently ..." centred on 80 columns; a line too long for that gets no
// leading blanks.
std::string emperor_line(const PlayerRecord& p) {
    std::string line = "The Emperor is currently " + terminal_text(p.empire_name.text()) +
                       " with a score of" + num_text(p.score) + ".";
    const i64 blanks = 40 - static_cast<i64>(line.size() / 2);
    return std::string(blanks > 0 ? static_cast<std::size_t>(blanks) : 0, ' ') + line;
}

// The ASCII and ANSI twins of the bulletin, written together.
class Bulletin {
  public:
    Bulletin(GameDir& dir, const std::string& base)
        : ans_(dir, base + ".ANS", TextWriter::Mode::kReplace),
          asc_(dir, base + ".ASC", TextWriter::Mode::kReplace) {}

    void line(std::string_view text, std::string_view colour = {}) {
        asc_.line(text);
        ans_.line(std::string(colour) + std::string(text));
    }
    void rule() {
        asc_.line(kAsciiRule);
        ans_.line(std::string(ansi::kRed) + kAnsiRule);
    }
    void close() {
        ans_.close();
        asc_.close();
    }

  private:
    TextWriter ans_;
    TextWriter asc_;
};

// A CSV field: quoted, its quotes doubled, when it holds a comma, a quote or a line end.
std::string csv_field(std::string text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

// Appends the day's rows to the score history, with the header when the file is new or empty.
// The file is never read: a damaged history cannot stop a night.
void append_history(Night& night) {
    const std::string date = iso_date_text(night_date(night));
    std::string rows;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const PlayerRecord& p = night.players[slot];
        if (p.is_empty()) continue;
        rows += date + "," + std::to_string(slot) + "," +
                csv_field(cp437_glyphs_to_utf8(p.empire_name.text())) + "," +
                std::to_string(p.score) + "," + std::to_string(planets_total(p)) + "," +
                std::to_string(p.population) + "," + std::to_string(p.credits) + "\r\n";
    }
    if (rows.empty()) return;
    if (night.dir.size(kHistoryFile).value_or(0) == 0)
        rows = std::string(kHistoryHeader) + "\r\n" + rows;
    night.dir.append(kHistoryFile, rows);
}

}  // namespace

i32 empire_score(const PlayerRecord& p) {
    i64 score = 200 * (i64{p.ore_planets} + p.soldier_planets + p.food_planets);
    i64 fielded = std::min({100 * i64{p.transporters}, 50 * i64{p.generals}, i64{p.soldiers}});
    fielded += floor64(static_cast<double>(fielded * p.army_effectiveness) * kFactor0_002);
    score += 2 * fielded;
    score = nearest64(static_cast<double>(score) +
                      static_cast<double>(i64{p.fighters} * p.army_effectiveness) * kFactor0_006);
    score += 4 * i64{p.heavy_cruisers};
    score += 500 * i64{p.flagship_level};
    score += 10 * i64{p.population};
    score += 6 * i64{p.transporters};
    if (p.insurgency > 0) score -= i64{p.population} * p.insurgency;
    return static_cast<i32>(std::clamp<i64>(score, 0, std::numeric_limits<i32>::max()));
}

void compute_scores(PlayerTable& players, TaskProgress* progress) {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        PlayerRecord& p = players[slot];
        if (p.is_empty()) continue;
        p.score = empire_score(p);
        if (progress != nullptr) progress->tick();
    }
}

int emperor_slot(const PlayerTable& players) {
    // Slots are tried in order; only a strictly higher score takes the title from a lower slot.
    int emperor = 0;
    i32 best = 0;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const PlayerRecord& p = players[slot];
        if (!p.is_empty() && p.score > best) {
            emperor = slot;
            best = p.score;
        }
    }
    return emperor;
}

void scores_phase(Night& night) {
    TaskProgress progress(night.screen, maint_screen::kScoresRow, night.background);
    progress.start("Updating scores........................");
    compute_scores(night.players, &progress);

    Bulletin bulletin(night.dir, night.config.score_path);
    bulletin.line("");
    bulletin.line("");
    bulletin.line("List of players/scores...", ansi::kBrightRed);
    bulletin.line("");
    bulletin.line("");
    bulletin.line(kHeading, ansi::kBrightRed);
    bulletin.rule();
    progress.tick();

    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const PlayerRecord& p = night.players[slot];
        if (p.is_empty()) continue;
        bulletin.line(bulletin_line(slot, p), ansi::kBrightYellow);
    }
    progress.tick();

    bulletin.rule();
    bulletin.line("");
    progress.tick();

    const int emperor = emperor_slot(night.players);
    if (emperor != 0) bulletin.line(emperor_line(night.players[emperor]), ansi::kBrightGreen);

    bulletin.close();
    append_history(night);
    progress.finish();
}

}  // namespace kv
