// What the crash tests share: night_crash_test.cpp kills runs in child processes made by fork
// (POSIX), night_crash_windows_test.cpp in child processes that are the test program started
// again (Windows). Here: the night with its clock stopped, one uninterrupted run with its
// number of file operations and its commit point, the points to kill a run at, and the check
// that a restart leaves what the uninterrupted run left.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/journal.h"
#include "gamedata/random.h"
#include "maintenance/driver.h"
#include "support/temp_dir.h"

namespace kv::test {

using Files = std::map<std::string, std::string>;

// The night of every crash test, with the clock stopped, so that each run writes the same bytes.
inline int stopped_clock_night(GameDir& dir) {
    Screen screen;
    GameRandom random;
    FixedClock clock({2024, 3, 10}, 3 * 3600 + 17);
    std::string warning;
    return run_maintenance(dir, screen, random, clock, warning);
}

// Counts the operations of a run and notes the one that removes the journal.
class CommitPoint final : public FileOpObserver {
  public:
    explicit CommitPoint(const FaultPlan& plan) : plan_(plan) {}
    void opened(int, const std::filesystem::path&, int) override {}
    void read(int, std::size_t, std::size_t) override {}
    void wrote(int, std::string_view) override {}
    void synced(int) override {}
    void closed(int) override {}
    void renamed(const std::filesystem::path&, const std::filesystem::path&) override {}
    void removed(const std::filesystem::path& path) override {
        if (path.filename() == kJournalFile) at = plan_.operations;
    }
    long at = 0;

  private:
    const FaultPlan& plan_;
};

// The files an uninterrupted run leaves, its number of file operations and the one that is its
// commit point.
struct CleanRun {
    Files after;
    long operations = 0;
    long commit = 0;
};

// `run` once, uninterrupted, on a fresh copy of `before`.
inline CleanRun clean_run(const Files& before, const std::function<int(GameDir&)>& run) {
    TempGameDir t(memory_temp_root());
    t.put_files(before);
    FaultPlan plan{.crash_at = LONG_MAX};
    CommitPoint commit(plan);
    plan.observer = &commit;
    GameDir game(t.path(), &plan);
    EXPECT_EQ(run(game), 0);
    return {t.files(), plan.operations, commit.at};
}

// `count` points spread evenly over operations 1..`total`.
inline std::set<long> spread(long total, long count) {
    std::set<long> at;
    for (long i = 0; i < count; ++i) at.insert(1 + i * (total - 1) / (count - 1));
    return at;
}

// At least `count` points spread over the run, with every one of the first operations (the
// journal being opened) and those around the commit point.
inline std::set<long> crash_points(const CleanRun& clean, long count) {
    std::set<long> at = spread(clean.operations, count);
    for (long n = 1; n <= 12; ++n) at.insert(n);
    for (long n = clean.commit - 6; n <= clean.commit + 6; ++n) at.insert(n);
    std::erase_if(at, [&](long n) { return n < 1 || n > clean.operations; });
    return at;
}

// What a restart left is, file for file, what the uninterrupted run left; each file that is
// left over, differs or is missing is named.
inline void expect_clean_files(const Files& left, const CleanRun& clean) {
    if (left == clean.after) return;
    for (const auto& [name, bytes] : left) {
        auto it = clean.after.find(name);
        EXPECT_TRUE(it != clean.after.end() && it->second == bytes)
            << name << (it == clean.after.end() ? " is left over" : " differs");
    }
    for (const auto& [name, bytes] : clean.after) EXPECT_TRUE(left.count(name)) << name;
}

}  // namespace kv::test
