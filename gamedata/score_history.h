// The score history: KVHIST.CSV in the game directory, one row for every occupied slot after
// every completed night, for the board's web page and the sysop's own tools.
//
// The file is CSV as RFC 4180 has it, in UTF-8: lines ended by CR LF, the header line below
// first (written when the night's append creates the file, or finds it empty), then the rows,
// oldest night first, each night's rows in slot order. A field holding a comma, a double quote,
// a CR or a LF is put in double quotes, a double quote inside it doubled; no other field is
// quoted. The columns:
//
//   night       the night's date from the night's clock, YYYY-MM-DD (the date of its news)
//   slot        the slot number, 1..20 (the bulletin's letter is the character slot + 64)
//   empire      the `empire_name` without its trailing blanks, every byte of it decoded from
//               code page 437 as a PC screen shows it (so no control character: byte 0 is a
//               blank, byte 1 a smiling face, byte 27 an arrow)
//   score       the `score` the night computed
//   planets     `ore_planets` + `food_planets` + `soldier_planets`, the bulletin's "No. P"
//   population  `population`
//   credits     `credits`, as the night leaves them
//
// Numbers are decimal without blanks, a minus sign before a negative one. An occupied slot is
// one whose player name is not "*", as for the bulletin. A night with no occupied slot writes
// nothing. The night only appends (under the night's journal: a failed or interrupted night
// leaves no row) and never reads the file (KVMAINT --once-a-day asks history_has_night before
// the night); a reader must expect a line damaged by hand or by a disk and skip it. A save of
// KVCONFIG that empties the player slots renames the file to KVHIST.OLD (replacing an older one),
// so that the new game's history starts afresh.
#pragma once

#include <cstddef>
#include <string_view>

#include "gamedata/clock.h"
#include "gamedata/game_dir.h"

namespace kv {

inline constexpr const char* kHistoryFile = "KVHIST.CSV";
inline constexpr const char* kOldHistoryFile = "KVHIST.OLD";
inline constexpr std::string_view kHistoryHeader =
    "night,slot,empire,score,planets,population,credits";

// How much of the history's end `history_has_night` reads: some hundreds of nights' rows.
inline constexpr std::size_t kHistoryTail = 64 * 1024;

// Whether a row of the history's last `tail` bytes is of the night `night` (its first field is
// that date): the file is read only that far from its end, however long it is, and a line cut
// by the start of that stretch is left out. No file holds no night.
bool history_has_night(const GameDir& dir, const Date& night, std::size_t tail = kHistoryTail);

}  // namespace kv
