// The whole game as KVDATA sees it: the records of the four record files with whatever each
// file holds beyond them, and the two settings of GAME.CFG; and the one way KVDATA writes a
// set of game files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/clock.h"
#include "gamedata/game_change.h"
#include "gamedata/game_dir.h"
#include "gamedata/game_record.h"
#include "gamedata/lotto_pool.h"
#include "gamedata/player_record.h"
#include "gamedata/treaty_matrix.h"

namespace kv {

// The record files in the order the document and the writes take them.
enum class RecordFile { kPlayers, kGame, kTreaties, kLottoPool };
inline constexpr std::array<RecordFile, 4> kRecordFiles = {
    RecordFile::kPlayers, RecordFile::kGame, RecordFile::kTreaties, RecordFile::kLottoPool};
const char* file_name(RecordFile file);
// The bytes of the file's records.
std::size_t records_size(RecordFile file);

// The game's records as KVDATA reads and writes them (the game's files as such are the
// catalogue's: gamedata/game_catalogue.h).
struct GameRecords {
    GameConfig config;
    GameRecord game;
    PlayerTable players;
    TreatyMatrix treaties;
    LottoPool lotto_pool;
    // The bytes each record file holds beyond its records, by RecordFile.
    std::array<std::vector<std::uint8_t>, 4> beyond{};

    // The file's new bytes: its records, then what lies beyond them.
    std::vector<std::uint8_t> bytes_of(RecordFile file) const;
};

// "NAME holds HELD of its SIZE bytes": what a warning of a short file begins with.
std::string holds_text(const char* name, std::size_t held, std::size_t size);

// Error 53 for the record file `name`, which is not there, naming its path.
RunError missing_file(const GameDir& dir, const char* name);

// Reads the record files and GAME.CFG. A missing file, or a GAME.CFG without its two items, is a
// RunError; a record file shorter than its records reads as zeros beyond its end, and a line on
// `warnings` says so.
GameRecords load_game_records(const GameDir& dir, std::ostream& warnings);

// One file of a set to write: its new bytes, or (GAME.CFG) the call that writes it.
struct FileWrite {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::function<void(GameDir&)> write;  // when set, writes the file in place of `bytes`
};

// Makes `change` to the game all or none through a GameChange of `kind` (gamedata/game_change.h:
// the rollback journal, and the game kept before it in a snapshot named by the clock's time);
// `whole` names the files the change replaces or removes whole, which the snapshot may keep by
// a hard link. A failure undoes the change and removes the snapshot before the error goes on; a
// crash is rolled back at the next start. Gives the snapshot's name.
std::string change_with_snapshot(GameDir& dir, RunKind kind, const Clock& clock,
                                 std::span<const std::string_view> whole,
                                 const std::function<void()>& change);

// Writes a set of game files, each replaced whole, all or none through change_with_snapshot: a
// failure undoes every file of the set before the error goes on, and a crash is rolled back at
// the next start.
void write_file_set(GameDir& dir, const std::vector<FileWrite>& files, RunKind kind,
                    const Clock& clock);

// The files of the directory that `updated` changes: each record file whose bytes differ (or
// that is missing), and GAME.CFG when the settings it gives differ (or it gives none).
std::vector<FileWrite> changed_files(const GameDir& dir, const GameRecords& updated);

}  // namespace kv
