// ANSI text (the ".ANS" twins of the bulletin and the news) as a terminal shows it, turned into
// HTML: an 80-column grid of code page 437 characters with their colours.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// A terminal is 80 columns wide; rows past this many are not kept, so that no file, however
// long or however far its cursor moves, takes more memory than that.
inline constexpr std::size_t kAnsiColumns = 80;
inline constexpr std::size_t kAnsiMaxRows = 5000;

struct AnsiHtml {
    // The rows as the text of a <pre> element: lines joined by "\n", trailing blanks cut,
    // every character escaped, colours as spans of the classes "f0".."f15" (foreground, 7 the
    // default, left out) and "b0".."b15" (background, 0 the default, left out).
    std::string html;
    bool cut = false;  // the text reached past kAnsiMaxRows rows
};

// Renders code page 437 text with ANSI (ECMA-48) sequences as a terminal of 80 columns and 25
// rows shows it, scrolling: SGR colours, bright and reverse; the cursor moves (CUP, CUU, CUD,
// CUF, CUB, saved and restored), erasing of the screen (ED, which also homes the cursor, as
// ANSI.SYS does) and of the line (EL); CR, LF (which also returns the cursor), BS and TAB.
// A character written past column 80 goes to the next line first. Every other sequence is
// dropped (control strings such as a window title with their text), a lone ESC too, and BEL;
// a Ctrl-Z ends the text; any other control byte shows as its PC glyph.
AnsiHtml ansi_to_html(std::string_view cp437);

// The code point escaped for HTML text or an attribute value: & < > " as references, the
// control characters as their PC glyphs (NUL as a blank), characters that HTML does not allow
// (C1 controls, surrogates, noncharacters) as U+FFFD.
void append_html_char(std::string& out, char32_t cp);

// Code page 437 text escaped so, byte by byte.
std::string cp437_html(std::string_view text);

}  // namespace kv
