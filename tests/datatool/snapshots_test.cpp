// Snapshots: each run that changes the game keeps it as it was, byte for byte, in KVBACKUP;
// KVDATA snapshots lists them and KVDATA restore puts the game back, and can be taken back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "datatool/driver.h"
#include "datatool/restore_test.h"
#include "datatool/snapshots_test.h"
#include "gamedata/dir_lock.h"
#include "gamedata/snapshot.h"
#include "maintenance/busy_game.h"
#include "maintenance/driver.h"
#include "maintenance/night_crash.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::Files;
using test::held;
using test::kvdata;
using test::names_of;
using test::night_at;
using test::Ran;
namespace fs = std::filesystem;

// As the playing program changes a game during the day: orders and tickets appended, a
// message file read and emptied, a player's record written in place, a new player's messages.
void play_a_day(const test::TempGameDir& t) {
    t.put("SAB.DAT", t.get("SAB.DAT") + " 2 \r\n 3 \r\n 5 \r\n 1 \r\n");
    t.put("PICK8.DAT", t.get("PICK8.DAT") + "3,1,2,3,4,5,6,7,8\r\n");
    t.put("19.ASC", "");
    std::string players = t.get(kPlayerFile);
    players.replace(2, 9, "Day Plays");
    {
        std::fstream in_place(t.path() / kPlayerFile,
                              std::ios::in | std::ios::out | std::ios::binary);
        in_place.write(players.data(), static_cast<std::streamsize>(players.size()));
    }
    t.put("7.ASC", "\r\nWelcome to the galaxy.\r\n");
}

class Snapshots : public ::testing::Test {
  protected:
    Snapshots() { t.put_files(test::small_busy_game()); }
    test::TempGameDir t;
};

// Each kind of run keeps the game's files exactly as they were before it, and its snapshot
// stays so when the game changes afterwards (files written in place, appended to, emptied).
TEST_F(Snapshots, EachKindOfRunKeepsTheGameAsItWasBeforeIt) {
    struct Case {
        const char* by;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"night", [&] { ASSERT_EQ(night_at(t.dir(), 3 * 3600), 0); }},
        {"import",
         [&] {
             Ran exported = kvdata(t, {"export"});
             ASSERT_EQ(exported.status, 0);
             nlohmann::ordered_json doc = nlohmann::ordered_json::parse(exported.out);
             doc["players"][1]["credits"] = 4242;
             ASSERT_EQ(kvdata(t, {"import", "-"}, doc.dump()).status, 0);
         }},
        {"remove",
         [&] {
             ASSERT_EQ(kvdata(t, {"remove", "3"}).status, 0);
         }},
        {"save", [&] { ASSERT_TRUE(test::save_new_game(t.dir()).first); }},
        {"restore",
         [&] {
             // Back to the snapshot of the night run above.
             const std::string night = names_of(t, "night").at(0);
             ASSERT_EQ(kvdata(t, {"restore", night, "--yes"}).status, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.by);
        const Files before = t.files();
        const std::vector<std::string> had = names_of(t, c.by);
        c.run();
        if (HasFatalFailure()) return;
        ASSERT_NE(t.files(), before) << "the run changed nothing";
        const std::vector<std::string> now = names_of(t, c.by);
        ASSERT_EQ(now.size(), had.size() + 1);
        const std::string name = now.back();
        EXPECT_NE(name.find("-" + std::string(c.by)), std::string::npos) << name;
        EXPECT_EQ(held(t, name), before);

        // The game goes on: every file changed in its own way; the snapshot stays.
        play_a_day(t);
        for (const auto& [file, bytes] : t.files()) {
            if (file.ends_with(".ANS")) t.put(file, bytes + "more\r\n");
        }
        EXPECT_EQ(held(t, name), before);
    }
}

TEST_F(Snapshots, TheListSaysNameTimeKindAndSizeOldestFirst) {
    EXPECT_EQ(kvdata(t, {"snapshots"}).out, "No snapshots in KVBACKUP.\n");
    const Files first = t.files();
    ASSERT_EQ(night_at(t.dir(), 3 * 3600 + 17), 0);
    ASSERT_EQ(kvdata(t, {"remove", "4"}).status, 0);
    std::uint64_t first_bytes = 0;
    for (const auto& [name, bytes] : first) first_bytes += bytes.size();

    const Ran json = kvdata(t, {"snapshots", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto list = nlohmann::json::parse(json.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["name"], "20240310-030017+0000-night");
    EXPECT_EQ(list[0]["made"], "2024-03-10T03:00:17+00:00");
    EXPECT_EQ(list[0]["by"], "night");
    EXPECT_EQ(list[0]["bytes"], first_bytes);
    EXPECT_EQ(list[1]["name"], "20240310-140500+0000-remove");
    EXPECT_EQ(list[1]["made"], "2024-03-10T14:05:00+00:00");
    EXPECT_EQ(list[1]["by"], "remove");

    const Ran text = kvdata(t, {"snapshots"});
    ASSERT_EQ(text.status, 0);
    const std::uint64_t second_bytes = list[1]["bytes"];
    EXPECT_TRUE(text.out.starts_with("NAME                         MADE                        BY"))
        << text.out;
    EXPECT_NE(text.out.find("\n20240310-030017+0000-night   2024-03-10 03:00:17 +00:00  night"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(" " + std::to_string(first_bytes) + "\n"), std::string::npos);
    EXPECT_NE(text.out.find("2 snapshots, " + std::to_string(first_bytes + second_bytes) +
                            " bytes in all.\n"),
              std::string::npos)
        << text.out;

    // A local time east of UTC is named and shown with its offset: 02:30 UTC, the oldest.
    struct EastClock final : Clock {
        Date today() const override { return {2024, 3, 10}; }
        int seconds_since_midnight() const override { return 4 * 3600; }
        int utc_offset_minutes() const override { return 90; }
        std::chrono::nanoseconds steady() const override { return {}; }
    } east;
    ASSERT_EQ(kvdata(t, {"remove", "5"}, "", east).status, 0);
    const std::vector<std::string> names = names_of(t);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "20240310-040000+0130-remove");
    EXPECT_EQ(names[1], "20240310-030017+0000-night");
    EXPECT_EQ(nlohmann::json::parse(kvdata(t, {"snapshots", "--json"}).out)[0]["made"],
              "2024-03-10T04:00:00+01:30");
}

// A day played after the night, then the night's snapshot restored: the game is as it was
// before that night, files made since removed; a dry run first says so and changes nothing;
// the restore's own snapshot takes it back.
TEST_F(Snapshots, ARestoreAfterADaysPlayPutsTheGameBackAndCanBeTakenBack) {
    ASSERT_EQ(night_at(t.dir(), 3 * 3600), 0);
    play_a_day(t);
    const Files played = t.files();
    ASSERT_EQ(night_at(t.dir(), 3 * 3600 + 60), 0);
    const Files after_night = t.files();
    const std::string second = names_of(t, "night").back();
    EXPECT_EQ(second, "20240310-030100+0000-night");

    // The second night kept the day's play; back to it.
    play_a_day(t);
    t.put("KVHIST.OLD", "night,slot\r\n");
    const Files everything = t.all_files();
    const Ran dry = kvdata(t, {"restore", second});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(t.all_files(), everything);
    EXPECT_NE(dry.out.find("was made 2024-03-10 03:01:00 +00:00 by night"), std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("  replace: KVUSER.DAT GAME.DAT"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("  remove: KVHIST.OLD\n"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("would be lost"), std::string::npos);

    const Files before_restore = t.files();
    const Ran restored = kvdata(t, {"restore", second, "--yes"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(t.files(), played);
    EXPECT_FALSE(t.has("KVHIST.OLD"));
    const std::string own = names_of(t, "restore").at(0);
    EXPECT_NE(restored.out.find("snapshot " + own), std::string::npos) << restored.out;
    EXPECT_EQ(held(t, own), before_restore);

    // Taken back: the game as it was before the restore.
    ASSERT_EQ(kvdata(t, {"restore", own, "--yes"}).status, 0);
    EXPECT_EQ(t.files(), before_restore);
    EXPECT_NE(before_restore, after_night);  // the day's play after the night is there too

    // Nothing to do: said, and nothing made.
    const std::size_t count = names_of(t).size();
    const Ran again = kvdata(t, {"restore", own, "--yes"});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("nothing was changed"), std::string::npos) << again.out;
    EXPECT_EQ(names_of(t).size(), count);
}

// A score bulletin in a folder of its own (GAME.CFG's score path TEXT\SCFILE) is kept in the
// snapshot's BULLETIN folder and put back where the path leads.
TEST_F(Snapshots, ABulletinInAnotherFolderIsKeptAndPutBack) {
    t.put(kConfigFile, "TEXT\\SCFILE\r\nDORINFO1.DEF\r\n");
    fs::create_directory(t.path() / "TEXT");
    t.put("TEXT/SCFILE.ASC", "yesterday's bulletin\r\n");
    ASSERT_EQ(night_at(t.dir(), 3 * 3600), 0);
    const std::string name = names_of(t).at(0);
    EXPECT_EQ(held(t, name).at("BULLETIN/SCFILE.ASC"), "yesterday's bulletin\r\n");
    EXPECT_NE(t.get("TEXT/SCFILE.ASC"), "yesterday's bulletin\r\n");
    ASSERT_TRUE(t.has("TEXT/SCFILE.ANS"));  // written by the night, not there before

    ASSERT_EQ(kvdata(t, {"restore", name, "--yes"}).status, 0);
    EXPECT_EQ(t.get("TEXT/SCFILE.ASC"), "yesterday's bulletin\r\n");
    EXPECT_FALSE(t.has("TEXT/SCFILE.ANS"));
}

TEST_F(Snapshots, ARestoreRefusesAnUnknownNameAndWaitsForTheGameAlone) {
    ASSERT_EQ(night_at(t.dir(), 3 * 3600), 0);
    const std::string name = names_of(t).at(0);
    play_a_day(t);
    const Files before = t.all_files();

    for (const std::string& unknown : {std::string("20240310-030000+0000-save"),
                                       std::string("../KVBACKUP/") + name, std::string("x")}) {
        const Ran ran = kvdata(t, {"restore", unknown, "--yes"});
        EXPECT_EQ(ran.status, 1) << unknown;
        EXPECT_NE(ran.err.find("no snapshot"), std::string::npos) << ran.err;
    }
    {
        auto other = GameDirLock::try_acquire(t.path(), GameDirLock::Mode::kShared);
        ASSERT_TRUE(other);
        EXPECT_EQ(kvdata(t, {"restore", name, "--yes"}).status, 5);
        EXPECT_EQ(kvdata(t, {"restore", name}).status, 0);  // a look needs no more
    }
    EXPECT_EQ(t.all_files(), before);
    EXPECT_EQ(kvdata(t, {"restore"}).status, 2);
    EXPECT_EQ(kvdata(t, {"restore", name, "--now"}).status, 2);
    EXPECT_EQ(kvdata(t, {"snapshots", "--csv"}).status, 2);
}

// The last 7 nights' snapshots are kept (or as many as asked, 0 none), the last 3 of each other
// kind, each kind on its own.
TEST_F(Snapshots, TheNewestOfEachKindAreKept) {
    for (int night = 0; night < 9; ++night) {
        ASSERT_EQ(night_at(t.dir(), 3600 + night * 60), 0);
    }
    for (int save = 0; save < 4; ++save) ASSERT_TRUE(test::save_new_game(t.dir()).first);
    std::vector<std::string> nights;
    for (int night = 2; night < 9; ++night) {
        nights.push_back("20240310-01" + std::string(night < 10 ? "0" : "") +
                         std::to_string(night) + "00+0000-night");
    }
    EXPECT_EQ(names_of(t, "night"), nights);
    // Four saves in one second of the stopped clock: numbered, the oldest removed.
    EXPECT_EQ(names_of(t, "save"), (std::vector<std::string>{"20240311-001000+0000-save-2",
                                                             "20240311-001000+0000-save-3",
                                                             "20240311-001000+0000-save-4"}));

    ASSERT_EQ(night_at(t.dir(), 2 * 3600, 2), 0);
    EXPECT_EQ(names_of(t, "night"), (std::vector<std::string>{"20240310-010800+0000-night",
                                                              "20240310-020000+0000-night"}));
    ASSERT_EQ(night_at(t.dir(), 2 * 3600 + 60, 0), 0);
    EXPECT_TRUE(names_of(t, "night").empty());
    EXPECT_EQ(names_of(t, "save").size(), 3u);
    // Nothing half removed is left in KVBACKUP.
    const std::vector<std::string> listed = names_of(t);
    for (const auto& entry : fs::directory_iterator(t.path() / kBackupFolder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
    }
}

// With the clock set back (eight nights in May, then one on 1 January) the new night's snapshot
// is named as the oldest; it is kept all the same, with the newest six of the others.
TEST_F(Snapshots, TonightsSnapshotIsKeptWhenTheClockIsSetBack) {
    for (int day = 1; day <= 8; ++day) {
        ASSERT_EQ(night_at(t.dir(), 3 * 3600, kDefaultKeepNights, {2024, 5, day}), 0);
    }
    const Files before = t.files();
    ASSERT_EQ(night_at(t.dir(), 3 * 3600, kDefaultKeepNights, {2024, 1, 1}), 0);
    EXPECT_EQ(names_of(t, "night"),
              (std::vector<std::string>{"20240101-030000+0000-night", "20240503-030000+0000-night",
                                        "20240504-030000+0000-night", "20240505-030000+0000-night",
                                        "20240506-030000+0000-night", "20240507-030000+0000-night",
                                        "20240508-030000+0000-night"}));
    EXPECT_EQ(held(t, "20240101-030000+0000-night"), before);
    // The same for every other kind: a remove with its clock in the past.
    for (int slot : {3, 4, 5}) ASSERT_EQ(kvdata(t, {"remove", std::to_string(slot)}).status, 0);
    const FixedClock past({2023, 12, 31}, 0);
    ASSERT_EQ(kvdata(t, {"remove", "6"}, "", past).status, 0);
    EXPECT_EQ(names_of(t, "remove"), (std::vector<std::string>{"20231231-000000+0000-remove",
                                                               "20240310-140500+0000-remove-2",
                                                               "20240310-140500+0000-remove-3"}));
}

// A snapshot that is not a whole game is refused, by the look and by --yes, with the reason,
// and nothing changes: the game, KVBACKUP and its snapshots stay as they were.
TEST(RestoreRefusal, ASnapshotThatIsNotAWholeGameIsRefusedAndNothingChanges) {
    const Files played = test::played_game_with_snapshot();
    const std::string name = test::night_snapshot_name();
    const std::string in = std::string(kBackupFolder) + "/" + name + "/";
    struct Case {
        const char* damage;
        std::function<void(const test::TempGameDir&)> make;
        const char* reason;
    };
    const auto without = [&](const char* file) {
        return [&, file](const test::TempGameDir& t) { fs::remove(t.path() / (in + file)); };
    };
    const auto folder_at = [&](const char* file) {
        return [&, file](const test::TempGameDir& t) {
            fs::remove(t.path() / (in + file));
            fs::create_directory(t.path() / (in + file));
        };
    };
    const auto cut = [&](const char* file, std::size_t size) {
        return [&, file, size](const test::TempGameDir& t) {
            fs::resize_file(t.path() / (in + file), size);
        };
    };
    const Case cases[] = {
        {"no player file", without("KVUSER.DAT"), "it holds no KVUSER.DAT"},
        {"no game file", without("GAME.DAT"), "it holds no GAME.DAT"},
        {"no settings", without("GAME.CFG"), "it holds no GAME.CFG"},
        {"a folder for the player file", folder_at("KVUSER.DAT"),
         "its KVUSER.DAT is a folder, not a file"},
        {"a folder for a message file", folder_at("3.ASC"), "its 3.ASC is a folder, not a file"},
        {"the player file cut", cut("KVUSER.DAT", 7239),
         "its KVUSER.DAT is cut short: 7239 of its 7240 bytes of records"},
        {"the game file cut", cut("GAME.DAT", 100),
         "its GAME.DAT is cut short: 100 of its 435 bytes of records"},
        {"the treaty file cut", cut("KVTREAT.DAT", 1598),
         "its KVTREAT.DAT is cut short: 1598 of its 1600 bytes of records"},
        {"settings of one line",
         [&](const test::TempGameDir& t) { t.put(in + "GAME.CFG", "SCORES\r\n"); },
         "its GAME.CFG cannot be read ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        test::TempGameDir t(test::memory_temp_root());
        t.put_files(played);
        c.make(t);
        const Files before = t.all_files();
        for (const bool yes : {false, true}) {
            const Ran ran =
                yes ? kvdata(t, {"restore", name, "--yes"}) : kvdata(t, {"restore", name});
            EXPECT_EQ(ran.status, 1) << ran.out;
            EXPECT_EQ(
                ran.err.rfind("KVDATA: snapshot " + name + " cannot be restored: " + c.reason, 0),
                0u)
                << ran.err;
            EXPECT_TRUE(ran.err.ends_with("; nothing was changed.\n")) << ran.err;
            EXPECT_EQ(t.all_files(), before);
            EXPECT_TRUE(fs::is_directory(t.path() / in));
        }
    }
}

// A bulletin under a score path changed since the snapshot is not left behind: the restore
// reckons the files to remove from the snapshot's GAME.CFG as well as the game's.
TEST_F(Snapshots, ARestoreLeavesNoBulletinOfEitherScorePath) {
    t.put(kConfigFile, "FIRST\r\nDORINFO1.DEF\r\n");
    const Files before = t.files();
    ASSERT_FALSE(before.count("FIRST.ASC"));
    ASSERT_EQ(night_at(t.dir(), 3 * 3600), 0);
    const std::string first = names_of(t).at(0);
    ASSERT_TRUE(t.has("FIRST.ASC"));
    t.put(kConfigFile, "SECOND\r\nDORINFO1.DEF\r\n");
    ASSERT_EQ(night_at(t.dir(), 3 * 3600 + 60), 0);
    ASSERT_TRUE(t.has("SECOND.ANS"));

    const Ran restored = kvdata(t, {"restore", first, "--yes"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(t.files(), before);
    EXPECT_NE(restored.out.find(" SECOND.ASC SECOND.ANS FIRST.ASC FIRST.ANS\n"), std::string::npos)
        << restored.out;
}

}  // namespace
}  // namespace kv
