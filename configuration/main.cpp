// KVCONFIG: the sysop's configuration program, run in the game directory.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "configuration/driver.h"
#include "console/std_streams.h"
#include "console/terminal.h"
#include "console/tty_keyboard.h"
#include "gamedata/game_owner.h"
#include "gamedata/open_game.h"

namespace {

// KV_VERSION is the project's version, given by the build. The configuration screen's title
// keeps its own text.
constexpr const char* kVersion = "Korvane v" KV_VERSION " Configuration (KVCONFIG)\n";
// Its options and exit statuses are those of the manual page, KVCONFIG(1); a test holds the two
// together.
constexpr const char* kUsage =
    "Usage: KVCONFIG [--dir DIR]\n"
    "Edits the Korvane game settings in the current directory (GAME.CFG, GAME.DAT),\n"
    "or with --dir in DIR, and, on saving, writes a fresh set of game files.\n"
    "\n"
    "Menus: Up and Down (or 8 and 2, the keypad's arrows with NUMLOCK on) move,\n"
    "Enter chooses, the space bar in the main menu ends without saving.\n"
    "Text entry: Left, Right, Home and End move the cursor, Backspace and Delete\n"
    "remove, Enter takes the text, Escape leaves the setting as it was.\n"
    "Ctrl-C ends at once without saving.\n"
    "Keys can also come from standard input when it is not a terminal; when that\n"
    "input ends before the save question is answered, nothing is saved.\n"
    "\n"
    "Exit status:\n"
    "  0  saved, or left without saving\n"
    "  1  the save could not write every file (the screen names them), or, started\n"
    "     by root, the rights of the game folder's owner could not be taken\n"
    "  2  an argument it does not take (usage)\n"
    "  3  the keys ran out before the save question was answered\n"
    "  4  the terminal is smaller than 80 x 25\n"
    "  5  another Korvane program has the game open: nothing was changed\n"
    "  6  stopped by an internal error\n"
    "  7  the folder given by --dir does not exist or is not a folder\n"
    "  130  ended by Ctrl-C: nothing was saved\n"
    "\n"
    "  --dir DIR   work on the game in the folder DIR, as if started there\n"
    "  -h, --help  show this text and exit (-? and /? too)\n"
    "  --version   show the version and exit\n";

constexpr int kExitUsage = 2;
constexpr int kExitSmallTerminal = 4;
constexpr int kExitInUse = 5;
constexpr int kExitInternal = 6;
constexpr int kExitNoGameFolder = 7;

constexpr int kStdin = 0;
constexpr int kStdout = 1;

int run(const char* folder) {
    const bool terminal_in = kv::is_terminal(kStdin);
    const bool terminal_out = kv::is_terminal(kStdout);
    // The terminal is big enough, or its size cannot be told.
    const kv::TerminalSize size =
        kv::terminal_size(kStdout).value_or(kv::TerminalSize{kv::kScreenCols, kv::kScreenRows});
    if (terminal_in && terminal_out &&
        (size.cols < kv::kScreenCols || size.rows < kv::kScreenRows)) {
        std::fputs(kv::small_terminal_message(size.cols, size.rows).c_str(), stderr);
        return kExitSmallTerminal;
    }
    // The whole run holds the game directory, so that the nightly maintenance cannot start
    // while the sysop is editing (nor a second KVCONFIG).
    // An interrupted night or save is rolled back under the same lock, before anything is read.
    kv::GameDir dir(folder);
    std::optional<kv::OpenGame> game = kv::lock_and_recover_interrupted_run(dir);
    if (!game) {
        const std::string where =
            std::string_view(folder) == "." ? "this directory" : std::string(folder);
        std::fprintf(stderr,
                     "KVCONFIG: the game in %s is in use by another Korvane program "
                     "(KVMAINT or KVCONFIG). Nothing was changed.\n",
                     where.c_str());
        return kExitInUse;
    }
    std::setlocale(LC_CTYPE, "");

    kv::Screen screen;
    kv::GameRandom random;
    kv::SystemClock clock;
    int status = kv::kExitDone;
    int signal = 0;
    {
        kv::TtyKeyboard keys(kStdin);
        // Every change is shown at once: the sysop is waiting for it. Without a terminal (a
        // scripted save) the final screen is printed as plain text at the end.
        kv::Terminal terminal(kStdout,
                              terminal_out ? kv::Terminal::Mode::kLive : kv::Terminal::Mode::kPlain,
                              kv::locale_charset(), std::chrono::milliseconds(0));
        screen.set_sink(&terminal);
        kv::ConfigSession session{
            .dir = dir, .screen = screen, .keys = keys, .random = random, .clock = clock};
        session.opened.emplace(std::move(*game));
        status = kv::run_configuration(session);
        screen.set_sink(nullptr);
        terminal.close(screen);
        keys.restore();
        signal = keys.ended_by_signal();
        if (!session.notice.empty()) std::fprintf(stderr, "KVCONFIG: %s\n", session.notice.c_str());
    }
    if (signal != 0) {
        std::fflush(stdout);
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (!kv::open_closed_standard_streams()) {
        std::fputs(
            "KVCONFIG: a closed standard stream cannot be opened on the null device; "
            "nothing was changed.\n",
            stderr);
        return kExitInternal;
    }
    kv::use_binary_standard_streams();
    // `--dir DIR` (or `--dir=DIR`): the game in DIR, as if started there.
    const char* folder = ".";
    const bool joined = argc == 2 && std::string_view(argv[1]).starts_with("--dir=");
    if (joined || (argc == 3 && std::string_view(argv[1]) == "--dir")) {
        folder = joined ? argv[1] + 6 : argv[2];
        if (const std::string problem = kv::game_folder_problem(folder); !problem.empty()) {
            std::fprintf(stderr, "KVCONFIG: %s; nothing was changed.\n", problem.c_str());
            return kExitNoGameFolder;
        }
    } else if (argc > 1) {
        std::string_view arg = argv[1];
        if (arg == "--help" || arg == "-h" || arg == "-?" || arg == "/?") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::fputs(kVersion, stdout);
            return 0;
        }
        if (arg == "--dir" && argc == 2) {
            std::fputs("KVCONFIG: --dir needs a folder (KVCONFIG --help lists the options)\n",
                       stderr);
            return kExitUsage;
        }
        std::fprintf(stderr,
                     "KVCONFIG: unknown argument \"%s\" (KVCONFIG --help lists the options)\n",
                     argv[1]);
        return kExitUsage;
    }
    // Started by root in a game folder of another user's: the whole run is that user's.
    if (!kv::run_as_game_owner(folder, "KVCONFIG")) return kv::kExitSaveFailed;
    try {
        return run(folder);
    } catch (const std::exception& e) {
        // Reached only through a fault of the program itself; by now the keyboard and the
        // terminal have been handed back on the way out.
        std::fprintf(stderr, "KVCONFIG: stopped by an internal error: %s\n", e.what());
        return kExitInternal;
    }
}
