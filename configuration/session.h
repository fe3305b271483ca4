// The state of one run of the configuration program, owned by its driver and handed to every
// screen and to the save.
#pragma once

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/game_record.h"
#include "gamedata/open_game.h"
#include "gamedata/player_record.h"
#include "gamedata/random.h"
#include "gamedata/treaty_matrix.h"

namespace kv {

// Built with designated initializers (`{.dir = dir, .screen = screen, ...}`): the services by
// name, every other field left to its initializer unless named, so a new field shifts nothing.
struct ConfigSession {
    GameDir& dir;
    Screen& screen;
    Keyboard& keys;
    Random& random;
    const Clock& clock;

    GameConfig config{};
    GameRecord game{};
    PlayerTable players{};
    TreatyMatrix treaties{};

    bool reset_new_game = true;
    bool computer_empire = true;
    int current_item = 1;

    // Files the save could not write completely, in the order they failed.
    std::vector<std::string> failed_files{};

    // What the start did about an interrupted night or save, for standard error at the end
    // (empty when there was none).
    std::string notice = {};

    // The game held for the session (its lock, and what its opening rolled back): opened by
    // the program before the terminal is taken, or else by the start of the session.
    std::optional<OpenGame> opened{};
};

}  // namespace kv
