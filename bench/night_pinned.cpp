// night_pinned DIR [--no-journal | --recover]: runs one night on the game in DIR, as KVMAINT
// does but without a terminal and with the clock stopped at 2024-03-10 03:17:00, so that two
// nights on the same game write the same bytes (the lotteries seed the generator from the
// time). With --no-journal the night runs without its rollback journal, to weigh what the
// journal costs; with --recover only the recovery every program makes at its start is made.
// Exit status: the night's (for --recover 0).
#include <cstdio>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/journal.h"
#include "gamedata/random.h"
#include "maintenance/driver.h"

int main(int argc, char** argv) {
    const std::string_view option = argc == 3 ? argv[2] : "";
    if (argc < 2 || argc > 3 || (argc == 3 && option != "--no-journal" && option != "--recover")) {
        std::fprintf(stderr, "usage: night_pinned DIR [--no-journal | --recover]\n");
        return 2;
    }
    kv::GameDir dir(argv[1]);
    if (option == "--recover") {
        const std::string line = kv::recovery_line(kv::recover_interrupted_night(dir));
        if (!line.empty()) std::fprintf(stderr, "night_pinned: %s\n", line.c_str());
        return 0;
    }
    const bool journal = option != "--no-journal";
    kv::Screen screen;
    kv::GameRandom random;
    kv::FixedClock clock({2024, 3, 10}, 3 * 3600 + 17 * 60);
    std::string warning;
    const int status = kv::run_maintenance(dir, screen, random, clock, warning,
                                           kv::NightOptions{.journal = journal});
    if (!warning.empty()) std::fprintf(stderr, "night_pinned: %s\n", warning.c_str());
    return status;
}
