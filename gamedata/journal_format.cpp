#include "gamedata/journal_format.h"

#include <algorithm>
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

std::vector<std::string_view> split(std::string_view line, char at = '\t') {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t sep = line.find(at);
        fields.push_back(line.substr(0, sep));
        if (sep == std::string_view::npos) return fields;
        line.remove_prefix(sep + 1);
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
            text += "\t" + std::to_string(line.from) + "\t" + std::to_string(line.to) + "\t";
            for (std::size_t i = 0; i < line.hashes.size(); ++i) {
                if (i > 0) text += ",";
                text += std::to_string(line.hashes[i]);
            }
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
        case 'M':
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
            for (std::string_view hash : split(f[3], ',')) {
                line.hashes.push_back(number<std::uint64_t>(hash));
            }
            if (line.to < line.from || (line.hashes.size() != 1 &&
                                        line.hashes.size() != page_pieces(line.from, line.to))) {
                throw RunError(err::kDeviceIo, "damaged journal line: " + std::string(text));
            }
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

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 29);
}

}  // namespace

void BlockHash::step(const char* bytes) {
    for (int lane = 0; lane < 4; ++lane) {
        std::uint64_t w = 0;
        std::memcpy(&w, bytes + 8 * lane, 8);
        lanes_[lane] = mix(lanes_[lane], w);
    }
}

void BlockHash::add(std::string_view bytes) {
    length_ += bytes.size();
    if (fill_ > 0) {
        const std::size_t take = std::min(kStep - fill_, bytes.size());
        std::memcpy(pending_ + fill_, bytes.data(), take);
        fill_ += take;
        bytes.remove_prefix(take);
        if (fill_ < kStep) return;
        step(pending_);
        fill_ = 0;
    }
    while (bytes.size() >= kStep) {
        step(bytes.data());
        bytes.remove_prefix(kStep);
    }
    std::memcpy(pending_, bytes.data(), bytes.size());
    fill_ = bytes.size();
}

std::uint64_t BlockHash::value() const {
    char last[kStep] = {};
    std::memcpy(last, pending_, fill_);
    BlockHash end = *this;
    end.step(last);
    std::uint64_t h = mix(end.lanes_[0], length_);
    for (int lane = 1; lane < 4; ++lane) h = mix(h, end.lanes_[lane]);
    return h;
}

std::uint64_t block_hash(std::string_view bytes) {
    BlockHash h;
    h.add(bytes);
    return h.value();
}

std::size_t page_pieces(std::uint64_t from, std::uint64_t to) {
    if (to <= from) return 1;
    return static_cast<std::size_t>((to - 1) / kPageBytes - from / kPageBytes + 1);
}

std::uint64_t piece_end(std::uint64_t at, std::uint64_t to) {
    return std::min(to, (at / kPageBytes + 1) * kPageBytes);
}

std::vector<std::uint64_t> page_hashes(std::uint64_t from, std::string_view bytes) {
    const std::uint64_t to = from + bytes.size();
    std::vector<std::uint64_t> hashes;
    hashes.reserve(page_pieces(from, to));
    std::uint64_t at = from;
    do {
        const std::uint64_t end = piece_end(at, to);
        hashes.push_back(block_hash(
            bytes.substr(static_cast<std::size_t>(at - from), static_cast<std::size_t>(end - at))));
        at = end;
    } while (at < to);
    return hashes;
}

}  // namespace kv
