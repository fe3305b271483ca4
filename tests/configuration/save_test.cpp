#include "configuration/save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "gamedata/lotto_pool.h"
#include "support/layout_bytes.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::crlf;

// One run of the configuration program up to the save: defaults everywhere, twenty empty slots.
struct SaveRun {
    explicit SaveRun(Date date = {2026, 3, 7}, int seconds = 0) : clock(date, seconds) {
        session.game.apply_defaults();
        for (int slot = 1; slot <= kSlotCount; ++slot) session.players[slot].name = "*";
    }
    bool save() { return save_game(session); }
    std::string get(std::string_view name) const { return tmp.get(name); }
    // A directory in place of the file, which no write can get through.
    void put_directory(std::string_view name) const {
        std::filesystem::remove(tmp.path() / std::string(name));
        std::filesystem::create_directory(tmp.path() / std::string(name));
    }
    PlayerTable stored_players() const {
        std::string bytes = get(kPlayerFile);
        return PlayerTable::decode(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }

    test::TempGameDir tmp;
    Screen screen;
    ScriptedKeyboard keys;
    GameRandom random;  // a fresh generator, as the program has
    FixedClock clock;
    ConfigSession session{.dir = tmp.dir(),
                          .screen = screen,
                          .keys = keys,
                          .random = random,
                          .clock = clock,
                          .config = GameConfig::defaults()};
};

std::string bytes_of(const std::vector<std::uint8_t>& v) {
    return {v.begin(), v.end()};
}

std::string masthead(std::string colour, std::string date, std::string headline) {
    return crlf({colour + "Ruz Eza Ziriv Ovevi", "As of " + date, "===================", headline,
                 "----------------", " ", " "});
}

const std::string kRed = "\x1b[1;31m";

// The bytes of the file layouts, reckoned field by field at their offsets: a player record
// (362 bytes) whose numbers and reserved bytes are zero and whose four text fields hold blanks
// but for its name, and the game record (435 bytes) of the defaults.
test::LayoutBytes blank_player(std::string_view name) {
    test::LayoutBytes p(362);
    p.text(2, 20, name).text(32, 20, "").text(52, 20, "").text(234, 40, "");
    return p;
}

// Slot 1 as the computer empire made from the default starting values.
std::string computer_empire_record() {
    test::LayoutBytes p = blank_player("COMPUTER_CONTROLLED_");
    p.text(234, 40, "The VAvovov");
    p.i32(288, 10);     // ore_planets
    p.i32(296, 1);      // soldier_planets: start_soldier_planets + 1
    p.i32(302, 100);    // population
    p.i32(306, 10000);  // credits
    p.i32(310, 10000);  // food
    p.i16(314, 100);    // army_effectiveness
    p.i32(318, 75);     // soldiers: 50 times 1.5
    p.i32(338, 1);      // generals
    p.i16(342, -150);   // day_count
    p.i32(348, 1);      // transporters
    return p.str();
}

std::string default_game_record(std::string_view bbs_name) {
    test::LayoutBytes g(435);
    g.i16(0, 30).text(2, 25, "Orrin Talvey").text(27, 25, bbs_name).i16(52, 128).i16(54, 512);
    g.i16(98, 100).i16(104, 0).i32(106, 5000000).i32(110, 5000000);
    g.text(118, 79, "").text(197, 79, "").text(276, 79, "");
    g.i16(355, 20).i16(357, 7).i16(359, 1).i16(361, 10).i16(363, 2);
    g.i16(365, 2).i16(367, 0).i16(369, 0).i16(371, 0).i16(373, 1);
    g.i32(375, 10000).i32(379, 10000);
    g.i16(383, 100).i16(385, 1).i16(387, 50).i16(389, 0).i16(391, 0).i16(393, 0).i16(395, 0);
    g.i16(397, 0).i16(399, 100);
    g.i32(401, 20000).i32(405, 1500);
    g.i16(409, 1000).i16(411, 1200).i16(413, 1600).i16(415, 6000).i16(417, 5000);
    g.i16(419, 5500).i16(421, 15000).i16(423, 13500);
    g.i32(425, 60000).i16(429, 20000).i32(431, 25000000);
    return g.str();
}

// Files as a player would leave them during a game period.
void put_old_game_period(const SaveRun& run) {
    run.tmp.put("PICK8.DAT", " 3 , 4 \r\n");
    run.tmp.put("JACK.DAT", " 1234 \r\n");
    run.tmp.put("GALAXY.REC", " 17 \r\n");
    run.tmp.put("SAB.REC", "old\r\n");
    run.tmp.put("SAB.DAT", " 2 , 5 , 1 , 3 \r\n");
    run.tmp.put("TNEWS.ASC", "old news\r\n");
    run.tmp.put("TNEWS.ANS", "old news\r\n");
    run.tmp.put("YNEWS.ASC", "older news\r\n");
    run.tmp.put("YNEWS.ANS", "older news\r\n");
    run.tmp.put("SCFILE.ASC", "A  Old empire\r\n");
    run.tmp.put("LSCORES.ASC", "last period\r\n");
}

TEST(SaveGame, WritesEveryFileOfANewGamePeriod) {
    SaveRun run;
    put_old_game_period(run);
    run.session.game.bbs_name = "Night Owl";
    run.session.treaties.at(3, 7).days_left = 12;
    ASSERT_TRUE(run.save());
    EXPECT_TRUE(run.session.failed_files.empty());

    EXPECT_EQ(run.get("GAME.CFG"), crlf({"SCFILE", "DORINFO1.DEF"}));
    // Slot 1 the computer empire, slots 2 to 20 emptied.
    std::string players = computer_empire_record();
    for (int slot = 2; slot <= 20; ++slot) players += blank_player("*").str();
    EXPECT_EQ(run.get("KVUSER.DAT"), players);
    // 400 elements of 4 bytes, (3, 7) in record 47 holding 12 days.
    std::string treaties(1600, '\0');
    treaties[46 * 4] = 12;
    EXPECT_EQ(run.get("KVTREAT.DAT"), treaties);
    EXPECT_EQ(run.get("GAME.DAT"), default_game_record("Night Owl"));

    for (const char* empty : {"PICK8.DAT", "JACK.DAT", "SAB.REC", "SAB.DAT"}) {
        EXPECT_TRUE(run.tmp.has(empty)) << empty;
        EXPECT_EQ(run.get(empty), "") << empty;
    }
    EXPECT_EQ(run.get("GALAXY.REC"), " 0 \r\n");
    EXPECT_EQ(run.get("GALLOT.DAT").size(), 2002u);

    EXPECT_EQ(run.get("TNEWS.ASC"), masthead("", "03-07-2026", "Korvane reset"));
    EXPECT_EQ(run.get("TNEWS.ANS"), masthead(kRed, "03-07-2026", "Korvane reset"));
    EXPECT_EQ(run.get("YNEWS.ASC"), masthead("", "03-07-2026", "Korvane terminated"));
    EXPECT_EQ(run.get("YNEWS.ANS"), masthead(kRed, "03-07-2026", "Korvane terminated"));
    EXPECT_EQ(run.get("SCFILE.ASC"), "Sorry.... No one is playing yet! JOIN!!!!\r\n");
    EXPECT_EQ(run.get("SCFILE.ANS"), "Sorry.... No one is playing yet! JOIN!!!!\r\n");
    EXPECT_EQ(run.get("LSCORES.ASC"), "\r\n(No Scores...)\r\n");
    EXPECT_EQ(run.get("LSCORES.ANS"), "\r\n" + kRed + "(No Scores...)\r\n");
    EXPECT_EQ(run.get("TOP.ASC"), "\r\nThe following are the top players EVER:\r\n\r\n\r\n");
    EXPECT_EQ(run.get("TOP.ANS"),
              "\r\n" + kRed + "The following are the top players EVER:\r\n\r\n\r\n");
}

TEST(SaveGame, WritesTheScoreBulletinUnderScorePath) {
    SaveRun run;
    run.session.config.score_path = "winners";
    ASSERT_TRUE(run.save());
    EXPECT_EQ(run.get("GAME.CFG"), crlf({"winners", "DORINFO1.DEF"}));
    EXPECT_EQ(run.get("winners.ASC"), "Sorry.... No one is playing yet! JOIN!!!!\r\n");
    EXPECT_EQ(run.get("winners.ANS"), "Sorry.... No one is playing yet! JOIN!!!!\r\n");
    EXPECT_FALSE(run.tmp.has("SCFILE.ASC"));
}

TEST(SaveGame, PreparesTheSlotsAsSwitched) {
    struct Case {
        bool reset;
        bool computer;
        std::string slot1;
        std::string slot2;
    };
    for (const Case& c :
         {Case{true, true, "COMPUTER_CONTROLLED_", "*"}, Case{true, false, "*", "*"},
          Case{false, true, "COMPUTER_CONTROLLED_", "Bea"}, Case{false, false, "Al", "Bea"}}) {
        SCOPED_TRACE(std::to_string(c.reset) + std::to_string(c.computer));
        SaveRun run;
        run.session.reset_new_game = c.reset;
        run.session.computer_empire = c.computer;
        for (int slot : {1, 2}) {
            PlayerRecord& p = run.session.players[slot];
            p.name = slot == 1 ? "Al" : "Bea";
            p.credits = 5000 * slot;
            p.score = 300 * slot;
            p.bank_balance = 12.5 * slot;
            p.turns_left = 4;
            p.bank_shares = 9;
            p.protection_turns = 8;
            p.soldiers = 999;
        }
        ASSERT_TRUE(run.save());
        PlayerTable stored = run.stored_players();
        const PlayerRecord& p1 = stored[1];
        const PlayerRecord& p2 = stored[2];
        EXPECT_EQ(p1.name.text(), c.slot1);
        EXPECT_EQ(p2.name.text(), c.slot2);
        // Kept by an emptied slot and by a fresh computer empire alike.
        EXPECT_EQ(p1.score, 300);
        EXPECT_EQ(p1.bank_balance, 12.5);
        EXPECT_EQ(p1.turns_left, 4);
        EXPECT_EQ(p2.credits, 10000);
        EXPECT_EQ(p2.score, 600);
        EXPECT_EQ(p2.bank_shares, c.reset ? 0 : 9);
        EXPECT_EQ(p2.protection_turns, c.reset ? 0 : 8);
        EXPECT_EQ(p1.protection_turns, c.reset || c.computer ? 0 : 8);
        EXPECT_EQ(p1.bank_shares, c.reset ? 0 : 9);  // the computer empire leaves it alone
        EXPECT_EQ(p1.soldiers, c.computer ? 75 : 999);
        EXPECT_EQ(p1.credits, c.computer ? 10000 : 5000);
        EXPECT_EQ(p1.empire_name.text(), c.computer ? "The VAvovov" : "");
    }
}

TEST(SaveGame, WithoutResetKeepsEveryPlayerButStartsANewPeriod) {
    SaveRun run;
    run.session.reset_new_game = false;
    run.session.computer_empire = false;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        PlayerRecord& p = run.session.players[slot];
        p.name = "Player " + std::to_string(slot);
        p.reserved_74.fill(static_cast<std::uint8_t>(slot));
        p.credits = 100 * slot;
        p.bank_shares = 3;
        p.protection_turns = 2;
    }
    std::string loaded;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        test::LayoutBytes p = blank_player("Player " + std::to_string(slot));
        p.raw(74, std::string(160, static_cast<char>(slot)));
        p.i16(286, 3).i32(306, 100 * slot).i16(360, 2);
        loaded += p.str();
    }
    put_old_game_period(run);
    std::vector<std::uint8_t> old_pool(2002, 0);
    old_pool[0] = 200;  // next_ticket 200 of a pool half sold
    run.tmp.put("GALLOT.DAT", bytes_of(old_pool));

    ASSERT_TRUE(run.save());
    EXPECT_EQ(run.get("KVUSER.DAT"), loaded);
    EXPECT_EQ(run.get("SAB.DAT"), "");
    EXPECT_EQ(run.get("PICK8.DAT"), "");
    EXPECT_EQ(run.get("JACK.DAT"), "");
    EXPECT_EQ(run.get("TNEWS.ASC"), masthead("", "03-07-2026", "Korvane reset"));
    EXPECT_EQ(run.get("YNEWS.ASC"), masthead("", "03-07-2026", "Korvane terminated"));
    EXPECT_EQ(run.get("GALLOT.DAT").substr(0, 2), std::string("\x01\x00", 2));
}

LottoPool pool_of(const std::string& bytes) {
    return LottoPool::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(SaveGame, DrawsTheSameFreshLottoPoolEverySave) {
    // On another day and at another time of day: nothing of the clock reaches the draw.
    SaveRun first({2026, 3, 7}, 0);
    SaveRun second({2027, 11, 30}, 61234);
    ASSERT_TRUE(first.save());
    ASSERT_TRUE(second.save());

    const std::string bytes = first.get("GALLOT.DAT");
    ASSERT_EQ(bytes.size(), 2002u);
    EXPECT_EQ(second.get("GALLOT.DAT"), bytes);

    LottoPool pool = pool_of(bytes);
    EXPECT_EQ(pool.next_ticket, 1);
    EXPECT_EQ(pool.ticket(1000), 0);
    int prizes = 0;
    int grand = 0;
    for (i16 code : pool.codes) {
        EXPECT_GE(code, 0);
        EXPECT_LE(code, 5);
        prizes += code != 0;
        grand += code == 1;
    }
    EXPECT_GT(prizes, 0);
    EXPECT_LE(prizes, 83);
    EXPECT_EQ(grand, 1);

    // The news of the two saves differs in the date alone.
    EXPECT_EQ(second.get("TNEWS.ASC"), masthead("", "11-30-2027", "Korvane reset"));
}

TEST(SaveGame, KeepsTheRecordsBeyondTheNewPoolOfAnOlderLongerFile) {
    SaveRun reference;
    ASSERT_TRUE(reference.save());

    SaveRun run;
    std::string old(2100, '\0');
    for (std::size_t i = 0; i < old.size(); i += 2) old[i] = 6;  // no code a fresh pool holds
    run.tmp.put("GALLOT.DAT", old);
    ASSERT_TRUE(run.save());

    const std::string bytes = run.get("GALLOT.DAT");
    ASSERT_EQ(bytes.size(), 2100u);
    EXPECT_EQ(bytes.substr(0, 2002), reference.get("GALLOT.DAT"));  // drawn over nothing old
    EXPECT_EQ(bytes.substr(2002), old.substr(2002));
}

struct Snapshots final : ScreenSink {
    void present(const Screen& screen) override { shots.push_back(screen); }
    std::vector<Screen> shots;
};

TEST(SaveGame, ShowsTheSevenStepsAndTheCompletion) {
    SaveRun run;
    Snapshots sink;
    run.screen.set_sink(&sink);
    ASSERT_TRUE(run.save());

    const std::vector<std::string> labels = {
        "Writing game configuration........", "Writing player files..............",
        "Writing treaty files..............", "Writing game files................",
        "Writing lottery files.............", "Clearing galactic operations......",
        "Clearing galactic news............"};
    for (int i = 0; i < 7; ++i) {
        const int row = 6 + i;
        SCOPED_TRACE(row);
        EXPECT_EQ(run.screen.row_text(row, 15, 59),
                  labels[static_cast<std::size_t>(i)] + " Completed.");
        EXPECT_EQ(run.screen.cell(row, 15).fg, 14);
        EXPECT_EQ(run.screen.cell(row, 15).bg, 0);
        EXPECT_EQ(run.screen.cell(row, 50).fg, 10);
        EXPECT_EQ(run.screen.cell(row, 50).bg, 0);
    }
    EXPECT_EQ(run.screen.row_text(14, 15, 37), "Configuration Complete!");
    EXPECT_EQ(run.screen.cell(14, 15).fg, 12);
    EXPECT_EQ(run.screen.row_text(13), std::string(80, ' '));

    // While a step runs, its brackets stand at columns 49 to 51 in light red on black with the
    // spinner between them, turned once for each of the lottery files and for each of the 83
    // prizes placed in the pool.
    std::set<char> glyphs;
    std::size_t turns = 0;
    for (const Screen& shot : sink.shots) {
        if (shot.cell(10, 49).ch != '[') continue;
        ++turns;
        EXPECT_EQ(shot.cell(10, 49).fg, 12);
        EXPECT_EQ(shot.cell(10, 51).ch, ']');
        EXPECT_EQ(shot.cell(10, 51).fg, 12);
        EXPECT_EQ(shot.cell(10, 50).fg, 12);
        EXPECT_EQ(shot.cell(10, 50).bg, 0);
        glyphs.insert(static_cast<char>(shot.cell(10, 50).ch));
    }
    EXPECT_GE(turns, 1u + 2u + 83u + 1u);
    EXPECT_EQ(glyphs, (std::set<char>{'|', '/', '-', '\\'}));
}

// Every file a save in a clean directory writes, by name.
// The save that empties the slots starts a new score history: the old one becomes KVHIST.OLD
// (an older KVHIST.OLD gives way), in whatever case its name is spelt. A save that keeps the
// players keeps the history going.
TEST(SaveGame, ASaveOfANewGameSetsTheScoreHistoryAside) {
    const std::string history = "night,slot,empire,score,planets,population,credits\r\nnow\r\n";
    const std::string older = "night,slot,empire,score,planets,population,credits\r\nthen\r\n";
    struct Case {
        const char* what;
        bool reset;
        const char* history_name;  // nullptr: no history
        bool older_old;
        const char* csv_after;  // the name left holding `history`, or nullptr
        const char* old_after;  // what KVHIST.OLD holds after: "history", "older" or nullptr
    };
    const Case cases[] = {
        {"new game", true, "KVHIST.CSV", false, nullptr, "history"},
        {"new game over an older one", true, "KVHIST.CSV", true, nullptr, "history"},
        {"new game, lower case", true, "kvhist.csv", true, nullptr, "history"},
        {"new game, no history yet", true, nullptr, true, nullptr, "older"},
        {"players kept", false, "KVHIST.CSV", true, "KVHIST.CSV", "older"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveRun run;
        run.session.reset_new_game = c.reset;
        if (c.history_name) run.tmp.put(c.history_name, history);
        if (c.older_old) run.tmp.put("KVHIST.OLD", older);
        ASSERT_TRUE(run.save());
        EXPECT_TRUE(run.session.failed_files.empty());
        if (c.csv_after) {
            EXPECT_EQ(run.get(c.csv_after), history);
        } else {
            EXPECT_FALSE(run.tmp.has("KVHIST.CSV"));
            if (c.history_name) {
                EXPECT_FALSE(run.tmp.has(c.history_name));
            }
        }
        if (c.old_after) {
            EXPECT_EQ(run.get("KVHIST.OLD"),
                      std::string(c.old_after) == "history" ? history : older);
        } else {
            EXPECT_FALSE(run.tmp.has("KVHIST.OLD"));
        }
    }

    // A history that cannot be renamed (a folder in the old one's place) is said, and the rest
    // is saved.
    SaveRun run;
    run.tmp.put("KVHIST.CSV", history);
    run.put_directory("KVHIST.OLD");
    EXPECT_FALSE(run.save());
    EXPECT_EQ(run.session.failed_files, std::vector<std::string>{"KVHIST.OLD"});
    EXPECT_EQ(run.get("KVHIST.CSV"), history);
    EXPECT_EQ(run.get("SCFILE.ASC"), "Sorry.... No one is playing yet! JOIN!!!!\r\n");
}

std::vector<std::string> written_files(const SaveRun& run) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(run.tmp.path())) {
        if (entry.is_directory()) continue;  // KVBACKUP, the snapshot's
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SaveGame, WritesTheRestWhenAFileCannotBeWrittenAndSaysWhichFailed) {
    SaveRun reference;
    put_old_game_period(reference);
    ASSERT_TRUE(reference.save());
    const std::vector<std::string> all = written_files(reference);
    ASSERT_EQ(all.size(), 20u);

    for (std::vector<std::string> blocked : {std::vector<std::string>{"KVUSER.DAT"},
                                             {"GALLOT.DAT"},
                                             {"TNEWS.ANS"},
                                             {"SCFILE.ASC"},
                                             {"GAME.CFG", "SAB.DAT", "TOP.ANS"}}) {
        SCOPED_TRACE(blocked.front());
        SaveRun run;
        put_old_game_period(run);
        for (const std::string& name : blocked) run.put_directory(name);

        EXPECT_FALSE(run.save());
        EXPECT_EQ(run.session.failed_files, blocked);
        for (const std::string& name : all) {
            if (std::find(blocked.begin(), blocked.end(), name) != blocked.end()) {
                EXPECT_TRUE(std::filesystem::is_directory(run.tmp.path() / name)) << name;
            } else {
                EXPECT_EQ(run.get(name), reference.get(name)) << name;
            }
        }

        std::string shown = run.screen.row_text(14) + run.screen.row_text(15);
        EXPECT_NE(shown.find("Configuration NOT saved completely!"), std::string::npos) << shown;
        for (const std::string& name : blocked) {
            EXPECT_NE(shown.find(name), std::string::npos) << name;
        }
        EXPECT_EQ(shown.find("Configuration Complete!"), std::string::npos);
        EXPECT_EQ(run.screen.cell(14, 15).fg, 12);
        // The steps still all complete.
        EXPECT_EQ(run.screen.row_text(12, 49, 59), " Completed.");
    }
}

// A file the sysop made read-only is not written, whether the save writes it as a whole or
// line by line, and the save says so. (The superuser may write any file: nothing to test then.)
TEST(SaveGame, LeavesReadOnlyFilesAsTheyAreAndSaysSo) {
    for (const char* name : {"GAME.CFG", "KVUSER.DAT", "KVTREAT.DAT", "GAME.DAT", "GALLOT.DAT",
                             "TNEWS.ASC", "PICK8.DAT"}) {
        SCOPED_TRACE(name);
        SaveRun run;
        run.tmp.put(name, "kept");
        std::filesystem::permissions(run.tmp.path() / name, std::filesystem::perms::owner_read);
        // 1: the save reported failure, 2: and named exactly this file.
        int result = test::as_ordinary_user(run.tmp, [&] {
            if (run.save()) return 0;
            return run.session.failed_files == std::vector<std::string>{name} ? 2 : 1;
        });
        EXPECT_EQ(result, 2);
        EXPECT_EQ(run.get(name), "kept");
    }
}

// With every file blocked, the failures come in the order the files are opened: today's ANSI
// news before the covert-operation queue, the queue before yesterday's news.
TEST(SaveGame, CutsALongListOfFailedFilesToTheBox) {
    SaveRun run;
    const std::string scores = "no-such-directory/" + std::string(70, 'S');
    run.session.config.score_path = scores;
    const std::vector<std::string> order = {
        "GAME.CFG",      "KVUSER.DAT",  "KVTREAT.DAT", "GAME.DAT",  "PICK8.DAT",
        "JACK.DAT",      "GALLOT.DAT",  "GALAXY.REC",  "SAB.REC",   "TNEWS.ASC",
        "TNEWS.ANS",     "SAB.DAT",     "YNEWS.ASC",   "YNEWS.ANS", scores + ".ASC",
        scores + ".ANS", "LSCORES.ASC", "LSCORES.ANS", "TOP.ASC",   "TOP.ANS"};
    for (const std::string& name : order) {
        if (name != scores + ".ASC" && name != scores + ".ANS") run.put_directory(name);
    }
    EXPECT_FALSE(run.save());
    EXPECT_EQ(run.session.failed_files, order);
    for (int row = 14; row <= 19; ++row) {
        EXPECT_EQ(run.screen.row_text(row, 1, 14), std::string(14, ' ')) << row;
        EXPECT_EQ(run.screen.row_text(row, 74, 80), std::string(7, ' ')) << row;
    }
    EXPECT_EQ(run.screen.row_text(19).find("..."), 70u);
    EXPECT_EQ(run.screen.row_text(20), std::string(80, ' '));
}

}  // namespace
}  // namespace kv
