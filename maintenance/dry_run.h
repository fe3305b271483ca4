// `KVMAINT --dry-run`: tonight's night run on a private copy of the game, to see what it
// would do. The game itself is not touched: its lock is held only while it is copied, and the
// copy is removed afterwards. The copy is made in a folder of the temporary folder that only
// its owner may read, locked while the dry run lasts (what a killed dry run left is removed
// by the next), and holds the game's own files only, each a regular file of the game folder.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

#include "console/terminal.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/random.h"
#include "maintenance/driver.h"

namespace kv {

struct DryRun {
    const GameDir& game;
    Random& random;
    const Clock& clock;
    // Where the private copy is made: the system's temporary folder in KVMAINT.
    std::filesystem::path temp_parent;
    std::ostream& out;
    // The night's options; the copy's night runs with them as a night of its own.
    NightOptions night = {};
    Charset charset = Charset::kUtf8;
    // Tests: the fault plan that the copy's file operations are counted against.
    FaultPlan* copy_faults = nullptr;
};

// Copies the game's files (and the score bulletin's twins, wherever GAME.CFG puts them) under
// the shared lock, runs the night on the copy and writes to `out`: the night's final screen as
// text, then, after a completed night, every occupied slot's credits, planets, population and
// score with their changes, and the files the night would change. Gives the night's exit
// status, and in `warning` its lines for standard error: 75 when the game is in use; 76 when
// the temporary folder does not exist or is not a folder; the error's own number when the copy
// cannot be made (61 for a full temporary folder).
int run_dry_run(const DryRun& run, std::string& warning);

}  // namespace kv
