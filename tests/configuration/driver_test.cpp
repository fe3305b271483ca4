#include "configuration/driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "config_fixture.h"
#include "configuration/save.h"
#include "gamedata/journal.h"
#include "maintenance/driver.h"

namespace kv::test {
namespace {

class DriverTest : public ConfigTest {
  protected:
    // Every file of the directory with its bytes.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> all;
        for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
            std::string name = entry.path().filename().string();
            all[name] = tmp.get(name);
        }
        return all;
    }
    static std::string label_field(std::string_view label) {
        std::string s(label);
        s.resize(35, ' ');
        return s;
    }
    static std::string game_bytes(const GameRecord& g) {
        auto raw = g.encode();
        return {raw.begin(), raw.end()};
    }
};

TEST_F(DriverTest, StartUpInAnEmptyDirectory) {
    start_configuration(session);
    auto all = files();
    EXPECT_EQ(all,
              (std::map<std::string, std::string>{{"GAME.CFG", crlf({"SCFILE", "DORINFO1.DEF"})},
                                                  {"GAME.DAT", ""},
                                                  {"KVUSER.DAT", ""},
                                                  {"KVTREAT.DAT", ""}}));
    EXPECT_EQ(session.config.score_path, "SCFILE");
    EXPECT_EQ(session.config.dorinfo_path, "DORINFO1.DEF");
    GameRecord expected;
    expected.sysop_name.raw().fill('\0');
    expected.bbs_name.raw().fill('\0');
    expected.bank_notice_1.raw().fill('\0');
    expected.bank_notice_2.raw().fill('\0');
    expected.bank_notice_3.raw().fill('\0');
    expected.apply_defaults();
    EXPECT_EQ(game_bytes(session.game), game_bytes(expected));
    EXPECT_EQ(session.game.bank_notice_1.raw()[0], '\0');
    for (int slot = 1; slot <= kSlotCount; ++slot) EXPECT_TRUE(session.players[slot].is_empty());
    EXPECT_TRUE(session.reset_new_game);
    EXPECT_TRUE(session.computer_empire);
    EXPECT_EQ(session.current_item, 1);

    // The frame in 15 on 9 with its title, the help line, row 25 left as cleared.
    EXPECT_EQ(screen.row_text(1, 1, 4), "\xC9\xCD\xCD\xCD");
    EXPECT_EQ(screen.row_text(1, 5, 37), " [ Korvane Configuration v0.09 ] ");
    EXPECT_EQ(screen.row_text(1, 38, 80), std::string(42, '\xCD') + "\xBB");
    EXPECT_EQ(screen.row_text(12), "\xBA" + std::string(78, ' ') + "\xBA");
    EXPECT_EQ(screen.row_text(24), "\xC8" + std::string(78, '\xCD') + "\xBC");
    EXPECT_TRUE(coloured(1, 1, 80, 15, 9));
    EXPECT_TRUE(coloured(24, 1, 80, 15, 9));
    EXPECT_EQ(screen.row_text(21, 20, 59), "Use NUMLOCK and Up/Down arrows to select");
    EXPECT_TRUE(coloured(21, 2, 79, 15, 9));
    EXPECT_EQ(screen.row_text(25), std::string(80, ' '));
    EXPECT_TRUE(coloured(25, 1, 80, 7, 0));
}

// A save cut short left its journal: the start rolls it back before reading anything, and
// says so below the help line (and, through the session, on standard error at the end).
TEST_F(DriverTest, StartUpUndoesAnInterruptedSaveFirst) {
    tmp.put("GAME.CFG", crlf({"OLDSCORE", "DORINFO1.DEF"}));
    {
        Journal journal(tmp.dir(), "save");
        GameConfig{"NEWSCORE", "DORINFO1.DEF"}.store(tmp.dir());
    }  // never committed
    start_configuration(session);
    EXPECT_EQ(session.config.score_path, "OLDSCORE");
    EXPECT_FALSE(tmp.has(kJournalFile));
    const std::string line = "An interrupted save was undone: the game is as before it.";
    EXPECT_EQ(session.notice, line);
    EXPECT_EQ(screen.row_text(22, 5, 4 + static_cast<int>(line.size())), line);
    EXPECT_TRUE(coloured(22, 5, 4 + static_cast<int>(line.size()), 14, 9));
}

TEST_F(DriverTest, StartUpReadsExistingFiles) {
    GameRecord g;
    g.apply_defaults();
    g.time_limit = 45;
    g.sysop_name = "Mara";
    g.planets = 0;
    tmp.put("game.dat", game_bytes(g) + "tail");
    tmp.put("Game.Cfg", "\"C:\\KV,SCORES\"\r\nD:\\DORINFO1.DEF\r\n");
    PlayerTable players;
    for (int slot = 1; slot <= kSlotCount; ++slot) players[slot].name = "*";
    players[3].name = "Vex";
    auto player_bytes = players.encode();
    tmp.put("KVUSER.DAT", std::string(player_bytes.begin(), player_bytes.end()));
    TreatyMatrix treaties;
    treaties.at(2, 5).days_left = 9;
    auto treaty_bytes = treaties.encode();
    tmp.put("KVTREAT.DAT", std::string(treaty_bytes.begin(), treaty_bytes.end()));
    auto before = files();

    start_configuration(session);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(session.config.score_path, "C:\\KV,SCORES");
    EXPECT_EQ(session.config.dorinfo_path, "D:\\DORINFO1.DEF");
    EXPECT_EQ(game_bytes(session.game), game_bytes(g));
    EXPECT_EQ(session.players[3].name.text(), "Vex");
    EXPECT_TRUE(session.players[4].is_empty());
    EXPECT_EQ(session.treaties.at(2, 5).days_left, 9);
}

TEST_F(DriverTest, ShortFilesGetDefaultsAndABrokenConfigurationIsRewritten) {
    GameRecord g;
    g.time_limit = 45;
    g.daily_turns = 3;
    g.super_jackpot = 777;
    std::string bytes = game_bytes(g);
    tmp.put("GAME.DAT", bytes.substr(0, 434));
    tmp.put("GAME.CFG", "ONLYLINE\r\n");
    PlayerRecord p;
    p.name = "Vex";
    auto raw = p.encode();
    tmp.put("KVUSER.DAT", std::string(raw.begin(), raw.end() - 1));

    start_configuration(session);
    EXPECT_EQ(tmp.get("GAME.CFG"), crlf({"SCFILE", "DORINFO1.DEF"}));
    EXPECT_EQ(session.game.time_limit, 30);
    EXPECT_EQ(session.game.daily_turns, 7);
    EXPECT_EQ(session.game.super_jackpot, 777);  // no default: kept as read
    EXPECT_TRUE(session.players[1].is_empty());
    EXPECT_EQ(tmp.get("GAME.DAT"), bytes.substr(0, 434));
}

TEST_F(DriverTest, OneWholeRecordIsTakenAsItStands) {
    // 435 bytes of zeros: no defaults. One record of players: that slot as read, the others
    // empty slots.
    tmp.put("GAME.DAT", std::string(435, '\0'));
    PlayerRecord p;
    p.name = "Vex";
    auto raw = p.encode();
    tmp.put("KVUSER.DAT", std::string(raw.begin(), raw.end()));
    start_configuration(session);
    EXPECT_EQ(game_bytes(session.game), std::string(435, '\0'));
    EXPECT_EQ(session.players[1].name.text(), "Vex");
    EXPECT_TRUE(session.players[2].is_empty());
}

// A player file of fewer than twenty records: the slots it lacks (and one it holds only in
// part) are saved as empty slots, never as empires with a name of NUL bytes that the next
// night would play; the slots it holds are kept, or emptied as a new game empties them.
TEST_F(DriverTest, ShortPlayerFileGivesEmptySlotsForTheRecordsItLacks) {
    constexpr std::size_t kRecord = 362;
    // A slot that a new game empties: zeros but for the name "*" at offset 2, blank-padded.
    const std::string empty =
        std::string(2, '\0') + "*" + std::string(19, ' ') + std::string(kRecord - 22, '\0');
    auto empire = [](int slot) {
        PlayerRecord p;
        p.name = "Empire " + std::to_string(slot);
        p.credits = 1000 * slot;
        p.bank_shares = 3;
        p.protection_turns = 4;
        auto raw = p.encode();
        return std::string(raw.begin(), raw.end());
    };
    struct Case {
        std::size_t bytes;
        std::size_t whole;  // records held in full
    };
    for (const Case& c : {Case{kRecord, 1}, Case{2 * kRecord, 2}, Case{19 * kRecord, 19},
                          Case{kRecord + kRecord / 2, 1}}) {
        for (bool reset : {false, true}) {
            SCOPED_TRACE(std::to_string(c.bytes) + (reset ? " reset" : " kept"));
            TempGameDir dir;
            Screen s;
            ScriptedKeyboard k;
            ConfigSession run{
                .dir = dir.dir(), .screen = s, .keys = k, .random = random, .clock = clock};
            std::string file;
            for (int slot = 1; slot <= 20; ++slot) file += empire(slot);
            dir.put("KVUSER.DAT", file.substr(0, c.bytes));

            start_configuration(run);
            run.reset_new_game = reset;
            run.computer_empire = false;
            ASSERT_TRUE(save_game(run));

            const std::string saved = dir.get("KVUSER.DAT");
            ASSERT_EQ(saved.size(), 20 * kRecord);
            for (std::size_t slot = 1; slot <= 20; ++slot) {
                const std::string record = saved.substr((slot - 1) * kRecord, kRecord);
                if (slot > c.whole) {
                    EXPECT_EQ(record, empty) << slot;
                } else if (!reset) {
                    EXPECT_EQ(record, empire(static_cast<int>(slot))) << slot;
                } else {
                    PlayerRecord p = PlayerRecord::decode(
                        std::span(reinterpret_cast<const std::uint8_t*>(record.data()), kRecord));
                    EXPECT_TRUE(p.is_empty()) << slot;
                    EXPECT_EQ(p.credits, 1000 * static_cast<int>(slot));
                    EXPECT_EQ(p.bank_shares, 0);
                    EXPECT_EQ(p.protection_turns, 0);
                }
            }
        }
    }
}

TEST_F(DriverTest, FilesThatCannotBeReadAreSkippedWithoutAMessage) {
    std::filesystem::create_directory(tmp.path() / "GAME.DAT");
    std::filesystem::create_directory(tmp.path() / "GAME.CFG");
    std::filesystem::create_directory(tmp.path() / "KVUSER.DAT");
    EXPECT_NO_THROW(start_configuration(session));
    EXPECT_EQ(session.config.score_path, "SCFILE");
    EXPECT_EQ(session.game.time_limit, 30);
    EXPECT_TRUE(session.players[20].is_empty());
    EXPECT_EQ(tmp.get("KVTREAT.DAT"), "");
    EXPECT_EQ(screen.row_text(21, 20, 59), "Use NUMLOCK and Up/Down arrows to select");
}

TEST_F(DriverTest, MainMenuShowsTheSettingsAndWrapsAround) {
    start_configuration(session);
    keys.type("8");
    EXPECT_THROW(main_menu(session), InputEnded);
    struct Row {
        int row;
        std::string text;
    };
    for (const Row& r : {Row{6, label_field("Name of Sysop") + "> Orrin Talvey"},
                         {7, label_field("Name of BBS System") + "> Korvane BBS"},
                         {8, label_field("Reset and create new game") + "> Yes"},
                         {9, label_field("Maximum time per player") + "> 30"},
                         {11, label_field("File paths / Communications")},
                         {14, label_field("Starting player variables")},
                         {15, label_field("Starting game variables")},
                         {16, label_field("Starting supply prices")},
                         {18, label_field("Exit")}}) {
        EXPECT_EQ(screen.row_text(r.row, 11, 10 + static_cast<int>(r.text.size())), r.text);
    }
    for (int row : {5, 10, 12, 13, 17, 19}) {
        EXPECT_EQ(screen.row_text(row, 8, 73), std::string(66, ' ')) << row;
    }
    EXPECT_EQ(screen.row_text(4, 7, 74), "\xC9" + std::string(66, '\xCD') + "\xBB");
    EXPECT_EQ(screen.row_text(20, 7, 74), "\xC8" + std::string(66, '\xCD') + "\xBC");
    EXPECT_TRUE(coloured(12, 7, 74, 15, 0));
    // "8" on item 1: "Exit" highlighted (its bare label), item 1 back in normal colours.
    EXPECT_TRUE(coloured(18, 11, 14, 15, 2));
    EXPECT_EQ(colour(18, 15), (std::pair{15, 0}));
    EXPECT_TRUE(coloured(6, 11, 73, 15, 0));
    EXPECT_EQ(session.current_item, 9);

    keys.type("2");
    EXPECT_THROW(main_menu(session), InputEnded);
    EXPECT_EQ(session.current_item, 1);
    EXPECT_TRUE(coloured(6, 11, 59, 15, 2));
    EXPECT_EQ(colour(6, 60), (std::pair{15, 0}));
    EXPECT_TRUE(coloured(18, 11, 14, 15, 0));
}

// Up and Down move as "8" and "2" in the main menu and in each settings screen: Up from the
// first item reaches "Exit", Down from it comes back to the first item.
TEST_F(DriverTest, ArrowKeysMoveInEveryMenu) {
    const std::string up(kKeyUp);
    const std::string down(kKeyDown);
    start_configuration(session);
    keys.press(up);
    EXPECT_THROW(main_menu(session), InputEnded);
    EXPECT_EQ(session.current_item, 9);
    keys.press(down);
    keys.press(down);
    EXPECT_THROW(main_menu(session), InputEnded);
    EXPECT_EQ(session.current_item, 2);
    keys.press(up);
    EXPECT_THROW(main_menu(session), InputEnded);
    EXPECT_EQ(session.current_item, 1);

    // Items 5 to 8 open the four screens: Up to "Exit" leaves each, and so does going down
    // through every item of the screen (file paths 5, player variables 15, game variables 9,
    // prices 12) and on to "Exit".
    struct Visit {
        int menu_item;
        int items;
    };
    for (const Visit& s : {Visit{5, 5}, {6, 15}, {7, 9}, {8, 12}}) {
        session.current_item = s.menu_item;
        keys.type("\r");
        keys.press(up);
        keys.type("\r");
        keys.type("\r");
        for (int i = 0; i < s.items * 2 - 1; ++i) keys.press(down);
        keys.type("\r");
        keys.press(up);
        EXPECT_THROW(main_menu(session), InputEnded) << s.menu_item;
        EXPECT_EQ(keys.remaining(), 0u);
        EXPECT_EQ(session.current_item, s.menu_item - 1) << s.menu_item;
    }
    // Enter on the main menu's "Exit", reached with Up, leaves the menu.
    session.current_item = 1;
    keys.press(up);
    keys.type("\r");
    EXPECT_TRUE(main_menu(session));
}

// Escape in the line editor leaves the name, the time limit and a starting value as they were.
TEST_F(DriverTest, EscapeLeavesEverySettingAsItWas) {
    start_configuration(session);
    const std::string before = game_bytes(session.game);
    keys.type("\rMara\x1b");   // sysop name
    keys.type("222\r45\x1b");  // time limit
    keys.type("22\r\r9\x1b");  // player variables: starting ore planets
    EXPECT_THROW(main_menu(session), InputEnded);
    EXPECT_EQ(keys.remaining(), 0u);
    EXPECT_EQ(session.game.sysop_name.text(), "Orrin Talvey");
    EXPECT_EQ(session.game.time_limit, 30);
    EXPECT_EQ(game_bytes(session.game), before);
}

TEST_F(DriverTest, MainMenuEditsNamesTimeLimitAndTheResetSwitch) {
    start_configuration(session);
    // Sysop name, then an empty entry for it; board name; reset switched off.
    keys.type("\rMara Quill\r\r\r2\rThe Far Rim\r2\r");
    EXPECT_THROW(main_menu(session), InputEnded);
    EXPECT_EQ(session.game.sysop_name.text(), "Mara Quill");
    EXPECT_EQ(session.game.bbs_name.text(), "The Far Rim");
    EXPECT_FALSE(session.reset_new_game);
    EXPECT_TRUE(keys.saw_prompt("Name of BBS system: "));
    EXPECT_EQ(screen.row_text(8, 11, 50), label_field("Reset and create new game") + "> No ");
    EXPECT_EQ(colour(8, 50), (std::pair{15, 0}));
    EXPECT_TRUE(coloured(8, 11, 49, 15, 2));
    EXPECT_EQ(screen.row_text(7, 46, 59), "> The Far Rim ");

    struct Case {
        const char* text;
        i16 expect;
        const char* shown;  // columns 46 to 49
    };
    for (const Case& c : {Case{"-5", 0, "> 0 "},
                          {"40000", 0, "> 0 "},
                          {"12abc", 12, "> 12"},
                          {"2.5", 2, "> 2 "},
                          {"3.5", 4, "> 4 "},
                          {"40000", 4, "> 4 "},
                          {"", 4, "> 4 "},
                          {"x", 0, "> 0 "},
                          {"-40000", 0, "> 0 "},
                          {"90", 90, "> 90"}}) {
        keys.type("2\r");
        keys.type(c.text);
        keys.type("\r");
        EXPECT_THROW(main_menu(session), InputEnded);
        EXPECT_EQ(session.game.time_limit, c.expect) << c.text;
        EXPECT_EQ(screen.row_text(9, 46, 49), c.shown) << c.text;
        session.current_item = 3;
    }
    EXPECT_TRUE(keys.saw_prompt("Maximum time limit per player: "));
}

TEST_F(DriverTest, SettingsScreensReturnToTheRedrawnMenu) {
    start_configuration(session);
    keys.type("2222\r\r");  // open the file paths screen, take a path edit, then leave
    keys.type("C:\\SC\r2222\r");
    EXPECT_THROW(main_menu(session), InputEnded);
    EXPECT_EQ(session.config.score_path, "C:\\SC");
    EXPECT_EQ(session.current_item, 5);
    EXPECT_EQ(screen.row_text(6, 11, 59), label_field("Name of Sysop") + "> Orrin Talvey");
    EXPECT_TRUE(coloured(11, 11, 37, 15, 2));
    EXPECT_EQ(screen.row_text(9, 11, 49), label_field("Maximum time per player") + "> 30");

    // Each of the four screens opens from its item.
    struct Visit {
        const char* keys_to_item;
        int first_row;
        int row;
        const char* label;
    };
    for (const Visit& v : {Visit{"", 6, 9, "Input Buffer (bytes)"},
                           {"2", 5, 19, "Exit"},
                           {"22", 6, 15, "Activate computer empire?"},
                           {"222", 6, 16, "Starting price of Armageddon"}}) {
        session.current_item = 5;
        keys.type(v.keys_to_item);
        keys.type("\r");
        EXPECT_THROW(main_menu(session), InputEnded);
        EXPECT_EQ(screen.row_text(v.row, 11, 10 + static_cast<int>(std::strlen(v.label))), v.label);
        EXPECT_TRUE(coloured(v.first_row, 11, 20, 15, 2));  // each screen starts on item 1
    }
}

// A score path typed with a comma comes back whole at the next start, the drop-file path
// with it; unquoted, the text after the comma became the drop-file path.
TEST_F(DriverTest, APathWithACommaIsSavedAndReadBackWhole) {
    tmp.put("GAME.CFG", crlf({"SCFILE", "D:\\DOOR\\DORINFO1.DEF"}));
    keys.type("2222\r");         // the file paths screen
    keys.type("\rMY,SCORES\r");  // its first item, the score path
    keys.type("2222\r");         // its "Exit"
    keys.type("2222\rY");        // the main menu's "Exit", and save
    ASSERT_EQ(run_configuration(session), kExitDone);
    EXPECT_EQ(tmp.get("GAME.CFG"), crlf({"\"MY,SCORES\"", "D:\\DOOR\\DORINFO1.DEF"}));
    session.opened.reset();  // the program has ended: the game is free again

    Screen again_screen;
    ScriptedKeyboard again_keys;
    ConfigSession again{.dir = tmp.dir(),
                        .screen = again_screen,
                        .keys = again_keys,
                        .random = random,
                        .clock = clock};
    start_configuration(again);
    EXPECT_EQ(again.config.score_path, "MY,SCORES");
    EXPECT_EQ(again.config.dorinfo_path, "D:\\DOOR\\DORINFO1.DEF");
    again.opened.reset();

    // The night reads it alike and writes its bulletin there.
    Screen night_screen;
    GameRandom night_random;
    ASSERT_EQ(run_maintenance(tmp.dir(), night_screen, night_random, clock), 0);
    EXPECT_NE(tmp.get("MY,SCORES.ASC").find("List of players/scores..."), std::string::npos);
}

TEST_F(DriverTest, SpaceBarEndsAtOnceWithoutWriting) {
    keys.type("\rNew Name\r ");
    keys.type("2222\r");  // never read
    int status = run_configuration(session);
    EXPECT_EQ(status, kExitDone);
    EXPECT_EQ(keys.remaining(), 5u);
    EXPECT_EQ(files().size(), 4u);
    EXPECT_EQ(tmp.get("GAME.DAT"), "");
    EXPECT_EQ(tmp.get("KVUSER.DAT"), "");
    EXPECT_EQ(tmp.get("KVTREAT.DAT"), "");
    EXPECT_EQ(screen.row_text(23, 2, 79), std::string(78, ' '));
}

TEST_F(DriverTest, SaveQuestionAnsweredNoInEitherCase) {
    for (const char* answer : {"n", "N"}) {
        TempGameDir dir;
        Screen s;
        ScriptedKeyboard k;
        ConfigSession run{
            .dir = dir.dir(), .screen = s, .keys = k, .random = random, .clock = clock};
        k.type("8\r");
        k.type("xq\r");  // ignored at the question
        k.type(answer);
        k.type("Y");  // never read
        EXPECT_EQ(run_configuration(run), kExitDone) << answer;
        EXPECT_EQ(k.remaining(), 1u);
        EXPECT_EQ(s.row_text(23, 5, 68),
                  "  Do you wish to save the configuration information? (Y/N): No. ");
        EXPECT_EQ(s.cell(23, 7).fg, 14);
        EXPECT_EQ(s.cell(23, 7).bg, 9);
        EXPECT_EQ(s.cell(23, 66).fg, 15);
        EXPECT_EQ(s.cell(23, 66).bg, 9);
        // The menu box drawn again, empty.
        for (int row = 5; row <= 19; ++row) EXPECT_EQ(s.row_text(row, 8, 73), std::string(66, ' '));
        EXPECT_EQ(dir.get("GAME.DAT"), "");
        EXPECT_EQ(dir.get("KVUSER.DAT"), "");
        EXPECT_EQ(dir.get("KVTREAT.DAT"), "");
        EXPECT_FALSE(dir.has("TNEWS.ASC"));
    }
}

// With "Reset and create new game" on, the question's empty box says how many empires the save
// removes and how a save is taken back; the computer empire of the last game counts, being one.
// With it off, or without an empire, the box stays empty; the save clears the line first.
TEST_F(DriverTest, TheSaveQuestionSaysHowManyEmpiresTheSaveRemoves) {
    const std::string removes3 = "This save removes 3 empires (KVDATA restore takes a save back)";
    struct Case {
        const char* what;
        std::vector<int> occupied;
        std::string keys;  // up to the answer
        std::string row18;
    };
    const Case cases[] = {
        {"three empires", {1, 4, 20}, "8\r", removes3},
        {"one empire", {7}, "8\r", "This save removes 1 empire (KVDATA restore takes a save back)"},
        {"no empire", {}, "8\r", ""},
        {"the reset switched off", {1, 4, 20}, "22\r888\r", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* answer : {"N", "Y"}) {
            TempGameDir dir;
            PlayerTable players;
            for (int slot = 1; slot <= kSlotCount; ++slot) {
                players[slot].name = "*";
                for (int occupied : c.occupied) {
                    if (slot == occupied) players[slot].name = "Player";
                }
            }
            const auto bytes = players.encode();
            dir.put("KVUSER.DAT", std::string(bytes.begin(), bytes.end()));
            Screen s;
            PromptWatchingKeyboard k(s);
            ConfigSession run{
                .dir = dir.dir(), .screen = s, .keys = k, .random = random, .clock = clock};
            k.type(c.keys);
            k.type(answer);
            ASSERT_EQ(run_configuration(run), kExitDone) << answer;
            ASSERT_EQ(k.remaining(), 0u);
            std::string row = c.row18;
            if (std::string(answer) == "Y") row.clear();  // the save cleared it
            row.resize(63, ' ');
            EXPECT_EQ(s.row_text(18, 11, 73), row) << answer;
            if (!c.row18.empty() && std::string(answer) == "N") {
                for (int col : {11, 10 + static_cast<int>(c.row18.size())}) {
                    EXPECT_EQ(s.cell(18, col).fg, 14) << col;
                    EXPECT_EQ(s.cell(18, col).bg, 0) << col;
                }
            }
            for (int r = 5; r <= 19; ++r) {
                if (r == 18 || std::string(answer) == "Y") continue;
                EXPECT_EQ(s.row_text(r, 8, 73), std::string(66, ' ')) << r;
            }
            EXPECT_EQ(s.row_text(18, 8, 10), "   ");
            if (std::string(answer) == "Y") {
                EXPECT_EQ(s.row_text(14, 15, 37), "Configuration Complete!");
            }
        }
    }
}

TEST_F(DriverTest, YesGoesOnToTheSave) {
    keys.type("8\ry");
    EXPECT_EQ(run_configuration(session), 0);
    EXPECT_EQ(keys.remaining(), 0u);
    EXPECT_EQ(screen.row_text(23, 5, 69),
              "  Do you wish to save the configuration information? (Y/N): Yes. ");
    EXPECT_EQ(screen.row_text(14, 15, 37), "Configuration Complete!");
    EXPECT_EQ(tmp.get("GALLOT.DAT").size(), 2002u);
    EXPECT_EQ(tmp.get("SAB.DAT"), "");
    EXPECT_EQ(screen.row(), 25);
    EXPECT_EQ(screen.col(), 1);
}

TEST_F(DriverTest, EndOfInputEndsWithoutSaving) {
    keys.type("8\r");
    EXPECT_EQ(run_configuration(session), kExitInputEnded);
    EXPECT_EQ(files().size(), 4u);
    EXPECT_EQ(tmp.get("GAME.DAT"), "");
}

// Ctrl-C in the menu, in the line editor or at the save question ends the run with 130 and
// saves nothing.
TEST_F(DriverTest, CtrlCEndsWithStatus130AndSavesNothing) {
    for (const char* typed : {"2\x03"
                              "8\rY",
                              "\rMara\x03"
                              "8\rY",
                              "8\r\x03"
                              "8\rY"}) {
        TempGameDir dir;
        PromptWatchingKeyboard k(screen);
        ConfigSession s{
            .dir = dir.dir(), .screen = screen, .keys = k, .random = random, .clock = clock};
        k.type(typed);
        EXPECT_EQ(run_configuration(s), 130) << typed;
        EXPECT_EQ(k.remaining(), 3u) << typed;  // never read
        EXPECT_EQ(dir.get("GAME.DAT"), "") << typed;
        EXPECT_FALSE(dir.has("GALLOT.DAT")) << typed;
        EXPECT_FALSE(screen.cursor_shown()) << typed;
    }
}

}  // namespace
}  // namespace kv::test
