// The text item reader shared by the configuration file, the news rollover, the tap of
// communications and the ticket and queue files.
//
// Blanks (code 32 only: a tab is an ordinary character) and line ends before an item are
// skipped. An item that begins with a double quote
// runs to the next double quote and is taken without the quotes (anything after the closing
// quote up to the next comma or line end is dropped). Any other item runs to the next comma or
// line end, the comma being dropped, and loses its trailing blanks. Escape characters and
// every other byte are ordinary characters.
//
// A Ctrl-Z (byte 26) ends the text, as it did for the DOS programs the files come from: what
// follows it is never read, and an item it cuts off ends there.
//
// Three ways to take the next item, all reading the same item:
//   read_item_view()    a view into the reader's block: no copy, no allocation. The view is
//                       valid until the next call of any member of the reader.
//   read_item()         the same item copied into a string.
//   read_item_pieces(f) the item handed to `f` in one or more pieces, in order, as it is read:
//                       an item of any length (an unclosed quote can run to the end of a file of
//                       any size) passes through in blocks. `f` is called at least once.
// An item that a view or a string is asked for is held in memory whole; the block grows to
// hold it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/game_dir.h"
#include "gamedata/numbers.h"

namespace kv {

class TextItemReader {
  public:
    // Error 53 when the file does not exist. `extent` as for ByteSource: with kLengthAtOpen
    // the file ends, for the reader, where it ended when the reader was made.
    // No more than `most` bytes of the file are read (ByteSource).
    TextItemReader(const GameDir& dir, std::string_view name,
                   ByteSource::Extent extent = ByteSource::Extent::kToEnd,
                   std::uint64_t most = ByteSource::kNoBound);

    // True while the text has unread characters (blanks and line ends count).
    bool has_data() { return pos_ < end_ || more(); }

    // True when nothing but blanks and line ends is left; those are taken.
    bool only_blanks_left();

    // The next item; error 62 when the text ends before one begins.
    std::string_view read_item_view();
    std::string read_item() { return std::string(read_item_view()); }
    void read_item_pieces(const std::function<void(std::string_view)>& piece);

    // The next item as a 16-bit number, parse_int16(read_item_view()), into `value`; false,
    // with nothing read, when nothing but blanks and line ends is left.
    bool read_int16_item(std::optional<i16>& value);

    // Every item left, each as a line (the item and CR LF), until nothing but blanks and line
    // ends is left: the lines handed to `out` in order, in blocks (an item longer than a
    // block in several).
    void copy_lines(const std::function<void(std::string_view)>& out);

    // Where in the file the next unread byte lies: every item read so far, with what came
    // before it and its separator, lies in the bytes before it. The offsets before and after
    // reading some items are the byte span of those items in the file.
    std::uint64_t offset() const { return dropped_ + pos_; }

  private:
    // `Piece`: a callable taking each piece of the item (std::function, or a reader's own).
    template <class Piece>
    std::string_view scan_item(Piece* piece);
    void skip_blanks();
    bool more();

    ByteSource source_;
    std::vector<char> block_;
    std::size_t pos_ = 0;  // the unread bytes are block_[pos_, end_)
    std::size_t end_ = 0;
    bool ended_ = false;         // the file, or the text at a Ctrl-Z
    std::uint64_t dropped_ = 0;  // the bytes of the file before block_[0]
};

// A decimal integer item (optional sign, digits) that fits in 16 bits, or nothing.
std::optional<i16> parse_int16(std::string_view item);

}  // namespace kv
