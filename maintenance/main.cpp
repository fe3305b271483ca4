// KVMAINT: the nightly maintenance run, started by the board's nightly event in the game
// directory.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "console/std_streams.h"
#include "console/terminal.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/game_owner.h"
#include "gamedata/numbers.h"
#include "gamedata/open_game.h"
#include "gamedata/random.h"
#include "maintenance/driver.h"
#include "maintenance/dry_run.h"
#include "maintenance/night_log.h"
#include "maintenance/options.h"

namespace {

// KV_VERSION is the project's version, given by the build.
constexpr std::string_view kVersion = "Korvane v" KV_VERSION " Maintenance (KVMAINT)\n";

// An argument KVMAINT does not take.
constexpr int kUsageStatus = 2;
constexpr int kStdout = 1;
constexpr int kStderr = 2;

// Another KVMAINT or KVCONFIG holds the game: said on standard error and, when that is not
// where standard output goes as well, on standard output for the board's event log.
void refuse_game_in_use(const kv::GameDir& dir) {
    std::string text = "KVMAINT: " + kv::in_use_line(dir) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    if (!kv::same_output(kStdout, kStderr)) std::fwrite(text.data(), 1, text.size(), stdout);
}

// A log's report ends with the run's summary line, after the warnings when they share the log;
// a terminal gets none.
void log_summary(const kv::NightSummary& summary) {
    if (kv::is_terminal(kStdout)) return;
    std::fflush(stderr);
    const std::string line = kv::summary_line(summary, kv::locale_charset()) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// A run that stops before its night begins: the log's summary line says so all the same, so
// that every scheduled run leaves one.
int stop_before_night(const kv::Clock& clock, int status, std::string why) {
    log_summary({.date = clock.today(),
                 .seconds = clock.seconds_since_midnight(),
                 .status = status,
                 .why = std::move(why)});
    return status;
}

// The warning's lines as standard error gets them, each with the program's name.
std::string warning_lines(const std::string& warning) {
    std::string lines;
    for (std::size_t at = 0; at < warning.size();) {
        const std::size_t end = std::min(warning.find('\n', at), warning.size());
        lines += "KVMAINT: " + warning.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return lines;
}

void print_warning(const std::string& warning) {
    const std::string lines = warning_lines(warning);
    std::fwrite(lines.data(), 1, lines.size(), stderr);
}

// The temporary folder that the environment names when it is no folder (so that the dry run
// can say which): the first of the variables the system's temporary folder is taken from.
std::filesystem::path named_temp_folder() {
    for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        if (const char* value = std::getenv(variable); value && *value) return value;
    }
    return "(the system's temporary folder)";
}

// `--dry-run`: the night on a private copy in the system's temporary folder, its report on
// standard output as plain text; the lock is taken only while the game is copied.
int dry_run_main(const std::filesystem::path& folder, const kv::NightOptions& options) {
    std::setlocale(LC_CTYPE, "");
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) temp = named_temp_folder();
    kv::GameRandom random;
    kv::SystemClock clock;
    kv::GameDir dir(folder);
    std::string warning;
    const int status = kv::run_dry_run({.game = dir,
                                        .random = random,
                                        .clock = clock,
                                        .temp_parent = temp,
                                        .out = std::cout,
                                        .night = options,
                                        .charset = kv::locale_charset()},
                                       warning);
    std::cout.flush();
    print_warning(warning);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (!kv::open_closed_standard_streams()) {
        std::fputs(
            "KVMAINT: a closed standard stream cannot be opened on the null device; "
            "nothing was changed.\n",
            stderr);
        return kv::err::kDeviceIo;
    }
    kv::use_binary_standard_streams();
    // Read before anything else: a wrong argument, the help or the version runs no night,
    // takes no lock and touches no file.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const kv::CommandLine command = kv::parse_command_line(args);
    switch (command.action) {
        case kv::CommandLine::Action::kHelp:
            std::fputs(kv::help_text().c_str(), stdout);
            return 0;
        case kv::CommandLine::Action::kVersion:
            std::fwrite(kVersion.data(), 1, kVersion.size(), stdout);
            return 0;
        case kv::CommandLine::Action::kUsage:
            std::fprintf(stderr, "KVMAINT: %s\n", command.error.c_str());
            return kUsageStatus;
        case kv::CommandLine::Action::kRunNight:
            break;
    }
    // The start of the run, for the summary line of a run that stops before its night.
    const kv::SystemClock clock;
    // --dir DIR: the game in DIR, as if started there; a folder that is not there runs no
    // night (76, the error number of a path not found) and touches nothing.
    const std::filesystem::path folder = command.night.dir.empty() ? "." : command.night.dir;
    if (const std::string problem = kv::game_folder_problem(folder); !problem.empty()) {
        const std::string line = "KVMAINT: " + problem + "; no night was run.\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        if (!kv::same_output(kStdout, kStderr)) std::fwrite(line.data(), 1, line.size(), stdout);
        return stop_before_night(clock, kv::err::kPathNotFound, problem);
    }
    // Started by root in a game folder of another user's: the whole run is that user's.
    if (!kv::run_as_game_owner(folder, "KVMAINT")) {
        return stop_before_night(clock, kv::err::kPermissionDenied,
                                 "the rights of the game's owner could not be taken");
    }
    if (command.night.dry_run) return dry_run_main(folder, command.night);

    // Held for the whole run, so that a second maintenance run or the configuration program
    // cannot write the game's files at the same time. Nothing is touched before it is held.
    // An interrupted run is rolled back under the same lock, before the night reads anything.
    kv::GameDir dir(folder);
    std::optional<kv::OpenGame> game = kv::lock_and_recover_interrupted_run(dir);
    if (!game) {
        refuse_game_in_use(dir);
        return stop_before_night(clock, kv::err::kGameInUse,
                                 "the game is in use by another Korvane program");
    }

    std::setlocale(LC_CTYPE, "");
    // A terminal or log that goes away must not end the night half done.
    kv::ignore_lost_output();

    if (command.night.once_a_day && !game->failed) {
        if (const std::optional<std::string> ran = kv::night_already_ran(dir, clock)) {
            // What the opening rolled back, if anything, is said all the same.
            print_warning(kv::recovery_line(game->recovery));
            std::fputs((*ran + "\n").c_str(), stdout);
            return 0;
        }
    }

    kv::Terminal terminal(kStdout, kv::Terminal::mode_for(kStdout), kv::locale_charset());
    if (terminal.mode() == kv::Terminal::Mode::kLive) kv::restore_terminal_on_signals();

    kv::Screen screen;
    screen.set_sink(&terminal);
    kv::GameRandom random;

    std::string warning;
    kv::NightSummary summary;
    int status =
        kv::run_maintenance(*game, screen, random, clock, warning, command.night, &summary);
    // The warning with what failed (the file it names), and the lines about an interrupted or
    // undone night: on a live terminal under the screen, once it has ended; on standard error
    // for boards that log only that, unless it is the very terminal where they already stand.
    const std::string lines = warning_lines(warning);
    const bool live = terminal.mode() == kv::Terminal::Mode::kLive;
    terminal.close(screen, live ? lines : std::string());
    if (!(live && kv::same_output(kStdout, kStderr))) {
        std::fwrite(lines.data(), 1, lines.size(), stderr);
    }
    log_summary(summary);
    return status;
}
