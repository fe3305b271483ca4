#include "datatool/driver.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "datatool/check.h"
#include "datatool/document.h"
#include "datatool/game_files.h"
#include "datatool/host.h"
#include "datatool/html_page.h"
#include "datatool/integrate.h"
#include "datatool/league.h"
#include "datatool/remove.h"
#include "datatool/show.h"
#include "datatool/snapshots.h"
#include "gamedata/game_catalogue.h"
#include "gamedata/journal.h"
#include "gamedata/message_files.h"
#include "gamedata/open_game.h"

namespace kv {

// KV_VERSION is the project's version, given by the build.
const char* const kDataVersion = "Korvane v" KV_VERSION " Data tool (KVDATA)\n";

namespace {

// The help text around the table of commands.
constexpr std::string_view kHelpHead =
    "Usage: KVDATA [--dir DIR] COMMAND\n"
    "\n"
    "Reads and edits the Korvane game in the current directory (with --dir, in DIR).\n"
    "\n"
    "Commands:\n";
constexpr std::string_view kHelpTail =
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  the document, the slot or the snapshot was refused; nothing was written\n"
    "     (league sync: a packet was refused)\n"
    "  2  usage: no command, an unknown command or option, or an argument missing\n"
    "  3  a game file could not be read or written (standard error names it)\n"
    "  4  check: at least one error, tonight's night would stop (1: warnings only)\n"
    "  5  the game is in use by another Korvane program; nothing was written\n"
    "  6  the folder given by --dir does not exist or is not a folder\n";

}  // namespace

namespace {

using Args = std::span<const std::string>;

}  // namespace

int usage(DataSession& s, const std::string& what) {
    s.err << "KVDATA: " << what << " (try KVDATA --help).\n";
    return kDataUsage;
}

namespace {

int refused(DataSession& s, const std::string& what) {
    s.err << "KVDATA: " << what << "\n";
    return kDataRefused;
}

}  // namespace

void say_in_use(DataSession& s) {
    // The folder by its full name, as KVMAINT says it, not ".".
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::canonical(s.dir.root(), ec);
    s.err << "KVDATA: the game in " << (ec ? s.dir.root() : folder).string()
          << " is in use by another Korvane program; nothing was changed.\n";
}

std::optional<OpenGame> lock_game(DataSession& s, GameDirLock::Mode mode,
                                  std::chrono::milliseconds wait) {
    std::optional<OpenGame> game = lock_and_recover_interrupted_run(s.dir, mode, wait);
    if (!game) {
        say_in_use(s);
        return game;
    }
    if (game->failed) throw *game->failed;
    const std::string line = recovery_line(game->recovery);
    if (!line.empty()) s.err << "KVDATA: " << line << "\n";
    return game;
}

namespace {

// The clock that names the snapshots.
const Clock& clock_of(const DataSession& s, const SystemClock& system) {
    return s.clock ? *s.clock : system;
}

}  // namespace

int finish_output(DataSession& s) {
    s.out.flush();
    if (!s.out) {
        s.err << "KVDATA: cannot write standard output.\n";
        return kDataFileError;
    }
    return kDataDone;
}

namespace {

int export_game(DataSession& s) {
    auto lock = lock_game(s, GameDirLock::Mode::kShared);
    if (!lock) return kDataInUse;
    const GameRecords files = load_game_records(s.dir, s.err);
    s.out << to_document(files).dump(2) << "\n";
    return finish_output(s);
}

// The document's text, or what kept it from being read.
std::optional<std::string> read_input(DataSession& s, const std::string& file,
                                      std::string& failure) {
    std::ostringstream text;
    if (file == "-") {
        text << s.in.rdbuf();
        return text.str();
    }
    const std::filesystem::path path = s.dir.root() / file;  // an absolute FILE stays itself
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        failure = std::strerror(EISDIR);
        return std::nullopt;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        failure = std::strerror(errno != 0 ? errno : EIO);
        return std::nullopt;
    }
    text << in.rdbuf();
    return text.str();
}

// The document is read whole and checked before the game is locked: in `KVDATA export | jq ...
// | KVDATA import -` both start at once, and the export holds the game until it has written
// the document. A game that another program holds is waited for a while (a reader such as the
// board's `KVDATA html` may be at work) before the import gives up.
int import_game(DataSession& s, const std::string& file) {
    std::string failure;
    const std::optional<std::string> text = read_input(s, file, failure);
    if (!text) {
        s.err << "KVDATA: cannot read " << file << ": " << failure << "\n";
        return kDataFileError;
    }
    GameRecords files;
    try {
        files = from_document_text(*text);
    } catch (const DocumentError& e) {
        return refused(s, (file == "-" ? std::string("standard input") : file) + ": " + e.what());
    }
    auto lock = lock_game(s, GameDirLock::Mode::kExclusive, s.lock_wait);
    if (!lock) return kDataInUse;
    const std::vector<FileWrite> writes = changed_files(s.dir, files);
    const SystemClock system;
    write_file_set(s.dir, writes, RunKind::kImport, clock_of(s, system));
    if (writes.empty()) {
        s.out << "KVDATA: the game already holds the document; no file was changed.\n";
    } else {
        s.out << "KVDATA: written:";
        for (const FileWrite& w : writes) s.out << ' ' << w.name;
        s.out << "\n";
    }
    return finish_output(s);
}

std::optional<int> slot_number(const std::string& text) {
    if (text.empty() || text.size() > 2 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int slot = std::stoi(text);
    if (!PlayerTable::valid_slot(slot)) return std::nullopt;
    return slot;
}

int remove_empire(DataSession& s, const std::string& text) {
    const std::optional<int> slot = slot_number(text);
    if (!slot)
        return refused(s, "\"" + text + "\" is not a slot: a slot is a number from 1 to 20.");
    auto lock = lock_game(s, GameDirLock::Mode::kExclusive);
    if (!lock) return kDataInUse;
    GameRecords files = load_game_records(s.dir, s.err);
    const PlayerRecord removed = files.players[*slot];
    const bool computer = *slot == 1 && files.players.slot1_is_computer_empire();
    if (removed.is_empty()) {
        return refused(s, "slot " + std::to_string(*slot) +
                              " is empty: it holds no empire to remove; nothing was written.");
    }
    if (const std::optional<std::string> refusal = remove_slot(files, *slot)) {
        return refused(s, *refusal + "; nothing was written.");
    }
    std::vector<FileWrite> writes = changed_files(s.dir, files);
    for (const char* ext : kSlotExtensions) {
        const std::string name = message_file_name(*slot, ext);
        if (s.dir.size(name).value_or(0) > 0) writes.push_back({name, {}, {}});
    }
    for (FileWrite& queue : queue_files_without(s.dir, *slot)) writes.push_back(std::move(queue));
    const SystemClock system;
    write_file_set(s.dir, writes, RunKind::kRemove, clock_of(s, system));
    // The computer empire's name field holds its marker, not a name to show.
    const std::string empire = shown_text(listed_text(removed.empire_name.text()), s.charset);
    s.out << "KVDATA: slot " << *slot << " removed ("
          << (computer ? "the computer empire, " + empire
                       : shown_text(listed_text(removed.name.text()), s.charset) + " of " + empire)
          << ").\n";
    return finish_output(s);
}

int snapshots_command(DataSession& s, bool json) {
    auto lock = lock_game(s, GameDirLock::Mode::kShared);
    if (!lock) return kDataInUse;
    const std::vector<SnapshotInfo> snapshots = list_snapshots(s.dir);
    if (json) {
        s.out << snapshots_json(snapshots).dump(2) << "\n";
    } else {
        s.out << snapshots_table(snapshots);
    }
    return finish_output(s);
}

// "  what: NAME NAME ...", wrapped before column 80 with the names indented under the first.
void list_names(DataSession& s, const std::string& what, const std::vector<std::string>& names) {
    if (names.empty()) return;
    std::string line = what + ":";
    const std::size_t indent = line.size() + 1;
    for (const std::string& name : names) {
        if (line.size() + 1 + name.size() > 79 && line.size() > indent) {
            s.out << line << "\n";
            line = std::string(indent - 1, ' ');
        }
        line += ' ' + name;
    }
    s.out << line << "\n";
}

// `KVDATA restore NAME [--yes]`: without --yes, what it would do, under the shared lock; with
// it, the restore itself, with the game alone.
int restore_command(DataSession& s, const std::string& name, bool yes) {
    auto lock = lock_game(s, yes ? GameDirLock::Mode::kExclusive : GameDirLock::Mode::kShared);
    if (!lock) return kDataInUse;
    const std::optional<SnapshotInfo> snapshot = find_snapshot(s.dir, name);
    if (!snapshot) {
        return refused(s, "no snapshot " + name + " in " + std::string(kBackupFolder) +
                              " (KVDATA snapshots lists them); nothing was changed.");
    }
    if (const std::optional<std::string> fault = snapshot_fault(*snapshot)) {
        return refused(
            s, "snapshot " + name + " cannot be restored: " + *fault + "; nothing was changed.");
    }
    const RestorePlan plan = plan_restore(s.dir, *snapshot);
    std::vector<std::string> replaced;
    for (const GameFile& f : plan.replace) replaced.push_back(f.name);
    const std::string made = made_text(*snapshot);
    if (plan.empty()) {
        s.out << "KVDATA: the game is as snapshot " << name << " (" << made
              << ") holds it; nothing was changed.\n";
        return finish_output(s);
    }
    if (!yes) {
        s.out << "KVDATA: snapshot " << name << " was made " << made << " by " << snapshot->by
              << ".\nRestoring it would\n";
        list_names(s, "  replace", replaced);
        list_names(s, "  remove", plan.remove);
        s.out << "Everything played and changed since " << made << " would be lost.\n"
              << "Nothing was changed; KVDATA restore " << name << " --yes restores it.\n";
        return finish_output(s);
    }
    const SystemClock system;
    const std::string own = restore_snapshot(s.dir, *snapshot, plan, clock_of(s, system));
    s.out << "KVDATA: the game is back as it was " << made << ", as snapshot " << name
          << " holds it.\n";
    list_names(s, "  replaced", replaced);
    list_names(s, "  removed", plan.remove);
    s.out << "The game as it was before is snapshot " << own << ":\n"
          << "KVDATA restore " << own << " --yes takes this back.\n";
    return finish_output(s);
}

int show_game(DataSession& s, bool json) {
    auto lock = lock_game(s, GameDirLock::Mode::kShared);
    if (!lock) return kDataInUse;
    const std::vector<ShowRow> rows = read_show_rows(s.dir, s.err);
    if (json) {
        s.out << show_json(rows).dump(2) << "\n";
    } else {
        s.out << show_table(rows, s.charset);
    }
    return finish_output(s);
}

// `KVDATA check`: under the shared lock, and without the recovery every other command makes
// first: a waiting journal is one of the findings.
int check_command(DataSession& s, bool json) {
    auto lock = GameDirLock::try_acquire(s.dir.root(), GameDirLock::Mode::kShared);
    if (!lock) {
        say_in_use(s);
        return kDataInUse;
    }
    const std::vector<Finding> findings = check_game(s.dir);
    if (json) {
        s.out << check_json(findings).dump(2) << "\n";
    } else {
        s.out << check_text(findings, s.charset);
    }
    if (const int written = finish_output(s); written != kDataDone) return written;
    const bool error = std::any_of(findings.begin(), findings.end(), [](const Finding& f) {
        return f.severity == Finding::Severity::kError;
    });
    if (error) return kDataCheckErrors;
    return findings.empty() ? kDataDone : kDataCheckWarnings;
}

// `KVDATA html`: the options, then the page from the game read under the shared lock.
int write_page(DataSession& s, Args args) {
    HtmlOptions options;
    std::optional<std::string> output;
    bool fragment = false;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        // --fragment takes no value: the next option follows at once.
        while (i < args.size() && args[i] == "--fragment") {
            fragment = true;
            ++i;
        }
        if (i >= args.size()) break;
        const std::string& option = args[i];
        if (option != "--days" && option != "--title" && option != "--output")
            return usage(s, "unknown option for html: " + option);
        if (i + 1 >= args.size()) return usage(s, option + " needs a value");
        const std::string& value = args[i + 1];
        if (option == "--days") {
            const bool digits = !value.empty() && value.size() <= 5 &&
                                std::all_of(value.begin(), value.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
            if (!digits || std::stoi(value) < 1)
                return usage(s, "--days needs a number of nights from 1 to 99999");
            options.days = std::stoi(value);
        } else if (option == "--title") {
            if (value.empty()) return usage(s, "--title needs a text");
            options.title = value;
        } else {
            if (value.empty()) return usage(s, "--output needs a file name");
            output = value;
        }
    }
    PageInput input;
    std::optional<std::filesystem::path> target;
    {
        // The game is held only while its files are read, not while the page is made.
        auto lock = lock_game(s, GameDirLock::Mode::kShared);
        if (!lock) return kDataInUse;
        if (output && !(target = page_output_path(s.dir, *output)))
            return usage(s,
                         "--output " + *output + " names a file of the game; nothing was written");
        input = read_page_input(s.dir, options, s.err);
    }
    const SystemClock system_clock;
    input.made = page_time(s.clock != nullptr ? *s.clock : system_clock);
    const std::string page = fragment ? html_fragment(input) : html_page(input);
    if (!output) {
        s.out << page;
        return finish_output(s);
    }
    // Written beside the old page and renamed over it: a web server never serves half a page,
    // and a failed write leaves the old one.
    s.dir.replace_exact(*target,
                        std::span(reinterpret_cast<const std::uint8_t*>(page.data()), page.size()));
    return kDataDone;
}

// `KVDATA integrate BOARD [--door CODE] [--time HH:MM]`: the set-up for the game in the
// session's folder, by its full path, with KVMAINT (and KVDATA, for a league's sync) by its
// full path where it lies beside the running KVDATA.
int integrate_command(DataSession& s, Args args) {
    if (args.empty() || args[0].starts_with("-"))
        return usage(s, "integrate needs a board: " + board_names());
    const std::optional<Board> board = board_named(args[0]);
    if (!board)
        return usage(s, "unknown board " + args[0] + " (the boards: " + board_names() + ")");
    IntegrateInput in;
    for (std::size_t i = 1; i < args.size(); i += 2) {
        const std::string& option = args[i];
        if (option != "--door" && option != "--time")
            return usage(s, "unknown option for integrate: " + option);
        if (i + 1 >= args.size()) return usage(s, option + " needs a value");
        const std::string& value = args[i + 1];
        if (option == "--time") {
            const std::optional<int> minutes = time_of_day(value);
            if (!minutes) return usage(s, "--time needs a time of day from 00:00 to 23:59");
            in.minutes = *minutes;
        } else {
            const bool code = !value.empty() && value.size() <= 8 &&
                              std::all_of(value.begin(), value.end(), [](char c) {
                                  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                              });
            if (!code) return usage(s, "--door needs a code of 1 to 8 letters, digits or _");
            in.door = value;
            std::transform(in.door.begin(), in.door.end(), in.door.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        }
    }
    std::error_code ec;
    in.game = std::filesystem::canonical(s.dir.root(), ec);
    if (ec) in.game = std::filesystem::absolute(s.dir.root(), ec);
    // The programs beside the running KVDATA (with its extension, ".exe" on Windows), else
    // by their bare names, for the scheduler to find on its PATH.
    const std::string extension = s.program ? s.program->extension().string() : "";
    for (auto [name, path] : {std::pair{"KVMAINT", &in.kvmaint}, std::pair{"KVDATA", &in.kvdata}}) {
        *path = name + extension;
        const std::filesystem::path beside =
            s.program ? s.program->parent_path() / *path : std::filesystem::path();
        if (s.program && std::filesystem::is_regular_file(beside, ec)) *path = beside;
    }
    // In a league: the league's own test, its settings there (a damaged one is said, status 3).
    in.league = read_league_table(s.dir).has_value();
    in.owner = folder_owner(in.game).value_or("bbs");
    in.windows_host = host_is_windows();
    try {
        s.out << setup_text(*board, in);
    } catch (const SetupRefused& e) {
        return refused(s, e.what());
    }
    return finish_output(s);
}

// The command's arguments when there are exactly `n` of them; a usage error otherwise (`what`
// says what is missing).
std::optional<int> wrong_count(DataSession& s, std::string_view name, Args rest, std::size_t n,
                               std::string_view what) {
    if (rest.size() < n) return usage(s, std::string(name) + " needs " + std::string(what));
    if (rest.size() > n)
        return usage(s, "too many arguments for " + std::string(name) + ": " + rest[n]);
    return std::nullopt;
}

// A command whose one option is --json: `run` told whether it was given.
int with_json_option(DataSession& s, std::string_view name, Args rest,
                     int (*run)(DataSession&, bool)) {
    const bool json = !rest.empty() && rest[0] == "--json";
    if (rest.size() > (json ? 1u : 0u))
        return usage(s, "unknown option for " + std::string(name) + ": " + rest[json ? 1 : 0]);
    return run(s, json);
}

// One entry of KVDATA's commands: a command is added as one entry here, and its dispatch and
// its lines of the help text follow. A command with several forms (league) has an entry for
// each, all with the one function, which is given the arguments after the command's name.
struct DataCommand {
    std::string_view name;  // as typed, the command line's first word: "export", "--help"
    // The rest of the form, as the help text names it ("FILE", "host LEAGUE ..."); a line
    // break goes on under the name.
    std::string_view form;
    // What it does, wrapped in the help text; a line break begins a paragraph of its own.
    std::string_view help;
    int (*run)(DataSession& s, std::string_view name, Args rest);
};

int help_command(DataSession& s, std::string_view, Args);
int version_command(DataSession& s, std::string_view, Args);
int league_command(DataSession& s, std::string_view, Args rest) {
    return run_league(s, rest);
}

constexpr std::array<DataCommand, 16> kDataCommands = {{
    {"export", "", "write the whole game to standard output as one JSON document",
     [](DataSession& s, std::string_view name, Args rest) {
         if (auto bad = wrong_count(s, name, rest, 0, "")) return *bad;
         return export_game(s);
     }},
    {"import", "FILE",
     "write the game files back from such a document (FILE - reads standard input); every "
     "value is checked before a file is written, and only the files that change are "
     "replaced, all or none; a game in use is waited for up to 10 seconds",
     [](DataSession& s, std::string_view name, Args rest) {
         if (auto bad = wrong_count(s, name, rest, 1, "a file (- for standard input)")) return *bad;
         return import_game(s, rest[0]);
     }},
    {"html", "[--days N] [--title TEXT] [--output FILE] [--fragment]",
     "write the game's web page (ranking, score chart of the last N nights, bulletin and "
     "news) to standard output, or to FILE, which is replaced whole (3 when it cannot be "
     "written; 2, with nothing written, when FILE is one of the game's files); --fragment: "
     "the page's body alone, its style scoped under the class korvane, for a page of the "
     "board's own web site to include",
     [](DataSession& s, std::string_view, Args rest) { return write_page(s, rest); }},
    {"show", "[--json]", "list the empires of the occupied slots (--json: as JSON rows)",
     [](DataSession& s, std::string_view name, Args rest) {
         return with_json_option(s, name, rest, show_game);
     }},
    {"remove", "SLOT", "take the empire in slot SLOT (1 to 20) out of the game",
     [](DataSession& s, std::string_view name, Args rest) {
         if (auto bad = wrong_count(s, name, rest, 1, "a slot number")) return *bad;
         return remove_empire(s, rest[0]);
     }},
    {"snapshots", "[--json]",
     "list the snapshots in KVBACKUP, oldest first: the game as it was before each night, "
     "save, import, remove and restore",
     [](DataSession& s, std::string_view name, Args rest) {
         return with_json_option(s, name, rest, snapshots_command);
     }},
    {"restore", "NAME [--yes]",
     "put the game back as snapshot NAME holds it; without --yes only say what would be "
     "replaced and removed",
     [](DataSession& s, std::string_view name, Args rest) {
         if (rest.empty() || rest[0].starts_with("--"))
             return usage(s, std::string(name) + " needs a snapshot's name");
         const bool yes = rest.size() > 1 && rest[1] == "--yes";
         if (rest.size() > (yes ? 2u : 1u))
             return usage(s, "unknown option for " + std::string(name) + ": " + rest[yes ? 2 : 1]);
         return restore_command(s, rest[0], yes);
     }},
    {"check", "[--json]",
     "read every file as tonight's night reads it and list what is wrong, each with what the "
     "night will do about it (an error: the night would stop; a warning: it copes); changes "
     "nothing",
     [](DataSession& s, std::string_view name, Args rest) {
         return with_json_option(s, name, rest, check_command);
     }},
    {"integrate", "BOARD [--door CODE] [--time HH:MM]",
     "print the set-up that runs the game's night (and a league's sync after it) from the "
     "board's scheduler, to paste: BOARD is synchronet, enigma, wwiv, cron, systemd or "
     "windows; the night at HH:MM (04:00 when not given); CODE, Synchronet's code of the door "
     "(KORVANE when not given)",
     [](DataSession& s, std::string_view, Args rest) { return integrate_command(s, rest); }},
    {"league", "host LEAGUE --node N --board NAME --inbound DIR",
     "make this game the hub of LEAGUE, node N; packets for it arrive in DIR", league_command},
    {"league", "add NODE --key KEY --outbound DIR",
     "(the hub) take board NODE into the league: the key it shares with the hub, and the "
     "folder its packets go to (its mailer's file box); league remove NODE takes it out",
     league_command},
    {"league",
     "join LEAGUE --node N --board NAME --hub NODE --key KEY\n--inbound DIR --outbound DIR",
     "make this game member N of LEAGUE\n"
     "A key on the command line is seen in the process list: give --key - to read it from "
     "standard input, or --key-file FILE",
     league_command},
    {"league", "sync",
     "take the packets in the inbound folder (1 when one was refused: it is moved to "
     "KVLEAGUE/REFUSED with why beside it), send this board's scores or the hub's table, and "
     "write the league bulletin LEAGUE.ASC and LEAGUE.ANS; run it after the night",
     league_command},
    {"league", "show [--json]", "the league table, ranked by score", league_command},
    {"--help", "", "show this text (-h, -? and /? too)", help_command},
    {"--version", "", "show the version", version_command},
}};

// --help's other spellings, as KVMAINT takes them (a Windows sysop types /?).
constexpr std::array<std::string_view, 3> kOtherHelpNames = {"-h", "-?", "/?"};

// The help text's layout: a command's form from column 3, what it does from column 19 (on
// the form's line when the form leaves room), wrapped before column 80; a form's second line
// from column 15.
constexpr std::size_t kHelpIndent = 18;
constexpr std::size_t kFormIndent = 14;
constexpr std::size_t kHelpWidth = 79;

// One command's lines of the help text.
void append_help_entry(std::string& text, const DataCommand& c) {
    std::string line = "  " + std::string(c.name) + (c.form.empty() ? "" : " ");
    for (const char ch : c.form) {
        if (ch != '\n') {
            line += ch;
            continue;
        }
        text += line + "\n";
        line = std::string(kFormIndent, ' ');
    }
    if (line.size() + 2 > kHelpIndent) {
        text += line + "\n";
        line.clear();
    }
    for (std::size_t at = 0; at <= c.help.size();) {
        const std::size_t paragraph = std::min(c.help.find('\n', at), c.help.size());
        bool words = false;
        line.resize(kHelpIndent, ' ');
        for (std::size_t w = at; w < paragraph;) {
            const std::size_t end = std::min(c.help.find(' ', w), paragraph);
            const std::string_view word = c.help.substr(w, end - w);
            w = end + 1;
            if (words && line.size() + 1 + word.size() > kHelpWidth) {
                text += line + "\n";
                line = std::string(kHelpIndent, ' ');
                words = false;
            }
            if (words) line += ' ';
            line += word;
            words = true;
        }
        text += line + "\n";
        line.clear();
        at = paragraph + 1;
    }
}

std::string help_text() {
    std::string text(kHelpHead);
    for (const DataCommand& c : kDataCommands) append_help_entry(text, c);
    text += kHelpTail;
    return text;
}

int help_command(DataSession& s, std::string_view, Args) {
    s.out << help_text();
    return finish_output(s);
}

int version_command(DataSession& s, std::string_view, Args) {
    s.out << kDataVersion;
    return finish_output(s);
}

int dispatch(DataSession& s, Args args) {
    if (args.empty()) return usage(s, "no command given");
    std::string_view name = args[0];
    if (std::find(kOtherHelpNames.begin(), kOtherHelpNames.end(), name) != kOtherHelpNames.end())
        name = "--help";
    for (const DataCommand& c : kDataCommands) {
        if (c.name == name) return c.run(s, c.name, args.subspan(1));
    }
    return usage(s, "unknown command " + args[0]);
}

}  // namespace

int run_data_tool(DataSession& session, std::span<const std::string> args) {
    try {
        return dispatch(session, args);
    } catch (const RunError& e) {
        session.err << "KVDATA: " << e.what() << "\n";
        return kDataFileError;
    } catch (const std::exception& e) {
        session.err << "KVDATA: " << e.what() << "\n";
        return kDataFileError;
    }
}

}  // namespace kv
