#include "console/console_keys_windows.h"

#include <optional>

#include "console/cp437.h"

namespace kv {

namespace {

std::string scan(int code) {
    return std::string(1, '\0') + static_cast<char>(code);
}

// The keys without a character, by their virtual-key code.
std::optional<std::string> special_key(WORD key) {
    switch (key) {
        case VK_UP:
            return scan(72);
        case VK_DOWN:
            return scan(80);
        case VK_LEFT:
            return scan(75);
        case VK_RIGHT:
            return scan(77);
        case VK_HOME:
            return scan(71);
        case VK_END:
            return scan(79);
        case VK_PRIOR:
            return scan(73);
        case VK_NEXT:
            return scan(81);
        case VK_INSERT:
            return scan(82);
        case VK_DELETE:
            return scan(83);
        case VK_F11:
            return scan(133);
        case VK_F12:
            return scan(134);
        default:
            break;
    }
    if (key >= VK_F1 && key <= VK_F10) return scan(59 + (key - VK_F1));
    return std::nullopt;
}

// A typed character as its code page 437 byte.
std::optional<std::string> character(wchar_t ch) {
    if (ch < 0x80) return std::string(1, static_cast<char>(ch));
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (cp437_to_unicode(static_cast<std::uint8_t>(b)) == static_cast<char32_t>(ch)) {
            return std::string(1, static_cast<char>(b));
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> console_keys(const KEY_EVENT_RECORD& event) {
    if (!event.bKeyDown) return {};
    std::optional<std::string> key;
    const wchar_t ch = event.uChar.UnicodeChar;
    if (event.wVirtualKeyCode == VK_TAB && (event.dwControlKeyState & SHIFT_PRESSED)) {
        key = scan(15);
    } else if (ch == L'\n') {
        key = std::string(1, '\r');  // Ctrl-Enter
    } else if (ch != 0) {
        key = character(ch);
    } else {
        key = special_key(event.wVirtualKeyCode);
    }
    if (!key) return {};
    return std::vector<std::string>(event.wRepeatCount == 0 ? 1 : event.wRepeatCount, *key);
}

}  // namespace kv
