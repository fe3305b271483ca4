#include "console/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

constexpr char kTopLeft = static_cast<char>(201);
constexpr char kTopRight = static_cast<char>(187);
constexpr char kBottomLeft = static_cast<char>(200);
constexpr char kBottomRight = static_cast<char>(188);
constexpr char kHorizontal = static_cast<char>(205);
constexpr char kVertical = static_cast<char>(186);

void expect_colour(const Screen& screen, int row, int col, int fg, int bg) {
    EXPECT_EQ(screen.cell(row, col).fg, fg) << "row " << row << " col " << col;
    EXPECT_EQ(screen.cell(row, col).bg, bg) << "row " << row << " col " << col;
}

TEST(DrawFrame, BannerBoxIsThreeLinesOf74CharactersAtColumns3To76) {
    Screen screen;
    screen.write("x");  // cells outside the frame stay as they were
    draw_frame(screen, 3, 20, 76, 22, 10, 0);

    EXPECT_EQ(screen.row_text(20, 3, 76), kTopLeft + std::string(72, kHorizontal) + kTopRight);
    EXPECT_EQ(screen.row_text(21, 3, 76), kVertical + std::string(72, ' ') + kVertical);
    EXPECT_EQ(screen.row_text(22, 3, 76),
              kBottomLeft + std::string(72, kHorizontal) + kBottomRight);
    for (int row : {19, 20, 21, 22, 23}) {
        EXPECT_EQ(screen.row_text(row, 1, 2), "  ");
        EXPECT_EQ(screen.row_text(row, 77, 80), "    ");
    }
    EXPECT_EQ(screen.row_text(19), std::string(80, ' '));
    EXPECT_EQ(screen.row_text(23), std::string(80, ' '));
    EXPECT_EQ(screen.cell(1, 1).ch, 'x');
    for (int row = 20; row <= 22; ++row) {
        for (int col = 3; col <= 76; ++col) expect_colour(screen, row, col, 10, 0);
    }
    expect_colour(screen, 21, 2, 7, 0);
    // The last line is written with a line end.
    EXPECT_EQ(screen.row(), 23);
    EXPECT_EQ(screen.col(), 1);
}

TEST(DrawFrame, ClearsItsInsideAndHasNoMiddleRowsWhenBottomFollowsTop) {
    Screen screen;
    screen.move(5, 1);
    screen.write(std::string(80, '#'));
    screen.move(6, 1);
    screen.write(std::string(80, '#'));
    draw_frame(screen, 3, 2, 76, 18, 15, 1);
    EXPECT_EQ(screen.row_text(5, 4, 75), std::string(72, ' '));
    EXPECT_EQ(screen.row_text(5, 1, 2), "##");
    expect_colour(screen, 5, 40, 15, 1);
    EXPECT_EQ(screen.cell(5, 3).ch, static_cast<std::uint8_t>(kVertical));
    EXPECT_EQ(screen.cell(18, 76).ch, static_cast<std::uint8_t>(kBottomRight));

    Screen flat;
    draw_frame(flat, 10, 4, 13, 5, 14, 2);
    EXPECT_EQ(flat.row_text(4, 10, 13),
              (std::string{kTopLeft, kHorizontal, kHorizontal, kTopRight}));
    EXPECT_EQ(flat.row_text(5, 10, 13),
              (std::string{kBottomLeft, kHorizontal, kHorizontal, kBottomRight}));
    EXPECT_EQ(flat.row_text(6), std::string(80, ' '));
}

TEST(WriteTaskLine, LabelIn34ColumnsThenBracketsAt41To43) {
    Screen screen;
    write_task_line(screen, 8, "Carrying out terrorism........................", 1);
    EXPECT_EQ(screen.row_text(8, 7, 40), "Carrying out terrorism............");
    EXPECT_EQ(screen.row_text(8, 41, 43), "[ ]");
    EXPECT_EQ(screen.row_text(8, 1, 6), "      ");
    EXPECT_EQ(screen.row_text(8, 44, 80), std::string(37, ' '));
    for (int col = 7; col <= 40; ++col) expect_colour(screen, 8, col, 14, 1);
    for (int col = 41; col <= 43; ++col) expect_colour(screen, 8, col, 4, 1);
    // No line end: the cursor stands after the brackets.
    EXPECT_EQ(screen.row(), 8);
    EXPECT_EQ(screen.col(), 44);
}

TEST(WriteTaskLine, ShortLabelIsFollowedDirectlyByTheBrackets) {
    Screen screen;
    write_task_line(screen, 6, "Short", 0, 15);
    EXPECT_EQ(screen.row_text(6, 15, 22), "Short[ ]");
    expect_colour(screen, 6, 20, 4, 0);
}

TEST(ShowProgress, GlyphsTurnThroughTheFourAndStartAgain) {
    Screen screen;
    write_task_line(screen, 4, "Opening data files........................", 1);
    i16 counter = 1;
    std::string seen;
    for (int call = 0; call < 9; ++call) {
        if (call > 0) ++counter;
        show_progress(screen, 4, 7, counter, 1);
        seen.push_back(static_cast<char>(screen.cell(4, 42).ch));
        expect_colour(screen, 4, 42, 12, 1);
        EXPECT_EQ(screen.row_text(4, 41, 41), "[");
        EXPECT_EQ(screen.row_text(4, 43, 43), "]");
        // Written with a line end.
        EXPECT_EQ(screen.row(), 5);
        EXPECT_EQ(screen.col(), 1);
    }
    EXPECT_EQ(seen, "|/-\\|/-\\|");
    EXPECT_EQ(counter, 1);
}

TEST(ShowProgress, CounterEdgeValues) {
    struct Case {
        i16 counter;
        char glyph;  // shown at column 42, or ' ' for nothing
        i16 after;
    };
    const Case cases[] = {{1, '|', 1},   {4, '\\', 4}, {5, '|', 1},   {98, '|', 1},
                          {99, ' ', 99}, {0, ' ', 0},  {-3, ' ', -3}, {101, ' ', 101}};
    for (const Case& c : cases) {
        Screen screen;
        write_task_line(screen, 9, "Intergalactic Bank Operations........................", 1);
        i16 counter = c.counter;
        show_progress(screen, 9, 7, counter, 1);
        EXPECT_EQ(screen.cell(9, 42).ch, static_cast<std::uint8_t>(c.glyph)) << c.counter;
        EXPECT_EQ(counter, c.after) << c.counter;
        EXPECT_EQ(screen.row_text(9, 41, 43), (std::string{'[', c.glyph, ']'})) << c.counter;
    }
}

TEST(ShowProgress, HundredShowsCompletedFromColumn41InLightGreen) {
    Screen screen;
    write_task_line(screen, 12, "Updating scores........................", 1);
    i16 counter = 3;
    show_progress(screen, 12, 7, counter, 1);
    counter = 100;
    show_progress(screen, 12, 7, counter, 1);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(screen.row_text(12, 7, 40), "Updating scores...................");
    EXPECT_EQ(screen.row_text(12, 41, 51), " Completed.");
    for (int col = 41; col <= 51; ++col) expect_colour(screen, 12, col, 10, 1);
    expect_colour(screen, 12, 40, 14, 1);
    EXPECT_EQ(screen.row_text(12, 52, 80), std::string(29, ' '));
}

TEST(TaskProgress, StartTickFinishFollowTheCallingPattern) {
    Screen screen;
    TaskProgress progress(screen, 7, 1);
    progress.start("Updating turns........................");
    EXPECT_EQ(screen.cell(7, 42).ch, '|');
    progress.tick();
    EXPECT_EQ(screen.cell(7, 42).ch, '/');
    for (int k = 0; k < 3; ++k) progress.tick();
    EXPECT_EQ(screen.cell(7, 42).ch, '|');
    EXPECT_EQ(progress.counter(), 1);
    progress.finish();
    EXPECT_EQ(screen.row_text(7, 41, 51), " Completed.");
}

}  // namespace
}  // namespace kv
