// Saving a new game: the player slots, then every game file with its progress line.
#pragma once

#include "configuration/session.h"

namespace kv {

// Empties the slots and places the computer empire as switched, writes every file, and ends
// with "Configuration Complete!" or, when a file could not be written, a line naming the
// files that failed. Returns true when every file was written.
bool save_game(ConfigSession& session);

}  // namespace kv
