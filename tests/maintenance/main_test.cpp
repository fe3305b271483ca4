// KVMAINT as a program: a second run on a game that another Korvane program has open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/dir_lock.h"
#include "gamedata/journal.h"
#include "maintenance/busy_game.h"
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
        // and no screen was drawn.
        EXPECT_EQ(second.out, second.err);
        EXPECT_EQ(snapshot(game), before);
    }
    // Once the lock is free the program does run: this game lacks its record files, so it
    // stops at the first of them with error 53 and its warning.
    test::Outcome alone = run_program(KV_KVMAINT_PATH, game.path(), logs.path());
    EXPECT_EQ(alone.status, 53);
    EXPECT_NE(alone.err.find("WARNING: Error number  53"), std::string::npos) << alone.err;
}

// A sysop who asks for help or the version gets it and no night: nothing in the game is
// touched. Any other argument (a board may pass its own) is ignored and the night runs.
TEST(KvmaintProgram, HelpAndVersionRunNoNightOtherArgumentsAreIgnored) {
    test::TempGameDir game;
    test::TempGameDir logs;
    game.put("GAME.CFG", test::crlf({"SCFILE", "DORINFO1.DEF"}));
    game.put("TNEWS.ASC", "today\r\n");
    const auto before = snapshot(game);
    struct Case {
        std::vector<std::string> args;
        std::string shown;
    };
    for (const Case& c : {Case{{"--help"}, "Usage: KVMAINT"},
                          Case{{"/N1", "--version"}, "Korvane v0.095 Maintenance"}}) {
        test::Outcome asked = run_program(KV_KVMAINT_PATH, game.path(), logs.path(), "", c.args);
        EXPECT_EQ(asked.status, 0) << c.args.back();
        EXPECT_EQ(asked.out.find(c.shown), 0u) << asked.out;
        EXPECT_EQ(asked.out.find('\x1b'), std::string::npos);
        EXPECT_EQ(asked.err, "");
        EXPECT_EQ(snapshot(game), before) << c.args.back();
    }
    // This game lacks its record files: the night that runs stops at the first of them.
    test::Outcome night =
        run_program(KV_KVMAINT_PATH, game.path(), logs.path(), "", {"/N1", "-d", "help"});
    EXPECT_EQ(night.status, 53);
    EXPECT_NE(night.out.find("Opening data files"), std::string::npos) << night.out;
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
