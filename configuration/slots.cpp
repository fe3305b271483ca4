#include "configuration/slots.h"

namespace kv {

void empty_slot(PlayerRecord& player) {
    player.name = "*";
    player.bank_shares = 0;
    player.protection_turns = 0;
}

void empty_all_slots(PlayerTable& players) {
    for (int slot = 1; slot <= kSlotCount; ++slot) empty_slot(players[slot]);
}

void create_computer_empire(PlayerTable& players, const GameRecord& game) {
    PlayerRecord& p = players[1];
    p.name = kComputerMarker;  // the field keeps its first 20 characters
    p.empire_name = "The VAvovov";
    p.ore_planets = 10;
    p.food_planets = game.start_food_planets;
    p.soldier_planets = game.start_soldier_planets + 1;
    p.insurgency = 0;
    p.population = game.start_population;
    p.credits = game.start_credits;
    p.food = game.start_food;
    p.army_effectiveness = game.start_army_effectiveness;
    p.flagship_strength = game.start_flagship;
    p.soldiers = floor32(game.start_soldiers * 1.5);
    p.fighters = game.start_fighters;
    p.defense_platforms = game.start_defense_platforms;
    p.heavy_cruisers = game.start_heavy_cruisers;
    p.plasma_torpedoes = game.start_torpedoes;
    p.generals = game.start_generals;
    p.day_count = -150;
    p.agents = game.start_agents;
    p.transporters = game.start_transporters;
    p.protection_turns = 0;
}

}  // namespace kv
