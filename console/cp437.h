// Code page 437, the character set of the game's screens and files, shown as Unicode.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// The Unicode character a PC text screen shows for the byte (every code point is below
// U+10000).
char32_t cp437_to_unicode(std::uint8_t ch);

// Appends the UTF-8 form of a code point below U+10000.
void append_utf8(std::string& out, char32_t cp);

}  // namespace kv
