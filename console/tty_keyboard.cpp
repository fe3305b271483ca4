#include "console/tty_keyboard.h"

#include "console/cp437.h"

namespace kv {

namespace {
constexpr int kEscape = 27;
constexpr int kCtrlC = 3;

std::string scan(int code) {
    return std::string(1, '\0') + static_cast<char>(code);
}

// Cursor keys by the final character of their sequence (ESC [ x or ESC O x).
std::optional<std::string> cursor_key(int final_byte) {
    switch (final_byte) {
        case 'A':
            return scan(72);
        case 'B':
            return scan(80);
        case 'C':
            return scan(77);
        case 'D':
            return scan(75);
        case 'H':
            return scan(71);
        case 'F':
            return scan(79);
        case 'P':
            return scan(59);
        case 'Q':
            return scan(60);
        case 'R':
            return scan(61);
        case 'S':
            return scan(62);
        default:
            return std::nullopt;
    }
}

// Keys of the form ESC [ n ~.
std::optional<std::string> tilde_key(int n) {
    switch (n) {
        case 1:
        case 7:
            return scan(71);
        case 2:
            return scan(82);
        case 3:
            return scan(83);
        case 4:
        case 8:
            return scan(79);
        case 5:
            return scan(73);
        case 6:
            return scan(81);
        case 23:
            return scan(133);
        case 24:
            return scan(134);
        default:
            break;
    }
    if (n >= 11 && n <= 15) return scan(59 + n - 11);  // F1..F5
    if (n >= 17 && n <= 21) return scan(64 + n - 17);  // F6..F10
    return std::nullopt;
}
}  // namespace

int KeyDecoder::take(int timeout_ms) {
    if (pending_) {
        int b = *pending_;
        pending_.reset();
        return b;
    }
    return bytes_.next(timeout_ms);
}

std::optional<std::string> KeyDecoder::read_key() {
    while (!ended_) {
        int b = take(-1);
        if (b == KeyBytes::kTimedOut) continue;
        if (b == KeyBytes::kEnded || b == kCtrlC) {
            ended_ = true;
            interrupted_ = b == kCtrlC;
            break;
        }
        if (after_cr_ && b == '\n') {
            after_cr_ = false;
            continue;
        }
        after_cr_ = b == '\r';
        switch (b) {
            case 127:
            case 8:
                return std::string(1, '\b');
            case '\n':
                return std::string(1, '\r');
            case kEscape:
                if (auto key = after_escape()) return key;
                continue;
            default:
                if (b >= 0x80 && charset_ == Charset::kUtf8) {
                    if (auto key = utf8_character(b)) return key;
                    continue;
                }
                return std::string(1, static_cast<char>(b));
        }
    }
    return std::nullopt;
}

std::optional<std::string> KeyDecoder::after_escape() {
    int b = take(escape_wait_ms_);
    if (b == '[') return control_sequence();
    if (b == 'O') return single_shift();
    // A lone Escape; whatever came after it is a key of its own.
    if (b != KeyBytes::kTimedOut) pending_ = b;
    return std::string(1, static_cast<char>(kEscape));
}

std::optional<std::string> KeyDecoder::control_sequence() {
    int b = take(escape_wait_ms_);
    if (b == '[') {  // the Linux console's F1..F5: ESC [ [ A .. E
        b = take(escape_wait_ms_);
        if (b >= 'A' && b <= 'E') return scan(59 + b - 'A');
        if (b == KeyBytes::kEnded) pending_ = b;
        return std::nullopt;
    }
    // Only the first parameter tells the key; modifiers after a ';' do not matter here.
    int first_number = 0;
    bool in_first = true;
    while (b >= 0x20 && b <= 0x3F) {  // parameters and intermediates
        if (in_first && b >= '0' && b <= '9') {
            if (first_number < 1000) first_number = first_number * 10 + (b - '0');
        } else {
            in_first = false;
        }
        b = take(escape_wait_ms_);
    }
    if (b == KeyBytes::kEnded) pending_ = b;
    if (b < 0x40 || b > 0x7E) return std::nullopt;  // broken off
    if (b == '~') return tilde_key(first_number);
    if (b == 'Z') return scan(15);  // shift-tab
    return cursor_key(b);
}

std::optional<std::string> KeyDecoder::single_shift() {
    int b = take(escape_wait_ms_);
    if (b == KeyBytes::kEnded) pending_ = b;
    if (b >= 'p' && b <= 'y') return std::string(1, static_cast<char>('0' + (b - 'p')));
    switch (b) {
        case 'M':
            return std::string(1, '\r');
        case 'j':
            return "*";
        case 'k':
            return "+";
        case 'l':
            return ",";
        case 'm':
            return "-";
        case 'n':
            return ".";
        case 'o':
            return "/";
        case 'X':
            return "=";
        default:
            return cursor_key(b);
    }
}

std::optional<std::string> KeyDecoder::utf8_character(int lead) {
    int more = 0;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        cp = static_cast<char32_t>(lead & 0x1F);
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        cp = static_cast<char32_t>(lead & 0x0F);
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        cp = static_cast<char32_t>(lead & 0x07);
    } else {
        return std::nullopt;  // not the start of a character
    }
    for (int i = 0; i < more; ++i) {
        int b = take(escape_wait_ms_);
        if (b < 0x80 || b > 0xBF) {
            // Broken off: whatever came instead is a key of its own.
            if (b != KeyBytes::kTimedOut) pending_ = b;
            return std::nullopt;
        }
        cp = (cp << 6) | static_cast<char32_t>(b & 0x3F);
    }
    // Only the code page's upper half: the glyphs of its control bytes must not turn into
    // Enter, backspace or Escape.
    for (int ch = 0x80; ch <= 0xFF; ++ch) {
        if (cp437_to_unicode(static_cast<std::uint8_t>(ch)) == cp) {
            return std::string(1, static_cast<char>(ch));
        }
    }
    return std::nullopt;
}

}  // namespace kv
