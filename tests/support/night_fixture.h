// What a phase under test runs on: a fresh game directory, an in-memory screen, a scripted
// generator, a clock stopped at one moment, and the night's state over them.
#pragma once

#include <gtest/gtest.h>

#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/random.h"
#include "maintenance/night.h"
#include "support/temp_dir.h"

namespace kv::test {

class NightFixture : public ::testing::Test {
  protected:
    explicit NightFixture(Date date = {2024, 3, 7}, int seconds = 0) : clock(date, seconds) {}

    TempGameDir tmp;
    Screen screen;
    ScriptedRandom random;
    FixedClock clock;
    Night night{.dir = tmp.dir(),
                .screen = screen,
                .random = random,
                .clock = clock,
                .config = GameConfig::defaults()};
};

}  // namespace kv::test
