#include "maintenance/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <string>

#include "gamedata/clock.h"
#include "gamedata/game_record.h"
#include "gamedata/lotto_pool.h"
#include "gamedata/player_record.h"
#include "gamedata/random.h"
#include "gamedata/snapshot_list.h"
#include "gamedata/treaty_matrix.h"
#include "maintenance/night_log.h"
#include "support/first_open.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::crlf;
using test::TempGameDir;

std::string as_string(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

constexpr i16 kDailyTurns = 9;

// A small game as the configuration program leaves it, with two empires, some treaties and
// the files the night's phases read.
class NightTest : public ::testing::Test {
  protected:
    NightTest() {
        game.apply_defaults();
        game.daily_turns = kDailyTurns;
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            players[slot].name = "*";
            players[slot].turns_left = 3;
        }
        players[2].name = "Mira Quell";
        players[2].credits = 123456;
        players[5].name = "Dax Orin";

        treaties.at(1, 1).days_left = 0;
        treaties.at(1, 2).days_left = 1;
        treaties.at(3, 7).days_left = 5;
        treaties.at(3, 7).reserved = {0xAB, 0xCD};
        treaties.at(7, 3).days_left = -5;
        treaties.at(20, 20).days_left = 30;
        treaties.at(20, 20).reserved = {0x01, 0xFF};

        tmp.put("GAME.CFG", crlf({"SCFILE", "DORINFO1.DEF"}));
        put_records();
        LottoPool pool;
        GameRandom pool_random;
        draw_new_pool(pool, pool_random);
        pool.next_ticket = 1;
        tmp.put("GALLOT.DAT", as_string(pool.encode()));
        for (const char* name : {"PICK8.DAT", "JACK.DAT", "SAB.DAT"}) tmp.put(name, "");
        for (const char* name : {"TNEWS.ASC", "TNEWS.ANS", "YNEWS.ASC", "YNEWS.ANS"}) {
            tmp.put(name, crlf({"Ruz Eza Ziriv Ovevi", "As of 03-08-2024", "===================",
                                "Korvane reset", "----------------", " ", " "}));
        }
        tmp.put("SCFILE.ASC", crlf({"Sorry.... No one is playing yet! JOIN!!!!"}));
        tmp.put("SCFILE.ANS", crlf({"Sorry.... No one is playing yet! JOIN!!!!"}));
    }

    void put_records() {
        tmp.put("GAME.DAT", as_string(game.encode()));
        tmp.put("KVUSER.DAT", as_string(players.encode()));
        tmp.put("KVTREAT.DAT", as_string(treaties.encode()));
    }

    int run() {
        GameRandom random;
        FixedClock clock({2024, 3, 9}, 2 * 3600);
        return run_maintenance(tmp.dir(), screen, random, clock, warning);
    }

    // Every file of the directory with its bytes (the snapshots of KVBACKUP have tests of
    // their own).
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> all;
        for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
            std::string name = entry.path().filename().string();
            if (name == kBackupFolder) continue;
            all[name] = entry.is_directory() ? "<dir>" : tmp.get(name);
        }
        return all;
    }

    PlayerTable players_on_disk() const {
        return PlayerTable::decode(as_bytes(tmp.get("KVUSER.DAT")));
    }
    TreatyMatrix treaties_on_disk() const {
        return TreatyMatrix::decode(as_bytes(tmp.get("KVTREAT.DAT")));
    }

    void expect_colour(int row, int col, int fg, int bg) const {
        EXPECT_EQ(screen.cell(row, col).fg, fg) << "row " << row << " col " << col;
        EXPECT_EQ(screen.cell(row, col).bg, bg) << "row " << row << " col " << col;
    }

    // The frames, banner and title of the maintenance screen.
    void expect_frames() const {
        const auto ch = [this](int row, int col) { return screen.cell(row, col).ch; };
        EXPECT_EQ(ch(20, 3), 201);
        EXPECT_EQ(ch(20, 76), 187);
        EXPECT_EQ(ch(22, 3), 200);
        EXPECT_EQ(ch(22, 76), 188);
        EXPECT_EQ(ch(20, 40), 205);
        EXPECT_EQ(ch(21, 76), 186);
        expect_colour(20, 3, 10, 0);
        expect_colour(22, 76, 10, 0);
        EXPECT_EQ(screen.row_text(21, 5, 33), "Korvane Version 0.095 Beta   ");
        expect_colour(21, 5, 10, 0);
        expect_colour(21, 33, 10, 0);
        EXPECT_NE(ch(21, 34), ' ');  // the dedication line, in light red
        expect_colour(21, 34, 12, 0);

        EXPECT_EQ(ch(2, 3), 201);
        EXPECT_EQ(ch(2, 76), 187);
        EXPECT_EQ(ch(18, 3), 200);
        EXPECT_EQ(ch(18, 76), 188);
        EXPECT_EQ(ch(2, 4), 205);
        EXPECT_EQ(ch(2, 37), 205);
        EXPECT_EQ(ch(17, 76), 186);
        EXPECT_EQ(screen.row_text(2, 5, 36), " [ Korvane Maintenance v0.095 ] ");
        expect_colour(2, 3, 15, 1);
        expect_colour(2, 20, 15, 1);
        expect_colour(18, 76, 15, 1);
        expect_colour(10, 70, 15, 1);

        for (int row : {1, 19, 23, 24, 25}) EXPECT_EQ(screen.row_text(row), std::string(80, ' '));
        EXPECT_EQ(screen.row_text(21, 1, 2), "  ");
    }

    void expect_opening_line() const {
        EXPECT_EQ(screen.row_text(4, 7, 40), "Opening data files................");
        expect_colour(4, 7, 14, 1);
    }

    // The warning stands inside the work area's frame, where the task lines begin (column 7),
    // and the frame's borders stay whole beside it.
    void expect_warning_at(int row, int code, int fg = 12) const {
        std::string text =
            "WARNING: Error number " + num_text(code) + " ! - If you are unable to correct";
        const int at = 7;
        const auto to = [](int from, const std::string& s) {
            return from + static_cast<int>(s.size()) - 1;
        };
        EXPECT_EQ(screen.row_text(row, at, to(at, text)), text);
        std::string support = "this error, call the Korvane support board at ";
        EXPECT_EQ(screen.row_text(row + 1, at, to(at, support)), support);
        EXPECT_NE(screen.cell(row + 1, to(at, support) + 1).ch, ' ');
        // In the colours in force: those of the indicator written last.
        expect_colour(row, at, fg, 1);
        expect_colour(row + 1, at, fg, 1);
        // For standard error: the warning and what failed as one line, then the line that
        // says the night was rolled back, as it also stands on the screen below the warning
        // (and below the cause, where one is shown).
        const std::string undone = "The night was undone; no game file was changed.";
        bool shown = false;
        for (int r = row + 2; r <= std::min(row + 6, 25) && !shown; ++r) {
            shown = screen.row_text(r, at, to(at, undone)) == undone;
        }
        EXPECT_TRUE(shown) << "no line \"" << undone << "\" below the warning";
        for (int r = 3; r <= 17; ++r) {
            EXPECT_EQ(screen.row_text(r, 1, 4), "  \xBA ") << "row " << r;
            EXPECT_EQ(screen.row_text(r, 75, 80), " \xBA    ") << "row " << r;
        }
        expect_frames();
        const std::size_t end = warning.find('\n');
        ASSERT_NE(end, std::string::npos) << warning;
        EXPECT_NE(warning.find("WARNING: Error number " + num_text(code)), std::string::npos);
        EXPECT_NE(warning.substr(0, end).find(support), std::string::npos);
        EXPECT_EQ(warning.substr(end + 1), undone);
    }

    TempGameDir tmp;
    GameRecord game;
    PlayerTable players;
    TreatyMatrix treaties;
    Screen screen;
    std::string warning;
};

TEST_F(NightTest, ANightShowsTheMaintenanceScreen) {
    ASSERT_EQ(run(), 0) << warning;
    EXPECT_EQ(warning, "");
    expect_frames();
    expect_opening_line();
    for (int row = 4; row <= 12; ++row) {
        if (row == 11) continue;
        EXPECT_EQ(screen.row_text(row, 41, 51), " Completed.") << row;
        expect_colour(row, 41, 10, 1);
        expect_colour(row, 51, 10, 1);
    }
    EXPECT_EQ(screen.row_text(5, 7, 28), "Updating Galactic News");
    EXPECT_EQ(screen.row_text(12, 7, 21), "Updating scores");

    // Slot 1 is empty: the computer empire does not play.
    EXPECT_EQ(screen.row_text(11, 4, 75), "   The VAvOvov are not active!" + std::string(42, ' '));
    expect_colour(11, 7, 11, 1);
    expect_colour(11, 33, 11, 1);

    EXPECT_EQ(screen.row_text(15, 7, 43), "Korvane v0.095 Maintenance completed.");
    expect_colour(15, 7, 12, 1);
    expect_colour(15, 43, 12, 1);
    EXPECT_EQ(screen.row(), 25);
    EXPECT_EQ(screen.col(), 1);
}

TEST_F(NightTest, ANightStoresTheDaysTurnsAndTreatyDays) {
    tmp.put("KVUSER.DAT", tmp.get("KVUSER.DAT") + "tail of the playing program");
    ASSERT_EQ(run(), 0) << warning;

    PlayerTable after = players_on_disk();
    for (int slot = 1; slot <= kSlotCount; ++slot) EXPECT_EQ(after[slot].turns_left, kDailyTurns);
    EXPECT_EQ(after[2].name.text(), "Mira Quell");
    EXPECT_TRUE(after[1].is_empty());
    std::string user_file = tmp.get("KVUSER.DAT");
    EXPECT_EQ(user_file.size(), kSlotCount * kPlayerRecordSize + 27);
    EXPECT_EQ(user_file.substr(kSlotCount * kPlayerRecordSize), "tail of the playing program");

    std::string treaty_file = tmp.get("KVTREAT.DAT");
    ASSERT_EQ(treaty_file.size(), 1600u);
    TreatyMatrix aged = treaties_on_disk();
    EXPECT_EQ(aged.at(1, 1).days_left, 0);
    EXPECT_EQ(aged.at(1, 2).days_left, 0);
    EXPECT_EQ(aged.at(3, 7).days_left, 4);
    EXPECT_EQ(aged.at(7, 3).days_left, 0);
    EXPECT_EQ(aged.at(20, 20).days_left, 29);
    // Element (3, 7) is record 47, its reserved half as it was; (20, 20) the last record.
    EXPECT_EQ(treaty_file.substr(46 * 4, 4), std::string("\x04\x00\xAB\xCD", 4));
    EXPECT_EQ(treaty_file.substr(399 * 4, 4), std::string("\x1D\x00\x01\xFF", 4));

    EXPECT_EQ(tmp.get("GAME.DAT").size(), kGameRecordSize);
    EXPECT_FALSE(tmp.has(".KVUSER.DAT.new"));
}

TEST_F(NightTest, OnlySlotOneWithTheMarkerIsTheComputerEmpire) {
    struct Case {
        int slot;
        std::string_view name;
        bool plays;
    };
    for (Case c :
         {Case{1, "COMPUTER_CONTROLLED_PLAYER_1", true}, Case{1, "COMPUTER_CONTROLLED_", true},
          Case{2, "COMPUTER_CONTROLLED_", false}, Case{1, "COMPUTER_CONTROLLED", false}}) {
        NightTest::players[1].name = "*";
        NightTest::players[2].name = "Mira Quell";
        players[c.slot].name = c.name;
        put_records();
        screen = Screen();
        ASSERT_EQ(run(), 0) << warning;
        if (c.plays) {
            EXPECT_EQ(screen.row_text(11, 7, 27), "VAvOvov playing turns") << c.name;
            EXPECT_EQ(screen.row_text(11, 41, 51), " Completed.") << c.name;
        } else {
            EXPECT_EQ(screen.row_text(11, 7, 43), "The VAvOvov are not active!          ")
                << c.name;
        }
    }
}

TEST_F(NightTest, MissingConfigurationStopsAtTheFirstGlyphAndChangesNothing) {
    std::filesystem::remove(tmp.path() / "GAME.CFG");
    auto before = files();
    int status = run();
    EXPECT_NE(status, 0);
    EXPECT_EQ(status, 53);
    expect_frames();
    expect_opening_line();
    EXPECT_EQ(screen.row_text(4, 41, 43), "[|]");
    expect_colour(4, 42, 12, 1);
    expect_warning_at(5, 53);
    EXPECT_EQ(screen.row_text(15, 4, 75), std::string(72, ' '));
    EXPECT_EQ(files(), before);
}

TEST_F(NightTest, UnreadableStartFilesStopTheNightBeforeAnythingIsWritten) {
    const std::string user_bytes = tmp.get("KVUSER.DAT");
    const std::string game_bytes = tmp.get("GAME.DAT");
    struct Case {
        const char* what;
        const char* file;
        std::string bytes;  // "-" for a missing file
        int code;
        char glyph;  // the indicator when the night stopped
    };
    const Case cases[] = {
        {"configuration with one item", "GAME.CFG", crlf({"SCFILE"}), 62, '/'},
        {"empty configuration", "GAME.CFG", "", 62, '/'},
        {"missing game file", "GAME.DAT", "-", 53, '-'},
        {"short game file", "GAME.DAT", game_bytes.substr(0, kGameRecordSize - 1), 62, '-'},
        {"empty game file", "GAME.DAT", "", 62, '-'},
        {"missing player file", "KVUSER.DAT", "-", 53, '\\'},
        {"short player file", "KVUSER.DAT",
         user_bytes.substr(0, kSlotCount * kPlayerRecordSize - 1), 62, '\\'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tmp.put("GAME.CFG", crlf({"SCFILE", "DORINFO1.DEF"}));
        put_records();
        if (c.bytes == "-") {
            std::filesystem::remove(tmp.path() / c.file);
        } else {
            tmp.put(c.file, c.bytes);
        }
        auto before = files();
        screen = Screen();
        EXPECT_EQ(run(), c.code);
        EXPECT_EQ(screen.cell(4, 42).ch, static_cast<std::uint8_t>(c.glyph));
        expect_warning_at(5, c.code);
        // The line for standard error names the file.
        EXPECT_NE(warning.find(c.file), std::string::npos) << warning;
        EXPECT_EQ(files(), before);
    }
}

// A score path carried over from a DOS board names a folder that does not exist here: the
// night stops while opening its files, before the queue, the tickets or any record is
// touched, and names the file it could not write.
TEST_F(NightTest, ScorePathWithoutAFolderStopsTheNightAtOnce) {
    tmp.put("SAB.DAT", crlf({"2,5,1,1"}));
    tmp.put("PICK8.DAT", crlf({"5,1,2,3,4,5,6,7,8"}));
    tmp.put("TEXT", "a file, not a folder");
    struct Case {
        const char* score_path;
        std::filesystem::path tried;  // inside the game directory
    };
    for (const Case& c : {Case{"C:\\BBS\\SCFILE", "C:/BBS/SCFILE.ASC"},
                          Case{"BULLETIN\\SCFILE", "BULLETIN/SCFILE.ASC"},
                          Case{"TEXT/SCFILE", "TEXT/SCFILE.ASC"}}) {
        SCOPED_TRACE(c.score_path);
        tmp.put("GAME.CFG", crlf({c.score_path, "DORINFO1.DEF"}));
        const auto before = files();
        screen = Screen();
        EXPECT_EQ(run(), err::kPathNotFound);
        EXPECT_EQ(screen.cell(4, 42).ch, '-');  // right after GAME.CFG was read
        expect_warning_at(5, err::kPathNotFound);
        const std::string line = "GAME.CFG score path " + std::string(c.score_path) +
                                 ": no folder for " +
                                 (tmp.path() / c.tried).make_preferred().string();
        // Cut to the frame's inside on the screen; whole on standard error.
        EXPECT_EQ(screen.row_text(7, 7, 75),
                  (line.substr(0, 68) + std::string(69, ' ')).substr(0, 69));
        EXPECT_NE(warning.find(line), std::string::npos) << warning;
        EXPECT_EQ(files(), before);
    }
}

// A folder that does exist takes the bulletin wherever it is: inside the game directory (its
// name in any case, as a DOS board's folder may have been copied), by an absolute path, or
// beside it through "..", as a board's text folder may be.
TEST_F(NightTest, ScorePathIntoAnExistingFolderTakesTheBulletin) {
    TempGameDir board;
    std::filesystem::create_directory(tmp.path() / "BULLETIN");
    std::filesystem::create_directory(tmp.path() / "text");
    const std::string beside = "..\\" + board.path().filename().string() + "\\SC";
    struct Case {
        std::string score_path;
        std::filesystem::path written;
    };
    for (const Case& c : {Case{"BULLETIN\\SCFILE", tmp.path() / "BULLETIN" / "SCFILE"},
                          Case{"TEXT\\SCFILE", tmp.path() / "text" / "SCFILE"},
                          Case{(board.path() / "ABS").string(), board.path() / "ABS"},
                          Case{beside, board.path() / "SC"}}) {
        SCOPED_TRACE(c.score_path);
        tmp.put("GAME.CFG", crlf({c.score_path, "DORINFO1.DEF"}));
        ASSERT_EQ(run(), 0) << warning;
        for (const char* extension : {".ASC", ".ANS"}) {
            EXPECT_TRUE(std::filesystem::exists(c.written.string() + extension)) << extension;
        }
    }
}

TEST_F(NightTest, MissingTreatyFileReadsAsZerosAndIsStoredInFull) {
    std::filesystem::remove(tmp.path() / "KVTREAT.DAT");
    ASSERT_EQ(run(), 0) << warning;
    EXPECT_EQ(tmp.get("KVTREAT.DAT"), std::string(1600, '\0'));
}

TEST_F(NightTest, FatalErrorInAPhaseLeavesEveryFileAsBeforeTheNight) {
    // The score bulletin, written by the last phase, is replaced through a fresh file beside
    // it; a directory in that place makes the phase fail after every other phase has stored
    // the player file (at the start), the treaties, the news, the lotto pool and messages.
    std::filesystem::create_directory(tmp.path() / ".SCFILE.ASC.new");
    const auto before = files();
    const int status = run();
    EXPECT_EQ(status, err::kPermissionDenied);
    expect_warning_at(13, err::kPermissionDenied);
    EXPECT_EQ(screen.plain_text().find("Maintenance completed"), std::string::npos);
    // Not even the day's turns, stored at the start, are left: the night is run again whole.
    EXPECT_EQ(files(), before);
    EXPECT_EQ(players_on_disk()[2].turns_left, 3);
    EXPECT_EQ(treaties_on_disk().at(3, 7).days_left, 5);

    // Once the cause is mended, the night runs as if the failed one had never been.
    std::filesystem::remove(tmp.path() / ".SCFILE.ASC.new");
    TempGameDir fresh;
    for (const auto& [name, bytes] : before) {
        if (name.front() != '.') fresh.put(name, bytes);
    }
    ASSERT_EQ(run(), 0) << warning;
    GameRandom random;
    FixedClock clock({2024, 3, 9}, 2 * 3600);
    Screen other;
    ASSERT_EQ(run_maintenance(fresh.dir(), other, random, clock), 0);
    std::map<std::string, std::string> clean;
    for (const auto& entry : std::filesystem::directory_iterator(fresh.path())) {
        if (entry.path().filename() == kBackupFolder) continue;
        clean[entry.path().filename().string()] = fresh.get(entry.path().filename().string());
    }
    EXPECT_EQ(files(), clean);
}

TEST_F(NightTest, AScorePathHoldingANulByteEndsTheNightWithBadFileName) {
    // GAME.CFG from a damaged disk: the score path holds NUL bytes. The bulletin cannot be
    // written under that name, nor under the part before the NUL: the night stops as soon as
    // GAME.CFG has been read.
    tmp.put("GAME.CFG", std::string("SC\0\0FILE\r\nDORINFO1.DEF\r\n", 24));
    const auto before = files();
    EXPECT_EQ(run(), err::kBadFileName);
    expect_warning_at(5, err::kBadFileName);
    EXPECT_FALSE(files().count("SC"));
    EXPECT_EQ(files(), before);
}

TEST_F(NightTest, FatalErrorInTheLastStoreLeavesEveryFileAsBeforeTheNight) {
    // The game file is stored last, after the player file.
    std::filesystem::create_directory(tmp.path() / ".GAME.DAT.new");
    const auto before = files();
    EXPECT_EQ(run(), err::kPermissionDenied);
    expect_warning_at(13, err::kPermissionDenied, 10);
    EXPECT_EQ(screen.plain_text().find("Maintenance completed"), std::string::npos);
    EXPECT_EQ(files(), before);
}

// The journal comes before the night's first change: when it cannot be written, the night
// does not start, with the usual warning and its number, and no file changes.
TEST_F(NightTest, AJournalThatCannotBeWrittenStopsTheNightBeforeAnyChange) {
    const auto before = files();
    // A read-only game directory, for an ordinary user.
    const int status = test::as_ordinary_user(tmp, [&] {
        std::filesystem::permissions(
            tmp.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        return run();
    });
    std::filesystem::permissions(tmp.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(status, err::kPermissionDenied);
    EXPECT_EQ(files(), before);

    // A full disk while the journal is written (its open, write, flush, close).
    for (long at = 1; at <= 4; ++at) {
        SCOPED_TRACE(at);
        FaultPlan plan{.fail_at = at, .errnum = ENOSPC};
        GameDir dir(tmp.path(), &plan);
        GameRandom random;
        FixedClock clock({2024, 3, 9}, 2 * 3600);
        screen = Screen();
        EXPECT_EQ(run_maintenance(dir, screen, random, clock, warning), err::kDiskFull);
        EXPECT_NE(warning.find("WARNING: Error number " + num_text(err::kDiskFull)),
                  std::string::npos);
        EXPECT_EQ(warning.find("undone"), std::string::npos) << "nothing was begun to undo";
        EXPECT_EQ(files(), before);
    }
}

// Three nights: each appends its own date and every occupied slot's standing as the night
// leaves it (the bulletin's score, the stored population and credits). A failing night, its
// history write cut in half or a later store failing, leaves the history as it was.
TEST_F(NightTest, TheScoreHistoryGrowsByOneNightsRowsPerCompletedNight) {
    players[2].empire_name = "Quell, \"the Bold\"";
    players[2].ore_planets = 3;
    players[2].population = 50;
    players[5].empire_name = "Orin";
    players[5].food_planets = 1;
    put_records();

    std::string expected = "night,slot,empire,score,planets,population,credits\r\n";
    for (int day = 9; day <= 11; ++day) {
        GameRandom random;
        FixedClock clock({2024, 3, day}, 2 * 3600);
        ASSERT_EQ(run_maintenance(tmp.dir(), screen, random, clock, warning), 0) << warning;
        const PlayerTable after = players_on_disk();
        // The score as the bulletin shows it: the text after column 45 of the empire's line.
        const std::string bulletin = tmp.get("SCFILE.ASC");
        const auto bulletin_score = [&](char letter) {
            const std::size_t at = bulletin.find(std::string("\r\n") + letter + "  ");
            const std::size_t end = bulletin.find("\r\n", at + 2);
            return bulletin.substr(at + 2 + 46, end - (at + 2 + 46));
        };
        const std::string date =
            "2024-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
        expected += date + ",2,\"Quell, \"\"the Bold\"\"\"," + bulletin_score('B') + ",3," +
                    std::to_string(after[2].population) + "," + std::to_string(after[2].credits) +
                    "\r\n";
        expected += date + ",5,Orin," + bulletin_score('E') + ",1," +
                    std::to_string(after[5].population) + "," + std::to_string(after[5].credits) +
                    "\r\n";
        EXPECT_EQ(tmp.get("KVHIST.CSV"), expected) << "after night " << day;
    }

    // Where the fourth night opens the history: its write is the operation after, and the
    // night stores the player and game files after it.
    const auto files_before = files();
    FaultPlan counting{.crash_at = LONG_MAX};
    test::FirstOpen history(counting, "KVHIST.CSV");
    counting.observer = &history;
    {
        test::TempGameDir copy;
        copy.put_files(files_before);
        GameRandom random;
        FixedClock clock({2024, 3, 12}, 2 * 3600);
        Screen s;
        GameDir counted(copy.path(), &counting);
        ASSERT_EQ(run_maintenance(counted, s, random, clock, warning), 0);
        ASSERT_GT(history.at, 0);
        ASSERT_GT(counting.operations, history.at + 3);
    }
    for (long fail : {history.at + 1, history.at + 3}) {
        SCOPED_TRACE(fail);
        FaultPlan plan{.fail_at = fail, .errnum = ENOSPC};
        GameRandom random;
        FixedClock clock({2024, 3, 12}, 2 * 3600);
        screen = Screen();
        GameDir counted(tmp.path(), &plan);
        EXPECT_NE(run_maintenance(counted, screen, random, clock, warning), 0);
        EXPECT_EQ(files(), files_before);
    }
}

// The night's summary for the board's log: its start on the clock, how long it took on the
// clock's steady reading, the empires, the bulletin's Emperor, the covert operations carried
// out and the snapshot the night made.
TEST_F(NightTest, TheSummarySaysWhatACompletedNightDid) {
    players[2].empire_name = "Qu\x82ll";  // e-acute in code page 437
    players[2].ore_planets = 30;
    players[5].empire_name = "Orin";
    players[5].food_planets = 1;
    put_records();
    // Three operations carried out; an unknown code and a slot beyond 20 are passed over.
    tmp.put("SAB.DAT", "2,5,4,1\r\n5,2,5,1\r\n2,5,1,0\r\n2,25,4,1\r\n2,5,9,0\r\n");

    GameRandom random;
    FixedClock clock({2024, 3, 9}, 2 * 3600 + 17 * 60 + 59, 0, std::chrono::milliseconds(41600));
    std::optional<OpenGame> opened = lock_and_recover_interrupted_run(tmp.dir());
    ASSERT_TRUE(opened);
    NightSummary summary;
    ASSERT_EQ(run_maintenance(*opened, screen, random, clock, warning, {}, &summary), 0) << warning;
    EXPECT_EQ(warning, "");
    // The Emperor and its score as the bulletin names them.
    const std::string score = std::to_string(players_on_disk()[2].score);
    ASSERT_NE(tmp.get("SCFILE.ASC").find("Emperor is currently Qu\x82ll with a score of " + score),
              std::string::npos);
    const std::string tail = "; 2 empires; Emperor Qu\u00e9ll (" + score +
                             "); 3 covert operations; snapshot 20240309-021759+0000-night";
    EXPECT_EQ(summary_line(summary, Charset::kUtf8),
              "Korvane night 2024-03-09 02:17: done in 42 s" + tail);
    EXPECT_EQ(summary_line(summary, Charset::kCp437).find("Emperor Qu\x82ll ("),
              std::string("Korvane night 2024-03-09 02:17: done in 42 s; 2 empires; ").size());

    // The next night: 0.4 s, one empire, nobody above 0, no order; with --keep-nights 0 no
    // snapshot, and the report names the one of the night before that it removed.
    players = players_on_disk();
    players[5].name = "*";
    players[2].ore_planets = players[2].food_planets = players[2].soldier_planets = 0;
    players[2].population = 0;
    players[2].transporters = players[2].heavy_cruisers = players[2].fighters = 0;
    players[2].flagship_level = 0;
    tmp.put("KVUSER.DAT", as_string(players.encode()));
    tmp.put("SAB.DAT", "");
    FixedClock next({2024, 3, 10}, 23 * 3600 + 59 * 60, 0, std::chrono::milliseconds(400));
    ASSERT_EQ(run_maintenance(*opened, screen, random, next, warning, {.keep_nights = 0}, &summary),
              0);
    EXPECT_EQ(
        warning,
        "--keep-nights 0 removed the snapshots of earlier nights: 20240309-021759+0000-night");
    EXPECT_EQ(summary_line(summary, Charset::kUtf8),
              "Korvane night 2024-03-10 23:59: done in 0 s; 1 empire; no Emperor; 0 covert "
              "operations; snapshot none");
    EXPECT_TRUE(list_snapshots(tmp.dir()).empty());
    // None left to remove: nothing said.
    ASSERT_EQ(run_maintenance(*opened, screen, random, next, warning, {.keep_nights = 0}, &summary),
              0);
    EXPECT_EQ(warning, "");
}

// A night that stops says so with its status and what failed, and that the game is as before.
TEST_F(NightTest, TheSummaryOfANightThatStoppedSaysWhy) {
    std::filesystem::remove(tmp.path() / "GAME.DAT");
    GameRandom random;
    FixedClock clock({2024, 3, 9}, 4 * 3600 + 30 * 60);
    std::optional<OpenGame> opened = lock_and_recover_interrupted_run(tmp.dir());
    ASSERT_TRUE(opened);
    NightSummary summary;
    ASSERT_EQ(run_maintenance(*opened, screen, random, clock, warning, {}, &summary), 53);
    EXPECT_EQ(summary_line(summary, Charset::kUtf8),
              "Korvane night 2024-03-09 04:30: stopped, exit status 53: GAME.DAT not found; the "
              "game is as before the night");
}

// --once-a-day: a night dated today in the score history is found, with the time its snapshot
// names when one was kept; reading it changes nothing.
TEST_F(NightTest, OnceADayFindsTonightsNightInTheHistory) {
    players[2].ore_planets = 1;  // an empire, so that the night writes its history
    put_records();
    const FixedClock later({2024, 3, 9}, 5 * 3600 + 4 * 60);
    EXPECT_EQ(night_already_ran(tmp.dir(), later), std::nullopt);
    ASSERT_EQ(run(), 0) << warning;  // 2024-03-09 at 02:00
    const auto after = files();
    EXPECT_EQ(night_already_ran(tmp.dir(), later),
              "Korvane night 2024-03-09 05:04: not run (--once-a-day): tonight's night already "
              "ran at 02:00; nothing was changed");
    EXPECT_EQ(files(), after);
    EXPECT_EQ(night_already_ran(tmp.dir(), FixedClock({2024, 3, 10}, 5 * 3600)), std::nullopt);

    // Without a snapshot the history's date is all there is to say.
    for (const SnapshotInfo& s : list_snapshots(tmp.dir())) std::filesystem::remove_all(s.path);
    EXPECT_EQ(night_already_ran(tmp.dir(), later),
              "Korvane night 2024-03-09 05:04: not run (--once-a-day): tonight's night already "
              "ran (KVHIST.CSV holds 2024-03-09); nothing was changed");
}

TEST_F(NightTest, ShortOverloadGivesTheSameStatus) {
    std::filesystem::remove(tmp.path() / "GAME.CFG");
    GameRandom random;
    FixedClock clock({2024, 3, 9}, 0);
    EXPECT_EQ(run_maintenance(tmp.dir(), screen, random, clock), 53);
}

}  // namespace
}  // namespace kv
