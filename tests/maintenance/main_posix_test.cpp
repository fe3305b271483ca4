// KVMAINT as a program on a terminal of its own (a pseudo-terminal of 80 x 25), as a sysop runs
// it by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "gamedata/dir_lock.h"
#include "maintenance/busy_game.h"
#include "support/program.h"

namespace kv {
namespace {

// What was written after the last position of the cursor on `row`, column 1, with the line
// ends taken out (a line broken at the 80th column reads as one).
std::string after_move_to_row(const std::string& shown, int row) {
    const std::string move = "\x1b[" + std::to_string(row) + ";1H";
    const std::size_t at = shown.rfind(move);
    if (at == std::string::npos) return "";
    std::string text;
    for (char c : shown.substr(at + move.size())) {
        if (c != '\r' && c != '\n') text += c;
    }
    return text;
}

// A night stopped by a missing file names the file on the terminal too: under the screen,
// once it has ended, below the banner's frame (rows 20 to 22), whether standard error is the
// same terminal or goes elsewhere (where the lines go as well).
TEST(KvmaintOnATerminal, AFailedNightNamesItsFileUnderTheScreen) {
    for (bool err_apart : {false, true}) {
        SCOPED_TRACE(err_apart ? "standard error apart" : "standard error on the terminal");
        test::TempGameDir game;
        game.put_files(test::small_busy_game());
        std::filesystem::remove(game.path() / "KVUSER.DAT");
        const test::Outcome run =
            test::run_on_terminal(KV_KVMAINT_PATH, game.path(), 80, 25, err_apart);
        EXPECT_EQ(run.status, 53);
        const std::string below = after_move_to_row(run.out, 23);
        const std::string lines =
            "KVMAINT: WARNING: Error number  53 ! - If you are unable to correct this error, "
            "call the Korvane support board at (555) 014-3170 (KVUSER.DAT not found)"
            "KVMAINT: The night was undone; no game file was changed.";
        EXPECT_EQ(below.substr(0, lines.size()), lines) << run.out;
        // Then only the terminal handed back: colours, the cursor at the bottom, shown.
        EXPECT_EQ(below.substr(lines.size()), "\x1b[0m\x1b[25;1H\x1b[?25h");
        EXPECT_EQ(run.err, err_apart ? "KVMAINT: WARNING: Error number  53 ! - If you are "
                                       "unable to correct this error, call the Korvane support "
                                       "board at (555) 014-3170 (KVUSER.DAT not found)\n"
                                       "KVMAINT: The night was undone; no game file was changed.\n"
                                     : "");
    }
}

// On a terminal a run that stops before its night says why and writes no summary line: that
// line is for a log.
TEST(KvmaintOnATerminal, ARunStoppedBeforeItsNightWritesNoSummaryLine) {
    test::TempGameDir game;
    game.put_files(test::small_busy_game());
    const std::optional<GameDirLock> held = GameDirLock::try_acquire(game.path());
    ASSERT_TRUE(held);
    const test::Outcome run = test::run_on_terminal(KV_KVMAINT_PATH, game.path(), 80, 25, true);
    EXPECT_EQ(run.status, 75);
    EXPECT_NE(run.err.find("is in use by another Korvane program"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Korvane night"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("Korvane night"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kv
