// The occupied slots as a table for a terminal, or as JSON rows for scripts.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"
#include "gamedata/game_dir.h"
#include "gamedata/player_record.h"

namespace kv {

struct ShowRow {
    int slot = 0;
    std::string name;         // code page 437, as listed_text gives it
    std::string empire_name;  // code page 437, as listed_text gives it
    i32 score = 0;
    i64 planets = 0;  // ore, food and soldier planets
    i32 population = 0;
    i32 credits = 0;
    i16 turns_left = 0;
    bool computer = false;
};

// One row for each occupied slot among the first `held` slots, in slot order.
std::vector<ShowRow> show_rows(const PlayerTable& players, int held = kSlotCount);

// The rows of the player file: error 53 when it is missing. A file too short for all 20
// records has only its whole records listed (the rest would be rows of zeros), and a line on
// `warnings` says which slots are not.
std::vector<ShowRow> read_show_rows(const GameDir& dir, std::ostream& warnings);

// The rows under a heading, columns as wide as their widest entry, numbers to the right; the
// computer empire is named "(computer)". A line says so when no slot is occupied.
std::string show_table(const std::vector<ShowRow>& rows, Charset charset);

// The rows as an array of objects named like the record's fields ("planets" and "computer"
// added), text in UTF-8. The computer empire's name field holds its marker, not a name: its
// "name" is its empire's name, and "computer" says what it is.
nlohmann::ordered_json show_json(const std::vector<ShowRow>& rows);

// A text field as a listing shows it: without the blanks and NUL bytes at its end.
std::string listed_text(std::string_view field);

// Code page 437 text as the terminal shows it.
std::string shown_text(std::string_view cp437, Charset charset);

}  // namespace kv
