// Taking one empire out of the game.
#pragma once

#include "datatool/game_files.h"

namespace kv {

// The slot becomes what a new game's empty slot is (every byte zero, the name "*"); its rows
// of the treaty matrix (its treaties with every slot, both ways) become a new game's zeros; a
// bank presidency it held ends, with its notices, as when the bank removes a president. No
// other slot's record changes.
void remove_slot(GameFiles& files, int slot);

}  // namespace kv
