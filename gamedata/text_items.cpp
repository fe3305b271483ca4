#include "gamedata/text_items.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv {

namespace {
constexpr std::size_t kBlock = 64 * 1024;
constexpr char kEndOfText = 26;  // Ctrl-Z

// Code 32 alone: a tab, like every other byte, is part of an item.
bool is_blank(char c) {
    return c == ' ';
}
bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}
bool ends_unquoted(char c) {
    return c == ',' || is_line_end(c);
}

using Lanes = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kLanes = sizeof(Lanes);

// The lanes of 16 bytes that hold a comma, CR or LF: 0xFF there, 0 elsewhere (the compiler's
// vector operations, on any processor).
Lanes separator_lanes(const char* at) {
    const Lanes comma = Lanes{} + static_cast<unsigned char>(',');
    const Lanes cr = Lanes{} + static_cast<unsigned char>('\r');
    const Lanes lf = Lanes{} + static_cast<unsigned char>('\n');
    Lanes bytes;
    std::memcpy(&bytes, at, kLanes);
    return (bytes == comma) | (bytes == cr) | (bytes == lf);
}

#if defined(__SSE2__)
// The sixteen lanes of `hit` (0xFF or 0) as sixteen bits, the first lane the lowest bit.
std::uint32_t lane_mask(Lanes hit) {
    __m128i lanes;
    std::memcpy(&lanes, &hit, sizeof lanes);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes));
}
#else
// Eight lanes (0xFF or 0, in memory order) as eight bits, the first lane the lowest bit: the
// top bit of each lane is gathered into the top byte by one multiplication.
std::uint64_t lane_bits(std::uint64_t lanes) {
    if constexpr (std::endian::native == std::endian::big) lanes = __builtin_bswap64(lanes);
    return ((lanes & 0x8080808080808080) * 0x0002040810204081) >> 56;
}

// The sixteen lanes of `hit` as sixteen bits, the first lane the lowest bit.
std::uint32_t lane_mask(Lanes hit) {
    std::uint64_t half[2];
    std::memcpy(half, &hit, sizeof half);
    return static_cast<std::uint32_t>(lane_bits(half[0]) | lane_bits(half[1]) << 8);
}
#endif

// The first comma, CR or LF in [from, end), or end: sixteen bytes at a step.
const char* find_separator(const char* from, const char* end) {
    while (static_cast<std::size_t>(end - from) >= kLanes) {
        if (const std::uint32_t bits = lane_mask(separator_lanes(from))) {
            return from + std::countr_zero(bits);
        }
        from += kLanes;
    }
    while (from < end && !ends_unquoted(*from)) ++from;
    return from;
}

// find_separator over one block for a caller that asks again and again, further on each time
// (copy_lines, item after item): the separators of 64 bytes at a time are kept as bits, so that
// the next one is found with a count of zero bits while it lies in the same 64 bytes.
class SeparatorScan {
  public:
    explicit SeparatorScan(const char* end) : end_(end) {}

    // The first comma, CR or LF in [from, end), or end; `from` never before the last call's.
    const char* next(const char* from) {
        for (;;) {
            if (base_ != nullptr && from < base_ + kWindow) {
                const std::uint64_t ahead =
                    bits_ & (~std::uint64_t{0} << static_cast<unsigned>(from - base_));
                if (ahead != 0) return base_ + std::countr_zero(ahead);
                from = base_ + kWindow;
            }
            if (static_cast<std::size_t>(end_ - from) < kWindow) return find_separator(from, end_);
            base_ = from;
            bits_ = 0;
            for (std::size_t i = 0; i < kWindow / kLanes; ++i) {
                bits_ |= std::uint64_t{lane_mask(separator_lanes(from + i * kLanes))}
                         << (i * kLanes);
            }
        }
    }

  private:
    static constexpr std::size_t kWindow = 64;
    const char* const end_;
    const char* base_ = nullptr;  // the 64 bytes whose separators `bits_` holds
    std::uint64_t bits_ = 0;
};

}  // namespace

TextItemReader::TextItemReader(const GameDir& dir, std::string_view name, ByteSource::Extent extent,
                               std::uint64_t most)
    : source_(dir, name, extent, most), block_(kBlock) {}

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
    return scan_item<const std::function<void(std::string_view)>>(nullptr);
}

bool TextItemReader::read_int16_item(std::optional<i16>& value) {
    // Most items of the queue and ticket files are a short number and its line end, well
    // inside the block: taken here in one pass. Anything else (a quote, a sign without digits,
    // another character, a longer number, the block's end close by) goes the general way.
    const char* p = block_.data() + pos_;
    const char* const end = block_.data() + end_;
    while (p < end && (is_blank(*p) || is_line_end(*p))) ++p;
    constexpr std::ptrdiff_t kRoom = 16;  // more than a sign, five digits and a CR LF
    if (end - p >= kRoom) {
        const bool negative = *p == '-';
        const char* const digits = p + (*p == '-' || *p == '+' ? 1 : 0);
        const char* q = digits;
        int number = 0;
        auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
        while (q - digits < 5 && is_digit(*q)) number = number * 10 + (*q++ - '0');
        const char* separator = q;
        while (separator < end && is_blank(*separator)) ++separator;
        // A sixth digit is neither a blank nor a separator: it ends up the general way too.
        if (q > digits && end - separator >= 2 && ends_unquoted(*separator) &&
            number <= (negative ? 32768 : 32767)) {
            value = static_cast<i16>(negative ? -number : number);
            const bool crlf = separator[0] == '\r' && separator[1] == '\n';
            pos_ = static_cast<std::size_t>(separator - block_.data()) + (crlf ? 2 : 1);
            return true;
        }
    }
    pos_ = static_cast<std::size_t>(p - block_.data());
    if (only_blanks_left()) return false;
    value = parse_int16(read_item_view());
    return true;
}

void TextItemReader::read_item_pieces(const std::function<void(std::string_view)>& piece) {
    scan_item(&piece);
}

// Finds the next item and takes it with its separator. Positions are offsets from pos_, which
// more() moves. Without `piece` the whole item stays in the block and a view of it is returned;
// with `piece` every part of the item already found is handed out and dropped before more() is
// called, so the block never holds more than one block of the item.
template <class Piece>
std::string_view TextItemReader::scan_item(Piece* piece) {
    skip_blanks();
    if (pos_ == end_)
        throw RunError(err::kInputPastEnd, source_.path() + ": input past end of file");

    std::size_t begin = 0;  // the item is [begin, stop)
    std::size_t at = 0;     // the scan
    auto hand_out = [&](std::size_t upto) {
        if (upto > begin) (*piece)(std::string_view(block_.data() + pos_ + begin, upto - begin));
        pos_ += upto;
        at -= upto;
        begin = 0;
    };
    // Moves `at` to the next separator in the block, or to the block's end.
    auto to_separator = [&] {
        const char* block = block_.data() + pos_;
        at = static_cast<std::size_t>(find_separator(block + at, block_.data() + end_) - block);
    };
    auto scan_to_separator = [&] {
        for (;;) {
            to_separator();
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
            to_separator();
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

namespace {
// The lines copy_lines hands out: filled up to a block, then handed out whole. Items are put
// straight into its storage (no growth check of a string for each of millions of short ones).
class LineBlock {
  public:
    explicit LineBlock(const std::function<void(std::string_view)>& out)
        : out_(out), bytes_(std::make_unique_for_overwrite<char[]>(kSize)) {}

    // `text` and, with `line_end`, CR LF after it.
    void put(const char* text, std::size_t size, bool line_end) {
        if (used_ + size + 2 > kSize) {
            hand_out();
            if (size + 2 > kSize) {
                out_(std::string_view(text, size));
                if (line_end) out_("\r\n");
                return;
            }
        }
        if (size > 0) std::memcpy(bytes_.get() + used_, text, size);  // an empty piece may be null
        used_ += size;
        if (line_end) {
            bytes_[used_] = '\r';
            bytes_[used_ + 1] = '\n';
            used_ += 2;
        }
        if (used_ >= kBlock) hand_out();
    }

    void hand_out() {
        if (used_ > 0) out_(std::string_view(bytes_.get(), used_));
        used_ = 0;
    }

  private:
    // A block, and room for what may be put in when it is nearly full.
    static constexpr std::size_t kSize = 2 * kBlock;
    const std::function<void(std::string_view)>& out_;
    std::unique_ptr<char[]> bytes_;
    std::size_t used_ = 0;
};
}  // namespace

void TextItemReader::copy_lines(const std::function<void(std::string_view)>& out) {
    LineBlock lines(out);
    auto piece = [&](std::string_view part) { lines.put(part.data(), part.size(), false); };
    for (;;) {
        // Unquoted items that end inside the block are taken here as scan_item would take
        // them. Only the separator's first byte is taken: the LF of a CR LF is then skipped as
        // a line end before the next item, which comes to the same.
        const char* p = block_.data() + pos_;
        const char* const end = block_.data() + end_;
        SeparatorScan scan(end);
        for (;;) {
            while (p < end && (is_blank(*p) || is_line_end(*p))) ++p;
            if (p == end || *p == '"') break;
            const char* const separator = scan.next(p);
            if (separator == end) break;
            const char* stop = separator;
            while (stop > p && is_blank(stop[-1])) --stop;
            lines.put(p, static_cast<std::size_t>(stop - p), true);
            p = separator + 1;
        }
        pos_ = static_cast<std::size_t>(p - block_.data());
        // A quoted item, one that runs past the block, or the end of the text.
        if (only_blanks_left()) break;
        scan_item(&piece);
        lines.put("\r\n", 2, false);
    }
    lines.hand_out();
}

std::optional<i16> parse_int16(std::string_view item) {
    const char* p = item.data();
    const char* end = p + item.size();
    while (p < end && is_blank(*p)) ++p;
    while (end > p && is_blank(end[-1])) --end;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    if (p == end) return std::nullopt;
    int value = 0;
    for (; p < end; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (digit > 9) return std::nullopt;
        value = value * 10 + static_cast<int>(digit);
        if (value > 32768) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 32767) return std::nullopt;
    return static_cast<i16>(value);
}

}  // namespace kv
