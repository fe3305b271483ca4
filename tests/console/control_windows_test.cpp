// Keys typed into a running KVCONFIG.exe as console key events: Ctrl-C makes the program leave
// through its ordinary way out, saving nothing, and the console gets its colours, cursor and
// modes back; cursor keys edit and move as on any terminal. Needs a console of
// at least 80 x 25 (tools/build-windows.sh runs this suite on one). (Wine cannot send
// Ctrl-Break to another process, so the control handler's way out is not driven here.)
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace kv {
namespace {

HANDLE open_console(const wchar_t* name) {
    return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
}

CONSOLE_CURSOR_INFO cursor_of(HANDLE out) {
    CONSOLE_CURSOR_INFO cursor{};
    ::GetConsoleCursorInfo(out, &cursor);
    return cursor;
}

// A key pressed on the console, as its key event.
INPUT_RECORD key_event(WORD virtual_key, wchar_t ch, DWORD modifiers = 0) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = TRUE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.wVirtualScanCode =
        static_cast<WORD>(::MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
    record.Event.KeyEvent.uChar.UnicodeChar = ch;
    record.Event.KeyEvent.dwControlKeyState = modifiers;
    return record;
}

// KVCONFIG.exe started on the test's console in a fresh game directory, the console as the
// sysop had it noted first.
class KvconfigOnTheConsole : public ::testing::Test {
  protected:
    void SetUp() override {
        out = open_console(L"CONOUT$");
        in = open_console(L"CONIN$");
        ASSERT_NE(out, INVALID_HANDLE_VALUE) << "no console to test on";
        ASSERT_NE(in, INVALID_HANDLE_VALUE);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        ASSERT_TRUE(::GetConsoleScreenBufferInfo(out, &info));
        ASSERT_GE(info.srWindow.Right - info.srWindow.Left + 1, 80);
        ASSERT_GE(info.srWindow.Bottom - info.srWindow.Top + 1, 25);
        ASSERT_TRUE(::SetConsoleTextAttribute(out, kSysopColours));
        ASSERT_TRUE(::SetConsoleCursorInfo(out, &kSysopCursor));
        ASSERT_TRUE(::GetConsoleMode(in, &in_mode));
        ASSERT_TRUE(::GetConsoleMode(out, &out_mode));

        std::wstring command = L"\"" + std::filesystem::path(KV_KVCONFIG_PATH).wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = out;
        ::SetHandleInformation(in, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        ::SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                     CREATE_NEW_PROCESS_GROUP, nullptr, game.path().c_str(),
                                     &startup, &process));
        // The live screen is up once the cursor is hidden and input is raw.
        bool up = false;
        for (int i = 0; i < 200 && !up; ++i) {
            DWORD mode = 0;
            ::GetConsoleMode(in, &mode);
            up = !cursor_of(out).bVisible && (mode & ENABLE_LINE_INPUT) == 0;
            if (!up) ::Sleep(50);
        }
        ASSERT_TRUE(up);
    }
    void TearDown() override {
        if (process.hProcess != nullptr) {
            if (::WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
                ::TerminateProcess(process.hProcess, 99);
            }
            ::CloseHandle(process.hThread);
            ::CloseHandle(process.hProcess);
        }
        if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
    }

    void press(const INPUT_RECORD& record) {
        DWORD written = 0;
        EXPECT_TRUE(::WriteConsoleInputW(in, &record, 1, &written));
    }
    void type(std::wstring_view text) {
        for (wchar_t ch : text) press(key_event(0, ch));
    }
    // The exit code once the program has ended (within twenty seconds); 99 when it had not.
    DWORD exit_code() {
        const bool ended = ::WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0;
        EXPECT_TRUE(ended);
        if (!ended) ::TerminateProcess(process.hProcess, 99);
        ::WaitForSingleObject(process.hProcess, 5000);
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
    void expect_as_the_sysop_left_it() {
        DWORD mode = 0;
        ::GetConsoleMode(in, &mode);
        EXPECT_EQ(mode, in_mode);
        ::GetConsoleMode(out, &mode);
        EXPECT_EQ(mode, out_mode);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        ASSERT_TRUE(::GetConsoleScreenBufferInfo(out, &info));
        EXPECT_EQ(info.wAttributes, kSysopColours);
        EXPECT_TRUE(cursor_of(out).bVisible);
        EXPECT_EQ(cursor_of(out).dwSize, kSysopCursor.dwSize);
    }

    static constexpr WORD kSysopColours = 0x1E;
    static constexpr CONSOLE_CURSOR_INFO kSysopCursor{40, TRUE};
    HANDLE out = INVALID_HANDLE_VALUE;
    HANDLE in = INVALID_HANDLE_VALUE;
    DWORD in_mode = 0;
    DWORD out_mode = 0;
    test::TempGameDir game;
    PROCESS_INFORMATION process{};
};

TEST_F(KvconfigOnTheConsole, CtrlCEndsKvconfigWith130AndTheConsoleIsHandedBack) {
    press(key_event('C', 3, LEFT_CTRL_PRESSED));
    EXPECT_EQ(exit_code(), 130u);  // ended by Ctrl-C before the save question was answered
    expect_as_the_sysop_left_it();
    EXPECT_FALSE(game.has("GALLOT.DAT"));  // nothing was saved
}

// The sysop's name typed with the console's cursor keys and the menu moved with its arrows:
// GAME.DAT holds only what was typed, and the cursor shows while the name is edited.
TEST_F(KvconfigOnTheConsole, CursorKeysEditTheTextAndMoveInTheMenu) {
    press(key_event(VK_RETURN, L'\r'));
    type(L"Zeta");
    bool shown = false;
    for (int i = 0; i < 200 && !shown; ++i) {
        shown = cursor_of(out).bVisible != FALSE;
        if (!shown) ::Sleep(50);
    }
    EXPECT_TRUE(shown);
    for (WORD k : {VK_LEFT, VK_DELETE, VK_HOME}) press(key_event(k, 0, ENHANCED_KEY));
    type(L"A");
    press(key_event(VK_F1, 0));
    press(key_event(VK_RETURN, L'\r'));
    // Down to the board's name, an edit left with Escape, up to item 1 and on to "Exit".
    press(key_event(VK_DOWN, 0, ENHANCED_KEY));
    press(key_event(VK_RETURN, L'\r'));
    type(L"Far Rim");
    press(key_event(VK_ESCAPE, 27));
    press(key_event(VK_UP, 0, ENHANCED_KEY));
    press(key_event(VK_UP, 0));  // the keypad's, NUMLOCK off
    press(key_event(VK_RETURN, L'\r'));
    type(L"y");
    EXPECT_EQ(exit_code(), 0u);
    expect_as_the_sysop_left_it();
    EXPECT_EQ(game.get("GAME.DAT").substr(2, 50),
              "AZet" + std::string(21, ' ') + "Korvane BBS" + std::string(14, ' '));
}

}  // namespace
}  // namespace kv
