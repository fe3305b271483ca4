// Reading a record file: its fixed-size records from the start of the file, streamed record by
// record and never read past the last of them, whatever the file holds beyond. Each record type
// loads itself through this reader (`PlayerTable::load`, `GameRecord::load`,
// `TreatyMatrix::load`, `LottoPool::load`); what a file shorter than its records means is the
// reader's choice, a ShortFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "gamedata/game_dir.h"

namespace kv {

// How a file that holds fewer bytes than its records (or no file) is taken.
enum class ShortFile {
    // Error 53 when the file is missing, 62 when it is short: a game record of zeros or a table
    // of blank-named empires must never be stored over a game (the night).
    kStop,
    // The bytes it lacks read as zeros, a missing file as all zeros.
    kZeros,
    // Only the records it holds whole are read; every other record, the one cut short
    // included, reads as zeros, as does every record of a missing file.
    kWholeRecords,
};

// What a record file held of its records, for a reader that says what it lacked.
struct RecordsHeld {
    bool found = false;       // the file exists
    std::size_t bytes = 0;    // the bytes of its records it holds: at most the records' size
    std::size_t records = 0;  // the whole records among them
};

// Reads the first `count` records of `record_size` bytes of the file `name` as `rule` says,
// handing each in turn to `each` with its index (from 0) and the bytes the file holds of it:
// all `record_size` of them, fewer for the last one of a short file, none for a record beyond
// its end (where a record reads as zeros, the decoders take missing bytes as zeros). No byte
// beyond the records is read; a read that fails is its RunError.
RecordsHeld read_records(
    const GameDir& dir, std::string_view name, std::size_t record_size, std::size_t count,
    ShortFile rule, const std::function<void(std::size_t, std::span<const std::uint8_t>)>& each);

}  // namespace kv
