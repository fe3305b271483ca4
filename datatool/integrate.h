// `KVDATA integrate BOARD`: the set-up that runs the game's night from a board's scheduler, as
// text to paste, for the game in one folder: a Synchronet install-xtrn.ini, an ENiGMA½ event,
// a line for cron (also WWIV's way), a systemd service and timer, a Task Scheduler command;
// for a game in a league, its sync after the night. Every path is written as its format reads
// it; one a format cannot hold is refused.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

enum class Board { kSynchronet, kEnigma, kWwiv, kCron, kSystemd, kWindows };

// The board for its name on the command line ("synchronet", ...), or nothing.
std::optional<Board> board_named(std::string_view name);

// The names `board_named` takes, for the usage line: "synchronet, enigma, ...".
std::string board_names();

// "HH:MM" (or "H:MM"), 00:00 to 23:59, as minutes since midnight; nothing otherwise.
std::optional<int> time_of_day(std::string_view text);

struct IntegrateInput {
    std::filesystem::path game;     // the game's folder, absolute
    std::filesystem::path kvmaint;  // the programs by full path, or by bare name
    std::filesystem::path kvdata;
    std::string door = "KORVANE";  // Synchronet's internal code of the door
    int minutes = 4 * 60;          // the night's time of day
    std::string owner;             // the game folder's owner (systemd's User=)
    bool windows_host = false;     // WWIV's set-up: Task Scheduler, not cron
    bool league = false;           // the game is in a league: its sync follows the night
};

// A path or name that the board's format cannot hold safely (a line end in a crontab, a "%" in
// a Windows command line): what and why, for the sysop.
struct SetupRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One program the set-up starts, with its arguments; each works on the game and is given
// `--dir` first where the scheduler starts it in no particular folder. Its name ("night",
// "league sync") names its entry and the line that says it failed.
struct SetupCommand {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::string name;
};

// The schedulers that start one program per entry start each command after the night this
// many minutes after the one before.
inline constexpr int kMinutesBetweenEntries = 5;

// The commands each set-up runs, in order: the night, and after it what the game needs
// besides (a league's sync). This is the one place to add a command after the night. Each
// runs once the night has ended, whatever the night's status: a night that did not complete
// (or ran no second time on a date, --once-a-day) leaves the game as before, and what runs
// after it works on that. cron and systemd run them one after the other; the schedulers that
// start one program per entry (Synchronet, ENiGMA, Task Scheduler) get an entry for each,
// kMinutesBetweenEntries apart.
std::vector<SetupCommand> night_commands(const IntegrateInput& in);

// The set-up's text for the board. Throws SetupRefused.
std::string setup_text(Board board, const IntegrateInput& in);

}  // namespace kv
