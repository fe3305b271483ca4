#include "console/terminal.h"

#include <algorithm>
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

// `lines` on the rows under the last row of `screen` that holds anything, each row at most
// 80 columns (a console that does not wrap at its last column cuts nothing off) and ended by
// CR LF, so that the cursor, and the shell's prompt after it, comes to stand below them.
std::string text_below(const Screen& screen, std::string_view lines, Charset charset) {
    if (lines.empty()) return {};
    int last = kScreenRows;
    while (last > 1 && screen.row_text(last) == std::string(kScreenCols, ' ')) --last;
    std::string out = "\x1b[0m";
    append_move(out, std::min(last + 1, kScreenRows), 1);
    int col = 0;
    for (char ch : lines) {
        if (ch == '\n' || col == kScreenCols) {
            out += "\r\n";
            col = 0;
            if (ch == '\n') continue;
        }
        append_glyph(out, static_cast<std::uint8_t>(ch), charset);
        ++col;
    }
    if (col > 0) out += "\r\n";
    return out;
}

}  // namespace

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
        cursor_shown_ = false;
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
    if (screen.cursor_shown() != cursor_shown_) {
        cursor_shown_ = screen.cursor_shown();
        out += cursor_shown_ ? "\x1b[?25h" : "\x1b[?25l";
    }
    return out;
}

std::string_view AnsiPainter::restore() {
    return {kRestore, sizeof kRestore - 1};
}

Terminal::Terminal(int fd, Mode mode, Charset charset, std::chrono::milliseconds interval)
    : output_(open_output(fd, mode, charset), close_output),
      mode_(mode),
      charset_(charset),
      interval_(interval),
      painter_(charset) {}

Terminal::~Terminal() {
    if (!closed_ && mode_ == Mode::kLive && painted_once_) hand_back({});
}

Terminal::Mode Terminal::mode_for(int fd) {
    if (!is_terminal(fd)) return Mode::kPlain;
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) return Mode::kPlain;
    std::optional<TerminalSize> size = terminal_size(fd);
    if (size && (size->cols < kScreenCols || size->rows < kScreenRows)) return Mode::kPlain;
    return Mode::kLive;
}

void Terminal::present(const Screen& screen) {
    if (mode_ != Mode::kLive || closed_) return;
    const std::chrono::nanoseconds now = paint_clock();
    if (painted_once_ && now - last_paint_ < interval_) return;
    write_out(painter_.paint(screen));
    last_paint_ = now;
    painted_once_ = true;
}

void Terminal::close(const Screen& screen, std::string_view below) {
    if (closed_) return;
    closed_ = true;
    if (mode_ == Mode::kLive) {
        hand_back(painter_.paint(screen) + text_below(screen, below, charset_));
    } else {
        write_out(plain_screen(screen, charset_));
    }
}

}  // namespace kv
