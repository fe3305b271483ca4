// Snapshots: the game as it was before a run changed it, kept in a folder of KVBACKUP in the
// game directory, so that the sysop can go back (KVDATA restore).
//
// Every run that changes the game (the night, a save, KVDATA import, remove and restore) takes
// one through its GameChange (gamedata/game_change.h), right after opening its journal and
// before its first change:
//
//     Snapshot snapshot(dir, "night", clock, {kPlayerFile, ...});  // on a RunError: undo,
//                                                                  // nothing was changed
//     ... the run's changes ...
//     snapshot.flush();       // the snapshot's files on disk, just before the commit
//     ... the journal's commit ...
//     snapshot.finish(keep);  // its own name; the oldest of its kind beyond `keep` removed
//
// or, after a failure, snapshot.discard() and then the journal's undo. The snapshot is made as
// KVBACKUP/NAME.part and takes its name NAME only after the commit: a run interrupted before
// its commit leaves a journal, and the recovery then removes the part; one interrupted after it
// leaves none, and the recovery gives the part (whole on disk since the flush) its name. So a
// snapshot is listed exactly when its run counts. A snapshot being removed is first renamed
// NAME.gone, so that no half snapshot is ever listed either.
//
// A snapshot never changes afterwards: a file the run replaces as a whole (a new file renamed
// over it) may be kept by a hard link, since the old file is then the snapshot's alone; every
// other file is copied by the system (gamedata/file_copy.h). A link whose file the run did not
// replace after all is turned into a copy at the flush.
//
// Listing the snapshots, their times as texts and what one holds: gamedata/snapshot_list.h.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/clock.h"
#include "gamedata/game_catalogue.h"
#include "gamedata/game_dir.h"
#include "gamedata/numbers.h"

namespace kv {

inline constexpr int kDefaultKeepNights = 7;
inline constexpr int kKeepOtherSnapshots = 3;
// What makes snapshots, as their names say.
inline constexpr std::array<std::string_view, 5> kSnapshotKinds = {"night", "save", "import",
                                                                   "remove", "restore"};

// A snapshot's folder in KVBACKUP, as its name says when and by what it was made:
// YYYYMMDD-HHMMSS+HHMM-KIND, or with -N after it for the Nth of one kind in one second.
struct SnapshotFolder {
    std::string name;
    std::string by;              // one of kSnapshotKinds
    Date date;                   // when it was made, in the clock's local time
    int seconds = 0;             // since that day's midnight
    int offset_minutes = 0;      // the local time's offset from UTC then
    std::int64_t utc = 0;        // the same moment in seconds since 1970 (UTC)
    int sequence = 1;            // N, 1 for the first
    std::filesystem::path path;  // its folder
};

// Every folder of KVBACKUP named as a snapshot, oldest first (by moment, then N): a link in
// KVBACKUP is never one, nor followed; KVBACKUP itself may be a link. The listing
// (gamedata/snapshot_list.h) and the pruning go by it.
std::vector<SnapshotFolder> snapshot_folders(const GameDir& dir);

class Snapshot {
  public:
    // Takes the snapshot of the game as it stands (`by`: one of kSnapshotKinds), named by the
    // clock's time. `replaced`: files the run is going to replace as a whole and never append
    // to, which may be kept by a hard link. A RunError (the snapshot cannot be made) leaves no
    // part of it.
    Snapshot(GameDir& dir, std::string_view by, const Clock& clock,
             std::span<const std::string_view> replaced = {});
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    const std::string& name() const { return name_; }
    // After the run's last change, before its commit: every file of the snapshot on disk.
    void flush();
    // After the commit: the snapshot takes its name, and the oldest snapshots of its kind
    // beyond the newest `keep` are removed, this one always kept. A failure here is left to the
    // next start.
    void finish(int keep);
    // After a failed run, before its undo: the snapshot is removed.
    void discard();

  private:
    struct Kept {
        std::filesystem::path game;  // the game's file (a link followed)
        std::filesystem::path copy;  // the snapshot's
        bool linked = false;
    };
    GameDir& dir_;
    std::string by_;
    std::string name_;
    std::filesystem::path backup_;  // KVBACKUP
    std::filesystem::path part_;    // KVBACKUP/NAME.part
    bool made_backup_ = false;      // KVBACKUP made for this snapshot
    std::vector<Kept> kept_;
};

// What stops a snapshot of the game taken now, found without changing anything (KVDATA check,
// and the dry run for its copy's night): the file it names, as the game names it, and the
// error that Snapshot's constructor meets on it. KVBACKUP a file, not a folder (76); a
// KVBACKUP, or while there is none the game folder, in which no folder can be made (70); a
// file of the game that cannot be read (70). gamedata/snapshot_check.cpp.
struct SnapshotRefusal {
    std::string file;
    RunError error;
};
std::optional<SnapshotRefusal> snapshot_refusal(const GameDir& dir);

// Removes the snapshots of `by` beyond the newest `keep`; `made`, the snapshot the run has just
// made, is always one of those kept (with a clock set back it may be named as the oldest).
// Removal never follows a link.
void prune_snapshots(GameDir& dir, std::string_view by, int keep, std::string_view made = {});

// What became of the run whose snapshot a start finds being made.
enum class SnapshotRun {
    kCommitted,  // no journal: the snapshot was flushed before the commit
    kUndone,     // rolled back (or it changed nothing): the snapshot is of no use
    kKept,       // interrupted, and its changes stay: the snapshot is the way back
};

// Part of every start's recovery (recover_interrupted_run in gamedata/open_game.h, told by the
// journal what became of the run), under the directory's lock: a
// snapshot being made when a run was interrupted is removed when the run was undone and given
// its name when the run had committed or is kept (then first made its own: a file it still
// shares with the game by a hard link is copied, and everything flushed); one being removed is
// removed. Gives the name given, or an empty text.
std::string settle_snapshots(GameDir& dir, SnapshotRun run);

}  // namespace kv
