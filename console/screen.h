// The 80 x 25 text screen both programs draw on: cells of a code page 437 character with a
// foreground and background colour (0..15), a cursor and the colour in force.
//
// The screen is a model in memory. Tests read it; a ScreenSink (the terminal) shows it when
// the program calls present().
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

// The sixteen colours of the PC text screen, by the numbers both programs' screens use.
namespace colour {
inline constexpr std::int16_t kBlack = 0;
inline constexpr std::int16_t kBlue = 1;
inline constexpr std::int16_t kGreen = 2;
inline constexpr std::int16_t kCyan = 3;
inline constexpr std::int16_t kRed = 4;
inline constexpr std::int16_t kMagenta = 5;
inline constexpr std::int16_t kBrown = 6;
inline constexpr std::int16_t kGrey = 7;
inline constexpr std::int16_t kDarkGrey = 8;
inline constexpr std::int16_t kLightBlue = 9;
inline constexpr std::int16_t kLightGreen = 10;
inline constexpr std::int16_t kLightCyan = 11;
inline constexpr std::int16_t kLightRed = 12;
inline constexpr std::int16_t kLightMagenta = 13;
inline constexpr std::int16_t kYellow = 14;
inline constexpr std::int16_t kWhite = 15;
}  // namespace colour

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t fg = colour::kGrey;
    std::uint8_t bg = colour::kBlack;
    bool operator==(const Cell&) const = default;
};

class Screen;

class ScreenSink {
  public:
    virtual ~ScreenSink() = default;
    // Shows the screen as it now stands (a sink may coalesce frequent calls).
    virtual void present(const Screen& screen) = 0;
};

class Screen {
  public:
    Screen() { clear(); }

    // Blanks every cell in the colour in force and puts the cursor at row 1, column 1.
    void clear();
    void set_colour(int fg, int bg);
    // Row 1..25, column 1..80 (values outside are brought inside).
    void move(int row, int col);
    int row() const { return row_; }
    int col() const { return col_ > kScreenCols ? kScreenCols : col_; }
    int fg() const { return fg_; }
    int bg() const { return bg_; }
    // Whether the terminal shows its cursor at the screen's cursor (hidden unless told).
    void show_cursor(bool shown) { cursor_shown_ = shown; }
    bool cursor_shown() const { return cursor_shown_; }

    // Writes the bytes at the cursor in the colour in force; text reaching past column 80
    // goes on at the start of the next row. With a line end the cursor then goes to column 1
    // of the next row; a line end on row 25 scrolls the screen up by one row.
    void write(std::string_view text, bool line_end = false);
    void write_line(std::string_view text) { write(text, true); }

    const Cell& cell(int row, int col) const { return cells_.at(idx(row, col)); }
    // The characters of a row (or of columns from..to of it), as bytes.
    std::string row_text(int row, int from = 1, int to = kScreenCols) const;
    // The whole screen as 25 lines with trailing blanks cut.
    std::string plain_text() const;

    void set_sink(ScreenSink* sink) { sink_ = sink; }
    void present() {
        if (sink_) sink_->present(*this);
    }

  private:
    static std::size_t idx(int row, int col) {
        return static_cast<std::size_t>((row - 1) * kScreenCols + (col - 1));
    }
    void new_line();
    void scroll();

    std::array<Cell, kScreenRows * kScreenCols> cells_{};
    int row_ = 1;
    int col_ = 1;  // may stand at 81 after the last column was written
    int fg_ = colour::kGrey;
    int bg_ = colour::kBlack;
    bool cursor_shown_ = false;
    ScreenSink* sink_ = nullptr;
};

}  // namespace kv
