#include "gamedata/queue_files.h"

namespace kv {

bool read_entry_items(TextItemReader& reader, std::span<std::optional<i16>> items) {
    for (std::optional<i16>& item : items) {
        if (!reader.read_int16_item(item)) return false;
    }
    return true;
}

}  // namespace kv
