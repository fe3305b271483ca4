// KVDATA restore with each of its file operations failing in turn: the game is as before the
// restore, with no snapshot of its own, or (a failure past its commit point) restored.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "datatool/restore_test.h"
#include "gamedata/journal.h"
#include "gamedata/open_game.h"

namespace kv {
namespace {

TEST(RestoreFaults, EveryFailingOperationLeavesTheGameAsBeforeOrRestored) {
    const test::Files before = test::played_game_with_snapshot();
    const test::CleanRun clean = test::clean_run(before, test::restore_yes);
    const test::Files& after = clean.after;
    ASSERT_NE(after, before);
    ASSERT_TRUE(after.count("KVBACKUP/20240310-150000+0000-restore/KVHIST.OLD"));
    ASSERT_FALSE(after.count("KVHIST.OLD"));  // made since the snapshot: removed
    ASSERT_GT(clean.operations, 100);

    long failed_runs = 0;
    // Every operation of the snapshot's making and around the commit point, a spread of the rest.
    std::set<long> points = test::crash_points(clean, 120);
    for (long n = 1; n <= 220 && n < clean.operations; ++n) points.insert(n);
    for (long n : points) {
        SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(clean.operations));
        test::TempGameDir t(test::memory_temp_root());
        t.put_files(before);
        FaultPlan plan{.fail_at = n, .errnum = n % 2 ? EIO : ENOSPC};
        GameDir game(t.path(), &plan);
        const int status = test::restore_yes(game);
        // What the run could not finish or clean up is the next start's.
        recover_interrupted_run(t.dir());
        if (status == 0) {
            EXPECT_EQ(t.all_files(), after);
        } else {
            ++failed_runs;
            EXPECT_EQ(status, 3);
            EXPECT_EQ(t.all_files(), before);
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(failed_runs, static_cast<long>(points.size()) / 2);
}

}  // namespace
}  // namespace kv
