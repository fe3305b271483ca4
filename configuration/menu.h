// Menu screens of the configuration program: the menu box with its items in normal and
// highlighted colours, the key loop of a settings screen, the line editor on row 23 and the
// conversion of typed text into numeric and text settings.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/session.h"
#include "console/screen.h"
#include "gamedata/numbers.h"
#include "gamedata/record_bytes.h"

namespace kv {

// The program's failure rule: an operation that fails is skipped without a message and the
// run goes on. Returns false when it was skipped.
template <typename Operation>
bool skip_on_failure(Operation&& operation) {
    try {
        operation();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Thrown when the keyboard has no more keys (the input ended or the program was
// interrupted): the run ends at once without saving.
struct InputEnded {};

// Shows the screen and waits for the next key; InputEnded when there is none.
std::string next_key(ConfigSession& session);

inline constexpr int kItemColumn = 11;
inline constexpr int kValueColumn = 46;
inline constexpr std::size_t kLabelWidth = 35;

// Value parts behind the 35-column label.
// "> " and the text without trailing blanks, its first 25 characters at most.
std::string text_value(std::string_view text);
std::string flag_value(bool on);       // "> Yes" / "> No"
std::string printed_value(i64 value);  // "> " and the printed number (" 7 ")
std::string number_value(i64 value);   // ">" and the number text (" 30")

struct MenuItem {
    int row = 0;
    std::string label;
    // The label when the item is drawn again after the screen's first drawing; empty when it
    // stays the same.
    std::string redraw_label;
    // The value part as it now stands; none for an item that only opens or leaves a screen.
    std::function<std::string()> value;
    // Blanks written from column 46 before the item is drawn in normal colours.
    int blank_width = 27;
    // What Enter does; none for "Exit".
    std::function<void(ConfigSession&)> enter;
};

// The item's text at column 11 in normal colours: the label in its 35-column field and the
// value part. `first_drawing` picks the label of the screen's first drawing.
std::string menu_item_text(const MenuItem& item, bool first_drawing);

void draw_item_normal(Screen& screen, const MenuItem& item);
void draw_item_highlighted(Screen& screen, const MenuItem& item);

// "8" or the up arrow moves the highlight to the previous item (from the first to the last),
// "2" or the down arrow to the next (from the last to the first). True when `key` was one of
// them; `current` counts from 1.
bool move_highlight(Screen& screen, const std::vector<MenuItem>& items, int& current,
                    std::string_view key);

// The menu box with every item in normal colours, then the current item (1-based) in normal
// colours and highlighted.
void draw_menu_screen(Screen& screen, const std::vector<MenuItem>& items, int current);

// Runs a settings screen from item 1 until Enter on its last item, "Exit"; the screen stays
// drawn.
void run_settings_screen(ConfigSession& session, const std::vector<MenuItem>& items);

// The line editor: the prompt on row 23, the entry field behind it with the cursor shown, and
// the text typed up to Enter (25 characters at most; may be empty). Typing inserts at the
// cursor; Left, Right, Home and End move it, backspace removes the character before it and
// Delete the one under it. Other cursor and function keys and control characters are
// ignored. Escape ends the edit with the empty text, which leaves every setting as it was.
std::string line_editor(ConfigSession& session, std::string_view prompt);

// The number a typed text starts with: blanks, sign, digits, point and digits, exponent, up
// to the first character that cannot continue it; 0 when there is none.
double typed_number(std::string_view text);

// Number entry: an empty text, or a number that does not fit the field after rounding
// (halves to the even neighbour), leaves the field as it is. Returns true when stored.
bool enter_number(std::string_view text, i16& field);
bool enter_number(std::string_view text, i32& field);

// Text entry: a non-empty text replaces the setting (cut or padded to a fixed field).
template <std::size_t N>
void enter_text(std::string_view text, FixedText<N>& field) {
    if (!text.empty()) field = text;
}
inline void enter_text(std::string_view text, std::string& setting) {
    if (!text.empty()) setting = std::string(text);
}

}  // namespace kv
