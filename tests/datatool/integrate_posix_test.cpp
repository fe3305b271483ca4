// `KVDATA integrate BOARD`: each board's set-up for a game whose path holds a blank, written
// as its format reads it; a path a format cannot hold refused; a wrong board, time or code a
// usage error. The games' paths are POSIX paths (on Windows they would gain a drive), and the
// host's own facts are checked here too.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "datatool/host.h"
#include "support/program.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::run_integrate;

// A game folder that is not there: its path is its own (no link to resolve), and its owner
// cannot be told, so the set-ups name the examples' user, bbs.
const fs::path kGame = "/srv/bbs/my game";

// A folder with a blank in its name holding a KVMAINT, as the running KVDATA's own folder.
struct Programs {
    // Declared before `folder`, whose initialiser calls `temp.path()`: members are built in this
    // order, so swapping the two would read a folder not yet made. It also has to live as long as
    // the paths taken from it.
    test::TempGameDir temp;
    fs::path folder = temp.path() / "kv tools";
    Programs() {
        fs::create_directory(folder);
        test::write_file(folder / "KVMAINT", "");
    }
    // A path alone: the constructor writes no KVDATA there. A test whose set-up must name KVDATA
    // as well as KVMAINT writes that file itself, as the league test does.
    fs::path kvdata() const { return folder / "KVDATA"; }
};

// The whole output is compared, so a change to a single word of it has to be made here too. The
// hour is given with one digit to show both forms it takes: "4:30" is printed as 04:30 in the
// heading, and as "30 4", minute first and without the leading zero, in the crontab fields.
TEST(Integrate, CronIsOneLineForCronDWithTheGameQuotedForTheShell) {
    // KVMAINT is not beside this KVDATA: by its bare name, for cron's PATH.
    const test::ToolRun run =
        run_integrate(kGame, fs::path("/nowhere/KVDATA"), {"cron", "--time", "4:30"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(
        run.out,
        "# Korvane's night at 04:30 for the game in /srv/bbs/my game:\n"
        "# a line for /etc/cron.d/korvane, run as bbs, the game folder's owner.\n"
        "# Create the log folder first, as root:\n"
        "#   mkdir -p /var/log/korvane && chown bbs /var/log/korvane\n"
        "# Each night's report goes to the log under a line with its date and time, and ends\n"
        "# with the night's summary line. A night that did not complete prints a line, which\n"
        "# cron mails to MAILTO where a mail transfer agent is installed; without one, the\n"
        "# summary line says the same.\n"
        "30 4 * * * bbs L=/var/log/korvane/KVMAINT.LOG; if [ -d /var/log/korvane ]; then "
        "echo \"== $(date -Iseconds) KVMAINT\" >>$L; LC_ALL=C.UTF-8 KVMAINT --dir "
        "'/srv/bbs/my game' --once-a-day >>$L 2>&1 || echo \"Korvane: the night did not "
        "complete, exit status $?; see the summary line at the end of $L\"; else echo "
        "\"Korvane: the night did not run: the log folder /var/log/korvane is missing "
        "(create it, writable by bbs)\"; fi\n");
}

// No `--time` is given, so this also pins the default, 04:00. KVMAINT lies beside the given KVDATA
// and is therefore named by its full path. The program and the game each stand in quotes inside
// the quoted /TR value, so those inner quotes are printed as `\"`.
TEST(Integrate, WindowsIsOneSchtasksCommandWithTheProgramAndTheGameQuoted) {
    const Programs programs;
    const test::ToolRun run = run_integrate(kGame, programs.kvdata(), {"windows"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(
        run.out,
        "rem Korvane's night at 04:00 for the game in /srv/bbs/my game, as a Task "
        "Scheduler task.\n"
        "rem Run the line below once in a console run as administrator (add /RU and /RP to\n"
        "rem run it while nobody is logged on). schtasks sets no start-in folder, so KVMAINT\n"
        "rem is given the game's. The task's last result is the night's exit status.\n"
        "schtasks /Create /TN \"Korvane night\" /TR \"\\\"" +
            (programs.folder / "KVMAINT").string() +
            "\\\" --dir \\\"/srv/bbs/my game\\\" --once-a-day\" /SC DAILY /ST 04:00\n");
}

// The lines of `text`.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    // A line end closes a line and does not open another, so "a\n" gives one line and "a\n\nb"
    // gives "a", "" and "b".
    for (std::size_t at = 0; at < text.size();) {
        // A last line without a line end makes `find` return npos; the clamp to the size keeps
        // `end - at` right and `end + 1` from wrapping to 0. With "ab", `end` is 2 and `at`
        // becomes 3, which ends the loop.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Whole lines are compared, indentation included, so a key that is indented differently or has
// text after it counts as 0. Expecting exactly 1 catches a line printed twice as well as one left
// out.
int count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// The door is given in lower case to show that the code is printed in capitals wherever it
// appears: in both section names and in `xtrn`.
TEST(Integrate, SynchronetHasTheDoorAndTheNightThatWaitsForIt) {
    const Programs programs;
    const test::ToolRun run = run_integrate(kGame, programs.kvdata(),
                                            {"synchronet", "--door", "kv_game", "--time", "23:05"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    EXPECT_EQ(count(lines, "[prog:KV_GAME]"), 1);
    EXPECT_EQ(count(lines, "[event:KV_GAME]"), 1);
    EXPECT_EQ(count(lines, "startup_dir = /srv/bbs/my game"), 2);  // the door's and the night's
    // The command carries no `--dir`: the game's folder reaches KVMAINT through `startup_dir`. The
    // program is in quotes because its folder's name holds a blank.
    EXPECT_EQ(count(lines, "cmd = \"" + (programs.folder / "KVMAINT").string() + "\" --once-a-day"),
              1);
    EXPECT_EQ(count(lines, "days = 127"), 1);
    EXPECT_EQ(count(lines, "time = 23:05"), 1);
    EXPECT_EQ(count(lines, "xtrn = KV_GAME"), 1);
    // The event's keys follow its section: cmd, and xtrn last.
    const auto event = std::find(lines.begin(), lines.end(), "[event:KV_GAME]");
    // The search starts at the event's header, so an `xtrn` line before it would not do. If the
    // header is missing, `event` is already the end, the search covers nothing and the check
    // fails.
    EXPECT_TRUE(std::find(event, lines.end(), "xtrn = KV_GAME") != lines.end());
    EXPECT_TRUE(run.out.ends_with("xtrn = KV_GAME\n"));
}

// The game's path holds quotes as well as a blank, so its argument is right only if the quotes are
// escaped in the printed list. With no KVDATA path given, KVMAINT goes by its bare name.
TEST(Integrate, EnigmaRunsTheProgramByItsPathWithTheGamesFolderAsArguments) {
    struct Case {
        std::string time, schedule;
    };
    // The times cover the turns of the 12-hour clock: 16:30 loses 12 hours and is pm, hour 0 is
    // written as 12 am, and hour 12 stays 12 but is pm.
    for (const Case& c : {Case{"04:00", "at 4:00 am"}, Case{"16:30", "at 4:30 pm"},
                          Case{"00:05", "at 12:05 am"}, Case{"12:00", "at 12:00 pm"}}) {
        const test::ToolRun run =
            run_integrate("/srv/bbs/\"quoted\" game", std::nullopt, {"enigma", "--time", c.time});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = lines_of(run.out);
        EXPECT_EQ(count(lines, "      schedule: \"" + c.schedule + "\""), 1) << run.out;
        EXPECT_EQ(count(lines, "      action: \"@execute:KVMAINT\""), 1) << run.out;
        const auto args = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.starts_with("      args: ");
        });
        // This has to stop the test when no such line is found, as the next check dereferences
        // `args`.
        ASSERT_NE(args, lines.end()) << run.out;
        // 12 is the length of the prefix just matched: six blanks and the six characters of "args:
        // ". The rest is parsed as JSON, so the order and the unescaped values count, while the
        // spacing within the list does not.
        EXPECT_EQ(nlohmann::json::parse(args->substr(12)),
                  nlohmann::json({"--dir", "/srv/bbs/\"quoted\" game", "--once-a-day"}));
        EXPECT_EQ(lines.front().substr(0, 3), "// ");
        EXPECT_EQ(count(lines, "eventScheduler: {"), 1);
    }
}

TEST(Integrate, SystemdHasTheGamesFolderItsOwnerTheTimeAndTheLog) {
    test::TempGameDir temp;
    // One name with blanks, a percent sign and a dollar sign puts quoting and both doublings to
    // the test in a single ExecStart= line.
    const fs::path folder = temp.path() / "a 100% $x tool";
    fs::create_directory(folder);
    test::write_file(folder / "KVMAINT", "");
    const test::ToolRun run =
        run_integrate("/srv/bbs/100% game", folder / "KVDATA", {"systemd", "--time", "05:45"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    // "%" is a specifier and "$" a variable in a unit: both doubled, the path in quotes.
    std::string program = (folder / "KVMAINT").string();
    // `find` gives the first match, and each sign is doubled once, so this relies on the temporary
    // folder's own path holding neither sign.
    program.replace(program.find('%'), 1, "%%");
    program.replace(program.find('$'), 1, "$$");
    EXPECT_EQ(count(lines, "ExecStart=\"" + program + "\" --once-a-day"), 1) << run.out;
    // Unlike the program's path, this one stands without quotes in spite of its blank; its percent
    // sign is doubled all the same.
    EXPECT_EQ(count(lines, "WorkingDirectory=/srv/bbs/100%% game"), 1);
    EXPECT_EQ(count(lines, "User=bbs"), 1);
    EXPECT_EQ(count(lines, "OnCalendar=*-*-* 05:45:00"), 1);
    EXPECT_EQ(count(lines, "StandardOutput=append:/var/log/korvane/KVMAINT.LOG"), 1);
    EXPECT_EQ(count(lines, "# /etc/systemd/system/korvane-nightly.service"), 1);
    EXPECT_EQ(count(lines, "# /etc/systemd/system/korvane-nightly.timer"), 1);
}

// The cron text is taken from a second run with the same game and default time, so a change in its
// wording is followed here without an edit.
TEST(Integrate, WwivGetsTheHostsScheduler) {
    const test::ToolRun wwiv = run_integrate(kGame, std::nullopt, {"wwiv"});
    const test::ToolRun cron = run_integrate(kGame, std::nullopt, {"cron"});
    ASSERT_EQ(wwiv.status, 0) << wwiv.err;
    EXPECT_TRUE(wwiv.out.ends_with(cron.out)) << wwiv.out;
    EXPECT_NE(wwiv.out.find("BEGINDAY_CMD"), std::string::npos);
}

// A path a format cannot hold safely is refused with what and why (status 1, nothing printed).
TEST(Integrate, RefusesAPathTheBoardsFormatCannotHold) {
    struct Case {
        std::string board, game, why;
    };
    // What is refused depends on the format: a percent sign that a systemd unit takes doubled is
    // refused for cron and for Windows. A carriage return counts as a line end just as a newline
    // does. The byte \xff cannot occur in UTF-8. The wwiv case gives the crontab's reason because
    // its set-up ends with the cron text.
    for (const Case& c : {
             Case{"cron", "/srv/a\nb", "into a crontab line: it holds a line end"},
             Case{"cron", "/srv/100% game", "into a crontab line: it holds a \"%\""},
             Case{"systemd", "/srv/game ", "into a systemd unit: it begins or ends with a blank"},
             Case{"systemd", "/srv/a\rb", "into a systemd unit: it holds a line end"},
             Case{"synchronet", "/srv/a\nb", "into Synchronet's install-xtrn.ini: it holds a line"},
             Case{"enigma", "/srv/\xff game", "into config.hjson: it is not UTF-8 text"},
             Case{"windows", "/srv/a&b", "into a Windows command line: it holds a \"&\""},
             Case{"windows", "/srv/%PATH%", "into a Windows command line: it holds a \"%\""},
             Case{"wwiv", "/srv/a\nb", "into a crontab line"},
         }) {
        const test::ToolRun run = run_integrate(c.game, std::nullopt, {c.board});
        EXPECT_EQ(run.status, 1) << c.board << " " << c.game;
        EXPECT_EQ(run.out, "");
        // The start of the message and the reason are looked for separately, which leaves the way
        // the path itself is shown between them unpinned.
        EXPECT_NE(run.err.find("KVDATA: the path "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
    }
}

TEST(Integrate, AWrongBoardTimeOrCodeIsAUsageError) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string boards = "synchronet, enigma, wwiv, cron, systemd, windows";
    std::vector<Case> cases = {
        {{}, "integrate needs a board: " + boards},
        {{"mystic"}, "unknown board mystic (the boards: " + boards + ")"},
        {{"cron", "--user", "bbs"}, "unknown option for integrate: --user"},
        {{"cron", "--time"}, "--time needs a value"},
    };
    // An hour may have one digit, as "4:30" does in the cron test, but the minutes need two, so
    // "4:7" is refused; three digits, a sign, a letter or seconds are refused too. The empty
    // string is a value that is given but wrong, unlike the missing one above.
    for (const char* time :
         {"24:00", "4:7", "04:60", "4", "04:00:00", "", "a4:00", "-1:00", "004:00"})
        cases.push_back(
            {{"cron", "--time", time}, "--time needs a time of day from 00:00 to 23:59"});
    // One case for each way to be wrong: no character, 11 where 8 is the limit, a blank, and a
    // letter outside ASCII.
    for (const char* door : {"", "TOOLONGCODE", "KOR VANE", "KÖR"})
        cases.push_back(
            {{"synchronet", "--door", door}, "--door needs a code of 1 to 8 letters, digits or _"});
    for (const Case& c : cases) {
        const test::ToolRun run = run_integrate(kGame, std::nullopt, c.args);
        // 2 is kept for usage errors: a path that a format cannot hold ends with 1, damaged league
        // settings with 3.
        EXPECT_EQ(run.status, 2) << testing::PrintToString(c.args);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "KVDATA: " + c.err + " (try KVDATA --help).\n");
    }
}

// A game in a league: each board's set-up runs the league's sync after the night, by KVDATA's
// path as KVMAINT's is found, and the night's own lines stay as they are without a league.
struct LeagueGame {
    // Must come before `game`: `fs::canonical` throws if the folder does not exist yet.
    test::TempGameDir t;
    // Links are resolved because the tests compare this text with the path printed in the set-ups,
    // and a temporary folder may be reached through a link.
    std::string game = fs::canonical(t.path()).string();
    LeagueGame() {
        fs::create_directory(t.path() / "in");
        const test::ToolRun host = test::run_tool(
            t, {"league", "host", "ORION", "--node", "1", "--board", "Hub", "--inbound", "in"});
        // A constructor cannot use ASSERT_EQ, which returns from the function it stands in. A
        // failed set-up is therefore recorded here while the test goes on.
        EXPECT_EQ(host.status, 0) << host.err;
    }
};

TEST(Integrate, AGameInALeagueSyncsAfterTheNightWhateverItsStatus) {
    const LeagueGame league;
    const std::string& game = league.game;
    // This folder exists, so the set-up names its real owner, whoever runs the tests, and not the
    // example user.
    const std::string owner = folder_owner(game).value_or("");
    const test::ToolRun cron = run_integrate(game, std::nullopt, {"cron"});
    ASSERT_EQ(cron.status, 0) << cron.err;
    // The night's `||` message ends with a semicolon, so the sync starts whether the night
    // succeeded or not. Both commands stand inside the same `if`: without the log folder neither
    // runs. The game's path is expected without quotes here, unlike the one with a blank.
    EXPECT_TRUE(cron.out.ends_with(
        "# Then, whatever the night's status, the league sync adds its line to the log; one "
        "that\n# ends with another status than 0 prints a line too.\n"
        "0 4 * * * " +
        owner +
        " L=/var/log/korvane/KVMAINT.LOG; if [ -d /var/log/korvane ]; then echo "
        "\"== $(date -Iseconds) KVMAINT\" >>$L; LC_ALL=C.UTF-8 KVMAINT --dir " +
        game +
        " --once-a-day >>$L 2>&1 || echo \"Korvane: the night did not complete, exit status $?; "
        "see the night's summary line in $L\"; LC_ALL=C.UTF-8 KVDATA --dir " +
        game +
        " league sync >>$L 2>&1 || echo \"Korvane: the league sync ended with exit status $?; "
        "see $L\"; else echo \"Korvane: the night did not run: the log folder /var/log/korvane "
        "is missing (create it, writable by " +
        owner + ")\"; fi\n"))
        << cron.out;
    const test::ToolRun wwiv = run_integrate(game, std::nullopt, {"wwiv"});
    EXPECT_TRUE(wwiv.out.ends_with(cron.out)) << wwiv.out;

    // systemd: after the night's ExecStart=, whatever its end.
    const Programs programs;
    // The fixture made KVMAINT alone; the sync line has to name KVDATA by its full path too.
    test::write_file(programs.folder / "KVDATA", "");
    const test::ToolRun systemd = run_integrate(game, programs.kvdata(), {"systemd"});
    ASSERT_EQ(systemd.status, 0) << systemd.err;
    const std::string kvmaint = "\"" + (programs.folder / "KVMAINT").string() + "\"";
    const std::string kvdata = "\"" + (programs.folder / "KVDATA").string() + "\"";
    // The leading line end ties ExecStart= to the start of a line, and the unbroken text pins the
    // order up to LogsDirectory=. systemd runs ExecStopPost= even when the service's main command
    // has failed.
    EXPECT_NE(systemd.out.find("\nExecStart=" + kvmaint +
                               " --once-a-day\n"
                               "# Then the league sync, whatever the night's status; one that "
                               "fails leaves the\n# service failed too.\n"
                               "ExecStopPost=" +
                               kvdata + " league sync\nLogsDirectory=korvane\n"),
              std::string::npos)
        << systemd.out;

    // The one-program schedulers: an entry of its own, five minutes later, past midnight too.
    const test::ToolRun windows =
        run_integrate(game, programs.kvdata(), {"windows", "--time", "23:58"});
    ASSERT_EQ(windows.status, 0) << windows.err;
    // 23:58 and 5 minutes make 24:03, which wraps to 00:03. As both tasks are daily, the sync
    // still comes 5 minutes after the night, on the next date.
    EXPECT_TRUE(windows.out.ends_with(
        "/SC DAILY /ST 23:58\n"
        "rem The league sync, 5 minutes after the night, as a task of its own:\n"
        "rem a task starts one program.\n"
        "schtasks /Create /TN \"Korvane league sync\" /TR \"\\\"" +
        (programs.folder / "KVDATA").string() + "\\\" --dir " + game +
        " league sync\" /SC DAILY /ST 00:03\n"))
        << windows.out;

    // 11:58 is chosen so that the 5 minutes cross noon: the sync's 12:03 has to turn to pm while
    // the night's own entry stays am.
    const test::ToolRun enigma = run_integrate(game, std::nullopt, {"enigma", "--time", "11:58"});
    ASSERT_EQ(enigma.status, 0) << enigma.err;
    EXPECT_TRUE(
        enigma.out.ends_with("    }\n"
                             "    // The league sync, 5 minutes after the night, as an "
                             "event of its own:\n"
                             "    // an event starts one program.\n"
                             "    korvaneLeagueSync: {\n"
                             "      schedule: \"at 12:03 pm\"\n"
                             "      action: \"@execute:KVDATA\"\n"
                             "      args: [\"--dir\", \"" +
                             game +
                             "\", \"league\", \"sync\"]\n"
                             "    }\n  }\n}\n"))
        << enigma.out;
    EXPECT_NE(enigma.out.find("      schedule: \"at 11:58 am\"\n"), std::string::npos);

    // Synchronet: an event with a code of its own, never the door's, waiting for the door too.
    struct Door {
        std::string door, event;
    };
    // A code has at most 8 characters. KORVANE has 7 and takes an L, as kv does. KORVANEL is full,
    // so its event ends in _ in place of the L; KORVANE_ is full too and gets the L back. In each
    // case the event's code differs from the door's.
    for (const Door& d : {Door{"KORVANE", "KORVANEL"}, Door{"kv", "KVL"},
                          Door{"KORVANEL", "KORVANE_"}, Door{"KORVANE_", "KORVANEL"}}) {
        const test::ToolRun sbbs =
            run_integrate(game, programs.kvdata(), {"synchronet", "--door", d.door});
        ASSERT_EQ(sbbs.status, 0) << sbbs.err;
        std::string door = d.door;
        // `toupper` is undefined for a negative value other than EOF, which a plain char can be;
        // hence the cast to unsigned first.
        for (char& c : door) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(sbbs.out.ends_with("xtrn = " + door +
                                       "\n\n"
                                       "; The league sync, 5 minutes after the night, as an event "
                                       "of its own:\n"
                                       "; an event starts one program.\n"
                                       "[event:" +
                                       d.event + "]\ncmd = " + kvdata +
                                       " league sync\n"
                                       "startup_dir = " +
                                       game +
                                       "\n"
                                       "days = 127\n"
                                       "time = 04:05\n"
                                       "xtrn = " +
                                       door + "\n"))
            << sbbs.out;
        // The night's event keeps the door's code, and a count of 1 shows that the sync's event
        // did not take the same one.
        EXPECT_EQ(count(lines_of(sbbs.out), "[event:" + door + "]"), 1) << sbbs.out;
    }
}

// Damaged league settings are said, and no set-up is printed.
TEST(Integrate, DamagedLeagueSettingsAreSaid) {
    const LeagueGame league;
    // This is well-formed JSON with a number under `league`, so it is the kind of the setting that
    // is refused and not the syntax.
    league.t.put("KVLEAGUE/LEAGUE.CFG", "{\"league\": 7}");
    const test::ToolRun run = run_integrate(league.game, std::nullopt, {"cron"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("LEAGUE.CFG: a setting is missing or of the wrong kind"),
              std::string::npos)
        << run.err;
}

// The running program is this test's own file; a folder's owner is the user who made it.
TEST(IntegrateHost, TheRunningProgramAndAFoldersOwner) {
    // With a null argument, the path has to come from the host itself. The name expected below is
    // that of the test's executable, so renaming it means a change here.
    const std::optional<fs::path> self = running_program(nullptr);
    ASSERT_TRUE(self);
    EXPECT_EQ(self->filename(), "test_datatool");
    EXPECT_TRUE(self->is_absolute());
    test::TempGameDir t;
    // `id -un` prints the user's name and a line end, which is why one is added to the owner
    // before the two are compared.
    const test::Outcome id =
        test::run_program(test::on_path("id"), t.path(), t.path(), "", {"-un"});
    EXPECT_EQ(folder_owner(t.path()).value_or("") + "\n", id.out);
    // A folder that is not there has no owner to report; the set-ups for `kGame` rest on this when
    // they name bbs.
    EXPECT_FALSE(folder_owner(t.path() / "gone"));
    EXPECT_FALSE(host_is_windows());
}

}  // namespace
}  // namespace kv
