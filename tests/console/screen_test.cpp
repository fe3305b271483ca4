#include "console/screen.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(Screen, WritesInTheColourInForceAndMovesTheCursor) {
    Screen s;
    s.set_colour(14, 1);
    s.move(4, 7);
    s.write("Opening");
    EXPECT_EQ(s.row(), 4);
    EXPECT_EQ(s.col(), 14);
    EXPECT_EQ(s.row_text(4, 7, 13), "Opening");
    EXPECT_EQ(s.cell(4, 7), (Cell{'O', 14, 1}));
    s.write_line("!");
    EXPECT_EQ(s.row(), 5);
    EXPECT_EQ(s.col(), 1);
}

TEST(Screen, TextPastColumn80WrapsAndALineEndOnRow25Scrolls) {
    Screen s;
    s.move(2, 79);
    s.write("abc");
    EXPECT_EQ(s.row_text(2, 79, 80), "ab");
    EXPECT_EQ(s.cell(3, 1).ch, 'c');

    Screen t;
    t.move(1, 1);
    t.write("top");
    t.move(25, 1);
    t.write("bottom", true);
    EXPECT_EQ(t.row(), 25);
    EXPECT_EQ(t.row_text(24, 1, 6), "bottom");
    EXPECT_EQ(t.row_text(25, 1, 6), "      ");
    EXPECT_EQ(t.row_text(1, 1, 3), "   ");

    // A row filled to column 80 and then ended moves down only once.
    Screen u;
    u.move(3, 1);
    u.write(std::string(80, 'x'), true);
    EXPECT_EQ(u.row(), 4);
    EXPECT_EQ(u.col(), 1);
}

TEST(Screen, PlainTextCutsTrailingBlanks) {
    Screen s;
    s.move(1, 3);
    s.write("hi  ");
    std::string text = s.plain_text();
    EXPECT_EQ(text.substr(0, 6), "  hi\n\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
}

}  // namespace
}  // namespace kv
