// KVDATA: the sysop's data tool, run in the game directory (or given it by --dir).
#include <clocale>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "console/std_streams.h"
#include "datatool/driver.h"
#include "datatool/host.h"
#include "gamedata/game_owner.h"
#include "gamedata/open_game.h"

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
    std::vector<std::string> args(argv + 1, argv + argc);
    // `--dir DIR` (or `--dir=DIR`) before the command: the game in DIR, as if started there.
    std::string folder = ".";
    if (!args.empty() && (args[0] == "--dir" || args[0].starts_with("--dir="))) {
        const bool joined = args[0] != "--dir";
        if (!joined && args.size() < 2) {
            std::fputs("KVDATA: --dir needs a folder (try KVDATA --help).\n", stderr);
            return kv::kDataUsage;
        }
        folder = joined ? args[0].substr(6) : args[1];
        args.erase(args.begin(), args.begin() + (joined ? 1 : 2));
        if (const std::string problem = kv::game_folder_problem(folder); !problem.empty()) {
            std::fprintf(stderr, "KVDATA: %s; nothing was done.\n", problem.c_str());
            return kv::kDataNoGameFolder;
        }
    }
    // Started by root in a game folder of another user's: the whole run is that user's.
    if (!kv::run_as_game_owner(folder, "KVDATA")) return kv::kDataFileError;
    kv::GameDir dir(folder);
    const kv::SystemClock clock;
    kv::DataSession session{dir, std::cin, std::cout, std::cerr, kv::locale_charset(), &clock};
    session.program = kv::running_program(argc > 0 ? argv[0] : nullptr);
    return kv::run_data_tool(session, args);
}
