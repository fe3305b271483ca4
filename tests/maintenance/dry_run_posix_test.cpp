// KVMAINT --dry-run on POSIX systems: the private copy is its owner's alone and holds only the
// game's own regular files; what a killed dry run left is removed by the next; the temporary
// folder the environment names must be one; and a night that the game's permissions stop is
// foretold as stopping.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "console/screen.h"
#include "console/terminal.h"
#include "gamedata/clock.h"
#include "gamedata/dir_lock.h"
#include "gamedata/random.h"
#include "maintenance/busy_game.h"
#include "maintenance/driver.h"
#include "maintenance/dry_run.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

// The game's generator, which calls `first` at its first draw: the copy's night is then under
// way, its private folder there to be looked at.
class Watching final : public Random {
  public:
    std::function<void()> first;
    double next() override {
        if (first) std::exchange(first, nullptr)();
        return inner_.next();
    }
    void seed(std::uint32_t seed) override { inner_.seed(seed); }

  private:
    GameRandom inner_;
};

int dry_run(const GameDir& game, const fs::path& temp, Random& random, std::string& warning,
            const NightOptions& night = {}) {
    const FixedClock clock({2024, 3, 10}, 11820);
    std::ostringstream text;
    return run_dry_run({.game = game,
                        .random = random,
                        .clock = clock,
                        .temp_parent = temp,
                        .out = text,
                        .night = night},
                       warning);
}

std::vector<fs::path> entries(const fs::path& folder) {
    std::vector<fs::path> list;
    for (const auto& entry : fs::directory_iterator(folder)) list.push_back(entry.path());
    return list;
}

TEST(DryRunPosix, TheCopyIsItsOwnersAndHoldsOnlyTheGamesRegularFiles) {
    TempGameDir board, temp;
    const fs::path game_path = board.path() / "game";
    fs::create_directory(game_path);
    GameDir game(game_path);
    for (const auto& [name, bytes] : small_busy_game()) board.put("game/" + name, bytes);
    // A file only root may read, linked from a file the night never reads; a file of the game
    // linked to another in the game folder (not followed either); a FIFO; a file that is not
    // the game's.
    for (const char* name : {"TOP.ASC", "LSCORES.ASC", "GALAXY.REC"}) fs::remove(game_path / name);
    board.put("secret", "ROOT ONLY");
    fs::permissions(board.path() / "secret", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(board.path() / "secret", game_path / "TOP.ASC");
    board.put("game/LIST", "the list\r\n");
    fs::create_symlink("LIST", game_path / "LSCORES.ASC");
    ASSERT_EQ(::mkfifo((game_path / "GALAXY.REC").c_str(), 0644), 0);
    board.put("game/NOTES.TXT", "the sysop's notes\r\n");

    Watching random;
    bool looked = false;
    random.first = [&] {
        const std::vector<fs::path> made = entries(temp.path());
        ASSERT_EQ(made.size(), 1u);
        EXPECT_TRUE(made[0].filename().string().starts_with("kvmaint-dry-run-")) << made[0];
        EXPECT_EQ(fs::status(made[0]).permissions() & fs::perms::all, fs::perms::owner_all);
        const fs::path copy = made[0] / "game";
        EXPECT_FALSE(fs::exists(fs::symlink_status(copy / "TOP.ASC")));
        EXPECT_FALSE(fs::exists(copy / "NOTES.TXT"));
        EXPECT_FALSE(fs::exists(copy / "LIST"));  // not a file of the game
        EXPECT_FALSE(fs::exists(fs::symlink_status(copy / "LSCORES.ASC")));
        EXPECT_EQ(file_text(copy / "GAME.CFG"), file_text(game_path / "GAME.CFG"));
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(copy / "GALAXY.REC")));
        for (const auto& entry : fs::recursive_directory_iterator(made[0])) {
            EXPECT_FALSE(entry.is_symlink()) << entry.path();
            if (entry.is_regular_file()) {
                EXPECT_EQ(file_text(entry.path()).find("ROOT ONLY"), std::string::npos)
                    << entry.path();
            }
        }
        looked = true;
    };
    std::string warning;
    EXPECT_EQ(dry_run(game, temp.path(), random, warning), 0) << warning;
    EXPECT_TRUE(looked);
    for (const char* name : {"TOP.ASC", "LSCORES.ASC"}) {
        EXPECT_NE(warning.find(std::string(name) + " is a symbolic link: the dry run does not "
                                                   "follow it"),
                  std::string::npos)
            << warning;
    }
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

// A FIFO where the night reads the queue stops the night before its first change: the dry run
// stops at the same point, with the same screen.
TEST(DryRunPosix, AFifoAtAGameFileStopsItAsItStopsTheNight) {
    TempGameDir dry, real, temp;
    for (const TempGameDir* t : {&dry, &real}) {
        t->put_files(small_busy_game());
        fs::remove(t->path() / "SAB.DAT");
        ASSERT_EQ(::mkfifo((t->path() / "SAB.DAT").c_str(), 0644), 0);
    }
    GameRandom dry_random;
    std::string warning;
    const FixedClock clock({2024, 3, 10}, 11820);
    std::ostringstream out;
    const int status = run_dry_run({.game = dry.dir(),
                                    .random = dry_random,
                                    .clock = clock,
                                    .temp_parent = temp.path(),
                                    .out = out},
                                   warning);
    Screen screen;
    GameRandom random;
    std::string night_warning;
    EXPECT_EQ(run_maintenance(real.dir(), screen, random, clock, night_warning),
              err::kPermissionDenied);
    EXPECT_EQ(status, err::kPermissionDenied);
    EXPECT_EQ(out.str(), plain_screen(screen, Charset::kUtf8) +
                             "\nThe night would stop: every file of the game would stay as it "
                             "is.\n");
    EXPECT_NE(warning.find("SAB.DAT is not a regular file"), std::string::npos) << warning;
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

// What a dry run killed by a signal leaves in the temporary folder is removed by the next one;
// a folder of the same name that another dry run holds, and a link, are not.
TEST(DryRunPosix, TheNextDryRunRemovesWhatAKilledOneLeft) {
    TempGameDir game, temp, logs, other;
    game.put_files(small_busy_game());
    ASSERT_EQ(::setenv("TMPDIR", temp.path().c_str(), 1), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 ||
            ::chdir(game.path().c_str()) != 0) {
            _exit(127);
        }
        ::execl(KV_KVMAINT_PATH, "KVMAINT", "--dry-run", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Killed once its copy is under way: the copy of the player file is there.
    fs::path left;
    for (int i = 0; i < 20000 && left.empty(); ++i) {
        for (const fs::path& p : entries(temp.path())) {
            std::error_code ec;
            if (fs::exists(p / "game" / "KVUSER.DAT", ec)) left = p;
        }
        if (left.empty()) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_FALSE(left.empty()) << "the dry run made no copy";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the dry run ended before it was killed";
    ASSERT_TRUE(fs::exists(left)) << "the killed dry run removed its copy";

    fs::create_directory(temp.path() / "kvmaint-dry-run-held");
    const std::optional<GameDirLock> held =
        GameDirLock::try_acquire(temp.path() / "kvmaint-dry-run-held");
    ASSERT_TRUE(held && held->held());
    other.put("kept", "not a dry run's");
    fs::create_directory_symlink(other.path(), temp.path() / "kvmaint-dry-run-link");
    fs::create_directory(temp.path() / "a folder of another program");

    const Outcome next = run_program(KV_KVMAINT_PATH, game.path(), logs.path(), "", {"--dry-run"});
    ::unsetenv("TMPDIR");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::is_directory(temp.path() / "kvmaint-dry-run-held"));
    EXPECT_TRUE(fs::is_symlink(temp.path() / "kvmaint-dry-run-link"));
    EXPECT_EQ(other.get("kept"), "not a dry run's");
    EXPECT_TRUE(fs::is_directory(temp.path() / "a folder of another program"));
    EXPECT_EQ(entries(temp.path()).size(), 3u);
}

// TMPDIR naming a folder that does not exist: one line names it, the status is its own, and
// the game folder is not touched (not even its time of change).
TEST(DryRunPosix, ATemporaryFolderThatDoesNotExistIsNamedAndTheGameNotTouched) {
    TempGameDir game, logs;
    game.put_files(small_busy_game());
    const auto before = snapshot(game);
    const auto changed = fs::last_write_time(game.path());
    ASSERT_EQ(::setenv("TMPDIR", "/nonexistent/kvmaint-temp", 1), 0);
    const Outcome dry = run_program(KV_KVMAINT_PATH, game.path(), logs.path(), "", {"--dry-run"});
    ::unsetenv("TMPDIR");
    EXPECT_EQ(dry.status, err::kPathNotFound);
    EXPECT_EQ(dry.out, "");
    EXPECT_EQ(dry.err,
              "KVMAINT: The temporary folder /nonexistent/kvmaint-temp does not exist: the dry run "
              "has no place for its copy of the game; nothing was changed.\n");
    EXPECT_EQ(snapshot(game), before);
    EXPECT_EQ(fs::last_write_time(game.path()), changed);
}

// A temporary folder in which the dry run may not make its folder: the error's own number,
// one line naming the folder, and nothing made.
TEST(DryRunPosix, ATemporaryFolderItMayNotWriteIsNamed) {
    TempGameDir game, temp;
    game.put_files(small_busy_game());
    fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    const auto before = game.entries();
    const int status = as_ordinary_user(game, [&] {
        GameRandom random;
        std::string warning;
        const int s = dry_run(game.dir(), temp.path(), random, warning);
        const bool named =
            warning == "The dry run cannot make its private folder in the temporary folder " +
                           temp.path().string() + ": Permission denied; nothing was changed.";
        return named ? s : 1;
    });
    EXPECT_EQ(status, err::kPermissionDenied);
    EXPECT_EQ(game.entries(), before);
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

// Nights that the game's permissions stop before their first change, in their snapshot: the
// dry run, run as the same ordinary user, stops as well; and where the night takes no
// snapshot, a file only the snapshot reads stops neither.
TEST(DryRunPosix, ANightStoppedByPermissionsIsForetold) {
    const auto unreadable_list = [](const TempGameDir& t) {
        t.put("TOP.ASC", "the list\r\n");
        fs::permissions(t.path() / "TOP.ASC", fs::perms::none);
    };
    const struct {
        const char* name;
        std::function<void(const TempGameDir&)> damage;
        int keep_nights;
        int status;
    } damages[] = {
        {"a file only the snapshot reads, unreadable", unreadable_list, 7, err::kPermissionDenied},
        {"the same without a snapshot", unreadable_list, 0, 0},
        {"the snapshots' folder read-only",
         [](const TempGameDir& t) {
             fs::create_directory(t.path() / "KVBACKUP");
             fs::permissions(t.path() / "KVBACKUP", fs::perms::owner_read | fs::perms::owner_exec);
         },
         7, err::kPermissionDenied},
    };
    for (const auto& [name, damage, keep_nights, expected] : damages) {
        SCOPED_TRACE(name);
        TempGameDir dry, real, temp;
        dry.put_files(small_busy_game());
        real.put_files(small_busy_game());
        damage(dry);
        damage(real);
        fs::permissions(temp.path(), fs::perms::all);
        const int dry_status = as_ordinary_user(dry, [&] {
            GameRandom random;
            std::string warning;
            return dry_run(dry.dir(), temp.path(), random, warning, {.keep_nights = keep_nights});
        });
        const int night_status = as_ordinary_user(real, [&] {
            Screen screen;
            GameRandom random;
            FixedClock clock({2024, 3, 10}, 11820);
            std::string warning;
            return run_maintenance(real.dir(), screen, random, clock, warning,
                                   {.keep_nights = keep_nights});
        });
        EXPECT_EQ(night_status, expected);
        EXPECT_EQ(dry_status, night_status);
        EXPECT_TRUE(fs::is_empty(temp.path()));
    }
}

}  // namespace
}  // namespace kv::test
