// The live console on Windows. These tests need a console: tools/build-windows.sh runs this
// suite on one (Wine's, on a pseudo-terminal).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include "console/console_ansi_windows.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace kv {
namespace {

// The console's screen buffer as a descriptor, with colours, cursor and mode set to known
// values first and put back as they were at the end.
class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        out_ =
            ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(out_, INVALID_HANDLE_VALUE) << "no console to test on";
        ASSERT_TRUE(::GetConsoleMode(out_, &old_mode_));
        CONSOLE_SCREEN_BUFFER_INFO info{};
        ASSERT_TRUE(::GetConsoleScreenBufferInfo(out_, &info));
        old_attributes_ = info.wAttributes;
        ASSERT_TRUE(::GetConsoleCursorInfo(out_, &old_cursor_));
        fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(out_), _O_BINARY);
        ASSERT_GE(fd_, 0);

        ASSERT_TRUE(::SetConsoleTextAttribute(out_, kSysopColours));
        CONSOLE_CURSOR_INFO cursor{kSysopCursorSize, TRUE};
        ASSERT_TRUE(::SetConsoleCursorInfo(out_, &cursor));
        ASSERT_TRUE(::SetConsoleMode(out_, kSysopMode));
    }
    void TearDown() override {
        if (fd_ < 0) return;
        ::SetConsoleTextAttribute(out_, old_attributes_);
        ::SetConsoleCursorInfo(out_, &old_cursor_);
        ::SetConsoleMode(out_, old_mode_);
        ::_close(fd_);
    }

    WORD attributes() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        ::GetConsoleScreenBufferInfo(out_, &info);
        return info.wAttributes;
    }
    CONSOLE_CURSOR_INFO cursor() const {
        CONSOLE_CURSOR_INFO cursor{};
        ::GetConsoleCursorInfo(out_, &cursor);
        return cursor;
    }
    DWORD mode() const {
        DWORD mode = 0;
        ::GetConsoleMode(out_, &mode);
        return mode;
    }
    void expect_as_the_sysop_left_it() const {
        EXPECT_EQ(attributes(), kSysopColours);
        EXPECT_EQ(cursor().dwSize, kSysopCursorSize);
        EXPECT_TRUE(cursor().bVisible);
        EXPECT_EQ(mode(), kSysopMode);
    }
    // The character and colours at a row and column of the console's window (from 1).
    CHAR_INFO cell(int row, int col) const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        ::GetConsoleScreenBufferInfo(out_, &info);
        CHAR_INFO ci{};
        SMALL_RECT from{static_cast<SHORT>(info.srWindow.Left + col - 1),
                        static_cast<SHORT>(info.srWindow.Top + row - 1),
                        static_cast<SHORT>(info.srWindow.Left + col - 1),
                        static_cast<SHORT>(info.srWindow.Top + row - 1)};
        ::ReadConsoleOutputW(out_, &ci, COORD{1, 1}, COORD{0, 0}, &from);
        return ci;
    }

    static Screen coloured_screen() {
        Screen screen;
        screen.set_colour(14, 1);
        screen.move(3, 5);
        screen.write("Korvane");
        return screen;
    }

    static constexpr WORD kSysopColours = 0x1E;  // yellow on blue
    static constexpr DWORD kSysopCursorSize = 50;
    static constexpr DWORD kSysopMode =
        ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;  // no virtual-terminal mode

    HANDLE out_ = INVALID_HANDLE_VALUE;
    int fd_ = -1;
    DWORD old_mode_ = 0;
    WORD old_attributes_ = 0;
    CONSOLE_CURSOR_INFO old_cursor_{};
};

TEST_F(ConsoleTest, TheLiveScreenHidesTheCursorAndTheEndGivesColoursCursorAndModeBack) {
    ASSERT_TRUE(is_terminal(fd_));
    ASSERT_EQ(Terminal::mode_for(fd_) == Terminal::Mode::kLive,
              terminal_size(fd_)->cols >= kScreenCols && terminal_size(fd_)->rows >= kScreenRows);
    Screen screen = coloured_screen();
    Terminal terminal(fd_, Terminal::Mode::kLive, Charset::kUtf8, std::chrono::milliseconds(0));
    terminal.present(screen);
    EXPECT_FALSE(cursor().bVisible);
    EXPECT_NE(mode(), kSysopMode);  // switched over for the painting
    terminal.close(screen);
    expect_as_the_sysop_left_it();
}

TEST_F(ConsoleTest, ATerminalNeverClosedStillHandsTheConsoleBack) {
    {
        Screen screen = coloured_screen();
        Terminal terminal(fd_, Terminal::Mode::kLive, Charset::kCp437,
                          std::chrono::milliseconds(0));
        terminal.present(screen);
        EXPECT_FALSE(cursor().bVisible);
    }
    expect_as_the_sysop_left_it();
}

// Without the virtual-terminal mode the painter's sequences are carried out through the
// console API: positions count from the window's top left, colours are the PC's.
TEST_F(ConsoleTest, TheConsoleApiCarriesOutThePaintersSequences) {
    ConsoleAnsi api(out_, kSysopColours);
    api.write(L"\x1b[0m\x1b[?25l\x1b[2J\x1b[3;5H\x1b[93;44mK\x1b[0;41m\u2591");
    api.write(L"\x1b[3");  // a sequence split across writes
    api.write(L"2;40mv\x1b[?25h");
    CHAR_INFO k = cell(3, 5);
    EXPECT_EQ(k.Char.UnicodeChar, L'K');
    EXPECT_EQ(k.Attributes, 0x1E);  // bright yellow on blue
    CHAR_INFO shade = cell(3, 6);
    EXPECT_EQ(shade.Char.UnicodeChar, L'\u2591');
    EXPECT_EQ(shade.Attributes, 0x4E);  // SGR 0 gave the sysop's yellow back; red behind
    CHAR_INFO v = cell(3, 7);
    EXPECT_EQ(v.Char.UnicodeChar, L'v');
    EXPECT_EQ(v.Attributes, 0x02);                 // green on black
    EXPECT_EQ(cell(2, 1).Char.UnicodeChar, L' ');  // erased
    EXPECT_TRUE(cursor().bVisible);
}

}  // namespace
}  // namespace kv
