// A FIFO, a device, a socket or a folder at a game file's name: the night stops on it at once,
// naming it, with every file as it was, where it would otherwise wait on a FIFO for ever (the
// game's lock held) or read a device's bytes without end; KVDATA check reports it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "maintenance/busy_game.h"
#include "support/program.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Every entry of the folder, its folders' too, without following a link: a regular file as
// its bytes, a link as its target, anything else as its kind.
std::map<std::string, std::string> entries(const fs::path& folder) {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        const fs::file_status st = entry.symlink_status();
        if (fs::is_symlink(st)) {
            all[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_regular_file(st)) {
            all[name] = test::file_text(entry.path());
        } else {
            all[name] = "kind " + std::to_string(static_cast<int>(st.type()));
        }
    }
    return all;
}

void make_socket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(IrregularGameFiles, StopTheNightAtOnceNamingTheFileWithEveryFileAsItWas) {
    const std::string timeout = test::on_path("timeout");
    if (timeout.empty()) GTEST_SKIP() << "no timeout(1) to bound a run that would wait";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const auto fifo = [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); };
    const auto zero = [](const fs::path& path) { fs::create_symlink("/dev/zero", path); };
    const auto folder = [](const fs::path& path) { fs::create_directory(path); };
    const std::vector<Case> cases = {
        {"SAB.DAT", fifo},
        {"GAME.CFG", fifo},
        {"5.ASC", fifo},
        {"TNEWS.ASC", zero},
        {"KVUSER.DAT", zero},
        {"GAME.CFG", zero},
        {"KVTREAT.DAT", make_socket},
        {"SAB.DAT", folder},
        {"KVUSER.DAT", folder},
    };
    // The folder where a game file must be gives the night's status for all of them.
    std::vector<int> statuses;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempGameDir game, logs;
        game.put_files(test::small_busy_game());
        fs::remove(game.path() / c.name);
        c.make(game.path() / c.name);
        const std::map<std::string, std::string> before = entries(game.path());

        // A run that waited would be ended after a minute (status 124).
        const test::Outcome night =
            test::run_program(timeout, game.path(), logs.path(), "", {"60", KV_KVMAINT_PATH});
        EXPECT_NE(night.status, 0);
        EXPECT_NE(night.status, 124) << "the night waited";
        EXPECT_NE(night.err.find(std::string("./") + c.name), std::string::npos) << night.err;
        EXPECT_EQ(entries(game.path()), before);
        statuses.push_back(night.status);

        const test::Outcome check = test::run_program(timeout, game.path(), logs.path(), "",
                                                      {"60", KV_KVDATA_PATH, "check"});
        EXPECT_EQ(check.status, 4) << check.out << check.err;
        EXPECT_NE(check.out.find(std::string(c.name) + ": error: "), std::string::npos)
            << check.out;
    }
    for (int status : statuses) EXPECT_EQ(status, statuses.back());
}

}  // namespace
}  // namespace kv
