// KVDATA, the sysop's data tool: the game as a JSON document and back, the empires as a table,
// and the removal of one empire.
#pragma once

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>

#include "console/terminal.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/open_game.h"

namespace kv {

inline constexpr int kDataDone = 0;
inline constexpr int kDataRefused = 1;  // the document or the slot was refused; nothing written
inline constexpr int kDataUsage =
    2;  // no command, an unknown command or option, an argument missing
inline constexpr int kDataFileError = 3;  // a game file could not be read or written
inline constexpr int kDataInUse = 5;      // another Korvane program has the game; nothing written
inline constexpr int kDataNoGameFolder = 6;  // the folder given by --dir is not there
// `check`: 1 when it found warnings only (kDataRefused's number), 4 when it found an error.
inline constexpr int kDataCheckWarnings = 1;
inline constexpr int kDataCheckErrors = 4;

// What one run of the tool works on: the game directory and the standard streams. `charset` is
// how `show` writes the names for the terminal; `clock` gives the time a page is made and
// names the snapshots (the machine's local time when none is given); `lock_wait` how long `import`
// waits for a game that another program holds (the export at the head of a pipe) before it gives
// up; `program` is the running KVDATA's own file (`integrate` finds KVMAINT beside it), when it
// can be told.
struct DataSession {
    GameDir& dir;
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    Charset charset = Charset::kUtf8;
    const Clock* clock = nullptr;
    std::chrono::milliseconds lock_wait = std::chrono::seconds(10);
    std::optional<std::filesystem::path> program = std::nullopt;
};

// Runs the command line (without the program's name) on the game in the session's directory
// and gives the exit status.
int run_data_tool(DataSession& session, std::span<const std::string> args);

// A usage error said on standard error ("KVDATA: WHAT (try KVDATA --help)."): kDataUsage.
int usage(DataSession& session, const std::string& what);

// Standard output flushed: kDataDone, or kDataFileError (said) when it cannot be written.
int finish_output(DataSession& session);

// Says on standard error that another Korvane program has the game.
void say_in_use(DataSession& session);

// The game opened for a command: locked, and what an interrupted run left rolled back first
// and said; nothing when another program has the game, still after `wait` (said on standard
// error).
std::optional<OpenGame> lock_game(DataSession& session, GameDirLock::Mode mode,
                                  std::chrono::milliseconds wait = {});

// The version line of --version.
extern const char* const kDataVersion;

}  // namespace kv
