// The snapshots as the sysop sees them: the list of those kept, when each was made as a text,
// the game's files one holds and whether it is a whole game to restore (KVDATA snapshots,
// restore and check). The snapshot's life, from its making to its removal, is snapshot.h's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/game_dir.h"
#include "gamedata/snapshot.h"

namespace kv {

struct SnapshotInfo : SnapshotFolder {
    std::uint64_t bytes = 0;  // the size of its files
};

// Every whole snapshot of the game, oldest first: the folders of KVBACKUP named as snapshots
// are (a link in KVBACKUP is never one, nor followed; KVBACKUP itself may be a link).
std::vector<SnapshotInfo> list_snapshots(const GameDir& dir);
std::optional<SnapshotInfo> find_snapshot(const GameDir& dir, std::string_view name);
// When it was made: "2024-03-10 03:17:00 +01:00", and the same in ISO 8601
// ("2024-03-10T03:17:00+01:00").
std::string made_text(const SnapshotInfo& snapshot);
std::string made_iso(const SnapshotInfo& snapshot);
// The game's files that the snapshot holds: files of its own, never through a link.
std::vector<GameFile> snapshot_files(const SnapshotInfo& snapshot);
// What keeps the snapshot from being a whole game to restore, or nothing: a file every game
// needs (KVUSER.DAT, GAME.DAT, GAME.CFG) missing; a folder, a link or anything but a file at
// one of the game's names; a record file shorter than its records; a GAME.CFG that cannot be
// read. Said as "it holds no GAME.DAT", "its 3.ASC is a link, not a file".
std::optional<std::string> snapshot_fault(const SnapshotInfo& snapshot);
// The links in KVBACKUP and in its folders, by their names from the game's folder
// ("KVBACKUP/x.gone"): none is a snapshot, none is followed.
std::vector<std::string> backup_links(const GameDir& dir);

}  // namespace kv
