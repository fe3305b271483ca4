#include "gamedata/game_record.h"

#include <algorithm>
#include <filesystem>

#include "gamedata/text_items.h"

namespace kv {

GameRecord GameRecord::decode(std::span<const std::uint8_t> bytes) {
    return decode_record<GameRecord, kGameRecordSize>(bytes);
}

GameRecord GameRecord::load(const GameDir& dir, ShortFile rule, RecordsHeld* held) {
    GameRecord game;
    const RecordsHeld read = read_records(
        dir, kGameFile, kGameRecordSize, 1, rule,
        [&](std::size_t, std::span<const std::uint8_t> bytes) { game = decode(bytes); });
    if (held != nullptr) *held = read;
    return game;
}

std::array<std::uint8_t, kGameRecordSize> GameRecord::encode() const {
    return encode_record<kGameRecordSize>(*this);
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

void GameRecord::store(GameDir& dir) const {
    dir.replace_keeping_tail(kGameFile, encode());
}

TextItemReader GameConfig::reader(const GameDir& dir, std::string_view name) {
    return TextItemReader(dir, name, ByteSource::Extent::kToEnd, kBound);
}

void GameConfig::check_bound(const GameDir& dir, const TextItemReader& reader,
                             std::string_view name) {
    if (reader.offset() < kBound || dir.size(name).value_or(0) <= kBound) return;
    throw RunError(err::kBadFileName, dir.resolve(name).string() +
                                          ": its two items (score path, DORINFO path) run past "
                                          "the " +
                                          std::to_string(kBound) + " bytes two paths can take");
}

GameConfig GameConfig::load(const GameDir& dir, std::string_view name) {
    TextItemReader reader = GameConfig::reader(dir, name);
    GameConfig cfg;
    try {
        cfg.score_path = reader.read_item();
        cfg.dorinfo_path = reader.read_item();
        check_bound(dir, reader, name);
    } catch (const RunError& e) {
        if (e.code() != err::kInputPastEnd) throw;
        throw RunError(e.code(), dir.resolve(name).string() +
                                     ": fewer than its two items (score path, DORINFO path)");
    }
    return cfg;
}

namespace {
// The item as the item reader takes it back whole: one that holds a comma, begins or ends with
// a blank, or is empty (a bare empty line is skipped on reading) goes between double quotes;
// so does one with a tab at an end, as it always has, unless it holds a double quote, which no
// quoted item can: a tab being part of an item, it reads back whole as it stands. Any other is
// written as it stands.
std::string config_item(const std::string& item) {
    const auto at_ends = [&](char c) { return item.front() == c || item.back() == c; };
    const bool quoted = item.empty() || item.find(',') != std::string::npos || at_ends(' ') ||
                        (at_ends('\t') && item.find('"') == std::string::npos);
    return quoted ? '"' + item + '"' : item;
}
}  // namespace

void GameConfig::store(GameDir& dir) const {
    std::string text = config_item(score_path) + "\r\n" + config_item(dorinfo_path) + "\r\n";
    dir.replace(kConfigFile,
                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A path such as C:\BBS\SCFILE carried over from a DOS board names a folder that does not
// exist here.
std::optional<std::string> GameConfig::missing_score_folder(const GameDir& dir) const {
    namespace fs = std::filesystem;
    for (const char* extension : {".ASC", ".ANS"}) {
        const fs::path twin = dir.resolve(score_path + extension);
        std::error_code ec;
        if (fs::is_directory(twin.parent_path(), ec)) continue;
        fs::path shown;
        for (const fs::path& part : fs::absolute(twin, ec)) {
            if (part != ".") shown /= part;
        }
        // In the system's own spelling (on Windows with backslashes only).
        return fs::path(ec ? twin : shown).make_preferred().string();
    }
    return std::nullopt;
}

}  // namespace kv
