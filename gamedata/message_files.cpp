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

std::string block_bytes(std::string_view prefix, std::initializer_list<std::string_view> lines) {
    std::string bytes = "\r\n";
    bool first = true;
    for (std::string_view line : lines) {
        if (first) bytes.append(prefix);
        first = false;
        bytes.append(line);
        bytes.append("\r\n");
    }
    return bytes;
}
}  // namespace

std::string message_file_name(int slot, std::string_view extension) {
    return std::to_string(slot) + std::string(extension);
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
    dir.append(message_file_name(slot, ".ASC"), block_bytes("", lines));
    dir.append(message_file_name(slot, ".ANS"), block_bytes(colour, lines));
}

void message_block(const GameDir& dir, int slot, std::string_view colour,
                   std::initializer_list<std::string_view> asc_lines,
                   std::initializer_list<std::string_view> ans_lines) {
    dir.append(message_file_name(slot, ".ASC"), block_bytes("", asc_lines));
    dir.append(message_file_name(slot, ".ANS"), block_bytes(colour, ans_lines));
}

void write_news(const GameDir& dir, std::string_view line, std::string_view colour) {
    dir.append(kTodayNewsAsc, block_bytes("", {line}));
    dir.append(kTodayNewsAns, block_bytes(colour, {line}));
}

}  // namespace kv
