// The nightly-event examples: the systemd service and timer pass systemd's own check, and the
// cron line, run as cron runs it, logs the night and reports only a failed one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "datatool/data_fixture.h"
#include "support/program.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = KV_EXAMPLES_DIR;

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// `text` with every `from` replaced by `to`; false when there was none.
bool replace_all(std::string& text, const std::string& from, const std::string& to) {
    bool any = false;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        any = true;
    }
    return any;
}

// systemd's own check of the service and timer in `folder`, with the project's manual pages
// found (the check looks up the pages a unit names): no complaint.
void expect_units_verified(const std::string& analyze, const fs::path& folder) {
    const std::string manpath =
        "MANPATH=" + fs::path(KV_KVMAINT_PAGE).parent_path().parent_path().string();
    test::Outcome verify = test::run_program(
        test::on_path("env"), folder, folder, "",
        {manpath, analyze, "verify", "./korvane-nightly.service", "./korvane-nightly.timer"});
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_EQ(verify.err, "");
}

TEST(NightlyUnits, PassSystemdAnalyzeVerify) {
    const std::string analyze = test::on_path("systemd-analyze");
    if (analyze.empty()) {
        GTEST_SKIP() << "systemd-analyze is not installed: the units were not verified";
    }
    // Checked as installed, with the programs just built in the place of the installed ones
    // that systemd finds by name, and KVMAINT's page where man finds it (verify looks up
    // Documentation=man:KVMAINT(1)).
    test::TempGameDir units;
    std::string service = test::file_text(kExamples / "korvane-nightly.service");
    ASSERT_TRUE(replace_all(service, "ExecStart=KVMAINT --once-a-day\n",
                            std::string("ExecStart=") + KV_KVMAINT_PATH + " --once-a-day\n"));
    ASSERT_TRUE(replace_all(service, "ExecStart=KVDATA ",
                            std::string("ExecStart=") + KV_KVDATA_PATH + " "));
    // The night's report and its warnings go to the log, under a line with its date and time.
    const std::string log = "/var/log/korvane/KVMAINT.LOG\n";
    EXPECT_NE(service.find("StandardOutput=append:" + log), std::string::npos);
    EXPECT_NE(service.find("StandardError=append:" + log), std::string::npos);
    EXPECT_NE(service.find("ExecStartPre=/bin/sh -c 'echo \"== $$(date -Iseconds) KVMAINT\"'\n"),
              std::string::npos);
    write_text(units.path() / "korvane-nightly.service", service);
    fs::copy_file(kExamples / "korvane-nightly.timer", units.path() / "korvane-nightly.timer");
    expect_units_verified(analyze, units.path());
}

// `KVDATA integrate systemd` for a game whose folder's name holds a blank: the pair as the
// sysop saves it passes systemd's check, with the KVMAINT beside the KVDATA and the folder's
// owner as the service's user; in a league too, with the sync after the night.
TEST(NightlyUnits, TheIntegratedPairPassesSystemdAnalyzeVerify) {
    const std::string analyze = test::on_path("systemd-analyze");
    if (analyze.empty()) {
        GTEST_SKIP() << "systemd-analyze is not installed: the units were not verified";
    }
    for (const bool league : {false, true}) {
        test::TempGameDir temp, units;
        const fs::path game = temp.path() / "my game";
        fs::create_directories(game / "in");
        if (league) {
            const test::Outcome host = test::run_program(
                KV_KVDATA_PATH, game, temp.path(), "",
                {"league", "host", "ORION", "--node", "1", "--board", "Hub", "--inbound", "in"});
            ASSERT_EQ(host.status, 0) << host.err;
        }
        const test::ToolRun run = test::run_integrate(game, fs::path(KV_KVDATA_PATH), {"systemd"});
        ASSERT_EQ(run.status, 0) << run.err;
        // Each part from the line that names its file.
        const std::string marker = "# /etc/systemd/system/";
        const std::size_t service = run.out.find(marker + "korvane-nightly.service\n");
        const std::size_t timer = run.out.find(marker + "korvane-nightly.timer\n");
        ASSERT_TRUE(service != std::string::npos && timer != std::string::npos) << run.out;
        const std::string service_text = run.out.substr(service, timer - service);
        write_text(units.path() / "korvane-nightly.service", service_text);
        write_text(units.path() / "korvane-nightly.timer", run.out.substr(timer));
        const std::string kvmaint = (fs::path(KV_KVDATA_PATH).parent_path() / "KVMAINT").string();
        EXPECT_NE(service_text.find("\nExecStart=" + kvmaint + " --once-a-day\n"),
                  std::string::npos)
            << service_text;
        EXPECT_EQ(service_text.find("\nExecStopPost=" + std::string(KV_KVDATA_PATH) +
                                    " league sync\n") != std::string::npos,
                  league)
            << service_text;
        EXPECT_NE(service_text.find("\nWorkingDirectory=" + game.string() + "\n"),
                  std::string::npos);
        const std::string owner =
            test::run_program(test::on_path("id"), units.path(), units.path(), "", {"-un"}).out;
        EXPECT_NE(service_text.find("\nUser=" + owner), std::string::npos) << service_text;
        expect_units_verified(analyze, units.path());
    }
}

// `KVDATA integrate cron`'s line, run by the shell as cron runs it, in another folder than the
// game's: the program beside KVDATA gets the game's folder, whose name holds a blank and a
// quote, as one word; its report goes to the log under the night's dated line, and a night
// that did not complete prints one line with its status.
TEST(NightlyUnits, TheIntegratedCronLineGivesTheProgramTheGamesFolderAsOneWord) {
    test::TempGameDir temp;
    const fs::path game = temp.path() / "it's my game";
    const fs::path tools = temp.path() / "kv tools";
    const fs::path logs = temp.path() / "log";
    for (const fs::path& folder : {game, tools, logs}) fs::create_directory(folder);
    // A KVMAINT that shows its arguments, one to a line, and ends with the status in STATUS.
    write_text(tools / "KVMAINT",
               "#!/bin/sh\nfor a in \"$@\"; do echo \"<$a>\"; done\nexit $(cat " +
                   (temp.path() / "STATUS").string() + ")\n");
    fs::permissions(tools / "KVMAINT", fs::perms::owner_all);
    const test::ToolRun run = test::run_integrate(game, tools / "KVDATA", {"cron"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string line = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
    // Five time fields and the user, then the command.
    std::istringstream fields(line);
    std::string field, command;
    for (int i = 0; i < 6; ++i) fields >> field;
    std::getline(fields >> std::ws, command);
    ASSERT_TRUE(replace_all(command, "/var/log/korvane", logs.string())) << command;
    for (const char* status : {"0", "3"}) {
        write_text(temp.path() / "STATUS", status);
        const test::Outcome night =
            test::run_program(test::on_path("sh"), temp.path(), temp.path(), "", {"-c", command});
        EXPECT_EQ(night.out, std::string(status) == "0"
                                 ? ""
                                 : "Korvane: the night did not complete, exit status 3; see the "
                                   "summary line at the end of " +
                                       (logs / "KVMAINT.LOG").string() + "\n");
    }
    const std::string log = test::file_text(logs / "KVMAINT.LOG");
    const std::string words = "<--dir>\n<" + game.string() + ">\n<--once-a-day>\n";
    ASSERT_EQ(log.size(), 2 * (3 + 25 + 8 + 1 + words.size())) << log;
    for (const std::size_t at : {std::size_t{0}, log.size() / 2}) {
        EXPECT_EQ(log.substr(at, 3), "== ");
        EXPECT_EQ(log.substr(at + 28, 9), " KVMAINT\n");
        EXPECT_EQ(log.substr(at + 37, words.size()), words);
    }
}

// For a game in a league the integrated cron line runs the league's sync after the night,
// whatever the night's status, each failure said on a line of its own.
TEST(NightlyUnits, TheIntegratedCronLineSyncsTheLeagueAfterTheNightWhateverItsStatus) {
    test::TempGameDir game, temp;
    fs::create_directory(game.path() / "in");
    ASSERT_EQ(test::run_tool(game, {"league", "host", "ORION", "--node", "1", "--board", "Hub",
                                    "--inbound", "in"})
                  .status,
              0);
    const fs::path tools = temp.path() / "kv tools";
    const fs::path logs = temp.path() / "log";
    fs::create_directory(tools);
    fs::create_directory(logs);
    // Each program shows its name and arguments and ends with the status in its own file.
    for (const char* program : {"KVMAINT", "KVDATA"}) {
        write_text(tools / program, std::string("#!/bin/sh\necho \"") + program +
                                        " $*\"\nexit $(cat " + (temp.path() / program).string() +
                                        ")\n");
        fs::permissions(tools / program, fs::perms::owner_all);
    }
    const test::ToolRun run = test::run_integrate(game.path(), tools / "KVDATA", {"cron"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream fields(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1));
    std::string field, command;
    for (int i = 0; i < 6; ++i) fields >> field;
    std::getline(fields >> std::ws, command);
    ASSERT_TRUE(replace_all(command, "/var/log/korvane", logs.string())) << command;
    const std::string log = (logs / "KVMAINT.LOG").string();
    const std::string dir = fs::canonical(game.path()).string();
    struct Case {
        const char *night, *sync;
        std::string said;
    };
    for (const Case& c : {
             Case{"0", "0", ""},
             Case{"3", "0",
                  "Korvane: the night did not complete, exit status 3; see the night's summary "
                  "line in " +
                      log + "\n"},
             Case{"0", "1", "Korvane: the league sync ended with exit status 1; see " + log + "\n"},
             Case{"75", "5",
                  "Korvane: the night did not complete, exit status 75; see the night's summary "
                  "line in " +
                      log + "\nKorvane: the league sync ended with exit status 5; see " + log +
                      "\n"},
         }) {
        fs::remove(logs / "KVMAINT.LOG");
        write_text(temp.path() / "KVMAINT", c.night);
        write_text(temp.path() / "KVDATA", c.sync);
        const test::Outcome night =
            test::run_program(test::on_path("sh"), temp.path(), temp.path(), "", {"-c", command});
        EXPECT_EQ(night.out, c.said) << c.night << " " << c.sync;
        const std::string text = test::file_text(logs / "KVMAINT.LOG");
        EXPECT_TRUE(text.ends_with(" KVMAINT\nKVMAINT --dir " + dir +
                                   " --once-a-day\nKVDATA --dir " + dir + " league sync\n"))
            << text;
    }
}

// The same line with the programs just built, on a saved game in a folder with a blank,
// started elsewhere: the night runs once, its report and summary line in the log; the line
// fired again the same day runs no second night (--once-a-day) and prints nothing.
TEST(NightlyUnits, TheIntegratedCronLineRunsOneNightADate) {
    test::TempGameDir temp;
    const fs::path game = temp.path() / "my game";
    const fs::path logs = temp.path() / "log";
    fs::create_directory(game);
    fs::create_directory(logs);
    ASSERT_EQ(test::run_program(KV_KVCONFIG_PATH, game, temp.path(), "8\rY").status, 0);
    const test::ToolRun run = test::run_integrate(game, fs::path(KV_KVDATA_PATH), {"cron"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream fields(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1));
    std::string field, command;
    for (int i = 0; i < 6; ++i) fields >> field;
    std::getline(fields >> std::ws, command);
    ASSERT_TRUE(replace_all(command, "/var/log/korvane", logs.string())) << command;
    const test::Outcome night =
        test::run_program(test::on_path("sh"), temp.path(), temp.path(), "", {"-c", command});
    EXPECT_EQ(night.out + night.err, "");
    const std::string log = test::file_text(logs / "KVMAINT.LOG");
    EXPECT_NE(log.find("Korvane v0.095 Maintenance completed."), std::string::npos) << log;
    EXPECT_NE(log.find("\nKorvane night "), std::string::npos) << log;
    const std::string history = test::file_text(game / "KVHIST.CSV");
    EXPECT_FALSE(history.empty());
    const test::Outcome again =
        test::run_program(test::on_path("sh"), temp.path(), temp.path(), "", {"-c", command});
    EXPECT_EQ(again.out + again.err, "");
    const std::string second = test::file_text(logs / "KVMAINT.LOG");
    EXPECT_NE(second.find("not run (--once-a-day)", log.size()), std::string::npos) << second;
    EXPECT_EQ(test::file_text(game / "KVHIST.CSV"), history);
}

// The cron line as a sysop copies it, run by the shell on a game of its own: each night's entry
// in the log begins with its date and time, and only a night that did not run or did not
// complete prints a line (which cron mails), with the exit status and what it means; a
// completed night is followed by the game's web page.
class CronLine : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string cron = test::file_text(kExamples / "korvane.cron");
        // The programs are found where the package and a build under /usr/local put them.
        ASSERT_NE(cron.find("\nPATH=/usr/local/bin:/usr/bin:/bin\n"), std::string::npos);
        std::istringstream lines(cron);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] == '#' || line.find("KVMAINT") == std::string::npos) {
                continue;
            }
            // Five time fields and the user, then the command.
            std::istringstream fields(line);
            std::string field;
            for (int i = 0; i < 6; ++i) fields >> field;
            std::getline(fields >> std::ws, command_);
        }
        ASSERT_FALSE(command_.empty());
        // cron turns % into a line end.
        ASSERT_EQ(command_.find('%'), std::string::npos) << command_;
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"/srv/bbs/korvane", game_.path().string()},
              {"/var/log/korvane", log_dir_.string()},
              {"/var/www/html/korvane.html", page_.string()}}) {
            ASSERT_TRUE(replace_all(command_, from, to)) << from;
        }
        EXPECT_EQ(command_.find("/usr/bin"), std::string::npos) << command_;
        fs::create_directory(log_dir_);
    }

    // The line as cron runs it, with the programs just built on the PATH in the place of the
    // installed ones (or, with `programs` false, none).
    test::Outcome run(bool programs = true) {
        const std::string built = fs::path(KV_KVMAINT_PATH).parent_path().string();
        return test::run_program(test::on_path("env"), logs_.path(), logs_.path(), "",
                                 {"PATH=" + (programs ? built + ":" : "") + "/usr/bin:/bin",
                                  test::on_path("sh"), "-c", command_});
    }

    // The log's lines that begin an entry: "== " and the date and time as date -Iseconds
    // writes them (2026-12-24T04:30:00+00:00), then " KVMAINT".
    static int entries(const std::string& log) {
        int count = 0;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("== ")) continue;
            EXPECT_EQ(line.size(), 3 + 25 + 8) << line;
            const std::string stamp = line.substr(3, 25);
            for (std::size_t i = 0; i < stamp.size(); ++i) {
                const char c = stamp[i];
                const bool digit = c >= '0' && c <= '9';
                switch (i) {
                    case 4:
                    case 7:
                        EXPECT_EQ(c, '-') << line;
                        break;
                    case 10:
                        EXPECT_EQ(c, 'T') << line;
                        break;
                    case 13:
                    case 16:
                    case 22:
                        EXPECT_EQ(c, ':') << line;
                        break;
                    case 19:
                        EXPECT_TRUE(c == '+' || c == '-') << line;
                        break;
                    default:
                        EXPECT_TRUE(digit) << line;
                }
            }
            EXPECT_TRUE(line.ends_with(" KVMAINT")) << line;
            ++count;
        }
        return count;
    }

    test::TempGameDir game_;
    test::TempGameDir logs_;
    const fs::path log_dir_ = logs_.path() / "korvane";
    const fs::path log_ = log_dir_ / "KVMAINT.LOG";
    const fs::path page_ = logs_.path() / "korvane.html";
    std::string command_;
};

TEST_F(CronLine, LogsEachNightUnderItsDateAndMailsOnlyAFailureWithItsMeaning) {
    // No game yet: the night stops on the first missing file, error 53.
    game_.put("GAME.CFG", test::crlf({"SCFILE", "DORINFO1.DEF"}));
    test::Outcome failed = run();
    EXPECT_EQ(failed.out,
              "Korvane: the night did not complete, exit status 53: a game file is "
              "missing; see " +
                  log_.string() + "\n");
    EXPECT_FALSE(fs::exists(page_));
    const std::string first = test::file_text(log_);
    EXPECT_TRUE(first.starts_with("== ")) << first;
    EXPECT_NE(first.find("WARNING: Error number  53"), std::string::npos);
    EXPECT_NE(first.find("(GAME.DAT not found)"), std::string::npos) << first;
    EXPECT_EQ(entries(first), 1);
    // The entry ends with the night's summary line, after the warning.
    EXPECT_TRUE(first.ends_with(
        ": stopped, exit status 53: GAME.DAT not found; the game is as before the night\n"))
        << first;

    // A new game saved by KVCONFIG: the night completes, the shell prints nothing.
    test::Outcome saved = test::run_program(KV_KVCONFIG_PATH, game_.path(), logs_.path(), "8\rY");
    ASSERT_EQ(saved.status, 0) << saved.out;
    test::Outcome night = run();
    EXPECT_EQ(night.out + night.err, "");
    const std::string second = test::file_text(log_);
    EXPECT_TRUE(second.starts_with(first));
    EXPECT_NE(second.find("Korvane v0.095 Maintenance completed."), std::string::npos);
    EXPECT_TRUE(second.ends_with("-night\n")) << second;
    EXPECT_EQ(entries(second), 2);
    const std::string html = test::file_text(page_);
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>")) << html;
    EXPECT_NE(html.find("List of players/scores..."), std::string::npos);

    // The same date again: no second night, one line in the log and nothing mailed.
    const std::string game_before = game_.get("KVUSER.DAT");
    test::Outcome again = run();
    EXPECT_EQ(again.out + again.err, "");
    const std::string third = test::file_text(log_);
    EXPECT_TRUE(third.starts_with(second));
    EXPECT_NE(third.substr(second.size())
                  .find(": not run (--once-a-day): tonight's night already ran at "),
              std::string::npos)
        << third.substr(second.size());
    EXPECT_EQ(entries(third), 3);
    EXPECT_EQ(game_.get("KVUSER.DAT"), game_before);

    // The programs not found: said with the shell's status and what it means.
    if (test::on_path("KVMAINT").empty()) {
        test::Outcome missing = run(false);
        EXPECT_EQ(missing.out,
                  "Korvane: the night did not complete, exit status 127: command "
                  "not found: KVMAINT is not on the PATH set above; see " +
                      log_.string() + "\n");
    }

    // A page that cannot be written (its folder is gone) is said, with the status.
    fs::remove(page_);
    ASSERT_TRUE(replace_all(command_, page_.string(), (logs_.path() / "gone" / "k.html").string()));
    test::Outcome unwritten = run();
    EXPECT_NE(unwritten.out.find("the web page was not written, exit status 3;"), std::string::npos)
        << unwritten.out;
}

TEST_F(CronLine, AMissingLogFolderIsSaidAndTheNightDoesNotRun) {
    ASSERT_EQ(test::run_program(KV_KVCONFIG_PATH, game_.path(), logs_.path(), "8\rY").status, 0);
    const std::string before = game_.get("KVUSER.DAT");
    fs::remove(log_dir_);
    const test::Outcome missing = run();
    EXPECT_EQ(missing.out, "Korvane: the night did not run: the log folder " + log_dir_.string() +
                               " is missing (create it, writable by bbs)\n");
    EXPECT_EQ(missing.err, "");
    EXPECT_FALSE(fs::exists(game_.path() / "KVHIST.CSV"));
    EXPECT_EQ(game_.get("KVUSER.DAT"), before);
    // The example itself says how to create it.
    EXPECT_NE(test::file_text(kExamples / "korvane.cron")
                  .find("#   mkdir -p /var/log/korvane && chown bbs:bbs /var/log/korvane\n"),
              std::string::npos);
}

}  // namespace
}  // namespace kv
