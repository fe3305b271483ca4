// The player record (one empire) and the player table of twenty slots, stored in KVUSER.DAT.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gamedata/game_dir.h"
#include "gamedata/numbers.h"
#include "gamedata/record_bytes.h"
#include "gamedata/record_file.h"

namespace kv {

inline constexpr std::size_t kPlayerRecordSize = 362;
inline constexpr int kSlotCount = 20;
inline constexpr const char* kPlayerFile = "KVUSER.DAT";
// The computer empire's name marker as the 20-character name field holds it.
inline constexpr std::string_view kComputerMarker = "COMPUTER_CONTROLLED_PLAYER_1";

struct PlayerRecord {
    i16 lotto_tickets = 0;
    FixedText<20> name;
    std::array<std::uint8_t, 10> reserved_22{};
    FixedText<20> bribed_generals;
    FixedText<20> bribed_agents;
    i16 flagship_level = 0;
    std::array<std::uint8_t, 160> reserved_74{};
    FixedText<40> empire_name;
    i16 comms_center_down = 0;
    i16 logistics_center_down = 0;
    double bank_balance = 0;
    i16 bank_shares = 0;
    i32 ore_planets = 0;
    i32 food_planets = 0;
    i32 soldier_planets = 0;
    i16 insurgency = 0;
    i32 population = 0;
    i32 credits = 0;
    i32 food = 0;
    i16 army_effectiveness = 0;
    i16 flagship_strength = 0;
    i32 soldiers = 0;
    i32 fighters = 0;
    i32 defense_platforms = 0;
    i32 heavy_cruisers = 0;
    i32 plasma_torpedoes = 0;
    i32 generals = 0;
    i16 day_count = 0;
    i32 agents = 0;
    i32 transporters = 0;
    i16 armageddon_devices = 0;
    i32 score = 0;
    i16 turns_left = 0;
    i16 protection_turns = 0;

    // Bytes beyond `bytes` read as zero.
    static PlayerRecord decode(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kPlayerRecordSize> encode() const;

    // Name "*" (trailing blanks removed). A blank name is an occupied slot.
    bool is_empty() const { return name.text() == "*"; }
};

// The record's field table (record_bytes.h): every field with its name, offset and member.
template <typename Rec, typename F>
requires std::same_as<std::remove_const_t<Rec>, PlayerRecord>
void for_each_field(Rec& p, F&& field) {
    field("lotto_tickets", 0, p.lotto_tickets);
    field("name", 2, p.name);
    field("reserved_22", 22, p.reserved_22);
    field("bribed_generals", 32, p.bribed_generals);
    field("bribed_agents", 52, p.bribed_agents);
    field("flagship_level", 72, p.flagship_level);
    field("reserved_74", 74, p.reserved_74);
    field("empire_name", 234, p.empire_name);
    field("comms_center_down", 274, p.comms_center_down);
    field("logistics_center_down", 276, p.logistics_center_down);
    field("bank_balance", 278, p.bank_balance);
    field("bank_shares", 286, p.bank_shares);
    field("ore_planets", 288, p.ore_planets);
    field("food_planets", 292, p.food_planets);
    field("soldier_planets", 296, p.soldier_planets);
    field("insurgency", 300, p.insurgency);
    field("population", 302, p.population);
    field("credits", 306, p.credits);
    field("food", 310, p.food);
    field("army_effectiveness", 314, p.army_effectiveness);
    field("flagship_strength", 316, p.flagship_strength);
    field("soldiers", 318, p.soldiers);
    field("fighters", 322, p.fighters);
    field("defense_platforms", 326, p.defense_platforms);
    field("heavy_cruisers", 330, p.heavy_cruisers);
    field("plasma_torpedoes", 334, p.plasma_torpedoes);
    field("generals", 338, p.generals);
    field("day_count", 342, p.day_count);
    field("agents", 344, p.agents);
    field("transporters", 348, p.transporters);
    field("armageddon_devices", 352, p.armageddon_devices);
    field("score", 354, p.score);
    field("turns_left", 358, p.turns_left);
    field("protection_turns", 360, p.protection_turns);
}

class PlayerTable {
  public:
    // Slot 1..20; any other number is a fault of the caller (std::out_of_range).
    PlayerRecord& operator[](int slot) { return slots_.at(index(slot)); }
    const PlayerRecord& operator[](int slot) const { return slots_.at(index(slot)); }

    static bool valid_slot(long slot) { return slot >= 1 && slot <= kSlotCount; }

    // Slot 1 holding the computer-empire marker (as the name field stores it).
    bool slot1_is_computer_empire() const;

    // Records 1..20 from the file's bytes; bytes beyond them read as zero.
    static PlayerTable decode(std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> encode() const;

    // Records 1..20 from KVUSER.DAT, a short file taken as `rule` says (gamedata/record_file.h);
    // `held`, when given, is told what the file held of them.
    static PlayerTable load(const GameDir& dir, ShortFile rule, RecordsHeld* held = nullptr);

    // Replaces KVUSER.DAT as a whole, keeping any bytes the old file held beyond the table.
    void store(GameDir& dir) const;

  private:
    static std::size_t index(int slot);
    std::array<PlayerRecord, kSlotCount> slots_;
};

// "A" for slot 1 .. "T" for slot 20: the character whose code is the slot number + 64, as the
// score bulletin names the slots.
std::string slot_letter(i16 slot);

}  // namespace kv
