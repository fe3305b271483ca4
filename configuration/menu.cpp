#include "configuration/menu.h"

#include <charconv>
#include <cmath>

#include "console/keyboard.h"
#include "console/progress.h"

namespace kv {

namespace {
constexpr char kEnter = '\r';
constexpr char kBackspace = 8;
constexpr char kEscape = 27;
constexpr std::size_t kEntryLimit = 25;
constexpr int kPromptRow = 23;
constexpr int kPromptColumn = 5;
constexpr std::size_t kTextShown = 25;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string fit_label(std::string_view label) {
    std::string text(label.substr(0, kLabelWidth));
    text.resize(kLabelWidth, ' ');
    return text;
}

const std::string& later_label(const MenuItem& item) {
    return item.redraw_label.empty() ? item.label : item.redraw_label;
}

// A key the text can hold: one character that is not a control character (Enter, backspace,
// Escape, tab, ...) nor DEL; cursor and function keys come as two.
bool is_typed_character(std::string_view key) {
    if (key.size() != 1) return false;
    const auto c = static_cast<unsigned char>(key[0]);
    return c >= 32 && c != 127;
}

// The terminal shows the cursor for as long as this exists.
class ShownCursor {
  public:
    explicit ShownCursor(Screen& screen) : screen_(screen) { screen_.show_cursor(true); }
    ~ShownCursor() { screen_.show_cursor(false); }
    ShownCursor(const ShownCursor&) = delete;
    ShownCursor& operator=(const ShownCursor&) = delete;

  private:
    Screen& screen_;
};
}  // namespace

std::string next_key(ConfigSession& session) {
    session.screen.present();
    std::optional<std::string> key = session.keys.read_key();
    if (!key) throw InputEnded{};
    return *key;
}

std::string text_value(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // A path from an edited GAME.CFG may be longer than anything the line editor takes; it is
    // shown cut so that it stays within the columns a redraw blanks, inside the menu box.
    return "> " + std::string(text.substr(0, kTextShown));
}
std::string flag_value(bool on) {
    return on ? "> Yes" : "> No";
}
std::string printed_value(i64 value) {
    return "> " + num_text(value) + " ";
}
std::string number_value(i64 value) {
    return ">" + num_text(value);
}

std::string menu_item_text(const MenuItem& item, bool first_drawing) {
    std::string text = fit_label(first_drawing ? item.label : later_label(item));
    if (item.value) text += item.value();
    return text;
}

void draw_item_normal(Screen& screen, const MenuItem& item) {
    screen.set_colour(colour::kWhite, colour::kBlack);
    if (item.blank_width > 0) {
        screen.move(item.row, kValueColumn);
        screen.write(std::string(static_cast<std::size_t>(item.blank_width), ' '));
    }
    screen.move(item.row, kItemColumn);
    screen.write(menu_item_text(item, false));
}

void draw_item_highlighted(Screen& screen, const MenuItem& item) {
    screen.set_colour(colour::kWhite, colour::kGreen);
    screen.move(item.row, kItemColumn);
    screen.write(item.value ? menu_item_text(item, false) : later_label(item));
}

void draw_menu_screen(Screen& screen, const std::vector<MenuItem>& items, int current) {
    draw_frame(screen, 7, 4, 74, 20, colour::kWhite, colour::kBlack);
    for (const MenuItem& item : items) {
        screen.move(item.row, kItemColumn);
        screen.write(menu_item_text(item, true));
    }
    const MenuItem& item = items.at(static_cast<std::size_t>(current - 1));
    draw_item_normal(screen, item);
    draw_item_highlighted(screen, item);
}

bool move_highlight(Screen& screen, const std::vector<MenuItem>& items, int& current,
                    std::string_view key) {
    const bool up = key == "8" || key == kKeyUp;
    if (!up && key != "2" && key != kKeyDown) return false;
    const int count = static_cast<int>(items.size());
    auto at = [&](int n) -> const MenuItem& { return items.at(static_cast<std::size_t>(n - 1)); };
    draw_item_normal(screen, at(current));
    if (up) {
        current = current == 1 ? count : current - 1;
    } else {
        current = current == count ? 1 : current + 1;
    }
    draw_item_highlighted(screen, at(current));
    return true;
}

void run_settings_screen(ConfigSession& session, const std::vector<MenuItem>& items) {
    Screen& screen = session.screen;
    int current = 1;
    auto at = [&](int n) -> const MenuItem& { return items.at(static_cast<std::size_t>(n - 1)); };
    draw_menu_screen(screen, items, current);
    for (;;) {
        std::string key = next_key(session);
        if (move_highlight(screen, items, current, key)) continue;
        if (key.size() == 1 && key[0] == kEnter) {
            const MenuItem& item = at(current);
            if (!item.enter) return;
            item.enter(session);
            draw_item_normal(screen, item);
            draw_item_highlighted(screen, item);
        }
    }
}

std::string line_editor(ConfigSession& session, std::string_view prompt) {
    Screen& screen = session.screen;
    screen.set_colour(colour::kLightRed, colour::kLightBlue);
    screen.move(kPromptRow, kPromptColumn);
    screen.write(std::string(prompt) + " ");
    const int field_column = screen.col();
    screen.set_colour(colour::kWhite, colour::kBlack);
    screen.write(std::string(static_cast<std::size_t>(77 - field_column), ' '), true);
    screen.move(kPromptRow, field_column);

    ShownCursor shown(screen);
    std::string text;
    std::size_t at = 0;  // where the cursor stands in the text
    // The text from `from` on written again, with a blank behind it for a character removed.
    auto show_from = [&](std::size_t from) {
        screen.move(kPromptRow, field_column + static_cast<int>(from));
        screen.write(text.substr(from) + " ");
    };
    for (;;) {
        const std::string key = next_key(session);
        if (key.size() == 1 && key[0] == kEnter) break;
        if (key.size() == 1 && key[0] == kEscape) {
            text.clear();
            break;
        }
        if (key.size() == 1 && key[0] == kBackspace) {
            if (at > 0) {
                text.erase(--at, 1);
                show_from(at);
            }
        } else if (key == kKeyDelete) {
            if (at < text.size()) {
                text.erase(at, 1);
                show_from(at);
            }
        } else if (key == kKeyLeft) {
            if (at > 0) --at;
        } else if (key == kKeyRight) {
            if (at < text.size()) ++at;
        } else if (key == kKeyHome) {
            at = 0;
        } else if (key == kKeyEnd) {
            at = text.size();
        } else if (is_typed_character(key) && text.size() < kEntryLimit) {
            text.insert(at, key);
            show_from(at++);
        }
        screen.move(kPromptRow, field_column + static_cast<int>(at));
    }

    screen.set_colour(colour::kWhite, colour::kLightBlue);
    screen.move(kPromptRow, 2);
    screen.write(std::string(78, ' '), true);
    return text;
}

double typed_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    std::size_t end = i;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        std::size_t exponent_start = j;
        while (j < text.size() && is_digit(text[j])) ++j;
        if (j > exponent_start) end = j;
    }
    // from_chars takes no leading '+'; the number is the same without it.
    std::string_view number = text.substr(start, end - start);
    if (number.front() == '+') number.remove_prefix(1);
    double value = 0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond a double: too large for any field, or so small that it is 0.
        std::size_t e = number.find_first_of("eE");
        if (e != std::string_view::npos && number[e + 1] == '-') return 0;
        return number.front() == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    return value;
}

bool enter_number(std::string_view text, i16& field) {
    if (text.empty()) return false;
    return skip_on_failure([&] { field = nearest16(typed_number(text)); });
}

bool enter_number(std::string_view text, i32& field) {
    if (text.empty()) return false;
    return skip_on_failure([&] { field = nearest32(typed_number(text)); });
}

}  // namespace kv
