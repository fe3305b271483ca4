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
        EXPECT_FALSE(other_process_can_lock(t.path()));
        EXPECT_FALSE(GameDirLock::try_acquire(t.path()));  // nor a second run in this process
    }
    EXPECT_TRUE(other_process_can_lock(t.path()));
    // The lock leaves nothing in the game directory.
    EXPECT_TRUE(std::filesystem::is_empty(t.path()));
}

TEST(GameDirLock, AMissingDirectoryIsNotLocked) {
    EXPECT_FALSE(GameDirLock::try_acquire("/nonexistent/korvane/game"));
}

}  // namespace
}  // namespace kv
