// KVDATA restore killed (SIGKILL) before one of its file operations, for points spread over
// the whole run and every one around its commit point; the next start's recovery then leaves
// the game as before the restore or as restored, and lists no half snapshot.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "datatool/restore_test.h"
#include "gamedata/journal.h"
#include "gamedata/open_game.h"

namespace kv {
namespace {

TEST(RestoreCrash, ARestoreKilledAnywhereIsBeforeOrAfterOnceRecovered) {
    const test::Files before = test::played_game_with_snapshot();
    const test::CleanRun clean = test::clean_run(before, test::restore_yes);
    ASSERT_NE(clean.after, before);
    const std::set<long> points = test::crash_points(clean, 80);
    long were_after = 0;
    for (long n : points) {
        SCOPED_TRACE("killed before operation " + std::to_string(n) + " of " +
                     std::to_string(clean.operations));
        test::TempGameDir t(test::memory_temp_root());
        t.put_files(before);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            FaultPlan plan{.crash_at = n};
            GameDir game(t.path(), &plan);
            std::_Exit(test::restore_yes(game) & 0xFF);
        }
        int ws = 0;
        ASSERT_EQ(::waitpid(pid, &ws, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == SIGKILL);
        recover_interrupted_run(t.dir());
        const test::Files left = t.all_files();
        if (n > clean.commit) {
            EXPECT_EQ(left, clean.after);
            ++were_after;
        } else {
            EXPECT_EQ(left, before);
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(were_after, 3);
}

}  // namespace
}  // namespace kv
