// make_demo DIR: writes a small game into DIR (created when missing) for a first look at
// KVMAINT: the configuration, game, player and treaty files of a fresh game with the computer
// empire in slot 1 and three player empires, a fresh lotto pool, empty ticket and
// covert-operation files, the first editions of the news and the score bulletin.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/game_record.h"
#include "gamedata/lotto_pool.h"
#include "gamedata/message_files.h"
#include "gamedata/player_record.h"
#include "gamedata/random.h"
#include "gamedata/treaty_matrix.h"

namespace {

using namespace kv;

PlayerRecord computer_empire(const GameRecord& game) {
    PlayerRecord p;
    p.name = kComputerMarker;
    p.empire_name = "The VAvovov";
    p.ore_planets = 10;
    p.food_planets = game.start_food_planets;
    p.soldier_planets = game.start_soldier_planets + 1;
    p.population = game.start_population;
    p.credits = game.start_credits;
    p.food = game.start_food;
    p.army_effectiveness = game.start_army_effectiveness;
    p.flagship_strength = game.start_flagship;
    p.soldiers = game.start_soldiers * 3 / 2;
    p.fighters = game.start_fighters;
    p.defense_platforms = game.start_defense_platforms;
    p.heavy_cruisers = game.start_heavy_cruisers;
    p.plasma_torpedoes = game.start_torpedoes;
    p.generals = game.start_generals;
    p.day_count = -150;
    p.agents = game.start_agents;
    p.transporters = game.start_transporters;
    return p;
}

PlayerRecord player_empire(const GameRecord& game, std::string_view name, std::string_view empire,
                           i32 planets_bought, i16 days) {
    PlayerRecord p;
    p.name = name;
    p.empire_name = empire;
    p.ore_planets = game.start_ore_planets + planets_bought;
    p.food_planets = game.start_food_planets + planets_bought / 2;
    p.soldier_planets = game.start_soldier_planets + 1;
    p.population = game.start_population * (1 + planets_bought);
    p.credits = game.start_credits + 2500 * planets_bought;
    p.food = game.start_food;
    p.army_effectiveness = game.start_army_effectiveness;
    p.soldiers = game.start_soldiers + 20 * planets_bought;
    p.fighters = 5 * planets_bought;
    p.generals = game.start_generals;
    p.agents = 2 + planets_bought;
    p.transporters = game.start_transporters;
    p.day_count = days;
    p.protection_turns = game.start_protection_turns;
    return p;
}

void write_lines(const GameDir& dir, std::string_view name,
                 std::initializer_list<std::string_view> lines) {
    TextWriter out(dir, name);
    for (std::string_view line : lines) out.line(line);
    out.close();
}

void write_edition(const GameDir& dir, std::string_view name, std::string_view colour,
                   const std::string& date, std::string_view event) {
    std::string masthead = std::string(colour) + "Ruz Eza Ziriv Ovevi";
    std::string as_of = "As of " + date;
    write_lines(dir, name,
                {masthead, as_of, "===================", event, "----------------", " ", " "});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo DIR\n");
        return 2;
    }
    try {
        std::filesystem::create_directories(argv[1]);
        GameDir dir(argv[1]);

        GameConfig config = GameConfig::defaults();
        config.store(dir);

        GameRecord game;
        game.apply_defaults();
        game.sysop_name = "Demo Sysop";
        game.bbs_name = "The Demo Board";
        game.store(dir);

        PlayerTable players;
        for (int slot = 1; slot <= kSlotCount; ++slot) players[slot].name = "*";
        players[1] = computer_empire(game);
        players[2] = player_empire(game, "Mira Quell", "Quellan Reach", 6, 12);
        players[3] = player_empire(game, "Dax Orin", "Orin Combine", 3, 9);
        players[4] = player_empire(game, "Sable", "Sable Dominion", 1, 3);
        players[2].bank_balance = 40000;
        players.store(dir);

        TreatyMatrix treaties;
        treaties.at(2, 3).days_left = 5;
        treaties.at(3, 2).days_left = 5;
        treaties.at(2, 4).days_left = 1;
        treaties.at(4, 2).days_left = 1;
        treaties.store(dir);

        LottoPool pool;
        GameRandom random;
        draw_new_pool(pool, random);
        pool.next_ticket = 1;
        pool.store(dir);

        for (const char* name : {"PICK8.DAT", "JACK.DAT", "SAB.DAT", "SAB.REC"}) {
            empty_file(dir, name);
        }
        write_lines(dir, "GALAXY.REC", {" 0 "});

        std::string date = date_text(SystemClock().today());
        write_edition(dir, kTodayNewsAsc, "", date, "Korvane reset");
        write_edition(dir, kTodayNewsAns, ansi::kBrightRed, date, "Korvane reset");
        write_edition(dir, kYesterdayNewsAsc, "", date, "Korvane terminated");
        write_edition(dir, kYesterdayNewsAns, ansi::kBrightRed, date, "Korvane terminated");
        for (const char* ext : {".ASC", ".ANS"}) {
            write_lines(dir, config.score_path + ext,
                        {"Sorry.... No one is playing yet! JOIN!!!!"});
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
