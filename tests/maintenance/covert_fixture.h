// A night for the covert-operation tests: a fresh game directory, a scripted generator, the
// phase's indicator and working values, twenty named empires ("Empire 1" .. "Empire 20", with
// blanks after the names as the field stores them) and the files read back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/progress.h"
#include "gamedata/message_files.h"
#include "gamedata/numbers.h"
#include "maintenance/covert_ops.h"
#include "maintenance/phases.h"
#include "support/temp_dir.h"

namespace kv::test {

// Roll values for the success roll NEAREST(r * 10 + 0.1): 0.99 rolls 10, above every
// threshold; 0.0 rolls 0, which no threshold lets through.
inline constexpr double kWin = 0.99;
inline constexpr double kLose = 0.0;

class CovertFixture : public ::testing::Test {
  protected:
    CovertFixture() {
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            night.players[slot].name = "Player " + std::to_string(slot);
            night.players[slot].empire_name = "Empire " + std::to_string(slot);
        }
    }

    PlayerRecord& player(int slot) { return night.players[slot]; }

    // SAB.DAT as the computer empire writes it: one item a line, " 5 ".
    void queue(std::initializer_list<std::array<int, 4>> entries) {
        std::string text;
        for (const auto& entry : entries) {
            for (int item : entry) text += item_text(item) + "\r\n";
        }
        temp.put("SAB.DAT", text);
    }

    void run_phase() { covert_operations_phase(night); }

    // One entry handed straight to its handler, as the dispatcher does.
    static CovertEntry entry(int attacker, int target, int op_code, int difficulty) {
        return {static_cast<i16>(attacker), static_cast<i16>(target), static_cast<i16>(op_code),
                static_cast<i16>(difficulty)};
    }

    // The whole of a file, or empty text when it was never written.
    std::string asc(int slot) const { return temp.get(message_file_name(slot, ".ASC")); }
    std::string ans(int slot) const { return temp.get(message_file_name(slot, ".ANS")); }
    std::string news_asc() const { return temp.get(kTodayNewsAsc); }
    std::string news_ans() const { return temp.get(kTodayNewsAns); }

    // Removes every file the operations wrote, for the next case of a table.
    void forget_files() const {
        for (const auto& file : std::filesystem::directory_iterator(temp.path())) {
            std::filesystem::remove_all(file.path());
        }
    }

    // The files that exist among `names`, in the order given.
    std::vector<std::string> existing(std::initializer_list<std::string_view> names) const {
        std::vector<std::string> found;
        for (auto name : names) {
            if (temp.has(name)) found.emplace_back(name);
        }
        return found;
    }

    // Checks that `write` writes `files` in this order: with each file in turn made
    // unwritable (a directory in its place), the files before it are written, the ones after
    // it are not, and the write ends with the run-time error.
    template <typename Write>
    void expect_writing_order(std::initializer_list<std::string_view> files, Write write) {
        const std::vector<std::string_view> order(files);
        for (std::size_t blocked = 0; blocked < order.size(); ++blocked) {
            for (auto name : order) std::filesystem::remove_all(temp.path() / std::string(name));
            std::filesystem::create_directory(temp.path() / std::string(order[blocked]));
            EXPECT_THROW(write(), RunError) << order[blocked];
            std::filesystem::remove(temp.path() / std::string(order[blocked]));
            std::vector<std::string> expected(order.begin(),
                                              order.begin() + static_cast<long>(blocked));
            EXPECT_EQ(existing(files), expected) << "writing " << order[blocked];
        }
    }

    // A night on the same empires in a directory of its own, for a case that starts afresh.
    Night night_in(const TempGameDir& dir) {
        return Night{.dir = dir.dir(),
                     .screen = screen,
                     .random = random,
                     .clock = clock,
                     .players = night.players};
    }

    TempGameDir temp;
    Screen screen;
    ScriptedRandom random;
    FixedClock clock{{2024, 3, 9}, 0};
    Night night{.dir = temp.dir(), .screen = screen, .random = random, .clock = clock};
    TaskProgress progress{screen, 8, kMaintenanceBackground};
    CovertOps ops{night, progress, 0, {}, 0, 0};
};

// The bytes of one message block's twins: an empty line, then the lines; the ANSI twin has
// `colour` (written out in full by the tests) before the first line.
inline std::string asc_block(std::initializer_list<std::string_view> lines) {
    return "\r\n" + crlf(lines);
}
inline std::string ans_block(std::string_view colour,
                             std::initializer_list<std::string_view> lines) {
    return "\r\n" + std::string(colour) + crlf(lines);
}

}  // namespace kv::test
