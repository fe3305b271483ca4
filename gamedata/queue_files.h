// The queue and ticket files that the playing program appends to during the day and the night
// carries out and empties: the covert-operation queue and the two number lotteries' tickets.
// Each holds entries of a fixed number of 16-bit number items, one after the other, read with
// the text item reader.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "gamedata/numbers.h"
#include "gamedata/text_items.h"

namespace kv {

inline constexpr const char* kCovertQueueFile = "SAB.DAT";
inline constexpr const char* kPick8File = "PICK8.DAT";
inline constexpr const char* kJackpotFile = "JACK.DAT";

// Items of one entry: attacker, target, operation code, difficulty.
inline constexpr std::size_t kCovertEntryItems = 4;
// The buyer's slot, then the eight picks.
inline constexpr std::size_t kPick8TicketItems = 9;
// The buyer's slot, then the guess.
inline constexpr std::size_t kJackpotTicketItems = 2;

// Reads the next entry's items, each as a 16-bit number or nothing when it is none. False when
// the text ends before the entry is complete: blanks and line ends after the last entry end
// the file, and an entry cut short by its end is no entry.
bool read_entry_items(TextItemReader& reader, std::span<std::optional<i16>> items);

// Which item of a covert-operation entry names a slot outside the player table: 0 the
// attacker, 1 the target, 2 the operation code of a set-up (above 100), whose instigator is the
// code less 100; nothing when every slot it names is one. The night passes such an entry over,
// so that nothing outside the player table is touched.
std::optional<std::size_t> covert_entry_stray_slot(i16 attacker, i16 target, i16 op_code);

}  // namespace kv
