// fixed_clock_run night|save DIR MM-DD-YYYY SECONDS: runs KVMAINT's night or KVCONFIG's session
// (its keys from standard input) in the game directory DIR as the programs do, but with the
// clock stopped at the given date and seconds since midnight. Built for every platform, so
// that a night or a save on one can be compared byte for byte with the same run on another
// (tools/same-bytes.sh). Prints the final screen as plain text; exits with the program's
// status.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "configuration/driver.h"
#include "console/screen.h"
#include "console/std_streams.h"
#include "console/terminal.h"
#include "console/tty_keyboard.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/random.h"
#include "maintenance/driver.h"

int main(int argc, char** argv) {
    kv::Date date;
    if (argc != 5 || std::sscanf(argv[3], "%d-%d-%d", &date.month, &date.day, &date.year) != 3) {
        std::fputs("usage: fixed_clock_run night|save DIR MM-DD-YYYY SECONDS\n", stderr);
        return 2;
    }
    kv::use_binary_standard_streams();
    const std::string_view what = argv[1];
    kv::FixedClock clock(date, std::atoi(argv[4]));
    kv::GameDir dir(argv[2]);
    kv::Screen screen;
    kv::GameRandom random;
    int status = 2;
    if (what == "night") {
        std::string warning;
        status = kv::run_maintenance(dir, screen, random, clock, warning);
        if (status != 0) std::fprintf(stderr, "fixed_clock_run: %s\n", warning.c_str());
    } else if (what == "save") {
        kv::TtyKeyboard keys(0);
        kv::ConfigSession session{dir, screen, keys, random, clock, {}, {},
                                  {},  {},     true, true,   1,     {}};
        status = kv::run_configuration(session);
    } else {
        std::fputs("fixed_clock_run: night or save\n", stderr);
        return 2;
    }
    kv::Terminal terminal(1, kv::Terminal::Mode::kPlain, kv::Charset::kCp437);
    terminal.close(screen);
    return status;
}
