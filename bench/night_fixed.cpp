// night_fixed DIR: runs one night on the game in DIR without a terminal, with the clock
// stopped at 2 a.m. on the stress game's day (9 March 2024) and the programs' generator from
// its fixed start: two runs on copies of one game write the same bytes, so a night before and
// after a change of the program can be compared file by file.
#include <cstdio>
#include <string>

#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/random.h"
#include "maintenance/driver.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: night_fixed DIR\n");
        return 2;
    }
    kv::GameDir dir(argv[1]);
    kv::Screen screen;
    kv::GameRandom random;
    kv::FixedClock clock({2024, 3, 9}, 2 * 3600);
    std::string warning;
    int status = kv::run_maintenance(dir, screen, random, clock, warning);
    if (status != 0) std::fprintf(stderr, "night_fixed: %s\n", warning.c_str());
    return status;
}
