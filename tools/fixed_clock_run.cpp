// fixed_clock_run night|save DIR [MM-DD-YYYY SECONDS] [--no-journal | --recover]: runs
// KVMAINT's night or KVCONFIG's session (its keys from standard input) in the game directory
// DIR as the programs do, but with the clock stopped at the given date and seconds since
// midnight (03-10-2024 and 11820, that is 03:17:00, when not given), so that the same run on
// the same game writes the same bytes (the lotteries seed the generator from the time).
// Built for every platform, so that a night or a save on one can be compared byte for byte
// with the same run on another (tools/same-bytes.sh), and used by the bench to run a night
// again (bench/crash.sh). With --no-journal the night runs without its rollback journal, to
// weigh what the journal costs; with --recover only the recovery every program makes at its
// start is made. Prints the final screen as plain text (nothing for --recover) and any
// warning on standard error; exits with the program's status (for --recover 0).
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "configuration/driver.h"
#include "console/screen.h"
#include "console/std_streams.h"
#include "console/terminal.h"
#include "console/tty_keyboard.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/journal.h"
#include "gamedata/open_game.h"
#include "gamedata/random.h"
#include "maintenance/driver.h"

namespace {

int usage() {
    std::fputs(
        "usage: fixed_clock_run night|save DIR [MM-DD-YYYY SECONDS] "
        "[--no-journal | --recover]\n",
        stderr);
    return 2;
}

void warn(const std::string& warning) {
    if (!warning.empty()) std::fprintf(stderr, "fixed_clock_run: %s\n", warning.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string_view what = argv[1];
    const std::string_view option = argc % 2 == 0 ? argv[argc - 1] : "";
    const int plain_args = argc % 2 == 0 ? argc - 1 : argc;
    kv::Date date{2024, 3, 10};
    int seconds = 3 * 3600 + 17 * 60;
    if (plain_args == 5) {
        if (std::sscanf(argv[3], "%d-%d-%d", &date.month, &date.day, &date.year) != 3) {
            return usage();
        }
        seconds = std::atoi(argv[4]);
    }
    const bool known_option =
        option.empty() || option == "--recover" || (option == "--no-journal" && what == "night");
    if ((plain_args != 3 && plain_args != 5) || (what != "night" && what != "save") ||
        !known_option) {
        return usage();
    }
    kv::use_binary_standard_streams();
    kv::GameDir dir(argv[2]);
    if (option == "--recover") {
        std::optional<kv::OpenGame> game = kv::lock_and_recover_interrupted_run(dir);
        if (!game) return 75;
        if (game->failed) throw *game->failed;
        warn(kv::recovery_line(game->recovery));
        return 0;
    }
    kv::FixedClock clock(date, seconds);
    kv::Screen screen;
    kv::GameRandom random;
    int status = 2;
    if (what == "night") {
        std::string warning;
        status = kv::run_maintenance(dir, screen, random, clock, warning,
                                     kv::NightOptions{.journal = option != "--no-journal"});
        warn(warning);
    } else {
        kv::TtyKeyboard keys(0);
        kv::ConfigSession session{dir, screen, keys, random, clock, {}, {},
                                  {},  {},     true, true,   1,     {}};
        status = kv::run_configuration(session);
        warn(session.notice);
    }
    kv::Terminal terminal(1, kv::Terminal::Mode::kPlain, kv::Charset::kCp437);
    terminal.close(screen);
    return status;
}
