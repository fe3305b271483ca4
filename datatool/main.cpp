// KVDATA: the sysop's data tool, run in the game directory.
#include <clocale>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "console/std_streams.h"
#include "datatool/driver.h"
#include "gamedata/game_owner.h"

int main(int argc, char** argv) {
    if (!kv::open_closed_standard_streams()) {
        std::fputs(
            "KVDATA: a closed standard stream cannot be opened on the null device; nothing was "
            "changed.\n",
            stderr);
        return kv::kDataFileError;
    }
    kv::use_binary_standard_streams();
    std::setlocale(LC_CTYPE, "");
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Started by root in a game folder of another user's: the whole run is that user's.
    if (!kv::run_as_game_owner(".", "KVDATA")) return kv::kDataFileError;
    kv::GameDir dir(".");
    const kv::SystemClock clock;
    kv::DataSession session{dir, std::cin, std::cout, std::cerr, kv::locale_charset(), &clock};
    return kv::run_data_tool(session, args);
}
