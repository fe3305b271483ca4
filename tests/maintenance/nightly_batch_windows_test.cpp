// The Windows board's nightly batch file, docs/examples/korvane-nightly.bat, run by cmd.exe as
// the board's event or Task Scheduler runs it, with its three names set to folders of the test
// and KVMAINT.exe and KVDATA.exe in the game directory: each night's log entry begins with its
// date and time, a failed night says its status and what it means and leaves the status as the
// batch file's own, a completed night is followed by the web page, and a missing log folder is
// said and the night not run.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bench/stress_game.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// `text` with its first `from` replaced by `to`; false when there is none.
bool replace_once(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    return true;
}

std::string system_folder() {
    wchar_t folder[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    return fs::path(std::wstring(folder, n)).string();
}

TEST(NightlyBatchWindows, LogsEachNightAndSaysAFailureWithItsMeaning) {
    test::TempGameDir game, board, logs;
    const fs::path log_dir = board.path() / "LOGS";
    const fs::path log = log_dir / "KORVANE.LOG";
    const fs::path page = board.path() / "korvane.html";
    std::string batch = test::file_text(fs::path(KV_EXAMPLES_DIR) / "korvane-nightly.bat");
    ASSERT_TRUE(batch.starts_with("@echo off\r\n")) << "a batch file's lines end in CR LF";
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"set GAME=C:\\BBS\\DOORS\\KORVANE\r\n",
                                              "set GAME=" + game.path().string() + "\r\n"},
          {"set LOG=C:\\BBS\\LOGS\\KORVANE.LOG\r\n", "set LOG=" + log.string() + "\r\n"},
          {"set PAGE=C:\\BBS\\WWW\\korvane.html\r\n", "set PAGE=" + page.string() + "\r\n"}}) {
        ASSERT_TRUE(replace_once(batch, from, to)) << from;
    }
    test::write_file(board.path() / "korvane-nightly.bat", batch);
    fs::copy_file(KV_KVMAINT_PATH, game.path() / "KVMAINT.exe");
    fs::copy_file(KV_KVDATA_PATH, game.path() / "KVDATA.exe");
    const std::string cmd = system_folder() + "\\cmd.exe";
    const auto run = [&] {
        return test::run_program(cmd, board.path(), logs.path(), "", {"/c", "korvane-nightly.bat"});
    };

    // No log folder: said, and the night does not run.
    game.put("GAME.CFG", test::crlf({"SCFILE", "DORINFO1.DEF"}));
    const test::Outcome no_log = run();
    EXPECT_EQ(no_log.status, 1);
    EXPECT_NE(no_log.out.find("Korvane: the night did not run: the log folder "), std::string::npos)
        << no_log.out;
    EXPECT_NE(no_log.out.find(" is missing"), std::string::npos) << no_log.out;

    // No game yet: error 53, said with its meaning, in the log and as the status.
    fs::create_directory(log_dir);
    const test::Outcome failed = run();
    EXPECT_EQ(failed.status, 53) << failed.out << failed.err;
    EXPECT_NE(failed.out.find("Korvane: the night did not complete, exit status 53: a game file "
                              "is missing; see "),
              std::string::npos)
        << failed.out;
    const std::string first = test::file_text(log);
    EXPECT_TRUE(first.starts_with("== ")) << first;
    EXPECT_NE(first.find(" KVMAINT\r\n"), std::string::npos) << first;
    EXPECT_NE(first.find("WARNING: Error number  53"), std::string::npos) << first;
    EXPECT_NE(first.find("exit status 53: a game file is missing"), std::string::npos) << first;
    EXPECT_FALSE(fs::exists(page));

    // A saved game: the night completes, the page follows, nothing is said.
    ASSERT_TRUE(bench::save_new_game(game.dir(), {2026, 12, 1}, 9 * 3600).saved);
    const test::Outcome night = run();
    EXPECT_EQ(night.status, 0) << night.out << night.err;
    EXPECT_EQ(night.out, "");
    const std::string second = test::file_text(log);
    EXPECT_TRUE(second.starts_with(first));
    EXPECT_NE(second.find("\r\n== ", first.size() - 2), std::string::npos) << second;
    EXPECT_NE(second.find("Korvane v0.095 Maintenance completed."), std::string::npos);
    EXPECT_TRUE(test::file_text(page).starts_with("<!DOCTYPE html>"));
}

}  // namespace
}  // namespace kv
