#include "gamedata/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/game_record.h"
#include "gamedata/journal_format.h"
#include "gamedata/numbers.h"
#include "gamedata/open_game.h"
#include "gamedata/snapshot_list.h"
#include "support/held_appends.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// A game directory with a file of each kind a run changes: appended to (a message file),
// replaced (a record file, with bytes past its records), emptied (a queue), renamed (the score
// history, to a name not there), and one not there.
class JournalTest : public ::testing::Test {
  protected:
    JournalTest() {
        t.put("19.ASC", "old entry\r\n");
        t.put("KVUSER.DAT", "recordsTAIL");
        t.put("SAB.DAT", "an order\r\n");
        t.put("KVHIST.CSV", "history\r\n");
        original = t.files();
    }

    // Changes every file as a night would, some twice and in both ways.
    void change_everything(GameDir& dir) const {
        dir.append("19.ASC", "night entry\r\n");
        dir.replace_keeping_tail("KVUSER.DAT", bytes_of("RECORDS"));
        dir.replace_with_empty("SAB.DAT");
        dir.append("SAB.DAT", "computer order\r\n");
        dir.append("NEW.ASC", "created\r\n");
        dir.replace_keeping_tail("KVUSER.DAT", bytes_of("records2"));
        TextWriter news(dir, "19.ASC", TextWriter::Mode::kReplace);  // appended, then replaced
        news.line("rewritten");
        news.close();
        dir.append("19.ASC", "and appended again\r\n");
        EXPECT_TRUE(dir.rename("KVHIST.CSV", "KVHIST.OLD"));
        EXPECT_FALSE(dir.rename("KVHIST.CSV", "KVHIST.OLD"));  // nothing left to rename
    }

    test::TempGameDir t;
    Files original;
};

TEST_F(JournalTest, CommitKeepsEveryChangeAndRemovesTheJournal) {
    {
        Journal journal(t.dir(), "night");
        EXPECT_TRUE(t.has(kJournalFile));
        change_everything(t.dir());
        journal.commit();
    }
    EXPECT_EQ(t.files(), (Files{{"19.ASC", "rewritten\r\nand appended again\r\n"},
                                {"KVHIST.OLD", "history\r\n"},
                                {"KVUSER.DAT", "records2AIL"},
                                {"NEW.ASC", "created\r\n"},
                                {"SAB.DAT", "computer order\r\n"}}));
    EXPECT_EQ(recover_interrupted_run(t.dir()).outcome, Recovery::Outcome::kNothing);
}

// With the night's append buffers too, which tell the journal of appends themselves (a new
// file before it is made, once a name) and are written out before the undo, as when a night
// fails after closing them.
TEST_F(JournalTest, UndoAndRecoveryPutEveryFileBackAsItWas) {
    for (auto [crash, buffered] : {std::pair{false, false}, std::pair{true, false},
                                   std::pair{false, true}, std::pair{true, true}}) {
        SCOPED_TRACE(crash ? "recovered at the next start" : "undone");
        SCOPED_TRACE(buffered ? "appends buffered" : "each append written at once");
        test::TempGameDir other;
        for (const auto& [name, bytes] : original) other.put(name, bytes);
        const std::optional<FileId> before_id =
            other.dir().files().file_id(other.path() / "KVUSER.DAT");
        ASSERT_TRUE(before_id);
        {
            Journal journal(other.dir(), "night");
            std::optional<test::HeldAppends> appends;
            if (buffered) appends.emplace(other.dir());
            change_everything(other.dir());
            if (appends) appends->close();
            if (!crash) {
                EXPECT_EQ(journal.undo().outcome, Recovery::Outcome::kUndone);
            }
        }  // a journal never committed stays, as after a crash
        if (crash) {
            const Recovery r = recover_interrupted_run(other.dir());
            EXPECT_EQ(r.outcome, Recovery::Outcome::kUndone);
            EXPECT_EQ(recovery_line(r),
                      "An interrupted night was undone: the game is as before it.");
        }
        EXPECT_EQ(other.files(), original);
        // The old file itself is back, not a copy of it.
        const std::optional<FileId> id = other.dir().files().file_id(other.path() / "KVUSER.DAT");
        ASSERT_TRUE(id);
        EXPECT_EQ(id->inode, before_id->inode);
    }
}

TEST_F(JournalTest, ChangesMadeOutsideTheJournalAreNotItsToUndo) {
    {
        Journal journal(t.dir(), "save");
        t.dir().append("19.ASC", "saved\r\n");
    }
    // A second journal cannot start over an interrupted one.
    EXPECT_THROW(Journal(t.dir(), "night"), RunError);
    t.dir().append("SAB.DAT", "not recorded\r\n");  // no journal open
    EXPECT_EQ(recover_interrupted_run(t.dir()).outcome, Recovery::Outcome::kUndone);
    EXPECT_EQ(t.get("19.ASC"), "old entry\r\n");
    EXPECT_EQ(t.get("SAB.DAT"), "an order\r\nnot recorded\r\n");
}

// A file changed after the interrupted run (by the playing program, by hand) must not be
// rolled back over: each way a file can be changed is seen.
TEST_F(JournalTest, AGameChangedSinceIsSetAsideAndNothingRolledBack) {
    struct Case {
        const char* what;
        void (*change)(const test::TempGameDir&);
    };
    const Case cases[] = {
        {"record file written in place, same length",
         [](const test::TempGameDir& d) { d.put("KVUSER.DAT", "records3AIL"); }},
        {"record file replaced",
         [](const test::TempGameDir& d) {
             d.put("x", "records2AIL");
             fs::rename(d.path() / "x", d.path() / "KVUSER.DAT");
         }},
        {"message file emptied", [](const test::TempGameDir& d) { d.put("19.ASC", ""); }},
        {"created file removed",
         [](const test::TempGameDir& d) { fs::remove(d.path() / "NEW.ASC"); }},
        {"queue emptied and rewritten shorter",
         [](const test::TempGameDir& d) { d.put("SAB.DAT", "x\r\n"); }},
        {"renamed file's name taken again",
         [](const test::TempGameDir& d) { d.put("KVHIST.CSV", "another\r\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempGameDir d;
        for (const auto& [name, bytes] : original) d.put(name, bytes);
        {
            Journal journal(d.dir(), "night");
            change_everything(d.dir());
        }
        c.change(d);
        const Files played = d.files();
        const Recovery r = recover_interrupted_run(d.dir());
        EXPECT_EQ(r.outcome, Recovery::Outcome::kSetAside);
        EXPECT_EQ(recovery_line(r),
                  "WARNING: Interrupted night not undone: the game was played since.");
        // The kept old files go; the journal stays for the sysop to look at.
        Files expected = played;
        std::erase_if(expected, [](const auto& f) { return f.first.starts_with("KVUNDO."); });
        expected[kSetAsideJournalFile] = played.at(kJournalFile);
        EXPECT_EQ(d.files(), expected);
    }
}

TEST_F(JournalTest, AJournalThatCannotBeWrittenChangesNothing) {
    for (long at = 1; at <= 5; ++at) {  // open, write, flush, close, the directory's flush
        SCOPED_TRACE(at);
        FaultPlan plan{.fail_at = at, .errnum = ENOSPC};
        GameDir dir(t.path(), &plan);
        try {
            Journal journal(dir, "night");
            ADD_FAILURE() << "the journal started";
        } catch (const RunError& e) {
            EXPECT_EQ(e.code(), err::kDiskFull);
        }
        EXPECT_EQ(t.files(), original);
        EXPECT_EQ(dir.recorder(), nullptr);
    }
}

TEST_F(JournalTest, AJournalCutShortWhileOpeningIsRemoved) {
    t.put(kJournalFile, "KVUNDO\t1\tni");  // the header's line never ended
    t.put("KVUNDO.1", "kept just before the crash");
    EXPECT_EQ(recover_interrupted_run(t.dir()).outcome, Recovery::Outcome::kNothing);
    EXPECT_EQ(t.files(), original);
}

// A crash while a line was being written leaves it cut short: it is ignored, and the
// rollback's own mark still reads as a line of its own when a failure stops that rollback in
// turn (at each of its operations) and the next start finishes it.
TEST_F(JournalTest, ALineCutShortIsIgnoredAndAnInterruptedRollbackIsFinished) {
    for (long at = 1;; ++at) {
        SCOPED_TRACE(at);
        test::TempGameDir d;
        d.put_files(original);
        {
            Journal journal(d.dir(), "night");
            d.dir().append("19.ASC", "night entry\r\n");
            d.dir().replace_with_empty("SAB.DAT");
        }
        d.dir().files().append_flushed(d.path() / kJournalFile, "Z\t12");  // cut short by the crash
        FaultPlan plan{.fail_at = at};
        bool failed = false;
        try {
            GameDir game(d.path(), &plan);
            recover_interrupted_run(game);
        } catch (const RunError&) {
            failed = true;
        }
        if (plan.operations < at) break;
        // Files half put back are not taken for a game played on since.
        const Recovery again = recover_interrupted_run(d.dir());
        EXPECT_NE(again.outcome, Recovery::Outcome::kSetAside);
        if (!failed) {
            EXPECT_EQ(again.outcome, Recovery::Outcome::kNothing);
        }
        EXPECT_EQ(d.files(), original);
        if (HasFailure()) break;
    }
}

// A whole line that is not one the journal writes (a disk that returned other bytes, an edit
// by hand) cannot be trusted to say what to undo: the recovery stops with an error and leaves
// every file, the journal and its kept files included, as it found them, for the next start.
TEST_F(JournalTest, ADamagedLineStopsTheRecoveryAndChangesNothing) {
    struct Damage {
        const char* what;
        std::string (*apply)(const std::string& journal);
    };
    // The journal's lines after its header: the kind, tab-separated fields, the path last.
    const Damage damages[] = {
        {"a line of an unknown kind", [](const std::string& j) { return j + "Q\t19.ASC\n"; }},
        {"an empty line", [](const std::string& j) { return j + "\n"; }},
        {"a length that is not a number",
         [](const std::string& j) { return j + "Z\t12x\t40\t19.ASC\n"; }},
        {"a line a field short", [](const std::string& j) { return j + "Z\t12\t19.ASC\n"; }},
        // A block of three pages (4000..12000) has one hash, or three.
        {"a block's hashes neither one nor one a page",
         [](const std::string& j) { return j + "B\t4000\t12000\t1,2\t19.ASC\n"; }},
        {"a block's hash that is not a number",
         [](const std::string& j) { return j + "B\t4000\t12000\t1,,3\t19.ASC\n"; }},
        {"a block that ends before it begins",
         [](const std::string& j) { return j + "B\t12000\t4000\t1\t19.ASC\n"; }},
        {"a kept file's number that is not a number",
         [](const std::string& j) { return j + "S\t-\t-1\t1\t2\t3\tSAB.DAT\n"; }},
        // The kept files are numbered from 1 in order: a number past them would have the
        // recovery remove every kept name up to it, a wait of hours at start.
        {"a kept file's number far past the others",
         [](const std::string& j) { return j + "S\t1000000000\t-1\t1\t2\t3\tSAB.DAT\n"; }},
        {"a damaged line before the last",
         [](const std::string& j) {
             const std::size_t second = j.find('\n') + 1;
             return j.substr(0, second) + "L\tone\ttwo\tthree\t19.ASC\n" + j.substr(second);
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        test::TempGameDir d;
        d.put_files(original);
        {
            Journal journal(d.dir(), "night");
            change_everything(d.dir());
        }  // left as a crash leaves it
        ASSERT_TRUE(d.has(kJournalFile));
        d.put(kJournalFile, damage.apply(d.get(kJournalFile)));
        const Files before = d.files();

        EXPECT_THROW(recover_interrupted_run(d.dir()), RunError);
        EXPECT_EQ(d.files(), before);
    }
}

TEST_F(JournalTest, KeptFilesLeftAfterTheCommitAreRemovedAtTheNextStart) {
    t.put("KVUNDO.1", "a");
    t.put("KVUNDO.2", "b");
    EXPECT_EQ(recover_interrupted_run(t.dir()).outcome, Recovery::Outcome::kNothing);
    EXPECT_EQ(t.files(), original);
}

// A file kept elsewhere through a symbolic link is changed, kept and put back where it is.
TEST_F(JournalTest, AFileBehindALinkIsPutBackBehindTheLink) {
    fs::create_directory(t.path() / "data");
    t.put("data/kvuser.dat", "linked records");
    fs::remove(t.path() / "KVUSER.DAT");
    fs::create_symlink("data/kvuser.dat", t.path() / "KVUSER.DAT");
    {
        Journal journal(t.dir(), "night");
        t.dir().replace_keeping_tail("KVUSER.DAT", bytes_of("NEW"));
        t.dir().append("KVUSER.DAT", "more");
    }
    EXPECT_EQ(t.get("data/kvuser.dat"), "NEWked recordsmore");
    EXPECT_EQ(recover_interrupted_run(t.dir()).outcome, Recovery::Outcome::kUndone);
    EXPECT_TRUE(fs::is_symlink(t.path() / "KVUSER.DAT"));
    EXPECT_EQ(t.get("data/kvuser.dat"), "linked records");
}

// What a power cut may leave: the journal's line for a block lost while the block reached the
// disk, or the block lost while its line did, with or without play appended after. Bytes the
// journal cannot show to be the run's own are never cut; a file that holds exactly some of
// the run's blocks is put back.
TEST_F(JournalTest, APowerCutNeverMakesTheRunsBytesPlayNorPlayTheRuns) {
    const std::string first = "first night entry\r\n";
    const std::string second = "second night entry\r\n";
    const std::string play = "played after the crash\r\n";
    const std::string old = original.at("19.ASC");
    struct Case {
        const char* what;
        bool lose_line;   // the last B line did not reach the disk
        bool lose_block;  // the second entry did not
        bool played;
        Recovery::Outcome outcome;
        std::string left;  // 19.ASC afterwards
    };
    const Case cases[] = {
        {"nothing lost", false, false, false, Recovery::Outcome::kUndone, old},
        {"a line lost", true, false, false, Recovery::Outcome::kSetAside, old + first + second},
        {"a block lost", false, true, false, Recovery::Outcome::kUndone, old},
        {"both lost", true, true, false, Recovery::Outcome::kUndone, old},
        {"played on", false, false, true, Recovery::Outcome::kSetAside,
         old + first + second + play},
        {"a block lost, played on", false, true, true, Recovery::Outcome::kSetAside,
         old + first + play},
        {"a line lost, played on", true, false, true, Recovery::Outcome::kSetAside,
         old + first + second + play},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempGameDir d;
        d.put_files(original);
        {
            Journal journal(d.dir(), "night");
            d.dir().append("19.ASC", first);
            d.dir().append("19.ASC", second);
        }
        std::string jnl = d.get(kJournalFile);
        ASSERT_TRUE(jnl.ends_with("\t19.ASC\n"));
        ASSERT_TRUE(jnl.substr(jnl.rfind('\n', jnl.size() - 2) + 1).starts_with("B\t"));
        if (c.lose_line) d.put(kJournalFile, jnl.substr(0, jnl.rfind('\n', jnl.size() - 2) + 1));
        if (c.lose_block) d.put("19.ASC", old + first);
        if (c.played) d.put("19.ASC", d.get("19.ASC") + play);
        EXPECT_EQ(recover_interrupted_run(d.dir()).outcome, c.outcome);
        EXPECT_EQ(d.get("19.ASC"), c.left);
    }
}

// A kill inside a long write: the kernel ends it at a page boundary of the file, so the file
// ends inside the run's last block. Each page of the block has its hash in the B line, so every
// such prefix is proven the run's and rolled back; a file that ends anywhere else inside a page,
// or holds play after the prefix, is not the run's alone and is left as it stands. A journal
// written before the pages, one hash for the block, proves only the whole block.
TEST_F(JournalTest, AWriteCutShortAtAPageBoundaryIsTheRunsOwn) {
    const std::string old = original.at("19.ASC");  // 11 bytes: the block spans 5 pages
    std::string block;
    for (int i = 0; block.size() < 20000; ++i) block += "night entry " + std::to_string(i) + "\r\n";
    const std::string play = "played after the crash\r\n";
    struct Case {
        const char* what;
        std::size_t kept;  // the file's length left by the kill
        bool played;
        bool one_hash;  // the B line as journals before the pages wrote it
        Recovery::Outcome outcome;
    };
    const std::size_t at_page = 3 * kPageBytes;
    const Case cases[] = {
        {"nothing of the block written", old.size(), false, false, Recovery::Outcome::kUndone},
        {"cut at the first page boundary", kPageBytes, false, false, Recovery::Outcome::kUndone},
        {"cut at a later page boundary", at_page, false, false, Recovery::Outcome::kUndone},
        {"the whole block", old.size() + block.size(), false, false, Recovery::Outcome::kUndone},
        {"cut inside a page", at_page + 100, false, false, Recovery::Outcome::kSetAside},
        {"cut at a page boundary, then played", at_page, true, false, Recovery::Outcome::kSetAside},
        {"one hash, the whole block", old.size() + block.size(), false, true,
         Recovery::Outcome::kUndone},
        {"one hash, cut at a page boundary", at_page, false, true, Recovery::Outcome::kSetAside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempGameDir d;
        d.put_files(original);
        {
            Journal journal(d.dir(), "night");
            d.dir().append("19.ASC", block);
        }
        std::string jnl = d.get(kJournalFile);
        const std::size_t last = jnl.rfind("\nB\t") + 1;
        const JournalLine b = parse_line(std::string_view(jnl).substr(last, jnl.size() - last - 1));
        ASSERT_EQ(b.from, old.size());
        ASSERT_EQ(b.to, old.size() + block.size());
        ASSERT_EQ(b.hashes.size(), 5u);
        EXPECT_EQ(b.hashes[0], block_hash(block.substr(0, kPageBytes - old.size())));
        if (c.one_hash) {
            JournalLine whole = b;
            whole.hashes = {block_hash(block)};
            d.put(kJournalFile, jnl.substr(0, last) + format_line(whole));
        }
        std::string left = (old + block).substr(0, c.kept);
        if (c.played) left += play;
        d.put("19.ASC", left);
        EXPECT_EQ(recover_interrupted_run(d.dir()).outcome, c.outcome);
        EXPECT_EQ(d.get("19.ASC"), c.outcome == Recovery::Outcome::kUndone ? old : left);
    }
}

// A run interrupted after its first change and then played on is left as it stands, and the
// snapshot taken before it is kept as the way back, listed under its name (which the warning
// gives). A file the snapshot still shared with the game by a hard link (the run had not yet
// replaced it) becomes a copy of its own: play written into the game's file later does not
// reach the snapshot.
TEST_F(JournalTest, ARunLeftAsItStandsKeepsItsSnapshotApartFromTheGame) {
    const FixedClock clock({2024, 3, 10}, 3 * 3600);
    const std::string_view replaced[] = {"KVUSER.DAT"};
    {
        Journal journal(t.dir(), "night");
        Snapshot snapshot(t.dir(), "night", clock, replaced);
        t.dir().append("19.ASC", "night entry\r\n");
    }  // left as a kill leaves them
    const std::string name = "20240310-030000+0000-night";
    const FileId shared =
        *t.dir().files().file_id(t.path() / kBackupFolder / (name + ".part") / "KVUSER.DAT");
    ASSERT_EQ(t.dir().files().file_id(t.path() / "KVUSER.DAT"), shared);
    t.put("19.ASC", t.get("19.ASC") + "played\r\n");

    const Recovery r = recover_interrupted_run(t.dir());
    EXPECT_EQ(r.outcome, Recovery::Outcome::kSetAside);
    EXPECT_EQ(r.snapshot, name);
    EXPECT_EQ(recovery_line(r),
              "WARNING: Interrupted night not undone: the game was played since. KVDATA restore " +
                  name + " puts back the game before that night.");
    const std::vector<SnapshotInfo> listed = list_snapshots(t.dir());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, name);
    EXPECT_EQ(listed[0].by, "night");
    t.put("KVUSER.DAT", "played on");  // in place, as the playing program writes
    Files held;
    for (const GameFile& f : snapshot_files(listed[0])) {
        held[f.name] = test::file_text(listed[0].path / f.stored);
    }
    EXPECT_EQ(held, original);
}

// What the snapshot does to the disk is told to the file layer's observer, as every other
// operation is (the bench replays a night from what it was told): the folders made, each file
// copied or linked, a link turned into a copy, the folder renamed at the end; and a snapshot
// discarded, each name it removes, its folder last.
class SnapshotOps final : public FileOpObserver {
  public:
    explicit SnapshotOps(fs::path root) : root_(std::move(root)) {}
    void opened(int, const fs::path&, int) override {}
    void read(int, std::size_t, std::size_t) override {}
    void wrote(int, std::string_view) override {}
    void synced(int) override {}
    void closed(int) override {}
    void renamed(const fs::path&, const fs::path&) override {}
    void linked(const fs::path& from, const fs::path& to) override { log("link", from, to); }
    void removed(const fs::path& path) override { log("unlink", path); }
    void copied(const fs::path& from, const fs::path& to) override { log("copy", from, to); }
    void made_directory(const fs::path& path, bool must_be_new) override {
        log(must_be_new ? "mkdir new" : "mkdir", path);
    }
    void removed_directory(const fs::path& path) override { log("rmdir", path); }
    void renamed_directory(const fs::path& from, const fs::path& to) override {
        log("rename folder", from, to);
    }
    std::vector<std::string> ops;

  private:
    void log(std::string what, const fs::path& a, const fs::path& b = {}) {
        what += " " + a.lexically_relative(root_).generic_string();
        if (!b.empty()) what += " " + b.lexically_relative(root_).generic_string();
        ops.push_back(std::move(what));
    }
    fs::path root_;
};

TEST_F(JournalTest, TheObserverIsToldOfEverythingTheSnapshotDoes) {
    const FixedClock clock({2024, 3, 10}, 3 * 3600);
    const std::string_view replaced[] = {"KVUSER.DAT", "SAB.DAT"};
    const std::string part = "KVBACKUP/20240310-030000+0000-night.part";
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "finished" : "discarded");
        test::TempGameDir d;
        for (const auto& [name, bytes] : original) d.put(name, bytes);
        SnapshotOps seen(d.path());
        FaultPlan plan{.observer = &seen};
        GameDir dir(d.path(), &plan);
        Snapshot snapshot(dir, "night", clock, replaced);
        dir.replace_with_empty("SAB.DAT");  // replaced: its link keeps the old file
        std::sort(seen.ops.begin() + 2, seen.ops.end());
        std::vector<std::string> made = {"mkdir KVBACKUP",
                                         "mkdir new " + part,
                                         "copy 19.ASC " + part + "/19.ASC",
                                         "copy KVHIST.CSV " + part + "/KVHIST.CSV",
                                         "link KVUSER.DAT " + part + "/KVUSER.DAT",
                                         "link SAB.DAT " + part + "/SAB.DAT"};
        EXPECT_EQ(seen.ops, made);
        seen.ops.clear();
        if (kept) {
            snapshot.flush();
            snapshot.finish(7);
            // KVUSER.DAT was never replaced: its link becomes a copy of its own.
            EXPECT_EQ(
                seen.ops,
                (std::vector<std::string>{
                    "unlink " + part + "/KVUSER.DAT", "copy KVUSER.DAT " + part + "/KVUSER.DAT",
                    "rename folder " + part + " KVBACKUP/20240310-030000+0000-night"}));
        } else {
            snapshot.discard();
            ASSERT_EQ(seen.ops.size(), 6u);
            EXPECT_EQ(seen.ops[4], "rmdir " + part);
            EXPECT_EQ(seen.ops[5], "rmdir KVBACKUP");  // made for this snapshot alone
            std::sort(seen.ops.begin(), seen.ops.begin() + 4);
            EXPECT_EQ(std::vector<std::string>(seen.ops.begin(), seen.ops.begin() + 4),
                      (std::vector<std::string>{
                          "unlink " + part + "/19.ASC", "unlink " + part + "/KVHIST.CSV",
                          "unlink " + part + "/KVUSER.DAT", "unlink " + part + "/SAB.DAT"}));
        }
    }
}

// The score bulletin may lie outside the game folder, where GAME.CFG puts it; a run that
// changed GAME.CFG (a restore, a save) and then removed the bulletin under the old score path
// names a file that only the GAME.CFG it kept puts there. That journal is the run's own and is
// rolled back; one that names a file in the bulletin's folder that neither puts there is not.
TEST_F(JournalTest, TheBulletinWhereEitherGameCfgPutsItIsTheGamesOwn) {
    test::TempGameDir board(test::memory_temp_root());
    board.put("OLD.ASC", "the old bulletin\r\n");
    board.put("OTHER.ASC", "a file of the board\r\n");
    const std::string old_path = "../" + board.path().filename().string() + "/OLD";
    for (const bool other : {false, true}) {
        SCOPED_TRACE(other ? "another file there" : "the old bulletin");
        test::TempGameDir d(test::memory_temp_root());
        d.put_files(original);
        d.put(kConfigFile, old_path + "\r\nDORINFO1.DEF\r\n");
        const Files game = d.files();
        {
            Journal journal(d.dir(), "restore");
            GameConfig{"NEW", "DORINFO1.DEF"}.store(d.dir());
            d.dir().remove(old_path + ".ASC");
            if (other) d.dir().append(old_path.substr(0, old_path.size() - 3) + "OTHER.ASC", "x");
        }
        const Recovery r = recover_interrupted_run(d.dir());
        EXPECT_EQ(r.outcome, other ? Recovery::Outcome::kForeign : Recovery::Outcome::kUndone);
        if (other) {
            EXPECT_EQ(r.outside, (board.path() / "OTHER.ASC").string());
            EXPECT_EQ(board.get("OTHER.ASC"), "a file of the board\r\nx");
            EXPECT_FALSE(board.has("OLD.ASC"));
            board.put("OLD.ASC", "the old bulletin\r\n");
            board.put("OTHER.ASC", "a file of the board\r\n");
        } else {
            EXPECT_EQ(d.files(), game);
            EXPECT_EQ(board.get("OLD.ASC"), "the old bulletin\r\n");
        }
    }
}

// The recovery hashes a block as it reads the file, in pieces that fall anywhere in it: the
// hash is the same as of the block written whole, and another byte anywhere changes it.
TEST(BlockHash, PiecesGiveTheHashOfTheWholeAndEveryByteCounts) {
    std::string bytes;
    for (int i = 0; i < 100; ++i) bytes += static_cast<char>('a' + i % 26);
    const std::uint64_t whole = block_hash(bytes);
    for (std::size_t a = 0; a <= bytes.size(); ++a) {
        for (std::size_t b = a; b <= bytes.size(); b += 7) {
            BlockHash h;
            h.add(std::string_view(bytes).substr(0, a));
            h.add(std::string_view(bytes).substr(a, b - a));
            h.add(std::string_view(bytes).substr(b));
            ASSERT_EQ(h.value(), whole) << a << " " << b;
        }
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string other = bytes;
        other[at] = '\x1A';
        EXPECT_NE(block_hash(other), whole) << at;
    }
    EXPECT_NE(block_hash(bytes + '\0'), whole);  // a zero byte more
}

// Every way of appending an entry to 19.ASC.
struct AppendWay {
    const char* what;
    void (*append)(GameDir&);
};
const AppendWay kAppendWays[] = {
    {"at once", [](GameDir& d) { d.append("19.ASC", "night entry\r\n"); }},
    {"buffered",
     [](GameDir& d) {
         test::HeldAppends held(d);
         d.append("19.ASC", "night entry\r\n");
         held.close();
     }},
    {"in pieces",
     [](GameDir& d) {
         EntryAppender e(d, "19.ASC");
         e.line("night entry");
         e.commit();
     }},
    {"a text writer",
     [](GameDir& d) {
         TextWriter w(d, "19.ASC", TextWriter::Mode::kAppend);
         w.line("night entry");
         w.close();
     }},
};

// A DOS text file that ends with its end-of-file mark: every way of appending takes a final
// Ctrl-Z off first, as DOS's own append mode does, so readers that stop at the mark see the
// new entries; a Ctrl-Z before the end is text and stays. Under a journal the undo, and the
// recovery after a crash, put the mark back.
TEST(EndOfFileMark, AppendsFollowTheTextAndAnUndoPutsTheMarkBack) {
    const std::string old = "old entry\r\n\x1A";
    const std::string entry = "night entry\r\n";
    const auto& ways = kAppendWays;
    for (const AppendWay& way : ways) {
        SCOPED_TRACE(way.what);
        for (const char* run : {"no journal", "undone", "recovered"}) {
            SCOPED_TRACE(run);
            test::TempGameDir t;
            t.put("19.ASC", old);
            t.put("20.ASC", "a\x1A mark inside\r\n");
            if (std::string_view(run) == "no journal") {
                way.append(t.dir());
                t.dir().append("20.ASC", entry);
                EXPECT_EQ(t.get("19.ASC"), "old entry\r\n" + entry);
                EXPECT_EQ(t.get("20.ASC"), "a\x1A mark inside\r\n" + entry);
                continue;
            }
            {
                Journal journal(t.dir(), "night");
                way.append(t.dir());
                EXPECT_EQ(t.get("19.ASC"), "old entry\r\n" + entry);
                if (std::string_view(run) == "undone") {
                    EXPECT_EQ(journal.undo().outcome, Recovery::Outcome::kUndone);
                }
            }
            if (std::string_view(run) == "recovered") {
                EXPECT_EQ(recover_interrupted_run(t.dir()).outcome, Recovery::Outcome::kUndone);
            }
            EXPECT_EQ(t.get("19.ASC"), old);
            EXPECT_FALSE(t.has(kJournalFile));
        }
    }
}

}  // namespace
// A file there in another spelling than the one appended to (copied from a DOS disk in lower
// case) is the file appended to, and its own end mark is taken off.
TEST(EndOfFileMark, AFileInAnotherSpellingLosesItsOwnMark) {
    for (const AppendWay& way : kAppendWays) {
        SCOPED_TRACE(way.what);
        test::TempGameDir t;
        t.put("19.asc", "old entry\r\n\x1A");
        way.append(t.dir());
        EXPECT_EQ(t.get("19.asc"), "old entry\r\nnight entry\r\n");
        EXPECT_EQ(t.files().size(), 1u);
    }
}

}  // namespace kv
