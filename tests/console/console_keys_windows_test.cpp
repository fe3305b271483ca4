#include "console/console_keys_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

KEY_EVENT_RECORD key(WORD virtual_key, wchar_t ch, DWORD modifiers = 0, WORD repeat = 1,
                     BOOL down = TRUE) {
    KEY_EVENT_RECORD event{};
    event.bKeyDown = down;
    event.wRepeatCount = repeat;
    event.wVirtualKeyCode = virtual_key;
    event.wVirtualScanCode = static_cast<WORD>(::MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
    event.uChar.UnicodeChar = ch;
    event.dwControlKeyState = modifiers;
    return event;
}

std::string scan(int code) {
    return std::string(1, '\0') + static_cast<char>(code);
}

using Keys = std::vector<std::string>;

TEST(ConsoleKeys, CharactersEnterBackspaceAndEscapeAsAPcKeyboardGivesThem) {
    struct Case {
        const char* what;
        KEY_EVENT_RECORD event;
        Keys keys;
    } cases[] = {
        {"letter", key('A', L'a'), {"a"}},
        {"shifted letter", key('A', L'A', SHIFT_PRESSED), {"A"}},
        {"digit row", key('8', L'8'), {"8"}},
        {"space", key(VK_SPACE, L' '), {" "}},
        {"Enter", key(VK_RETURN, L'\r'), {"\r"}},
        {"keypad Enter", key(VK_RETURN, L'\r', ENHANCED_KEY), {"\r"}},
        {"Ctrl-Enter", key(VK_RETURN, L'\n', LEFT_CTRL_PRESSED), {"\r"}},
        {"backspace", key(VK_BACK, L'\b'), {"\b"}},
        {"Escape", key(VK_ESCAPE, 27), {"\x1b"}},
        {"tab", key(VK_TAB, L'\t'), {"\t"}},
        {"Ctrl-C", key('C', 3, LEFT_CTRL_PRESSED), {"\x03"}},
        // A character of code page 437's upper half arrives as its byte.
        {"e acute", key(0, L'\u00e9'), {"\x82"}},
        {"pound sign", key(0, L'\u00a3'), {"\x9c"}},
        // The keypad's digits with NUMLOCK on.
        {"keypad 8", key(VK_NUMPAD8, L'8', NUMLOCK_ON), {"8"}},
        {"keypad 2", key(VK_NUMPAD2, L'2', NUMLOCK_ON), {"2"}},
        {"keypad 0", key(VK_NUMPAD0, L'0', NUMLOCK_ON), {"0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(console_keys(c.event), c.keys);
    }
}

TEST(ConsoleKeys, CursorAndFunctionKeysAsNulAndTheScanCode) {
    struct Case {
        WORD virtual_key;
        int code;
    } cases[] = {
        {VK_UP, 72},   {VK_DOWN, 80},  {VK_LEFT, 75}, {VK_RIGHT, 77},  {VK_HOME, 71},
        {VK_END, 79},  {VK_PRIOR, 73}, {VK_NEXT, 81}, {VK_INSERT, 82}, {VK_DELETE, 83},
        {VK_F1, 59},   {VK_F2, 60},    {VK_F5, 63},   {VK_F6, 64},     {VK_F10, 68},
        {VK_F11, 133}, {VK_F12, 134},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.virtual_key);
        // The grey keys and, with NUMLOCK off, the keypad's own.
        EXPECT_EQ(console_keys(key(c.virtual_key, 0, ENHANCED_KEY)), Keys{scan(c.code)});
        EXPECT_EQ(console_keys(key(c.virtual_key, 0)), Keys{scan(c.code)});
    }
    EXPECT_EQ(console_keys(key(VK_TAB, L'\t', SHIFT_PRESSED)), Keys{scan(15)});
}

TEST(ConsoleKeys, ReleasesModifiersAndUnknownKeysGiveNothingRepeatsGiveOneKeyEach) {
    EXPECT_EQ(console_keys(key('A', L'a', 0, 1, FALSE)), Keys{});
    EXPECT_EQ(console_keys(key(VK_UP, 0, ENHANCED_KEY, 1, FALSE)), Keys{});
    EXPECT_EQ(console_keys(key(VK_SHIFT, 0, SHIFT_PRESSED)), Keys{});
    EXPECT_EQ(console_keys(key(VK_CONTROL, 0, LEFT_CTRL_PRESSED)), Keys{});
    EXPECT_EQ(console_keys(key(VK_MENU, 0, LEFT_ALT_PRESSED)), Keys{});
    EXPECT_EQ(console_keys(key(VK_NUMLOCK, 0, NUMLOCK_ON)), Keys{});
    EXPECT_EQ(console_keys(key(VK_CLEAR, 0)), Keys{});  // keypad 5 with NUMLOCK off
    // A character code page 437 does not have.
    EXPECT_EQ(console_keys(key(0, L'\u20ac')), Keys{});

    EXPECT_EQ(console_keys(key(VK_DOWN, 0, ENHANCED_KEY, 3)), (Keys{scan(80), scan(80), scan(80)}));
    EXPECT_EQ(console_keys(key('2', L'2', 0, 2)), (Keys{"2", "2"}));
}

}  // namespace
}  // namespace kv
