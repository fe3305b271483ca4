// The rollback journal: a set of changes to the game's files made all or none.
//
// Every run that changes the game (the night, the save of a new game, KVDATA's import, remove
// and restore) opens its Journal through its GameChange (gamedata/game_change.h), which also
// takes the run's snapshot and holds its appends, before its first change; the run makes its
// changes through the directory as usual, and the change commits:
//
//     Journal journal(dir, "night");  // KVUNDO.JNL written and flushed; on a RunError
//                                     // nothing has been changed
//     ... dir.append / replace / replace_with_empty, TextWriter, EntryAppender, record stores ...
//     journal.commit();               // every file flushed, then the journal removed: from
//                                     // this moment on the changes count
//
// or, after a failure, journal.undo(): every file is put back as it was when the journal was
// opened, and the journal removed. A Journal destroyed without either leaves its file on disk,
// exactly as a crash does, for recovery.
//
// A run that holds its appends in AppendBuffers (gamedata/append_buffers.h) closes them before
// the commit, so that the commit flushes every entry, and drops them before an undo (its
// GameChange does both).
//
// While a journal is open the directory tells it of every change before the change is made
// (ChangeRecorder, change_recorder.h), and the journal records what undoes the change, flushed to
// disk before the change happens: for a file appended to, its length (and its identity, see
// FileId); for a file replaced, emptied or rewritten, the old file itself, kept under a second
// name KVUNDO.<n> by a hard link (copied where the file system refuses links); for a file
// created, that it was not there; for a file renamed away, the old file kept and that the run
// leaves no file of that name. It also records what it last left in each file: the identity
// of every new file before it takes its place, and, before each block the run writes to an
// appended file, where the block goes and the hash of each of its pages (a line for each block
// of entries, never for each entry), so that bytes appended after a crash are never taken for
// the run's own, and a block that a kill cut short at a page boundary still is.
//
// Every program that opens a game runs the recovery right after taking the directory lock,
// before reading anything (lock_and_recover_interrupted_run, gamedata/open_game.h, whose
// recover_interrupted_run uses InterruptedRun below and settles the snapshots). A journal left
// by an interrupted run is rolled back (appended files cut back, replaced or emptied files
// restored, created files removed, everything flushed, the journal removed), unless the game
// has been played on since, in which case nothing is changed and the journal is set aside as
// KVUNDO.OLD (the snapshot taken before the run is then kept under its name, the way back). A
// rollback that is itself interrupted is finished by the next start. The recovery acts only on
// files inside the game directory and on the score bulletin's twins where GAME.CFG puts them
// (now, or before the run changed it): a journal that names any other path is none of the
// programs' own, and is set aside with nothing done.
//
// The journal finds files by their names through GameDir and does everything to them through
// FileOps (file_ops.h); nothing here makes a system call of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gamedata/game_dir.h"

namespace kv {

inline constexpr const char* kJournalFile = "KVUNDO.JNL";
inline constexpr const char* kSetAsideJournalFile = "KVUNDO.OLD";
// Every name of the journal's begins so: the two above and the old files it keeps, KVUNDO.1
// and on.
inline constexpr std::string_view kJournalFamily = "KVUNDO.";

struct Recovery {
    enum class Outcome {
        kNothing,   // no journal: the last run ended as it should
        kUndone,    // an interrupted run was rolled back
        kSetAside,  // an interrupted run was left as it stands: the game was played on since
        kForeign,   // a journal that names a file outside the game, none of the programs' own:
                    // set aside, nothing done
    };
    Outcome outcome = Outcome::kNothing;
    std::string what;        // the run the journal was opened for ("night", "save", ...)
    std::string snapshot{};  // set aside: the snapshot taken before the run, kept (or empty)
    std::string outside{};   // kForeign: the path it names
};

// What the recovery would do now, found without changing anything: kNothing when
// there is no journal (or one cut short before it recorded a change, which is simply removed),
// kUndone when it would roll the run back, kSetAside when the game was played on since. A
// RunError when the journal cannot be read or is damaged: the recovery would stop on it too.
Recovery inspect_interrupted_run(const GameDir& dir);

// A name the journal writes under (KVUNDO.JNL, the kept files' KVUNDO.<n>) taken by a folder,
// which no run could remove: a Journal refuses to open on it (error 70, before any change),
// and KVDATA check reports it.
std::optional<std::filesystem::path> taken_journal_name(const GameDir& dir);

// The one line for the screen and standard error that says what a recovery did; empty for
// kNothing. A set-aside journal's line is a warning, which names the snapshot kept and the
// path outside the game.
std::string recovery_line(const Recovery& recovery);

// The journal's own files, KVUNDO.JNL, KVUNDO.OLD and the kept files KVUNDO.<n>, each found
// as every game file is (in any spelling: a copy from a DOS disk may have made them
// kvundo.jnl, kvundo.1, ...) once, at its first use, and that one path used for everything
// done to it. Names not there get the upper-case spelling.
class JournalNames {
  public:
    explicit JournalNames(const GameDir& dir);
    const std::filesystem::path& journal() const { return journal_; }
    const std::filesystem::path& set_aside() const { return set_aside_; }
    const std::filesystem::path& backup(long n);

  private:
    const GameDir& dir_;
    std::filesystem::path journal_;
    std::filesystem::path set_aside_;
    std::unordered_map<long, std::filesystem::path> backups_;
};

// The journal's part of every start's recovery (recover_interrupted_run in gamedata/open_game.h,
// which settles the run's snapshot between the two steps): the journal an interrupted run left,
// read and judged, then rolled back or set aside.
class InterruptedRun {
  public:
    // Reads the journal and judges it, changing nothing. A RunError when it cannot be read.
    explicit InterruptedRun(GameDir& dir);
    ~InterruptedRun();
    InterruptedRun(const InterruptedRun&) = delete;
    InterruptedRun& operator=(const InterruptedRun&) = delete;

    // A journal is there: none means the last run committed (or was undone to the end).
    bool found() const;
    // The journal records a change to a file, which a run makes only after its snapshot is
    // whole (not only the lengths of the files it was going to append to).
    bool changed() const;
    // What finish() does: kNothing (no journal, or one cut short before it recorded anything),
    // kUndone, kSetAside or kForeign.
    Recovery::Outcome outcome() const;
    // Does it, as described above: kept files left by a committed run removed, a journal cut
    // short removed, the run rolled back or its journal set aside. Throws a RunError when a
    // file cannot be put back; the journal then stays for the next start.
    Recovery finish();

  private:
    struct Found;
    GameDir& dir_;
    JournalNames names_;
    std::unique_ptr<Found> found_;
};

class Journal final : public ChangeRecorder {
  public:
    // Writes and flushes the journal (file and directory) and starts recording the changes
    // made through `dir`. `what` names the run for recovery's line. A RunError (the journal
    // cannot be written) leaves every game file as it was.
    Journal(GameDir& dir, std::string what);
    ~Journal() override;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Records at once, with one flush, files the run is going to append to; any other file is
    // recorded at its first change, with a flush of its own.
    void will_append(const std::vector<std::string>& names);

    // Flushes every file changed, then removes the journal: the commit point.
    void commit();
    // Puts every file back as it was when the journal was opened and removes the journal;
    // kUndone when it did. A RunError leaves the journal for the next start to finish.
    Recovery undo();
    // Neither committed nor undone yet.
    bool is_open() const { return open_; }

    void before_append(std::string_view name) override;
    void before_write(std::string_view name, std::uint64_t from, std::string_view bytes) override;
    void before_end_mark_cut(std::string_view name) override;
    void before_replace(const std::filesystem::path& path) override;
    void before_rename(const std::filesystem::path& path, const FileId& new_file) override;
    void before_remove(const std::filesystem::path& path) override;
    std::uint64_t append_resets() const override { return append_resets_; }

  private:
    enum class Start { kAbsent, kLength, kSaved };
    struct Entry {
        std::string path;  // as recorded: relative to the game directory when inside it
        Start start = Start::kAbsent;
        std::uint64_t length = 0;  // kLength: the length to cut back to
        bool growing = false;      // appended to since the identity last recorded
        bool appended = false;     // appended to at all: flushed at the commit
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    using Index = std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>>;

    std::filesystem::path full(const std::string& recorded) const;
    std::string key_of(const std::filesystem::path& path) const;
    std::size_t add(std::string key, Start start, std::uint64_t length);
    void write(const std::string& lines);
    void stop();
    void close_lines();

    GameDir& dir_;
    FileOps& ops_;
    JournalNames names_;
    std::vector<Entry> entries_;
    Index by_path_;
    Index by_name_;
    int lines_fd_ = -1;  // the journal held open for the B lines
    int backups_ = 0;
    std::uint64_t append_resets_ = 0;  // files no longer growing since the journal began
    bool open_ = false;
};

}  // namespace kv
