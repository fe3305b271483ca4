// The sysop's guide, docs/GUIDE.md: every command line it shows ("$ " in a code block) is run,
// in the guide's order, by one shell in a scratch tree that stands for the board (the game in
// /srv/bbs/korvane, the log in /var/log/korvane, the web site, the DOS disk), with the programs
// just built on PATH. Each must end with status 0 and no line may report another exit status.
// The few lines that only a root shell on a real machine can run (a package installed, systemd
// told) are listed here with what checks them instead, and must stand in the guide as listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/stress_game.h"
#include "support/program.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = KV_EXAMPLES_DIR;
const fs::path kGuide = kExamples.parent_path() / "GUIDE.md";

// The lines that are not run here, each with what runs or checks it.
const std::map<std::string, std::string> kNotRunHere = {
    {"tools/build-deb.sh && apt install ./build-deb/korvane-tools_*.deb",
     ".ci/run builds the package, checks it with lintian and runs its programs"},
    {"tools/setup.sh && cmake -S . -B build-run -G Ninja -DKV_TESTS=OFF && cmake --build build-run",
     "the README's main job begins with it; this suite runs in such a build"},
    {"cmake --install build-run --prefix /usr/local",
     ".ci/run's installed-tree step installs its build under a prefix and checks the tree"},
    {"systemctl daemon-reload && systemctl enable --now korvane-nightly.timer",
     "changes the machine's systemd; NightlyUnits runs systemd-analyze verify on the units"},
    // A board is a hub or a member, and the guide's board is a member.
    {"KVDATA league host ORION --node 1 --board \"Orion BBS\" --inbound /srv/bbs/league/in",
     "tests/datatool/league_test.cpp and league_binkd_posix_test.cpp host a league on a hub"},
    {"KVDATA league add 7 --key-file /srv/bbs/league/node7.key --outbound /srv/bbs/league/to7",
     "tests/datatool/league_test.cpp adds members by --key-file and --key -"},
};

// The command lines of the guide's code blocks, in order.
std::vector<std::string> guide_command_lines() {
    std::vector<std::string> commands;
    std::istringstream lines(test::file_text(kGuide));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t text = line.find_first_not_of(' ');
        if (text == std::string::npos || text < 4 || line.compare(text, 2, "$ ") != 0) continue;
        commands.push_back(line.substr(text + 2));
    }
    return commands;
}

// `text` with every `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A game as a DOS disk holds it: saved, every name in lower case as a disk mounted with
// lower-case names shows them, and the score path of the DOS board.
void dos_game(const fs::path& folder) {
    fs::create_directories(folder);
    GameDir dir(folder);
    ASSERT_TRUE(bench::save_new_game(dir, {2026, 12, 1}, 9 * 3600).saved);
    fs::remove_all(folder / "KVBACKUP");
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string lower = entry.path().filename().string();
        std::ranges::transform(lower, lower.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        fs::rename(entry.path(), folder / lower);
    }
    test::write_file(folder / "game.cfg", "C:\\BBS\\SCFILE\r\nC:\\BBS\\DORINFO1.DEF\r\n");
}

TEST(Guide, EveryCommandLineRunsOnAScratchBoard) {
    const std::vector<std::string> commands = guide_command_lines();
    ASSERT_GE(commands.size(), 10u) << kGuide;
    for (const auto& [line, why] : kNotRunHere) {
        EXPECT_EQ(std::ranges::count(commands, line), 1) << "not in the guide: " << line;
    }

    test::TempGameDir board;
    const fs::path root = board.path();
    for (const char* folder : {"etc/cron.d", "etc/systemd/system", "var/www/html", "out"}) {
        fs::create_directories(root / folder);
    }
    dos_game(root / "mnt/dos/KORVANE");
    test::write_file(root / "keys", "8\rY");

    // Longest first, so that a path is replaced before a shorter one it begins with.
    const std::vector<std::pair<std::string, std::string>> places = {
        {"/usr/share/doc/korvane-tools/examples", kExamples.string()},
        {"/etc/systemd/system", (root / "etc/systemd/system").string()},
        {"/var/log/korvane", (root / "var/log/korvane").string()},
        {"/etc/cron.d", (root / "etc/cron.d").string()},
        {"/var/www/html", (root / "var/www/html").string()},
        {"/mnt/dos", (root / "mnt/dos").string()},
        {"/srv/bbs", (root / "srv/bbs").string()},
        // The game's owner: the user who runs the test.
        {"chown bbs:bbs", "chown \"$(id -un):$(id -gn)\""},
        {"chown -R bbs:bbs", "chown -R \"$(id -un):$(id -gn)\""},
        // A snapshot's name as KVDATA snapshots lists it: the newest.
        {"NAME",
         "\"$(KVDATA snapshots --json | sed -n 's/.*\"name\": *\"\\([^\"]*\\)\".*/\\1/p' | "
         "tail -n 1)\""},
    };

    // One shell runs every line, so that a cd holds for the lines after it; each line's
    // output, error and status go to files of their own. A bare KVCONFIG gets the keys a sysop
    // would press to save (up to "Exit", Enter, "Y"); every other line reads nothing.
    std::string script = "PATH='" + fs::path(KV_KVMAINT_PATH).parent_path().string() +
                         "':$PATH; export PATH\ncd '" + root.string() + "'\n";
    std::vector<std::string> run;
    for (const std::string& line : commands) {
        if (kNotRunHere.contains(line)) continue;
        std::string command = line;
        for (const auto& [from, to] : places) command = replaced(command, from, to);
        const std::string n = std::to_string(run.size());
        const std::string input = line == "KVCONFIG" ? root.string() + "/keys" : "/dev/null";
        script += "{ " + command + "\n} <'" + input + "' >'" + root.string() + "/out/" + n +
                  ".out' 2>'" + root.string() + "/out/" + n + ".err'\necho $? >'" + root.string() +
                  "/out/" + n + ".status'\n";
        run.push_back(line);
    }
    test::write_file(root / "guide.sh", script);
    const test::Outcome shell =
        test::run_program(test::on_path("sh"), root, root / "out", "", {"guide.sh"});
    ASSERT_EQ(shell.status, 0) << shell.err;

    for (std::size_t i = 0; i < run.size(); ++i) {
        const fs::path out = root / "out" / std::to_string(i);
        const std::string status_text = test::file_text(out.string() + ".status");
        const int status = status_text.empty() ? -1 : std::stoi(status_text);
        const std::string said = test::file_text(out.string() + ".out");
        const std::string err = test::file_text(out.string() + ".err");
        EXPECT_EQ(status, 0) << "$ " << run[i] << "\n" << said << err;
        const std::size_t reported = said.find("exit status ");
        if (reported != std::string::npos) {
            EXPECT_EQ(said.substr(reported), "exit status 0\n") << "$ " << run[i];
        }
    }

    // What the lines left: the game saved and played through its nights, the night's log, the
    // page, the DOS game's night with its score path set again.
    const fs::path game = root / "srv/bbs/korvane";
    EXPECT_TRUE(fs::exists(game / "KVHIST.CSV"));
    EXPECT_TRUE(fs::is_directory(game / "KVBACKUP"));  // the nights' snapshots, the restore's
    // The first night's report ends with its summary; the log's run, the same date, ran none.
    const std::string night = test::file_text(game / "night.txt");
    EXPECT_NE(night.find("Korvane v0.095 Maintenance completed."), std::string::npos);
    EXPECT_NE(night.find("\nKorvane night "), std::string::npos) << night;
    EXPECT_NE(night.find(": done in "), std::string::npos) << night;
    EXPECT_NE(test::file_text(root / "var/log/korvane/KVMAINT.LOG")
                  .find(": not run (--once-a-day): tonight's night already ran at "),
              std::string::npos);
    EXPECT_TRUE(test::file_text(root / "var/www/html/korvane.html").starts_with("<!DOCTYPE html>"));
    EXPECT_TRUE(fs::exists(root / "etc/cron.d/korvane"));
    EXPECT_TRUE(fs::exists(root / "etc/systemd/system/korvane-nightly.timer"));
    const fs::path dos = root / "srv/bbs/dosgame";
    EXPECT_TRUE(test::file_text(dos / "game.cfg").starts_with("SCFILE\r\n"));
    EXPECT_NE(test::file_text(dos / "night.txt").find("Korvane v0.095 Maintenance completed."),
              std::string::npos);
    EXPECT_NE(test::file_text(dos / "scfile.asc").find("List of players/scores..."),
              std::string::npos);
}

}  // namespace
}  // namespace kv
