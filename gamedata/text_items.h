// The text item reader shared by the configuration file, the news rollover, the tap of
// communications and the ticket and queue files.
//
// Blanks and line ends before an item are skipped. An item that begins with a double quote
// runs to the next double quote and is taken without the quotes (anything after the closing
// quote up to the next comma or line end is dropped). Any other item runs to the next comma or
// line end, the comma being dropped, and loses its trailing blanks. Escape characters and
// every other byte are ordinary characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gamedata/game_dir.h"
#include "gamedata/numbers.h"

namespace kv {

class TextItemReader {
  public:
    // Error 53 when the file does not exist. `extent` as for ByteSource: with kLengthAtOpen
    // the file ends, for the reader, where it ended when the reader was made.
    TextItemReader(const GameDir& dir, std::string_view name,
                   ByteSource::Extent extent = ByteSource::Extent::kToEnd);

    // True while the file has unread characters (blanks and line ends count).
    bool has_data() { return source_.peek() >= 0; }

    // True when nothing but blanks and line ends is left; those are taken.
    bool only_blanks_left();

    // The next item; error 62 when the file ends before one begins.
    std::string read_item();

  private:
    void skip_blanks();
    ByteSource source_;
};

// A decimal integer item (optional sign, digits) that fits in 16 bits, or nothing.
std::optional<i16> parse_int16(std::string_view item);

}  // namespace kv
