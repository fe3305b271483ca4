// A Windows night stopped dead: the test program starts itself again as a child process
// (CreateProcessW) that runs the night and is ended by TerminateProcess just before one of its
// file operations, with no clean-up at all, for points spread over the whole night (every one
// of the journal's opening and those around its commit point among them). A fresh process then
// runs the night again, or only the recovery every program makes at its start when the kill
// came after the commit point, and the directory must hold, file for file and byte for byte,
// what one uninterrupted night leaves. This is what the journal's hard links, its renames with
// write-through and its deletions and truncations through handles must give on Windows.
//
// The child learns what to do from the variable KV_CRASH_CHILD, which only this test program
// reads. With KV_CRASH_EVERY_POINT=1 the night is killed before every one of its operations
// in turn (bench/crash-windows.sh); without it, at a fixed spread of them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "gamedata/game_dir.h"
#include "gamedata/journal.h"
#include "gamedata/open_game.h"
#include "maintenance/busy_game.h"
#include "maintenance/night_crash.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

constexpr const char* kChildVariable = "KV_CRASH_CHILD";
// The exit status that the file layer's crash gives a process it ends.
constexpr int kTerminated = 137;
// Points of the fixed spread, besides the journal's opening and its commit point (64 points in
// all on the busy night).
constexpr long kSpread = 40;
constexpr std::size_t kLeastPoints = 60;

// This test program started again in the game directory `game`, as the child process that
// makes `what` (see ChildRun below); its output goes to files in `logs`.
test::Outcome in_child(const test::TempGameDir& game, const test::TempGameDir& logs,
                       const std::string& what) {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return {};
    ::SetEnvironmentVariableA(kChildVariable, what.c_str());
    test::Outcome outcome;
    // Wine now and then fails to start a process (error 1359, before any of its code runs, so
    // the game directory is untouched): it is started again, three times at the most.
    for (int attempt = 0; attempt < 3; ++attempt) {
        outcome =
            test::run_program(std::filesystem::path(self).string(), game.path(), logs.path(), "",
                              {"--gtest_filter=NightCrashWindows.DISABLED_ChildRun",
                               "--gtest_also_run_disabled_tests"});
        if (outcome.status != -1 || !outcome.err.starts_with("not started")) break;
    }
    ::SetEnvironmentVariableA(kChildVariable, nullptr);
    return outcome;
}

bool every_point() {
    const char* every = std::getenv("KV_CRASH_EVERY_POINT");
    return every != nullptr && std::string(every) == "1";
}

TEST(NightCrashWindows, ANightTerminatedAtAnyPointAndRunAgainEqualsOneUninterruptedNight) {
    const test::Files before = test::small_busy_game();
    const test::CleanRun clean = test::clean_run(before, test::stopped_clock_night);
    ASSERT_GT(clean.operations, 600);  // entries go out in blocks: some hundreds of operations
    ASSERT_GT(clean.commit, clean.operations / 2);
    ASSERT_NE(clean.after, before);

    std::set<long> at = test::crash_points(clean, kSpread);
    if (every_point()) at = test::spread(clean.operations, clean.operations);
    ASSERT_GE(at.size(), kLeastPoints);
    const test::TempGameDir logs(test::memory_temp_root());
    for (long n : at) {
        SCOPED_TRACE("terminated before operation " + std::to_string(n) + " of " +
                     std::to_string(clean.operations) + " (commit " + std::to_string(clean.commit) +
                     ")");
        const test::TempGameDir t(test::memory_temp_root());
        t.put_files(before);
        const test::Outcome crashed = in_child(t, logs, "night " + std::to_string(n));
        ASSERT_EQ(crashed.status, kTerminated) << crashed.out << crashed.err;
        const bool done = n > clean.commit;
        const test::Outcome again = in_child(t, logs, done ? "recover" : "night 0");
        ASSERT_EQ(again.status, 0) << again.out << again.err;
        test::expect_clean_files(t.all_files(), clean);
        if (HasFailure()) break;  // one point's report is enough to go on
    }
}

// Not a test of its own: the child process's side of the test above, which starts this program
// again with KV_CRASH_CHILD set. "night N": the night in the current directory, as KVMAINT runs
// it, ended just before its file operation N (run whole when N is 0); "recover": the recovery
// every program makes at its start, which must find a night already done.
TEST(NightCrashWindows, DISABLED_ChildRun) {
    const char* what = std::getenv(kChildVariable);
    ASSERT_NE(what, nullptr) << "started only by the crash test";
    long n = 0;
    if (std::sscanf(what, "night %ld", &n) == 1) {
        FaultPlan plan{.crash_at = n};
        GameDir game(".", &plan);
        EXPECT_EQ(test::stopped_clock_night(game), 0);
    } else {
        ASSERT_STREQ(what, "recover");
        GameDir game(".");
        EXPECT_EQ(recover_interrupted_run(game).outcome, Recovery::Outcome::kNothing);
    }
}

}  // namespace
}  // namespace kv
