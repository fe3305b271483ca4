// The README's way back, with the programs themselves: a game played for a day and a night,
// then saved by mistake with "Reset and create new game" on, which empties every slot; the
// save's snapshot puts the game back as it was, and the restore's own snapshot takes that back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>

#include "support/program.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

const std::string kBuild = KV_TOOLS_BUILD_DIR;

test::Outcome in_game(const test::TempGameDir& game, const test::TempGameDir& logs,
                      const std::string& program, const std::vector<std::string>& args = {},
                      const std::string& input = "") {
    return test::run_program(kBuild + "/" + program, game.path(), logs.path(), input, args);
}

// The newest snapshot made by `by`.
std::string newest(const test::TempGameDir& game, const test::TempGameDir& logs,
                   const std::string& by) {
    const test::Outcome listed = in_game(game, logs, "KVDATA", {"snapshots", "--json"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::string name;
    for (const auto& s : nlohmann::json::parse(listed.out)) {
        if (s["by"] == by) name = s["name"];
    }
    return name;
}

TEST(GoingBack, AResetSaveMadeByMistakeIsTakenBackAndSoIsTheRestore) {
    test::TempGameDir game, logs;
    ASSERT_EQ(in_game(game, logs, "KVCONFIG", {}, "8\rY").status, 0);
    ASSERT_EQ(in_game(game, logs, "play_day", {"."}).status, 0);
    ASSERT_EQ(in_game(game, logs, "KVMAINT").status, 0);
    ASSERT_EQ(in_game(game, logs, "play_day", {"."}).status, 0);
    const std::map<std::string, std::string> played = game.files();

    // The mistake: Exit, Enter, "Y" with the reset at its default.
    ASSERT_EQ(in_game(game, logs, "KVCONFIG", {}, "8\rY").status, 0);
    const std::map<std::string, std::string> reset = game.files();
    ASSERT_NE(reset.at("KVUSER.DAT"), played.at("KVUSER.DAT"));
    ASSERT_TRUE(reset.count("KVHIST.OLD"));  // the history set aside

    const std::string save = newest(game, logs, "save");
    ASSERT_FALSE(save.empty());
    const test::Outcome look = in_game(game, logs, "KVDATA", {"restore", save});
    EXPECT_EQ(look.status, 0) << look.err;
    EXPECT_NE(look.out.find("KVUSER.DAT"), std::string::npos) << look.out;
    EXPECT_EQ(game.files(), reset);

    const test::Outcome restored = in_game(game, logs, "KVDATA", {"restore", save, "--yes"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(game.files(), played);

    const std::string own = newest(game, logs, "restore");
    ASSERT_FALSE(own.empty());
    EXPECT_NE(restored.out.find(own), std::string::npos) << restored.out;
    ASSERT_EQ(in_game(game, logs, "KVDATA", {"restore", own, "--yes"}).status, 0);
    EXPECT_EQ(game.files(), reset);
}

}  // namespace
}  // namespace kv
