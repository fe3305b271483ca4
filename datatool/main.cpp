// KVDATA: the sysop's data tool, run in the game directory.
#include <clocale>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "datatool/driver.h"

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    // A pipe that closes early (KVDATA export | head) ends in a write error, reported.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    kv::GameDir dir(".");
    kv::DataSession session{dir, std::cin, std::cout, std::cerr, kv::locale_charset()};
    return kv::run_data_tool(session, args);
}
