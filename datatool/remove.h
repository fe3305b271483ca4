// Taking one empire out of the game.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "datatool/game_files.h"

namespace kv {

// The slot becomes what a new game's empty slot is (every byte zero, the name "*"); its rows
// of the treaty matrix (its treaties with every slot, both ways) become a new game's zeros; a
// bank presidency it held ends, with its notices, as when the bank removes a president; its
// `bank_shares` go back to the game's `bank_shares_unsold`. No other slot's record changes.
// When the shares returned would carry `bank_shares_unsold` beyond its 16 bits, nothing is
// changed and the refusal is given, as one line.
std::optional<std::string> remove_slot(GameRecords& files, int slot);

// The queue and ticket files without the slot's entries: the covert operations it ordered or
// that are aimed at it (for a set-up: that it instigated or that name it one of the two
// victims), its Pick-8 tickets and its super-jackpot tickets. Entries are read as the night
// reads them; each file that loses an entry is given with its new bytes, every other byte as it
// was (other entries, what lies between them, a last entry cut short, what follows a Ctrl-Z).
// A missing file is left alone.
std::vector<FileWrite> queue_files_without(const GameDir& dir, int slot);

}  // namespace kv
