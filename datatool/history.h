// The score history, KVHIST.CSV in the game directory: one row for each occupied slot for each
// completed night, as KVMAINT appends them (RFC 4180, CR LF, text in UTF-8, the header
// `night,slot,empire,score,planets,population,credits`).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/game_dir.h"
#include "gamedata/numbers.h"
#include "gamedata/player_record.h"
#include "gamedata/score_history.h"

namespace kv {

struct HistoryRow {
    std::string night;   // YYYY-MM-DD
    long day = 0;        // the night as a day number (days since 1970-01-01)
    int slot = 0;        // 1..20
    std::string empire;  // code page 437, as the records hold it
    i64 score = 0;
    i64 planets = 0;
    i64 population = 0;
    i64 credits = 0;
};

// The day number (days since 1970-01-01) of a date written YYYY-MM-DD; nothing when the text
// is no such date.
std::optional<long> iso_day_number(std::string_view text);

// The rows of the history text in file order. Each line (ended by CR LF or LF) is one record,
// whatever its quotes, since the night never writes a line end inside a field. A line that is
// no row (a wrong number of fields, a date, slot or number that does not read, a number beyond
// its field in the player record, a quote out of place, a name longer than the record's 40
// bytes or that code page 437 cannot hold, a line ended by a CR alone) is skipped, and so is a
// row whose night comes before the night of the row above it (a board clock set wrong); each
// gives one line on `warnings` naming its line number. The header is skipped where it stands
// first, and a UTF-8 byte-order mark before it.
std::vector<HistoryRow> parse_history(std::string_view text, std::ostream& warnings);

// The rows of the game's history; none when there is no history yet.
std::vector<HistoryRow> read_history(const GameDir& dir, std::ostream& warnings);

}  // namespace kv
