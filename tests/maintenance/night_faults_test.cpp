// A night on a failing disk: every file operation of a small but busy night is made to fail
// once, and each time what the night leaves behind is checked against the night that ran
// without a fault.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "configuration/save.h"
#include "configuration/session.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/game_record.h"
#include "gamedata/journal.h"
#include "gamedata/open_game.h"
#include "gamedata/player_record.h"
#include "gamedata/random.h"
#include "gamedata/treaty_matrix.h"
#include "maintenance/busy_game.h"
#include "maintenance/driver.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Collects, for every file, each content it has at a point where a crash would leave it: after
// every write to and every close of a file open for writing (a block of appended entries, a
// truncation) and after every rename (a replacement). For a message or news file these are its
// old entries followed by the night's entries up to the end of a block, each whole; for
// KVUSER.DAT they are the file after the day's turns (it is stored at the start of the night)
// and after the night.
class SafeStates final : public FileOpObserver {
  public:
    explicit SafeStates(const test::TempGameDir& t) : t_(t) {}

    void opened(int fd, const fs::path& path, int flags) override {
        if ((flags & O_ACCMODE) != O_RDONLY) writing_[fd] = path.filename().string();
    }
    void read(int, std::size_t, std::size_t) override {}
    void wrote(int fd, std::string_view) override {
        if (auto it = writing_.find(fd); it != writing_.end()) record(it->second);
    }
    void synced(int) override {}
    void closed(int fd) override {
        auto it = writing_.find(fd);
        if (it == writing_.end()) return;
        record(it->second);
        writing_.erase(it);
    }
    void renamed(const fs::path&, const fs::path& to) override { record(to.filename().string()); }

    std::map<std::string, std::set<std::string>> states;

  private:
    void record(const std::string& name) {
        if (name.front() != '.') states[name].insert(t_.get(name));
    }
    const test::TempGameDir& t_;
    std::map<int, std::string> writing_;
};

// Every file of `after` is its old self (`before`), or one of its safe states; no file that
// was there is gone and no temporary file is left behind.
void expect_only_safe_states(const Files& before, const Files& after,
                             const std::map<std::string, std::set<std::string>>& safe, long n) {
    for (const auto& [name, bytes] : after) {
        ASSERT_NE(name.front(), '.') << "left behind at fault " << n << ": " << name;
        auto old = before.find(name);
        bool is_old = old != before.end() && old->second == bytes;
        auto states = safe.find(name);
        bool is_safe = states != safe.end() && states->second.count(bytes) > 0;
        EXPECT_TRUE(is_old || is_safe)
            << name << " is torn at fault " << n << " (" << bytes.size() << " bytes)";
    }
    for (const auto& [name, bytes] : before) {
        EXPECT_TRUE(after.count(name)) << name << " lost at fault " << n;
    }
}

class NightFaults : public ::testing::Test {
  protected:
    NightFaults() {
        before = test::small_busy_game();
        // A score history to append to, and to set aside at a save, with an older one.
        before["KVHIST.CSV"] = "night,slot,empire,score,planets,population,credits\r\nnew\r\n";
        before["KVHIST.OLD"] = "night,slot,empire,score,planets,population,credits\r\nold\r\n";
    }

    int night(GameDir& dir, Screen& screen, std::string& warning) const {
        GameRandom random;
        FixedClock clock({2024, 3, 10}, 3 * 3600 + 17);
        return run_maintenance(dir, screen, random, clock, warning);
    }

    Files before;
};

TEST_F(NightFaults, EveryFailingFileOperationLeavesOldOrWholeNewFiles) {
    // The night without a fault, with the states its files pass through.
    test::TempGameDir clean;
    clean.put_files(before);
    SafeStates safe(clean);
    FaultPlan watch{.observer = &safe};
    {
        Screen screen;
        std::string warning;
        GameDir game(clean.path(), &watch);
        ASSERT_EQ(night(game, screen, warning), 0) << warning;
    }
    const Files after = clean.all_files();
    const auto& states = safe.states;
    // The record files: old or new, and the player file's middle state after the day's turns.
    ASSERT_EQ(states.at(kPlayerFile).size(), 2u);
    ASSERT_EQ(states.at(kGameFile).size(), 1u);
    ASSERT_EQ(states.at(kTreatyFile).size(), 1u);
    // The small night does reach every part: entries (each begins with an empty line) in the
    // tap targets' and the news files.
    const auto entries = [](const std::string& bytes) {
        std::size_t count = 0;
        for (std::size_t at = bytes.find("\r\n\r\n"); at != std::string::npos;
             at = bytes.find("\r\n\r\n", at + 2)) {
            ++count;
        }
        return count;
    };
    ASSERT_GT(entries(after.at("19.ASC")), entries(before.at("19.ASC")) + 3);
    ASSERT_GT(entries(after.at("TNEWS.ANS")), 20u);

    const std::size_t descriptors = test::open_descriptors();
    long n = 1;
    for (;; ++n) {
        test::TempGameDir t(test::memory_temp_root());
        t.put_files(before);
        FaultPlan plan{.fail_at = n, .errnum = n % 2 ? EIO : ENOSPC};
        Screen screen;
        std::string warning;
        GameDir game(t.path(), &plan);
        const int status = night(game, screen, warning);
        const Files left = t.all_files();
        if (plan.operations < n) {
            // Past the night's last operation: nothing failed.
            ASSERT_EQ(status, 0) << warning;
            EXPECT_EQ(left, after);
            break;
        }
        if (status == 0) {
            // A failure past the commit point (the journal removed; flushing the directory,
            // removing the kept old files, naming the snapshot) leaves the night done: what
            // could not be removed or named is at the next start.
            EXPECT_FALSE(left.count(kJournalFile)) << n;
            recover_interrupted_run(t.dir());
            EXPECT_EQ(t.all_files(), after)
                << "a night with a failed operation " << n << " reported success";
            continue;
        }
        EXPECT_NE(screen.plain_text().find("WARNING: Error number "), std::string::npos) << n;
        EXPECT_NE(warning.find("WARNING: Error number "), std::string::npos) << n;
        expect_only_safe_states(before, left, states, n);
        // The night rolled itself back: every file is as before it.
        EXPECT_EQ(left, before) << "fault " << n;
        EXPECT_EQ(test::open_descriptors(), descriptors) << "a descriptor left open at fault " << n;
        for (const char* record : {kPlayerFile, kGameFile, kTreatyFile}) {
            const std::string& bytes = left.at(record);
            EXPECT_TRUE(bytes == before.at(record) || states.at(record).count(bytes)) << record;
        }
        if (HasFailure()) break;  // one fault's report is enough to go on
    }
    // The night's operations, each failed once: its entries go out in blocks, some
    // hundreds of operations in all.
    EXPECT_GT(n, 600);
}

// The same for the configuration program's save into a game that is already there: each file
// is the old one or the new one, and every file left old is named on the screen.
TEST_F(NightFaults, EveryFailingFileOperationOfASaveLeavesOldOrNewFiles) {
    const auto save = test::save_new_game;
    test::TempGameDir clean;
    clean.put_files(before);
    ASSERT_TRUE(save(clean.dir()).first);
    const Files after = clean.all_files();

    long n = 1;
    for (;; ++n) {
        test::TempGameDir t(test::memory_temp_root());
        t.put_files(before);
        FaultPlan plan{.fail_at = n};
        GameDir game(t.path(), &plan);
        auto [saved, failed] = save(game);
        const Files left = t.all_files();
        if (plan.operations < n) {
            EXPECT_TRUE(saved);
            EXPECT_EQ(left, after);
            break;
        }
        if (saved) {
            // Failed past the commit point: the save is done, as after a night.
            recover_interrupted_run(t.dir());
            EXPECT_EQ(t.all_files(), after)
                << "a save with a failed operation " << n << " succeeded";
            continue;
        }
        for (const auto& [name, bytes] : left) {
            ASSERT_NE(name.front(), '.') << "left behind at fault " << n << ": " << name;
            if (!after.count(name)) {
                // A file the save renames away, where the rename failed: as it was, and the
                // file it was to become is named as not written.
                ASSERT_TRUE(before.count(name)) << "left behind at fault " << n << ": " << name;
                EXPECT_EQ(bytes, before.at(name)) << name << " changed at fault " << n;
                EXPECT_FALSE(failed.empty()) << name << " not renamed at fault " << n;
                continue;
            }
            const bool is_old = before.count(name) && before.at(name) == bytes;
            EXPECT_TRUE(is_old || after.at(name) == bytes) << name << " torn at fault " << n;
            if (bytes != after.at(name)) {
                EXPECT_NE(std::find(failed.begin(), failed.end(), name), failed.end())
                    << name << " not written at fault " << n << " and not reported";
            }
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(n, 40);
}

}  // namespace
}  // namespace kv
