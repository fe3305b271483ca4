// KVCONFIG as a program on a terminal of its own (a pseudo-terminal).
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "configuration/driver.h"
#include "support/program.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Started on a terminal of 60 columns, KVCONFIG says so in lines that fit it, and touches
// nothing.
TEST(KvconfigProgram, ATerminalTooSmallIsToldInLinesThatFitIt) {
    test::TempGameDir game;
    winsize size{};
    size.ws_col = 60;
    size.ws_row = 24;
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::dup2(slave, 0) < 0 || ::dup2(slave, 1) < 0 || ::dup2(err[1], 2) < 0 ||
            ::chdir(game.path().c_str()) != 0) {
            _exit(127);
        }
        char name[] = "KVCONFIG";
        char* argv[] = {name, nullptr};
        ::execv(KV_KVCONFIG_PATH, argv);
        _exit(127);
    }
    ::close(err[1]);
    ::close(slave);
    const std::string said = test::read_to_end(err[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_EQ(said, small_terminal_message(60, 24));
    EXPECT_TRUE(fs::is_empty(game.path()));
}

}  // namespace
}  // namespace kv
