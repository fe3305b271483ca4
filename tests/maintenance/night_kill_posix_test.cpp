// The night as a program of its own, killed by a timer (SIGKILL at a moment, not before a file
// operation as the crash tests do): the kill may land inside a write, which the kernel then
// ends early at a page boundary, leaving a file that ends inside the night's last block. The
// night is the built program with its clock stopped (fixed_clock_run night, the night as
// KVMAINT runs it), so that the night that ran to its end writes the same bytes every time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/stress_game.h"
#include "gamedata/journal.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;
using Clock = std::chrono::steady_clock;

// The night run on `dir` as a child process, killed `after` its start unless it has ended by
// then; how long it ran when it was not killed.
struct NightRun {
    bool killed = false;
    int status = -1;
    Clock::duration took{};
};

NightRun night_killed_after(const fs::path& dir, Clock::duration after) {
    std::fflush(nullptr);
    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) _exit(127);
        ::execl(KV_FIXED_CLOCK_RUN_PATH, "fixed_clock_run", "night", dir.c_str(),
                static_cast<char*>(nullptr));
        _exit(127);
    }
    NightRun run;
    if (pid < 0) return run;
    int ws = 0;
    if (after != Clock::duration::max()) {
        std::this_thread::sleep_until(start + after);
        ::kill(pid, SIGKILL);  // an ended child is a zombie until waited for: never another's
    }
    if (::waitpid(pid, &ws, 0) != pid) return run;
    run.took = Clock::now() - start;
    run.killed = WIFSIGNALED(ws) && WTERMSIG(ws) == SIGKILL;
    run.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return run;
}

// The names of the files that differ between `a` and `b`.
std::string differing(const Files& a, const Files& b) {
    std::string names;
    for (const auto& [name, bytes] : a) {
        auto it = b.find(name);
        if (it == b.end() || it->second != bytes) names += " " + name;
    }
    for (const auto& [name, bytes] : b) {
        if (!a.count(name)) names += " " + name;
    }
    return names;
}

// A stress game whose tap targets' message files hold a megabyte each, so that the taps copy
// them in writes of many pages; killed at moments spread over the night's length, then
// started again: the game is byte for byte as before the night or as after it, and the start
// never takes the night's own bytes for play.
TEST(NightKilledByATimer, EndsAsBeforeOrAfterTheNightAndNeverClaimsPlay) {
    test::TempGameDir source(test::memory_temp_root());
    bench::make_stress_game(source.dir(), {.queue = 400,
                                           .taps = 16,
                                           .pick8 = 200,
                                           .jackpot = 100,
                                           .lotto_per_player = 2,
                                           .tap_bytes = 1L << 20});
    const Files before = source.all_files();
    ASSERT_GE(before.at("19.ASC").size(), 1u << 20);

    // The night's length, the middle of three uninterrupted nights, which all leave the same.
    std::vector<Clock::duration> lengths;
    Files after;
    for (int i = 0; i < 3; ++i) {
        test::TempGameDir clean(test::memory_temp_root());
        clean.put_files(before);
        const NightRun run = night_killed_after(clean.path(), Clock::duration::max());
        ASSERT_EQ(run.status, 0);
        lengths.push_back(run.took);
        if (i == 0) after = clean.all_files();
        ASSERT_EQ(clean.all_files(), after) << differing(clean.all_files(), after);
    }
    std::sort(lengths.begin(), lengths.end());
    const Clock::duration length = lengths[1];
    ASSERT_NE(after, before);

    const int kills = 48;
    int interrupted = 0;
    for (int i = 0; i < kills; ++i) {
        const Clock::duration at = length * (2 * i + 1) / (2 * kills);
        SCOPED_TRACE(
            "killed after " +
            std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(at).count()) +
            " us of " +
            std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(length).count()));
        test::TempGameDir t(test::memory_temp_root());
        t.put_files(before);
        night_killed_after(t.path(), at);
        if (t.has(kJournalFile)) ++interrupted;

        test::TempGameDir logs;
        const test::Outcome start =
            test::run_program(KV_FIXED_CLOCK_RUN_PATH, t.path(), logs.path(), "",
                              {"night", t.path().string(), "--recover"});
        EXPECT_EQ(start.status, 0) << start.err;
        EXPECT_EQ(start.err.find("WARNING"), std::string::npos) << start.err;
        const Files left = t.all_files();
        EXPECT_TRUE(left == before || left == after)
            << "differs from the game before the night in" << differing(left, before)
            << "; from the game after it in" << differing(left, after);
        if (HasFailure()) break;
    }
    // Most moments fall inside the night (the rest before its start or after its end).
    EXPECT_GE(interrupted, kills / 5);
}

}  // namespace
}  // namespace kv
