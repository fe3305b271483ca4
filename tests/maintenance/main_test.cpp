// KVMAINT as a program: a second run on a game that another Korvane program has open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gamedata/dir_lock.h"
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

}  // namespace
}  // namespace kv
