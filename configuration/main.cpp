// KVCONFIG: the sysop's configuration program, run in the game directory.
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "configuration/driver.h"
#include "configuration/stand_in_terminal.h"
#include "console/tty_keyboard.h"

namespace {

constexpr const char* kVersion = "KVCONFIG (Korvane Configuration) v0.09\n";
constexpr const char* kUsage =
    "Usage: KVCONFIG\n"
    "Edits the Korvane game settings in the current directory (GAME.CFG, GAME.DAT)\n"
    "and, on saving, writes a fresh set of game files.\n"
    "\n"
    "Menus: 8 and 2 (or the keypad arrows with NUMLOCK on) move, Enter chooses,\n"
    "the space bar in the main menu ends without saving.\n"
    "Keys can also come from standard input when it is not a terminal; when that\n"
    "input ends before the save question is answered, nothing is saved.\n";

constexpr int kExitUsage = 2;
constexpr int kExitSmallTerminal = 4;

bool locale_is_utf8() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// The terminal is big enough, or its size cannot be told.
bool terminal_fits(int fd, winsize& size) {
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return true;
    return size.ws_col >= kv::kScreenCols && size.ws_row >= kv::kScreenRows;
}

int run() {
    const bool terminal_in = ::isatty(STDIN_FILENO) != 0;
    const bool terminal_out = ::isatty(STDOUT_FILENO) != 0;
    winsize size{};
    if (terminal_in && terminal_out && !terminal_fits(STDOUT_FILENO, size)) {
        std::fprintf(stderr,
                     "KVCONFIG needs a terminal of at least %d columns and %d rows; this one has "
                     "%d columns and %d rows.\nEnlarge the window and start KVCONFIG again. "
                     "Nothing was changed.\n",
                     kv::kScreenCols, kv::kScreenRows, size.ws_col, size.ws_row);
        return kExitSmallTerminal;
    }
    const bool utf8 = locale_is_utf8();

    kv::GameDir dir(".");
    kv::Screen screen;
    kv::GameRandom random;
    kv::SystemClock clock;
    int status = kv::kExitDone;
    int signal = 0;
    {
        kv::TtyKeyboard keys(STDIN_FILENO);
        {
            std::optional<kv::StandInTerminal> terminal;
            if (terminal_out) {
                terminal.emplace(STDOUT_FILENO, utf8);
                screen.set_sink(&*terminal);
            }
            kv::ConfigSession session{dir, screen, keys, random, clock, {}, {},
                                      {},  {},     true, true,   1,     {}};
            status = kv::run_configuration(session);
            screen.set_sink(nullptr);
        }
        keys.restore();
        signal = keys.ended_by_signal();
    }
    if (!terminal_out) {
        // A scripted run: the final screen as plain text.
        std::string text = screen.plain_text();
        if (utf8) text = kv::cp437_to_utf8(text);
        std::fputs(text.c_str(), stdout);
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
    if (argc > 1) {
        std::string_view arg = argv[1];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::fputs(kVersion, stdout);
            return 0;
        }
        std::fprintf(stderr, "KVCONFIG takes no arguments (try --help).\n");
        return kExitUsage;
    }
    return run();
}
