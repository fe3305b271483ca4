#include "datatool/ansi_html.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "console/cp437.h"

namespace kv {

void append_html_char(std::string& out, char32_t cp) {
    switch (cp) {
        case U'&':
            out += "&amp;";
            return;
        case U'<':
            out += "&lt;";
            return;
        case U'>':
            out += "&gt;";
            return;
        case U'"':
            out += "&quot;";
            return;
        default:
            break;
    }
    if (cp < 0x20 || cp == 0x7F) {
        cp = cp437_to_unicode(static_cast<std::uint8_t>(cp));
    } else if ((cp >= 0x80 && cp < 0xA0) || (cp >= 0xD800 && cp < 0xE000) ||
               (cp >= 0xFDD0 && cp < 0xFDF0) || (cp & 0xFFFE) == 0xFFFE || cp > 0x10FFFF) {
        cp = 0xFFFD;
    }
    append_utf8(out, cp);
}

namespace {

constexpr std::size_t kScreenRows = 25;
constexpr std::uint8_t kDefaultFg = 7;
constexpr std::uint8_t kDefaultBg = 0;

struct Cell {
    std::uint8_t ch = ' ';  // code page 437
    std::uint8_t fg = kDefaultFg;
    std::uint8_t bg = kDefaultBg;
    bool operator==(const Cell&) const = default;
};
using Row = std::array<Cell, kAnsiColumns>;

// The terminal: the rows written so far (the screen is the last 25 rows from `top_`), the
// cursor and the colours in force.
class Terminal {
  public:
    void feed(std::string_view text) {
        for (std::size_t i = 0; i < text.size();) i = step(text, i);
    }

    AnsiHtml html() const;

  private:
    // Handles what begins at `i`; gives where the next thing begins.
    std::size_t step(std::string_view text, std::size_t i) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        switch (b) {
            case 0x1B:
                return escape(text, i + 1);
            case '\r':
                col_ = 0;
                break;
            case '\n':
                line_feed();
                break;
            case 0x08:
                col_ = std::min(col_, kAnsiColumns - 1);
                if (col_ > 0) --col_;
                break;
            case '\t':
                col_ = std::min(kAnsiColumns - 1, (col_ / 8 + 1) * 8);
                break;
            case 0x07:
                break;  // the bell rings; nothing to see
            case 0x1A:
                return text.size();  // Ctrl-Z ends the text, as on DOS
            default:
                put(b);
                break;
        }
        return i + 1;
    }

    // After an ESC: a control sequence (ESC "["), a two-byte or longer escape (dropped), or
    // nothing at all (a lone ESC, dropped; the byte after it is taken as it is).
    std::size_t escape(std::string_view text, std::size_t i) {
        if (i >= text.size()) return i;
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b == '[') return control_sequence(text, i + 1);
        if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
            // A control string (an operating system command, a device control string, ...)
            // runs to the string terminator ESC "\\" or, as terminals take it, a BEL.
            for (++i; i < text.size(); ++i) {
                if (text[i] == '\a') return i + 1;
                if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '\\') return i + 2;
            }
            return i;
        }
        if (b >= 0x40 && b <= 0x7E) return i + 1;
        if (b >= 0x20 && b <= 0x2F) {
            // Intermediate bytes, then a final byte.
            while (i < text.size() && static_cast<std::uint8_t>(text[i]) >= 0x20 &&
                   static_cast<std::uint8_t>(text[i]) <= 0x2F)
                ++i;
            if (i < text.size() && static_cast<std::uint8_t>(text[i]) >= 0x30 &&
                static_cast<std::uint8_t>(text[i]) <= 0x7E)
                ++i;
            return i;
        }
        return i;
    }

    // Parameter bytes, intermediate bytes and the final byte of a sequence begun by ESC "[".
    // A byte out of place ends the sequence unperformed and is taken as it is.
    std::size_t control_sequence(std::string_view text, std::size_t i) {
        std::vector<long> params{-1};
        bool plain = true;  // no private marker, no intermediate byte
        for (; i < text.size(); ++i) {
            const auto b = static_cast<std::uint8_t>(text[i]);
            if (b >= '0' && b <= '9') {
                long& p = params.back();
                p = std::min(9999L, (p < 0 ? 0 : p * 10) + (b - '0'));
            } else if (b == ';') {
                if (params.size() < 64) params.push_back(-1);
            } else if (b >= 0x3A && b <= 0x3F) {
                plain = false;  // ":", "<", "=", ">", "?"
            } else if (b >= 0x20 && b <= 0x2F) {
                plain = false;
            } else if (b >= 0x40 && b <= 0x7E) {
                if (plain) perform(static_cast<char>(b), params);
                return i + 1;
            } else {
                return i;
            }
        }
        return i;
    }

    static long arg(const std::vector<long>& params, std::size_t n, long otherwise) {
        return n < params.size() && params[n] >= 0 ? params[n] : otherwise;
    }
    static std::size_t count(const std::vector<long>& params) {
        return static_cast<std::size_t>(std::max(1L, arg(params, 0, 1)));
    }

    void perform(char final, const std::vector<long>& params) {
        const std::size_t last_col = kAnsiColumns - 1;
        switch (final) {
            case 'm':
                select_graphic_rendition(params);
                break;
            case 'A':
                row_ = std::max(top_, row_ - std::min(row_, count(params)));
                break;
            case 'B':
                row_ = std::min(top_ + kScreenRows - 1, row_ + count(params));
                break;
            case 'C':
                col_ = std::min(last_col, col_ + count(params));
                break;
            case 'D': {
                const std::size_t col = std::min(col_, last_col);
                col_ = col - std::min(col, count(params));
                break;
            }
            case 'H':
            case 'f': {
                const auto r = static_cast<std::size_t>(std::max(1L, arg(params, 0, 1)));
                const auto c = static_cast<std::size_t>(std::max(1L, arg(params, 1, 1)));
                row_ = top_ + std::min(r, kScreenRows) - 1;
                col_ = std::min(c, kAnsiColumns) - 1;
                break;
            }
            case 'J':
                erase_display(arg(params, 0, 0));
                break;
            case 'K':
                erase_line(arg(params, 0, 0));
                break;
            case 's':
                saved_ = {row_, col_};
                break;
            case 'u':
                row_ = std::max(top_, saved_[0]);
                col_ = saved_[1];
                break;
            default:
                break;  // any other sequence is dropped
        }
    }

    void select_graphic_rendition(const std::vector<long>& params) {
        for (long p : params) {
            if (p <= 0) {
                fg_ = kDefaultFg;
                bg_ = kDefaultBg;
                bold_ = reverse_ = false;
            } else if (p == 1) {
                bold_ = true;
            } else if (p == 22) {
                bold_ = false;
            } else if (p == 7) {
                reverse_ = true;
            } else if (p == 27) {
                reverse_ = false;
            } else if (p >= 30 && p <= 37) {
                fg_ = static_cast<std::uint8_t>(p - 30);
            } else if (p == 39) {
                fg_ = kDefaultFg;
            } else if (p >= 40 && p <= 47) {
                bg_ = static_cast<std::uint8_t>(p - 40);
            } else if (p == 49) {
                bg_ = kDefaultBg;
            } else if (p >= 90 && p <= 97) {
                fg_ = static_cast<std::uint8_t>(p - 90 + 8);
            } else if (p >= 100 && p <= 107) {
                bg_ = static_cast<std::uint8_t>(p - 100 + 8);
            }
            // blinking, underline and the rest: not shown
        }
    }

    // The blank that erasing leaves, in the colours in force.
    Cell blank() const { return drawn(' '); }
    Cell drawn(std::uint8_t ch) const {
        std::uint8_t fg = bold_ ? static_cast<std::uint8_t>(fg_ | 8) : fg_;
        std::uint8_t bg = bg_;
        if (reverse_) std::swap(fg, bg);
        return {ch, fg, bg};
    }

    void line_feed() {
        ++row_;
        col_ = 0;
        if (row_ >= top_ + kScreenRows) top_ = row_ - kScreenRows + 1;
    }

    void put(std::uint8_t ch) {
        if (col_ >= kAnsiColumns) line_feed();
        if (Row* r = row_at(row_)) (*r)[col_] = drawn(ch);
        ++col_;
    }

    // The row, made when it is not there yet; nothing past the last row kept.
    Row* row_at(std::size_t row) {
        if (row >= kAnsiMaxRows) {
            cut_ = true;
            return nullptr;
        }
        if (rows_.size() <= row) rows_.resize(row + 1);
        return &rows_[row];
    }

    void erase(std::size_t row, std::size_t from, std::size_t to) {
        if (row >= rows_.size()) return;  // nothing written there: blank already
        for (std::size_t c = from; c < to && c < kAnsiColumns; ++c) rows_[row][c] = blank();
    }

    void erase_line(long how) {
        const std::size_t col = std::min(col_, kAnsiColumns - 1);
        if (how == 0) erase(row_, col, kAnsiColumns);
        if (how == 1) erase(row_, 0, col + 1);
        if (how == 2) erase(row_, 0, kAnsiColumns);
    }

    void erase_display(long how) {
        const std::size_t end = top_ + kScreenRows;
        if (how == 0) {
            erase_line(0);
            for (std::size_t r = row_ + 1; r < end; ++r) erase(r, 0, kAnsiColumns);
        } else if (how == 1) {
            for (std::size_t r = top_; r < row_; ++r) erase(r, 0, kAnsiColumns);
            erase_line(1);
        } else if (how == 2) {
            for (std::size_t r = top_; r < end; ++r) erase(r, 0, kAnsiColumns);
            row_ = top_;
            col_ = 0;
        }
    }

    std::vector<Row> rows_;
    std::size_t top_ = 0;
    std::size_t row_ = 0;
    std::size_t col_ = 0;  // kAnsiColumns: past the last column, wrapping at the next character
    std::array<std::size_t, 2> saved_{};
    std::uint8_t fg_ = kDefaultFg;
    std::uint8_t bg_ = kDefaultBg;
    bool bold_ = false;
    bool reverse_ = false;
    bool cut_ = false;
};

// A blank on the default background looks the same in any foreground.
bool invisible(const Cell& c) {
    return c.ch == ' ' && c.bg == kDefaultBg;
}

void open_span(std::string& out, const Cell& c) {
    if (c.fg == kDefaultFg && c.bg == kDefaultBg) return;
    out += "<span class=\"";
    if (c.fg != kDefaultFg) out += "f" + std::to_string(c.fg);
    if (c.fg != kDefaultFg && c.bg != kDefaultBg) out += ' ';
    if (c.bg != kDefaultBg) out += "b" + std::to_string(c.bg);
    out += "\">";
}

void close_span(std::string& out, const Cell& c) {
    if (c.fg != kDefaultFg || c.bg != kDefaultBg) out += "</span>";
}

AnsiHtml Terminal::html() const {
    AnsiHtml result;
    result.cut = cut_;
    std::size_t rows = rows_.size();
    auto used = [](const Row& r) {
        std::size_t n = kAnsiColumns;
        while (n > 0 && invisible(r[n - 1])) --n;
        return n;
    };
    while (rows > 0 && used(rows_[rows - 1]) == 0) --rows;
    for (std::size_t r = 0; r < rows; ++r) {
        if (r > 0) result.html += '\n';
        const std::size_t n = used(rows_[r]);
        Cell run{' ', kDefaultFg, kDefaultBg};  // the colours of the open span
        for (std::size_t c = 0; c < n; ++c) {
            const Cell& cell = rows_[r][c];
            const bool same = (cell.fg == run.fg && cell.bg == run.bg) ||
                              (invisible(cell) && run.bg == kDefaultBg);
            if (!same) {
                close_span(result.html, run);
                run = cell;
                open_span(result.html, run);
            }
            append_html_char(result.html, cp437_to_unicode(cell.ch));
        }
        close_span(result.html, run);
    }
    return result;
}

}  // namespace

AnsiHtml ansi_to_html(std::string_view cp437) {
    Terminal terminal;
    terminal.feed(cp437);
    return terminal.html();
}

std::string cp437_html(std::string_view text) {
    std::string out;
    for (char c : text) append_html_char(out, cp437_to_unicode(static_cast<std::uint8_t>(c)));
    return out;
}

}  // namespace kv
