#include "configuration/menu.h"

#include <gtest/gtest.h>

#include "config_fixture.h"

namespace kv::test {
namespace {

using namespace std::string_view_literals;

class LineEditorTest : public ConfigTest {
  protected:
    // Runs the line editor until the keys run out, leaving its screen as it stood.
    void edit_without_enter(std::string_view keys_typed) {
        keys.type(keys_typed);
        EXPECT_THROW(line_editor(session, "Name of Sysop:"), InputEnded);
    }
};

TEST_F(LineEditorTest, PromptAndEntryFieldWhileTyping) {
    screen.set_colour(15, 9);
    screen.clear();
    edit_without_enter("Ab");
    // "Name of Sysop:" and a blank from column 5; the field from column 20 to 76.
    EXPECT_EQ(screen.row_text(23, 5, 19), "Name of Sysop: ");
    EXPECT_TRUE(coloured(23, 5, 19, 12, 9));
    EXPECT_EQ(screen.row_text(23, 20, 21), "Ab");
    EXPECT_TRUE(coloured(23, 20, 76, 15, 0));
    EXPECT_EQ(colour(23, 77), (std::pair{15, 9}));
    EXPECT_EQ(screen.row(), 23);
    EXPECT_EQ(screen.col(), 22);
}

TEST_F(LineEditorTest, EnterReturnsTextAndBlanksTheRow) {
    keys.type("Orrin\r");
    EXPECT_EQ(line_editor(session, "Name of Sysop:"), "Orrin");
    EXPECT_EQ(screen.row_text(23, 2, 79), std::string(78, ' '));
    EXPECT_TRUE(coloured(23, 2, 79, 15, 9));
    EXPECT_EQ(screen.row(), 24);
    EXPECT_EQ(screen.col(), 1);
}

TEST_F(LineEditorTest, BackspaceRemovesTheLastCharacterAndDoesNothingOnEmpty) {
    keys.type("\b\bab\bc\b\b\bd\r");
    EXPECT_EQ(line_editor(session, "Name of Sysop:"), "d");
    edit_without_enter("xy\b");
    EXPECT_EQ(screen.row_text(23, 20, 22), "x  ");
    EXPECT_EQ(screen.col(), 21);
}

TEST_F(LineEditorTest, TakesAtMost25Characters) {
    std::string thirty(30, 'q');
    keys.type(thirty + "\r");
    EXPECT_EQ(line_editor(session, "Prompt:"), std::string(25, 'q'));

    // After backspace there is room again.
    keys.type(std::string(25, 'a') + "zz\bb\r");
    EXPECT_EQ(line_editor(session, "Prompt:"), std::string(24, 'a') + "b");

    // A cursor key after 24 characters takes no room: the text holds only what was typed.
    keys.type(std::string(24, 'a'));
    keys.press(std::string(kKeyUp));
    keys.type("xy\r");
    EXPECT_EQ(line_editor(session, "Prompt:"), std::string(24, 'a') + "x");
}

// Keys from the keyboard's text: "<" Left, ">" Right, "^" Home, "$" End, "~" Delete, "!" Up,
// "_" Down, "#" F1, "%" Page Up, "&" Insert, "|" shift-tab, "@" F12; other characters
// as themselves.
std::vector<std::string> keys_of(std::string_view text) {
    std::vector<std::string> keys;
    for (char c : text) {
        switch (c) {
            case '<':
                keys.emplace_back("\0K", 2);
                break;
            case '>':
                keys.emplace_back("\0M", 2);
                break;
            case '^':
                keys.emplace_back("\0G", 2);
                break;
            case '$':
                keys.emplace_back("\0O", 2);
                break;
            case '~':
                keys.emplace_back("\0S", 2);
                break;
            case '!':
                keys.emplace_back("\0H", 2);
                break;
            case '_':
                keys.emplace_back("\0P", 2);
                break;
            case '#':
                keys.emplace_back("\0;", 2);
                break;
            case '%':
                keys.emplace_back("\0I", 2);
                break;
            case '&':
                keys.emplace_back("\0R", 2);
                break;
            case '|':
                keys.emplace_back("\0\x0F", 2);
                break;
            case '@':
                keys.emplace_back("\0\x86", 2);
                break;
            default:
                keys.emplace_back(1, c);
        }
    }
    return keys;
}

TEST_F(LineEditorTest, CursorKeysEditAtTheCursorAndOtherKeysAreIgnored) {
    struct Case {
        std::string_view keys;
        std::string text;
    };
    for (const Case& c : {
             Case{"Zeta<~\r"sv, "Zet"},
             {"Zeta<<X\r", "ZeXta"},
             {"Zeta^B\r", "BZeta"},
             {"Zeta^~~$s\r", "tas"},
             {"abc<<\b\r", "bc"},
             {"abc^\b~\r", "bc"},       // backspace at the start does nothing
             {"ab>>$~<<<<y\r", "yab"},  // Right, End and Delete at the end, Left at the start
             {"abc<<>d\r", "abdc"},
             {"a!_#%&|@b\r", "ab"},
             {"a\t\x01\x7f\x1a\0b\r"sv, "ab"},       // control characters, DEL and a lone NUL
             {"\x82t\xE9<\xFF\r", "\x82t\xFF\xE9"},  // the code page's upper half is text
         }) {
        for (const std::string& key : keys_of(c.keys)) keys.press(key);
        EXPECT_EQ(line_editor(session, "Prompt:"), c.text)
            << testing::PrintToString(std::string(c.keys));
        EXPECT_EQ(keys.remaining(), 0u);
    }

    // Inserting stops at 25 characters wherever the cursor stands.
    keys.type(std::string(25, 'a'));
    for (const std::string& key : keys_of("^xy$z\r")) keys.press(key);
    EXPECT_EQ(line_editor(session, "Prompt:"), std::string(25, 'a'));
}

TEST_F(LineEditorTest, TheFieldShowsTheTextWithTheCursorAtItsPlace) {
    screen.set_colour(15, 9);
    screen.clear();
    for (const std::string& key : keys_of("Zeta<<X")) keys.press(key);
    EXPECT_THROW(line_editor(session, "Name of Sysop:"), InputEnded);
    EXPECT_EQ(screen.row_text(23, 20, 25), "ZeXta ");
    EXPECT_TRUE(coloured(23, 20, 76, 15, 0));
    EXPECT_EQ(screen.col(), 23);

    // Removing before and under the cursor pulls the rest to the left and blanks the end.
    for (const std::string& key : keys_of("Zeta<<\b~")) keys.press(key);
    EXPECT_THROW(line_editor(session, "Name of Sysop:"), InputEnded);
    EXPECT_EQ(screen.row_text(23, 20, 25), "Za    ");
    EXPECT_TRUE(coloured(23, 20, 76, 15, 0));
    EXPECT_EQ(screen.col(), 21);

    for (const std::string& key : keys_of("Zeta^")) keys.press(key);
    EXPECT_THROW(line_editor(session, "Name of Sysop:"), InputEnded);
    EXPECT_EQ(screen.col(), 20);
}

TEST_F(LineEditorTest, TheCursorShowsWhileEditingOnly) {
    keys.type("ab\r");
    EXPECT_FALSE(screen.cursor_shown());
    line_editor(session, "Prompt:");
    EXPECT_EQ(keys.cursor_shown(), (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(screen.cursor_shown());
    // Also when the keys end in the middle of the edit.
    edit_without_enter("a");
    EXPECT_FALSE(screen.cursor_shown());
}

TEST_F(LineEditorTest, EscapeEndsTheEditWithAnEmptyText) {
    keys.type("Zeta\x1b");
    EXPECT_EQ(line_editor(session, "Prompt:"), "");
    EXPECT_EQ(screen.row_text(23, 2, 79), std::string(78, ' '));
    EXPECT_TRUE(coloured(23, 2, 79, 15, 9));
    // An empty text is no entry: the setting stays.
    i16 field = 7;
    keys.type("12\x1b");
    EXPECT_FALSE(enter_number(line_editor(session, "Prompt:"), field));
    EXPECT_EQ(field, 7);
}

TEST_F(LineEditorTest, EmptyEntry) {
    keys.type("\r");
    EXPECT_EQ(line_editor(session, "Prompt:"), "");
}

TEST(TypedNumber, ReadsTheNumberTheTextStartsWith) {
    struct Case {
        const char* text;
        double value;
    };
    for (const Case& c : {Case{"12", 12},
                          {"  -7", -7},
                          {"+4", 4},
                          {"2.5", 2.5},
                          {".25", .25},
                          {"1e3", 1000},
                          {"1.5E+1", 15},
                          {"4e-1", .4},
                          {"12abc", 12},
                          {"12e", 12},
                          {"12e+", 12},
                          {"3.x", 3},
                          {"1 2", 1},
                          {"abc", 0},
                          {"-", 0},
                          {".", 0},
                          {"e5", 0},
                          {"1e-999", 0}}) {
        EXPECT_DOUBLE_EQ(typed_number(c.text), c.value) << c.text;
    }
    EXPECT_GT(typed_number("1e999"), 1e300);
    EXPECT_LT(typed_number("-1e999"), -1e300);
}

TEST(NumberEntry, RoundsHalvesToEvenAndKeepsTheFieldWhenOutOfRange) {
    struct Case {
        const char* text;
        i32 expect16;  // from a field holding 99
        i32 expect32;
    };
    for (const Case& c : {Case{"2.5", 2, 2},
                          {"3.5", 4, 4},
                          {"-1.5", -2, -2},
                          {"0.5", 0, 0},
                          {"100000", 99, 100000},
                          {"32767.4", 32767, 32767},
                          {"32767.5", 99, 32768},
                          {"-32768", -32768, -32768},
                          {"-32769", 99, -32769},
                          {"2147483648", 99, 99},
                          {"-2147483648", 99, -2147483647 - 1},
                          {"1e999", 99, 99},
                          {"letters", 0, 0},
                          {"12abc", 12, 12},
                          {"", 99, 99}}) {
        i16 f16 = 99;
        i32 f32 = 99;
        enter_number(c.text, f16);
        enter_number(c.text, f32);
        EXPECT_EQ(f16, c.expect16) << c.text;
        EXPECT_EQ(f32, c.expect32) << c.text;
    }
}

TEST(TextEntry, EmptyKeepsAndFixedFieldsAreCutOrPadded) {
    FixedText<25> name("Orrin Talvey");
    enter_text("", name);
    EXPECT_EQ(name.text(), "Orrin Talvey");
    enter_text("abcdefghijklmnopqrstuvwxyz1234", name);
    EXPECT_EQ(name.text(), "abcdefghijklmnopqrstuvwxy");
    enter_text("Bo", name);
    EXPECT_EQ(std::string(name.raw().data(), 25), "Bo" + std::string(23, ' '));

    std::string path = "SCFILE";
    enter_text("", path);
    EXPECT_EQ(path, "SCFILE");
    enter_text("C:\\BBS\\SCORES", path);
    EXPECT_EQ(path, "C:\\BBS\\SCORES");
}

TEST(ValueParts, NumberFormats) {
    EXPECT_EQ(printed_value(7), ">  7 ");
    EXPECT_EQ(printed_value(-7), "> -7 ");
    EXPECT_EQ(number_value(30), "> 30");
    EXPECT_EQ(number_value(-1), ">-1");
    EXPECT_EQ(text_value("Korvane BBS   "), "> Korvane BBS");
    EXPECT_EQ(flag_value(true), "> Yes");
    EXPECT_EQ(flag_value(false), "> No");
}

class MenuDrawingTest : public ConfigTest {
  protected:
    i16 value = 7;
    MenuItem valued() {
        MenuItem item;
        item.row = 6;
        item.label = "Daily number of turns";
        item.value = [this] { return printed_value(value); };
        item.enter = [this](ConfigSession& s) { enter_number(line_editor(s, "Turns:"), value); };
        return item;
    }
    MenuItem exit_item(int blank) {
        MenuItem item;
        item.row = 18;
        item.label = "Exit";
        item.blank_width = blank;
        return item;
    }
    void scribble(int row) {
        screen.set_colour(4, 4);
        screen.move(row, 8);
        screen.write(std::string(66, '#'));
    }
};

TEST_F(MenuDrawingTest, NormalItemBlanks27ColumnsThenWritesLabelAndValue) {
    scribble(6);
    draw_item_normal(screen, valued());
    EXPECT_EQ(screen.row_text(6, 8, 73),
              "###Daily number of turns              >  7 " + std::string(22, ' ') + "#");
    EXPECT_TRUE(coloured(6, 11, 72, 15, 0));
    EXPECT_EQ(colour(6, 73), (std::pair{4, 4}));
    EXPECT_EQ(colour(6, 10), (std::pair{4, 4}));
}

TEST_F(MenuDrawingTest, HighlightedItemsBlankNothing) {
    scribble(6);
    draw_item_highlighted(screen, valued());
    EXPECT_EQ(screen.row_text(6, 11, 51), "Daily number of turns              >  7 #");
    EXPECT_TRUE(coloured(6, 11, 50, 15, 2));
    EXPECT_EQ(colour(6, 51), (std::pair{4, 4}));

    // Without a value part only the bare label is covered.
    scribble(18);
    draw_item_highlighted(screen, exit_item(0));
    EXPECT_EQ(screen.row_text(18, 11, 15), "Exit#");
    EXPECT_TRUE(coloured(18, 11, 14, 15, 2));
    EXPECT_EQ(colour(18, 15), (std::pair{4, 4}));
}

TEST_F(MenuDrawingTest, ItemsWithoutValueBlankAsTold) {
    scribble(18);
    draw_item_normal(screen, exit_item(0));
    EXPECT_EQ(screen.row_text(18, 11, 46), "Exit" + std::string(31, ' ') + "#");
    scribble(18);
    draw_item_normal(screen, exit_item(25));
    EXPECT_EQ(screen.row_text(18, 46, 71), std::string(25, ' ') + "#");
}

TEST_F(MenuDrawingTest, LongLabelsAreCutTo35Columns) {
    MenuItem item = valued();
    item.label = "Starting number of planets";
    item.redraw_label = "Starting number of planets available";
    EXPECT_EQ(menu_item_text(item, true), "Starting number of planets         >  7 ");
    EXPECT_EQ(menu_item_text(item, false), "Starting number of planets availabl>  7 ");
}

TEST_F(MenuDrawingTest, SettingsKeyLoopWrapsEditsAndReturnsOnExit) {
    std::vector<MenuItem> items{valued(), exit_item(0)};
    // Up from item 1 to "Exit", down back to item 1, edit, down to "Exit", Enter.
    keys.type("8");
    EXPECT_THROW(run_settings_screen(session, items), InputEnded);
    EXPECT_TRUE(coloured(18, 11, 14, 15, 2));
    EXPECT_TRUE(coloured(6, 11, 50, 15, 0));
    EXPECT_EQ(screen.row_text(4, 7, 74), "\xC9" + std::string(66, '\xCD') + "\xBB");

    keys.type("82\r12\rx2\r");
    run_settings_screen(session, items);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(screen.row_text(6, 11, 50), "Daily number of turns              >  12");
    EXPECT_TRUE(coloured(18, 11, 14, 15, 2));
    EXPECT_TRUE(coloured(6, 11, 50, 15, 0));
    EXPECT_EQ(keys.remaining(), 0u);
    EXPECT_TRUE(keys.saw_prompt("Turns:"));
}

// The cursor keys move as "8" and "2" do, wrapping included.
TEST_F(MenuDrawingTest, UpAndDownArrowsMoveAsEightAndTwo) {
    std::vector<MenuItem> items{valued(), valued(), exit_item(0)};
    items[1].row = 7;
    keys.press(std::string(kKeyUp));  // from item 1 to "Exit"
    keys.type("\r");
    run_settings_screen(session, items);
    EXPECT_EQ(keys.remaining(), 0u);

    for (const std::string& key : keys_of("!!_")) keys.press(key);  // from 1 to 3, 2, 3
    EXPECT_THROW(run_settings_screen(session, items), InputEnded);
    EXPECT_TRUE(coloured(18, 11, 14, 15, 2));
    EXPECT_TRUE(coloured(6, 11, 50, 15, 0));
    EXPECT_TRUE(coloured(7, 11, 50, 15, 0));

    for (const std::string& key : keys_of("___")) keys.press(key);  // 2, 3, back to 1
    keys.type("\r5\r");
    EXPECT_THROW(run_settings_screen(session, items), InputEnded);
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(coloured(6, 11, 50, 15, 2));
}

}  // namespace
}  // namespace kv::test
