// KVMAINT --dry-run: the game is not touched (every file byte for byte, no new one, nothing
// left in the temporary folder), and with the clock stopped it foretells the night run on
// another copy of the same game: the same screen, status, figures and changed files.
#include "maintenance/dry_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/screen.h"
#include "console/terminal.h"
#include "gamedata/dir_lock.h"
#include "gamedata/player_record.h"
#include "maintenance/busy_game.h"
#include "maintenance/driver.h"
#include "support/temp_dir.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;
    std::string warning;
};

// The stopped clock of both runs.
FixedClock stopped_clock() {
    return FixedClock({2024, 3, 10}, 11820);
}

Result dry_run(const GameDir& game, const fs::path& temp) {
    GameRandom random;
    const FixedClock clock = stopped_clock();
    std::ostringstream out;
    Result r;
    r.status = run_dry_run(
        {.game = game, .random = random, .clock = clock, .temp_parent = temp, .out = out},
        r.warning);
    r.out = out.str();
    return r;
}

struct NightRun {
    int status = -1;
    std::string screen;
};

NightRun real_night(GameDir& game) {
    Screen screen;
    GameRandom random;
    const FixedClock clock = stopped_clock();
    std::string warning;
    NightRun n;
    n.status = run_maintenance(game, screen, random, clock, warning);
    n.screen = plain_screen(screen, Charset::kUtf8);
    return n;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string change(long long d) {
    return d > 0 ? "+" + std::to_string(d) : std::to_string(d);
}

PlayerTable players_of(const std::map<std::string, std::string>& files) {
    const std::string& bytes = files.at("KVUSER.DAT");
    return PlayerTable::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

long long planets(const PlayerRecord& p) {
    return static_cast<long long>(p.ore_planets) + p.food_planets + p.soldier_planets;
}

TEST(DryRun, ChangesNothingAndForetellsTheNight) {
    const std::map<std::string, std::string> game = small_busy_game();
    TempGameDir dry, real, temp;
    dry.put_files(game);
    real.put_files(game);

    const Result r = dry_run(dry.dir(), temp.path());
    EXPECT_EQ(dry.files(), game) << "the dry run changed the game";
    EXPECT_TRUE(fs::is_empty(temp.path())) << "the private copy was left behind";

    const NightRun night = real_night(real.dir());
    ASSERT_EQ(night.status, 0);
    EXPECT_EQ(r.status, night.status);
    ASSERT_EQ(r.out.substr(0, night.screen.size()), night.screen);

    // Every occupied slot: its figures after the real night and their changes.
    const std::map<std::string, std::string> after = real.files();
    const PlayerTable was = players_of(game), is = players_of(after);
    const std::vector<std::string> lines = lines_of(r.out.substr(night.screen.size()));
    std::size_t occupied = 0;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const PlayerRecord& a = is[slot];
        const PlayerRecord& b = was[slot];
        if (a.is_empty()) continue;
        ++occupied;
        const std::vector<std::string> expected = {
            std::to_string(a.credits),
            change(static_cast<long long>(a.credits) - b.credits),
            std::to_string(planets(a)),
            change(planets(a) - planets(b)),
            std::to_string(a.population),
            change(static_cast<long long>(a.population) - b.population),
            std::to_string(a.score),
            change(static_cast<long long>(a.score) - b.score)};
        bool found = false;
        for (const std::string& line : lines) {
            const std::vector<std::string> w = words_of(line);
            if (w.size() < 10 || w[0] != std::to_string(slot)) continue;
            found = true;
            EXPECT_EQ(std::vector<std::string>(w.end() - 8, w.end()), expected) << line;
        }
        EXPECT_TRUE(found) << "no line for slot " << slot << " in\n" << r.out;
    }
    EXPECT_GT(occupied, 5u);

    // The files the night changed, made or removed.
    std::set<std::string> changed;
    for (const auto& [name, bytes] : after) {
        const auto old = game.find(name);
        if (old == game.end() || old->second != bytes) changed.insert(name);
    }
    for (const auto& [name, bytes] : game) {
        if (!after.contains(name)) changed.insert(name);
    }
    std::set<std::string> listed;
    bool in_list = false;
    for (const std::string& line : lines) {
        if (line == "Files the night would change:") {
            in_list = true;
        } else if (in_list && line.starts_with("  ")) {
            listed.insert(words_of(line).at(0));
        }
    }
    EXPECT_FALSE(changed.empty());
    EXPECT_EQ(listed, changed);
}

struct FailingNight {
    const char* name;
    void (*damage)(const TempGameDir&);
    int status;  // the night's
};

// Nights that stop: on a file the night reads, on a folder where it writes a file, and in its
// opening, before the first change (its journal and its snapshot).
const FailingNight kFailingNights[] = {
    {"player file short",
     [](const TempGameDir& t) { t.put("KVUSER.DAT", t.get("KVUSER.DAT").substr(0, 7000)); },
     err::kInputPastEnd},
    {"a folder where the queue is",
     [](const TempGameDir& t) {
         fs::remove(t.path() / "SAB.DAT");
         fs::create_directory(t.path() / "SAB.DAT");
     },
     err::kPermissionDenied},
    {"the snapshots' folder a plain file", [](const TempGameDir& t) { t.put("KVBACKUP", "x"); },
     err::kPathNotFound},
    {"a folder where the journal keeps a file",
     [](const TempGameDir& t) { fs::create_directory(t.path() / "KVUNDO.1"); },
     err::kPermissionDenied},
};

TEST(DryRun, AFailingNightFailsTheSameAndLeavesTheGame) {
    for (const FailingNight& failing : kFailingNights) {
        SCOPED_TRACE(failing.name);
        TempGameDir dry, real, temp;
        dry.put_files(small_busy_game());
        real.put_files(small_busy_game());
        failing.damage(dry);
        failing.damage(real);
        const auto before = dry.entries();
        const Result r = dry_run(dry.dir(), temp.path());
        EXPECT_EQ(dry.entries(), before);
        EXPECT_TRUE(fs::is_empty(temp.path()));
        const NightRun night = real_night(real.dir());
        EXPECT_EQ(night.status, failing.status);
        EXPECT_EQ(r.status, night.status);
        EXPECT_EQ(
            r.out,
            night.screen + "\nThe night would stop: every file of the game would stay as it is.\n");
    }
}

// Without a temporary folder to make its copy in, the dry run says so in one line naming it
// and makes nothing anywhere, in the game folder least of all.
TEST(DryRun, AMissingTemporaryFolderIsAnErrorAndNothingIsMade) {
    TempGameDir dry, temp;
    dry.put_files(small_busy_game());
    temp.put("a file", "");
    const auto before = dry.entries();
    const auto changed = fs::last_write_time(dry.path());
    for (const char* name : {"missing", "a file"}) {
        const Result r = dry_run(dry.dir(), temp.path() / name);
        EXPECT_EQ(r.status, err::kPathNotFound);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.warning.find('\n'), std::string::npos) << r.warning;
        EXPECT_NE(r.warning.find((temp.path() / name).string()), std::string::npos) << r.warning;
        EXPECT_NE(
            r.warning.find(std::string(name) == "missing" ? "does not exist" : "is not a folder"),
            std::string::npos)
            << r.warning;
    }
    EXPECT_EQ(dry.entries(), before);
    EXPECT_EQ(fs::last_write_time(dry.path()), changed);
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

// A temporary folder that fills up while the game is copied: the dry run gives the disk's own
// error number, not the game-in-use status that a script would retry on.
TEST(DryRun, AFullTemporaryFolderGivesItsOwnStatus) {
    TempGameDir dry, temp;
    dry.put_files(small_busy_game());
    const auto before = dry.entries();
    FaultPlan full{.fail_at = 3, .errnum = ENOSPC};
    GameRandom random;
    const FixedClock clock = stopped_clock();
    std::ostringstream out;
    std::string warning;
    const int status = run_dry_run({.game = dry.dir(),
                                    .random = random,
                                    .clock = clock,
                                    .temp_parent = temp.path(),
                                    .out = out,
                                    .copy_faults = &full},
                                   warning);
    EXPECT_EQ(status, err::kDiskFull);
    EXPECT_NE(warning.find("The dry run could not copy the game"), std::string::npos) << warning;
    EXPECT_EQ(dry.entries(), before);
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

// A bulletin that GAME.CFG puts outside the game directory is written on the copy's side, not
// in its real place.
TEST(DryRun, BulletinOutsideTheGameIsNotTouched) {
    TempGameDir board, temp;
    const fs::path game_path = board.path() / "game";
    fs::create_directory(game_path);
    fs::create_directory(board.path() / "text");
    GameDir game(game_path);
    TempGameDir source;
    source.put_files(small_busy_game());
    for (const auto& [name, bytes] : source.files()) {
        if (name != "SCFILE.ASC" && name != "SCFILE.ANS") board.put("game/" + name, bytes);
    }
    board.put("game/GAME.CFG", "..\\text\\Scores\r\nDORINFO1.DEF\r\n");
    board.put("text/SCORES.ASC", "old bulletin\r\n");
    std::map<std::string, std::string> text_before;
    for (const auto& entry : fs::directory_iterator(board.path() / "text")) {
        text_before[entry.path().filename().string()] =
            board.get("text/" + entry.path().filename().string());
    }

    const Result r = dry_run(game, temp.path());
    EXPECT_EQ(r.status, 0) << r.warning;
    EXPECT_TRUE(fs::is_empty(temp.path()));
    std::map<std::string, std::string> text_after;
    for (const auto& entry : fs::directory_iterator(board.path() / "text")) {
        text_after[entry.path().filename().string()] =
            board.get("text/" + entry.path().filename().string());
    }
    EXPECT_EQ(text_after, text_before);
    EXPECT_NE(r.out.find("  ..\\text\\Scores.ASC\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  ..\\text\\Scores.ANS (new)\n"), std::string::npos) << r.out;
    EXPECT_EQ(board.get("game/GAME.CFG"), "..\\text\\Scores\r\nDORINFO1.DEF\r\n");
}

TEST(DryRun, GameInUseIsNotCopied) {
    TempGameDir dry, temp;
    dry.put_files(small_busy_game());
    auto lock = GameDirLock::try_acquire(dry.path());
    ASSERT_TRUE(lock && lock->held());
    const Result r = dry_run(dry.dir(), temp.path());
    EXPECT_EQ(r.status, err::kGameInUse);
    EXPECT_NE(r.warning.find("in use"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

}  // namespace
}  // namespace kv::test
