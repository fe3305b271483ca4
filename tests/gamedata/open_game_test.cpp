#include "gamedata/open_game.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/temp_dir.h"

namespace kv {
namespace {

using Files = std::map<std::string, std::string>;

// A run interrupted after its first append, as a crash leaves it.
void interrupted_run(const test::TempGameDir& t) {
    Journal journal(t.dir(), "night");
    t.dir().append("19.ASC", "night entry\r\n");
}

// The lock and the recovery come together: a game another program holds is not rolled back
// under its feet, and the program that gets the game has it rolled back before anything else.
TEST(OpenGame, TheRecoveryRunsOnlyUnderTheLock) {
    test::TempGameDir t;
    t.put("19.ASC", "old entry\r\n");
    interrupted_run(t);
    const Files left = t.files();
    {
        auto other = GameDirLock::try_acquire(t.path());
        ASSERT_TRUE(other && other->held());
        for (auto mode : {GameDirLock::Mode::kExclusive, GameDirLock::Mode::kShared}) {
            EXPECT_FALSE(lock_and_recover_interrupted_run(t.dir(), mode));
            EXPECT_EQ(t.files(), left);  // the journal and the night's entry untouched
        }
    }
    for (auto mode : {GameDirLock::Mode::kShared, GameDirLock::Mode::kExclusive}) {
        std::optional<OpenGame> game = lock_and_recover_interrupted_run(t.dir(), mode);
        ASSERT_TRUE(game);
        EXPECT_FALSE(game->failed);
        EXPECT_EQ(game->recovery.outcome, mode == GameDirLock::Mode::kShared
                                              ? Recovery::Outcome::kUndone
                                              : Recovery::Outcome::kNothing);
        EXPECT_EQ(t.files(), (Files{{"19.ASC", "old entry\r\n"}}));
        // Held while the game is open: a writer cannot have it.
        EXPECT_FALSE(GameDirLock::try_acquire(t.path()));
    }
}

// A recovery that fails keeps the lock and gives its error to the program.
TEST(OpenGame, AFailedRecoveryKeepsTheLockAndTheJournal) {
    test::TempGameDir t;
    t.put("KVUSER.DAT", "records");
    {
        Journal journal(t.dir(), "night");
        t.dir().replace("KVUSER.DAT", std::span<const std::uint8_t>());
    }
    std::filesystem::remove(t.path() / "KVUNDO.1");  // the old player file is gone
    std::optional<OpenGame> game = lock_and_recover_interrupted_run(t.dir());
    ASSERT_TRUE(game);
    ASSERT_TRUE(game->failed);
    EXPECT_EQ(game->failed->code(), err::kFileNotFound);
    EXPECT_TRUE(t.has(kJournalFile));
    EXPECT_FALSE(GameDirLock::try_acquire(t.path()));
}

}  // namespace
}  // namespace kv
