// A night for the covert-operation tests: a fresh game directory, a scripted generator and
// twenty named empires ("Empire 1" .. "Empire 20", with blanks after the names as the field
// stores them).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>

#include "console/progress.h"
#include "gamedata/numbers.h"
#include "maintenance/covert_ops.h"
#include "maintenance/phases.h"
#include "support/temp_dir.h"

namespace kv::test {

// Roll values: 0.99 rolls 10 (beats every threshold), 0.0 rolls 0 (beats none).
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

    // One entry handed straight to its handler's caller, as the dispatcher does.
    static CovertEntry entry(int attacker, int target, int op_code, int difficulty) {
        return {static_cast<i16>(attacker), static_cast<i16>(target), static_cast<i16>(op_code),
                static_cast<i16>(difficulty)};
    }

    std::string asc(int slot) const { return temp.get(std::to_string(slot) + ".ASC"); }
    std::string ans(int slot) const { return temp.get(std::to_string(slot) + ".ANS"); }

    TempGameDir temp;
    Screen screen;
    ScriptedRandom random;
    FixedClock clock{{2024, 3, 9}, 0};
    Night night{temp.dir(), screen, random, clock, {}, {}, {}, {}, kMaintenanceBackground};
    TaskProgress progress{screen, 8, kMaintenanceBackground};
    CovertOps ops{night, progress, 0, {}, 0, 0};
};

// The bytes of one message block's twins: an empty line, then the lines; the ANSI twin has
// `colour` before the first line.
inline std::string asc_block(std::initializer_list<std::string_view> lines) {
    std::string text = "\r\n";
    for (auto line : lines) text += std::string(line) + "\r\n";
    return text;
}
inline std::string ans_block(std::string_view colour,
                             std::initializer_list<std::string_view> lines) {
    std::string text = "\r\n";
    bool first = true;
    for (auto line : lines) {
        if (first) text += colour;
        first = false;
        text += std::string(line) + "\r\n";
    }
    return text;
}

}  // namespace kv::test
