// The nightly maintenance run: the screen, the day's start (turns and treaty days, stored at
// once), the phases in their fixed order, the save and the one error handler of the run.
#include "maintenance/driver.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/progress.h"
#include "gamedata/game_catalogue.h"
#include "gamedata/game_change.h"
#include "gamedata/message_files.h"
#include "gamedata/numbers.h"
#include "gamedata/text_items.h"
#include "maintenance/night.h"
#include "maintenance/night_log.h"
#include "maintenance/phases.h"
#include "maintenance/scores.h"

namespace kv {

using namespace maint_screen;

namespace {

// The board where sysops get help with a failed night.
constexpr std::string_view kSupportBoardPhone = "(555) 014-3170";

// Reported for a failure that carries no run-time error number of its own.
constexpr int kInternalError = 51;

// The lines of a fatal error stand inside the work area's frame (rows 3 to 17), from the
// column of the task lines, each cut to leave a blank before the frame's right border.
constexpr int kFirstReportRow = kWorkAreaTop + 1;
constexpr int kLastReportRow = kWorkAreaBottom - 1;
constexpr i16 kReportCol = kTaskColumn;
constexpr std::size_t kReportWidth = 68;
constexpr std::string_view kOpeningLabel = "Opening data files........................";

void draw_maintenance_screen(Screen& screen, i16 bg) {
    screen.set_colour(colour::kGrey, colour::kBlack);
    screen.clear();
    draw_frame(screen, kFrameLeft, kBannerTop, kFrameRight, kBannerBottom, colour::kLightGreen,
               colour::kBlack);
    screen.move(kBannerRow, kFrameTextColumn);
    screen.set_colour(colour::kLightGreen, colour::kBlack);
    screen.write(kBannerText);
    screen.set_colour(colour::kLightRed, colour::kBlack);
    screen.write_line("For the sysops who keep the boards up.");
    draw_frame(screen, kFrameLeft, kWorkAreaTop, kFrameRight, kWorkAreaBottom, colour::kWhite, bg);
    screen.move(kTitleRow, kFrameTextColumn);
    screen.write_line(kTitleText);
}

// A fatal error whose cause the sysop must see on the screen as well: its text is written
// under the warning and the support line.
struct ShownRunError : RunError {
    using RunError::RunError;
};

// The score bulletin is written by the night's last phase, in the folder that score_path
// names. A folder that does not exist here stops the night at once, before any file is
// changed, naming the file tried.
void check_score_folder(const Night& night) {
    if (const std::optional<std::string> twin = night.config.missing_score_folder(night.dir)) {
        throw ShownRunError(err::kPathNotFound, "GAME.CFG score path " + night.config.score_path +
                                                    ": no folder for " + *twin);
    }
}

// Steps of "Opening data files": the configuration, the game and player files, the day's
// turns and treaty days, both stored at once.
void open_data_files(Night& night) {
    TaskProgress progress(night.screen, kOpeningRow, night.background);
    progress.start(kOpeningLabel);

    {
        TextItemReader config = GameConfig::reader(night.dir);
        progress.tick();
        night.config.score_path = config.read_item();
        night.config.dorinfo_path = config.read_item();
        GameConfig::check_bound(night.dir, config);
        progress.tick();
    }
    check_score_folder(night);

    night.game = GameRecord::load(night.dir, ShortFile::kStop);
    progress.tick();

    night.players = PlayerTable::load(night.dir, ShortFile::kStop);
    for (int slot = 1; slot <= kSlotCount; ++slot) progress.tick();

    for (int slot = 1; slot <= kSlotCount; ++slot) {
        night.players[slot].turns_left = night.game.daily_turns;
        progress.tick();
    }
    for (int slot = 1; slot <= kSlotCount; ++slot) progress.tick();
    night.players.store(night.dir);

    // A missing treaty file reads as zeros and is then stored in full.
    night.treaties = TreatyMatrix::load(night.dir, ShortFile::kZeros);
    for (int i = 1; i <= kSlotCount; ++i) {
        for (int j = 1; j <= kSlotCount; ++j) {
            progress.tick();
            age_one_day(night.treaties.at(i, j));
        }
    }
    for (std::size_t k = 0; k < kTreatyCount; ++k) progress.tick();
    night.treaties.store(night.dir);

    progress.finish();
}

void run_phases(Night& night) {
    news_rollover_phase(night);
    new_planets_phase(night);
    daily_turns_phase(night);
    covert_operations_phase(night);
    bank_phase(night);
    lottery_phase(night);
    if (night.players.slot1_is_computer_empire()) {
        computer_empire_turn(night);
    } else {
        night.screen.set_colour(colour::kLightCyan, night.background);
        night.screen.move(kComputerEmpireRow, kTaskColumn);
        night.screen.write(std::string_view("The VAvOvov are not active!").substr(0, 34));
    }
    scores_phase(night);
}

std::string warning_text(int code) {
    return "WARNING: Error number " + num_text(code) + " ! - If you are unable to correct";
}

std::string support_text() {
    return "this error, call the Korvane support board at " + std::string(kSupportBoardPhone);
}

// Writes one line of the report at the cursor's row, inside the frame.
void write_report_line(Screen& screen, std::string_view text) {
    screen.move(screen.row(), kReportCol);
    screen.write_line(text.substr(0, kReportWidth));
}

// Writes the warning in the colours in force from the cursor's row (the next row when the
// cursor stands after text), and `shown` under it when given, leaving room below for the line
// that says whether the night was undone: all of it inside the frame, never over its border.
// Gives the program's status.
int report_fatal(Screen& screen, int code, const std::string& detail, std::string& warning,
                 const std::string& shown = {}) {
    const int lines = shown.empty() ? 3 : 4;
    const int row = screen.row() + (screen.col() > 1 ? 1 : 0);
    screen.move(std::clamp(row, kFirstReportRow, kLastReportRow - lines + 1), kReportCol);
    write_report_line(screen, warning_text(code));
    write_report_line(screen, support_text());
    if (!shown.empty()) write_report_line(screen, shown);
    screen.present();
    warning = warning_text(code) + " " + support_text();
    if (!detail.empty()) warning += " (" + detail + ")";
    return code >= 1 && code <= 255 ? code : 1;
}

// Adds a line for standard error.
void note(std::string& lines, const std::string& line) {
    if (!lines.empty()) lines += '\n';
    lines += line;
}

// Says on the screen what the opening of the game rolled back; a recovery that failed is the
// night's fatal error.
void show_recovery(const OpenGame& game, Screen& screen, i16 bg, std::string& lines) {
    if (game.failed) throw *game.failed;
    const Recovery& recovery = game.recovery;
    const std::string line = recovery_line(recovery);
    if (line.empty()) return;
    screen.set_colour(
        recovery.outcome == Recovery::Outcome::kUndone ? colour::kYellow : colour::kLightRed, bg);
    screen.move(kRecoveryRow, kReportCol);
    screen.write(std::string_view(line).substr(0, kReportWidth));
    screen.present();
    note(lines, line);
}

// After a fatal error: the night's own changes are rolled back, and a line says whether they
// were. True when they were.
bool undo_night(GameChange& change, Screen& screen, std::string& lines) {
    bool undone = false;
    try {
        undone = change.undo().outcome == Recovery::Outcome::kUndone;
    } catch (const std::exception&) {
    }
    const std::string line =
        undone ? "The night was undone; no game file was changed."
               : "The night could not be undone yet; it will be at the next start.";
    write_report_line(screen, line);
    screen.present();
    note(lines, line);
    return undone;
}

// The summary of a night that completed: its empires, its Emperor and its covert operations.
void sum_up(const Night& night, NightSummary& summary) {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (!night.players[slot].is_empty()) ++summary.empires;
    }
    summary.emperor = emperor_slot(night.players);
    if (summary.emperor != 0) {
        const PlayerRecord& p = night.players[summary.emperor];
        summary.emperor_name = p.empire_name.text();
        summary.emperor_score = p.score;
    }
    summary.covert_operations = night.covert_operations;
}

}  // namespace

int run_maintenance(GameDir& dir, Screen& screen, Random& random, const Clock& clock,
                    std::string& warning) {
    return run_maintenance(dir, screen, random, clock, warning, NightOptions{});
}

int run_maintenance(GameDir& dir, Screen& screen, Random& random, const Clock& clock,
                    std::string& warning, const NightOptions& options) {
    std::optional<OpenGame> game = lock_and_recover_interrupted_run(dir);
    if (!game) {
        warning = in_use_line(dir);
        return err::kGameInUse;
    }
    return run_maintenance(*game, screen, random, clock, warning, options);
}

std::string in_use_line(const GameDir& dir) {
    // The folder by its full name, not ".".
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::canonical(dir.root(), ec);
    return "The game in " + (ec ? dir.root() : folder).string() +
           " is in use by another Korvane program; nothing was changed.";
}

int run_maintenance(OpenGame& game, Screen& screen, Random& random, const Clock& clock,
                    std::string& warning, const NightOptions& options, NightSummary* summary) {
    NightSummary sums{.date = clock.today(), .seconds = clock.seconds_since_midnight()};
    const std::chrono::nanoseconds started = clock.steady();
    warning.clear();
    std::string notes;
    GameDir& dir = game.dir;
    Night night{.dir = dir, .screen = screen, .random = random, .clock = clock};
    std::optional<GameChange> change;
    int status = 0;
    try {
        draw_maintenance_screen(screen, night.background);
        show_recovery(game, screen, night.background, notes);
        // The dry run's copy's night checks the game itself, whose files the copy may not mirror.
        const GameDir& checked = options.checked_game ? *options.checked_game : dir;
        require_regular_files(checked);
        change.emplace(dir, RunKind::kNight, clock, linked_files(kLinkedByNight),
                       ChangeOptions{.journal = options.journal,
                                     .keep = options.keep_nights,
                                     .hold_appends = true,
                                     .appended = message_twins(),
                                     .checked_game = &checked});
        change->begin();
        open_data_files(night);
        run_phases(night);
        night.players.store(dir);
        night.game.store(dir);
        change->commit();
        sums.snapshot = change->snapshot();
        if (!change->removed_snapshots().empty()) {
            std::string line = "--keep-nights 0 removed the snapshots of earlier nights:";
            for (const std::string& name : change->removed_snapshots()) line += " " + name;
            note(notes, line);
        }
        sum_up(night, sums);
        screen.set_colour(colour::kLightRed, night.background);
        screen.move(kCompletedRow, kTaskColumn);
        screen.write_line(kCompletedText);
        screen.move(kLastRow, 1);
        screen.present();
    } catch (const ShownRunError& e) {
        status = report_fatal(screen, e.code(), e.what(), warning, e.what());
        sums.why = e.what();
    } catch (const RunError& e) {
        status = report_fatal(screen, e.code(), e.what(), warning);
        sums.why = e.what();
    } catch (const std::exception& e) {
        status = report_fatal(screen, kInternalError, e.what(), warning);
        sums.why = e.what();
    } catch (...) {
        status = report_fatal(screen, kInternalError, "", warning);
    }
    if (status != 0) note(notes, warning);
    if (status != 0 && !options.journal) {
        sums.undone = false;  // the benchmark's night: its held appends and snapshot go
        if (change) {
            try {
                change->undo();
            } catch (const RunError&) {
            }
        }
    } else if (status != 0 && change && change->is_open()) {
        sums.undone = undo_night(*change, screen, notes);
    }
    warning = notes;
    if (summary) {
        sums.status = status;
        sums.took = clock.steady() - started;
        *summary = std::move(sums);
    }
    return status;
}

int run_maintenance(GameDir& dir, Screen& screen, Random& random, const Clock& clock) {
    std::string warning;
    return run_maintenance(dir, screen, random, clock, warning);
}

}  // namespace kv
