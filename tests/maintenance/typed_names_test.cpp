// Control bytes typed into empires' names (an escape sequence, a Ctrl-Z, a CR) never reach the
// files a terminal shows: the bulletin's twins, the news and the message files take each one as
// a blank, while the player file keeps the names as typed.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/player_record.h"
#include "gamedata/random.h"
#include "maintenance/busy_game.h"
#include "maintenance/driver.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using Files = std::map<std::string, std::string>;

// One night of the busy game, its names first changed by `rename`; the files it leaves.
template <typename Rename>
Files night_of(Rename&& rename) {
    test::TempGameDir t;
    t.put_files(test::small_busy_game());
    PlayerTable players = PlayerTable::decode(*t.dir().read_bytes(kPlayerFile));
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (!players[slot].is_empty()) rename(players[slot]);
    }
    players.store(t.dir());
    Screen screen;
    GameRandom random;
    const FixedClock clock({2024, 3, 12}, 4 * 3600);
    EXPECT_EQ(run_maintenance(t.dir(), screen, random, clock), 0);
    return t.files();
}

// Each blank of a name becomes one of the bytes a player may type to break a screen; as one
// blank each they give back the name, so the files of the night are the files of the same
// night with the plain names, byte for byte, but for the player file and the history.
TEST(TypedNames, ControlBytesReachNoFileATerminalShowsAndTheRecordsKeepThem) {
    const std::string controls = std::string("\x1b\x1a\r\n\x07", 5) + '\0' + "\x7f\x08\t\x0c";
    std::map<std::string, std::string> typed;  // the plain name, the name as typed
    const Files plain = night_of([](PlayerRecord&) {});
    const Files hostile = night_of([&](PlayerRecord& p) {
        std::string name = p.empire_name.str();
        const std::string before = name;
        std::size_t k = typed.size();
        for (char& c : name) {
            if (c == ' ') c = controls[k++ % controls.size()];
        }
        typed[before] = name;
        p.empire_name = name;
    });
    ASSERT_GE(typed.size(), 10u);
    ASSERT_EQ(plain.size(), hostile.size());
    std::size_t compared = 0;
    for (const auto& [name, bytes] : plain) {
        if (name == kPlayerFile || name == "KVHIST.CSV") continue;
        ASSERT_TRUE(hostile.count(name)) << name;
        EXPECT_EQ(hostile.at(name), bytes) << name;
        ++compared;
    }
    EXPECT_GE(compared, 20u);
    // The names as typed, in the player file.
    const PlayerTable players = PlayerTable::decode(
        std::vector<std::uint8_t>(hostile.at(kPlayerFile).begin(), hostile.at(kPlayerFile).end()));
    std::size_t kept = 0;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        for (const auto& [before, as_typed] : typed) {
            if (players[slot].empire_name.str() == as_typed) ++kept;
        }
    }
    EXPECT_EQ(kept, typed.size());
    // The plain night's bulletin, news and messages do name the empires.
    EXPECT_NE(plain.at("SCFILE.ASC").find("Empire of Slot 7"), std::string::npos);
    EXPECT_NE(plain.at("TNEWS.ANS").find("Empire of Slot"), std::string::npos);
}

}  // namespace
}  // namespace kv
