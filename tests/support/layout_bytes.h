// Record bytes built by hand, field by field at the offsets of the files' layouts, for tests
// that check what the programs write against an independent reckoning of it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kv::test {

class LayoutBytes {
  public:
    explicit LayoutBytes(std::size_t size) : bytes_(size, '\0') {}

    // Little-endian two's complement of the given width (2 or 4 bytes).
    LayoutBytes& integer(std::size_t offset, std::size_t width, std::int64_t value) {
        auto bits = static_cast<std::uint64_t>(value);
        for (std::size_t i = 0; i < width; ++i) {
            bytes_.at(offset + i) = static_cast<char>((bits >> (8 * i)) & 0xFF);
        }
        return *this;
    }
    LayoutBytes& i16(std::size_t offset, std::int64_t value) { return integer(offset, 2, value); }
    LayoutBytes& i32(std::size_t offset, std::int64_t value) { return integer(offset, 4, value); }
    // An IEEE 754 double, little-endian.
    LayoutBytes& real(std::size_t offset, double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return integer(offset, 8, static_cast<std::int64_t>(bits));
    }
    // A text field: the text cut to the width, blanks after it.
    LayoutBytes& text(std::size_t offset, std::size_t width, std::string_view value) {
        for (std::size_t i = 0; i < width; ++i) {
            bytes_.at(offset + i) = i < value.size() ? value[i] : ' ';
        }
        return *this;
    }
    LayoutBytes& raw(std::size_t offset, std::string_view value) {
        bytes_.replace(offset, value.size(), value);
        return *this;
    }

    const std::string& str() const { return bytes_; }

  private:
    std::string bytes_;
};

}  // namespace kv::test
