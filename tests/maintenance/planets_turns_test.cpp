#include <gtest/gtest.h>

#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/random.h"
#include "maintenance/night.h"
#include "maintenance/phases.h"
#include "support/night_fixture.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

class PlanetsTurns : public test::NightFixture {
  protected:
    PlanetsTurns() {
        for (int slot = 1; slot <= kSlotCount; ++slot) night.players[slot].name = "*";
    }
};

TEST_F(PlanetsTurns, TraceAndPoolFollowTheOccupiedSlots) {
    struct Case {
        int occupied;
        i32 planets_before;
        i32 planets_after;
        std::string trace;
    };
    const Case cases[] = {
        {0, 1000, 1000, "Pl=  0\r\ngame.planets= 1000\r\n"},
        {20, 1000, 1060, "Pl=  20\r\ngame.planets= 1060\r\n"},
        {5, -100, -85, "Pl=  5\r\ngame.planets=-85\r\n"},
        // The growth overflows: it is abandoned and the trace shows the pool as it was.
        {1, 2147483646, 2147483646, "Pl=  1\r\ngame.planets= 2147483646\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.occupied);
        tmp.put("TEST", "an older and much longer trace\r\n\r\n\r\n\r\n");
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            night.players[slot].name = slot <= c.occupied ? "Empire" : "*";
        }
        night.game.planets = c.planets_before;

        new_planets_phase(night);

        EXPECT_EQ(night.game.planets, c.planets_after);
        EXPECT_EQ(tmp.get("TEST"), c.trace);
    }
}

TEST_F(PlanetsTurns, ComputerEmpireAndBlankNamesAreOccupied) {
    night.players[1].name = kComputerMarker;
    night.players[7].name = "";
    night.players[9].name = "  *";  // not the empty marker: leading blanks are kept
    night.game.planets = 0;

    new_planets_phase(night);

    EXPECT_EQ(tmp.get("TEST"), "Pl=  3\r\ngame.planets= 9\r\n");
    EXPECT_EQ(screen.row_text(6, 7, 51), "Finding new planets............... Completed.");
}

TEST_F(PlanetsTurns, EverySlotGetsItsTurnsAndADay) {
    night.game.daily_turns = 25;
    night.players[3].name = "Zorg";
    night.players[3].turns_left = 2;
    night.players[3].day_count = 40;
    night.players[4].day_count = 32767;  // at the top of its range it stays there

    daily_turns_phase(night);

    for (int slot = 1; slot <= kSlotCount; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(night.players[slot].turns_left, 25);
        const i16 expected = slot == 3 ? 41 : slot == 4 ? 32767 : 1;
        EXPECT_EQ(night.players[slot].day_count, expected);
    }
    EXPECT_FALSE(tmp.has("KVUSER.DAT"));
    EXPECT_EQ(screen.row_text(7, 7, 51), "Updating turns.................... Completed.");
}

}  // namespace
}  // namespace kv
