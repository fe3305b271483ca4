// The state of one maintenance run, owned by the driver and handed to every phase.
#pragma once

#include <optional>

#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/game_record.h"
#include "gamedata/player_record.h"
#include "gamedata/random.h"
#include "gamedata/treaty_matrix.h"

namespace kv {

// The maintenance screen's background colour, used by every task line of the night.
inline constexpr i16 kMaintenanceBackground = colour::kBlue;

// Built with designated initializers (`{.dir = dir, .screen = screen, ...}`): the services by
// name, every other field left to its initializer unless named, so a new field shifts nothing.
struct Night {
    GameDir& dir;
    Screen& screen;
    Random& random;
    const Clock& clock;

    GameConfig config{};
    GameRecord game{};
    PlayerTable players{};
    TreatyMatrix treaties{};

    i16 background = kMaintenanceBackground;

    // The night's date, read from the clock at its first use (night_date).
    std::optional<Date> date{};

    // The covert operations carried out tonight (entries dispatched to their family), for the
    // night's summary.
    int covert_operations = 0;
};

// The night's date: read once, so that a night that runs past midnight puts one date in its
// news and in its score history.
inline Date night_date(Night& night) {
    if (!night.date) night.date = night.clock.today();
    return *night.date;
}

}  // namespace kv
