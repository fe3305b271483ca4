#include "datatool/remove.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <span>

#include "gamedata/queue_files.h"
#include "gamedata/text_items.h"

namespace kv {

namespace {

using Items = std::span<const std::optional<i16>>;

// The file's bytes without the entries of `count` items that `drop` picks, or nothing when
// the file is missing or loses no entry.
std::optional<std::vector<std::uint8_t>> without_entries(const GameDir& dir, const char* name,
                                                         std::size_t count,
                                                         const std::function<bool(Items)>& drop) {
    if (!dir.exists(name)) return std::nullopt;
    // The reader first, up to the length the file has now, then the bytes: the playing program
    // only appends, so the bytes hold every entry the reader finds.
    TextItemReader reader(dir, name, ByteSource::Extent::kLengthAtOpen);
    const std::optional<std::vector<std::uint8_t>> bytes = dir.read_bytes(name);
    if (!bytes) return std::nullopt;
    const auto at = [&](std::uint64_t offset) {
        return bytes->begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(
                                    offset, static_cast<std::uint64_t>(bytes->size())));
    };
    std::vector<std::optional<i16>> items(count);
    std::vector<std::uint8_t> kept;
    std::uint64_t copied = 0;  // the bytes before this are in `kept` or dropped
    bool dropped = false;
    for (;;) {
        const std::uint64_t begin = reader.offset();
        if (!read_entry_items(reader, items)) break;
        if (!drop(items)) continue;
        kept.insert(kept.end(), at(copied), at(begin));
        copied = reader.offset();
        dropped = true;
    }
    if (!dropped) return std::nullopt;
    kept.insert(kept.end(), at(copied), bytes->end());
    return kept;
}

}  // namespace

std::optional<std::string> remove_slot(GameRecords& files, int slot) {
    PlayerRecord& player = files.players[slot];
    const i32 unsold = i32{files.game.bank_shares_unsold} + player.bank_shares;
    if (unsold < std::numeric_limits<i16>::min() || unsold > std::numeric_limits<i16>::max()) {
        return "slot " + std::to_string(slot) + " keeps its empire: its bank_shares " +
               std::to_string(player.bank_shares) + " returned to the game's bank_shares_unsold " +
               std::to_string(files.game.bank_shares_unsold) + " make " + std::to_string(unsold) +
               ", beyond a 16-bit field";
    }
    files.game.bank_shares_unsold = static_cast<i16>(unsold);

    PlayerRecord empty = PlayerRecord::decode({});
    empty.name = "*";
    player = empty;
    for (int other = 1; other <= kSlotCount; ++other) {
        files.treaties.at(slot, other) = TreatyElement{};
        files.treaties.at(other, slot) = TreatyElement{};
    }
    if (files.game.bank_president == slot) {
        files.game.bank_president = 0;
        files.game.bank_notice_1 = "";
        files.game.bank_notice_2 = "";
        files.game.bank_notice_3 = "";
    }
    return std::nullopt;
}

std::vector<FileWrite> queue_files_without(const GameDir& dir, int slot) {
    const auto is_slot = [slot](const std::optional<i16>& item) { return item == slot; };
    // Attacker, target, and a set-up's instigator in its operation code (above 100).
    const auto covert = [&](Items e) {
        return is_slot(e[0]) || is_slot(e[1]) || (e[2] && *e[2] > 100 && *e[2] - 100 == slot);
    };
    const auto buyer = [&](Items e) { return is_slot(e[0]); };
    struct Queue {
        const char* name;
        std::size_t items;
        std::function<bool(Items)> drop;
    };
    const Queue queues[] = {{kCovertQueueFile, kCovertEntryItems, covert},
                            {kPick8File, kPick8TicketItems, buyer},
                            {kJackpotFile, kJackpotTicketItems, buyer}};
    std::vector<FileWrite> writes;
    for (const Queue& q : queues) {
        if (auto bytes = without_entries(dir, q.name, q.items, q.drop)) {
            writes.push_back({q.name, std::move(*bytes), {}});
        }
    }
    return writes;
}

}  // namespace kv
