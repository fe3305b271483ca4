#include "gamedata/text_items.h"

#include <cstring>

namespace kv {

namespace {
constexpr std::size_t kBlock = 64 * 1024;
constexpr char kEndOfText = 26;  // Ctrl-Z

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}
bool ends_unquoted(char c) {
    return c == ',' || is_line_end(c);
}
}  // namespace

TextItemReader::TextItemReader(const GameDir& dir, std::string_view name, ByteSource::Extent extent)
    : source_(dir, name, extent), block_(kBlock) {}

// Reads more of the text after the unread bytes, which move to the start of the block (the
// block doubles when they fill it). False, with nothing read, at the end of the text.
bool TextItemReader::more() {
    if (ended_) return false;
    if (pos_ > 0) {
        dropped_ += pos_;
        std::memmove(block_.data(), block_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ == block_.size()) block_.resize(block_.size() * 2);
    char* fresh = block_.data() + end_;
    std::size_t n = source_.read(fresh, block_.size() - end_);
    if (n == 0) ended_ = true;
    if (const void* z = std::memchr(fresh, kEndOfText, n)) {
        n = static_cast<std::size_t>(static_cast<const char*>(z) - fresh);
        ended_ = true;
    }
    end_ += n;
    return n > 0;
}

void TextItemReader::skip_blanks() {
    for (;;) {
        while (pos_ < end_ && (is_blank(block_[pos_]) || is_line_end(block_[pos_]))) ++pos_;
        if (pos_ < end_ || !more()) return;
    }
}

bool TextItemReader::only_blanks_left() {
    skip_blanks();
    return pos_ == end_;
}

std::string_view TextItemReader::read_item_view() {
    return scan_item(nullptr);
}

void TextItemReader::read_item_pieces(const std::function<void(std::string_view)>& piece) {
    scan_item(&piece);
}

// Finds the next item and takes it with its separator. Positions are offsets from pos_, which
// more() moves. Without `piece` the whole item stays in the block and a view of it is returned;
// with `piece` every part of the item already found is handed out and dropped before more() is
// called, so the block never holds more than one block of the item.
std::string_view TextItemReader::scan_item(const std::function<void(std::string_view)>* piece) {
    skip_blanks();
    if (pos_ == end_) throw RunError(err::kInputPastEnd, "input past end of file");

    std::size_t begin = 0;  // the item is [begin, stop)
    std::size_t at = 0;     // the scan
    auto hand_out = [&](std::size_t upto) {
        if (upto > begin) (*piece)(std::string_view(block_.data() + pos_ + begin, upto - begin));
        pos_ += upto;
        at -= upto;
        begin = 0;
    };
    auto scan_to_separator = [&] {
        for (;;) {
            while (pos_ + at < end_ && !ends_unquoted(block_[pos_ + at])) ++at;
            if (pos_ + at < end_ || !more()) return;
        }
    };

    std::size_t stop;
    if (block_[pos_] == '"') {
        begin = at = 1;
        for (;;) {
            const char* from = block_.data() + pos_ + at;
            if (const void* q = std::memchr(from, '"', end_ - pos_ - at)) {
                at += static_cast<std::size_t>(static_cast<const char*>(q) - from);
                break;
            }
            at = end_ - pos_;
            if (piece) hand_out(at);
            if (!more()) break;
        }
        stop = at;
        if (pos_ + at < end_) {
            ++at;  // the closing quote; what follows it, up to the separator, is dropped
            if (piece) {
                hand_out(stop);
                stop = 0;
                ++pos_;
                --at;
            }
            scan_to_separator();
        }
    } else {
        for (;;) {
            while (pos_ + at < end_ && !ends_unquoted(block_[pos_ + at])) ++at;
            if (pos_ + at < end_) break;
            if (piece) {
                // Trailing blanks wait until it is known whether more of the item follows.
                std::size_t keep = at;
                while (keep > begin && is_blank(block_[pos_ + keep - 1])) --keep;
                hand_out(keep);
            }
            if (!more()) break;
        }
        stop = at;
        while (stop > begin && is_blank(block_[pos_ + stop - 1])) --stop;
    }
    if (piece) {
        hand_out(stop);
        (*piece)(std::string_view());  // nothing more; called at least once
        stop = 0;
    }

    // The separator: a comma, or one line end (CR LF counts as one).
    auto byte_at = [&](std::size_t offset) -> int {
        if (pos_ + offset >= end_ && !more()) return -1;
        return static_cast<unsigned char>(block_[pos_ + offset]);
    };
    const int c = byte_at(at);
    if (c == ',' || c == '\n') {
        ++at;
    } else if (c == '\r') {
        ++at;
        if (byte_at(at) == '\n') ++at;
    }
    const std::string_view item(block_.data() + pos_ + begin, stop - begin);
    pos_ += at;
    return item;
}

std::optional<i16> parse_int16(std::string_view item) {
    while (!item.empty() && is_blank(item.front())) item.remove_prefix(1);
    while (!item.empty() && is_blank(item.back())) item.remove_suffix(1);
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
