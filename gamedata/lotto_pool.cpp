#include "gamedata/lotto_pool.h"

#include "gamedata/record_bytes.h"

namespace kv {

namespace {
constexpr std::size_t kRecords = kPoolTickets + 1;
}

LottoPool LottoPool::decode(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> raw(kRecords * 2, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), raw.size()), raw.begin());
    RecordCursor cursor(raw);
    LottoPool pool;
    cursor.read_int(0, pool.next_ticket);
    for (std::size_t t = 0; t < kPoolTickets; ++t) cursor.read_int(2 + 2 * t, pool.codes[t]);
    return pool;
}

LottoPool LottoPool::load(const GameDir& dir, ShortFile rule, RecordsHeld* held) {
    LottoPool pool;
    const RecordsHeld read = read_records(
        dir, kLottoPoolFile, 2, kRecords, rule,
        [&](std::size_t k, std::span<const std::uint8_t> bytes) {
            std::array<std::uint8_t, 2> raw{};
            std::copy_n(bytes.begin(), std::min(bytes.size(), raw.size()), raw.begin());
            RecordCursor(raw).read_int(0, k == 0 ? pool.next_ticket : pool.codes[k - 1]);
        });
    if (held != nullptr) *held = read;
    return pool;
}

std::vector<std::uint8_t> LottoPool::encode() const {
    std::vector<std::uint8_t> raw(kRecords * 2, 0);
    RecordCursor cursor(raw);
    cursor.write_int(0, next_ticket);
    for (std::size_t t = 0; t < kPoolTickets; ++t) cursor.write_int(2 + 2 * t, codes[t]);
    return raw;
}

void LottoPool::store(GameDir& dir) const {
    dir.replace_keeping_tail(kLottoPoolFile, encode());
}

void draw_new_pool(LottoPool& pool, Random& random) {
    struct Draws {
        i16 code;
        int count;
    };
    static constexpr Draws kDraws[] = {{5, 50}, {4, 25}, {3, 5}, {2, 2}, {1, 1}};
    for (const Draws& d : kDraws) {
        for (int i = 0; i < d.count; ++i) pool.ticket(random.draw(999, 1)) = d.code;
    }
}

}  // namespace kv
