// KVMAINT's command line: the words a sysop types, read into what the program does.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "maintenance/options.h"

namespace kv {
namespace {

using Action = CommandLine::Action;

CommandLine parse(std::vector<std::string_view> args) {
    return parse_command_line(args);
}

TEST(KvmaintCommandLine, ReadsTheNightsOptions) {
    struct Case {
        std::vector<std::string_view> args;
        bool dry_run;
        int keep_nights;
        bool once_a_day = false;
    };
    for (const Case& c : {
             Case{{}, false, 7},
             Case{{"--dry-run"}, true, 7},
             Case{{"--keep-nights", "0"}, false, 0},
             Case{{"--keep-nights", "30", "--dry-run"}, true, 30},
             Case{{"--keep-nights=12"}, false, 12},
             Case{{"--keep-nights", "3", "--keep-nights", "0009"}, false, 9},
             Case{{"--once-a-day"}, false, 7, true},
             Case{{"--keep-nights", "2", "--once-a-day"}, false, 2, true},
         }) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, Action::kRunNight) << line.error;
        EXPECT_EQ(line.night.dry_run, c.dry_run);
        EXPECT_EQ(line.night.keep_nights, c.keep_nights);
        EXPECT_EQ(line.night.once_a_day, c.once_a_day);
        EXPECT_TRUE(line.night.journal);
    }
}

TEST(KvmaintCommandLine, HelpAndVersionAreAskedForInTheirOwnWords) {
    for (std::string_view help : {"--help", "-h", "-?", "/?"}) {
        EXPECT_EQ(parse({help}).action, Action::kHelp) << help;
        EXPECT_EQ(parse({"--dry-run", help}).action, Action::kHelp) << help;
    }
    EXPECT_EQ(parse({"--version"}).action, Action::kVersion);
    EXPECT_EQ(parse({"--keep-nights", "2", "--version", "--help"}).action, Action::kVersion);
}

// Each wrong argument is named in the one line; what stands before it is read, what follows
// it is not (an unknown word before --help is still an error).
TEST(KvmaintCommandLine, AnyOtherArgumentIsAUsageErrorThatNamesIt) {
    struct Case {
        std::vector<std::string_view> args;
        std::string error;
    };
    const std::string hint = " (KVMAINT --help lists the options)";
    for (const Case& c : {
             Case{{"help"}, "unknown argument \"help\""},
             Case{{"--Help"}, "unknown argument \"--Help\""},
             Case{{"-H"}, "unknown argument \"-H\""},
             Case{{"/N1"}, "unknown argument \"/N1\""},
             Case{{""}, "unknown argument \"\""},
             Case{{"--dry-run", "-d", "--help"}, "unknown argument \"-d\""},
             Case{{"--dry-run=yes"}, "unknown argument \"--dry-run=yes\""},
             Case{{"--dry"}, "unknown argument \"--dry\""},
             Case{{"--keep-nights"}, "--keep-nights needs a whole number of nights, 0 or more"},
             Case{{"--keep-nights", "-1"},
                  "--keep-nights needs a whole number of nights, 0 or more, not \"-1\""},
             Case{{"--keep-nights", "+3"},
                  "--keep-nights needs a whole number of nights, 0 or more, not \"+3\""},
             Case{{"--keep-nights", "seven"},
                  "--keep-nights needs a whole number of nights, 0 or more, not \"seven\""},
             Case{{"--keep-nights", "2.5"},
                  "--keep-nights needs a whole number of nights, 0 or more, not \"2.5\""},
             Case{{"--keep-nights="},
                  "--keep-nights needs a whole number of nights, 0 or more, not \"\""},
             Case{{"--keep-nights", "99999999999"},
                  "--keep-nights needs a whole number of nights, 0 or more, not \"99999999999\""},
             Case{{"--keep-nights", "--dry-run"},
                  "--keep-nights needs a whole number of nights, 0 or more, not \"--dry-run\""},
         }) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, Action::kUsage) << c.error;
        EXPECT_EQ(line.error, c.error + hint);
    }
}

// The help text names every option the reading takes, each with its description, and stays
// within an 80-column terminal.
TEST(KvmaintCommandLine, HelpTextListsTheOptionsWithinEightyColumns) {
    const std::string help = help_text();
    EXPECT_EQ(
        help.rfind("Usage: KVMAINT [--dry-run] [--keep-nights N] [--once-a-day] [--dir DIR]\n", 0),
        0u)
        << help;
    for (const char* part :
         {"\n  --dry-run         runs tonight's night on a private copy of the game and\n"
          "                    shows what it would do; the game is not touched\n",
          "\n  --keep-nights N   keeps the snapshots of the last N nights (7 when not given;\n"
          "                    0 keeps none)\n",
          "\n  --once-a-day      runs no second night on one date: when the score history\n"
          "                    already holds a night dated today, says when it ran and\n"
          "                    exits with 0, touching nothing (a dry run always runs)\n",
          "\n  --dir DIR         works on the game in the folder DIR, as if started there\n"
          "                    (76 when DIR is not a folder)\n",
          "\n  --help, -h        shows this text and exits (-? and /? too)\n",
          "\n  --version         shows the version and exits\n",
          "\n  2   an argument it does not take: no file was touched\n"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part << "\nin\n" << help;
    }
    std::size_t start = 0;
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    }
    EXPECT_EQ(start, help.size());
}

}  // namespace
}  // namespace kv
