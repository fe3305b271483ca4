// KVMAINT as a program: a second run on a game that another Korvane program has open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "gamedata/dir_lock.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_all(const fs::path& path) {
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY);
    char block[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, block, sizeof block)) > 0;) {
        text.append(block, static_cast<std::size_t>(n));
    }
    if (fd >= 0) ::close(fd);
    return text;
}

// Runs the program in `dir` with its standard output and error in files outside it.
Outcome run_kvmaint(const fs::path& dir, const fs::path& logs) {
    const fs::path out = logs / "stdout";
    const fs::path err = logs / "stderr";
    pid_t pid = ::fork();
    if (pid == 0) {
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        ::execl(KV_KVMAINT_PATH, "KVMAINT", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_all(out), read_all(err)};
}

struct FileState {
    std::string bytes;
    fs::file_time_type written;
    bool operator==(const FileState&) const = default;
};

std::map<std::string, FileState> snapshot(const test::TempGameDir& t) {
    std::map<std::string, FileState> all;
    for (const auto& entry : fs::directory_iterator(t.path())) {
        std::string name = entry.path().filename().string();
        all[name] = {t.get(name), fs::last_write_time(entry.path())};
    }
    return all;
}

TEST(KvmaintProgram, RefusesAGameInUseAndTouchesNoFile) {
    test::TempGameDir game;
    test::TempGameDir logs;
    game.put("GAME.CFG", test::crlf({"SCFILE", "DORINFO1.DEF"}));
    game.put("SAB.DAT", "2,3,4,1\r\n");
    game.put("TNEWS.ASC", "today\r\n");
    const auto before = snapshot(game);
    {
        auto held = GameDirLock::try_acquire(game.path());
        ASSERT_TRUE(held);
        Outcome second = run_kvmaint(game.path(), logs.path());
        EXPECT_EQ(second.status, 75);
        const std::string message = "The game in " + fs::canonical(game.path()).string() +
                                    " is in use by another Korvane program";
        EXPECT_NE(second.err.find(message), std::string::npos) << second.err;
        // Standard output goes elsewhere (the board's log), so the message is there too,
        // and no screen was drawn.
        EXPECT_EQ(second.out, second.err);
        EXPECT_EQ(snapshot(game), before);
    }
    // Once the lock is free the program does run: this game lacks its record files, so it
    // stops at the first of them with error 53 and its warning.
    Outcome alone = run_kvmaint(game.path(), logs.path());
    EXPECT_EQ(alone.status, 53);
    EXPECT_NE(alone.err.find("WARNING: Error number  53"), std::string::npos) << alone.err;
}

}  // namespace
}  // namespace kv
