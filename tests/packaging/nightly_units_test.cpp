// The nightly-event examples: the systemd service and timer pass systemd's own check, and the
// cron line, run as cron runs it, logs the night and reports only a failed one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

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

TEST(NightlyUnits, PassSystemdAnalyzeVerify) {
    const std::string analyze = test::on_path("systemd-analyze");
    if (analyze.empty()) {
        GTEST_SKIP() << "systemd-analyze is not installed: the units were not verified";
    }
    // Checked as installed, with the KVMAINT just built in the place of /usr/bin/KVMAINT and
    // its page where man finds it (verify looks up Documentation=man:KVMAINT(1)).
    test::TempGameDir units;
    std::string service = test::file_text(kExamples / "korvane-nightly.service");
    ASSERT_TRUE(replace_all(service, "ExecStart=/usr/bin/KVMAINT\n",
                            std::string("ExecStart=") + KV_KVMAINT_PATH + "\n"));
    ASSERT_TRUE(replace_all(service, "ExecStart=/usr/bin/KVDATA ",
                            std::string("ExecStart=") + KV_KVDATA_PATH + " "));
    write_text(units.path() / "korvane-nightly.service", service);
    fs::copy_file(kExamples / "korvane-nightly.timer", units.path() / "korvane-nightly.timer");
    const std::string manpath =
        "MANPATH=" + fs::path(KV_KVMAINT_PAGE).parent_path().parent_path().string();
    test::Outcome verify = test::run_program(
        test::on_path("env"), units.path(), units.path(), "",
        {manpath, analyze, "verify", "./korvane-nightly.service", "./korvane-nightly.timer"});
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_EQ(verify.err, "");
}

// The cron line as a sysop copies it, run by the shell on a game of its own: the report goes
// to the log and only a night that did not complete prints a line (which cron mails), with
// the exit status in it; a completed night is followed by the game's web page.
TEST(NightlyUnits, CronLineLogsTheNightAndPrintsOnlyAFailure) {
    std::istringstream lines(test::file_text(kExamples / "korvane.cron"));
    std::string command;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#' || line.find("KVMAINT") == std::string::npos) continue;
        // Five time fields and the user, then the command.
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 6; ++i) fields >> field;
        std::getline(fields >> std::ws, command);
    }
    ASSERT_FALSE(command.empty());
    // cron turns % into a line end.
    EXPECT_EQ(command.find('%'), std::string::npos) << command;

    test::TempGameDir game;
    test::TempGameDir logs;
    const fs::path log = logs.path() / "KVMAINT.LOG";
    const fs::path page = logs.path() / "korvane.html";
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"/srv/bbs/korvane", game.path().string()},
          {"/var/log/korvane/KVMAINT.LOG", log.string()},
          {"/usr/bin/KVMAINT", KV_KVMAINT_PATH},
          {"/usr/bin/KVDATA", KV_KVDATA_PATH},
          {"/var/www/html/korvane.html", page.string()}}) {
        ASSERT_TRUE(replace_all(command, from, to)) << from;
    }
    const std::string sh = test::on_path("sh");

    // No game yet: the night stops on the first missing file, error 53.
    game.put("GAME.CFG", test::crlf({"SCFILE", "DORINFO1.DEF"}));
    test::Outcome failed = test::run_program(sh, logs.path(), logs.path(), "", {"-c", command});
    EXPECT_NE(failed.out.find("exit status 53 "), std::string::npos) << failed.out;
    EXPECT_FALSE(fs::exists(page));
    EXPECT_NE(test::file_text(log).find("WARNING: Error number  53"), std::string::npos);

    // A new game saved by KVCONFIG: the night completes, the shell prints nothing.
    test::Outcome saved = test::run_program(KV_KVCONFIG_PATH, game.path(), logs.path(), "8\rY");
    ASSERT_EQ(saved.status, 0) << saved.out;
    test::Outcome night = test::run_program(sh, logs.path(), logs.path(), "", {"-c", command});
    EXPECT_EQ(night.out + night.err, "");
    EXPECT_NE(test::file_text(log).find("Korvane v0.095 Maintenance completed."),
              std::string::npos);
    const std::string html = test::file_text(page);
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>")) << html;
    EXPECT_NE(html.find("List of players/scores..."), std::string::npos);

    // A page that cannot be written (its folder is gone) is said, with the status.
    fs::remove(page);
    ASSERT_TRUE(replace_all(command, page.string(), (logs.path() / "gone" / "k.html").string()));
    test::Outcome unwritten = test::run_program(sh, logs.path(), logs.path(), "", {"-c", command});
    EXPECT_NE(unwritten.out.find("the web page was not written, exit status 3;"), std::string::npos)
        << unwritten.out;
}

}  // namespace
}  // namespace kv
