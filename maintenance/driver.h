// The nightly maintenance run.
#pragma once

#include <string>

#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/random.h"

namespace kv {

// Runs one night on the game directory, drawing on `screen`. Returns the program's exit
// status: 0 after the completion line, non-zero after a fatal error's warning.
int run_maintenance(const GameDir& dir, Screen& screen, Random& random, const Clock& clock);

// The same; after a fatal error `warning` holds the warning and the support line as one plain
// line with what failed, for the program's standard error (empty after a completed night).
int run_maintenance(const GameDir& dir, Screen& screen, Random& random, const Clock& clock,
                    std::string& warning);

}  // namespace kv
