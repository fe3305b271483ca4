#include "console/screen.h"

#include <algorithm>

namespace kv {

void Screen::clear() {
    Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
    cells_.fill(blank);
    row_ = 1;
    col_ = 1;
}

void Screen::set_colour(int fg, int bg) {
    fg_ = fg & 15;
    bg_ = bg & 15;
}

void Screen::move(int row, int col) {
    row_ = std::clamp(row, 1, kScreenRows);
    col_ = std::clamp(col, 1, kScreenCols);
}

void Screen::scroll() {
    std::copy(cells_.begin() + kScreenCols, cells_.end(), cells_.begin());
    Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
    std::fill(cells_.end() - kScreenCols, cells_.end(), blank);
}

void Screen::new_line() {
    col_ = 1;
    if (row_ == kScreenRows) {
        scroll();
    } else {
        ++row_;
    }
}

void Screen::write(std::string_view text, bool line_end) {
    for (char ch : text) {
        if (col_ > kScreenCols) new_line();
        cells_[idx(row_, col_)] =
            Cell{static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(fg_),
                 static_cast<std::uint8_t>(bg_)};
        ++col_;
    }
    if (line_end) new_line();
}

std::string Screen::row_text(int row, int from, int to) const {
    std::string text;
    for (int c = from; c <= to; ++c) text.push_back(static_cast<char>(cell(row, c).ch));
    return text;
}

std::string Screen::plain_text() const {
    std::string text;
    for (int r = 1; r <= kScreenRows; ++r) {
        std::string line = row_text(r);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace kv
