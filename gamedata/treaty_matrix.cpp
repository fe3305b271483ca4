#include "gamedata/treaty_matrix.h"

#include <stdexcept>
#include <string>

#include "gamedata/player_record.h"

namespace kv {

void age_one_day(TreatyElement& element) {
    element.days_left = element.days_left <= 0 ? i16{0} : static_cast<i16>(element.days_left - 1);
}

std::size_t TreatyMatrix::index(int i, int j) {
    if (!PlayerTable::valid_slot(i) || !PlayerTable::valid_slot(j)) {
        throw std::out_of_range("treaty element " + std::to_string(i) + "," + std::to_string(j));
    }
    return static_cast<std::size_t>((i - 1) * kSlotCount + (j - 1));
}

TreatyMatrix TreatyMatrix::decode(std::span<const std::uint8_t> bytes) {
    TreatyMatrix m;
    for (std::size_t k = 0; k < kTreatyCount; ++k) {
        const std::size_t start = std::min(bytes.size(), k * kTreatyRecordSize);
        m.elements_[k] = decode_record<TreatyElement, kTreatyRecordSize>(bytes.subspan(start));
    }
    return m;
}

TreatyMatrix TreatyMatrix::load(const GameDir& dir, ShortFile rule, RecordsHeld* held) {
    TreatyMatrix m;
    const RecordsHeld read =
        read_records(dir, kTreatyFile, kTreatyRecordSize, kTreatyCount, rule,
                     [&](std::size_t k, std::span<const std::uint8_t> bytes) {
                         m.elements_[k] = decode_record<TreatyElement, kTreatyRecordSize>(bytes);
                     });
    if (held != nullptr) *held = read;
    return m;
}

std::vector<std::uint8_t> TreatyMatrix::encode() const {
    std::vector<std::uint8_t> raw;
    raw.reserve(kTreatyCount * kTreatyRecordSize);
    for (const TreatyElement& e : elements_) {
        const auto bytes = encode_record<kTreatyRecordSize>(e);
        raw.insert(raw.end(), bytes.begin(), bytes.end());
    }
    return raw;
}

void TreatyMatrix::store(GameDir& dir) const {
    dir.replace_keeping_tail(kTreatyFile, encode());
}

}  // namespace kv
