// KVDATA as a program, as the README shows it: the game exported, one empire's credits edited
// with jq, the document imported, and the night run on the result.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/stress_game.h"
#include "data_fixture.h"
#include "gamedata/dir_lock.h"
#include "gamedata/player_record.h"
#include "support/program.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A game as KVCONFIG saves it, with one empire played in slot 2.
void saved_game_with_an_empire(const test::TempGameDir& t) {
    ASSERT_TRUE(bench::save_new_game(t.dir(), {2026, 12, 1}, 9 * 3600).saved);
    PlayerTable players = PlayerTable::decode(*t.dir().read_bytes(kPlayerFile));
    players[2].name = "Mira Quell";
    players[2].empire_name = "Quellan Reach";
    players[2].credits = 10000;
    players[2].population = 100;
    players[2].ore_planets = 2;
    players.store(t.dir());
}

TEST(KvdataProgram, TheReadmeExampleEditsCreditsAndTheNightRunsOnTheResult) {
    if (std::system("command -v jq >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq is not installed";
    test::TempGameDir game, logs;
    saved_game_with_an_empire(game);
    const std::string kvdata = KV_KVDATA_PATH;
    const std::string script = "set -e\n" + kvdata + " export > game.json\n" +
                               "jq '.players[1].credits = 50000' game.json > edited.json\n" +
                               kvdata + " import edited.json\n";
    const test::Outcome edit =
        test::run_program("/bin/sh", game.path(), logs.path(), "", {"-c", script});
    ASSERT_EQ(edit.status, 0) << edit.err;
    EXPECT_EQ(edit.out, "KVDATA: written: KVUSER.DAT\n");
    EXPECT_EQ(edit.err, "");
    const PlayerTable players = PlayerTable::decode(*game.dir().read_bytes(kPlayerFile));
    EXPECT_EQ(players[2].credits, 50000);

    const test::Outcome night = test::run_program(KV_KVMAINT_PATH, game.path(), logs.path());
    EXPECT_EQ(night.status, 0) << night.err;
    EXPECT_NE(night.out.find("Korvane v0.095 Maintenance completed."), std::string::npos);
    const test::Outcome shown =
        test::run_program(kvdata, game.path(), logs.path(), "", {"show", "--json"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("\"name\": \"Mira Quell\""), std::string::npos) << shown.out;
}

// jq reads every number as a double and prints it anew: the document it passes on still gives
// back every byte, the reals' included.
TEST(KvdataProgram, ADocumentPassedThroughJqGivesBackEveryByte) {
    if (std::system("command -v jq >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq is not installed";
    for (unsigned seed = 1; seed <= 3; ++seed) {
        test::TempGameDir from, to, logs;
        test::fill_every_kind(from, seed);
        const std::string kvdata = KV_KVDATA_PATH;
        const std::string script = "set -e\n" + kvdata + " export | jq . > " +
                                   (logs.path() / "game.json").string() + "\ncd " +
                                   to.path().string() + "\n" + kvdata + " import " +
                                   (logs.path() / "game.json").string() + "\n";
        const test::Outcome run =
            test::run_program("/bin/sh", from.path(), logs.path(), "", {"-c", script});
        ASSERT_EQ(run.status, 0) << run.err;
        for (const char* name :
             {"KVUSER.DAT", "GAME.DAT", "KVTREAT.DAT", "GALLOT.DAT", "GAME.CFG"}) {
            EXPECT_EQ(to.get(name), from.get(name)) << name << " " << seed;
        }
    }
}

// The export and the import of one pipe start at once: the import reads its whole input
// before it locks the game, so neither finds the other's lock or an empty document. Run many
// times over, since which of the two comes first is left to the system.
TEST(KvdataProgram, ExportThroughJqIntoImportInOnePipe) {
    if (std::system("command -v jq >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq is not installed";
    test::TempGameDir game, logs;
    saved_game_with_an_empire(game);
    const std::string kvdata = KV_KVDATA_PATH;
    for (int run = 1; run <= 12; ++run) {
        const int credits = 50000 + run;
        const std::string script =
            kvdata + " export | jq '.players[1].credits = " + std::to_string(credits) + "' | " +
            kvdata + " import -";
        const test::Outcome piped =
            test::run_program("/bin/sh", game.path(), logs.path(), "", {"-c", script});
        ASSERT_EQ(piped.status, 0) << run << ": " << piped.err;
        EXPECT_EQ(piped.out, "KVDATA: written: KVUSER.DAT\n") << run;
        EXPECT_EQ(piped.err, "") << run;
        EXPECT_EQ(PlayerTable::decode(*game.dir().read_bytes(kPlayerFile))[2].credits, credits);
    }
    // Without an edit between them the document is the game's own.
    for (int run = 1; run <= 4; ++run) {
        const test::Outcome piped =
            test::run_program("/bin/sh", game.path(), logs.path(), "",
                              {"-c", kvdata + " export | " + kvdata + " import -"});
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.out, "KVDATA: the game already holds the document; no file was changed.\n");
    }
}

// The program waits up to 10 seconds for a game that another program holds: one that lets the
// game go after a second is waited for; one that keeps it gets status 5, after the wait.
TEST(KvdataProgram, AnImportWaitsTenSecondsForTheGame) {
    test::TempGameDir game, logs;
    saved_game_with_an_empire(game);
    const std::string document =
        test::run_program(KV_KVDATA_PATH, game.path(), logs.path(), "", {"export"}).out;
    ASSERT_FALSE(document.empty());
    {
        std::optional<GameDirLock> held = GameDirLock::try_acquire(game.path());
        ASSERT_TRUE(held && held->held());
        std::thread other([&held] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            held.reset();
        });
        const test::Outcome waited =
            test::run_program(KV_KVDATA_PATH, game.path(), logs.path(), document, {"import", "-"});
        other.join();
        EXPECT_EQ(waited.status, 0) << waited.err;
        EXPECT_EQ(waited.out,
                  "KVDATA: the game already holds the document; no file was changed.\n");
    }
    const auto before = test::snapshot(game);
    auto held = GameDirLock::try_acquire(game.path());
    ASSERT_TRUE(held && held->held());
    const auto start = std::chrono::steady_clock::now();
    const test::Outcome refused =
        test::run_program(KV_KVDATA_PATH, game.path(), logs.path(), document, {"import", "-"});
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(refused.status, 5);
    EXPECT_NE(refused.err.find("is in use by another Korvane program"), std::string::npos);
    EXPECT_GE(waited, std::chrono::milliseconds(9900));
    EXPECT_EQ(test::snapshot(game), before);
}

// The game in use is named by its folder, as KVMAINT names it, not as "the game in .".
TEST(KvdataProgram, AGameInUseIsNamedByItsFolder) {
    test::TempGameDir game, logs;
    saved_game_with_an_empire(game);
    auto held = GameDirLock::try_acquire(game.path());
    ASSERT_TRUE(held && held->held());
    const test::Outcome refused =
        test::run_program(KV_KVDATA_PATH, game.path(), logs.path(), "", {"show"});
    EXPECT_EQ(refused.status, 5);
    EXPECT_EQ(refused.err, "KVDATA: the game in " +
                               std::filesystem::canonical(game.path()).string() +
                               " is in use by another Korvane program; nothing was changed.\n");
}

// --dir DIR before the command: the game in DIR, started elsewhere; a folder that is not there
// (or a file) is said with status 6.
TEST(KvdataProgram, DirWorksOnTheGameInThatFolder) {
    test::TempGameDir game, elsewhere, logs;
    saved_game_with_an_empire(game);
    for (const std::string& dir : {"--dir=" + game.path().string(), std::string("--dir")}) {
        std::vector<std::string> args = {dir};
        if (dir == "--dir") args.push_back(game.path().string());
        args.push_back("show");
        const test::Outcome shown =
            test::run_program(KV_KVDATA_PATH, elsewhere.path(), logs.path(), "", args);
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_NE(shown.out.find("Mira Quell"), std::string::npos) << shown.out;
    }
    for (const auto& [folder, what] : {std::pair{game.path() / "gone", " does not exist"},
                                       std::pair{game.path() / "KVUSER.DAT", " is not a folder"}}) {
        const test::Outcome refused = test::run_program(
            KV_KVDATA_PATH, elsewhere.path(), logs.path(), "", {"--dir", folder.string(), "show"});
        EXPECT_EQ(refused.status, 6);
        EXPECT_EQ(refused.err,
                  "KVDATA: the game folder " + folder.string() + what + "; nothing was done.\n");
    }
    const test::Outcome bare =
        test::run_program(KV_KVDATA_PATH, elsewhere.path(), logs.path(), "", {"--dir"});
    EXPECT_EQ(bare.status, 2);
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST(KvdataProgram, VersionAndAnUnknownCommand) {
    test::TempGameDir game, logs;
    const test::Outcome version =
        test::run_program(KV_KVDATA_PATH, game.path(), logs.path(), "", {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Korvane v0.095 Data tool (KVDATA)\n");
    const test::Outcome unknown =
        test::run_program(KV_KVDATA_PATH, game.path(), logs.path(), "", {"edit"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "KVDATA: unknown command edit (try KVDATA --help).\n");
}

}  // namespace
}  // namespace kv
