#include "datatool/integrate.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace kv {

namespace {

namespace fs = std::filesystem;

struct BoardName {
    std::string_view name;
    Board board;
};
constexpr std::array<BoardName, 6> kBoards = {{{"synchronet", Board::kSynchronet},
                                               {"enigma", Board::kEnigma},
                                               {"wwiv", Board::kWwiv},
                                               {"cron", Board::kCron},
                                               {"systemd", Board::kSystemd},
                                               {"windows", Board::kWindows}}};

// Where the set-ups that keep a log keep it, as the examples do.
constexpr std::string_view kLogFolder = "/var/log/korvane";
constexpr std::string_view kLog = "/var/log/korvane/KVMAINT.LOG";

std::string text_of(const fs::path& path) {
    return path.string();
}

// "04:00".
std::string clock_text(int minutes) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60 % 24, minutes % 60);
    return text;
}

bool has_control(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
    }
    return false;
}

// Refuses `text` for `format` when it holds one of `bad` or a control character (a line end
// above all), or, with `ends`, begins or ends with a blank, which the format would drop.
void refuse_unless_held(std::string_view format, std::string_view what, const std::string& text,
                        std::string_view bad = {}, bool ends = false) {
    std::string why;
    if (has_control(text)) {
        why = "it holds a line end or another control character";
    } else if (const std::size_t at = text.find_first_of(bad); at != std::string::npos) {
        why = "it holds a \"" + std::string(1, text[at]) + "\"";
    } else if (ends && !text.empty() && (text.front() == ' ' || text.back() == ' ')) {
        why = "it begins or ends with a blank";
    } else {
        return;
    }
    throw SetupRefused(std::string(what) + " " + text + " cannot be written into " +
                       std::string(format) + ": " + why +
                       "; move the game to a folder whose path does not, or set the board up "
                       "by hand");
}

// A word for the POSIX shell: as it is when it holds only characters the shell takes as they
// are, otherwise between single quotes (a quote inside as '\'').
std::string sh_word(const std::string& word) {
    constexpr std::string_view kPlain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@+=:,./-";
    if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos) return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The command's words: the program, `--dir GAME` when the scheduler starts it in no
// particular folder, then its own arguments.
std::vector<std::string> words(const SetupCommand& c, const IntegrateInput& in, bool dir) {
    std::vector<std::string> w = {text_of(c.program)};
    if (dir) {
        w.push_back("--dir");
        w.push_back(text_of(in.game));
    }
    w.insert(w.end(), c.args.begin(), c.args.end());
    return w;
}

// The time of the entry for command `i` of the night's: the night's own, then
// kMinutesBetweenEntries after each before it.
int entry_minutes(const IntegrateInput& in, std::size_t i) {
    return (in.minutes + static_cast<int>(i) * kMinutesBetweenEntries) % (24 * 60);
}

// The comment above the entry of a command after the night, in `note`'s comment style.
std::string later_entry_note(std::string_view note, const SetupCommand& c, std::string_view what) {
    const std::string n(note);
    return n + "The " + c.name + ", " + std::to_string(kMinutesBetweenEntries) +
           " minutes after the night, as " + std::string(what) + " of its own:\n" + n +
           std::string(what) + " starts one program.\n";
}

// cron: one line for /etc/cron.d with the game folder's owner as its user. cron starts the
// line in the user's home with sh; "%" would end the command there, so no word may hold one.
// Each command after the night runs whatever the night's status, each failure its own line.
std::string cron_text(const IntegrateInput& in) {
    const std::string game = text_of(in.game);
    const std::vector<SetupCommand> commands = night_commands(in);
    std::string chain, after;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        std::string line;
        for (const std::string& w : words(commands[i], in, true)) {
            refuse_unless_held("a crontab line", "the path", w, "%");
            line += (line.empty() ? "" : " ") + sh_word(w);
        }
        // The night's line points to its summary line, at the log's end when nothing follows.
        std::string failed = "the " + commands[i].name + " ended with exit status $?; see $L";
        if (i == 0) {
            failed = "the night did not complete, exit status $?; see " +
                     std::string(commands.size() == 1 ? "the summary line at the end of $L"
                                                      : "the night's summary line in $L");
        }
        chain += "LC_ALL=C.UTF-8 " + line + " >>$L 2>&1 || echo \"Korvane: " + failed + "\"; ";
        if (i > 0) {
            after += "# Then, whatever the night's status, the " + commands[i].name +
                     " adds its line to the log; one that\n# ends with another status than 0 "
                     "prints a line too.\n";
        }
    }
    const std::string folder(kLogFolder);
    return "# Korvane's night at " + clock_text(in.minutes) + " for the game in " + game +
           ":\n"
           "# a line for /etc/cron.d/korvane, run as " +
           in.owner +
           ", the game folder's owner.\n"
           "# Create the log folder first, as root:\n"
           "#   mkdir -p " +
           folder + " && chown " + sh_word(in.owner) + " " + folder +
           "\n"
           "# Each night's report goes to the log under a line with its date and time, and ends\n"
           "# with the night's summary line. A night that did not complete prints a line, which\n"
           "# cron mails to MAILTO where a mail transfer agent is installed; without one, the\n"
           "# summary line says the same.\n" +
           after + std::to_string(in.minutes % 60) + " " + std::to_string(in.minutes / 60) +
           " * * * " + in.owner + " L=" + std::string(kLog) + "; if [ -d " + folder +
           " ]; then echo \"== $(date -Iseconds) KVMAINT\" >>$L; " + chain +
           "else echo \"Korvane: the night did not run: the log "
           "folder " +
           folder + " is missing (create it, writable by " + in.owner + ")\"; fi\n";
}

// A word of a systemd unit's command line: between double quotes where it holds a blank, a
// quote or a backslash; "%" (a specifier) and "$" (a variable) doubled.
std::string unit_word(const std::string& word) {
    std::string out;
    bool quote = word.empty();
    for (const char c : word) {
        if (c == ' ' || c == '"' || c == '\'' || c == '\\' || c == ';') quote = true;
        if (c == '"' || c == '\\') out += '\\';
        if (c == '%' || c == '$') out += c;
        out += c;
    }
    return quote ? "\"" + out + "\"" : out;
}

std::string systemd_text(const IntegrateInput& in) {
    const std::string game = text_of(in.game);
    refuse_unless_held("a systemd unit", "the path", game, {}, true);
    std::string dir;
    for (const char c : game) dir += c == '%' ? std::string("%%") : std::string(1, c);
    std::string service =
        "[Unit]\n"
        "Description=Korvane nightly maintenance (KVMAINT)\n"
        "Documentation=man:KVMAINT(1)\n"
        "\n"
        "[Service]\n"
        "Type=oneshot\n"
        "User=" +
        in.owner + "\nWorkingDirectory=" + dir +
        "\n"
        "# Each night's report under a line with its date and time.\n"
        "ExecStartPre=/bin/sh -c 'echo \"== $$(date -Iseconds) KVMAINT\"'\n";
    // What follows the night is ExecStopPost=: it runs once the night has ended, completed
    // or not.
    const std::vector<SetupCommand> commands = night_commands(in);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        std::string line;
        for (const std::string& w : words(commands[i], in, false)) {
            refuse_unless_held("a systemd unit", "the path", w);
            line += (line.empty() ? "" : " ") + unit_word(w);
        }
        if (i > 0) {
            service += "# Then the " + commands[i].name +
                       ", whatever the night's status; one that fails leaves the\n"
                       "# service failed too.\n";
        }
        service += (i == 0 ? "ExecStart=" : "ExecStopPost=") + line + "\n";
    }
    service +=
        "LogsDirectory=korvane\n"
        "StandardInput=null\n"
        "StandardOutput=append:" +
        std::string(kLog) + "\nStandardError=append:" + std::string(kLog) +
        "\n"
        "Environment=LC_ALL=C.UTF-8\n";
    const std::string time = clock_text(in.minutes);
    return "# Korvane's night at " + time + " for the game in " + game +
           ": a service and its timer.\n"
           "# Save each part as the file its first line names, then, as root:\n"
           "#   systemctl daemon-reload && systemctl enable --now korvane-nightly.timer\n"
           "# A night that did not complete leaves the service failed (systemctl --failed).\n"
           "\n"
           "# /etc/systemd/system/korvane-nightly.service\n" +
           service +
           "\n"
           "# /etc/systemd/system/korvane-nightly.timer\n"
           "[Unit]\n"
           "Description=Korvane nightly maintenance at " +
           time +
           "\n"
           "Documentation=man:KVMAINT(1)\n"
           "\n"
           "[Timer]\n"
           "OnCalendar=*-*-* " +
           time +
           ":00\n"
           "Persistent=false\n"
           "Unit=korvane-nightly.service\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

// The internal code of Synchronet's event for command `i` of the night's: the door's for the
// night, then its first seven letters and the command's initial ("KORVANEL"), "_" in place
// of that where it would be the door's own.
std::string event_code(const std::string& door, const SetupCommand& c, std::size_t i) {
    if (i == 0) return door;
    std::string code = door.substr(0, 7);
    code += static_cast<char>(std::toupper(static_cast<unsigned char>(c.name.front())));
    if (code == door) code.back() = '_';
    return code;
}

// Synchronet's install-xtrn.ini: the door's section and the night's event, which Synchronet
// starts in its start-up folder and never while a caller is in the door it names (xtrn); an
// event starts one program, so each command after the night has its own.
std::string synchronet_text(const IntegrateInput& in) {
    const std::string game = text_of(in.game);
    refuse_unless_held("Synchronet's install-xtrn.ini", "the path", game, {}, true);
    const std::vector<SetupCommand> commands = night_commands(in);
    std::string events;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        std::string cmd;
        for (const std::string& w : words(commands[i], in, false)) {
            // Synchronet fills in its %-codes in a command line.
            refuse_unless_held("a Synchronet command line", "the path", w, "%\"");
            cmd +=
                (cmd.empty() ? "" : " ") + (w.find(' ') != std::string::npos ? "\"" + w + "\"" : w);
        }
        events += i == 0
                      ? "\n"
                        "; The night, every day (days: Sunday to Saturday, one bit each), in the "
                        "game folder,\n"
                        "; and never while a caller is in the door (xtrn).\n"
                      : "\n" + later_entry_note("; ", commands[i], "an event");
        events += "[event:" + event_code(in.door, commands[i], i) + "]\ncmd = " + cmd +
                  "\nstartup_dir = " + game +
                  "\ndays = 127\ntime = " + clock_text(entry_minutes(in, i)) +
                  "\nxtrn = " + in.door + "\n";
    }
    return "; Korvane for Synchronet: the door and its night at " + clock_text(in.minutes) +
           ", for the game in " + game +
           ".\n"
           "; Save it as install-xtrn.ini in the game folder and install it with Synchronet's\n"
           "; install-xtrn, or enter the same in SCFG (External Programs, Timed Events).\n"
           "; The door's command line is the playing program's, as its own documentation gives\n"
           "; it: add it as cmd below (this package holds only the sysop's programs).\n"
           "[prog:" +
           in.door +
           "]\n"
           "name = Korvane\n"
           "startup_dir = " +
           game + "\n" + events;
}

// A JSON (and so HJSON) string.
std::string json_string(const std::string& text, std::string_view what) {
    try {
        return nlohmann::json(text).dump();
    } catch (const nlohmann::json::exception&) {
        throw SetupRefused(std::string(what) + " " + text +
                           " cannot be written into config.hjson: it is not UTF-8 text");
    }
}

// ENiGMA½'s events: its scheduler starts a program in no particular folder, one an event.
std::string enigma_text(const IntegrateInput& in) {
    refuse_unless_held("config.hjson", "the path", text_of(in.game));
    const std::vector<SetupCommand> commands = night_commands(in);
    std::string events;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::vector<std::string> w = words(commands[i], in, true);
        std::string args;
        for (std::size_t a = 1; a < w.size(); ++a)
            args += (a == 1 ? "" : ", ") + json_string(w[a], "the path");
        const int minutes = entry_minutes(in, i);
        const int hour = minutes / 60 % 12 == 0 ? 12 : minutes / 60 % 12;
        char schedule[32];
        std::snprintf(schedule, sizeof schedule, "at %d:%02d %s", hour, minutes % 60,
                      minutes < 12 * 60 ? "am" : "pm");
        // The event's key: "korvane" and the command's name in camel case (korvaneNight).
        std::string key = "korvane";
        bool initial = true;
        for (const char c : commands[i].name) {
            if (c == ' ') {
                initial = true;
                continue;
            }
            key += initial ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            initial = false;
        }
        if (i > 0) events += later_entry_note("    // ", commands[i], "an event");
        events += "    " + key + ": {\n      schedule: " + json_string(schedule, "the time") +
                  "\n      action: " + json_string("@execute:" + w[0], "the path") +
                  "\n      args: [" + args + "]\n    }\n";
    }
    return "// Korvane's night at " + clock_text(in.minutes) + " for the game in " +
           text_of(in.game) +
           ",\n"
           "// for config.hjson. ENiGMA's scheduler starts a program in no particular folder, "
           "so\n" +
           (commands.size() == 1
                ? "// the paths are full and KVMAINT is given the game's folder. Merge the event "
                  "into\n"
                  "// an eventScheduler block that is already there.\n"
                : "// the paths are full and each program is given the game's folder. Merge the\n"
                  "// events into an eventScheduler block that is already there.\n") +
           "eventScheduler: {\n"
           "  events: {\n" +
           events +
           "  }\n"
           "}\n";
}

// Task Scheduler: schtasks sets no start-in folder, so KVMAINT is given the game's. The
// command line goes inside /TR's quotes, each of its own quotes as \". A task starts one
// program, so each command after the night has its own.
std::string windows_text(const IntegrateInput& in) {
    const std::vector<SetupCommand> commands = night_commands(in);
    std::string tasks;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        std::string tr;
        for (std::string w : words(commands[i], in, true)) {
            // cmd.exe fills in %NAME% even between quotes and takes &, |, <, > and ^ outside
            // them (which the quotes inside /TR's are, to cmd.exe); a path holds no quote.
            refuse_unless_held("a Windows command line", "the path", w, "%\"&|<>^");
            if (w.ends_with('\\')) w += '.';  // "C:\" would escape its closing quote
            const bool quote = w.empty() || w.find_first_of(" \t&^()") != std::string::npos ||
                               w.find('\\') != std::string::npos;
            tr += (tr.empty() ? "" : " ") + (quote ? "\\\"" + w + "\\\"" : w);
        }
        if (i > 0) tasks += later_entry_note("rem ", commands[i], "a task");
        tasks += "schtasks /Create /TN \"Korvane " + commands[i].name + "\" /TR \"" + tr +
                 "\" /SC DAILY /ST " + clock_text(entry_minutes(in, i)) + "\n";
    }
    return "rem Korvane's night at " + clock_text(in.minutes) + " for the game in " +
           text_of(in.game) + ", as a Task Scheduler task.\n" +
           (commands.size() == 1
                ? "rem Run the line below once in a console run as administrator (add /RU and "
                  "/RP "
                  "to\n"
                  "rem run it while nobody is logged on). schtasks sets no start-in folder, so "
                  "KVMAINT\n"
                  "rem is given the game's. The task's last result is the night's exit status.\n"
                : "rem Run the lines below once in a console run as administrator (add /RU and "
                  "/RP "
                  "to\n"
                  "rem run them while nobody is logged on). schtasks sets no start-in folder, "
                  "so "
                  "each\n"
                  "rem program is given the game's. A task's last result is its program's exit "
                  "status.\n") +
           tasks;
}

// WWIV: the host's scheduler, as its documentation says.
std::string wwiv_text(const IntegrateInput& in) {
    const std::string note = in.windows_host ? "rem " : "# ";
    return note + "WWIV runs no timed events of its own since 5.5: its documentation points to\n" +
           note + "the host's scheduler. Here the night for " +
           (in.windows_host ? "Task Scheduler" : "cron (KVDATA integrate systemd gives a timer)") +
           ".\n" + note +
           "Its begin-day event (BEGINDAY_CMD) is not the place: it may run while callers play.\n" +
           (in.windows_host ? windows_text(in) : cron_text(in));
}

}  // namespace

std::optional<Board> board_named(std::string_view name) {
    for (const BoardName& b : kBoards) {
        if (b.name == name) return b.board;
    }
    return std::nullopt;
}

std::string board_names() {
    std::string names;
    for (const BoardName& b : kBoards) names += (names.empty() ? "" : ", ") + std::string(b.name);
    return names;
}

std::optional<int> time_of_day(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon < 1 || colon > 2 || text.size() != colon + 3)
        return std::nullopt;
    int hour = 0, minute = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == colon) continue;
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        int& part = i < colon ? hour : minute;
        part = part * 10 + (text[i] - '0');
    }
    if (hour > 23 || minute > 59) return std::nullopt;
    return hour * 60 + minute;
}

std::vector<SetupCommand> night_commands(const IntegrateInput& in) {
    // One night a date, however often the scheduler fires.
    std::vector<SetupCommand> commands = {{in.kvmaint, {"--once-a-day"}, "night"}};
    // The league's packets in and out, after the night whatever its status: after a night that
    // did not complete it takes what has come and sends the last night's scores again, which
    // changes nothing in the league's table.
    if (in.league) commands.push_back({in.kvdata, {"league", "sync"}, "league sync"});
    return commands;
}

std::string setup_text(Board board, const IntegrateInput& in) {
    switch (board) {
        case Board::kSynchronet:
            return synchronet_text(in);
        case Board::kEnigma:
            return enigma_text(in);
        case Board::kWwiv:
            return wwiv_text(in);
        case Board::kCron:
            return cron_text(in);
        case Board::kSystemd:
            return systemd_text(in);
        case Board::kWindows:
            return windows_text(in);
    }
    return {};
}

}  // namespace kv
