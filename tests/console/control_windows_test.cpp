// Ctrl-C typed into a running KVCONFIG.exe: the program leaves through its ordinary way out,
// saving nothing, and the console gets its colours, cursor and modes back. Needs a console of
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

TEST(ConsoleControl, CtrlCEndsKvconfigAndTheConsoleIsHandedBack) {
    HANDLE out = open_console(L"CONOUT$");
    HANDLE in = open_console(L"CONIN$");
    ASSERT_NE(out, INVALID_HANDLE_VALUE) << "no console to test on";
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(out, &info));
    ASSERT_GE(info.srWindow.Right - info.srWindow.Left + 1, 80);
    ASSERT_GE(info.srWindow.Bottom - info.srWindow.Top + 1, 25);
    const WORD sysop_colours = 0x1E;
    ASSERT_TRUE(::SetConsoleTextAttribute(out, sysop_colours));
    CONSOLE_CURSOR_INFO sysop_cursor{40, TRUE};
    ASSERT_TRUE(::SetConsoleCursorInfo(out, &sysop_cursor));
    DWORD in_mode = 0;
    DWORD out_mode = 0;
    ASSERT_TRUE(::GetConsoleMode(in, &in_mode));
    ASSERT_TRUE(::GetConsoleMode(out, &out_mode));

    test::TempGameDir game;
    std::wstring command = L"\"" + std::filesystem::path(KV_KVCONFIG_PATH).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    ::SetHandleInformation(in, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    ::SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                 CREATE_NEW_PROCESS_GROUP, nullptr, game.path().c_str(), &startup,
                                 &process));
    // The live screen is up once the cursor is hidden and input is raw.
    bool up = false;
    for (int i = 0; i < 200 && !up; ++i) {
        DWORD mode = 0;
        ::GetConsoleMode(in, &mode);
        up = !cursor_of(out).bVisible && (mode & ENABLE_LINE_INPUT) == 0;
        if (!up) ::Sleep(50);
    }
    EXPECT_TRUE(up);
    INPUT_RECORD ctrl_c{};
    ctrl_c.EventType = KEY_EVENT;
    ctrl_c.Event.KeyEvent.bKeyDown = TRUE;
    ctrl_c.Event.KeyEvent.wRepeatCount = 1;
    ctrl_c.Event.KeyEvent.wVirtualKeyCode = 'C';
    ctrl_c.Event.KeyEvent.uChar.UnicodeChar = 3;
    ctrl_c.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    DWORD written = 0;
    EXPECT_TRUE(::WriteConsoleInputW(in, &ctrl_c, 1, &written));
    const bool ended = ::WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended);
    if (!ended) ::TerminateProcess(process.hProcess, 99);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    EXPECT_EQ(code, 3u);  // the keys ended before the save question was answered

    DWORD mode = 0;
    ::GetConsoleMode(in, &mode);
    EXPECT_EQ(mode, in_mode);
    ::GetConsoleMode(out, &mode);
    EXPECT_EQ(mode, out_mode);
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(out, &info));
    EXPECT_EQ(info.wAttributes, sysop_colours);
    EXPECT_TRUE(cursor_of(out).bVisible);
    EXPECT_EQ(cursor_of(out).dwSize, sysop_cursor.dwSize);
    EXPECT_FALSE(game.has("GALLOT.DAT"));  // nothing was saved
    ::CloseHandle(in);
    ::CloseHandle(out);
}

}  // namespace
}  // namespace kv
