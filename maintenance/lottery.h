// The three lotteries of the night: the galactic lotto, the Pick-8 draw and the super-jackpot.
// `lottery_phase` (phases.h) runs them in that order on one task line; each draw advances the
// phase's progress indicator as it goes.
#pragma once

#include "console/progress.h"
#include "gamedata/queue_files.h"
#include "maintenance/night.h"

namespace kv {
// The super-jackpot after it has been won.
inline constexpr i32 kJackpotRestart = 1000000;

// Adds one part of a prize to an empire's field. An addition that would carry the field past
// its range is abandoned alone: the field keeps its value and the rest of the prize is paid.
inline void add_prize(i32& field, i32 amount) {
    guarded([&] { field = add32(field, amount); });
}
inline void add_prize(i16& field, i16 amount) {
    guarded([&] { field = add16(field, amount); });
}

// Hands out the pool's tickets to the empires that bought some, pays the prizes they hold,
// draws a new pool when this one is used up and writes GALLOT.DAT back.
void galactic_lotto(Night& night, TaskProgress& progress);

// Draws and publishes eight numbers, pays every ticket of PICK8.DAT by its matches and
// leaves the file empty.
void pick8_draw(Night& night, TaskProgress& progress);

// Draws the four-digit number, pays the game's super-jackpot to every ticket of JACK.DAT that
// guessed it and leaves the file empty.
void super_jackpot_draw(Night& night, TaskProgress& progress);

}  // namespace kv
