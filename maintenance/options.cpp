#include "maintenance/options.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace kv {

namespace {

// One option of the night: an option is added as one entry here, and the reading, the
// usage line and the help text follow.
struct NightOption {
    std::string_view name;   // as typed, "--dry-run"
    std::string_view value;  // the value it takes, as the help text names it, or empty
    std::string_view help;   // its description in the help text, one sentence
    // What the value must be, for the usage error when it is missing or not taken.
    std::string_view wants;
    // Sets the option from its value (empty for an option without one); false when the value
    // is not one it takes.
    bool (*set)(NightOptions& options, std::string_view value);
};

// A whole number from 0 up, digits only.
bool read_count(std::string_view text, int& count) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    return ec == std::errc() && end == text.data() + text.size();
}

constexpr std::array<NightOption, 4> kNightOptions = {{
    {"--dry-run", "",
     "runs tonight's night on a private copy of the game and shows what it would do; the game "
     "is not touched",
     "",
     [](NightOptions& o, std::string_view) {
         o.dry_run = true;
         return true;
     }},
    {"--keep-nights", "N",
     "keeps the snapshots of the last N nights (7 when not given; 0 keeps none)",
     "a whole number of nights, 0 or more",
     [](NightOptions& o, std::string_view value) { return read_count(value, o.keep_nights); }},
    {"--once-a-day", "",
     "runs no second night on one date: when the score history already holds a night dated "
     "today, says when it ran and exits with 0, touching nothing (a dry run always runs)",
     "",
     [](NightOptions& o, std::string_view) {
         o.once_a_day = true;
         return true;
     }},
    {"--dir", "DIR",
     "works on the game in the folder DIR, as if started there (76 when DIR is not a folder)",
     "a folder",
     [](NightOptions& o, std::string_view value) {
         o.dir = value;
         return !value.empty();
     }},
}};

constexpr std::array<std::string_view, 4> kHelpNames = {"--help", "-h", "-?", "/?"};
constexpr std::string_view kVersionName = "--version";

// Descriptions begin in this column of the help text and wrap before the line's end.
constexpr std::size_t kHelpIndent = 20;
constexpr std::size_t kHelpWidth = 79;

// One option's lines of the help text: its name and value, then its description wrapped.
void append_help_entry(std::string& text, std::string_view names, std::string_view help) {
    std::string line = "  " + std::string(names);
    bool line_has_words = false;
    for (std::size_t at = 0; at < help.size();) {
        const std::size_t end = std::min(help.find(' ', at), help.size());
        const std::string_view word = help.substr(at, end - at);
        at = end + 1;
        if (line_has_words && line.size() + 1 + word.size() > kHelpWidth) {
            text += line + "\n";
            line.clear();
            line_has_words = false;
        }
        line.resize(line_has_words ? line.size() + 1 : std::max(line.size() + 1, kHelpIndent), ' ');
        line += word;
        line_has_words = true;
    }
    text += line + "\n";
}

std::string usage_hint(std::string text) {
    return text + " (KVMAINT --help lists the options)";
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> args) {
    CommandLine line;
    auto fail = [&line](std::string text) {
        line.action = CommandLine::Action::kUsage;
        line.error = usage_hint(std::move(text));
        return line;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (std::find(kHelpNames.begin(), kHelpNames.end(), arg) != kHelpNames.end()) {
            line.action = CommandLine::Action::kHelp;
            return line;
        }
        if (arg == kVersionName) {
            line.action = CommandLine::Action::kVersion;
            return line;
        }
        // "--keep-nights N" or "--keep-nights=N".
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const NightOption* option = nullptr;
        for (const NightOption& o : kNightOptions) {
            if (o.name == name) option = &o;
        }
        if (!option || (option->value.empty() && equals != std::string_view::npos)) {
            return fail("unknown argument \"" + std::string(arg) + "\"");
        }
        std::string_view value;
        if (!option->value.empty()) {
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return fail(std::string(option->name) + " needs " + std::string(option->wants));
            }
        }
        if (!option->set(line.night, value)) {
            return fail(std::string(option->name) + " needs " + std::string(option->wants) +
                        ", not \"" + std::string(value) + "\"");
        }
    }
    return line;
}

std::string help_text() {
    std::string text = "Usage: KVMAINT";
    for (const NightOption& o : kNightOptions) {
        text += " [" + std::string(o.name);
        if (!o.value.empty()) text += " " + std::string(o.value);
        text += "]";
    }
    text +=
        "\n"
        "\n"
        "Runs the night's maintenance of the Korvane game in the current directory: the\n"
        "day's turns and treaty days, the galactic news, the planet pool, covert\n"
        "operations, the bank, the lotteries, the computer empire and the scores. Run it\n"
        "once a day from the board's nightly event, in the game directory, while nobody\n"
        "plays.\n"
        "\n"
        "Options:\n";
    for (const NightOption& o : kNightOptions) {
        const std::string value = o.value.empty() ? "" : " " + std::string(o.value);
        append_help_entry(text, std::string(o.name) + value, o.help);
    }
    append_help_entry(text, "--help, -h", "shows this text and exits (-? and /? too)");
    append_help_entry(text, kVersionName, "shows the version and exits");
    text +=
        "\n"
        "--help and --version touch nothing. Any other argument is a usage error (status\n"
        "2): the night does not run and no file is touched.\n"
        "\n"
        "Exit status (the error number of the warning shown, which also goes to standard\n"
        "error):\n"
        "  0   the night completed (with --once-a-day also: tonight's had already run)\n"
        "  2   an argument it does not take: no file was touched\n"
        "  53  a game file is missing\n"
        "  57  a game file could not be read or written (device error)\n"
        "  61  the disk is full\n"
        "  62  a game file is short\n"
        "  64  a file name in GAME.CFG cannot be a file name (it holds a NUL byte)\n"
        "  70  a game file may not be read or written (permission), or a folder\n"
        "      stands where a game file goes\n"
        "  75  another Korvane program has the game open: no file was touched\n"
        "      (only then: a run that retries on 75 waits for that program)\n"
        "  76  a path to a game file is not a directory (KVBACKUP a file among\n"
        "      them, or DIR of --dir), or the dry run's temporary folder does\n"
        "      not exist\n"
        "\n"
        "A night is all or nothing: one cut short (a power cut, a reboot, a kill) or\n"
        "ended by an error is undone, at the next start or before the program exits, and\n"
        "a line says so.\n"
        "\n"
        "With standard output not a terminal (a log), the report ends with one line:\n"
        "\"Korvane night YYYY-MM-DD HH:MM: done in N s; ...\" or \"...: stopped, exit\n"
        "status N: ...\".\n";
    return text;
}

}  // namespace kv
