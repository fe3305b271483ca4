#include "gamedata/queue_files.h"

namespace kv {

bool read_entry_items(TextItemReader& reader, std::span<std::optional<i16>> items) {
    for (std::optional<i16>& item : items) {
        if (reader.only_blanks_left()) return false;
        item = parse_int16(reader.read_item_view());
    }
    return true;
}

}  // namespace kv
