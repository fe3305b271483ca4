// KVMAINT: the nightly maintenance run, started by the board's nightly event in the game
// directory.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "console/std_streams.h"
#include "console/terminal.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/numbers.h"
#include "gamedata/open_game.h"
#include "gamedata/random.h"
#include "maintenance/driver.h"

namespace {

// KV_VERSION is the project's version, given by the build.
constexpr std::string_view kVersion = "Korvane v" KV_VERSION " Maintenance (KVMAINT)\n";

// Its options and exit statuses are those of the manual page, KVMAINT(1); a test holds the two
// together.
constexpr std::string_view kHelp =
    "Usage: KVMAINT\n"
    "\n"
    "Runs the night's maintenance of the Korvane game in the current directory: the day's\n"
    "turns and treaty days, the galactic news, the planet pool, covert operations, the bank,\n"
    "the lotteries, the computer empire and the scores. Run it once a day from the board's\n"
    "nightly event, in the game directory, while nobody plays.\n"
    "\n"
    "Exit status (the error number of the warning shown, which also goes to standard error):\n"
    "  0   the night completed\n"
    "  53  a game file is missing\n"
    "  57  a game file could not be read or written (device error)\n"
    "  61  the disk is full\n"
    "  62  a game file is short\n"
    "  64  a file name in GAME.CFG cannot be a file name (it holds a NUL byte)\n"
    "  70  a game file may not be written (permission)\n"
    "  75  another Korvane program has the game open: no file was touched\n"
    "      (also a game file that is a directory or busy)\n"
    "  76  a path to a game file is not a directory\n"
    "\n"
    "A night is all or nothing: one cut short (a power cut, a reboot, a kill) or ended by an\n"
    "error is undone, at the next start or before the program exits, and a line says so.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

constexpr int kStdout = 1;
constexpr int kStderr = 2;

// Another KVMAINT or KVCONFIG holds the game: said on standard error and, when that is not
// where standard output goes as well, on standard output for the board's event log.
int refuse_game_in_use() {
    std::error_code ec;
    std::filesystem::path here = std::filesystem::current_path(ec);
    std::string text = "KVMAINT: The game in " + (ec ? std::string(".") : here.string()) +
                       " is in use by another Korvane program; nothing was changed.\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    if (!kv::same_output(kStdout, kStderr)) std::fwrite(text.data(), 1, text.size(), stdout);
    return kv::err::kPathFileAccess;
}

}  // namespace

int main(int argc, char** argv) {
    if (!kv::open_closed_standard_streams()) {
        std::fputs(
            "KVMAINT: a closed standard stream cannot be opened on the null device; "
            "nothing was changed.\n",
            stderr);
        return kv::err::kDeviceIo;
    }
    kv::use_binary_standard_streams();
    // The board may pass arguments of its own; only these two are ours.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "--version") {
            std::string_view text = arg == "--help" ? kHelp : kVersion;
            std::fwrite(text.data(), 1, text.size(), stdout);
            return 0;
        }
    }

    // Held for the whole run, so that a second maintenance run or the configuration program
    // cannot write the game's files at the same time. Nothing is touched before it is held.
    // An interrupted run is rolled back under the same lock, before the night reads anything.
    kv::GameDir dir(".");
    std::optional<kv::OpenGame> game = kv::lock_and_recover_interrupted_run(dir);
    if (!game) return refuse_game_in_use();

    std::setlocale(LC_CTYPE, "");
    // A terminal or log that goes away must not end the night half done.
    kv::ignore_lost_output();

    kv::Terminal terminal(kStdout, kv::Terminal::mode_for(kStdout), kv::locale_charset());
    if (terminal.mode() == kv::Terminal::Mode::kLive) kv::restore_terminal_on_signals();

    kv::Screen screen;
    screen.set_sink(&terminal);
    kv::GameRandom random;
    kv::SystemClock clock;

    std::string warning;
    int status = kv::run_maintenance(*game, screen, random, clock, warning);
    terminal.close(screen);
    // The warning, and the lines about an interrupted or undone night, also go to standard
    // error for boards that log only that, unless standard error is the very terminal the
    // screen is on, where they already stand.
    const bool warning_on_screen =
        terminal.mode() == kv::Terminal::Mode::kLive && kv::same_output(kStdout, kStderr);
    if (!warning_on_screen) {
        for (std::size_t at = 0; at < warning.size();) {
            std::size_t end = std::min(warning.find('\n', at), warning.size());
            std::fprintf(stderr, "KVMAINT: %.*s\n", static_cast<int>(end - at),
                         warning.data() + at);
            at = end + 1;
        }
    }
    return status;
}
