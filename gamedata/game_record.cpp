#include "gamedata/game_record.h"

#include <algorithm>

#include "gamedata/text_items.h"

namespace kv {

namespace {
// One table of the record's layout serves decoding and encoding alike.
template <typename Rec, typename Io>
void layout(Rec& g, RecordCursor& c, Io io) {
    io.integer(c, 0, g.time_limit);
    io.text(c, 2, g.sysop_name);
    io.text(c, 27, g.bbs_name);
    io.integer(c, 52, g.input_buffer_size);
    io.integer(c, 54, g.output_buffer_size);
    io.raw(c, 56, g.reserved_56);
    io.real(c, 58, g.bank_fund_1);
    io.real(c, 66, g.bank_fund_2);
    io.real(c, 74, g.bank_fund_3);
    io.real(c, 82, g.bank_fund_4);
    io.real(c, 90, g.bank_fund_5);
    io.integer(c, 98, g.bank_shares_unsold);
    io.integer(c, 100, g.super_jackpot);
    io.integer(c, 104, g.bank_president);
    io.integer(c, 106, g.bank_share_price_capped);
    io.integer(c, 110, g.bank_share_price);
    io.integer(c, 114, g.bank_president_floor);
    io.text(c, 118, g.bank_notice_1);
    io.text(c, 197, g.bank_notice_2);
    io.text(c, 276, g.bank_notice_3);
    io.integer(c, 355, g.start_protection_turns);
    io.integer(c, 357, g.daily_turns);
    io.integer(c, 359, g.daily_covert_ops);
    io.integer(c, 361, g.bank_tax);
    io.integer(c, 363, g.bank_interest);
    io.integer(c, 365, g.start_ore_planets);
    io.integer(c, 367, g.start_food_planets);
    io.integer(c, 369, g.start_soldier_planets);
    io.integer(c, 371, g.start_agents);
    io.integer(c, 373, g.start_transporters);
    io.integer(c, 375, g.start_food);
    io.integer(c, 379, g.start_credits);
    io.integer(c, 383, g.start_population);
    io.integer(c, 385, g.start_generals);
    io.integer(c, 387, g.start_soldiers);
    io.integer(c, 389, g.start_heavy_cruisers);
    io.integer(c, 391, g.start_fighters);
    io.integer(c, 393, g.start_torpedoes);
    io.integer(c, 395, g.start_defense_platforms);
    io.integer(c, 397, g.start_flagship);
    io.integer(c, 399, g.start_army_effectiveness);
    io.integer(c, 401, g.market_food);
    io.integer(c, 405, g.planets);
    io.integer(c, 409, g.price_soldiers);
    io.integer(c, 411, g.price_fighters);
    io.integer(c, 413, g.price_defense_platforms);
    io.integer(c, 415, g.price_heavy_cruisers);
    io.integer(c, 417, g.price_agents);
    io.integer(c, 419, g.price_torpedoes);
    io.integer(c, 421, g.price_transporters);
    io.integer(c, 423, g.price_generals);
    io.integer(c, 425, g.price_flagship);
    io.integer(c, 429, g.price_planets);
    io.integer(c, 431, g.price_armageddon);
}

}  // namespace

GameRecord GameRecord::decode(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, kGameRecordSize> raw{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), raw.size()), raw.begin());
    RecordCursor cursor(raw);
    GameRecord g;
    layout(g, cursor, FieldReader{});
    return g;
}

std::array<std::uint8_t, kGameRecordSize> GameRecord::encode() const {
    std::array<std::uint8_t, kGameRecordSize> raw{};
    RecordCursor cursor(raw);
    layout(*this, cursor, FieldWriter{});
    return raw;
}

void GameRecord::apply_defaults() {
    time_limit = 30;
    sysop_name = "Orrin Talvey";
    bbs_name = "Korvane BBS";
    input_buffer_size = 128;
    output_buffer_size = 512;
    bank_shares_unsold = 100;
    bank_president = 0;
    bank_share_price_capped = 5000000;
    bank_share_price = 5000000;
    start_protection_turns = 20;
    daily_turns = 7;
    daily_covert_ops = 1;
    bank_tax = 10;
    bank_interest = 2;
    start_ore_planets = 2;
    start_food_planets = 0;
    start_soldier_planets = 0;
    start_agents = 0;
    start_transporters = 1;
    start_food = 10000;
    start_credits = 10000;
    start_population = 100;
    start_generals = 1;
    start_soldiers = 50;
    start_heavy_cruisers = 0;
    start_fighters = 0;
    start_torpedoes = 0;
    start_defense_platforms = 0;
    start_flagship = 0;
    start_army_effectiveness = 100;
    market_food = 20000;
    planets = 1500;
    price_soldiers = 1000;
    price_fighters = 1200;
    price_defense_platforms = 1600;
    price_heavy_cruisers = 6000;
    price_agents = 5000;
    price_torpedoes = 5500;
    price_transporters = 15000;
    price_generals = 13500;
    price_flagship = 60000;
    price_planets = 20000;
    price_armageddon = 25000000;
}

void GameRecord::store(const GameDir& dir) const {
    dir.replace_keeping_tail(kGameFile, encode());
}

GameConfig GameConfig::load(const GameDir& dir) {
    TextItemReader reader(dir, kConfigFile);
    GameConfig cfg;
    cfg.score_path = reader.read_item();
    cfg.dorinfo_path = reader.read_item();
    return cfg;
}

namespace {
// The item as the item reader takes it back whole: one that holds a comma, begins or ends with
// a blank, or is empty (a bare empty line is skipped on reading) goes between double quotes;
// any other is written as it stands.
std::string config_item(const std::string& item) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const bool quoted = item.empty() || item.find(',') != std::string::npos ||
                        blank(item.front()) || blank(item.back());
    return quoted ? '"' + item + '"' : item;
}
}  // namespace

void GameConfig::store(const GameDir& dir) const {
    std::string text = config_item(score_path) + "\r\n" + config_item(dorinfo_path) + "\r\n";
    dir.replace(kConfigFile,
                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace kv
