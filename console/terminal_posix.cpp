// The terminal on POSIX systems: a file descriptor, ANSI sequences written as they are.
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "console/terminal.h"

namespace kv {

struct TerminalOutput {
    int fd;
};

namespace {

void write_fd(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // a lost terminal or a full log must not stop the night
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

extern "C" void restore_and_end(int sig) {
    int saved = errno;
    std::string_view restore = AnsiPainter::restore();
    ssize_t ignored = ::write(STDOUT_FILENO, restore.data(), restore.size());
    (void)ignored;
    errno = saved;
    // The handler was installed with SA_RESETHAND: the signal, raised again, takes its
    // ordinary course once the handler returns.
    ::raise(sig);
}

}  // namespace

Charset locale_charset() {
    const char* codeset = ::nl_langinfo(CODESET);
    if (codeset != nullptr &&
        (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) {
        return Charset::kUtf8;
    }
    return Charset::kCp437;
}

bool is_terminal(int fd) {
    return ::isatty(fd) == 1;
}

std::optional<TerminalSize> terminal_size(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        return std::nullopt;
    }
    return TerminalSize{size.ws_col, size.ws_row};
}

bool same_output(int a, int b) {
    struct stat sa {
    }, sb{};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void ignore_lost_output() {
    std::signal(SIGPIPE, SIG_IGN);
}

TerminalOutput* Terminal::open_output(int fd, Mode, Charset) {
    return new TerminalOutput{fd};
}

std::chrono::nanoseconds Terminal::paint_clock() {
#ifdef CLOCK_MONOTONIC_COARSE
    constexpr clockid_t kClock = CLOCK_MONOTONIC_COARSE;  // the last tick: no read of the hardware
#else
    constexpr clockid_t kClock = CLOCK_MONOTONIC;
#endif
    timespec now{};
    ::clock_gettime(kClock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void Terminal::close_output(TerminalOutput* output) {
    delete output;
}

void Terminal::write_out(std::string_view bytes) {
    write_fd(output_->fd, bytes.data(), bytes.size());
}

void Terminal::hand_back(std::string last_paint) {
    last_paint += AnsiPainter::restore();
    write_out(last_paint);
}

void restore_terminal_on_signals() {
    struct sigaction action {};
    action.sa_handler = restore_and_end;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
        // A signal the program was started with ignored (nohup, a background job of a script)
        // stays ignored: it would not have ended the night, so it must not end it now.
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &action, nullptr);
    }
}

}  // namespace kv
