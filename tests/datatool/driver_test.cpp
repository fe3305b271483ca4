// KVDATA's commands: show, remove, the lock, the command line and a missing file.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "data_fixture.h"
#include "gamedata/dir_lock.h"
#include "gamedata/journal.h"
#include "gamedata/player_record.h"

namespace kv {
namespace {

using namespace std::string_literals;

using test::run_tool;
using test::snapshot;
using test::TempGameDir;

// A small game: slot 1 the computer empire, slots 2 and 5 played, the rest empty.
class SmallGame : public ::testing::Test {
  protected:
    SmallGame() {
        std::string players;
        for (int slot = 1; slot <= 20; ++slot) {
            std::string rec(362, '\0');
            auto put = [&](std::size_t at, const std::string& bytes) {
                rec.replace(at, bytes.size(), bytes);
            };
            put(2, "*                   ");
            if (slot == 1) {
                put(2, "COMPUTER_CONTROLLED_");
                put(234, "The VAvovov");
            }
            if (slot == 2) {  // text padded with blanks, as the playing program writes it
                put(2, "Mira Quell          ");
                put(234,
                    "Quellan \x8E"
                    "each");                    // Ä
                put(288, "\x0A\x00\x00\x00"s);  // 10 ore planets
                put(292, "\x02\x00\x00\x00"s);  // 2 food planets
                put(302, "\xE8\x03\x00\x00"s);  // population 1000
                put(306, "\x40\x42\x0F\x00"s);  // credits 1000000
                put(354, "\x39\x30\x00\x00"s);  // score 12345
                put(358, "\x05\x00"s);          // 5 turns left
            }
            if (slot == 5) {
                put(2, "Dax");
                put(234, "Orin"s + std::string(36, ' '));
                put(306, "\xFF\xFF\xFF\xFF");   // credits -1
                put(296, "\x01\x00\x00\x00"s);  // 1 soldier planet
            }
            players += rec;
        }
        t.put("KVUSER.DAT", players);
        std::string game(435, '\0');
        game.replace(104, 2, "\x05\x00"s);  // slot 5 is the bank's president
        game.replace(118, 5, "Vote!");
        t.put("GAME.DAT", game);
        std::string treaties;
        for (int k = 0; k < 400; ++k) treaties += "\x07\x00\xAB\xCD"s;
        t.put("KVTREAT.DAT", treaties);
        t.put("GALLOT.DAT", std::string(2002, '\x01'));
        t.put("GAME.CFG", "SCFILE\r\nDORINFO1.DEF\r\n");
        for (const char* name : {"5.ASC", "5.ANS", "5.TRT", "2.ASC", "15.ASC"}) {
            t.put(name, "\r\nsome message\r\n");
        }
    }
    // Puts an empire of its own into the empty slot `slot`.
    void occupy(int slot) {
        PlayerTable players = PlayerTable::decode(*t.dir().read_bytes(kPlayerFile));
        players[slot].name = "Ilse Varn";
        players[slot].empire_name = "Varn Holdings";
        players.store(t.dir());
    }

    TempGameDir t;
};

TEST_F(SmallGame, ShowListsTheOccupiedSlots) {
    const test::ToolRun run = run_tool(t, {"show"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Slot  Name        Empire         Score  Planets  Population  "
              "Credits  Turns\n"
              "   1  (computer)  The VAvovov        0        0           0  "
              "      0      0\n"
              "   2  Mira Quell  Quellan \u00C4each  12345       12        "
              "1000  1000000      5\n"
              "   5  Dax         Orin               0        1           0  "
              "     -1      0\n");
    const test::ToolRun json = run_tool(t, {"show", "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    const auto rows = nlohmann::json::parse(json.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], nlohmann::json::parse(R"({"slot": 2, "name": "Mira Quell",
                  "empire_name": "Quellan \u00C4each", "score": 12345, "planets": 12,
                  "population": 1000, "credits": 1000000, "turns_left": 5, "computer": false})"));
    // The computer empire is named by its empire's name, not by the marker its name field
    // holds, and flagged.
    EXPECT_EQ(rows[0], nlohmann::json::parse(R"({"slot": 1, "name": "The VAvovov",
                  "empire_name": "The VAvovov", "score": 0, "planets": 0, "population": 0,
                  "credits": 0, "turns_left": 0, "computer": true})"));
    EXPECT_EQ(rows[2]["slot"], 5);
}

// A player file cut short holds only some whole records: those are listed, and a line says
// which slots are not, where rows of zeros with blank names were listed without a word.
TEST_F(SmallGame, ShowOfAShortPlayerFileListsOnlyItsWholeRecords) {
    const std::string players = t.get("KVUSER.DAT");
    struct Case {
        std::size_t size;
        std::vector<int> slots;
        std::string err;
    };
    for (const Case& c : {
             Case{2 * 362 + 181,
                  {1, 2},
                  "KVDATA: KVUSER.DAT holds 905 of its 7240 bytes; slots 3 to 20 are not "
                  "listed.\n"},
             Case{19 * 362 + 1,
                  {1, 2, 5},
                  "KVDATA: KVUSER.DAT holds 6879 of its 7240 bytes; slot 20 is not listed.\n"},
             Case{100,
                  {},
                  "KVDATA: KVUSER.DAT holds 100 of its 7240 bytes; slots 1 to 20 are not "
                  "listed.\n"},
         }) {
        t.put("KVUSER.DAT", players.substr(0, c.size));
        const test::ToolRun json = run_tool(t, {"show", "--json"});
        EXPECT_EQ(json.status, 0) << json.err;
        EXPECT_EQ(json.err, c.err);
        std::vector<int> slots;
        for (const auto& row : nlohmann::json::parse(json.out)) slots.push_back(row["slot"]);
        EXPECT_EQ(slots, c.slots) << c.size;
        const test::ToolRun table = run_tool(t, {"show"});
        EXPECT_EQ(table.err, c.err);
        EXPECT_EQ(table.out.find("\n   3 "), std::string::npos) << table.out;
        EXPECT_EQ(t.get("KVUSER.DAT"), players.substr(0, c.size));
    }
}

TEST_F(SmallGame, RemoveEmptiesTheSlotAndWhatNamesIt) {
    const auto before = snapshot(t);
    const test::ToolRun run = run_tool(t, {"remove", "5"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "KVDATA: slot 5 removed (Dax of Orin).\n");

    // A new game's empty slot: every byte zero but the name "*".
    const std::string players = t.get("KVUSER.DAT");
    std::string empty(362, '\0');
    empty.replace(2, 20, "*                   ");
    EXPECT_EQ(players.substr(4 * 362, 362), empty);
    const std::string old_players = before.at("KVUSER.DAT").bytes;
    EXPECT_EQ(players.substr(0, 4 * 362), old_players.substr(0, 4 * 362));
    EXPECT_EQ(players.substr(5 * 362), old_players.substr(5 * 362));

    // Its treaties both ways are gone; every other pair keeps its element.
    const std::string treaties = t.get("KVTREAT.DAT");
    for (int i = 1; i <= 20; ++i) {
        for (int j = 1; j <= 20; ++j) {
            const std::string element =
                treaties.substr(static_cast<std::size_t>((i - 1) * 20 + j - 1) * 4, 4);
            EXPECT_EQ(element, i == 5 || j == 5 ? std::string(4, '\0') : "\x07\x00\xAB\xCD"s)
                << i << "," << j;
        }
    }
    // Its presidency ends with its notices.
    std::string game(435, '\0');
    game.replace(118, 3 * 79, std::string(3 * 79, ' '));
    EXPECT_EQ(t.get("GAME.DAT"), game);

    for (const char* name : {"5.ASC", "5.ANS", "5.TRT"}) EXPECT_EQ(t.get(name), "") << name;
    for (const char* name : {"2.ASC", "15.ASC", "GALLOT.DAT", "GAME.CFG"}) {
        EXPECT_EQ(snapshot(t).at(name), before.at(name)) << name;
    }
    EXPECT_FALSE(t.has("5.TXT"));
    const test::ToolRun shown = run_tool(t, {"show", "--json"});
    EXPECT_EQ(nlohmann::json::parse(shown.out).size(), 2u);
}

TEST_F(SmallGame, RemoveOfAnotherSlotLeavesThePresidentAndCreatesNoFiles) {
    occupy(12);
    const auto before = snapshot(t);
    ASSERT_EQ(run_tool(t, {"remove", "12"}).status, 0);
    const auto after = snapshot(t);
    EXPECT_EQ(after.at("GAME.DAT"), before.at("GAME.DAT"));
    EXPECT_FALSE(t.has("12.ASC"));
    EXPECT_FALSE(t.has("12.TRT"));
}

// The computer empire's name field holds its marker, cut to the field: the line names it as
// show does, not as "COMPUTER_CONTROLLED_ of The VAvovov".
TEST_F(SmallGame, RemoveOfTheComputerEmpireNamesItAsTheComputer) {
    const test::ToolRun run = run_tool(t, {"remove", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "KVDATA: slot 1 removed (the computer empire, The VAvovov).\n");
}

// An empty slot holds no empire to take out: refused, and nothing written (slot 15's message
// file, left by an empire removed by hand, stays).
TEST_F(SmallGame, RemoveOfAnEmptySlotIsRefused) {
    const auto before = snapshot(t);
    for (const char* slot : {"15", "20", "3"}) {
        const test::ToolRun run = run_tool(t, {"remove", slot});
        EXPECT_EQ(run.status, 1) << slot;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "KVDATA: slot " + std::string(slot) +
                               " is empty: it holds no empire to remove; nothing was written.\n");
        EXPECT_EQ(snapshot(t), before) << slot;
    }
}

TEST_F(SmallGame, ASlotOutsideOneToTwentyOrNotANumberIsRefused) {
    const auto before = snapshot(t);
    for (const char* slot : {"0", "21", "-1", "x", "3a", "", " 3", "1.0", "007"}) {
        const test::ToolRun run = run_tool(t, {"remove", slot});
        EXPECT_EQ(run.status, 1) << slot;
        EXPECT_EQ(run.err, "KVDATA: \"" + std::string(slot) +
                               "\" is not a slot: a slot is a number from 1 to 20.\n");
        EXPECT_EQ(snapshot(t), before) << slot;
    }
}

TEST_F(SmallGame, AGameInUseIsRefusedAndNothingIsWritten) {
    const std::string document = run_tool(t, {"export"}).out;
    const auto before = snapshot(t);
    {
        auto writer = GameDirLock::try_acquire(t.path());
        ASSERT_TRUE(writer && writer->held());
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"import", "-"}, {"remove", "2"}, {"export"}, {"show"}}) {
            const test::ToolRun run = run_tool(t, args, document);
            EXPECT_EQ(run.status, 5) << args[0];
            EXPECT_NE(run.err.find("is in use by another Korvane program"), std::string::npos);
            EXPECT_EQ(run.out, "");
        }
    }
    {
        // Readers share the lock with each other, never with a writer.
        auto reader = GameDirLock::try_acquire(t.path(), GameDirLock::Mode::kShared);
        ASSERT_TRUE(reader && reader->held());
        EXPECT_EQ(run_tool(t, {"export"}).status, 0);
        EXPECT_EQ(run_tool(t, {"show"}).status, 0);
        EXPECT_EQ(run_tool(t, {"remove", "2"}).status, 5);
        EXPECT_EQ(run_tool(t, {"import", "-"}, document).status, 5);
        EXPECT_FALSE(GameDirLock::try_acquire(t.path()));
    }
    EXPECT_EQ(snapshot(t), before);
}

// An import reads and checks its whole document before it locks the game, then waits for a
// game that another program holds: it goes on once the game is free, and gives up with status
// 5 (nothing written) when the wait runs out.
TEST_F(SmallGame, AnImportWaitsForTheGameAWhileAfterReadingItsDocument) {
    nlohmann::ordered_json edited = nlohmann::ordered_json::parse(run_tool(t, {"export"}).out);
    edited["players"][1]["credits"] = 777;
    const std::string document = edited.dump();
    const auto before = snapshot(t);
    using std::chrono::milliseconds;
    {
        auto reader = GameDirLock::try_acquire(t.path(), GameDirLock::Mode::kShared);
        ASSERT_TRUE(reader && reader->held());
        const auto start = std::chrono::steady_clock::now();
        const test::ToolRun run = run_tool(t, {"import", "-"}, document, milliseconds(300));
        EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));
        EXPECT_EQ(run.status, 5);
        EXPECT_NE(run.err.find("is in use by another Korvane program"), std::string::npos);
        // A document it refuses is refused at once, whoever holds the game.
        const test::ToolRun bad = run_tool(t, {"import", "-"}, "{}", milliseconds(60000));
        EXPECT_EQ(bad.status, 1) << bad.err;
    }
    EXPECT_EQ(snapshot(t), before);

    std::optional<GameDirLock> held = GameDirLock::try_acquire(t.path());
    ASSERT_TRUE(held && held->held());
    std::thread other([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        held.reset();
    });
    // A wait far longer than the other program's run, however loaded the machine.
    const test::ToolRun run = run_tool(t, {"import", "-"}, document, milliseconds(60000));
    other.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "KVDATA: written: KVUSER.DAT\n");
    EXPECT_EQ(PlayerTable::decode(*t.dir().read_bytes(kPlayerFile))[2].credits, 777);
}

// A run cut off (its journal left behind, as a crash leaves it) is rolled back before any
// command reads the game, a reader's included.
TEST_F(SmallGame, AnInterruptedRunIsRolledBackFirst) {
    occupy(20);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show"}, {"export"}, {"remove", "20"}}) {
        const auto before = snapshot(t);
        {
            Journal cut_off(t.dir(), "night");
            t.dir().replace("KVUSER.DAT", std::vector<std::uint8_t>(7240, 0));
            t.dir().append("2.ASC", "\r\nhalf a night\r\n");
        }  // neither committed nor undone
        ASSERT_TRUE(t.has("KVUNDO.JNL"));
        {
            // While another program has the game, the journal is left for it.
            auto other = GameDirLock::try_acquire(t.path());
            EXPECT_EQ(run_tool(t, args).status, 5) << args[0];
            EXPECT_TRUE(t.has("KVUNDO.JNL"));
        }
        const test::ToolRun run = run_tool(t, args);
        EXPECT_EQ(run.status, 0) << args[0] << run.err;
        EXPECT_EQ(run.err, "KVDATA: An interrupted night was undone: the game is as before it.\n")
            << args[0];
        EXPECT_FALSE(t.has("KVUNDO.JNL"));
        EXPECT_EQ(t.get("2.ASC"), before.at("2.ASC").bytes) << args[0];
        // Slot 2 is back as it was before the cut-off night (a removal empties only slot 20).
        EXPECT_EQ(t.get("KVUSER.DAT").substr(0, 19 * 362),
                  before.at("KVUSER.DAT").bytes.substr(0, 19 * 362))
            << args[0];
    }
}

TEST_F(SmallGame, CommandLine) {
    const auto before = snapshot(t);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{}, 2, "KVDATA: no command given (try KVDATA --help).\n"},
        {{"list"}, 2, "KVDATA: unknown command list (try KVDATA --help).\n"},
        {{"--verbose"}, 2, "KVDATA: unknown command --verbose (try KVDATA --help).\n"},
        {{"import"},
         2,
         "KVDATA: import needs a file (- for standard input) (try KVDATA --help).\n"},
        {{"remove"}, 2, "KVDATA: remove needs a slot number (try KVDATA --help).\n"},
        {{"remove", "2", "3"},
         2,
         "KVDATA: too many arguments for remove: 3 (try KVDATA --help).\n"},
        {{"export", "x"}, 2, "KVDATA: too many arguments for export: x (try KVDATA --help).\n"},
        {{"show", "--csv"}, 2, "KVDATA: unknown option for show: --csv (try KVDATA --help).\n"},
    };
    for (const Case& c : cases) {
        const test::ToolRun run = run_tool(t, c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    const test::ToolRun version = run_tool(t, {"--version"});
    EXPECT_EQ(version.out, "Korvane v0.095 Data tool (KVDATA)\n");
    // Help in every spelling KVMAINT takes (a Windows sysop types /?).
    for (const char* asked : {"-h", "-?", "/?"}) {
        const test::ToolRun other = run_tool(t, {asked});
        EXPECT_EQ(other.status, 0) << asked;
        EXPECT_EQ(other.out.rfind("Usage: KVDATA [--dir DIR] COMMAND\n", 0), 0u) << asked;
    }
    const test::ToolRun help = run_tool(t, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* line : {"  export ", "  import FILE ", "  show [--json] ", "  remove SLOT ",
                             "  0  done", "  1  the document, the slot or the snapshot was refused",
                             "  2  usage", "  3  a game file could not be read or written",
                             "  5  the game is in use by another Korvane program"}) {
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
    }
    // The help is read in an 80-column terminal: no line may wrap.
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 79u) << line;
    }
    EXPECT_EQ(snapshot(t), before);
}

// Every command the help text lists is one KVDATA runs, and every one it runs is listed: a
// command's line of the help begins with its name, and no name of them is an unknown command.
TEST_F(SmallGame, TheHelpListsExactlyTheCommands) {
    const test::ToolRun help = run_tool(t, {"--help"});
    ASSERT_EQ(help.status, 0);
    std::istringstream lines(
        help.out.substr(help.out.find("Commands:\n"),
                        help.out.find("\nExit status:") - help.out.find("Commands:\n")));
    std::set<std::string> listed;
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] != ' ')
            listed.insert(line.substr(2, line.find(' ', 2) - 2));
    }
    EXPECT_EQ(listed, (std::set<std::string>{"export", "import", "html", "show", "remove",
                                             "snapshots", "restore", "check", "integrate", "league",
                                             "--help", "--version"}));
    for (const std::string& command : listed) {
        // An argument no command takes: each says what is wrong with it, none that it is not
        // a command.
        const test::ToolRun run = run_tool(t, {command, "--no-such-option"});
        EXPECT_EQ(run.err.find("unknown command"), std::string::npos) << command << run.err;
    }
    EXPECT_NE(run_tool(t, {"snapshot"}).err.find("unknown command snapshot"), std::string::npos);
}

TEST(Show, AGameWithoutEmpiresSaysSo) {
    TempGameDir t;
    std::string players;
    for (int slot = 1; slot <= 20; ++slot)
        players += std::string(2, '\0') + "*" + std::string(359, ' ');
    t.put("KVUSER.DAT", players);
    const test::ToolRun run = run_tool(t, {"show"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "No slot holds an empire.\n");
    EXPECT_EQ(run_tool(t, {"show", "--json"}).out, "[]\n");
}

TEST_F(SmallGame, AMissingGameFileIsNamed) {
    std::filesystem::remove(t.path() / "KVTREAT.DAT");
    const auto before = snapshot(t);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"export"}, {"remove", "2"}}) {
        const test::ToolRun run = run_tool(t, args);
        EXPECT_EQ(run.status, 3) << args[0];
        EXPECT_NE(run.err.find("KVTREAT.DAT: no such file"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(snapshot(t), before);
    const test::ToolRun missing = run_tool(t, {"import", (t.path() / "none.json").string()});
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.err, "KVDATA: cannot read " + (t.path() / "none.json").string() +
                               ": No such file or directory\n");
    const test::ToolRun directory = run_tool(t, {"import", t.path().string()});
    EXPECT_EQ(directory.status, 3);
    EXPECT_EQ(directory.err, "KVDATA: cannot read " + t.path().string() + ": Is a directory\n");
    t.put("KVTREAT.DAT", std::string(1600, '\0'));
    // A GAME.CFG short of its two items is named by every command that reads it.
    for (const char* config : {"ONLY\r\n", "", "\r\n  \r\n"}) {
        t.put("GAME.CFG", config);
        for (const char* command : {"export", "html"}) {
            const test::ToolRun short_config = run_tool(t, {command});
            EXPECT_EQ(short_config.status, 3) << command;
            EXPECT_EQ(short_config.err,
                      "KVDATA: " + (t.path() / "GAME.CFG").string() +
                          ": fewer than its two items (score path, DORINFO path)\n")
                << command;
        }
    }
    t.put("GAME.CFG", "SCFILE\r\nDORINFO1.DEF\r\n");
    // A short file is read as the programs read it, and said.
    t.put("KVTREAT.DAT", std::string(100, '\x01'));
    const test::ToolRun short_file = run_tool(t, {"export"});
    EXPECT_EQ(short_file.status, 0);
    EXPECT_EQ(short_file.err,
              "KVDATA: KVTREAT.DAT holds 100 of its 1600 bytes; the rest reads as zeros.\n");
}

}  // namespace
}  // namespace kv
