// The keyboard on POSIX systems: a file descriptor read with poll(), a terminal in raw mode,
// and the signals that end the input taken through a signalfd.
#include <poll.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/tty_keyboard.h"

namespace kv {

namespace {
struct FdBytes final : KeyBytes {
    int fd = -1;
    int signal_fd = -1;
    int signal = 0;
    bool ended = false;
    unsigned char buffer[256];
    std::size_t pos = 0;
    std::size_t len = 0;
    int next(int timeout_ms) override;
};

int FdBytes::next(int timeout_ms) {
    for (;;) {
        if (pos < len) return buffer[pos++];
        if (ended) return kEnded;
        pollfd fds[2] = {{fd, POLLIN, 0}, {signal_fd, POLLIN, 0}};
        int n = ::poll(fds, signal_fd >= 0 ? 2 : 1, timeout_ms);
        if (n < 0) {
            if (errno == EINTR) continue;
            ended = true;
            continue;
        }
        if (n == 0) return kTimedOut;
        if (signal_fd >= 0 && (fds[1].revents & POLLIN)) {
            signalfd_siginfo info{};
            if (::read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                signal = static_cast<int>(info.ssi_signo);
                ended = true;
                len = pos = 0;  // keys typed before the signal no longer count
                continue;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                ended = true;
                continue;
            }
            pos = 0;
            len = static_cast<std::size_t>(got);
        }
    }
}
}  // namespace

struct TtyKeyboard::Impl {
    FdBytes bytes;
    KeyDecoder decoder{bytes};
    bool terminal = false;
    bool raw = false;
    termios saved{};
    sigset_t saved_mask{};
};

TtyKeyboard::TtyKeyboard(int fd) : impl_(std::make_unique<Impl>()) {
    Impl& k = *impl_;
    k.bytes.fd = fd;
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGHUP);
    sigaddset(&held, SIGTERM);
    sigprocmask(SIG_BLOCK, &held, &k.saved_mask);
    k.bytes.signal_fd = ::signalfd(-1, &held, SFD_CLOEXEC | SFD_NONBLOCK);

    k.terminal = ::isatty(fd) != 0;
    if (k.terminal) k.decoder.set_charset(locale_charset());
    if (k.terminal && ::tcgetattr(fd, &k.saved) == 0) {
        termios raw = k.saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        k.raw = ::tcsetattr(fd, TCSAFLUSH, &raw) == 0;
    }
}

void TtyKeyboard::restore() {
    if (impl_->raw) {
        ::tcsetattr(impl_->bytes.fd, TCSAFLUSH, &impl_->saved);
        impl_->raw = false;
    }
}

TtyKeyboard::~TtyKeyboard() {
    restore();
    if (impl_->bytes.signal_fd >= 0) ::close(impl_->bytes.signal_fd);
    sigprocmask(SIG_SETMASK, &impl_->saved_mask, nullptr);
}

std::optional<std::string> TtyKeyboard::read_key() {
    return impl_->decoder.read_key();
}

bool TtyKeyboard::interrupted() const {
    return impl_->decoder.interrupted();
}

bool TtyKeyboard::is_terminal() const {
    return impl_->terminal;
}

int TtyKeyboard::ended_by_signal() const {
    return impl_->bytes.signal;
}

}  // namespace kv
