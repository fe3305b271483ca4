// KVCONFIG as a program on a terminal of its own (a pseudo-terminal).
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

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

// KVCONFIG started in `dir` on a pseudo-terminal of 80 x 25, the keys typed into it and what it
// writes gathered as it comes.
class KvconfigOnATerminal {
  public:
    explicit KvconfigOnATerminal(const fs::path& dir) {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::dup2(slave_, 0) < 0 || ::dup2(slave_, 1) < 0 || ::dup2(slave_, 2) < 0 ||
                ::chdir(dir.c_str()) != 0) {
                _exit(127);
            }
            char name[] = "KVCONFIG";
            char* argv[] = {name, nullptr};
            ::execv(KV_KVCONFIG_PATH, argv);
            _exit(127);
        }
        reader_ = std::thread([this] { gather(); });
    }
    ~KvconfigOnATerminal() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            finish();
        }
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        ::close(master_);
        ::close(slave_);
    }
    bool started() const { return pid_ > 0; }

    void type(std::string_view keys) const {
        EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Waits (ten seconds at most) until the output since `from` holds `text`; gives the place
    // just behind it, or npos.
    std::size_t wait_for(std::string_view text, std::size_t from = 0) {
        std::unique_lock lock(mutex_);
        std::size_t at = std::string::npos;
        came_.wait_for(lock, std::chrono::seconds(10), [&] {
            at = out_.find(text, from);
            return at != std::string::npos;
        });
        return at == std::string::npos ? at : at + text.size();
    }
    std::string output() {
        std::lock_guard lock(mutex_);
        return out_;
    }
    // The exit status once the program has ended (within twenty seconds), or -1 when it did
    // not exit of itself.
    int finish() {
        for (int i = 0; i < 400 && status_ < 0; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            status_ = 2000;
        }
        return status_ >= 1000 ? -1 : status_;
    }
    // The terminal's settings as the program left them.
    termios settings() const {
        termios t{};
        ::tcgetattr(slave_, &t);
        return t;
    }

  private:
    void gather() {
        char buffer[4096];
        while (!stop_) {
            pollfd fd{master_, POLLIN, 0};
            if (::poll(&fd, 1, 50) <= 0) continue;
            ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got <= 0) continue;
            std::lock_guard lock(mutex_);
            out_.append(buffer, static_cast<std::size_t>(got));
            came_.notify_all();
        }
    }

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable came_;
    std::string out_;
};

constexpr std::string_view kScreenUp = "Use NUMLOCK and Up/Down arrows to select";
// What hands the terminal back: colours reset, the cursor on row 25 and shown.
constexpr std::string_view kHandedBack = "\x1b[0m\x1b[25;1H\x1b[?25h";

// The sysop's name typed with cursor keys as the terminal sends them (CSI and SS3), a function
// key and an Escape in the board's name, the menu moved with the arrows: the saved GAME.DAT
// holds only what was typed, and the cursor shows while a text is edited.
TEST(KvconfigProgram, CursorKeysOnATerminalEditTheTextAndMoveInTheMenu) {
    test::TempGameDir game;
    KvconfigOnATerminal kvconfig(game.path());
    ASSERT_TRUE(kvconfig.started());
    std::size_t seen = kvconfig.wait_for(kScreenUp);
    ASSERT_NE(seen, std::string::npos) << kvconfig.output();
    EXPECT_EQ(kvconfig.output().find("\x1b[?25h"), std::string::npos);  // hidden in the menu
    kvconfig.type("\r");
    seen = kvconfig.wait_for("Name of Sysop", seen);
    ASSERT_NE(seen, std::string::npos);
    EXPECT_NE(kvconfig.wait_for("\x1b[?25h", seen), std::string::npos);  // shown in the editor
    kvconfig.type("Ze\x1bOPta\x1b[D\x1b[3~\x1bOHA\r");
    kvconfig.type("\x1b[B\rFar Rim");
    ASSERT_NE(kvconfig.wait_for("Rim", seen), std::string::npos);  // (the blank is there already)
    kvconfig.type("\x1b");  // alone: after the short wait it ends the edit
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kvconfig.type("\x1bOA\x1b[A\ry");
    EXPECT_EQ(kvconfig.finish(), 0) << kvconfig.output();
    const std::string names = game.get("GAME.DAT").substr(2, 50);
    EXPECT_EQ(names, "AZet" + std::string(21, ' ') + "Korvane BBS" + std::string(14, ' '));
    EXPECT_EQ(kvconfig.wait_for(kHandedBack), kvconfig.output().size());
}

// Ctrl-C, in the menu or in the middle of an edit, ends KVCONFIG with status 130: nothing is
// saved and the terminal is handed back as it was.
TEST(KvconfigProgram, CtrlCOnATerminalEndsWith130AndSavesNothing) {
    for (std::string_view before : {"2", "\rMara"}) {
        test::TempGameDir game;
        KvconfigOnATerminal kvconfig(game.path());
        ASSERT_TRUE(kvconfig.started());
        const termios sysop = kvconfig.settings();
        ASSERT_NE(kvconfig.wait_for(kScreenUp), std::string::npos) << kvconfig.output();
        kvconfig.type(before);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kvconfig.type(
            "\x03"
            "8\rY");  // what comes with the Ctrl-C is never acted on
        EXPECT_EQ(kvconfig.finish(), 130) << before;
        EXPECT_EQ(game.get("GAME.DAT"), "");
        EXPECT_FALSE(game.has("GALLOT.DAT"));
        const termios after = kvconfig.settings();
        EXPECT_EQ(after.c_lflag, sysop.c_lflag);
        EXPECT_EQ(after.c_iflag, sysop.c_iflag);
        EXPECT_EQ(kvconfig.wait_for(kHandedBack), kvconfig.output().size());
    }
}

}  // namespace
}  // namespace kv
