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
}  // namespace

std::string message_file_name(int slot, std::string_view extension) {
    std::string name = std::to_string(slot);
    name.append(extension);
    return name;
}

void append_entry(const GameDir& dir, std::string_view file, std::span<const std::string> lines) {
    dir.append(file, entry_bytes(lines));
}

void append_entry(const GameDir& dir, std::string_view file,
                  std::initializer_list<std::string_view> lines) {
    dir.append(file, entry_bytes(lines));
}

void empty_file(const GameDir& dir, std::string_view file) {
    dir.truncate(file);
}

void message_block(const GameDir& dir, int slot, std::string_view colour,
                   std::initializer_list<std::string_view> lines) {
    message_block(dir, slot, colour, lines, lines);
}

void message_block(const GameDir& dir, int slot, std::string_view colour,
                   std::initializer_list<std::string_view> asc_lines,
                   std::initializer_list<std::string_view> ans_lines) {
    std::string bytes;
    fill_block(bytes, "", asc_lines);
    dir.append(message_file_name(slot, ".ASC"), bytes);
    fill_block(bytes, colour, ans_lines);
    dir.append(message_file_name(slot, ".ANS"), bytes);
}

void write_news(const GameDir& dir, std::string_view line, std::string_view colour) {
    std::string bytes;
    fill_block(bytes, "", {line});
    dir.append(kTodayNewsAsc, bytes);
    fill_block(bytes, colour, {line});
    dir.append(kTodayNewsAns, bytes);
}

}  // namespace kv
