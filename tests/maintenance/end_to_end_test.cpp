// A whole game as a sysop runs it: the configuration program saves a new game, the playing
// program adds empires and orders during the day, and the maintenance program runs two nights.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bench/stress_game.h"
#include "gamedata/clock.h"
#include "gamedata/game_record.h"
#include "gamedata/lotto_pool.h"
#include "gamedata/player_record.h"
#include "gamedata/random.h"
#include "gamedata/text_items.h"
#include "maintenance/driver.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::TempGameDir;

std::vector<std::string> items_of(const TempGameDir& t, std::string_view name) {
    TextItemReader reader(t.dir(), name);
    std::vector<std::string> items;
    while (!reader.only_blanks_left()) items.push_back(reader.read_item());
    return items;
}

// Entries in a slot's plain message file: each begins with an empty line.
std::size_t entry_count(const TempGameDir& t, int slot) {
    std::string text = "\r\n" + t.get(std::to_string(slot) + ".ASC");
    std::size_t count = 0;
    for (std::size_t at = text.find("\r\n\r\n"); at != std::string::npos;
         at = text.find("\r\n\r\n", at + 2)) {
        ++count;
    }
    return count;
}

PlayerTable load_players(const TempGameDir& t) {
    return PlayerTable::decode(*t.dir().read_bytes(kPlayerFile));
}

// What the playing program does in a day: new empires join, and they order covert operations.
void play_a_day(const TempGameDir& t) {
    PlayerTable players = load_players(t);
    const char* names[] = {"Mira Quell", "Dax Orin", "Tobe Vane"};
    const char* empires[] = {"Quellan Reach", "Orin Dominion", "Vane Hegemony"};
    for (int i = 0; i < 3; ++i) {
        PlayerRecord& p = players[i + 2];
        p.name = names[i];
        p.empire_name = empires[i];
        p.credits = 10000;
        p.population = 100;
        p.ore_planets = 2;
        p.soldiers = 500;
        p.transporters = 1;
        p.generals = 10;
        p.agents = 5;
        p.food = 10000;
        p.army_effectiveness = 100;
        p.lotto_tickets = 3;
    }
    players.store(t.dir());
    // Mira demoralizes Dax's army and bombs Tobe's food storage, both at difficulty 0.
    t.dir().append("SAB.DAT", " 2 \r\n 3 \r\n 5 \r\n 0 \r\n 2 \r\n 4 \r\n 14 \r\n 0 \r\n");
    t.dir().append("PICK8.DAT", "3,1,2,3,4,5,6,7,8\r\n");
    t.dir().append("JACK.DAT", "4,1234\r\n");
}

int night(const TempGameDir& t, int day) {
    Screen screen;
    GameRandom random;
    FixedClock clock({2026, 12, day}, 2 * 3600 + day);
    return run_maintenance(t.dir(), screen, random, clock);
}

TEST(EndToEnd, ASavedGamePlaysTwoNightsWithTheComputerEmpire) {
    TempGameDir t;
    ASSERT_TRUE(bench::save_new_game(t.dir(), {2026, 12, 1}, 9 * 3600).saved);
    PlayerTable fresh = load_players(t);
    ASSERT_TRUE(fresh.slot1_is_computer_empire());
    play_a_day(t);

    ASSERT_EQ(night(t, 2), 0);
    // The day's orders are carried out and the queue holds only the computer empire's own,
    // four items each, attacker 1 and difficulty 2, waiting for the next night.
    std::vector<std::string> queue = items_of(t, "SAB.DAT");
    ASSERT_FALSE(queue.empty());
    ASSERT_EQ(queue.size() % 4, 0u);
    std::vector<int> computer_targets;
    for (std::size_t i = 0; i < queue.size(); i += 4) {
        EXPECT_EQ(queue[i], "1");
        EXPECT_EQ(queue[i + 3], "2");
        int target = std::stoi(queue[i + 1]);
        EXPECT_TRUE(target >= 2 && target <= 4) << target;
        computer_targets.push_back(target);
    }
    // Mira's reports of both operations, success or failure, name their targets.
    EXPECT_NE(t.get("2.ASC").find("Orin Dominion"), std::string::npos);
    EXPECT_NE(t.get("2.ASC").find("Vane Hegemony"), std::string::npos);
    EXPECT_EQ(t.get("PICK8.DAT"), "");
    EXPECT_EQ(t.get("JACK.DAT"), "");
    PlayerTable after1 = load_players(t);
    EXPECT_EQ(after1[1].day_count, -149);
    EXPECT_EQ(after1[2].lotto_tickets, 0);
    EXPECT_GT(after1[1].score, 0);
    EXPECT_NE(t.get("SCFILE.ASC").find("The Emperor is currently "), std::string::npos);
    const std::string news_after_night1 = t.get("TNEWS.ASC");
    std::map<int, std::size_t> entries_before;
    for (int slot = 2; slot <= 4; ++slot) entries_before[slot] = entry_count(t, slot);

    ASSERT_EQ(night(t, 3), 0);
    // The computer empire's orders of the first night were carried out by the second: each
    // order gave its target a message, success notice or failure report.
    std::map<int, std::size_t> orders;
    for (int target : computer_targets) ++orders[target];
    for (auto [target, count] : orders) {
        EXPECT_GE(entry_count(t, target), entries_before[target] + count) << "slot " << target;
    }
    EXPECT_NE(t.get("TNEWS.ASC").find("The VAvovov"), std::string::npos)
        << "some order of the computer empire failed and made the news";
    // Yesterday's news is the first night's edition, item by item.
    EXPECT_NE(t.get("YNEWS.ASC").find("As of 12-02-2026"), std::string::npos);
    EXPECT_EQ(news_after_night1.substr(0, 20), "Ruz Eza Ziriv Ovevi\r");
    EXPECT_NE(t.get("TNEWS.ASC").find("As of 12-03-2026"), std::string::npos);
    PlayerTable after2 = load_players(t);
    EXPECT_EQ(after2[1].day_count, -148);
    for (int slot = 1; slot <= kSlotCount; ++slot) EXPECT_EQ(after2[slot].turns_left, 7);
}

// Lines of a text with CR LF line ends.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// A new game starts a new score history: the save renames the old one to KVHIST.OLD (over
// the one before it), and the next night begins the file again with its header.
TEST(EndToEnd, ASaveOfANewGameStartsANewScoreHistory) {
    const std::string header = "night,slot,empire,score,planets,population,credits";
    TempGameDir t;
    ASSERT_TRUE(bench::save_new_game(t.dir(), {2026, 12, 1}, 9 * 3600).saved);
    EXPECT_FALSE(t.has("KVHIST.CSV"));
    play_a_day(t);
    ASSERT_EQ(night(t, 2), 0);
    ASSERT_EQ(night(t, 3), 0);

    const std::string first_game = t.get("KVHIST.CSV");
    const std::vector<std::string> lines = lines_of(first_game);
    ASSERT_EQ(lines.size(), 9u);  // the header, then slots 1 to 4 on each of two nights
    EXPECT_EQ(lines[0], header);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string night_and_slot =
            (i <= 4 ? "2026-12-02," : "2026-12-03,") + std::to_string((i - 1) % 4 + 1) + ",";
        EXPECT_TRUE(lines[i].starts_with(night_and_slot)) << lines[i];
    }
    EXPECT_TRUE(lines[2].starts_with("2026-12-02,2,Quellan Reach,")) << lines[2];

    ASSERT_TRUE(bench::save_new_game(t.dir(), {2026, 12, 1}, 9 * 3600).saved);
    EXPECT_FALSE(t.has("KVHIST.CSV"));
    EXPECT_EQ(t.get("KVHIST.OLD"), first_game);

    ASSERT_EQ(night(t, 4), 0);
    const std::string second_game = t.get("KVHIST.CSV");
    const std::vector<std::string> second = lines_of(second_game);
    ASSERT_EQ(second.size(), 2u);  // the computer empire alone
    EXPECT_EQ(second[0], header);
    EXPECT_TRUE(second[1].starts_with("2026-12-04,1,")) << second[1];
    EXPECT_EQ(t.get("KVHIST.OLD"), first_game);

    ASSERT_TRUE(bench::save_new_game(t.dir(), {2026, 12, 1}, 9 * 3600).saved);
    EXPECT_EQ(t.get("KVHIST.OLD"), second_game);
    EXPECT_FALSE(t.has("KVHIST.CSV"));
}

}  // namespace
}  // namespace kv
