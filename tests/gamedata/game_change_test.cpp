#include "gamedata/game_change.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "gamedata/open_game.h"
#include "gamedata/snapshot_list.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

constexpr std::string_view kReplaced[] = {"KVUSER.DAT"};

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// What the file operations did, in order, each as "what PATH" with the path from the game's
// folder: "write 19.ASC", "sync KVBACKUP/NAME.part/KVUSER.DAT", "remove KVUNDO.JNL", "keep
// KVBACKUP/NAME.part/GAME.DAT" (a file linked or copied to a second name).
class Events final : public FileOpObserver {
  public:
    explicit Events(fs::path root) : root_(std::move(root)) {}
    void opened(int fd, const fs::path& path, int) override { paths_[fd] = shown(path); }
    void read(int, std::size_t, std::size_t) override {}
    void wrote(int fd, std::string_view) override { log.push_back("write " + paths_[fd]); }
    void synced(int fd) override { log.push_back("sync " + paths_[fd]); }
    void closed(int) override {}
    void renamed(const fs::path& from, const fs::path& to) override {
        log.push_back("rename " + shown(from) + " " + shown(to));
    }
    void removed(const fs::path& path) override { log.push_back("remove " + shown(path)); }
    void linked(const fs::path&, const fs::path& to) override {
        log.push_back("keep " + shown(to));
    }
    void copied(const fs::path&, const fs::path& to) override {
        log.push_back("keep " + shown(to));
    }
    void renamed_directory(const fs::path& from, const fs::path& to) override {
        log.push_back("rename " + shown(from) + " " + shown(to));
    }

    // Where the first and the last event for which `is` holds stand in the log.
    template <typename Is>
    std::size_t first(Is is) const {
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (is(log[i])) return i;
        }
        ADD_FAILURE() << "no such event";
        return log.size();
    }
    template <typename Is>
    std::size_t last(Is is) const {
        for (std::size_t i = log.size(); i-- > 0;) {
            if (is(log[i])) return i;
        }
        ADD_FAILURE() << "no such event";
        return 0;
    }

    std::vector<std::string> log;

  private:
    std::string shown(const fs::path& path) const {
        return path.lexically_normal().lexically_relative(root_).generic_string();
    }
    fs::path root_;
    std::map<int, std::string> paths_;
};

// A game with a message file that the run appends to, a record file it replaces, a queue and
// the game record it leaves alone.
class GameChangeTest : public ::testing::Test {
  protected:
    GameChangeTest() {
        t.put("19.ASC", "old entry\r\n");
        t.put("KVUSER.DAT", "records");
        t.put("GAME.DAT", "game");
        t.put("SAB.DAT", "an order\r\n");
        original = t.all_files();
    }

    // The night's changes: an append (held until the flush) and a replacement.
    static void change_files(GameDir& dir) {
        dir.append("19.ASC", "night entry\r\n");
        dir.replace_keeping_tail("KVUSER.DAT", bytes_of("RECORDS"));
    }

    static ChangeOptions night_options() {
        return {.keep = 3, .hold_appends = true, .appended = {"19.ASC"}};
    }

    const FixedClock clock{{2024, 3, 10}, 3 * 3600};
    const std::string name = "20240310-030000+0000-night";
    test::TempGameDir t;
    Files original;
};

// Each state in its turn, and the order the guarantees promise: the journal's head on disk
// before the first change, the snapshot whole before it, every held append written before
// anything is flushed, the snapshot on disk before the journal goes, and its name only after.
TEST_F(GameChangeTest, ACommitGoesThroughItsStatesInTheOrderItPromises) {
    Events seen(t.path());
    FaultPlan watch{.observer = &seen};
    GameDir dir(t.path(), &watch);
    const fs::path part = t.path() / kBackupFolder / (name + ".part");
    {
        GameChange change(dir, RunKind::kNight, clock, kReplaced, night_options());
        EXPECT_EQ(change.state(), GameChange::State::kOpened);
        EXPECT_TRUE(t.has("KVUNDO.JNL"));
        EXPECT_FALSE(fs::exists(part));

        change.begin();
        EXPECT_EQ(change.state(), GameChange::State::kChanging);
        EXPECT_EQ(change.snapshot(), name);
        for (const char* file : {"19.ASC", "KVUSER.DAT", "GAME.DAT", "SAB.DAT"}) {
            EXPECT_EQ(test::file_text(part / file), original.at(file)) << file;
        }
        EXPECT_TRUE(list_snapshots(dir).empty());  // a part is no snapshot yet

        change_files(dir);
        EXPECT_EQ(t.get("19.ASC"), "old entry\r\n");  // held
        change.commit();
        EXPECT_EQ(change.state(), GameChange::State::kCommitted);
    }
    EXPECT_EQ(t.get("19.ASC"), "old entry\r\nnight entry\r\n");
    EXPECT_EQ(t.get("KVUSER.DAT"), "RECORDS");
    EXPECT_FALSE(t.has("KVUNDO.JNL"));
    const std::vector<SnapshotInfo> listed = list_snapshots(dir);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, name);
    EXPECT_EQ(test::file_text(listed[0].path / "KVUSER.DAT"), "records");

    const auto is = [](std::string what) {
        return [what](const std::string& e) { return e == what; };
    };
    const auto starts = [](std::string what) {
        return [what](const std::string& e) { return e.starts_with(what); };
    };
    const auto game_change = [](const std::string& e) {
        return (e.starts_with("write ") || e.starts_with("rename ") || e.starts_with("remove ")) &&
               !e.starts_with("write KVUNDO.") && !e.starts_with("remove KVUNDO.") &&
               !e.starts_with("rename KVBACKUP/");
    };
    const std::string part_name = "KVBACKUP/" + name + ".part";
    const std::size_t journal_gone = seen.first(is("remove KVUNDO.JNL"));
    // 1. The journal's head, written and flushed, before any game file changes.
    EXPECT_LT(seen.first(is("sync KVUNDO.JNL")), seen.first(game_change));
    // 2. Every file of the game kept in the snapshot's part before the first change.
    EXPECT_LT(seen.last(starts("keep " + part_name + "/")), seen.first(game_change));
    // 3. The held entry written before the first flush of the commit (the snapshot's).
    const std::size_t snapshot_flushed = seen.first(starts("sync KVBACKUP/"));
    EXPECT_LT(seen.last(is("write 19.ASC")), snapshot_flushed);
    // 4. Every file of the snapshot (and its folder, where the system flushes folders) flushed
    // before the journal goes.
    EXPECT_LT(seen.last(starts("sync " + part_name)), journal_gone);
    // 5. The part takes its name after the journal is gone.
    EXPECT_GT(seen.first(is("rename " + part_name + " KVBACKUP/" + name)), journal_gone);
}

// Undone from each state it can be in, or left for the next start's recovery: every file as
// it was, no snapshot, no journal. The recovery's line names the run by its kind.
TEST_F(GameChangeTest, AChangeUndoneOrLeftLeavesTheGameAsItWas) {
    enum class End { kUndo, kLeave };
    struct Case {
        const char* what;
        bool begun;
        End end;
    };
    for (const Case c : {Case{"opened", false, End::kUndo}, Case{"changing", true, End::kUndo},
                         Case{"left while changing", true, End::kLeave}}) {
        SCOPED_TRACE(c.what);
        test::TempGameDir d;
        d.put_files(t.files());
        {
            GameChange change(d.dir(), RunKind::kRemove, clock, kReplaced, night_options());
            if (c.begun) {
                change.begin();
                change_files(d.dir());
                EXPECT_TRUE(fs::exists(d.path() / kBackupFolder));
            }
            if (c.end == End::kUndo) {
                EXPECT_EQ(change.undo().outcome, Recovery::Outcome::kUndone);
                EXPECT_EQ(change.state(), GameChange::State::kUndone);
                EXPECT_EQ(change.undo().outcome, Recovery::Outcome::kNothing);  // ended already
            }
        }
        if (c.end == End::kLeave) {
            EXPECT_TRUE(d.has("KVUNDO.JNL"));
            const Recovery r = recover_interrupted_run(d.dir());
            EXPECT_EQ(recovery_line(r),
                      "An interrupted removal was undone: the game is as before it.");
        }
        EXPECT_EQ(d.all_files(), original);
        // The folder made for the snapshot goes with it on an undo; the recovery leaves it.
        EXPECT_EQ(fs::exists(d.path() / kBackupFolder), c.end == End::kLeave);
    }
}

// A commit that fails before the journal's commit point (here the journal's removal) leaves the
// change flushed, and its undo puts every file back and removes the snapshot's part.
TEST_F(GameChangeTest, ACommitThatFailsLeavesTheChangeFlushedForItsUndo) {
    // Which operation removes the journal, counted in a run that succeeds.
    long removal = 0;
    {
        test::TempGameDir d;
        d.put_files(t.files());
        struct Removal final : FileOpObserver {
            void opened(int, const fs::path&, int) override {}
            void read(int, std::size_t, std::size_t) override {}
            void wrote(int, std::string_view) override {}
            void synced(int) override {}
            void closed(int) override {}
            void renamed(const fs::path&, const fs::path&) override {}
            void removed(const fs::path& path) override {
                if (path.filename() == "KVUNDO.JNL" && *at == 0) *at = plan->operations;
            }
            long* at = nullptr;
            const FaultPlan* plan = nullptr;
        } seen;
        FaultPlan count{.fail_at = std::numeric_limits<long>::max(), .observer = &seen};  // counts
        seen.at = &removal;
        seen.plan = &count;
        GameDir dir(d.path(), &count);
        GameChange change(dir, RunKind::kNight, clock, kReplaced, night_options());
        change.begin();
        change_files(dir);
        change.commit();
    }
    ASSERT_GT(removal, 0);

    FaultPlan fail{.fail_at = removal};
    GameDir dir(t.path(), &fail);
    GameChange change(dir, RunKind::kNight, clock, kReplaced, night_options());
    change.begin();
    change_files(dir);
    EXPECT_THROW(change.commit(), RunError);
    EXPECT_EQ(change.state(), GameChange::State::kFlushed);
    EXPECT_TRUE(change.is_open());
    EXPECT_EQ(change.undo().outcome, Recovery::Outcome::kUndone);
    EXPECT_EQ(t.all_files(), original);
}

// Keeping none: no snapshot is taken, and after the commit those of the earlier runs of its
// kind are removed (and named), those of other kinds kept.
TEST_F(GameChangeTest, KeepingNoneRemovesTheSnapshotsOfEarlierRunsOfItsKind) {
    const auto run = [&](RunKind kind, const Clock& at, int keep) {
        GameChange change(t.dir(), kind, at, kReplaced, {.keep = keep});
        change.begin();
        t.dir().replace_keeping_tail("KVUSER.DAT", bytes_of("RECORDS"));
        change.commit();
        return change.removed_snapshots();
    };
    run(RunKind::kNight, FixedClock({2024, 3, 8}, 3 * 3600), 3);
    run(RunKind::kNight, FixedClock({2024, 3, 9}, 3 * 3600), 3);
    run(RunKind::kSave, FixedClock({2024, 3, 9}, 4 * 3600), 3);

    GameChange change(t.dir(), RunKind::kNight, clock, kReplaced, {.keep = 0});
    change.begin();
    EXPECT_TRUE(change.snapshot().empty());
    EXPECT_FALSE(fs::exists(t.path() / kBackupFolder / (name + ".part")));
    change.commit();
    EXPECT_EQ(change.removed_snapshots(), (std::vector<std::string>{"20240308-030000+0000-night",
                                                                    "20240309-030000+0000-night"}));
    const std::vector<SnapshotInfo> left = list_snapshots(t.dir());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "20240309-040000+0000-save");
}

// The benchmark's night has no journal: its undo drops what is held and removes the snapshot's
// part, and the files stay as the run left them.
TEST_F(GameChangeTest, WithoutAJournalAnUndoDropsTheHeldAppendsAndThePartOnly) {
    ChangeOptions options = night_options();
    options.journal = false;
    GameChange change(t.dir(), RunKind::kNight, clock, kReplaced, options);
    EXPECT_FALSE(t.has("KVUNDO.JNL"));
    change.begin();
    change_files(t.dir());
    EXPECT_TRUE(fs::exists(t.path() / kBackupFolder / (name + ".part")));
    EXPECT_EQ(change.undo().outcome, Recovery::Outcome::kNothing);
    EXPECT_EQ(t.get("19.ASC"), "old entry\r\n");  // the held entry dropped
    EXPECT_EQ(t.get("KVUSER.DAT"), "RECORDS");    // not undone
    EXPECT_FALSE(fs::exists(t.path() / kBackupFolder));
    EXPECT_FALSE(t.has("KVUNDO.JNL"));
}

// A snapshot that the checked game refuses stops the change at begin(), before any change and
// with the refusal's error; the change is still opened, and its undo leaves the game as it was.
TEST_F(GameChangeTest, ASnapshotRefusedStopsTheChangeBeforeItsFirstChange) {
    t.put(kBackupFolder, "a file where the folder goes");
    original = t.all_files();
    ChangeOptions options = night_options();
    options.checked_game = &t.dir();
    GameChange change(t.dir(), RunKind::kNight, clock, kReplaced, options);
    try {
        change.begin();
        ADD_FAILURE() << "begun";
    } catch (const RunError& e) {
        EXPECT_EQ(e.code(), err::kPathNotFound);
        EXPECT_NE(std::string(e.what()).find("is a file, not a folder"), std::string::npos);
    }
    EXPECT_EQ(change.state(), GameChange::State::kOpened);
    EXPECT_EQ(change.undo().outcome, Recovery::Outcome::kUndone);
    EXPECT_EQ(t.all_files(), original);
}

}  // namespace
}  // namespace kv
