#include "configuration/settings_screens.h"

#include <algorithm>
#include <string>

namespace kv {

namespace {
constexpr i16 kBufferLimit = 4096;

template <typename Int>
MenuItem number_item(int row, std::string label, std::string prompt, Int& field) {
    MenuItem item;
    item.row = row;
    item.label = std::move(label);
    item.value = [&field] { return printed_value(field); };
    item.enter = [&field, prompt = std::move(prompt)](ConfigSession& s) {
        enter_number(line_editor(s, prompt), field);
    };
    return item;
}

MenuItem path_item(int row, std::string label, std::string prompt, std::string& setting) {
    MenuItem item;
    item.row = row;
    item.label = std::move(label);
    item.value = [&setting] { return text_value(setting); };
    item.enter = [&setting, prompt = std::move(prompt)](ConfigSession& s) {
        enter_text(line_editor(s, prompt), setting);
    };
    return item;
}

// A buffer size: a 16-bit entry, then kept within 0..4096 whatever was typed.
MenuItem buffer_item(int row, std::string label, std::string prompt, i16& field) {
    MenuItem item;
    item.row = row;
    item.label = std::move(label);
    item.value = [&field] { return number_value(field); };
    item.enter = [&field, prompt = std::move(prompt)](ConfigSession& s) {
        enter_number(line_editor(s, prompt), field);
        field = std::clamp<i16>(field, 0, kBufferLimit);
    };
    return item;
}

MenuItem exit_item(int row) {
    MenuItem item;
    item.row = row;
    item.label = "Exit";
    item.blank_width = 0;
    return item;
}
}  // namespace

std::vector<MenuItem> file_paths_items(ConfigSession& session) {
    GameConfig& c = session.config;
    GameRecord& g = session.game;
    return {
        path_item(6, "Path to scores (include filename)",
                  "Path to score file (filename, no extension):", c.score_path),
        path_item(7, "FULL path to Dorinfo1.def", "FULL path to Dorinfo1.def:", c.dorinfo_path),
        buffer_item(9, "Input Buffer (bytes)", "Input buffer (bytes):", g.input_buffer_size),
        buffer_item(10, "Output Buffer (bytes)", "Output buffer (bytes):", g.output_buffer_size),
        exit_item(18),
    };
}

std::vector<MenuItem> game_variables_items(ConfigSession& session) {
    GameRecord& g = session.game;
    MenuItem planets =
        number_item(9, "Starting number of planets", "Starting number of planets:", g.planets);
    planets.redraw_label = "Starting number of planets available";
    MenuItem computer;
    computer.row = 15;
    computer.label = "Activate computer empire?";
    computer.value = [&session] { return flag_value(session.computer_empire); };
    computer.enter = [](ConfigSession& s) { s.computer_empire = !s.computer_empire; };
    return {
        number_item(6, "Daily number of turns", "Daily number of turns:", g.daily_turns),
        number_item(7, "Daily number of covert operations",
                    "Daily number of covert operations:", g.daily_covert_ops),
        number_item(8, "Starting food market reserves",
                    "Starting food market reserves:", g.market_food),
        planets,
        number_item(10, "Starting protection turns",
                    "Starting protection turns:", g.start_protection_turns),
        number_item(12, "Default bank tax", "Default bank tax rate:", g.bank_tax),
        number_item(13, "Default bank interest rate",
                    "Default bank interest rate:", g.bank_interest),
        computer,
        exit_item(18),
    };
}

std::vector<MenuItem> supply_prices_items(ConfigSession& session) {
    GameRecord& g = session.game;
    return {
        number_item(6, "Starting price of Soldiers",
                    "Starting price of Soldiers:", g.price_soldiers),
        number_item(7, "Starting price of Fighters",
                    "Starting price of Fighters:", g.price_fighters),
        number_item(8, "Starting price of Defense",
                    "Starting price of D. Platforms:", g.price_defense_platforms),
        number_item(9, "Starting price of Heavy Cruisers",
                    "Starting price of Cruisers:", g.price_heavy_cruisers),
        number_item(10, "Starting price of Plasma Torpedoes",
                    "Starting price of Torpedoes:", g.price_torpedoes),
        number_item(11, "Starting price of Generals",
                    "Starting price of Generals:", g.price_generals),
        number_item(12, "Starting price of Transporters",
                    "Starting price of Transporters:", g.price_transporters),
        number_item(13, "Starting price of Agents", "Starting price of Agents:", g.price_agents),
        number_item(14, "Starting price of Planets", "Starting price of Planets:", g.price_planets),
        number_item(15, "Starting price of Flagship",
                    "Starting price of Flagship:", g.price_flagship),
        number_item(16, "Starting price of Armageddon",
                    "Starting price of Armageddon:", g.price_armageddon),
        exit_item(18),
    };
}

std::vector<MenuItem> player_variables_items(ConfigSession& session) {
    GameRecord& g = session.game;
    return {
        number_item(5, "Starting Ore planets", "Starting Ore planets:", g.start_ore_planets),
        number_item(6, "Starting Food planets", "Starting Food planets:", g.start_food_planets),
        number_item(7, "Starting Soldier planets",
                    "Starting Soldier planets:", g.start_soldier_planets),
        number_item(8, "Starting food reserves", "Starting food reserves:", g.start_food),
        number_item(9, "Starting population", "Starting population:", g.start_population),
        number_item(10, "Starting credits", "Starting credits:", g.start_credits),
        number_item(11, "Starting soldiers", "Starting soldiers:", g.start_soldiers),
        number_item(12, "Starting fighters", "Starting fighters:", g.start_fighters),
        number_item(13, "Starting d. platforms",
                    "Starting defense platforms:", g.start_defense_platforms),
        number_item(14, "Starting heavy cruisers",
                    "Starting heavy cruisers:", g.start_heavy_cruisers),
        number_item(15, "Starting transporters", "Starting transporters:", g.start_transporters),
        number_item(16, "Starting generals", "Starting generals:", g.start_generals),
        number_item(17, "Starting agents", "Starting agents:", g.start_agents),
        number_item(18, "Starting flagship", "Starting flagship:", g.start_flagship),
        exit_item(19),
    };
}

void file_paths_screen(ConfigSession& session) {
    run_settings_screen(session, file_paths_items(session));
}
void player_variables_screen(ConfigSession& session) {
    run_settings_screen(session, player_variables_items(session));
}
void game_variables_screen(ConfigSession& session) {
    run_settings_screen(session, game_variables_items(session));
}
void supply_prices_screen(ConfigSession& session) {
    run_settings_screen(session, supply_prices_items(session));
}

}  // namespace kv
