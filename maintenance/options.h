// KVMAINT's command line: what it asks for (a night, the help text, the version) and the
// night's options, checked before the program takes its lock or touches a file.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "maintenance/driver.h"

namespace kv {

struct CommandLine {
    enum class Action {
        kRunNight,  // run the night with `night`
        kHelp,      // show the help text (help_text()); nothing is touched
        kVersion,   // show the version; nothing is touched
        kUsage,     // a wrong argument: `error` says which; nothing is touched
    };
    Action action = Action::kRunNight;
    NightOptions night;
    std::string error;  // for kUsage: one line, without the program's name or a line end
};

// Reads the arguments (without the program's name) in order: the first help or version
// option found ends the reading, as does the first argument that is not an option of the
// table in options.cpp or lacks its value. Any other argument, however close to an option
// ("help", "--Help", "-d"), is a usage error.
CommandLine parse_command_line(std::span<const std::string_view> args);

// The whole --help text, the options' lines made from the same table the reading uses.
std::string help_text();

}  // namespace kv
