// The game record (GAME.DAT, one record of 435 bytes) and the configuration file GAME.CFG.
#pragma once

#include <array>
#include <concepts>
#include <optional>
#include <span>
#include <string>

#include "gamedata/game_dir.h"
#include "gamedata/numbers.h"
#include "gamedata/record_bytes.h"
#include "gamedata/record_file.h"
#include "gamedata/text_items.h"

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

    // Record 1 of GAME.DAT, a short file taken as `rule` says (gamedata/record_file.h);
    // `held`, when given, is told what the file held of it.
    static GameRecord load(const GameDir& dir, ShortFile rule, RecordsHeld* held = nullptr);

    // Sets every field that has a default to it, leaving the others as they are.
    void apply_defaults();

    // Writes the record as record 1 of GAME.DAT, leaving whatever follows it untouched.
    void store(GameDir& dir) const;
};

// The record's field table (record_bytes.h): every field with its name, offset and member.
template <typename Rec, typename F>
requires std::same_as<std::remove_const_t<Rec>, GameRecord>
void for_each_field(Rec& g, F&& field) {
    field("time_limit", 0, g.time_limit);
    field("sysop_name", 2, g.sysop_name);
    field("bbs_name", 27, g.bbs_name);
    field("input_buffer_size", 52, g.input_buffer_size);
    field("output_buffer_size", 54, g.output_buffer_size);
    field("reserved_56", 56, g.reserved_56);
    field("bank_fund_1", 58, g.bank_fund_1);
    field("bank_fund_2", 66, g.bank_fund_2);
    field("bank_fund_3", 74, g.bank_fund_3);
    field("bank_fund_4", 82, g.bank_fund_4);
    field("bank_fund_5", 90, g.bank_fund_5);
    field("bank_shares_unsold", 98, g.bank_shares_unsold);
    field("super_jackpot", 100, g.super_jackpot);
    field("bank_president", 104, g.bank_president);
    field("bank_share_price_capped", 106, g.bank_share_price_capped);
    field("bank_share_price", 110, g.bank_share_price);
    field("bank_president_floor", 114, g.bank_president_floor);
    field("bank_notice_1", 118, g.bank_notice_1);
    field("bank_notice_2", 197, g.bank_notice_2);
    field("bank_notice_3", 276, g.bank_notice_3);
    field("start_protection_turns", 355, g.start_protection_turns);
    field("daily_turns", 357, g.daily_turns);
    field("daily_covert_ops", 359, g.daily_covert_ops);
    field("bank_tax", 361, g.bank_tax);
    field("bank_interest", 363, g.bank_interest);
    field("start_ore_planets", 365, g.start_ore_planets);
    field("start_food_planets", 367, g.start_food_planets);
    field("start_soldier_planets", 369, g.start_soldier_planets);
    field("start_agents", 371, g.start_agents);
    field("start_transporters", 373, g.start_transporters);
    field("start_food", 375, g.start_food);
    field("start_credits", 379, g.start_credits);
    field("start_population", 383, g.start_population);
    field("start_generals", 385, g.start_generals);
    field("start_soldiers", 387, g.start_soldiers);
    field("start_heavy_cruisers", 389, g.start_heavy_cruisers);
    field("start_fighters", 391, g.start_fighters);
    field("start_torpedoes", 393, g.start_torpedoes);
    field("start_defense_platforms", 395, g.start_defense_platforms);
    field("start_flagship", 397, g.start_flagship);
    field("start_army_effectiveness", 399, g.start_army_effectiveness);
    field("market_food", 401, g.market_food);
    field("planets", 405, g.planets);
    field("price_soldiers", 409, g.price_soldiers);
    field("price_fighters", 411, g.price_fighters);
    field("price_defense_platforms", 413, g.price_defense_platforms);
    field("price_heavy_cruisers", 415, g.price_heavy_cruisers);
    field("price_agents", 417, g.price_agents);
    field("price_torpedoes", 419, g.price_torpedoes);
    field("price_transporters", 421, g.price_transporters);
    field("price_generals", 423, g.price_generals);
    field("price_flagship", 425, g.price_flagship);
    field("price_planets", 429, g.price_planets);
    field("price_armageddon", 431, g.price_armageddon);
}

// The two settings of GAME.CFG.
struct GameConfig {
    std::string score_path;
    std::string dorinfo_path;

    static GameConfig defaults() { return {"SCFILE", "DORINFO1.DEF"}; }

    // Reads the first two items of GAME.CFG (or of the game's file `name` that holds a copy of
    // it): error 53 when it is missing, 62 when it holds fewer than two items (the message
    // names the file and says so).
    // GAME.CFG is read no further than kBound bytes, room for its two paths with quotes,
    // blanks and line ends: a file of any length (a link to a device) costs no more.
    static GameConfig load(const GameDir& dir, std::string_view name = kConfigFile);
    static constexpr std::uint64_t kBound = 16384;
    // GAME.CFG's reader, bounded so; and, once both items are read, error 64 when they ran to
    // the bound of a longer file (an item no path can be, which would otherwise be cut short).
    static TextItemReader reader(const GameDir& dir, std::string_view name = kConfigFile);
    static void check_bound(const GameDir& dir, const TextItemReader& reader,
                            std::string_view name = kConfigFile);

    // Writes both settings, one a line, so that load() reads them back as they stand: a
    // setting that holds a comma, begins or ends with a blank, or is empty is written between
    // double quotes, any other as it is.
    void store(GameDir& dir) const;

    // The score bulletin's twin (score_path and ".ASC" or ".ANS") whose folder does not exist,
    // as the system spells the path, or nothing when both folders are there. The night stops on
    // such a path before it changes a file.
    std::optional<std::string> missing_score_folder(const GameDir& dir) const;
};

}  // namespace kv
