// How every program opens a game: the directory lock taken and what an interrupted run left
// rolled back, in one call, so that neither can be forgotten or come in the wrong order.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "gamedata/dir_lock.h"
#include "gamedata/game_dir.h"
#include "gamedata/journal.h"
#include "gamedata/numbers.h"

namespace kv {

// A game held by the program that opened it: the lock lasts as long as this does.
struct OpenGame {
    GameDir& dir;
    GameDirLock lock;
    Recovery recovery;               // what the recovery did
    std::optional<RunError> failed;  // the recovery's error, when it could not finish
};

// Rolls back what an interrupted night, save, import, removal or restore left, and settles the
// snapshots it was making or removing: the journal's part (InterruptedRun, gamedata/journal.h)
// read and judged first, then the snapshots settled for what becomes of the run
// (settle_snapshots, gamedata/snapshot.h: a part named when the run had committed, or when its
// changes stay and it is the way back, in `snapshot` then; removed when the run is undone),
// then the run rolled back or its journal set aside. A RunError when a file cannot be put back:
// the journal stays for the next start. Called under the directory's lock, as the call below
// does.
Recovery recover_interrupted_run(GameDir& dir);

// Takes the directory lock (`mode`), then rolls back what an interrupted night, save, import
// or removal left (recover_interrupted_run). Nothing when another program holds the game: then
// nothing was touched. A reader (kShared) that finds a journal takes the game alone for the
// recovery, which writes, and then shares it. A recovery that fails leaves the lock held and
// its error in `failed` (the journal stays for the next start), for the program to report.
// A game that another program holds is waited for up to `wait` (GameDirLock::acquire_within).
std::optional<OpenGame> lock_and_recover_interrupted_run(
    GameDir& dir, GameDirLock::Mode mode = GameDirLock::Mode::kExclusive,
    std::chrono::milliseconds wait = std::chrono::milliseconds(0));

// What is wrong with a game folder named on the command line (`--dir DIR`): empty when it is a
// folder, else one line ("the game folder DIR does not exist", "... is not a folder").
std::string game_folder_problem(const std::filesystem::path& folder);

}  // namespace kv
