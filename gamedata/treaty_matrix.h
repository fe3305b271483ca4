// The treaty matrix: one element for each ordered pair of slots, stored in KVTREAT.DAT as
// 400 records of 4 bytes, first index outer.
#pragma once

#include <array>
#include <concepts>
#include <span>
#include <vector>

#include "gamedata/game_dir.h"
#include "gamedata/numbers.h"
#include "gamedata/record_bytes.h"
#include "gamedata/record_file.h"

namespace kv {

inline constexpr const char* kTreatyFile = "KVTREAT.DAT";
inline constexpr std::size_t kTreatyRecordSize = 4;
inline constexpr std::size_t kTreatyCount = 400;

struct TreatyElement {
    i16 days_left = 0;
    std::array<std::uint8_t, 2> reserved{};
};

// The element's field table (record_bytes.h).
template <typename Rec, typename F>
requires std::same_as<std::remove_const_t<Rec>, TreatyElement>
void for_each_field(Rec& e, F&& field) {
    field("days_left", 0, e.days_left);
    field("reserved", 2, e.reserved);
}

// Lowers the day count by one, never below 0; the reserved half is not touched.
void age_one_day(TreatyElement& element);

class TreatyMatrix {
  public:
    // Element (i, j), both 1..20.
    TreatyElement& at(int i, int j) { return elements_.at(index(i, j)); }
    const TreatyElement& at(int i, int j) const { return elements_.at(index(i, j)); }

    // Record number (counting from 1) of element (i, j) in the file.
    static std::size_t record_number(int i, int j) { return index(i, j) + 1; }

    static TreatyMatrix decode(std::span<const std::uint8_t> bytes);
    // The 400 elements from KVTREAT.DAT, a short file taken as `rule` says
    // (gamedata/record_file.h); `held`, when given, is told what the file held of them.
    static TreatyMatrix load(const GameDir& dir, ShortFile rule, RecordsHeld* held = nullptr);
    std::vector<std::uint8_t> encode() const;
    void store(GameDir& dir) const;

    void age_all() {
        for (auto& e : elements_) age_one_day(e);
    }

  private:
    static std::size_t index(int i, int j);
    std::array<TreatyElement, kTreatyCount> elements_{};
};

}  // namespace kv
