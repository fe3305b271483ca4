#include "gamedata/queue_files.h"

#include "gamedata/player_record.h"

namespace kv {

bool read_entry_items(TextItemReader& reader, std::span<std::optional<i16>> items) {
    for (std::optional<i16>& item : items) {
        if (!reader.read_int16_item(item)) return false;
    }
    return true;
}

std::optional<std::size_t> covert_entry_stray_slot(i16 attacker, i16 target, i16 op_code) {
    if (!PlayerTable::valid_slot(attacker)) return 0;
    if (!PlayerTable::valid_slot(target)) return 1;
    if (op_code > 100 && !PlayerTable::valid_slot(op_code - 100)) return 2;
    return std::nullopt;
}

}  // namespace kv
