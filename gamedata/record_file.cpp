#include "gamedata/record_file.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/numbers.h"

namespace kv {

namespace {
// The most the reader holds at once: whole records, about this many bytes.
constexpr std::size_t kBlock = 64 * 1024;
}  // namespace

RecordsHeld read_records(
    const GameDir& dir, std::string_view name, std::size_t record_size, std::size_t count,
    ShortFile rule, const std::function<void(std::size_t, std::span<const std::uint8_t>)>& each) {
    const std::size_t size = record_size * count;
    RecordsHeld held;
    std::size_t next = 0;  // the next record to hand on
    std::error_code ec;
    // A link that leads nowhere is a file that cannot be opened, not a missing one.
    held.found = std::filesystem::exists(std::filesystem::symlink_status(dir.resolve(name), ec));
    if (!held.found && rule == ShortFile::kStop) {
        throw RunError(err::kFileNotFound, std::string(name) + " not found");
    }
    if (held.found) {
        ByteSource source(dir, name, ByteSource::Extent::kToEnd, size);
        std::vector<std::uint8_t> block(
            std::min(size, record_size * std::max<std::size_t>(1, kBlock / record_size)));
        bool end = false;
        while (!end && held.bytes < size) {
            const std::size_t want = std::min(block.size(), size - held.bytes);
            std::size_t filled = 0;
            while (filled < want) {
                const std::size_t n =
                    source.read(reinterpret_cast<char*>(block.data()) + filled, want - filled);
                if (n == 0) {
                    end = true;
                    break;
                }
                filled += n;
            }
            held.bytes += filled;
            const std::span<const std::uint8_t> got(block.data(), filled);
            std::size_t at = 0;
            for (; at + record_size <= filled; at += record_size) {
                each(next++, got.subspan(at, record_size));
            }
            if (at < filled) {
                // The last record, cut short by the end of the file.
                each(next++, rule == ShortFile::kWholeRecords ? std::span<const std::uint8_t>{}
                                                              : got.subspan(at));
            }
        }
        held.records = held.bytes / record_size;
    }
    if (held.bytes < size && rule == ShortFile::kStop) {
        throw RunError(err::kInputPastEnd, std::string(name) + " holds " +
                                               std::to_string(held.bytes) + " bytes, not " +
                                               std::to_string(size));
    }
    while (next < count) each(next++, {});
    return held;
}

}  // namespace kv
