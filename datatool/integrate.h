// `KVDATA integrate BOARD`: the set-up that runs the game's night from a board's scheduler, as
// text to paste, for the game in one folder: a Synchronet install-xtrn.ini, an ENiGMA½ event,
// a line for cron (also WWIV's way), a systemd service and timer, a Task Scheduler command.
// Every path is written as its format reads it; one a format cannot hold is refused.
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
};

// A path or name that the board's format cannot hold safely (a line end in a crontab, a "%" in
// a Windows command line): what and why, for the sysop.
struct SetupRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One program the set-up starts, with its arguments; each works on the game and is given
// `--dir` first where the scheduler starts it in no particular folder.
struct SetupCommand {
    std::filesystem::path program;
    std::vector<std::string> args;
};

// The commands each set-up runs, in order: the night, and after it what the game needs
// besides. This is the one place to add a command after the night (a league's exchange):
// cron and systemd run each after the one before has completed; the schedulers that start one
// program per event (Synchronet, ENiGMA, Task Scheduler) need a script for a second one, which
// their set-ups do not write yet (they throw std::logic_error on more than one command).
std::vector<SetupCommand> night_commands(const IntegrateInput& in);

// The set-up's text for the board. Throws SetupRefused.
std::string setup_text(Board board, const IntegrateInput& in);

}  // namespace kv
