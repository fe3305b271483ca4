// A night, a save and a recovery stopped dead: a child process is killed (SIGKILL, no clean-up
// at all) just before one of its file operations, for points spread over the whole run, and
// the program is then started again in a fresh process. The directory must then hold, file for
// file and byte for byte, what one uninterrupted run leaves.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "console/screen.h"
#include "datatool/driver.h"
#include "gamedata/clock.h"
#include "gamedata/journal.h"
#include "gamedata/open_game.h"
#include "gamedata/player_record.h"
#include "gamedata/random.h"
#include "gamedata/snapshot_list.h"
#include "maintenance/busy_game.h"
#include "maintenance/driver.h"
#include "maintenance/night_crash.h"
#include "support/first_open.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Files;

// How a child process ended.
struct Ended {
    bool killed = false;  // by SIGKILL
    int status = -1;      // its exit status otherwise
};

// Runs `body` in a child process and waits for it; the child leaves by _Exit, so nothing of
// the test process (buffers, destructors, the sanitizers' exit checks) runs twice.
Ended in_child(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) std::_Exit(body() & 0xFF);
    int ws = 0;
    if (pid < 0 || ::waitpid(pid, &ws, 0) != pid) return {};
    if (WIFSIGNALED(ws)) return {WTERMSIG(ws) == SIGKILL, -1};
    return {false, WIFEXITED(ws) ? WEXITSTATUS(ws) : -1};
}

const auto night = test::stopped_clock_night;

// The configuration program's save, with the recovery its start makes first.
int save(GameDir& dir) {
    recover_interrupted_run(dir);
    return test::save_new_game(dir).first ? 0 : 1;
}

class NightCrash : public ::testing::Test {
  protected:
    NightCrash() { before = test::small_busy_game(); }

    // Kills `run` just before operation `n` on a fresh copy of the game, then starts again in
    // a fresh process: the run once more when the kill came before its commit point, or only
    // the recovery every program makes at its start when the run was already done.
    void crash_and_restart(const std::function<int(GameDir&)>& run, const test::CleanRun& clean,
                           long n) const {
        SCOPED_TRACE("killed before operation " + std::to_string(n) + " of " +
                     std::to_string(clean.operations));
        test::TempGameDir t(test::memory_temp_root());
        t.put_files(before);
        const Ended crashed = in_child([&] {
            FaultPlan plan{.crash_at = n};
            GameDir game(t.path(), &plan);
            return run(game);
        });
        ASSERT_TRUE(crashed.killed);
        const bool done = n > clean.commit;
        const Ended again = in_child([&] {
            if (!done) return run(t.dir());
            return recover_interrupted_run(t.dir()).outcome == Recovery::Outcome::kNothing ? 0 : 1;
        });
        ASSERT_FALSE(again.killed);
        EXPECT_EQ(again.status, 0);
        test::expect_clean_files(t.all_files(), clean);
    }

    // Kills `run` before every operation from `ahead` before to `after` past the one that
    // first opens (or renames) the file `name`, each time restarting as crash_and_restart does.
    void crash_around(const std::function<int(GameDir&)>& run, const test::CleanRun& clean,
                      const std::string& name, long ahead, long after) const {
        long at = 0;
        {
            test::TempGameDir t(test::memory_temp_root());
            t.put_files(before);
            FaultPlan plan{.crash_at = LONG_MAX};
            test::FirstOpen first(plan, name);
            plan.observer = &first;
            GameDir game(t.path(), &plan);
            ASSERT_EQ(run(game), 0);
            at = first.at;
        }
        ASSERT_GT(at, ahead) << name;
        for (long n = at - ahead; n <= at + after; ++n) {
            crash_and_restart(run, clean, n);
            if (::testing::Test::HasFailure()) return;
        }
    }

    // The game put in `t` and a night killed on it just before operation `n`.
    void kill_night(const test::TempGameDir& t, long n) const {
        t.put_files(before);
        ASSERT_TRUE(in_child([&] {
                        FaultPlan plan{.crash_at = n};
                        GameDir game(t.path(), &plan);
                        return night(game);
                    }).killed);
    }

    Files before;
};

TEST_F(NightCrash, ANightKilledAtAnyPointAndRunAgainEqualsOneUninterruptedNight) {
    const test::CleanRun clean = test::clean_run(before, night);
    ASSERT_GT(clean.operations, 600);  // entries go out in blocks: some hundreds of operations
    ASSERT_GT(clean.commit, clean.operations / 2);
    // A completed night leaves no journal and nothing it kept.
    for (const auto& [name, bytes] : clean.after) EXPECT_FALSE(name.starts_with("KVUNDO.")) << name;
    ASSERT_NE(clean.after, before);

    const std::set<long> at = test::crash_points(clean, 220);
    ASSERT_GE(at.size(), 200u);
    for (long n : at) {
        crash_and_restart(night, clean, n);
        if (HasFailure()) break;  // one point's report is enough to go on
    }
}

TEST_F(NightCrash, ASaveKilledAtAnyPointAndRunAgainEqualsOneUninterruptedSave) {
    const test::CleanRun clean = test::clean_run(before, save);
    for (const auto& [name, bytes] : clean.after) EXPECT_FALSE(name.starts_with("KVUNDO.")) << name;
    ASSERT_GT(clean.operations, 40);
    for (long n : test::crash_points(clean, 200)) {
        crash_and_restart(save, clean, n);
        if (HasFailure()) break;
    }
}

// Killed at every operation around the score history's append (its journal line, the open,
// the write, the close), when the night creates the file and when it appends to an old one:
// the next start leaves exactly one night's rows after what the file held.
TEST_F(NightCrash, ANightKilledAroundItsHistoryAppendLeavesOneNightsRows) {
    const std::string old_history =
        "night,slot,empire,score,planets,population,credits\r\n2024-03-09,2,Old,5,1,1,1\r\n";
    for (const bool had_history : {false, true}) {
        SCOPED_TRACE(had_history ? "appended to" : "created");
        if (had_history) before["KVHIST.CSV"] = old_history;
        const test::CleanRun clean = test::clean_run(before, night);
        const std::string& history = clean.after.at("KVHIST.CSV");
        if (had_history) {
            ASSERT_TRUE(history.starts_with(old_history));
            EXPECT_TRUE(history.substr(old_history.size()).starts_with("2024-03-10,"));
        } else {
            EXPECT_TRUE(history.starts_with(
                "night,slot,empire,score,planets,population,credits\r\n2024-03-10,"));
        }

        crash_around(night, clean, "KVHIST.CSV", 8, 4);
        if (HasFailure()) return;
    }
}

// A message file that ends with the end-of-file mark loses it before the night's entries:
// killed at every operation around that, the next start puts the mark back and the night run
// then equals an uninterrupted one.
TEST_F(NightCrash, ANightKilledAroundAnEndOfFileMarkPutsItBack) {
    ASSERT_TRUE(before.count("5.ASC"));
    before["5.ASC"] += '\x1A';
    const test::CleanRun clean = test::clean_run(before, night);
    const std::string& asc = clean.after.at("5.ASC");
    const std::string text = before.at("5.ASC").substr(0, before.at("5.ASC").size() - 1);
    ASSERT_GT(asc.size(), text.size());
    EXPECT_TRUE(asc.starts_with(text));
    EXPECT_EQ(asc.find('\x1A'), std::string::npos);
    crash_around(night, clean, "5.ASC", 4, 10);
}

// The save of a new game renames the history to KVHIST.OLD over an older one: killed at every
// operation around the rename, the next save leaves what one uninterrupted save does.
TEST_F(NightCrash, ASaveKilledAroundTheHistorysRenameEqualsOneUninterruptedSave) {
    before["KVHIST.CSV"] = "night,slot,empire,score,planets,population,credits\r\nnew\r\n";
    before["KVHIST.OLD"] = "night,slot,empire,score,planets,population,credits\r\nold\r\n";
    const test::CleanRun clean = test::clean_run(before, save);
    EXPECT_FALSE(clean.after.count("KVHIST.CSV"));
    EXPECT_EQ(clean.after.at("KVHIST.OLD"), before.at("KVHIST.CSV"));

    crash_around(save, clean, "KVHIST.CSV", 24, 3);
}

// A night killed late, then its recovery killed at each of its own operations in turn: the
// next start finishes the rollback, and the night run then equals an uninterrupted one.
TEST_F(NightCrash, ARecoveryKilledAtAnyPointIsFinishedByTheNextStart) {
    const test::CleanRun clean = test::clean_run(before, night);
    const long late = clean.commit - clean.commit / 5;
    // The night killed on a fresh copy of the game (a copy of an interrupted game would not
    // be the files the night left, and would rightly not be rolled back).
    const auto interrupted = [&](const test::TempGameDir& t) {
        t.put_files(before);
        ASSERT_TRUE(in_child([&] {
                        FaultPlan plan{.crash_at = late};
                        GameDir game(t.path(), &plan);
                        return night(game);
                    }).killed);
        ASSERT_TRUE(t.has(kJournalFile));
    };

    // The recovery's own operations.
    long recovery_operations = 0;
    {
        test::TempGameDir t(test::memory_temp_root());
        interrupted(t);
        FaultPlan plan{.crash_at = LONG_MAX};
        GameDir game(t.path(), &plan);
        EXPECT_EQ(recover_interrupted_run(game).outcome, Recovery::Outcome::kUndone);
        recovery_operations = plan.operations;
        EXPECT_EQ(t.all_files(), before);
    }
    ASSERT_GT(recovery_operations, 10);

    for (long n : test::spread(recovery_operations, 60)) {
        SCOPED_TRACE("recovery killed before operation " + std::to_string(n));
        test::TempGameDir t(test::memory_temp_root());
        interrupted(t);
        ASSERT_TRUE(in_child([&] {
                        FaultPlan plan{.crash_at = n};
                        GameDir game(t.path(), &plan);
                        recover_interrupted_run(game);
                        return 0;
                    }).killed);
        // Files half put back are not taken for a game played on since.
        const Ended again = in_child([&] { return night(t.dir()); });
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(t.all_files(), clean.after);
        if (HasFailure()) break;
    }
}

// The game played on after an interrupted night: the board came back and players used the
// turns the night had already stored (the player file changed), or read their messages (a
// message file emptied). Rolling back would erase their day, so nothing is rolled back: the
// journal is set aside, a warning says so, and the night runs on the game as it stands. The
// snapshot taken before the interrupted night is the way back: it keeps its name, is listed
// as a night's, the warning names it, and KVDATA restore puts the game back as it was.
TEST_F(NightCrash, AGamePlayedOnAfterACrashKeepsItsPlayAndRunsTheNight) {
    const test::CleanRun clean = test::clean_run(before, night);
    struct Case {
        const char* what;
        std::function<void(const test::TempGameDir&)> play;
        std::function<void(const test::TempGameDir&)> check;
    };
    const auto player2_name = [](const test::TempGameDir& t) {
        const std::string bytes = t.get(kPlayerFile);
        return PlayerTable::decode(
                   std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))[2]
            .name.text();
    };
    const Case cases[] = {
        {"player file changed",
         [&](const test::TempGameDir& t) {
             std::string bytes = t.get(kPlayerFile);
             PlayerTable table = PlayerTable::decode(
                 std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
             table[2].name = "Played On";
             const auto raw = table.encode();
             bytes.replace(0, raw.size(), reinterpret_cast<const char*>(raw.data()), raw.size());
             t.put(kPlayerFile, bytes);
         },
         [&](const test::TempGameDir& t) { EXPECT_EQ(player2_name(t), "Played On"); }},
        {"message file read and emptied", [](const test::TempGameDir& t) { t.put("19.ASC", ""); },
         [](const test::TempGameDir& t) {
             // The night's own entries of the night run after it, and nothing of the old.
             EXPECT_LT(t.get("19.ASC").size(), 400u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempGameDir t(test::memory_temp_root());
        kill_night(t, clean.commit - 10);
        if (HasFatalFailure()) return;
        c.play(t);
        Screen screen;
        GameRandom random;
        FixedClock clock({2024, 3, 10}, 3 * 3600 + 17);
        std::string warning;
        ASSERT_EQ(run_maintenance(t.dir(), screen, random, clock, warning), 0) << warning;
        const std::string line =
            "WARNING: Interrupted night not undone: the game was played since.";
        const std::string kept = "20240310-030017+0000-night";
        EXPECT_EQ(warning,
                  line + " KVDATA restore " + kept + " puts back the game before that night.");
        EXPECT_EQ(screen.row_text(17, 7, 6 + static_cast<int>(line.size())), line);
        c.check(t);
        EXPECT_FALSE(t.has(kJournalFile));
        EXPECT_TRUE(t.has(kSetAsideJournalFile));
        EXPECT_FALSE(t.has("KVUNDO.1"));

        // The kept snapshot beside the night's own, which ran after it in the same second.
        std::vector<std::string> listed;
        for (const SnapshotInfo& s : list_snapshots(t.dir())) listed.push_back(s.name + " " + s.by);
        EXPECT_EQ(listed, (std::vector<std::string>{kept + " night", kept + "-2 night"}));
        Files held;
        const std::string prefix = std::string(kBackupFolder) + "/" + kept + "/";
        for (const auto& [path, bytes] : t.all_files()) {
            if (path.starts_with(prefix)) held[path.substr(prefix.size())] = bytes;
        }
        EXPECT_EQ(held, before);

        std::istringstream in;
        std::ostringstream out, err;
        DataSession session{t.dir(), in, out, err, Charset::kUtf8, &clock};
        const std::vector<std::string> restore = {"restore", kept, "--yes"};
        EXPECT_EQ(run_data_tool(session, restore), 0) << err.str();
        Files now = t.files();
        now.erase(kSetAsideJournalFile);
        EXPECT_EQ(now, before);
    }
}

// A journal planted by someone who can write the game folder, naming a file outside it: a
// file to put back from a kept file of its own (S), one the run "created" (A), one it
// "appended to" (L, with the file's identity as it stands, so that it looks untouched since),
// by an absolute path, by a path that climbs out, and through a link in the game folder. None
// is the programs' own: the recovery sets it aside with a warning naming the path and does
// nothing it says (the outside file keeps its bytes), and the night then runs as on a game
// without it.
TEST_F(NightCrash, APlantedJournalNamingAFileOutsideTheGameChangesNothingThere) {
    const test::CleanRun clean = test::clean_run(before, night);
    struct Case {
        const char* what;
        char kind;
        bool climbing;  // named as ../OUTSIDE/victim from the game folder
        bool linked;    // named as a link in the game folder to the outside file
    };
    const Case cases[] = {{"S, absolute", 'S', false, false},
                          {"A, absolute", 'A', false, false},
                          {"L, absolute", 'L', false, false},
                          {"L, climbing", 'L', true, false},
                          {"S, through a link", 'S', false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempGameDir outside(test::memory_temp_root());
        const std::string victim = "a file that is not the game's\n";
        outside.put("victim", victim);
        test::TempGameDir t(test::memory_temp_root());
        t.put_files(before);
        const fs::path target = outside.path() / "victim";
        std::string named = target.string();
        if (c.climbing) {
            named = (fs::path("..") / outside.path().filename() / "victim").string();
            ASSERT_EQ(outside.path().parent_path(), t.path().parent_path());
        }
        if (c.linked) {
            fs::create_symlink(target, t.path() / "LINKED");
            named = "LINKED";
        }
        const FileId id = *t.dir().files().file_id(target);
        const std::string fields = std::to_string(id.inode) + "\t" + std::to_string(id.size) +
                                   "\t" + std::to_string(id.mtime_ns) + "\t" + named + "\n";
        std::string journal = "KVUNDO\t1\tnight\n";
        if (c.kind == 'S') journal += "S\t1\t-1\t" + fields;
        if (c.kind == 'A') journal += "A\t" + named + "\n";
        if (c.kind == 'L') journal += "L\t" + fields;
        t.put(kJournalFile, journal);
        if (c.kind == 'S') t.put("KVUNDO.1", "planted bytes\r\n");
        if (c.kind == 'L') outside.put("victim", victim + "more");  // to be cut back
        // What KVDATA check is told.
        const Recovery seen = inspect_interrupted_run(t.dir());
        EXPECT_EQ(seen.outcome, Recovery::Outcome::kForeign);
        EXPECT_EQ(seen.outside, named);

        Screen screen;
        GameRandom random;
        FixedClock clock({2024, 3, 10}, 3 * 3600 + 17);
        std::string warning;
        ASSERT_EQ(run_maintenance(t.dir(), screen, random, clock, warning), 0) << warning;
        EXPECT_EQ(warning, "WARNING: KVUNDO.JNL names " + named +
                               ", outside the game: not this game's journal; set aside as "
                               "KVUNDO.OLD, nothing undone.");
        EXPECT_EQ(outside.get("victim"), c.kind == 'L' ? victim + "more" : victim);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        Files left = t.all_files();
        EXPECT_EQ(left[kSetAsideJournalFile], journal);
        left.erase(kSetAsideJournalFile);
        left.erase("LINKED");
        test::expect_clean_files(left, clean);
    }
}

// The score bulletin where GAME.CFG puts it, outside the game folder, is the one file outside
// that the night's journal names: a night killed after writing it is rolled back whole.
TEST_F(NightCrash, ANightKilledAfterItsBulletinOutsideTheGameIsUndone) {
    test::TempGameDir board(test::memory_temp_root());
    board.put("SCORES.ASC", "yesterday's bulletin\r\n");
    const std::string path = "../" + board.path().filename().string() + "/SCORES";
    before[kConfigFile] = path + "\r\nDORINFO1.DEF\r\n";
    const test::CleanRun clean = test::clean_run(before, night);
    for (const long n : {clean.commit - 10, clean.commit - 1}) {
        SCOPED_TRACE("killed before operation " + std::to_string(n));
        board.put("SCORES.ASC", "yesterday's bulletin\r\n");
        fs::remove(board.path() / "SCORES.ANS");
        test::TempGameDir t(test::memory_temp_root());
        kill_night(t, n);
        ASSERT_NE(board.get("SCORES.ASC"), "yesterday's bulletin\r\n");
        EXPECT_EQ(recover_interrupted_run(t.dir()).outcome, Recovery::Outcome::kUndone);
        EXPECT_EQ(board.files(), (Files{{"SCORES.ASC", "yesterday's bulletin\r\n"}}));
        EXPECT_EQ(t.files(), before);
    }
}

// A night killed part-way whose journal files were then renamed to lower case, as some DOS
// copies leave names: the next start finds them in that spelling, puts every kept file back
// and leaves no journal file in any spelling; the night run then equals an uninterrupted one.
TEST_F(NightCrash, AJournalRenamedToLowerCaseIsRecoveredWhole) {
    const test::CleanRun clean = test::clean_run(before, night);
    test::TempGameDir t(test::memory_temp_root());
    kill_night(t, clean.commit - 10);
    if (HasFatalFailure()) return;
    int renamed = 0;
    for (const auto& entry : fs::directory_iterator(t.path())) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("KVUNDO.")) continue;
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        fs::rename(entry.path(), t.path() / lower);
        ++renamed;
    }
    ASSERT_GT(renamed, 1);  // the journal and at least one kept file

    Screen screen;
    GameRandom random;
    FixedClock clock({2024, 3, 10}, 3 * 3600 + 17);
    std::string warning;
    ASSERT_EQ(run_maintenance(t.dir(), screen, random, clock, warning), 0) << warning;
    EXPECT_EQ(warning, "An interrupted night was undone: the game is as before it.");
    test::expect_clean_files(t.all_files(), clean);
}

// A kept file that is missing cannot be put back: the recovery says so, keeps the journal
// for the next start, and never says that the game is as before the night.
TEST_F(NightCrash, ARecoveryThatCannotPutAFileBackDoesNotSayTheGameIsAsBefore) {
    const test::CleanRun clean = test::clean_run(before, night);
    test::TempGameDir t(test::memory_temp_root());
    kill_night(t, clean.commit - 10);
    ASSERT_TRUE(t.has("KVUNDO.1"));
    fs::remove(t.path() / "KVUNDO.1");
    EXPECT_THROW(recover_interrupted_run(t.dir()), RunError);
    EXPECT_TRUE(t.has(kJournalFile));
}

// Play after a crash is never taken back: a night killed at points across its run, then a
// message appended to 5.ASC as the playing program does on a day played on the broken night,
// the player file rewritten, both, or neither. The start after it keeps every byte of that
// play, and when it says the game is as before the night, no byte of the night is left.
TEST_F(NightCrash, PlayAfterACrashIsNeverTakenBack) {
    const test::CleanRun clean = test::clean_run(before, night);
    ASSERT_TRUE(before.count("5.ASC"));
    const std::string line = "\r\nA message of the day played after the crash.\r\n";
    const auto renamed_player = [&](const std::string& bytes) {
        PlayerTable table = PlayerTable::decode(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        table[2].name = "Played On";
        const auto raw = table.encode();
        std::string changed = bytes;
        changed.replace(0, raw.size(), reinterpret_cast<const char*>(raw.data()), raw.size());
        return changed;
    };
    struct Case {
        const char* what;
        bool append;
        bool replace;
    };
    const Case cases[] = {{"neither", false, false},
                          {"an append only", true, false},
                          {"a replacement only", false, true},
                          {"both", true, true}};
    for (long n : test::spread(clean.commit, 14)) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", killed before operation " + std::to_string(n));
            test::TempGameDir t(test::memory_temp_root());
            kill_night(t, n);
            if (HasFatalFailure()) return;
            const std::string asc = t.get("5.ASC");
            const std::string player = renamed_player(t.get(kPlayerFile));
            if (c.append) t.put("5.ASC", asc + line);
            if (c.replace) t.put(kPlayerFile, player);

            const Recovery r = recover_interrupted_run(t.dir());
            EXPECT_FALSE(t.has(kJournalFile));
            if (c.append) {
                EXPECT_TRUE(t.get("5.ASC").ends_with(line));
            }
            if (c.replace) {
                EXPECT_EQ(t.get(kPlayerFile), player);
            }
            if (!c.append && !c.replace) {
                EXPECT_NE(r.outcome, Recovery::Outcome::kSetAside);
                EXPECT_EQ(t.files(), before);
            }
            if (r.outcome == Recovery::Outcome::kUndone) {
                // As before the night, but for the play.
                Files expected = before;
                if (c.append) expected["5.ASC"] += line;
                if (c.replace) expected[kPlayerFile] = player;
                EXPECT_EQ(t.files(), expected);
            }
            if (HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace kv
