// KVCONFIG as a program: keys scripted on its standard input, and a game another Korvane
// program has open.
#include <gtest/gtest.h>

#include <filesystem>

#include "gamedata/dir_lock.h"
#include "support/program.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

TEST(KvconfigProgram, ScriptedKeysSaveAGameAndPrintTheScreen) {
    test::TempGameDir game;
    test::TempGameDir logs;
    test::Outcome saved = test::run_program(KV_KVCONFIG_PATH, game.path(), logs.path(), "8\rY");
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_NE(saved.out.find("Configuration Complete!"), std::string::npos) << saved.out;
    EXPECT_EQ(saved.out.find('\x1b'), std::string::npos);  // no terminal, no escape sequences
    EXPECT_EQ(game.get("KVUSER.DAT").size(), 20u * 362u);
    EXPECT_EQ(game.get("GALLOT.DAT").size(), 2002u);
}

TEST(KvconfigProgram, InputThatEndsBeforeTheAnswerSavesNothing) {
    test::TempGameDir game;
    test::TempGameDir logs;
    test::Outcome ended = test::run_program(KV_KVCONFIG_PATH, game.path(), logs.path(), "8\r");
    EXPECT_NE(ended.status, 0);
    EXPECT_FALSE(game.has("GALLOT.DAT"));
    EXPECT_EQ(game.get("GAME.DAT"), "");  // created empty at start-up, never written
}

TEST(KvconfigProgram, RefusesAGameInUseAndTouchesNoFile) {
    test::TempGameDir game;
    test::TempGameDir logs;
    game.put("GAME.CFG", "MYSCORES\r\nDORINFO1.DEF\r\n");
    const auto before = test::snapshot(game);
    {
        auto held = GameDirLock::try_acquire(game.path());
        ASSERT_TRUE(held);
        test::Outcome second =
            test::run_program(KV_KVCONFIG_PATH, game.path(), logs.path(), "8\rY");
        EXPECT_NE(second.status, 0);
        EXPECT_NE(second.err.find("in use by another Korvane program"), std::string::npos)
            << second.err;
        EXPECT_EQ(test::snapshot(game), before);
    }
    test::Outcome alone = test::run_program(KV_KVCONFIG_PATH, game.path(), logs.path(), "8\rY");
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(game.get("GAME.CFG"), "MYSCORES\r\nDORINFO1.DEF\r\n");
    EXPECT_TRUE(game.has("MYSCORES.ASC"));
}

}  // namespace
}  // namespace kv
