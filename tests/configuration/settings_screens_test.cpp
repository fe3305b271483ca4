#include "configuration/settings_screens.h"

#include <gtest/gtest.h>

#include <functional>

#include "config_fixture.h"

namespace kv::test {
namespace {

using ScreenFn = void (*)(ConfigSession&);
using ItemsFn = std::vector<MenuItem> (*)(ConfigSession&);

struct NumberCase {
    ItemsFn items;
    ScreenFn screen_fn;
    int item;  // 1-based
    int row;
    const char* label;
    const char* prompt;
    int bits;
    std::function<i64(const GameRecord&)> field;
};

#define FIELD(name) [](const GameRecord& g) -> i64 { return g.name; }

const std::vector<NumberCase>& number_cases() {
    static const std::vector<NumberCase> cases{
        // Starting game variables
        {game_variables_items, game_variables_screen, 1, 6, "Daily number of turns",
         "Daily number of turns:", 16, FIELD(daily_turns)},
        {game_variables_items, game_variables_screen, 2, 7, "Daily number of covert operations",
         "Daily number of covert operations:", 16, FIELD(daily_covert_ops)},
        {game_variables_items, game_variables_screen, 3, 8, "Starting food market reserves",
         "Starting food market reserves:", 32, FIELD(market_food)},
        {game_variables_items, game_variables_screen, 4, 9, "Starting number of planets",
         "Starting number of planets:", 32, FIELD(planets)},
        {game_variables_items, game_variables_screen, 5, 10, "Starting protection turns",
         "Starting protection turns:", 16, FIELD(start_protection_turns)},
        {game_variables_items, game_variables_screen, 6, 12, "Default bank tax",
         "Default bank tax rate:", 16, FIELD(bank_tax)},
        {game_variables_items, game_variables_screen, 7, 13, "Default bank interest rate",
         "Default bank interest rate:", 16, FIELD(bank_interest)},
        // Starting supply prices
        {supply_prices_items, supply_prices_screen, 1, 6, "Starting price of Soldiers",
         "Starting price of Soldiers:", 16, FIELD(price_soldiers)},
        {supply_prices_items, supply_prices_screen, 2, 7, "Starting price of Fighters",
         "Starting price of Fighters:", 16, FIELD(price_fighters)},
        {supply_prices_items, supply_prices_screen, 3, 8, "Starting price of Defense",
         "Starting price of D. Platforms:", 16, FIELD(price_defense_platforms)},
        {supply_prices_items, supply_prices_screen, 4, 9, "Starting price of Heavy Cruisers",
         "Starting price of Cruisers:", 16, FIELD(price_heavy_cruisers)},
        {supply_prices_items, supply_prices_screen, 5, 10, "Starting price of Plasma Torpedoes",
         "Starting price of Torpedoes:", 16, FIELD(price_torpedoes)},
        {supply_prices_items, supply_prices_screen, 6, 11, "Starting price of Generals",
         "Starting price of Generals:", 16, FIELD(price_generals)},
        {supply_prices_items, supply_prices_screen, 7, 12, "Starting price of Transporters",
         "Starting price of Transporters:", 16, FIELD(price_transporters)},
        {supply_prices_items, supply_prices_screen, 8, 13, "Starting price of Agents",
         "Starting price of Agents:", 16, FIELD(price_agents)},
        {supply_prices_items, supply_prices_screen, 9, 14, "Starting price of Planets",
         "Starting price of Planets:", 16, FIELD(price_planets)},
        {supply_prices_items, supply_prices_screen, 10, 15, "Starting price of Flagship",
         "Starting price of Flagship:", 32, FIELD(price_flagship)},
        {supply_prices_items, supply_prices_screen, 11, 16, "Starting price of Armageddon",
         "Starting price of Armageddon:", 32, FIELD(price_armageddon)},
        // Starting player variables
        {player_variables_items, player_variables_screen, 1, 5, "Starting Ore planets",
         "Starting Ore planets:", 16, FIELD(start_ore_planets)},
        {player_variables_items, player_variables_screen, 2, 6, "Starting Food planets",
         "Starting Food planets:", 16, FIELD(start_food_planets)},
        {player_variables_items, player_variables_screen, 3, 7, "Starting Soldier planets",
         "Starting Soldier planets:", 16, FIELD(start_soldier_planets)},
        {player_variables_items, player_variables_screen, 4, 8, "Starting food reserves",
         "Starting food reserves:", 32, FIELD(start_food)},
        {player_variables_items, player_variables_screen, 5, 9, "Starting population",
         "Starting population:", 16, FIELD(start_population)},
        {player_variables_items, player_variables_screen, 6, 10, "Starting credits",
         "Starting credits:", 32, FIELD(start_credits)},
        {player_variables_items, player_variables_screen, 7, 11, "Starting soldiers",
         "Starting soldiers:", 16, FIELD(start_soldiers)},
        {player_variables_items, player_variables_screen, 8, 12, "Starting fighters",
         "Starting fighters:", 16, FIELD(start_fighters)},
        {player_variables_items, player_variables_screen, 9, 13, "Starting d. platforms",
         "Starting defense platforms:", 16, FIELD(start_defense_platforms)},
        {player_variables_items, player_variables_screen, 10, 14, "Starting heavy cruisers",
         "Starting heavy cruisers:", 16, FIELD(start_heavy_cruisers)},
        {player_variables_items, player_variables_screen, 11, 15, "Starting transporters",
         "Starting transporters:", 16, FIELD(start_transporters)},
        {player_variables_items, player_variables_screen, 12, 16, "Starting generals",
         "Starting generals:", 16, FIELD(start_generals)},
        {player_variables_items, player_variables_screen, 13, 17, "Starting agents",
         "Starting agents:", 16, FIELD(start_agents)},
        {player_variables_items, player_variables_screen, 14, 18, "Starting flagship",
         "Starting flagship:", 16, FIELD(start_flagship)},
    };
    return cases;
}

class SettingsScreenTest : public ConfigTest {
  protected:
    void SetUp() override { defaults(); }

    // Keys that go to item `item` of a screen of `count` items, type `text` into it and
    // leave by "Exit".
    void edit_item(int item, int count, std::string_view text) {
        keys.type(std::string(static_cast<std::size_t>(item - 1), '2') + "\r");
        keys.type(text);
        keys.type("\r" + std::string(static_cast<std::size_t>(count - item), '2') + "\r");
    }
    static std::string label_field(std::string_view label) {
        std::string s(label.substr(0, 35));
        s.resize(35, ' ');
        return s;
    }
};

TEST_F(SettingsScreenTest, EveryNumberItemHasItsRowLabelPromptFieldAndWidth) {
    for (const NumberCase& c : number_cases()) {
        SCOPED_TRACE(c.label);
        const int count = static_cast<int>(c.items(session).size());
        edit_item(c.item, count, "321");
        c.screen_fn(session);
        EXPECT_EQ(keys.remaining(), 0u);
        EXPECT_TRUE(keys.saw_prompt(std::string("    ") + c.prompt + " "));
        EXPECT_EQ(c.field(session.game), 321);
        EXPECT_EQ(screen.row_text(c.row, 46, 51), ">  321");

        edit_item(c.item, count, "100000");
        c.screen_fn(session);
        EXPECT_EQ(c.field(session.game), c.bits == 32 ? 100000 : 321);
    }
}

TEST_F(SettingsScreenTest, FirstDrawingShowsEveryItemAndExit) {
    struct ScreenCase {
        ItemsFn items;
        ScreenFn screen_fn;
        int exit_row;
    };
    for (const ScreenCase& s : {ScreenCase{game_variables_items, game_variables_screen, 18},
                                {supply_prices_items, supply_prices_screen, 18},
                                {player_variables_items, player_variables_screen, 19},
                                {file_paths_items, file_paths_screen, 18}}) {
        const int count = static_cast<int>(s.items(session).size());
        keys.type(std::string(static_cast<std::size_t>(count - 1), '2'));
        EXPECT_THROW(s.screen_fn(session), InputEnded);
        EXPECT_EQ(screen.row_text(s.exit_row, 11, 15), "Exit ");
        EXPECT_TRUE(coloured(s.exit_row, 11, 14, 15, 2));
        EXPECT_EQ(colour(s.exit_row, 15), (std::pair{15, 0}));
        for (const NumberCase& c : number_cases()) {
            if (c.items != s.items) continue;
            if (c.item == 4 && c.items == game_variables_items) continue;  // its label grows
            EXPECT_EQ(screen.row_text(c.row, 11, 45), label_field(c.label)) << c.label;
        }
    }
}

TEST_F(SettingsScreenTest, GameVariablesValuesAndThePlanetsLabelThatGrows) {
    keys.type("222");
    EXPECT_THROW(game_variables_screen(session), InputEnded);
    EXPECT_EQ(screen.row_text(6, 11, 51), label_field("Daily number of turns") + ">  7  ");
    EXPECT_EQ(screen.row_text(15, 11, 50), label_field("Activate computer empire?") + "> Yes");
    // Highlighted on item 4: drawn again, with the longer label cut to 35 columns.
    EXPECT_EQ(screen.row_text(9, 11, 53), "Starting number of planets availabl>  1500 ");
    EXPECT_TRUE(coloured(9, 11, 53, 15, 2));

    // A fresh drawing of the screen starts with the short label again; moving away redraws
    // it in normal colours with the long one.
    keys.type("2");
    EXPECT_THROW(game_variables_screen(session), InputEnded);
    EXPECT_EQ(screen.row_text(9, 11, 45), label_field("Starting number of planets"));
    keys.type("2222");
    EXPECT_THROW(game_variables_screen(session), InputEnded);
    EXPECT_EQ(screen.row_text(9, 11, 45), "Starting number of planets availabl");
    EXPECT_TRUE(coloured(9, 11, 53, 15, 0));
}

TEST_F(SettingsScreenTest, ComputerEmpireSwitch) {
    keys.type("2222222\r");
    EXPECT_THROW(game_variables_screen(session), InputEnded);
    EXPECT_FALSE(session.computer_empire);
    EXPECT_EQ(screen.row_text(15, 46, 50), "> No ");
    EXPECT_TRUE(coloured(15, 11, 49, 15, 2));
    keys.type("2222222\r\r2\r");
    game_variables_screen(session);
    EXPECT_FALSE(session.computer_empire);  // switched twice
    keys.type("2222222\r2\r");
    game_variables_screen(session);
    EXPECT_TRUE(session.computer_empire);
}

TEST_F(SettingsScreenTest, PricesAndFlagshipOutOfRange) {
    edit_item(1, 12, "40000");
    supply_prices_screen(session);
    EXPECT_EQ(session.game.price_soldiers, 1000);
    edit_item(10, 12, "40000");
    supply_prices_screen(session);
    EXPECT_EQ(session.game.price_flagship, 40000);
    // A price may be set to 0 or below; letters read as 0.
    edit_item(2, 12, "-3");
    supply_prices_screen(session);
    EXPECT_EQ(session.game.price_fighters, -3);
    edit_item(2, 12, "none");
    supply_prices_screen(session);
    EXPECT_EQ(session.game.price_fighters, 0);
}

TEST_F(SettingsScreenTest, PlayerVariablesUpFromFirstItemHighlightsExitOnRow19) {
    keys.type("8");
    EXPECT_THROW(player_variables_screen(session), InputEnded);
    EXPECT_EQ(screen.row_text(19, 11, 14), "Exit");
    EXPECT_TRUE(coloured(19, 11, 14, 15, 2));
    EXPECT_TRUE(coloured(5, 11, 50, 15, 0));
    EXPECT_EQ(screen.row_text(5, 11, 50), label_field("Starting Ore planets") + ">  2 ");
}

TEST_F(SettingsScreenTest, FilePathsEditTheConfigurationTexts) {
    edit_item(1, 5, "C:\\BBS\\KVSCORE");
    file_paths_screen(session);
    EXPECT_EQ(session.config.score_path, "C:\\BBS\\KVSCORE");
    EXPECT_TRUE(keys.saw_prompt("Path to score file (filename, no extension): "));
    EXPECT_EQ(screen.row_text(6, 11, 61),
              label_field("Path to scores (include filename)") + "> C:\\BBS\\KVSCORE");
    edit_item(2, 5, "");  // empty keeps
    file_paths_screen(session);
    EXPECT_EQ(session.config.dorinfo_path, "DORINFO1.DEF");
    edit_item(2, 5, "D:\\DOOR\\DORINFO1.DEF");
    file_paths_screen(session);
    EXPECT_EQ(session.config.dorinfo_path, "D:\\DOOR\\DORINFO1.DEF");
    EXPECT_TRUE(keys.saw_prompt("FULL path to Dorinfo1.def: "));
    // A path is typed 25 characters at most.
    edit_item(1, 5, std::string(30, 'P'));
    file_paths_screen(session);
    EXPECT_EQ(session.config.score_path, std::string(25, 'P'));
}

TEST_F(SettingsScreenTest, LongPathsFromTheConfigurationFileStayInsideTheMenuBox) {
    session.config.score_path = "/home/bbs/korvane/scores/SCFILE";
    session.config.dorinfo_path = "/home/bbs/nodes/node1/DORINFO1.DEF";
    const std::string frame_row = screen.row_text(8);
    keys.type("2");
    EXPECT_THROW(file_paths_screen(session), InputEnded);
    // First 25 characters, the rest of the row as the box leaves it.
    EXPECT_EQ(screen.row_text(6, 46, 74), "> /home/bbs/korvane/scores/ \xBA");
    EXPECT_EQ(screen.row_text(7, 46, 74), "> /home/bbs/nodes/node1/DOR \xBA");
    EXPECT_TRUE(coloured(7, 11, 72, 15, 2));
    EXPECT_EQ(screen.row_text(8, 1, 7), frame_row.substr(0, 6) + "\xBA");
    EXPECT_EQ(screen.row_text(6, 75, 80), std::string(6, ' '));
    EXPECT_EQ(session.config.score_path, "/home/bbs/korvane/scores/SCFILE");
    EXPECT_EQ(session.config.dorinfo_path, "/home/bbs/nodes/node1/DORINFO1.DEF");
}

TEST_F(SettingsScreenTest, BufferSizesStayWithin0To4096AfterEveryEnter) {
    struct Case {
        int item;
        i16 before;
        const char* text;
        i16 after;
        const char* shown;  // columns 46 to 51
    };
    for (const Case& c : {Case{3, 128, "5000", 4096, "> 4096"},
                          {3, 128, "-1", 0, "> 0   "},
                          {3, 9000, "", 4096, "> 4096"},
                          {3, -20, "", 0, "> 0   "},
                          {3, 128, "100000", 128, "> 128 "},
                          {3, 128, "2048.5", 2048, "> 2048"},
                          {4, 512, "5000", 4096, "> 4096"},
                          {4, 9000, "", 4096, "> 4096"},
                          {4, 512, "-1", 0, "> 0   "},
                          {4, 512, "abc", 0, "> 0   "}}) {
        i16& field = c.item == 3 ? session.game.input_buffer_size : session.game.output_buffer_size;
        field = c.before;
        edit_item(c.item, 5, c.text);
        file_paths_screen(session);
        EXPECT_EQ(field, c.after) << c.item << " " << c.text;
        EXPECT_EQ(screen.row_text(c.item + 6, 46, 51), c.shown) << c.item << " " << c.text;
    }
    EXPECT_TRUE(keys.saw_prompt("Input buffer (bytes): "));
    EXPECT_TRUE(keys.saw_prompt("Output buffer (bytes): "));
    EXPECT_EQ(screen.row_text(9, 11, 45), label_field("Input Buffer (bytes)"));
    EXPECT_EQ(screen.row_text(10, 11, 45), label_field("Output Buffer (bytes)"));
}

}  // namespace
}  // namespace kv::test
