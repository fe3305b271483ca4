// KVMAINT and KVDATA started by root, as a board's nightly event often starts them, in a game
// folder that belongs to the board's user, who can write every file in it and may have planted
// anything there: each program runs with that user's rights, so every file it makes is the
// user's and nothing outside the game that the user could not touch is touched. And, whoever
// runs them, no setuid bit is ever copied and no link at a temporary name is written through.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "maintenance/busy_game.h"
#include "support/program.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// An ordinary user of the system: "nobody".
constexpr uid_t kOwner = 65534;
constexpr gid_t kOwnerGroup = 65534;

std::string owner_name() {
    const passwd* entry = ::getpwuid(kOwner);
    return entry != nullptr ? entry->pw_name : std::to_string(kOwner);
}

struct stat stat_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A file outside the game that only root may read and write, with its bytes.
struct Decoy {
    fs::path path;
    std::string bytes;
    void expect_unchanged() const {
        EXPECT_EQ(test::file_text(path), bytes) << path;
        const struct stat st = stat_of(path);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
        EXPECT_EQ(st.st_uid, 0u) << path;
    }
};

Decoy make_decoy(const fs::path& folder, const std::string& name) {
    Decoy d{folder / name, "root's own " + name + " secret-7f3a\n"};
    test::write_file(d.path, d.bytes);
    fs::permissions(d.path, fs::perms::owner_read | fs::perms::owner_write);
    return d;
}

// The busy game in `game`, every entry of it the owner's, the folder open to all to read.
void give_to_owner(const test::TempGameDir& game) {
    for (const auto& entry : fs::recursive_directory_iterator(game.path())) {
        ASSERT_EQ(::lchown(entry.path().c_str(), kOwner, kOwnerGroup), 0);
    }
    ASSERT_EQ(::chown(game.path().c_str(), kOwner, kOwnerGroup), 0);
    fs::permissions(game.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
}

// A program file of the owner's made setuid (after its owner is set, which would clear it).
void plant_setuid(const test::TempGameDir& game, const std::string& name) {
    game.put(name, std::string(4096, '\x7f'));
    ASSERT_EQ(::chown((game.path() / name).c_str(), kOwner, kOwnerGroup), 0);
    fs::permissions(game.path() / name, static_cast<fs::perms>(04755));
}

void expect_everything_owned_by(const fs::path& folder, uid_t uid) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        EXPECT_EQ(stat_of(entry.path()).st_uid, uid) << entry.path();
    }
}

// No file the run made or copied is setuid or setgid: only `left` (the owner's own, which
// the run does not touch) may be.
void expect_no_setuid(const fs::path& folder, const std::string& left) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path() == folder / left) continue;
        EXPECT_EQ(stat_of(entry.path()).st_mode & 06000, 0u) << entry.path();
    }
}

// Each file of the folder (and its folders) with its bytes, a link as its target.
std::string everything_in(const fs::path& folder) {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        all += entry.path().string() + "\n";
        if (entry.is_symlink()) {
            all += fs::read_symlink(entry.path()).string() + "\n";
        } else if (entry.is_regular_file()) {
            all += test::file_text(entry.path());
        }
    }
    return all;
}

class RootRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root, as the nightly event runs it";
        game_.put_files(test::small_busy_game());
        ASSERT_EQ(::chmod(outside_.path().c_str(), 0700), 0);
    }
    test::TempGameDir game_, logs_, outside_;  // `outside_`: root's own folder, closed to all
};

TEST_F(RootRun, TheNightAndKvdataMakeEveryFileAsTheOwnerAndCopyNoSetuidBit) {
    plant_setuid(game_, "TEST");
    plant_setuid(game_, "TOP.ANS");
    const Decoy game_decoy = make_decoy(outside_.path(), "game-decoy");
    const Decoy user_decoy = make_decoy(outside_.path(), "user-decoy");
    fs::create_symlink(game_decoy.path, game_.path() / ".GAME.DAT.new");
    fs::create_symlink(user_decoy.path, game_.path() / ".KVUSER.DAT.new");
    give_to_owner(game_);

    const test::Outcome night = test::run_program(KV_KVMAINT_PATH, game_.path(), logs_.path());
    EXPECT_EQ(night.status, 0) << night.err;
    EXPECT_EQ(night.err, "KVMAINT: running as the game's owner, " + owner_name() + "\n");
    const test::Outcome removal =
        test::run_program(KV_KVDATA_PATH, game_.path(), logs_.path(), "", {"remove", "3"});
    EXPECT_EQ(removal.status, 0) << removal.err;
    EXPECT_EQ(removal.err.rfind("KVDATA: running as the game's owner, " + owner_name() + "\n", 0),
              0u)
        << removal.err;
    const test::Outcome page = test::run_program(KV_KVDATA_PATH, game_.path(), logs_.path(), "",
                                                 {"html", "--output", "PAGE.HTM"});
    EXPECT_EQ(page.status, 0) << page.err;

    // The night's and the removal's snapshots, the replaced files, the page: all the owner's.
    expect_everything_owned_by(game_.path(), kOwner);
    EXPECT_TRUE(fs::exists(game_.path() / "PAGE.HTM"));
    expect_no_setuid(game_.path(), "TOP.ANS");
    game_decoy.expect_unchanged();
    user_decoy.expect_unchanged();
}

// Links the board's user planted at game files' names, each to a file (or folder) of root's
// own: the run cannot read or change it, so it stops (and undoes the night) or leaves the file
// out, and none of the file's bytes reaches the game or the web page.
TEST_F(RootRun, ALinkToARootOnlyFileNeitherChangesNorLeaksIt) {
    struct Case {
        const char* name;
        std::function<void(const test::TempGameDir&, const Decoy&)> plant;
    };
    const auto link_at = [](const char* name) {
        return [name](const test::TempGameDir& game, const Decoy& decoy) {
            fs::remove(game.path() / name);
            fs::create_symlink(decoy.path, game.path() / name);
        };
    };
    const std::vector<Case> cases = {
        {"SAB.DAT", link_at("SAB.DAT")},
        {"PICK8.DAT", link_at("PICK8.DAT")},
        // With no TOP.ANS, the page shows TOP.ASC.
        {"TOP.ASC",
         [&](const test::TempGameDir& game, const Decoy& decoy) {
             fs::remove(game.path() / "TOP.ANS");
             link_at("TOP.ASC")(game, decoy);
         }},
        // The score path names root's folder, where an .ASC of root's own stands.
        {"score path",
         [](const test::TempGameDir& game, const Decoy& decoy) {
             const fs::path base = decoy.path.parent_path() / "SCORES";
             fs::copy_file(decoy.path, base.string() + ".ASC");
             ::chmod((base.string() + ".ASC").c_str(), 0600);
             game.put("GAME.CFG", base.string() + "\r\nDORINFO1.DEF\r\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempGameDir game, outside;
        game.put_files(test::small_busy_game());
        ASSERT_EQ(::chmod(outside.path().c_str(), 0755), 0);  // open to pass, its files closed
        const Decoy decoy = make_decoy(outside.path(), "decoy");
        c.plant(game, decoy);
        give_to_owner(game);

        const test::Outcome night = test::run_program(KV_KVMAINT_PATH, game.path(), logs_.path());
        const test::Outcome page =
            test::run_program(KV_KVDATA_PATH, game.path(), logs_.path(), "", {"html"});
        // The owner may not read the file: the night's snapshot cannot copy it.
        EXPECT_EQ(night.status, 70) << night.err;
        decoy.expect_unchanged();
        if (fs::exists(outside.path() / "SCORES.ASC")) {
            EXPECT_EQ(test::file_text(outside.path() / "SCORES.ASC"), decoy.bytes);
        }
        const std::string secret = "secret-7f3a";
        EXPECT_EQ(everything_in(game.path()).find(secret), std::string::npos);
        EXPECT_EQ(page.out.find(secret), std::string::npos);
        EXPECT_EQ(night.err.find(secret), std::string::npos);
        expect_everything_owned_by(game.path(), kOwner);
    }
}

// Root's own game folder is run as root, as before: no line, no change of rights.
TEST_F(RootRun, RootsOwnGameRunsAsRoot) {
    const test::Outcome night = test::run_program(KV_KVMAINT_PATH, game_.path(), logs_.path());
    EXPECT_EQ(night.status, 0);
    EXPECT_EQ(night.err, "");
    expect_everything_owned_by(game_.path(), 0);
}

// Whoever runs the night: the replaced TEST and the snapshot's copies keep the read, write and
// run bits of the old files and never their setuid or setgid bit; a link at a temporary name
// is removed, never written through.
TEST(AnyRun, NoSetuidBitIsCopiedAndNoLinkAtATemporaryNameIsWrittenThrough) {
    test::TempGameDir game, logs, outside;
    game.put_files(test::small_busy_game());
    game.put("TEST", std::string(4096, '\x7f'));
    fs::permissions(game.path() / "TEST", static_cast<fs::perms>(06750));
    test::write_file(outside.path() / "decoy", "decoy's own bytes\n");
    fs::permissions(outside.path() / "decoy", static_cast<fs::perms>(0640));
    for (const char* temp : {".GAME.DAT.new", ".KVUSER.DAT.new", ".TEST.new"}) {
        fs::create_symlink(outside.path() / "decoy", game.path() / temp);
    }

    const test::Outcome night = test::run_program(KV_KVMAINT_PATH, game.path(), logs.path());
    ASSERT_EQ(night.status, 0) << night.err;
    EXPECT_EQ(test::file_text(outside.path() / "decoy"), "decoy's own bytes\n");
    EXPECT_EQ(stat_of(outside.path() / "decoy").st_mode & 07777, 0640u);
    EXPECT_EQ(stat_of(game.path() / "TEST").st_mode & 07777, 0750u);
    EXPECT_EQ(stat_of(game.path() / "GAME.DAT").st_mode & S_IFMT, unsigned{S_IFREG});
    EXPECT_EQ(stat_of(game.path() / "KVUSER.DAT").st_mode & S_IFMT, unsigned{S_IFREG});
    for (const auto& entry : fs::recursive_directory_iterator(game.path() / "KVBACKUP")) {
        if (entry.path().filename() == "TEST") {
            EXPECT_EQ(stat_of(entry.path()).st_mode & 07777, 0750u);
        }
    }
}

}  // namespace
}  // namespace kv
