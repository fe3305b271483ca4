// Links in KVBACKUP, placed by anyone who can write the game's folder: no run follows one,
// lists one as a snapshot, prunes or restores one, or stops on one; each is removed as a link
// at most, and KVDATA check warns of those left. KVBACKUP itself may be a link to another disk.
// And a sparse file keeps its holes in the snapshot.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datatool/snapshots_test.h"
#include "gamedata/journal.h"
#include "gamedata/open_game.h"
#include "maintenance/busy_game.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Files;
using test::kvdata;
using test::names_of;
using test::night_at;
using test::Ran;

// A folder outside the game that a link leads to: it must come out of every run as it went in.
struct Decoy {
    Decoy() {
        dir.put("PRECIOUS.TXT", "the board's own file\r\n");
        dir.put("inner/DEEP.DAT", "and one deeper down\r\n");
        files = dir.all_files();
    }
    test::TempGameDir dir;
    Files files;
};

bool there(const fs::path& path) {
    return fs::exists(fs::symlink_status(path));
}

// A game with two nights' snapshots, and links in KVBACKUP and in the older snapshot.
class BackupLinks : public ::testing::Test {
  protected:
    BackupLinks() {
        t.put_files(test::small_busy_game());
        EXPECT_EQ(night_at(t.dir(), 3600), 0);
        EXPECT_EQ(night_at(t.dir(), 3600 + 60), 0);
        older = names_of(t, "night").at(0);
        newer = names_of(t, "night").at(1);
    }

    // A link in KVBACKUP (or deeper) to a decoy of its own, or to a file of one (`target`).
    void plant(const std::string& name, const std::string& target = "") {
        decoys.push_back(std::make_unique<Decoy>());
        const fs::path to = decoys.back()->dir.path() / target;
        const fs::path at = backup() / name;
        fs::remove(at);  // in place of the snapshot's own file
        if (target.empty()) {
            fs::create_directory_symlink(to, at);
        } else {
            fs::create_symlink(to, at);
        }
    }
    fs::path backup() const { return t.path() / kBackupFolder; }

    void expect_decoys_whole() const {
        for (const auto& d : decoys) EXPECT_EQ(d->dir.all_files(), d->files) << d->dir.path();
    }

    test::TempGameDir t;
    std::string older, newer;
    std::vector<std::unique_ptr<Decoy>> decoys;
};

const std::string kOldNight = "20240301-031700+0000-night";
const std::string kNamedPart = "20240309-031700+0000-night.part";

// Links at each kind of name, then a run: it succeeds, every decoy stays whole, the links at
// the runs' own working names (.gone, .part) are gone as links, the others stay and are neither
// listed nor removed, and check warns of each of them.
class EachRun : public BackupLinks, public ::testing::WithParamInterface<const char*> {};

TEST_P(EachRun, FollowsNoLinkAndStopsOnNone) {
    const std::string run = GetParam();
    plant("x.gone");
    plant("y.part");
    plant(kNamedPart);
    plant(kOldNight);
    plant(older + "/BULLETIN");
    plant(older + "/TOP.ASC", "PRECIOUS.TXT");
    const std::size_t listed = names_of(t).size();

    if (run == "night") {
        // Keeping one night: the older nights' snapshots are pruned, links and all.
        ASSERT_EQ(night_at(t.dir(), 7200, 1), 0);
    } else if (run == "save") {
        // KVCONFIG opens the game as every program does, then saves.
        recover_interrupted_run(t.dir());
        ASSERT_TRUE(test::save_new_game(t.dir()).first);
    } else if (run == "import") {
        const Ran exported = kvdata(t, {"export"});
        ASSERT_EQ(exported.status, 0);
        nlohmann::ordered_json doc = nlohmann::ordered_json::parse(exported.out);
        doc["players"][1]["credits"] = 4242;
        ASSERT_EQ(kvdata(t, {"import", "-"}, doc.dump()).status, 0);
    } else if (run == "remove") {
        ASSERT_EQ(kvdata(t, {"remove", "3"}).status, 0);
    } else {
        const Ran ran = kvdata(t, {"restore", newer, "--yes"});
        ASSERT_EQ(ran.status, 0) << ran.err;
    }
    expect_decoys_whole();
    for (const std::string& gone : {std::string("x.gone"), std::string("y.part"), kNamedPart}) {
        EXPECT_FALSE(there(backup() / gone)) << gone;
    }
    EXPECT_FALSE(there(backup() / "20240309-031700+0000-night"));
    EXPECT_TRUE(fs::is_symlink(backup() / kOldNight));
    const std::vector<std::string> now = names_of(t);
    EXPECT_EQ(std::count(now.begin(), now.end(), kOldNight), 0);
    // The night keeps itself alone; every other run adds its own snapshot.
    EXPECT_EQ(now.size(), run == "night" ? 1u : listed + 1);

    const Ran check = kvdata(t, {"check"});
    EXPECT_NE(check.out.find("KVBACKUP/" + kOldNight + ": warning: a link, not a snapshot"),
              std::string::npos)
        << check.out;
    const bool pruned = !there(backup() / older);
    EXPECT_EQ(pruned, run == "night");
    EXPECT_EQ(
        check.out.find("KVBACKUP/" + older + "/TOP.ASC: warning: a link") != std::string::npos,
        !pruned)
        << check.out;
}

INSTANTIATE_TEST_SUITE_P(Runs, EachRun,
                         ::testing::Values("night", "save", "import", "remove", "restore"));

// A snapshot holding a link at one of the game's names is not restored: its target would
// become the game's file.
TEST_F(BackupLinks, ASnapshotHoldingALinkIsNotRestored) {
    plant(older + "/TOP.ASC", "PRECIOUS.TXT");
    plant(newer + "/BULLETIN");
    t.put(kConfigFile, "BULLETIN/SCORES\r\nDORINFO1.DEF\r\n");
    fs::copy_file(t.path() / kConfigFile, backup() / newer / kConfigFile,
                  fs::copy_options::overwrite_existing);
    const Files before = t.all_files();
    const struct {
        std::string name;
        std::string reason;
    } cases[] = {{older, "its TOP.ASC is a link, not a file"},
                 {newer, "its BULLETIN is a link, not a folder"}};
    for (const auto& c : cases) {
        const Ran ran = kvdata(t, {"restore", c.name, "--yes"});
        EXPECT_EQ(ran.status, 1) << ran.out;
        EXPECT_NE(ran.err.find("cannot be restored: " + c.reason), std::string::npos) << ran.err;
    }
    EXPECT_EQ(t.all_files(), before);
    expect_decoys_whole();
}

// KVBACKUP itself a link to a folder on another disk, as a sysop may set it up: the snapshots
// are made, listed, pruned and restored there, and the link stays a link.
TEST(BackupElsewhere, KVBACKUPMayBeALinkToAnotherFolder) {
    test::TempGameDir t;
    test::TempGameDir other_disk;
    t.put_files(test::small_busy_game());
    fs::create_directory_symlink(other_disk.path(), t.path() / kBackupFolder);
    for (int night = 0; night < 3; ++night) ASSERT_EQ(night_at(t.dir(), 3600 + 60 * night, 2), 0);
    EXPECT_EQ(names_of(t), (std::vector<std::string>{"20240310-010100+0000-night",
                                                     "20240310-010200+0000-night"}));
    EXPECT_TRUE(fs::is_directory(other_disk.path() / "20240310-010200+0000-night"));
    EXPECT_FALSE(fs::exists(other_disk.path() / "20240310-010000+0000-night"));

    const Ran check = kvdata(t, {"check"});
    EXPECT_EQ(check.out.find("a link, not a snapshot"), std::string::npos) << check.out;
    const Ran restored = kvdata(t, {"restore", "20240310-010100+0000-night", "--yes"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_TRUE(fs::is_symlink(t.path() / kBackupFolder));
    const std::vector<std::string> restores = names_of(t, "restore");
    ASSERT_EQ(restores.size(), 1u);
    EXPECT_TRUE(fs::is_directory(other_disk.path() / restores[0]));
}

// A 2 GiB sparse TEST is kept in the night's snapshot with its holes: the snapshot's file takes
// a few blocks, not 2 GiB; restored, the game's file too.
TEST(SparseSnapshot, ASparseFileKeepsItsHolesInTheSnapshotAndBack) {
    test::TempGameDir t;
    t.put_files(test::small_busy_game());
    const off_t size = off_t{2} << 30;
    {
        std::FILE* f = std::fopen((t.path() / "TEST").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("trace\r\n", f);
        ASSERT_EQ(::fseeko(f, size - 5, SEEK_SET), 0);
        std::fputs("end\r\n", f);
        std::fclose(f);
    }
    const auto blocks_of = [](const fs::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, off_t{2} << 30);
        return st.st_blocks * 512;
    };
    ASSERT_LT(blocks_of(t.path() / "TEST"), 1 << 20);
    ASSERT_EQ(night_at(t.dir(), 3600), 0);
    const std::string name = names_of(t).at(0);
    EXPECT_LT(blocks_of(t.path() / kBackupFolder / name / "TEST"), 1 << 20);
    EXPECT_LT(fs::file_size(t.path() / "TEST"), 1000u);  // the night's own trace

    ASSERT_EQ(kvdata(t, {"restore", name, "--yes"}).status, 0);
    EXPECT_LT(blocks_of(t.path() / "TEST"), 1 << 20);
    std::ifstream restored(t.path() / "TEST", std::ios::binary);
    std::string head(7, '\0');
    restored.read(head.data(), 7);
    EXPECT_EQ(head, "trace\r\n");
}

// A FIFO at a name the snapshot keeps holds nothing up: it is no file of the game, and is left
// out of the snapshot.
TEST(FifoInTheGame, TheSnapshotLeavesAFifoOutAndNeverWaitsOnIt) {
    test::TempGameDir t;
    t.put_files(test::small_busy_game());
    fs::remove(t.path() / "GALAXY.REC");
    ASSERT_EQ(::mkfifo((t.path() / "GALAXY.REC").c_str(), 0644), 0);
    ASSERT_EQ(night_at(t.dir(), 3600), 0);
    const std::string name = names_of(t).at(0);
    EXPECT_TRUE(fs::exists(t.path() / kBackupFolder / name / "KVUSER.DAT"));
    EXPECT_FALSE(there(t.path() / kBackupFolder / name / "GALAXY.REC"));
}

}  // namespace
}  // namespace kv
