// The catalogue names every file the programs write: a new game's save and two nights with the
// computer empire leave no file in the game's folder that it does not know.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "bench/stress_game.h"
#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/game_catalogue.h"
#include "gamedata/random.h"
#include "maintenance/driver.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(Catalogue, NamesEveryFileASaveAndItsNightsWrite) {
    test::TempGameDir t;
    ASSERT_TRUE(bench::save_new_game(t.dir(), {2026, 12, 1}, 9 * 3600).saved);
    t.dir().append("SAB.DAT", " 2 \r\n 3 \r\n 5 \r\n 0 \r\n");
    t.dir().append("PICK8.DAT", "3,1,2,3,4,5,6,7,8\r\n");
    for (int day = 2; day <= 3; ++day) {
        Screen screen;
        GameRandom random;
        FixedClock clock({2026, 12, day}, 2 * 3600);
        ASSERT_EQ(run_maintenance(t.dir(), screen, random, clock), 0);
    }
    std::vector<std::string> known;
    for (const std::string& name : catalogue_names(GameConfig::load(t.dir()).score_path))
        known.push_back(upper(name));
    std::vector<std::string> held;
    for (const GameFile& f : game_files(t.dir())) held.push_back(upper(f.name));
    for (const auto& [name, bytes] : t.entries()) {
        const bool folder = bytes == "(a folder)";
        const bool named = std::find(known.begin(), known.end(), upper(name)) != known.end();
        const std::optional<FileKind> family = family_of(name);
        const bool game_folder =
            std::find(kGameFolders.begin(), kGameFolders.end(), upper(name)) != kGameFolders.end();
        EXPECT_TRUE(folder ? game_folder : named || family) << name;
        // And the snapshot keeps every file but the journal's.
        if (!folder && family != FileKind::kJournal) {
            EXPECT_NE(std::find(held.begin(), held.end(), upper(name)), held.end()) << name;
        }
    }
    EXPECT_TRUE(t.has("1.TRT"));  // the computer empire's turn made it
}

}  // namespace
}  // namespace kv
