// A night for the lottery tests: a fresh directory, every slot empty, a scripted generator.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "console/progress.h"
#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/random.h"
#include "maintenance/lottery.h"
#include "maintenance/night.h"
#include "support/night_fixture.h"

namespace kv::test {

class LotteryNight : public NightFixture {
  protected:
    LotteryNight() : NightFixture({2025, 3, 4}, 45296) {
        for (int slot = 1; slot <= kSlotCount; ++slot) night.players[slot].name = "*";
    }

    PlayerRecord& player(int slot) { return night.players[slot]; }
    PlayerRecord& occupy(int slot, std::string_view empire) {
        PlayerRecord& p = night.players[slot];
        p.name = "Sysop";
        p.empire_name = empire;
        return p;
    }

    TaskProgress progress{screen, 10, kMaintenanceBackground};
};

// The generator value whose draw with n and k = 0 gives `value`.
inline double value_for(int value, int n) {
    return (value + 0.5) / n;
}

}  // namespace kv::test
