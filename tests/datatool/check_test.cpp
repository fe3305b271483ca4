// KVDATA check against the night itself: on each damaged game of the table, check says 4
// exactly when tonight's night then fails, names the damaged file, and changes nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "console/screen.h"
#include "data_fixture.h"
#include "gamedata/clock.h"
#include "gamedata/dir_lock.h"
#include "gamedata/journal.h"
#include "gamedata/random.h"
#include "maintenance/busy_game.h"
#include "maintenance/driver.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

struct DamagedGame {
    const char* name;
    std::function<void(const TempGameDir&)> damage;
    int check_status;       // 0 nothing found, 1 warnings only, 4 an error
    const char* file;       // the file a finding names (nullptr: none expected)
    const char* where;      // part of that finding's `where`, or ""
    bool ordinary = false;  // run as an ordinary user, so that file permissions apply
};

const std::map<std::string, std::string>& busy_game() {
    static const std::map<std::string, std::string> files = small_busy_game();
    return files;
}

void PrintTo(const DamagedGame& game, std::ostream* os) {
    *os << game.name;
}

void make_folder(const TempGameDir& t, const char* name) {
    fs::remove(t.path() / name);
    fs::create_directory(t.path() / name);
}

const DamagedGame kGames[] = {
    {"sound", [](const TempGameDir&) {}, 0, nullptr, ""},
    {"player file missing", [](const TempGameDir& t) { fs::remove(t.path() / "KVUSER.DAT"); }, 4,
     "KVUSER.DAT", ""},
    {"player file short",
     [](const TempGameDir& t) { t.put("KVUSER.DAT", t.get("KVUSER.DAT").substr(0, 7000)); }, 4,
     "KVUSER.DAT", "byte 7000"},
    {"game file of 434 bytes",
     [](const TempGameDir& t) { t.put("GAME.DAT", t.get("GAME.DAT").substr(0, 434)); }, 4,
     "GAME.DAT", "byte 434"},
    {"GAME.CFG missing", [](const TempGameDir& t) { fs::remove(t.path() / "GAME.CFG"); }, 4,
     "GAME.CFG", ""},
    {"GAME.CFG of one item", [](const TempGameDir& t) { t.put("GAME.CFG", "SCFILE\r\n"); }, 4,
     "GAME.CFG", ""},
    {"score folder that does not exist",
     [](const TempGameDir& t) { t.put("GAME.CFG", "C:\\BBS\\SCFILE\r\nDORINFO1.DEF\r\n"); }, 4,
     "GAME.CFG", "score path"},
    {"a folder where the bulletin goes", [](const TempGameDir& t) { make_folder(t, "SCFILE.ANS"); },
     4, "SCFILE.ANS", ""},
    {"a folder where yesterday's news goes",
     [](const TempGameDir& t) { make_folder(t, "YNEWS.ASC"); }, 4, "YNEWS.ASC", ""},
    {"a folder where the queue is", [](const TempGameDir& t) { make_folder(t, "SAB.DAT"); }, 4,
     "SAB.DAT", ""},
    {"a folder where a message file is", [](const TempGameDir& t) { make_folder(t, "3.ASC"); }, 4,
     "3.ASC", ""},
    {"player file read-only",
     [](const TempGameDir& t) {
         fs::permissions(t.path() / "KVUSER.DAT",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     4, "KVUSER.DAT", "", true},
    {"backup folder a plain file", [](const TempGameDir& t) { t.put("KVBACKUP", "not a folder"); },
     4, "KVBACKUP", ""},
    {"backup folder read-only",
     [](const TempGameDir& t) {
         fs::create_directory(t.path() / "KVBACKUP");
         fs::permissions(t.path() / "KVBACKUP", fs::perms::owner_read | fs::perms::owner_exec |
                                                    fs::perms::group_read | fs::perms::group_exec |
                                                    fs::perms::others_read |
                                                    fs::perms::others_exec);
     },
     4, "KVBACKUP", "", true},
    {"a file only the snapshot reads, unreadable",
     [](const TempGameDir& t) {
         t.put("TOP.ASC", "the playing program's list\r\n");
         fs::permissions(t.path() / "TOP.ASC", fs::perms::none);
     },
     4, "TOP.ASC", "", true},
    {"a read-only folder for the bulletin",
     [](const TempGameDir& t) {
         // The bulletin is replaced through a new file beside it, which the folder refuses.
         fs::create_directory(t.path() / "BULL");
         t.put("BULL/SCFILE.ASC", t.get("SCFILE.ASC"));
         fs::permissions(t.path() / "BULL", fs::perms::owner_read | fs::perms::owner_exec);
         t.put("GAME.CFG", "BULL\\SCFILE\r\nDORINFO1.DEF\r\n");
     },
     4, nullptr, "", true},
    {"a folder where the journal keeps a file",
     [](const TempGameDir& t) { make_folder(t, "KVUNDO.1"); }, 4, "KVUNDO.1", ""},
    {"a folder at the player file's temporary name",
     [](const TempGameDir& t) { make_folder(t, ".KVUSER.DAT.new"); }, 4, "KVUSER.DAT", ""},
    {"a score path too long for the system",
     [](const TempGameDir& t) {
         // The bulletin's name fits; its temporary name, 9 bytes longer, does not.
         t.put("GAME.CFG", std::string(248, 'S') + "\r\nDORINFO1.DEF\r\n");
     },
     4, nullptr, ""},
    {"a folder for the messages of an empty slot",
     [](const TempGameDir& t) {
         // Emptied as KVDATA empties a slot: no queue entry or ticket names it.
         ASSERT_EQ(run_tool(t, {"remove", "12"}).status, 0);
         make_folder(t, "12.ASC");
     },
     0, nullptr, ""},
    {"damaged journal",
     [](const TempGameDir& t) { t.put("KVUNDO.JNL", "KVUNDO\t1\tnight\nQ\tno such line\n"); }, 4,
     "KVUNDO.JNL", ""},
    {"today's news missing", [](const TempGameDir& t) { fs::remove(t.path() / "TNEWS.ANS"); }, 1,
     "TNEWS.ANS", ""},
    {"queue with stray entries",
     [](const TempGameDir& t) {
         // Attacker 21; a target that is no number; a set-up by slot 25; then two items.
         t.put("SAB.DAT", crlf({" 21 ", " 2 ", " 4 ", " 2 ", " 1 ", "x", " 4 ", " 2 ", " 3 ", " 4 ",
                                " 125 ", " 2 ", " 5 ", " 6 "}));
     },
     1, "SAB.DAT", "byte 1, entry 1, item 1"},
    {"queue cut short",
     [](const TempGameDir& t) {
         t.put("SAB.DAT", crlf({" 2 ", " 3 ", " 4 ", " 2 ", " 5 "}));
     },
     1, "SAB.DAT", "byte 21, entry 2"},
    {"queue missing", [](const TempGameDir& t) { fs::remove(t.path() / "SAB.DAT"); }, 1, "SAB.DAT",
     ""},
    {"Pick-8 ticket of slot 0",
     [](const TempGameDir& t) { t.put("PICK8.DAT", "0,1,2,3,4,5,6,7,8\r\n"); }, 1, "PICK8.DAT",
     "ticket 1, item 1"},
    {"super-jackpot ticket cut short", [](const TempGameDir& t) { t.put("JACK.DAT", "3\r\n"); }, 1,
     "JACK.DAT", "ticket 1"},
    {"treaty file missing", [](const TempGameDir& t) { fs::remove(t.path() / "KVTREAT.DAT"); }, 1,
     "KVTREAT.DAT", ""},
    {"lotto pool short",
     [](const TempGameDir& t) { t.put("GALLOT.DAT", t.get("GALLOT.DAT").substr(0, 100)); }, 1,
     "GALLOT.DAT", "byte 100"},
    {"bank president 25",
     [](const TempGameDir& t) {
         std::string game = t.get("GAME.DAT");
         game[104] = 25;
         game[105] = 0;
         t.put("GAME.DAT", game);
     },
     1, "GAME.DAT", "bank_president"},
    {"journal set aside", [](const TempGameDir& t) { t.put("KVUNDO.OLD", "KVUNDO\t1\tnight\n"); },
     1, "KVUNDO.OLD", ""},
    {"interrupted night waiting",
     [](const TempGameDir& t) {
         Journal journal(t.dir(), "night");
         t.dir().append("5.ASC", "\r\nhalf a night\r\n");
         t.dir().replace_with_empty("SAB.DAT");
     },  // destroyed without commit or undo, as a crash leaves it
     1, "KVUNDO.JNL", ""},
};

class CheckTable : public ::testing::TestWithParam<DamagedGame> {};

TEST_P(CheckTable, SaysFourExactlyWhenTheNightFails) {
    const DamagedGame& game = GetParam();
    TempGameDir t;
    t.put_files(busy_game());
    game.damage(t);
    const auto before = t.entries();

    ToolRun text, json;
    auto check = [&] {
        text = run_tool(t, {"check"});
        json = run_tool(t, {"check", "--json"});
        return text.status;
    };
    const int status = game.ordinary ? as_ordinary_user(t, check) : check();
    ASSERT_EQ(status, game.check_status) << text.out << text.err;
    if (!game.ordinary) {
        EXPECT_EQ(json.status, game.check_status);
        EXPECT_EQ(t.entries(), before) << "check changed the game";

        const auto findings = nlohmann::json::parse(json.out);
        ASSERT_TRUE(findings.is_array());
        bool named = game.file == nullptr;
        for (const auto& f : findings) {
            ASSERT_EQ(f.size(), 4u);
            const std::string severity = f.at("severity");
            EXPECT_TRUE(severity == "error" || severity == "warning");
            EXPECT_FALSE(f.at("message").get<std::string>().empty());
            if (game.file && f.at("file") == game.file &&
                f.at("where").get<std::string>().find(game.where) != std::string::npos) {
                named = true;
            }
        }
        EXPECT_TRUE(named) << json.out;
        EXPECT_EQ(findings.empty(), game.check_status == 0);
    }

    auto night = [&] {
        Screen screen;
        GameRandom random;
        FixedClock clock({2024, 3, 10}, 11820);
        std::string warning;
        return run_maintenance(t.dir(), screen, random, clock, warning);
    };
    const int night_status = game.ordinary ? as_ordinary_user(t, night) : night();
    EXPECT_EQ(night_status != 0, status == 4) << "the night's status " << night_status;
    if (!game.ordinary && status == 4) {
        // The first error is where the night stops, with the night's own number.
        const auto findings = nlohmann::json::parse(json.out);
        for (const auto& f : findings) {
            if (f.at("severity") != "error") continue;
            EXPECT_NE(f.at("message").get<std::string>().find("stops with error " +
                                                              std::to_string(night_status) + " "),
                      std::string::npos)
                << f;
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DamagedGames, CheckTable, ::testing::ValuesIn(kGames),
                         [](const ::testing::TestParamInfo<DamagedGame>& param) {
                             std::string name;
                             for (char c : std::string(param.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(Check, LinesNameFileWhereAndSeverityThenTotals) {
    TempGameDir t;
    t.put_files(busy_game());
    fs::remove(t.path() / "TNEWS.ASC");
    t.put("JACK.DAT", "21,1234\r\n");
    const ToolRun run = run_tool(t, {"check"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "TNEWS.ASC: warning: missing: today's news: the night starts yesterday's edition "
              "empty\n"
              "JACK.DAT: byte 0, ticket 1, item 1: warning: buyer 21 is not a slot from 1 to 20: "
              "the night skips the ticket\n"
              "0 errors, 2 warnings: tonight's night will cope.\n");
}

TEST(Check, WaitingJournalIsLeftForTheNight) {
    TempGameDir t;
    t.put_files(busy_game());
    {
        Journal journal(t.dir(), "night");
        t.dir().replace_with_empty("SAB.DAT");
    }
    const auto before = t.files();
    EXPECT_EQ(run_tool(t, {"check"}).status, 1);
    EXPECT_EQ(t.files(), before);
    EXPECT_TRUE(t.has("KVUNDO.JNL"));
    EXPECT_EQ(t.get("SAB.DAT"), "");  // not rolled back
}

TEST(Check, GameInUseAndWrongOptions) {
    TempGameDir t;
    t.put_files(busy_game());
    {
        auto lock = GameDirLock::try_acquire(t.path());
        ASSERT_TRUE(lock && lock->held());
        EXPECT_EQ(run_tool(t, {"check"}).status, kDataInUse);
    }
    EXPECT_EQ(run_tool(t, {"check", "--all"}).status, kDataUsage);
    EXPECT_EQ(run_tool(t, {"check", "--json", "x"}).status, kDataUsage);
}

}  // namespace
}  // namespace kv::test
