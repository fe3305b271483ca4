#include "gamedata/text_items.h"

namespace kv {

namespace {
bool is_blank(int c) {
    return c == ' ' || c == '\t';
}
bool is_line_end(int c) {
    return c == '\r' || c == '\n';
}
}  // namespace

TextItemReader::TextItemReader(const GameDir& dir, std::string_view name, ByteSource::Extent extent)
    : source_(dir, name, extent) {}

void TextItemReader::skip_blanks() {
    for (int c = source_.peek(); c >= 0 && (is_blank(c) || is_line_end(c)); c = source_.peek()) {
        source_.get();
    }
}

bool TextItemReader::only_blanks_left() {
    skip_blanks();
    return source_.peek() < 0;
}

std::string TextItemReader::read_item() {
    skip_blanks();
    int c = source_.peek();
    if (c < 0) throw RunError(err::kInputPastEnd, "input past end of file");

    std::string item;
    if (c == '"') {
        source_.get();
        for (c = source_.get(); c >= 0 && c != '"'; c = source_.get()) {
            item.push_back(static_cast<char>(c));
        }
        // Whatever follows the closing quote belongs to no item, up to the separator.
        for (c = source_.peek(); c >= 0 && c != ',' && !is_line_end(c); c = source_.peek()) {
            source_.get();
        }
    } else {
        for (c = source_.peek(); c >= 0 && c != ',' && !is_line_end(c); c = source_.peek()) {
            item.push_back(static_cast<char>(source_.get()));
        }
        while (!item.empty() && is_blank(static_cast<unsigned char>(item.back()))) item.pop_back();
    }
    // The separator: a comma, or one line end (CR LF counts as one).
    c = source_.peek();
    if (c == ',') {
        source_.get();
    } else if (c == '\r') {
        source_.get();
        if (source_.peek() == '\n') source_.get();
    } else if (c == '\n') {
        source_.get();
    }
    return item;
}

std::optional<i16> parse_int16(std::string_view item) {
    while (!item.empty() && is_blank(static_cast<unsigned char>(item.front())))
        item.remove_prefix(1);
    while (!item.empty() && is_blank(static_cast<unsigned char>(item.back())))
        item.remove_suffix(1);
    bool negative = false;
    if (!item.empty() && (item.front() == '-' || item.front() == '+')) {
        negative = item.front() == '-';
        item.remove_prefix(1);
    }
    if (item.empty()) return std::nullopt;
    i64 value = 0;
    for (char ch : item) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + (ch - '0');
        if (value > 32768) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < -32768 || value > 32767) return std::nullopt;
    return static_cast<i16>(value);
}

}  // namespace kv
