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
    test::TempGameDir temp;
    fs::path folder = temp.path() / "kv tools";
    Programs() {
        fs::create_directory(folder);
        test::write_file(folder / "KVMAINT", "");
    }
    fs::path kvdata() const { return folder / "KVDATA"; }
};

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
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

int count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

TEST(Integrate, SynchronetHasTheDoorAndTheNightThatWaitsForIt) {
    const Programs programs;
    const test::ToolRun run = run_integrate(kGame, programs.kvdata(),
                                            {"synchronet", "--door", "kv_game", "--time", "23:05"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    EXPECT_EQ(count(lines, "[prog:KV_GAME]"), 1);
    EXPECT_EQ(count(lines, "[event:KV_GAME]"), 1);
    EXPECT_EQ(count(lines, "startup_dir = /srv/bbs/my game"), 2);  // the door's and the night's
    EXPECT_EQ(count(lines, "cmd = \"" + (programs.folder / "KVMAINT").string() + "\" --once-a-day"),
              1);
    EXPECT_EQ(count(lines, "days = 127"), 1);
    EXPECT_EQ(count(lines, "time = 23:05"), 1);
    EXPECT_EQ(count(lines, "xtrn = KV_GAME"), 1);
    // The event's keys follow its section: cmd, and xtrn last.
    const auto event = std::find(lines.begin(), lines.end(), "[event:KV_GAME]");
    EXPECT_TRUE(std::find(event, lines.end(), "xtrn = KV_GAME") != lines.end());
    EXPECT_TRUE(run.out.ends_with("xtrn = KV_GAME\n"));
}

TEST(Integrate, EnigmaRunsTheProgramByItsPathWithTheGamesFolderAsArguments) {
    struct Case {
        std::string time, schedule;
    };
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
        ASSERT_NE(args, lines.end()) << run.out;
        EXPECT_EQ(nlohmann::json::parse(args->substr(12)),
                  nlohmann::json({"--dir", "/srv/bbs/\"quoted\" game", "--once-a-day"}));
        EXPECT_EQ(lines.front().substr(0, 3), "// ");
        EXPECT_EQ(count(lines, "eventScheduler: {"), 1);
    }
}

TEST(Integrate, SystemdHasTheGamesFolderItsOwnerTheTimeAndTheLog) {
    test::TempGameDir temp;
    const fs::path folder = temp.path() / "a 100% $x tool";
    fs::create_directory(folder);
    test::write_file(folder / "KVMAINT", "");
    const test::ToolRun run =
        run_integrate("/srv/bbs/100% game", folder / "KVDATA", {"systemd", "--time", "05:45"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    // "%" is a specifier and "$" a variable in a unit: both doubled, the path in quotes.
    std::string program = (folder / "KVMAINT").string();
    program.replace(program.find('%'), 1, "%%");
    program.replace(program.find('$'), 1, "$$");
    EXPECT_EQ(count(lines, "ExecStart=\"" + program + "\" --once-a-day"), 1) << run.out;
    EXPECT_EQ(count(lines, "WorkingDirectory=/srv/bbs/100%% game"), 1);
    EXPECT_EQ(count(lines, "User=bbs"), 1);
    EXPECT_EQ(count(lines, "OnCalendar=*-*-* 05:45:00"), 1);
    EXPECT_EQ(count(lines, "StandardOutput=append:/var/log/korvane/KVMAINT.LOG"), 1);
    EXPECT_EQ(count(lines, "# /etc/systemd/system/korvane-nightly.service"), 1);
    EXPECT_EQ(count(lines, "# /etc/systemd/system/korvane-nightly.timer"), 1);
}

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
    for (const char* time :
         {"24:00", "4:7", "04:60", "4", "04:00:00", "", "a4:00", "-1:00", "004:00"})
        cases.push_back(
            {{"cron", "--time", time}, "--time needs a time of day from 00:00 to 23:59"});
    for (const char* door : {"", "TOOLONGCODE", "KOR VANE", "KÖR"})
        cases.push_back(
            {{"synchronet", "--door", door}, "--door needs a code of 1 to 8 letters, digits or _"});
    for (const Case& c : cases) {
        const test::ToolRun run = run_integrate(kGame, std::nullopt, c.args);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(c.args);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "KVDATA: " + c.err + " (try KVDATA --help).\n");
    }
}

// The running program is this test's own file; a folder's owner is the user who made it.
TEST(IntegrateHost, TheRunningProgramAndAFoldersOwner) {
    const std::optional<fs::path> self = running_program(nullptr);
    ASSERT_TRUE(self);
    EXPECT_EQ(self->filename(), "test_datatool");
    EXPECT_TRUE(self->is_absolute());
    test::TempGameDir t;
    const test::Outcome id =
        test::run_program(test::on_path("id"), t.path(), t.path(), "", {"-un"});
    EXPECT_EQ(folder_owner(t.path()).value_or("") + "\n", id.out);
    EXPECT_FALSE(folder_owner(t.path() / "gone"));
    EXPECT_FALSE(host_is_windows());
}

}  // namespace
}  // namespace kv
