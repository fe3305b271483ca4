// KVDATA snapshots and KVDATA restore: the game's snapshots listed, and the game put back as a
// snapshot holds it (gamedata/snapshot_list.h).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/snapshot_list.h"

namespace kv {

// The snapshots under a heading, oldest first: name, when made, by what, size in bytes; then
// their number and total size. A line says so when there is none.
std::string snapshots_table(const std::vector<SnapshotInfo>& snapshots);
// The same as an array of objects with `name`, `made` (ISO 8601 with the offset), `by` and
// `bytes`.
nlohmann::ordered_json snapshots_json(const std::vector<SnapshotInfo>& snapshots);

// What a restore of the snapshot changes: the game's files whose bytes differ from the
// snapshot's (or that are missing), and the game's files that the snapshot does not hold (as
// the game's GAME.CFG and the snapshot's name them). The snapshot must be whole
// (snapshot_fault).
struct RestorePlan {
    std::vector<GameFile> replace;  // `stored`: the snapshot's copy, in its folder
    std::vector<std::string> remove;
    bool empty() const { return replace.empty() && remove.empty(); }
};
RestorePlan plan_restore(const GameDir& dir, const SnapshotInfo& snapshot);

// Carries the plan out, all or nothing under the journal, after a snapshot of the game as it
// stands (by "restore"), whose name it gives. A RunError leaves the game as it was.
std::string restore_snapshot(GameDir& dir, const SnapshotInfo& snapshot, const RestorePlan& plan,
                             const Clock& clock);

}  // namespace kv
