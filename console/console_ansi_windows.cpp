#include "console/console_ansi_windows.h"

#include <cwctype>

#include "console/screen.h"

namespace kv {

namespace {
constexpr wchar_t kEscape = 0x1b;

// ANSI colour numbers 0..7 (black, red, green, yellow, blue, magenta, cyan, white) as console
// colours (blue 1, green 2, red 4, as the PC's).
constexpr WORD kConsoleHue[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::vector<int> parameters(std::wstring_view text) {
    std::vector<int> numbers{0};
    for (wchar_t c : text) {
        if (c >= L'0' && c <= L'9') {
            if (numbers.back() < 10000) numbers.back() = numbers.back() * 10 + (c - L'0');
        } else if (c == L';') {
            numbers.push_back(0);
        }
    }
    return numbers;
}
}  // namespace

ConsoleAnsi::ConsoleAnsi(HANDLE console, WORD attributes)
    : console_(console), default_attributes_(attributes), attributes_(attributes) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(console_, &info)) {
        top_ = info.srWindow.Top;
        left_ = info.srWindow.Left;
    }
}

void ConsoleAnsi::write(std::wstring_view text) {
    for (wchar_t c : text) {
        if (!sequence_.empty()) {
            sequence_.push_back(c);
            if (sequence_.size() == 2) {
                if (c != L'[') sequence_.clear();  // not a control sequence: dropped
                continue;
            }
            if (c >= 0x40 && c <= 0x7e) {
                sequence(c);
                sequence_.clear();
            } else if (sequence_.size() > 32) {
                sequence_.clear();
            }
            continue;
        }
        if (c == kEscape) {
            flush_text();
            sequence_.push_back(c);
            continue;
        }
        text_.push_back(c);
    }
    flush_text();
}

void ConsoleAnsi::flush_text() {
    if (text_.empty()) return;
    DWORD written = 0;
    ::WriteConsoleW(console_, text_.data(), static_cast<DWORD>(text_.size()), &written, nullptr);
    text_.clear();
}

void ConsoleAnsi::sequence(wchar_t final_char) {
    std::wstring_view body(sequence_);
    body = body.substr(2, body.size() - 3);  // between "ESC [" and the final character
    const bool private_mode = !body.empty() && body.front() == L'?';
    std::vector<int> n = parameters(body);
    switch (final_char) {
        case L'H': {
            int row = n.size() > 0 && n[0] > 0 ? n[0] : 1;
            int col = n.size() > 1 && n[1] > 0 ? n[1] : 1;
            COORD at{static_cast<SHORT>(left_ + col - 1), static_cast<SHORT>(top_ + row - 1)};
            ::SetConsoleCursorPosition(console_, at);
            break;
        }
        case L'm':
            for (int p : n) {
                if (p == 0) {
                    attributes_ = default_attributes_;
                } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
                    WORD fg = static_cast<WORD>(kConsoleHue[p % 10] | (p >= 90 ? 8 : 0));
                    attributes_ = static_cast<WORD>((attributes_ & ~0x0F) | fg);
                } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
                    WORD bg = static_cast<WORD>(kConsoleHue[p % 10] | (p >= 100 ? 8 : 0));
                    attributes_ = static_cast<WORD>((attributes_ & ~0xF0) | (bg << 4));
                }
            }
            ::SetConsoleTextAttribute(console_, attributes_);
            break;
        case L'J':
            if (n[0] == 2) {
                for (SHORT row = 0; row < kScreenRows; ++row) {
                    COORD at{left_, static_cast<SHORT>(top_ + row)};
                    DWORD done = 0;
                    ::FillConsoleOutputCharacterW(console_, L' ', kScreenCols, at, &done);
                    ::FillConsoleOutputAttribute(console_, attributes_, kScreenCols, at, &done);
                }
            }
            break;
        case L'h':
        case L'l':
            if (private_mode && n[0] == 25) {
                CONSOLE_CURSOR_INFO cursor{};
                if (::GetConsoleCursorInfo(console_, &cursor)) {
                    cursor.bVisible = final_char == L'h';
                    ::SetConsoleCursorInfo(console_, &cursor);
                }
            }
            break;
        default:
            break;
    }
}

}  // namespace kv
