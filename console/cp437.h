// Code page 437, the character set of the game's screens and files, shown as Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The Unicode character a PC text screen shows for the byte (every code point is below
// U+10000).
char32_t cp437_to_unicode(std::uint8_t ch);

// Appends the UTF-8 form of a code point (up to U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

// Code page 437 bytes as UTF-8 text that keeps every byte: the control bytes (NUL included)
// and DEL stay the control characters of their own code, every other byte is its character.
std::string cp437_to_utf8(std::string_view bytes);

// Code page 437 bytes as UTF-8 text as a PC text screen shows them: every byte its glyph, so
// the text holds no control character (byte 0 shows as a blank, 27 as an arrow).
std::string cp437_glyphs_to_utf8(std::string_view bytes);

// The code page 437 byte of a character: a control character or DEL gives its own code, a
// character of the code page its byte, and the PC glyphs of the control bytes (a smiling face,
// a house) give those bytes too. Nothing for a character the code page does not hold.
std::optional<std::uint8_t> unicode_to_cp437(char32_t cp);

// The character of the UTF-8 sequence that begins at `at`, which is moved past it; nothing for
// a broken sequence (then `at` is moved past its first byte).
std::optional<char32_t> next_utf8(std::string_view utf8, std::size_t& at);

// UTF-8 text as code page 437 bytes; when a character cannot be held (or the text is not
// UTF-8), nothing, with that character (U+FFFD for a broken sequence) in `refused`.
std::optional<std::string> utf8_to_cp437(std::string_view utf8, char32_t& refused);

}  // namespace kv
