#include "configuration/stand_in_terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace kv {
namespace {

class StandInTerminalTest : public ::testing::Test {
  protected:
    int fds[2] = {-1, -1};
    void SetUp() override { ASSERT_EQ(::pipe(fds), 0); }
    void TearDown() override {
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

TEST_F(StandInTerminalTest, FirstShowingWritesEveryCellThenOnlyChanges) {
    StandInTerminal terminal(fds[1], true);
    Screen screen;
    std::string first = terminal.update(screen);
    EXPECT_EQ(std::count(first.begin(), first.end(), ' '), kScreenRows * kScreenCols);
    EXPECT_EQ(first.substr(0, 16), "\x1b[1;1H\x1b[0;37;40m");

    screen.set_colour(15, 9);
    screen.move(3, 5);
    screen.write(
        "\xC9\xCD"
        "A");
    // Light blue on the PC is bright blue; white is bright white.
    EXPECT_EQ(terminal.update(screen),
              "\x1b[3;5H\x1b[0;97;104m\xe2\x95\x94\xe2\x95\x90"
              "A\x1b[3;8H");
    screen.set_colour(4, 6);
    screen.move(3, 6);
    screen.write("x");
    EXPECT_EQ(terminal.update(screen), "\x1b[3;6H\x1b[0;31;43mx\x1b[3;7H");
    EXPECT_EQ(terminal.update(screen), "\x1b[3;7H");
}

TEST_F(StandInTerminalTest, WithoutUtf8BytesGoOutAsTheyAre) {
    StandInTerminal terminal(fds[1], false);
    Screen screen;
    terminal.update(screen);
    screen.write("\xBA\x01");
    EXPECT_EQ(terminal.update(screen), "\x1b[1;1H\x1b[0;37;40m\xBA \x1b[1;3H");
}

TEST(Cp437, PicturesOfTheCharacters) {
    EXPECT_EQ(
        cp437_to_utf8("\xC9\xCD\xBB\n\xBA A\x82\xE1\x01\xFF"),
        "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\n\xe2\x95\x91 A\xc3\xa9\xc3\x9f\xe2\x98\xba\xc2\xa0");
}

}  // namespace
}  // namespace kv
