// KVCONFIG as a program: keys scripted on its standard input, and a game another Korvane
// program has open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "configuration/driver.h"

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

// --dir DIR: the save writes the game in DIR, started elsewhere, as a scheduler or a script
// may start it; a folder that is not there is said with status 7, and nothing is made.
TEST(KvconfigProgram, DirSavesTheGameInThatFolder) {
    test::TempGameDir game, elsewhere, logs;
    test::Outcome saved = test::run_program(KV_KVCONFIG_PATH, elsewhere.path(), logs.path(), "8\rY",
                                            {"--dir", game.path().string()});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(game.get("KVUSER.DAT").size(), 20u * 362u);
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    // Written as one word too, as KVMAINT and KVDATA take it.
    test::TempGameDir joined;
    test::Outcome saved_joined = test::run_program(KV_KVCONFIG_PATH, elsewhere.path(), logs.path(),
                                                   "8\rY", {"--dir=" + joined.path().string()});
    EXPECT_EQ(saved_joined.status, 0) << saved_joined.err;
    EXPECT_EQ(joined.get("KVUSER.DAT").size(), 20u * 362u);
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    const fs::path missing = game.path() / "gone";
    test::Outcome refused = test::run_program(KV_KVCONFIG_PATH, elsewhere.path(), logs.path(),
                                              "8\rY", {"--dir", missing.string()});
    EXPECT_EQ(refused.status, 7);
    EXPECT_EQ(refused.err, "KVCONFIG: the game folder " + missing.string() +
                               " does not exist; nothing was changed.\n");
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    // A game in use is named by the folder given.
    auto held = GameDirLock::try_acquire(game.path());
    ASSERT_TRUE(held);
    test::Outcome in_use = test::run_program(KV_KVCONFIG_PATH, elsewhere.path(), logs.path(),
                                             "8\rY", {"--dir", game.path().string()});
    EXPECT_EQ(in_use.status, 5);
    EXPECT_EQ(in_use.err, "KVCONFIG: the game in " + game.path().string() +
                              " is in use by another Korvane program (KVMAINT or KVCONFIG). "
                              "Nothing was changed.\n");
}

TEST(KvconfigProgram, InputThatEndsBeforeTheAnswerSavesNothing) {
    test::TempGameDir game;
    test::TempGameDir logs;
    test::Outcome ended = test::run_program(KV_KVCONFIG_PATH, game.path(), logs.path(), "8\r");
    EXPECT_NE(ended.status, 0);
    EXPECT_FALSE(game.has("GALLOT.DAT"));
    EXPECT_EQ(game.get("GAME.DAT"), "");  // created empty at start-up, never written
}

// Keys from a pipe are the bytes a terminal sends: cursor keys (CSI and SS3) edit the name and
// move in the menu, a function key is ignored, an Escape ends an edit with the name unchanged.
TEST(KvconfigProgram, PipedCursorKeysEditTheTextAndMoveInTheMenu) {
    test::TempGameDir game;
    test::TempGameDir logs;
    test::Outcome saved = test::run_program(
        KV_KVCONFIG_PATH, game.path(), logs.path(),
        "\rZe\x1bOPta\x1b[D\x1b[3~\x1bOHA\r"  // the sysop: "Zeta", Left, Delete, Home, "A"
        "\x1b[B\rFar Rim\x1bx"                // the board: "Far Rim" and Escape
        "\x1bOA\x1b[A\rY");                   // up to item 1, up to "Exit", save
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(game.get("GAME.DAT").substr(2, 50),
              "AZet" + std::string(21, ' ') + "Korvane BBS" + std::string(14, ' '));
}

// Ctrl-C among piped keys (its byte 3) ends the run as on a terminal.
TEST(KvconfigProgram, PipedCtrlCEndsWith130AndSavesNothing) {
    test::TempGameDir game;
    test::TempGameDir logs;
    test::Outcome ended = test::run_program(KV_KVCONFIG_PATH, game.path(), logs.path(), "8\r\x03Y");
    EXPECT_EQ(ended.status, 130) << ended.err;
    EXPECT_FALSE(game.has("GALLOT.DAT"));
    EXPECT_EQ(game.get("GAME.DAT"), "");
}

// Help as KVMAINT takes it (a Windows sysop types /?), the version, and a word the program
// does not take named on standard error with status 2; none of them opens the game, so a folder
// without one stays empty.
TEST(KvconfigProgram, AnswersHelpAndNamesAWrongArgument) {
    test::TempGameDir game;
    test::TempGameDir logs;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // what standard output begins with
        std::string err;
    };
    const std::string usage = " (KVCONFIG --help lists the options)\n";
    for (const Case& c : {
             Case{{"--help"}, 0, "Usage: KVCONFIG [--dir DIR]\n", ""},
             Case{{"-h"}, 0, "Usage: KVCONFIG [--dir DIR]\n", ""},
             Case{{"-?"}, 0, "Usage: KVCONFIG [--dir DIR]\n", ""},
             Case{{"/?"}, 0, "Usage: KVCONFIG [--dir DIR]\n", ""},
             Case{{"--version"}, 0, "Korvane v0.095 Configuration (KVCONFIG)\n", ""},
             Case{{"--verison"}, 2, "", "KVCONFIG: unknown argument \"--verison\"" + usage},
             Case{{"help"}, 2, "", "KVCONFIG: unknown argument \"help\"" + usage},
             Case{{"--dir"}, 2, "", "KVCONFIG: --dir needs a folder" + usage},
         }) {
        test::Outcome asked =
            test::run_program(KV_KVCONFIG_PATH, game.path(), logs.path(), "8\rY", c.args);
        EXPECT_EQ(asked.status, c.status) << c.args[0];
        EXPECT_EQ(asked.out.rfind(c.out, 0), 0u) << asked.out;
        EXPECT_EQ(asked.err, c.err);
        EXPECT_TRUE(fs::is_empty(game.path())) << c.args[0];
    }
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

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The message for a terminal too small is broken at blanks, never inside a word, and no line
// is wider than the terminal.
TEST(SmallTerminalMessage, WrapsAtBlanksToTheTerminalsWidth) {
    EXPECT_EQ(small_terminal_message(60, 24),
              "KVCONFIG needs a terminal of at least 80 columns and 25\n"
              "rows; this one has 60 columns and 24 rows.\n"
              "Enlarge the window and start KVCONFIG again. Nothing was\n"
              "changed.\n");
    EXPECT_EQ(small_terminal_message(100, 20),
              "KVCONFIG needs a terminal of at least 80 columns and 25 rows; this one has 100 "
              "columns and 20 rows.\n"
              "Enlarge the window and start KVCONFIG again. Nothing was changed.\n");
    const std::vector<std::string> words = words_of(small_terminal_message(200, 1));
    for (int width = 8; width <= 80; ++width) {
        const std::string text = small_terminal_message(width, 1);
        SCOPED_TRACE(text);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), static_cast<std::size_t>(width));
            EXPECT_FALSE(line.empty());
        }
        EXPECT_EQ(text.back(), '\n');
        std::vector<std::string> expected = words;
        std::replace(expected.begin(), expected.end(), std::string("200"), std::to_string(width));
        EXPECT_EQ(words_of(text), expected);
    }
}

}  // namespace
}  // namespace kv
