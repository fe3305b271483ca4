// KVDATA: the sysop's data tool, run in the game directory.
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "datatool/driver.h"

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    const std::vector<std::string> args(argv + 1, argv + argc);
    kv::GameDir dir(".");
    kv::DataSession session{dir, std::cin, std::cout, std::cerr, kv::locale_charset()};
    return kv::run_data_tool(session, args);
}
