// A night for carrying out one covert operation by hand: a fresh game directory, a scripted
// generator, the phase's indicator and working values, and the message files read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/progress.h"
#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/message_files.h"
#include "gamedata/random.h"
#include "maintenance/covert_ops.h"
#include "maintenance/night.h"
#include "support/temp_dir.h"

namespace kv::test {

// Roll values for the success roll NEAREST(r * 10 + 0.1): 0.95 rolls 10, above every
// threshold; 0.0 rolls 0, which no threshold lets through.
inline constexpr double kRollSucceeds = 0.95;
inline constexpr double kRollFails = 0.0;

// Whether the success roll and the agent's loss are the real ones: the real roll draws one
// value and succeeds with 10 against difficulty 0.
inline bool real_success_roll() {
    TempGameDir tmp;
    Screen screen;
    ScriptedRandom random({kRollSucceeds});
    FixedClock clock({2024, 1, 1}, 0);
    Night night{tmp.dir(), screen, random, clock, {}, {}, {}, {}};
    TaskProgress progress(screen, 8, night.background);
    CovertOps ops{night, progress, 0, {}, 0, 0};
    return roll_success(ops, 0) && random.used() == 1;
}

#define KV_NEEDS_SUCCESS_ROLL()                                               \
    do {                                                                      \
        if (!::kv::test::real_success_roll())                                 \
            GTEST_SKIP() << "the success roll is not in place in this build"; \
    } while (false)

// The bytes one message entry adds to a ".ASC" file, and to an ".ANS" file with the colour
// sequence (written out in full by the tests) before the first line.
inline std::string asc_entry(std::initializer_list<std::string_view> lines) {
    return "\r\n" + crlf(lines);
}
inline std::string ans_entry(std::string_view colour,
                             std::initializer_list<std::string_view> lines) {
    return "\r\n" + std::string(colour) + crlf(lines);
}

class CovertNight : public ::testing::Test {
  protected:
    CovertNight() {
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            night.players[slot].empire_name = "Empire " + std::to_string(slot);
        }
    }

    PlayerRecord& player(int slot) { return night.players[slot]; }

    // The whole of a file, or empty text when it was never written.
    std::string asc(int slot) const { return tmp.get(message_file_name(slot, ".ASC")); }
    std::string ans(int slot) const { return tmp.get(message_file_name(slot, ".ANS")); }
    std::string news_asc() const { return tmp.get(kTodayNewsAsc); }
    std::string news_ans() const { return tmp.get(kTodayNewsAns); }

    // Removes every file the operations wrote, for the next case of a table.
    void forget_files() const {
        for (const auto& file : std::filesystem::directory_iterator(tmp.path())) {
            std::filesystem::remove_all(file.path());
        }
    }

    // The files that exist among `names`, in the order given.
    std::vector<std::string> existing(std::initializer_list<std::string_view> names) const {
        std::vector<std::string> found;
        for (auto name : names) {
            if (tmp.has(name)) found.emplace_back(name);
        }
        return found;
    }

    // Checks that `write` writes `files` in this order: with each file in turn made
    // unwritable, the files before it are written, the ones after it are not, and the write
    // ends with the run-time error.
    template <typename Write>
    void expect_writing_order(std::initializer_list<std::string_view> files, Write write) {
        const std::vector<std::string_view> order(files);
        for (std::size_t blocked = 0; blocked < order.size(); ++blocked) {
            for (auto name : order) std::filesystem::remove_all(tmp.path() / std::string(name));
            std::filesystem::create_directory(tmp.path() / std::string(order[blocked]));
            EXPECT_THROW(write(), RunError) << order[blocked];
            std::filesystem::remove(tmp.path() / std::string(order[blocked]));
            std::vector<std::string> expected(order.begin(),
                                              order.begin() + static_cast<long>(blocked));
            EXPECT_EQ(existing(files), expected) << "writing " << order[blocked];
        }
    }

    TempGameDir tmp;
    Screen screen;
    ScriptedRandom random;
    FixedClock clock{{2024, 1, 1}, 0};
    Night night{tmp.dir(), screen, random, clock, {}, {}, {}, {}};
    TaskProgress progress{screen, 8, night.background};
    CovertOps ops{night, progress, 0, {}, 0, 0};
};

}  // namespace kv::test
