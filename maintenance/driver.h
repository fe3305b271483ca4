// The nightly maintenance run.
#pragma once

#include <chrono>
#include <string>

#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/open_game.h"
#include "gamedata/random.h"
#include "gamedata/snapshot.h"

namespace kv {

// Runs one night on the game directory, drawing on `screen`. Returns the program's exit
// status: 0 after the completion line, non-zero after a fatal error's warning.
int run_maintenance(GameDir& dir, Screen& screen, Random& random, const Clock& clock);

// The same; `warning` holds the lines for the program's standard error, one a line: after a
// fatal error the warning and the support line as one plain line with what failed, and the
// line saying whether the night was undone; before them the line saying that an interrupted
// night was undone or set aside, if one was. Empty after a completed night that found none.
//
// The night is one GameChange (gamedata/game_change.h: the rollback journal, the snapshot and
// the held appends): the game is opened with its lock taken and an interrupted run found at
// the start rolled back first, and a night that ends with a fatal error is rolled back before
// the function returns.
int run_maintenance(GameDir& dir, Screen& screen, Random& random, const Clock& clock,
                    std::string& warning);

// How a night runs: KVMAINT's options (maintenance/options.h reads them from its command
// line). Only the benchmark turns the journal off, to weigh what it costs: such a night cannot
// be rolled back. Before its first change the night keeps the game as it was in a snapshot
// (gamedata/snapshot.h); 0 nights keeps none (and takes none).
struct NightOptions {
    bool journal = true;
    // --dry-run: the night on a private copy; the game is not touched.
    bool dry_run = false;
    // --keep-nights N: the snapshots of the last N nights are kept.
    int keep_nights = kDefaultKeepNights;
    // The game whose files the night checks before its first change (require_regular_files,
    // and snapshot_refusal before it takes its snapshot): its own when null; the dry run's
    // copy's night checks the game's.
    const GameDir* checked_game = nullptr;
    // --once-a-day: no night when the score history already holds one dated today. The
    // program asks night_already_ran (maintenance/night_log.h) before it takes the terminal;
    // run_maintenance itself always runs the night.
    bool once_a_day = false;
    // --dir DIR: the game's folder, for main to open (the current directory when empty).
    std::string dir{};
};

// What one night did, for the summary line that ends its report in a log
// (maintenance/night_log.h).
struct NightSummary {
    Date date{};  // the night's start on its clock
    int seconds = 0;
    std::chrono::nanoseconds took{};  // from its start to its end, on the clock's steady reading
    int status = 0;
    std::string why{};           // a night that stopped: what failed
    bool undone = true;          // a night that stopped: every file as before the night
    int empires = 0;             // the occupied slots after the night
    int emperor = 0;             // the Emperor's slot, 0 when there is none
    std::string emperor_name{};  // its empire name, code page 437 as the record holds it
    i32 emperor_score = 0;
    int covert_operations = 0;  // carried out
    std::string snapshot{};     // the name of the snapshot the night made, empty for none
};
int run_maintenance(GameDir& dir, Screen& screen, Random& random, const Clock& clock,
                    std::string& warning, const NightOptions& options);

// The night on a game already opened (lock_and_recover_interrupted_run, which the functions
// above call first: in use, they return 75 with in_use_line as the warning), drawing what
// the opening rolled back on the screen.
// `summary`, when given, is filled in for the summary line however the night ends.
int run_maintenance(OpenGame& game, Screen& screen, Random& random, const Clock& clock,
                    std::string& warning, const NightOptions& options = {},
                    NightSummary* summary = nullptr);

// The line that says another program holds the game, naming its folder in full.
std::string in_use_line(const GameDir& dir);

}  // namespace kv
