// KVMAINT as a program: a second run on a game that another Korvane program has open.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "configuration/driver.h"
#include "configuration/save.h"
#include "gamedata/clock.h"
#include "gamedata/dir_lock.h"
#include "gamedata/journal.h"
#include "gamedata/random.h"
#include "maintenance/busy_game.h"
#include "maintenance/driver.h"
#include "support/program.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::run_program;
using test::snapshot;

TEST(KvmaintProgram, RefusesAGameInUseAndTouchesNoFile) {
    test::TempGameDir game;
    test::TempGameDir logs;
    game.put("GAME.CFG", test::crlf({"SCFILE", "DORINFO1.DEF"}));
    game.put("SAB.DAT", "2,3,4,1\r\n");
    game.put("TNEWS.ASC", "today\r\n");
    const auto before = snapshot(game);
    {
        auto held = GameDirLock::try_acquire(game.path());
        ASSERT_TRUE(held);
        test::Outcome second = run_program(KV_KVMAINT_PATH, game.path(), logs.path());
        EXPECT_EQ(second.status, 75);
        const std::string message = "The game in " + fs::canonical(game.path()).string() +
                                    " is in use by another Korvane program";
        EXPECT_NE(second.err.find(message), std::string::npos) << second.err;
        // Standard output goes elsewhere (the board's log), so the message is there too,
        // and no screen was drawn: only the summary line follows it.
        EXPECT_TRUE(second.out.starts_with(second.err)) << second.out;
        EXPECT_EQ(second.out.find('\x1b'), std::string::npos);
        EXPECT_EQ(snapshot(game), before);
        // The dry run names the folder the same way, not as "the game in .".
        test::Outcome dry =
            run_program(KV_KVMAINT_PATH, game.path(), logs.path(), "", {"--dry-run"});
        EXPECT_EQ(dry.status, 75);
        EXPECT_NE(dry.err.find(message), std::string::npos) << dry.err;
        EXPECT_EQ(snapshot(game), before);
    }
    // Once the lock is free the program does run: this game lacks its record files, so it
    // stops at the first of them with error 53 and its warning.
    test::Outcome alone = run_program(KV_KVMAINT_PATH, game.path(), logs.path());
    EXPECT_EQ(alone.status, 53);
    EXPECT_NE(alone.err.find("WARNING: Error number  53"), std::string::npos) << alone.err;
}

// A sysop who asks for help or the version gets it and no night, and a word the program does
// not take (a mistyped option, "help") is said on standard error with status 2: no night runs,
// no lock is taken and nothing in the game is touched.
TEST(KvmaintProgram, RunsNoNightItWasNotAskedFor) {
    test::TempGameDir game;
    test::TempGameDir logs;
    game.put_files(test::small_busy_game());
    const auto before = snapshot(game);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // what standard output begins with
        std::string err;
    };
    const std::string usage = " (KVMAINT --help lists the options)\n";
    for (const Case& c : {
             Case{{"--help"}, 0, "Usage: KVMAINT", ""},
             Case{{"-h"}, 0, "Usage: KVMAINT", ""},
             Case{{"-?"}, 0, "Usage: KVMAINT", ""},
             Case{{"/?"}, 0, "Usage: KVMAINT", ""},
             Case{{"--version"}, 0, "Korvane v0.095 Maintenance", ""},
             Case{{"help"}, 2, "", "KVMAINT: unknown argument \"help\"" + usage},
             Case{{"--Help"}, 2, "", "KVMAINT: unknown argument \"--Help\"" + usage},
             Case{{"/N1", "--version"}, 2, "", "KVMAINT: unknown argument \"/N1\"" + usage},
             Case{{"--keep-nights"},
                  2,
                  "",
                  "KVMAINT: --keep-nights needs a whole number of nights, 0 or more" + usage},
             Case{{"--dry-run", "--keep-nights", "x"},
                  2,
                  "",
                  "KVMAINT: --keep-nights needs a whole number of nights, 0 or more, not \"x\"" +
                      usage},
         }) {
        // A usage error takes no lock: it says so even while another program holds the game.
        const std::optional<GameDirLock> held =
            c.status == 2 ? GameDirLock::try_acquire(game.path()) : std::nullopt;
        test::Outcome asked = run_program(KV_KVMAINT_PATH, game.path(), logs.path(), "", c.args);
        EXPECT_EQ(asked.status, c.status) << c.args[0];
        EXPECT_EQ(asked.out.rfind(c.out, 0), 0u) << asked.out;
        if (c.out.empty()) {
            EXPECT_EQ(asked.out, "");
        }
        EXPECT_EQ(asked.out.find('\x1b'), std::string::npos);
        EXPECT_EQ(asked.err, c.err);
        EXPECT_EQ(snapshot(game), before) << c.args[0];
    }
    // The same game with no argument runs its night.
    test::Outcome night = run_program(KV_KVMAINT_PATH, game.path(), logs.path());
    EXPECT_EQ(night.status, 0) << night.err;
    EXPECT_NE(snapshot(game), before);
}

// --dir DIR: the night of the game in DIR, started in another folder (as a scheduler without a
// working directory starts it), and the dry run likewise; a folder that is not there runs no
// night, says so (on standard output too, for the board's log) and ends with 76.
TEST(KvmaintProgram, DirRunsTheNightOfTheGameInThatFolder) {
    test::TempGameDir game, elsewhere, logs;
    game.put_files(test::small_busy_game());
    const auto before = snapshot(game);
    test::Outcome dry = run_program(KV_KVMAINT_PATH, elsewhere.path(), logs.path(), "",
                                    {"--dry-run", "--dir", game.path().string()});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("Maintenance completed"), std::string::npos) << dry.out;
    EXPECT_EQ(snapshot(game), before);
    test::Outcome night = run_program(KV_KVMAINT_PATH, elsewhere.path(), logs.path(), "",
                                      {"--dir=" + game.path().string()});
    EXPECT_EQ(night.status, 0) << night.err;
    EXPECT_NE(night.out.find("Maintenance completed"), std::string::npos);
    EXPECT_NE(snapshot(game), before);
    EXPECT_TRUE(game.has("KVHIST.CSV"));
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));

    const fs::path missing = game.path() / "gone";
    test::Outcome refused = run_program(KV_KVMAINT_PATH, elsewhere.path(), logs.path(), "",
                                        {"--dir", missing.string()});
    EXPECT_EQ(refused.status, 76);
    const std::string line =
        "KVMAINT: the game folder " + missing.string() + " does not exist; no night was run.\n";
    EXPECT_EQ(refused.err, line);
    EXPECT_TRUE(refused.out.starts_with(line)) << refused.out;
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// Every file of the directory with its bytes.
std::map<std::string, std::string> contents(const test::TempGameDir& dir) {
    std::map<std::string, std::string> all;
    for (const auto& [name, state] : snapshot(dir)) all[name] = state.bytes;
    return all;
}

// Started by an event scheduler with standard input, output and error closed, the night
// leaves the same files as a night with them open: no screen or warning lands in a game file.
// The program seeds its lotteries from the time of day, so its files are compared with those
// of a night run here for each second that the program's run may have seen.
TEST(KvmaintProgram, ANightWithTheStandardStreamsClosedLeavesTheSameFiles) {
    test::TempGameDir game;
    {
        Screen screen;
        ScriptedKeyboard keys;
        GameRandom random;
        FixedClock clock({2026, 12, 1}, 9 * 3600);
        ConfigSession session{
            .dir = game.dir(), .screen = screen, .keys = keys, .random = random, .clock = clock};
        start_configuration(session);
        ASSERT_TRUE(save_game(session));
    }
    const auto before = contents(game);

    const std::time_t started = std::time(nullptr);
    EXPECT_EQ(test::run_program_without_streams(KV_KVMAINT_PATH, game.path()), 0);
    const std::time_t ended = std::time(nullptr);
    const auto after = contents(game);
    ASSERT_NE(after, before);

    bool same = false;
    for (std::time_t t = started; t <= ended && !same; ++t) {
        const std::tm local = local_time(t);
        test::TempGameDir open;
        for (const auto& [name, bytes] : before) open.put(name, bytes);
        Screen screen;
        GameRandom random;
        FixedClock clock({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
                         local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
        ASSERT_EQ(run_maintenance(open.dir(), screen, random, clock), 0);
        same = contents(open) == after;
    }
    EXPECT_TRUE(same);
}

// With its output in a log, the report ends with the night's summary line. With --once-a-day a
// second run on the same date writes one line saying so, touches nothing and ends with 0; a run
// without it is a second night.
TEST(KvmaintProgram, OnceADayRunsOneNightADateAndTheLogEndsWithTheSummary) {
    test::TempGameDir game;
    test::TempGameDir logs;
    game.put_files(test::small_busy_game());
    const auto ran_on = [] {
        char text[16];
        const std::tm now = local_now();
        std::strftime(text, sizeof text, "%Y-%m-%d", &now);
        return std::string("Korvane night ") + text + " ";
    };
    std::string date = ran_on();
    const test::Outcome first =
        run_program(KV_KVMAINT_PATH, game.path(), logs.path(), "", {"--once-a-day"});
    ASSERT_EQ(first.status, 0) << first.err;
    // The last line: after the screen's last text, "Korvane night DATE HH:MM: done in ...".
    const std::size_t last = first.out.rfind('\n', first.out.size() - 2) + 1;
    const std::string summary = first.out.substr(last);
    if (!summary.starts_with(date)) date = ran_on();  // the run went past midnight
    EXPECT_TRUE(summary.starts_with(date)) << summary;
    EXPECT_NE(summary.find(": done in "), std::string::npos) << summary;
    EXPECT_TRUE(summary.ends_with("-night\n")) << summary;
    EXPECT_LT(first.out.find("Korvane v0.095 Maintenance completed."), last);

    const auto before = snapshot(game);
    const test::Outcome second =
        run_program(KV_KVMAINT_PATH, game.path(), logs.path(), "", {"--once-a-day"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "");
    EXPECT_TRUE(second.out.starts_with(date)) << second.out;
    EXPECT_NE(second.out.find(": not run (--once-a-day): tonight's night already ran at "),
              std::string::npos)
        << second.out;
    EXPECT_TRUE(second.out.ends_with("; nothing was changed\n")) << second.out;
    EXPECT_EQ(std::count(second.out.begin(), second.out.end(), '\n'), 1);
    EXPECT_EQ(snapshot(game), before);

    // A run cut short since is rolled back first, as at every start, and said so.
    const std::string messages = game.get("19.ASC");
    {
        Journal journal(game.dir(), "night");
        game.dir().append("19.ASC", "DEAD NIGHT'S ENTRY\r\n");
    }
    const test::Outcome after_crash =
        run_program(KV_KVMAINT_PATH, game.path(), logs.path(), "", {"--once-a-day"});
    EXPECT_EQ(after_crash.status, 0);
    EXPECT_EQ(after_crash.err,
              "KVMAINT: An interrupted night was undone: the game is as before it.\n");
    EXPECT_NE(after_crash.out.find(": not run (--once-a-day): "), std::string::npos);
    EXPECT_EQ(game.get("19.ASC"), messages);
    EXPECT_FALSE(game.has(kJournalFile));

    // Without the option, two runs are two nights.
    const test::Outcome third = run_program(KV_KVMAINT_PATH, game.path(), logs.path());
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_NE(third.out.find("Korvane v0.095 Maintenance completed."), std::string::npos);
    EXPECT_NE(snapshot(game), before);
}

// A night that stops ends its log with the summary's other form, after the warning's lines.
TEST(KvmaintProgram, TheLogOfANightThatStoppedEndsWithItsStatusAndWhy) {
    test::TempGameDir game;
    test::TempGameDir logs;
    game.put_files(test::small_busy_game());
    std::filesystem::remove(game.path() / "GAME.DAT");
    const test::Outcome run = run_program(KV_KVMAINT_PATH, game.path(), logs.path());
    EXPECT_EQ(run.status, 53);
    EXPECT_TRUE(run.out.ends_with(
        ": stopped, exit status 53: GAME.DAT not found; the game is as before the night\n"))
        << run.out;
    EXPECT_NE(run.out.rfind("\nKorvane night "), std::string::npos);
}

// "Korvane night YYYY-MM-DD HH:MM: " for the local time now.
std::string summary_start_now() {
    char text[32];
    const std::tm now = local_now();
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &now);
    return std::string("Korvane night ") + text + ": ";
}

// A run that stops before its night begins ends its log with the summary line all the same,
// after what it said there, so that a log scanned for the summary lines holds one for every
// scheduled run; so does a night stopped by the failed recovery of an interrupted one.
TEST(KvmaintProgram, ARunStoppedBeforeItsNightEndsItsLogWithTheSummaryLine) {
    struct Case {
        std::string name;
        int status;
        std::string why;
    };
    for (const Case& c : {
             Case{"busy", 75, "the game is in use by another Korvane program"},
             Case{"missing folder", 76, "the game folder DIR does not exist"},
             Case{"not a folder", 76, "the game folder DIR is not a folder"},
             Case{"failed recovery", 53, "cannot restore ./KVUSER.DAT: ./KVUNDO.1 is missing"},
         }) {
        SCOPED_TRACE(c.name);
        test::TempGameDir game, logs;
        game.put_files(test::small_busy_game());
        std::vector<std::string> args;
        std::string why = c.why;
        if (c.name == "missing folder" || c.name == "not a folder") {
            const fs::path dir = game.path() / "GAME.DAT";
            const fs::path named = c.name == "missing folder" ? game.path() / "gone" : dir;
            args = {"--dir", named.string()};
            why.replace(why.find("DIR"), 3, named.string());
        }
        if (c.name == "failed recovery") {
            {
                Journal journal(game.dir(), "night");
                game.dir().replace("KVUSER.DAT", std::span<const std::uint8_t>());
            }
            fs::remove(game.path() / "KVUNDO.1");  // the interrupted night's copy is gone
            // The paths as the platform writes them (".\\" on Windows).
            why = "cannot restore " + (fs::path(".") / "KVUSER.DAT").string() + ": " +
                  (fs::path(".") / "KVUNDO.1").string() + " is missing";
        }
        const auto before = snapshot(game);
        const std::optional<GameDirLock> held =
            c.name == "busy" ? GameDirLock::try_acquire(game.path()) : std::nullopt;
        const std::string start = summary_start_now();
        const test::Outcome run = run_program(KV_KVMAINT_PATH, game.path(), logs.path(), "", args);
        const std::string end = summary_start_now();  // the run may have crossed a minute
        EXPECT_EQ(run.status, c.status) << run.err;
        const std::string rest = "stopped, exit status " + std::to_string(c.status) + ": " + why +
                                 "; the game is as before the night\n";
        const std::size_t last = run.out.rfind('\n', run.out.size() - 2) + 1;
        const std::string line = run.out.substr(last);
        EXPECT_TRUE(line == start + rest || line == end + rest) << run.out;
        EXPECT_EQ(run.out.find("Korvane night "), last) << run.out;
        EXPECT_EQ(run.err.find("Korvane night "), std::string::npos) << run.err;
        // (A recovery that fails has rolled back what it could before it stopped.)
        if (c.name != "failed recovery") {
            EXPECT_EQ(snapshot(game), before);
        }
    }
}

// A night cut short left its journal: the next KVMAINT rolls that night back first, says so in
// one line on standard error (the board's log), and runs the night.
TEST(KvmaintProgram, UndoesAnInterruptedNightFirstAndSaysSo) {
    test::TempGameDir game;
    test::TempGameDir logs;
    game.put_files(test::small_busy_game());
    const std::string messages = game.get("19.ASC");
    {
        Journal journal(game.dir(), "night");
        game.dir().append("19.ASC", "DEAD NIGHT'S ENTRY\r\n");
    }  // never committed, as when the power goes
    test::Outcome next = run_program(KV_KVMAINT_PATH, game.path(), logs.path());
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.err, "KVMAINT: An interrupted night was undone: the game is as before it.\n");
    EXPECT_NE(next.out.find("An interrupted night was undone"), std::string::npos);
    EXPECT_NE(next.out.find("Maintenance completed"), std::string::npos);
    EXPECT_EQ(game.get("19.ASC").find("DEAD NIGHT'S ENTRY"), std::string::npos);
    EXPECT_EQ(game.get("19.ASC").substr(0, messages.size()), messages);
    EXPECT_FALSE(game.has(kJournalFile));
}

}  // namespace
}  // namespace kv
