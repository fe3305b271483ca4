#include "gamedata/player_record.h"

#include <algorithm>
#include <stdexcept>

namespace kv {

namespace {
std::array<std::uint8_t, kPlayerRecordSize> padded(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, kPlayerRecordSize> raw{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), raw.size()), raw.begin());
    return raw;
}
template <typename Rec, typename Io>
void layout(Rec& p, RecordCursor& c, Io io) {
    io.integer(c, 0, p.lotto_tickets);
    io.text(c, 2, p.name);
    io.raw(c, 22, p.reserved_22);
    io.text(c, 32, p.bribed_generals);
    io.text(c, 52, p.bribed_agents);
    io.integer(c, 72, p.flagship_level);
    io.raw(c, 74, p.reserved_74);
    io.text(c, 234, p.empire_name);
    io.integer(c, 274, p.comms_center_down);
    io.integer(c, 276, p.logistics_center_down);
    io.real(c, 278, p.bank_balance);
    io.integer(c, 286, p.bank_shares);
    io.integer(c, 288, p.ore_planets);
    io.integer(c, 292, p.food_planets);
    io.integer(c, 296, p.soldier_planets);
    io.integer(c, 300, p.insurgency);
    io.integer(c, 302, p.population);
    io.integer(c, 306, p.credits);
    io.integer(c, 310, p.food);
    io.integer(c, 314, p.army_effectiveness);
    io.integer(c, 316, p.flagship_strength);
    io.integer(c, 318, p.soldiers);
    io.integer(c, 322, p.fighters);
    io.integer(c, 326, p.defense_platforms);
    io.integer(c, 330, p.heavy_cruisers);
    io.integer(c, 334, p.plasma_torpedoes);
    io.integer(c, 338, p.generals);
    io.integer(c, 342, p.day_count);
    io.integer(c, 344, p.agents);
    io.integer(c, 348, p.transporters);
    io.integer(c, 352, p.armageddon_devices);
    io.integer(c, 354, p.score);
    io.integer(c, 358, p.turns_left);
    io.integer(c, 360, p.protection_turns);
}
}  // namespace

PlayerRecord PlayerRecord::decode(std::span<const std::uint8_t> bytes) {
    auto raw = padded(bytes);
    RecordCursor cursor(raw);
    PlayerRecord p;
    layout(p, cursor, FieldReader{});
    return p;
}

std::array<std::uint8_t, kPlayerRecordSize> PlayerRecord::encode() const {
    std::array<std::uint8_t, kPlayerRecordSize> raw{};
    RecordCursor cursor(raw);
    layout(*this, cursor, FieldWriter{});
    return raw;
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

std::vector<std::uint8_t> PlayerTable::encode() const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kSlotCount * kPlayerRecordSize);
    for (const auto& p : slots_) {
        auto raw = p.encode();
        bytes.insert(bytes.end(), raw.begin(), raw.end());
    }
    return bytes;
}

void PlayerTable::store(const GameDir& dir) const {
    dir.replace_keeping_tail(kPlayerFile, encode());
}

}  // namespace kv
