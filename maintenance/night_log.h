// The lines KVMAINT writes for the board's log: the summary line that ends the report of a
// night whose output is not a terminal, and the line of a night not run with --once-a-day.
// Each begins "Korvane night YYYY-MM-DD HH:MM: " with the run's start on its clock, so that a
// month of a log reads one such line per scheduled run.
#pragma once

#include <optional>
#include <string>

#include "console/terminal.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "maintenance/driver.h"

namespace kv {

// "Korvane night 2027-01-04 04:30: " and then, for a night that completed,
// "done in 12 s; 5 empires; Emperor The VAvOvov (123456); 3 covert operations; snapshot
// 20270104-043000+0000-night" ("no Emperor", "snapshot none" with --keep-nights 0), or for one
// that stopped "stopped, exit status 53: GAME.DAT not found; the game is as before the night".
// The Emperor's name is written in `charset`, as the report's screen above the line.
std::string summary_line(const NightSummary& summary, Charset charset);

// With --once-a-day: the line saying that tonight's night already ran, when the score history
// holds a night dated today on the clock (at the time its snapshot names, when one was kept);
// nothing when it holds none, or cannot be read (the night then runs, as it would without the
// option). Reads the history's end and the snapshots' names, and changes nothing.
std::optional<std::string> night_already_ran(const GameDir& dir, const Clock& clock);

}  // namespace kv
