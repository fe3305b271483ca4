#include "configuration/slots.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

// Twenty occupied slots, each field of each slot distinct, the reserved bytes filled.
PlayerTable occupied_table() {
    PlayerTable players;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        PlayerRecord& p = players[slot];
        p.name = "Player " + std::to_string(slot);
        p.empire_name = "Empire " + std::to_string(slot);
        p.lotto_tickets = static_cast<i16>(slot);
        p.reserved_22.fill(static_cast<std::uint8_t>(0xA0 + slot));
        p.reserved_74.fill(static_cast<std::uint8_t>(0x50 + slot));
        p.bank_balance = 1000.25 * slot;
        p.bank_shares = static_cast<i16>(10 + slot);
        p.ore_planets = 30 + slot;
        p.insurgency = 3;
        p.credits = 777000 + slot;
        p.soldiers = 4000 + slot;
        p.day_count = static_cast<i16>(60 + slot);
        p.armageddon_devices = 2;
        p.score = 90000 + slot;
        p.turns_left = 5;
        p.protection_turns = static_cast<i16>(15 + slot);
    }
    return players;
}

GameRecord start_values() {
    GameRecord game;
    game.apply_defaults();
    game.start_ore_planets = 7;
    game.start_food_planets = 3;
    game.start_soldier_planets = 4;
    game.start_population = -200;  // a 16-bit start value keeps its sign in a 32-bit field
    game.start_credits = 123456;
    game.start_food = 23456;
    game.start_army_effectiveness = 90;
    game.start_flagship = 40;
    game.start_soldiers = 50;
    game.start_fighters = 11;
    game.start_defense_platforms = 12;
    game.start_heavy_cruisers = 13;
    game.start_torpedoes = 14;
    game.start_generals = 2;
    game.start_agents = 6;
    game.start_transporters = 8;
    return game;
}

TEST(EmptyAllSlots, ChangesOnlyNameBankSharesAndProtection) {
    const PlayerTable before = occupied_table();
    PlayerTable players = before;
    empty_all_slots(players);

    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const PlayerRecord& p = players[slot];
        EXPECT_TRUE(p.is_empty()) << slot;
        EXPECT_EQ(std::string(p.name.raw().data(), 20), "*" + std::string(19, ' '));
        EXPECT_EQ(p.bank_shares, 0);
        EXPECT_EQ(p.protection_turns, 0);
        EXPECT_EQ(p.credits, 777000 + slot);
        EXPECT_EQ(p.score, 90000 + slot);

        // Every other byte of the record is the loaded one.
        PlayerRecord expected = before[slot];
        expected.name = "*";
        expected.bank_shares = 0;
        expected.protection_turns = 0;
        EXPECT_EQ(p.encode(), expected.encode()) << slot;
    }
}

TEST(CreateComputerEmpire, SetsTheTableFieldsOfSlot1) {
    const PlayerTable before = occupied_table();
    PlayerTable players = before;
    create_computer_empire(players, start_values());

    const PlayerRecord& p = players[1];
    EXPECT_EQ(std::string(p.name.raw().data(), 20), "COMPUTER_CONTROLLED_");
    EXPECT_TRUE(players.slot1_is_computer_empire());
    EXPECT_EQ(p.empire_name.text(), "The VAvovov");
    EXPECT_EQ(p.ore_planets, 10);  // not start_ore_planets
    EXPECT_EQ(p.food_planets, 3);
    EXPECT_EQ(p.soldier_planets, 5);
    EXPECT_EQ(p.insurgency, 0);
    EXPECT_EQ(p.population, -200);
    EXPECT_EQ(p.credits, 123456);
    EXPECT_EQ(p.food, 23456);
    EXPECT_EQ(p.army_effectiveness, 90);
    EXPECT_EQ(p.flagship_strength, 40);
    EXPECT_EQ(p.soldiers, 75);
    EXPECT_EQ(p.fighters, 11);
    EXPECT_EQ(p.defense_platforms, 12);
    EXPECT_EQ(p.heavy_cruisers, 13);
    EXPECT_EQ(p.plasma_torpedoes, 14);
    EXPECT_EQ(p.generals, 2);
    EXPECT_EQ(p.day_count, -150);
    EXPECT_EQ(p.agents, 6);
    EXPECT_EQ(p.transporters, 8);
    EXPECT_EQ(p.protection_turns, 0);

    // The fields outside the table keep the old player's values.
    const PlayerRecord& old = before[1];
    EXPECT_EQ(p.bank_balance, old.bank_balance);
    EXPECT_EQ(p.score, old.score);
    EXPECT_EQ(p.turns_left, old.turns_left);
    EXPECT_EQ(p.bank_shares, old.bank_shares);
    EXPECT_EQ(p.lotto_tickets, old.lotto_tickets);
    EXPECT_EQ(p.armageddon_devices, old.armageddon_devices);
    EXPECT_EQ(p.reserved_22, old.reserved_22);
    EXPECT_EQ(p.reserved_74, old.reserved_74);

    for (int slot = 2; slot <= kSlotCount; ++slot) {
        EXPECT_EQ(players[slot].encode(), before[slot].encode()) << slot;
    }
}

TEST(CreateComputerEmpire, HasHalfAsManySoldiersAgainRoundedDown) {
    struct Case {
        i16 start;
        i32 soldiers;
    };
    for (Case c : {Case{50, 75}, {51, 76}, {0, 0}, {1, 1}, {-3, -5}, {32767, 49150}}) {
        PlayerTable players;
        GameRecord game = start_values();
        game.start_soldiers = c.start;
        create_computer_empire(players, game);
        EXPECT_EQ(players[1].soldiers, c.soldiers) << c.start;
    }
}

}  // namespace
}  // namespace kv
