#include "gamedata/journal_format.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "gamedata/numbers.h"

namespace kv {

namespace {

std::string id_fields(const FileId& id) {
    return std::to_string(id.inode) + "\t" + std::to_string(id.size) + "\t" +
           std::to_string(id.mtime_ns);
}

std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

template <typename T>
T number(std::string_view text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        throw RunError(err::kDeviceIo, "damaged journal line field " + std::string(text));
    }
    return value;
}

FileId id_from(const std::vector<std::string_view>& f, std::size_t at) {
    return FileId{number<std::uint64_t>(f[at]), number<std::uint64_t>(f[at + 1]),
                  number<std::int64_t>(f[at + 2])};
}

}  // namespace

std::string format_line(const JournalLine& line) {
    std::string text(1, line.kind);
    switch (line.kind) {
        case 'L':
        case 'I':
            text += "\t" + id_fields(line.id);
            break;
        case 'S':
            text += "\t" + std::to_string(line.backup) + "\t" + std::to_string(line.cut) + "\t" +
                    id_fields(line.id);
            break;
        case 'B':
            text += "\t" + std::to_string(line.from) + "\t" + std::to_string(line.to) + "\t" +
                    std::to_string(line.hash);
            break;
        case 'Z':
            text += "\t" + std::to_string(line.id.inode) + "\t" + std::to_string(line.id.size);
            break;
        default:
            break;
    }
    if (line.kind != 'U') text += "\t" + line.path;
    return text + "\n";
}

JournalLine parse_line(std::string_view text) {
    const std::vector<std::string_view> f = split(text);
    JournalLine line;
    const std::size_t fields = f.size();
    line.kind = f[0].size() == 1 ? f[0][0] : '?';
    const auto expect = [&](std::size_t n) {
        if (fields != n) {
            throw RunError(err::kDeviceIo, "damaged journal line: " + std::string(text));
        }
    };
    switch (line.kind) {
        case 'U':
            expect(1);
            return line;
        case 'A':
        case 'G':
        case 'R':
            expect(2);
            break;
        case 'L':
        case 'I':
            expect(5);
            line.id = id_from(f, 1);
            break;
        case 'S':
            expect(7);
            line.backup = number<long>(f[1]);
            line.cut = number<long long>(f[2]);
            line.id = id_from(f, 3);
            break;
        case 'B':
            expect(5);
            line.from = number<std::uint64_t>(f[1]);
            line.to = number<std::uint64_t>(f[2]);
            line.hash = number<std::uint64_t>(f[3]);
            break;
        case 'Z':
            expect(4);
            line.id.inode = number<std::uint64_t>(f[1]);
            line.id.size = number<std::uint64_t>(f[2]);
            break;
        default:
            expect(0);  // no such kind
    }
    line.path = std::string(f.back());
    return line;
}

// 64-bit words in the machine's byte order (the journal is read where it was written), then
// the length.
void BlockHash::add(std::string_view bytes) {
    std::size_t i = 0;
    while (fill_ != 0 && i < bytes.size()) take(static_cast<unsigned char>(bytes[i++]));
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, bytes.data() + i, 8);
        mix(w);
    }
    while (i < bytes.size()) take(static_cast<unsigned char>(bytes[i++]));
    length_ += bytes.size();
}

std::uint64_t BlockHash::value() const {
    BlockHash last = *this;
    last.mix(word_);
    last.mix(length_);
    return last.h_;
}

void BlockHash::take(unsigned char c) {
    word_ |= static_cast<std::uint64_t>(c) << (8 * fill_);
    if (++fill_ == 8) {
        mix(word_);
        word_ = 0;
        fill_ = 0;
    }
}

void BlockHash::mix(std::uint64_t w) {
    h_ = (h_ ^ w) * 0x9E3779B97F4A7C15ULL;
    h_ ^= h_ >> 29;
}

std::uint64_t block_hash(std::string_view bytes) {
    BlockHash h;
    h.add(bytes);
    return h.value();
}

}  // namespace kv
