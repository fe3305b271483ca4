// The game record (GAME.DAT, one record of 435 bytes) and the configuration file GAME.CFG.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "gamedata/game_dir.h"
#include "gamedata/numbers.h"
#include "gamedata/record_bytes.h"

namespace kv {

inline constexpr std::size_t kGameRecordSize = 435;
inline constexpr const char* kGameFile = "GAME.DAT";
inline constexpr const char* kConfigFile = "GAME.CFG";

struct GameRecord {
    i16 time_limit = 0;
    FixedText<25> sysop_name;
    FixedText<25> bbs_name;
    i16 input_buffer_size = 0;
    i16 output_buffer_size = 0;
    std::array<std::uint8_t, 2> reserved_56{};
    double bank_fund_1 = 0;
    double bank_fund_2 = 0;
    double bank_fund_3 = 0;
    double bank_fund_4 = 0;
    double bank_fund_5 = 0;
    i16 bank_shares_unsold = 0;
    i32 super_jackpot = 0;
    i16 bank_president = 0;
    i32 bank_share_price_capped = 0;
    i32 bank_share_price = 0;
    i32 bank_president_floor = 0;
    FixedText<79> bank_notice_1;
    FixedText<79> bank_notice_2;
    FixedText<79> bank_notice_3;
    i16 start_protection_turns = 0;
    i16 daily_turns = 0;
    i16 daily_covert_ops = 0;
    i16 bank_tax = 0;
    i16 bank_interest = 0;
    i16 start_ore_planets = 0;
    i16 start_food_planets = 0;
    i16 start_soldier_planets = 0;
    i16 start_agents = 0;
    i16 start_transporters = 0;
    i32 start_food = 0;
    i32 start_credits = 0;
    i16 start_population = 0;
    i16 start_generals = 0;
    i16 start_soldiers = 0;
    i16 start_heavy_cruisers = 0;
    i16 start_fighters = 0;
    i16 start_torpedoes = 0;
    i16 start_defense_platforms = 0;
    i16 start_flagship = 0;
    i16 start_army_effectiveness = 0;
    i32 market_food = 0;
    i32 planets = 0;
    i16 price_soldiers = 0;
    i16 price_fighters = 0;
    i16 price_defense_platforms = 0;
    i16 price_heavy_cruisers = 0;
    i16 price_agents = 0;
    i16 price_torpedoes = 0;
    i16 price_transporters = 0;
    i16 price_generals = 0;
    i32 price_flagship = 0;
    i16 price_planets = 0;
    i32 price_armageddon = 0;

    // Bytes beyond `bytes` read as zero (a record of zeros reads blank text as NUL bytes).
    static GameRecord decode(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kGameRecordSize> encode() const;

    // Sets every field that has a default to it, leaving the others as they are.
    void apply_defaults();

    // Writes the record as record 1 of GAME.DAT, leaving whatever follows it untouched.
    void store(const GameDir& dir) const;
};

// The two settings of GAME.CFG.
struct GameConfig {
    std::string score_path;
    std::string dorinfo_path;

    static GameConfig defaults() { return {"SCFILE", "DORINFO1.DEF"}; }

    // Reads the first two items of GAME.CFG: error 53 when it is missing, 62 when it holds
    // fewer than two items.
    static GameConfig load(const GameDir& dir);

    // Writes both settings, one a line, so that load() reads them back as they stand: a
    // setting that holds a comma, begins or ends with a blank, or is empty is written between
    // double quotes, any other as it is.
    void store(const GameDir& dir) const;
};

}  // namespace kv
