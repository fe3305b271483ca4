// One run's change to the game: the rollback journal, the snapshot and the held appends behind
// one type, so that every run that changes the game (the night, KVCONFIG's save, KVDATA's
// import, remove and restore) makes its change in the same steps and in the same order.
//
//     GameChange change(dir, RunKind::kNight, clock, kNightReplaces, options);
//     change.begin();   // the snapshot taken, the appends held
//     ... dir.append / replace / truncate, TextWriter, EntryAppender, record stores ...
//     change.commit();  // from its journal's commit on, the change counts
//
// and after a failure anywhere once it is opened, change.undo(). commit() and undo() are the
// only ways a change ends.
//
// Its states, and the call that moves it to each:
//
//   opened     the constructor: the journal's head is on disk (file and folder), and from now
//              on the directory tells the journal of every change before it is made;
//   changing   begin(): the files it is going to append to recorded, the snapshot's part
//              KVBACKUP/NAME.part whole, and with `hold_appends` the appends held in
//              AppendBuffers;
//   flushed    commit(), first: every held append written, every file of the snapshot on disk;
//   committed  commit(), then: the journal's commit (every file flushed, the journal removed),
//              after which the snapshot takes its name and the oldest of its kind go;
//   undone     undo(), from opened, changing or flushed: what is held dropped, the snapshot's
//              part removed, every file put back as it was and the journal removed;
//   left for the recovery
//              destroyed while opened, changing or flushed, or an undo() that threw: the
//              journal stays on disk, as a crash leaves it, and the next start's recovery
//              (lock_and_recover_interrupted_run, gamedata/open_game.h) finishes the undo and
//              removes the part.
//
// What every caller relies on:
//
//   1. Nothing changes before the journal's head is on disk: the constructor writes and
//      flushes it before it returns, and a constructor that throws has changed nothing.
//   2. The snapshot's part exists before the first change: begin() returns only once every
//      file of the game is copied or linked into it; a caller changes files only after begin().
//   3. Every held append is written before the flush: commit() closes the append buffers
//      before it flushes anything, and undo() drops them before it puts a file back.
//   4. The snapshot is on disk before the journal goes: commit() flushes the snapshot's files
//      and folders before the journal's commit removes the journal.
//   5. A part takes its name only after the commit: before it a snapshot is listed nowhere, so
//      a snapshot is listed exactly when its run counts.
//
// A change of the benchmark's night runs without a journal (`journal` false), to weigh what the
// journal costs: 1 does not hold, and its undo() only drops the held appends and removes the
// part; the files stay as the failure left them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/append_buffers.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/journal.h"
#include "gamedata/snapshot.h"

namespace kv {

// What a run that changes the game is: it names the run's journal, for the recovery's line
// ("An interrupted removal was undone"), and its snapshots (one of kSnapshotKinds).
enum class RunKind { kNight, kSave, kImport, kRemove, kRestore };
std::string_view journal_what(RunKind kind);
constexpr std::string_view snapshot_kind(RunKind kind) {
    return kSnapshotKinds[static_cast<std::size_t>(kind)];
}

struct ChangeOptions {
    // Off only for the benchmark's night: such a change cannot be undone.
    bool journal = true;
    // The snapshots of the run's kind kept after the commit, its own among them; 0 takes none
    // and removes those of the earlier runs of its kind after the commit.
    int keep = kKeepOtherSnapshots;
    // The night's: every append held in blocks (AppendBuffers) from begin() to the flush.
    bool hold_appends = false;
    // Files the run is going to append to, recorded in the journal at once with one flush
    // (the night's message files); any other is recorded at its first change.
    std::vector<std::string> appended{};
    // The game whose files snapshot_refusal tests before the snapshot is taken (the night: its
    // own, or for the dry run's copy the game's); null: none, the snapshot's own steps stop on
    // what they meet.
    const GameDir* checked_game = nullptr;
};

class GameChange {
  public:
    enum class State { kOpened, kChanging, kFlushed, kCommitted, kUndone, kLeft };

    // Opens the change (state opened): the run's journal written and flushed. `replaced` names
    // the files the run replaces or removes as a whole and never appends to, which its
    // snapshot may keep by a hard link. A RunError (the journal cannot be written) leaves every
    // game file as it was.
    GameChange(GameDir& dir, RunKind kind, const Clock& clock,
               std::span<const std::string_view> replaced, ChangeOptions options = {});
    ~GameChange();
    GameChange(const GameChange&) = delete;
    GameChange& operator=(const GameChange&) = delete;

    // Records the files in `appended`, takes the snapshot (unless `keep` is 0) and holds the
    // appends (state changing). A RunError (a journal line not written, the snapshot refused or
    // not made: no part of it is left) leaves the change opened, for the caller to undo.
    void begin();
    // Flushed, then committed. A RunError before the journal's commit point leaves the change
    // open (changing, or flushed when the journal's own commit failed), for the caller to undo;
    // what follows the commit point never throws (a snapshot that cannot take its name, or an
    // old one that cannot go, is left to the next start).
    void commit();
    // Undone: gives the journal's undo (kUndone when every file was put back; kNothing without
    // a journal, or when the change had ended already). A RunError leaves the change for the
    // recovery.
    Recovery undo();

    State state() const { return state_; }
    // Neither committed nor undone yet (nor left by an undo that failed).
    bool is_open() const {
        return state_ == State::kOpened || state_ == State::kChanging || state_ == State::kFlushed;
    }
    // The name of the snapshot begin() took, or empty for none.
    const std::string& snapshot() const { return snapshot_name_; }
    // With `keep` 0, the snapshots of earlier runs of its kind that commit() removed.
    const std::vector<std::string>& removed_snapshots() const { return removed_; }

  private:
    GameDir& dir_;
    RunKind kind_;
    const Clock& clock_;
    std::vector<std::string> replaced_;
    ChangeOptions options_;
    State state_ = State::kOpened;
    std::optional<Journal> journal_;
    std::optional<Snapshot> snapshot_;
    std::optional<AppendBuffers> appends_;
    std::string snapshot_name_;
    std::vector<std::string> removed_;
};

}  // namespace kv
