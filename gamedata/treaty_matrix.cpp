#include "gamedata/treaty_matrix.h"

#include <stdexcept>
#include <string>

#include "gamedata/player_record.h"
#include "gamedata/record_bytes.h"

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
    std::vector<std::uint8_t> raw(kTreatyCount * kTreatyRecordSize, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), raw.size()), raw.begin());
    RecordCursor cursor(raw);
    TreatyMatrix m;
    for (std::size_t k = 0; k < kTreatyCount; ++k) {
        cursor.read_int(k * kTreatyRecordSize, m.elements_[k].days_left);
        cursor.read_raw(k * kTreatyRecordSize + 2, m.elements_[k].reserved);
    }
    return m;
}

std::vector<std::uint8_t> TreatyMatrix::encode() const {
    std::vector<std::uint8_t> raw(kTreatyCount * kTreatyRecordSize, 0);
    RecordCursor cursor(raw);
    for (std::size_t k = 0; k < kTreatyCount; ++k) {
        cursor.write_int(k * kTreatyRecordSize, elements_[k].days_left);
        cursor.write_raw(k * kTreatyRecordSize + 2, elements_[k].reserved);
    }
    return raw;
}

void TreatyMatrix::store(const GameDir& dir) const {
    dir.replace_keeping_tail(kTreatyFile, encode());
}

}  // namespace kv
