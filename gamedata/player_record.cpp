#include "gamedata/player_record.h"

#include <algorithm>
#include <stdexcept>

namespace kv {

PlayerRecord PlayerRecord::decode(std::span<const std::uint8_t> bytes) {
    return decode_record<PlayerRecord, kPlayerRecordSize>(bytes);
}

std::array<std::uint8_t, kPlayerRecordSize> PlayerRecord::encode() const {
    return encode_record<kPlayerRecordSize>(*this);
}

std::string slot_letter(i16 slot) {
    return std::string(1, static_cast<char>(slot + 64));
}

std::size_t PlayerTable::index(int slot) {
    if (!valid_slot(slot)) throw std::out_of_range("player slot " + std::to_string(slot));
    return static_cast<std::size_t>(slot - 1);
}

bool PlayerTable::slot1_is_computer_empire() const {
    return slots_[0].name.text() == kComputerMarker.substr(0, 20);
}

PlayerTable PlayerTable::decode(std::span<const std::uint8_t> bytes) {
    PlayerTable table;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        std::size_t start = i * kPlayerRecordSize;
        auto rest = start < bytes.size() ? bytes.subspan(start) : std::span<const std::uint8_t>{};
        table.slots_[i] =
            PlayerRecord::decode(rest.first(std::min(rest.size(), kPlayerRecordSize)));
    }
    return table;
}

PlayerTable PlayerTable::load(const GameDir& dir, ShortFile rule, RecordsHeld* held) {
    PlayerTable table;
    const RecordsHeld read = read_records(dir, kPlayerFile, kPlayerRecordSize, kSlotCount, rule,
                                          [&](std::size_t i, std::span<const std::uint8_t> bytes) {
                                              table.slots_[i] = PlayerRecord::decode(bytes);
                                          });
    if (held != nullptr) *held = read;
    return table;
}

std::vector<std::uint8_t> PlayerTable::encode() const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kSlotCount * kPlayerRecordSize);
    for (const auto& p : slots_) {
        auto raw = p.encode();
        bytes.insert(bytes.end(), raw.begin(), raw.end());
    }
    return bytes;
}

void PlayerTable::store(GameDir& dir) const {
    dir.replace_keeping_tail(kPlayerFile, encode());
}

}  // namespace kv
