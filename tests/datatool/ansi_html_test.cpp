// The bulletin and news twins as a terminal shows them: sequences, cursor, code page 437.
#include "datatool/ansi_html.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

struct Case {
    const char* what;
    std::string ansi;
    std::string html;
};

TEST(AnsiHtml, ShowsTheTextAsATerminalDoes) {
    const std::string x80(80, 'x');
    const Case cases[] = {
        {"plain text", "plain", "plain"},
        {"a colour, then reset", "\x1b[31mred\x1b[0m back", "<span class=\"f1\">red </span>back"},
        {"bright", "\x1b[1;33mYellow", "<span class=\"f11\">Yellow</span>"},
        {"bright reset by an empty SGR", "\x1b[1;32mG\x1b[mN", "<span class=\"f10\">G</span>N"},
        {"the game's green-then-off", "\x1b[32;0mX", "X"},
        {"background and default foreground", "\x1b[44;37mW", "<span class=\"b4\">W</span>"},
        {"reverse", "\x1b[7mR", "<span class=\"f0 b7\">R</span>"},
        {"bright foreground codes", "\x1b[94mB", "<span class=\"f12\">B</span>"},
        {"the bulletin's rule", "\x1b[0;31m\xCD\xCD", "<span class=\"f1\">\u2550\u2550</span>"},
        {"blanks on black join the coloured run", "\x1b[33ma b", "<span class=\"f3\">a b</span>"},
        {"cursor forward", "A\x1b[5CB", "A     B"},
        {"cursor forward stops at column 80", "\x1b[99CZ", std::string(79, ' ') + "Z"},
        {"cursor back", "abcd\x1b[2DX", "abXd"},
        {"cursor position", "first\r\nsecond\x1b[1;3HX", "fiXst\nsecond"},
        {"cursor position without row", "abc\x1b[HZ", "Zbc"},
        {"cursor up", "one\r\ntwo\x1b[AX", "oneX\ntwo"},
        {"cursor saved and restored", "ab\x1b[sXYZ\x1b[uQ", "abQYZ"},
        {"clear screen homes the cursor", "old text\r\nmore\x1b[2Jnew", "new"},
        {"erase to the end of the line", "abcdef\x1b[3D\x1b[K", "abc"},
        {"unknown sequences dropped", "a\x1b[?25lb\x1b[6nc\x1b(Bd", "abcd"},
        {"a window title dropped with its text", "a\x1b]0;title\x07z", "az"},
        {"a lone ESC at the end", "end\x1b", "end"},
        {"an unfinished sequence at the end", "end\x1b[1;3", "end"},
        {"a broken sequence drops itself, not the text", "a\x1b[3\r\nb", "a\nb"},
        {"code page 437", "\xC9\xCD\xBB \x8E \xB0", "\u2554\u2550\u2557 \u00C4 \u2591"},
        {"control bytes as their glyphs, NUL as a blank",
         std::string("a\x01"
                     "b\x00"
                     "c\x07",
                     6),
         "a\u263Ab c"},
        {"escaping", "</pre><b>&\"", "&lt;/pre&gt;&lt;b&gt;&amp;&quot;"},
        {"a long line wraps at 80", x80 + "yz", x80 + "\nyz"},
        {"80 characters then CR LF: no empty line", x80 + "\r\ny", x80 + "\ny"},
        {"LF alone starts a new line", "a\nb", "a\nb"},
        {"tab", "a\tb", "a       b"},
        {"backspace", "ab\x08X", "aX"},
        {"Ctrl-Z ends the text",
         "a\x1a"
         "b",
         "a"},
        {"blank lines at the end dropped, at the start kept", "\r\n\r\na\r\n\r\n", "\n\na"},
        {"trailing blanks dropped", "a   \r\nb", "a\nb"},
    };
    for (const Case& c : cases) {
        const AnsiHtml shown = ansi_to_html(c.ansi);
        EXPECT_EQ(shown.html, c.html) << c.what;
        EXPECT_FALSE(shown.cut) << c.what;
    }
}

TEST(AnsiHtml, KeepsNoMoreRowsThanItsLimitHoweverFarTheCursorGoes) {
    std::string many;
    for (std::size_t i = 0; i < kAnsiMaxRows + 10; ++i) many += "x\r\n";
    const AnsiHtml shown = ansi_to_html(many + "\x1b[1;1Hlast");
    EXPECT_TRUE(shown.cut);
    std::size_t lines = 1;
    for (char c : shown.html) lines += c == '\n';
    EXPECT_EQ(lines, kAnsiMaxRows);
    // A million line feeds make no million rows.
    const AnsiHtml far = ansi_to_html(std::string(1000000, '\n') + "x");
    EXPECT_TRUE(far.cut);
    EXPECT_EQ(far.html, "");
}

}  // namespace
}  // namespace kv
