// The players' message files and the galactic news: twins in plain text (".ASC") and ANSI
// colour (".ANS"), CR LF lines, each entry appended whole (GameDir::append: during a night
// held in the file's buffer and written in blocks of whole entries).
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "gamedata/game_dir.h"

namespace kv {

// Colour sequences of the ANSI twins, the escape character included.
namespace ansi {
inline constexpr std::string_view kRed = "\x1b[0;31m";
inline constexpr std::string_view kGreen = "\x1b[0;32m";
inline constexpr std::string_view kBlue = "\x1b[0;34m";
inline constexpr std::string_view kWhite = "\x1b[37m";
inline constexpr std::string_view kBrightRed = "\x1b[1;31m";
inline constexpr std::string_view kBrightGreen = "\x1b[1;32m";
inline constexpr std::string_view kBrightYellow = "\x1b[1;33m";
inline constexpr std::string_view kBrightWhite = "\x1b[1;37m";
inline constexpr std::string_view kGreenThenOff = "\x1b[32;0m";
}  // namespace ansi

inline constexpr const char* kTodayNewsAsc = "TNEWS.ASC";
inline constexpr const char* kTodayNewsAns = "TNEWS.ANS";
inline constexpr const char* kYesterdayNewsAsc = "YNEWS.ASC";
inline constexpr const char* kYesterdayNewsAns = "YNEWS.ANS";

// Text a player typed (an empire's name) as the files a terminal shows take it: each control
// byte (below 32, and 127) a blank, one for one, so that no escape sequence, Ctrl-Z or line end
// typed into a name reaches a caller's screen and the bulletin's columns stay. The records keep
// the name as typed.
std::string terminal_text(std::string_view typed);

// A line put together from its parts, in one allocation (the night builds hundreds of thousands).
std::string join(std::initializer_list<std::string_view> parts);

// "7.ASC", "12.ANS": the slot number in decimal, then the extension (".ASC", ".ANS", ".TRT").
std::string message_file_name(int slot, std::string_view extension);

// Appends the lines, each with CR LF, as one entry.
void append_entry(GameDir& dir, std::string_view file, std::span<const std::string> lines);
void append_entry(GameDir& dir, std::string_view file,
                  std::initializer_list<std::string_view> lines);

// Creates the file, or empties it.
void empty_file(GameDir& dir, std::string_view file);

// One message to one empire: an entry of an empty line and the lines to its ".ASC" file, then
// the same to its ".ANS" file with `colour` before the first line.
void message_block(GameDir& dir, int slot, std::string_view colour,
                   std::initializer_list<std::string_view> lines);

// The same where the two twins' lines differ: `asc_lines` to ".ASC", `ans_lines` to ".ANS".
void message_block(GameDir& dir, int slot, std::string_view colour,
                   std::initializer_list<std::string_view> asc_lines,
                   std::initializer_list<std::string_view> ans_lines);

// One news block: an empty line and the line to TNEWS.ASC, then an empty line and `colour`
// with the line to TNEWS.ANS.
void write_news(GameDir& dir, std::string_view line, std::string_view colour = ansi::kBrightRed);

}  // namespace kv
