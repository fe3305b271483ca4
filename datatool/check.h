// `KVDATA check`: every file of the game read as tonight's night reads it, with the night's own
// readers, and what the night will do about each thing found wrong. Nothing is written.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "gamedata/game_dir.h"

namespace kv {

struct Finding {
    enum class Severity { kWarning, kError };
    std::string file;   // as the game names it (the score bulletin as GAME.CFG spells it)
    std::string where;  // slot, record, byte offset, item or field; empty for the whole file
    Severity severity = Severity::kWarning;
    std::string message;  // what is wrong, then what the night does about it
};

// Every finding, in the order the night meets the files: an error where tonight's night would
// stop, a warning where it copes. Changes nothing: a waiting journal is a finding, not rolled
// back.
std::vector<Finding> check_game(const GameDir& dir);

// One line a finding ("FILE: WHERE: error: MESSAGE"), then a line of totals.
std::string check_text(const std::vector<Finding>& findings, Charset charset);

// An array of objects with `file`, `where`, `severity` ("error" or "warning") and `message`,
// text in UTF-8.
nlohmann::ordered_json check_json(const std::vector<Finding>& findings);

}  // namespace kv
