#include "gamedata/game_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace kv {
namespace {

std::vector<std::string> names_of(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

// The files each run replaces whole and never appends to, which its snapshot may keep by a
// hard link: the night's records its driver loads and stores, the save's records and
// settings.
TEST(GameCatalogue, TheFilesASnapshotMayLinkAreEachRunsOwnWholeReplacements) {
    EXPECT_EQ(names_of(linked_files(kLinkedByNight)),
              (std::vector<std::string>{"KVUSER.DAT", "GAME.DAT", "KVTREAT.DAT"}));
    EXPECT_EQ(names_of(linked_files(kLinkedBySave)),
              (std::vector<std::string>{"KVUSER.DAT", "GAME.DAT", "GAME.CFG", "KVTREAT.DAT",
                                        "GALLOT.DAT"}));
}

TEST(GameCatalogue, TheMessageTwinsAreEverySlotsAscAndAnsWithoutTheTrtFile) {
    const std::vector<std::string> twins = message_twins();
    ASSERT_EQ(twins.size(), 40u);
    EXPECT_EQ(twins[0], "1.ASC");
    EXPECT_EQ(twins[1], "1.ANS");
    EXPECT_EQ(twins[18], "10.ASC");
    EXPECT_EQ(twins[39], "20.ANS");
    for (const std::string& name : twins) EXPECT_EQ(name.find(".TRT"), std::string::npos);
}

TEST(GameCatalogue, FamiliesAreKnownByTheirNamesBeginningInAnyCase) {
    struct Case {
        const char* name;
        std::optional<FileKind> kind;
    };
    for (const Case& c :
         {Case{"KVUNDO.1", FileKind::kJournal}, Case{"kvundo.jnl", FileKind::kJournal},
          Case{"KvUndo.17", FileKind::kJournal}, Case{"KVHIST.CSV", FileKind::kAppended},
          Case{"kvhist.bak", FileKind::kAppended}, Case{"KVUNDO", std::nullopt},
          Case{"KVHISTX.CSV", std::nullopt}, Case{"XKVHIST.CSV", std::nullopt},
          Case{"1.ASC", std::nullopt}}) {
        EXPECT_EQ(family_of(c.name), c.kind) << c.name;
    }
}

// The snapshot's set: the game's files proper that are there, in the catalogue's order (its
// copies are made in that order), never the journal's or the league's.
TEST(GameCatalogue, TheGamesFilesAreThoseThereInTheCataloguesOrder) {
    test::TempGameDir t;
    for (const char* name : {"KVHIST.OLD", "SCORES.ANS", "3.TRT", "KVUNDO.JNL", "KVUNDO.1",
                             "LEAGUE.ASC", "TEST", "2.ANS", "LSCORES.ASC", "KVUSER.DAT",
                             "KVHIST.CSV", "SAB.DAT", "notes.txt", "KVBACKUP/x/KVUSER.DAT"}) {
        t.put(name, "x");
    }
    t.put("GAME.CFG", "SCORES\r\nDORINFO1.DEF\r\n");
    std::vector<std::string> names;
    for (const GameFile& f : game_files(t.dir())) {
        EXPECT_EQ(f.stored, f.name);
        names.push_back(f.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"KVUSER.DAT", "GAME.CFG", "TEST", "SAB.DAT",
                                               "LSCORES.ASC", "2.ANS", "3.TRT", "KVHIST.CSV",
                                               "KVHIST.OLD", "SCORES.ANS"}));
    // Every name of the catalogue, there or not; the families' other names are known by
    // family_of.
    const std::vector<std::string> all = catalogue_names("SCORES");
    for (const char* name :
         {"KVUSER.DAT", "GALLOT.DAT", "TEST", "GALAXY.REC", "SAB.REC", "KVUNDO.JNL", "KVUNDO.OLD",
          "LEAGUE.ANS", "20.TRT", "KVHIST.OLD", "SCORES.ASC", "SCORES.ANS"}) {
        EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
    }
    EXPECT_EQ(std::find(all.begin(), all.end(), "notes.txt"), all.end());
}

}  // namespace
}  // namespace kv
