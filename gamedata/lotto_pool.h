// The galactic lotto's ticket pool, GALLOT.DAT: `next_ticket` and the prize codes of tickets
// 1..1000, 1001 records of 16 bits.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "gamedata/game_dir.h"
#include "gamedata/numbers.h"
#include "gamedata/random.h"
#include "gamedata/record_file.h"

namespace kv {

inline constexpr const char* kLottoPoolFile = "GALLOT.DAT";
inline constexpr int kPoolTickets = 1000;
inline constexpr std::size_t kLottoPoolSize = 2 * (kPoolTickets + 1);

struct LottoPool {
    i16 next_ticket = 0;
    std::array<i16, kPoolTickets> codes{};  // codes[t - 1] is ticket t

    i16& ticket(int t) { return codes.at(static_cast<std::size_t>(t - 1)); }

    // Bytes beyond `bytes` read as zero.
    static LottoPool decode(std::span<const std::uint8_t> bytes);
    // The 1001 records of GALLOT.DAT, a short file taken as `rule` says
    // (gamedata/record_file.h); `held`, when given, is told what the file held of them.
    static LottoPool load(const GameDir& dir, ShortFile rule, RecordsHeld* held = nullptr);
    std::vector<std::uint8_t> encode() const;
    // Writes all 1001 records, keeping any records the old file held beyond them.
    void store(GameDir& dir) const;
};

// Draws a new pool over the current codes: 50 tickets of code 5, 25 of code 4, 5 of code 3,
// 2 of code 2 and 1 of code 1, each on ticket INT(r * 999) + 1; a later draw overwrites an
// earlier one. Ticket 1000 never gets a prize.
void draw_new_pool(LottoPool& pool, Random& random);

}  // namespace kv
