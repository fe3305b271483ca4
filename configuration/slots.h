// The new-game preparation of the player table: emptying every slot and placing the computer
// empire, the VAvOvov, in slot 1. Both change only the fields they name; every other field
// keeps the value it had when the player file was loaded.
#pragma once

#include "gamedata/game_record.h"
#include "gamedata/player_record.h"

namespace kv {

// The slot as a new game leaves it: name "*", bank_shares 0, protection_turns 0.
void empty_slot(PlayerRecord& player);

// Every slot 1..20 emptied.
void empty_all_slots(PlayerTable& players);

// Slot 1 becomes the computer empire with the game's starting values: always 10 ore planets,
// one soldier planet more than a new empire, half as many soldiers again, day count -150.
void create_computer_empire(PlayerTable& players, const GameRecord& game);

}  // namespace kv
