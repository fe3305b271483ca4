#include "console/terminal.h"

#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/cp437.h"

namespace kv {

namespace {

// PC colour numbers 0..7 (black, blue, green, cyan, red, magenta, brown, light grey) as ANSI
// colour numbers; 8..15 are the same hues bright.
constexpr int kAnsiHue[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr char kRestore[] = "\x1b[0m\x1b[25;1H\x1b[?25h";

void append_number(std::string& out, int n) {
    out += std::to_string(n);
}

void append_colour(std::string& out, int fg, int bg) {
    out += "\x1b[";
    append_number(out, (fg < 8 ? 30 : 90) + kAnsiHue[fg & 7]);
    out += ';';
    append_number(out, (bg < 8 ? 40 : 100) + kAnsiHue[bg & 7]);
    out += 'm';
}

void append_move(std::string& out, int row, int col) {
    out += "\x1b[";
    append_number(out, row);
    out += ';';
    append_number(out, col);
    out += 'H';
}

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
    ssize_t ignored = ::write(STDOUT_FILENO, kRestore, sizeof kRestore - 1);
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

void append_glyph(std::string& out, std::uint8_t ch, Charset charset) {
    if (charset == Charset::kUtf8) {
        append_utf8(out, cp437_to_unicode(ch));
    } else if (ch == 0) {
        out.push_back(' ');
    } else if (ch < 32 || ch == 127) {
        out.push_back('?');
    } else {
        out.push_back(static_cast<char>(ch));
    }
}

std::string plain_screen(const Screen& screen, Charset charset) {
    std::string text;
    for (int row = 1; row <= kScreenRows; ++row) {
        std::string line;
        for (int col = 1; col <= kScreenCols; ++col)
            append_glyph(line, screen.cell(row, col).ch, charset);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line;
        text += '\n';
    }
    return text;
}

std::string AnsiPainter::paint(const Screen& screen) {
    std::string out;
    if (!painted_) {
        out += "\x1b[0m\x1b[?25l\x1b[2J";
        fg_ = bg_ = -1;
        row_ = col_ = 0;
    }
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int col = 1; col <= kScreenCols; ++col) {
            std::size_t k = static_cast<std::size_t>((row - 1) * kScreenCols + (col - 1));
            const Cell& cell = screen.cell(row, col);
            if (painted_ && cell == shown_[k]) continue;
            if (row != row_ || col != col_) append_move(out, row, col);
            if (cell.fg != fg_ || cell.bg != bg_) {
                append_colour(out, cell.fg, cell.bg);
                fg_ = cell.fg;
                bg_ = cell.bg;
            }
            append_glyph(out, cell.ch, charset_);
            shown_[k] = cell;
            row_ = row;
            // After the last column the terminal's cursor waits to wrap: place it anew.
            col_ = col < kScreenCols ? col + 1 : 0;
        }
    }
    painted_ = true;
    if (screen.row() != row_ || screen.col() != col_) {
        append_move(out, screen.row(), screen.col());
        row_ = screen.row();
        col_ = screen.col();
    }
    return out;
}

std::string_view AnsiPainter::restore() {
    return {kRestore, sizeof kRestore - 1};
}

Terminal::Terminal(int fd, Mode mode, Charset charset, std::chrono::milliseconds interval)
    : fd_(fd), mode_(mode), charset_(charset), interval_(interval), painter_(charset) {}

Terminal::~Terminal() {
    if (!closed_ && mode_ == Mode::kLive && painted_once_) write_out(AnsiPainter::restore());
}

Terminal::Mode Terminal::mode_for(int fd) {
    if (::isatty(fd) != 1) return Mode::kPlain;
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) return Mode::kPlain;
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col != 0 && size.ws_row != 0 &&
        (size.ws_col < kScreenCols || size.ws_row < kScreenRows)) {
        return Mode::kPlain;
    }
    return Mode::kLive;
}

void Terminal::present(const Screen& screen) {
    if (mode_ != Mode::kLive || closed_) return;
    auto now = std::chrono::steady_clock::now();
    if (painted_once_ && now - last_paint_ < interval_) return;
    write_out(painter_.paint(screen));
    last_paint_ = now;
    painted_once_ = true;
}

void Terminal::close(const Screen& screen) {
    if (closed_) return;
    closed_ = true;
    if (mode_ == Mode::kLive) {
        std::string out = painter_.paint(screen);
        out += AnsiPainter::restore();
        write_out(out);
    } else {
        write_out(plain_screen(screen, charset_));
    }
}

void Terminal::write_out(std::string_view bytes) {
    write_fd(fd_, bytes.data(), bytes.size());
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
