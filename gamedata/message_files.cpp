#include "gamedata/message_files.h"

namespace kv {

namespace {
template <typename Lines>
std::string entry_bytes(const Lines& lines) {
    std::string bytes;
    for (const auto& line : lines) {
        bytes.append(line);
        bytes.append("\r\n");
    }
    return bytes;
}

// Puts into `bytes` (emptied first, its storage kept for the twin) an empty line, then the
// lines, `prefix` before the first.
void fill_block(std::string& bytes, std::string_view prefix,
                std::initializer_list<std::string_view> lines) {
    bytes.assign("\r\n");
    bool first = true;
    for (std::string_view line : lines) {
        if (first) bytes.append(prefix);
        first = false;
        bytes.append(line);
        bytes.append("\r\n");
    }
}

// Appends fill_block's bytes to `file` as pieces, not put together first (a block of more than
// kHeldLines lines is).
constexpr std::size_t kHeldLines = 8;
void append_block(GameDir& dir, std::string_view file, std::string_view prefix,
                  std::initializer_list<std::string_view> lines) {
    if (lines.size() > kHeldLines) {
        std::string bytes;
        fill_block(bytes, prefix, lines);
        dir.append(file, bytes);
        return;
    }
    // Left as it is: only the first n are used (setting all of them to empty views first was
    // a tenth of a busy night's own time).
    union Pieces {
        Pieces() {}
        std::string_view at[2 + 2 * kHeldLines];
    } pieces;
    std::size_t n = 0;
    pieces.at[n++] = "\r\n";
    bool first = true;
    for (std::string_view line : lines) {
        if (first) pieces.at[n++] = prefix;
        first = false;
        pieces.at[n++] = line;
        pieces.at[n++] = "\r\n";
    }
    dir.append(file, std::span<const std::string_view>(pieces.at, n));
}
}  // namespace

std::string terminal_text(std::string_view typed) {
    std::string text(typed);
    for (char& c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) c = ' ';
    }
    return text;
}

std::string join(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    std::string line;
    line.reserve(size);
    for (std::string_view part : parts) line.append(part);
    return line;
}

std::string message_file_name(int slot, std::string_view extension) {
    std::string name = std::to_string(slot);
    name.append(extension);
    return name;
}

void append_entry(GameDir& dir, std::string_view file, std::span<const std::string> lines) {
    dir.append(file, entry_bytes(lines));
}

void append_entry(GameDir& dir, std::string_view file,
                  std::initializer_list<std::string_view> lines) {
    dir.append(file, entry_bytes(lines));
}

void empty_file(GameDir& dir, std::string_view file) {
    dir.replace_with_empty(file);
}

void message_block(GameDir& dir, int slot, std::string_view colour,
                   std::initializer_list<std::string_view> lines) {
    message_block(dir, slot, colour, lines, lines);
}

void message_block(GameDir& dir, int slot, std::string_view colour,
                   std::initializer_list<std::string_view> asc_lines,
                   std::initializer_list<std::string_view> ans_lines) {
    append_block(dir, message_file_name(slot, ".ASC"), "", asc_lines);
    append_block(dir, message_file_name(slot, ".ANS"), colour, ans_lines);
}

void write_news(GameDir& dir, std::string_view line, std::string_view colour) {
    append_block(dir, kTodayNewsAsc, "", {line});
    append_block(dir, kTodayNewsAns, colour, {line});
}

}  // namespace kv
