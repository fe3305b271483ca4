#include "gamedata/dir_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace kv {
namespace {

// Whether another process can take the lock on `dir` right now.
bool other_process_can_lock(const std::filesystem::path& dir) {
    pid_t pid = ::fork();
    if (pid == 0) _exit(GameDirLock::try_acquire(dir) ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(GameDirLock, OneHolderAtATimeAcrossProcesses) {
    test::TempGameDir t;
    {
        auto held = GameDirLock::try_acquire(t.path());
        ASSERT_TRUE(held);
        EXPECT_TRUE(held->held());
        EXPECT_FALSE(other_process_can_lock(t.path()));
        EXPECT_FALSE(GameDirLock::try_acquire(t.path()));  // nor a second run in this process
    }
    EXPECT_TRUE(other_process_can_lock(t.path()));
    // The lock leaves nothing in the game directory.
    EXPECT_TRUE(std::filesystem::is_empty(t.path()));
}

// Where the directory cannot be locked at all, nobody holds it: the program goes on unlocked
// and is not told that the game is in use.
TEST(GameDirLock, ADirectoryThatCannotBeLockedIsNotReportedInUse) {
    auto missing = GameDirLock::try_acquire("/nonexistent/korvane/game");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->held());

    // A game directory the program may enter but not list: its files open by their names.
    test::TempGameDir t;
    int result = test::as_ordinary_user(t, [&] {
        std::filesystem::permissions(
            t.path(), std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec);
        auto lock = GameDirLock::try_acquire(t.path());
        return lock ? (lock->held() ? 2 : 1) : 0;
    });
    std::filesystem::permissions(t.path(), std::filesystem::perms::all);
    EXPECT_EQ(result, 1);
}

}  // namespace
}  // namespace kv
