// play_day DIR: does in the game directory DIR what the playing program does during a day, for
// the demo: three empires join (the first time), and they buy lotto, Pick-8 and jackpot
// tickets and queue covert operations against each other for the night.
#include <cstdio>
#include <string>
#include <string_view>

#include "gamedata/game_dir.h"
#include "gamedata/game_record.h"
#include "gamedata/numbers.h"
#include "gamedata/player_record.h"

namespace {

using namespace kv;

PlayerRecord new_empire(const GameRecord& game, std::string_view name, std::string_view empire,
                        i32 planets_bought) {
    PlayerRecord p;
    p.name = name;
    p.empire_name = empire;
    p.ore_planets = game.start_ore_planets + planets_bought;
    p.food_planets = game.start_food_planets + planets_bought / 2;
    p.soldier_planets = game.start_soldier_planets + 1;
    p.population = game.start_population * (1 + planets_bought);
    p.credits = game.start_credits + 2500 * planets_bought;
    p.food = game.start_food;
    p.army_effectiveness = 100;
    p.soldiers = game.start_soldiers + 20 * planets_bought;
    p.fighters = 5 * planets_bought;
    p.generals = game.start_generals + 2;
    p.agents = 4 + planets_bought;
    p.transporters = game.start_transporters;
    p.protection_turns = game.start_protection_turns;
    return p;
}

// One queued covert operation, one item a line as the playing program writes them.
std::string order(int attacker, int target, int op_code, int difficulty) {
    std::string text;
    for (int item : {attacker, target, op_code, difficulty}) text += item_text(item) + "\r\n";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: play_day DIR\n");
        return 2;
    }
    try {
        GameDir dir(argv[1]);
        auto game_bytes = dir.read_bytes(kGameFile);
        auto player_bytes = dir.read_bytes(kPlayerFile);
        if (!game_bytes || !player_bytes) {
            std::fprintf(stderr, "play_day: %s holds no saved game\n", argv[1]);
            return 1;
        }
        GameRecord game = GameRecord::decode(*game_bytes);
        PlayerTable players = PlayerTable::decode(*player_bytes);
        if (players[2].is_empty()) {
            players[2] = new_empire(game, "Mira Quell", "Quellan Reach", 6);
            players[3] = new_empire(game, "Dax Orin", "Orin Combine", 3);
            players[4] = new_empire(game, "Sable", "Sable Dominion", 1);
            players[2].bank_balance = 40000;
        }
        for (int slot = 2; slot <= 4; ++slot) players[slot].lotto_tickets = 4;
        players.store(dir);

        dir.append("SAB.DAT", order(2, 3, 5, 1) + order(3, 2, 14, 2) + order(4, 3, 4, 0) +
                                  order(2, 4, 7, 1) + order(3, 4, 102, 2));
        dir.append("PICK8.DAT", "2,5,17,33,64,99,120,150,199\r\n3,1,2,3,4,5,6,7,8\r\n");
        dir.append("JACK.DAT", "4,1234\r\n2,7777\r\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "play_day: %s\n", e.what());
        return 1;
    }
    return 0;
}
