#include "gamedata/score_history.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv {

bool history_has_night(const GameDir& dir, const Date& night, std::size_t tail) {
    // One byte more than the stretch: the byte before it, when the file is longer, tells
    // whether the stretch begins a line (it follows a line feed) or cuts one.
    const std::optional<std::vector<std::uint8_t>> bytes = dir.read_tail(kHistoryFile, tail + 1);
    if (!bytes) return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    const std::string row_start = iso_date_text(night) + ",";
    std::size_t at = 0;
    if (bytes->size() > tail) {
        at = text.find('\n');
        at = at == std::string_view::npos ? text.size() : at + 1;
    }
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (text.substr(at, end - at).starts_with(row_start)) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace kv
