// Fixed-layout binary fields: little-endian integers and doubles, and blank-padded text.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace kv {

// A text field of N bytes: shorter values are padded with blanks, longer ones cut; read with
// trailing blanks removed. The N bytes are kept as stored, so a record written back is the
// record read, byte for byte.
template <std::size_t N>
class FixedText {
  public:
    FixedText() { bytes_.fill(' '); }
    FixedText(std::string_view value) { assign(value); }  // NOLINT: stores like a field

    void assign(std::string_view value) {
        bytes_.fill(' ');
        std::memcpy(bytes_.data(), value.data(), std::min(value.size(), N));
    }
    FixedText& operator=(std::string_view value) {
        assign(value);
        return *this;
    }

    // The value with trailing blanks removed.
    std::string_view text() const {
        std::size_t n = N;
        // Eight blanks at a step first: a name is mostly blanks at its end.
        constexpr char kEightBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        while (n >= 8 && std::memcmp(bytes_.data() + n - 8, kEightBlanks, 8) == 0) n -= 8;
        while (n > 0 && bytes_[n - 1] == ' ') --n;
        return {bytes_.data(), n};
    }
    std::string str() const { return std::string(text()); }

    // Character k, counting from 1.
    char& at(std::size_t k) { return bytes_.at(k - 1); }
    char at(std::size_t k) const { return bytes_.at(k - 1); }

    static constexpr std::size_t width() { return N; }
    const std::array<char, N>& raw() const { return bytes_; }
    std::array<char, N>& raw() { return bytes_; }

    bool operator==(const FixedText&) const = default;

  private:
    std::array<char, N> bytes_;
};

// Reads and writes fields at offsets within one record's bytes.
class RecordCursor {
  public:
    explicit RecordCursor(std::span<std::uint8_t> bytes) : bytes_(bytes) {}

    template <typename Int>
    void read_int(std::size_t offset, Int& value) const {
        using U = std::make_unsigned_t<Int>;
        U u = 0;
        for (std::size_t i = 0; i < sizeof(Int); ++i) {
            u = static_cast<U>(u | static_cast<U>(static_cast<U>(bytes_[offset + i]) << (8 * i)));
        }
        value = static_cast<Int>(u);
    }
    template <typename Int>
    void write_int(std::size_t offset, Int value) {
        using U = std::make_unsigned_t<Int>;
        U u = static_cast<U>(value);
        for (std::size_t i = 0; i < sizeof(Int); ++i) {
            bytes_[offset + i] = static_cast<std::uint8_t>(u >> (8 * i));
        }
    }
    void read_real(std::size_t offset, double& value) const {
        std::uint64_t u;
        read_int(offset, u);
        std::memcpy(&value, &u, sizeof value);
    }
    void write_real(std::size_t offset, double value) {
        std::uint64_t u;
        std::memcpy(&u, &value, sizeof u);
        write_int(offset, u);
    }
    template <std::size_t N>
    void read_text(std::size_t offset, FixedText<N>& text) const {
        std::memcpy(text.raw().data(), bytes_.data() + offset, N);
    }
    template <std::size_t N>
    void write_text(std::size_t offset, const FixedText<N>& text) {
        std::memcpy(bytes_.data() + offset, text.raw().data(), N);
    }
    template <std::size_t N>
    void read_raw(std::size_t offset, std::array<std::uint8_t, N>& raw) const {
        std::memcpy(raw.data(), bytes_.data() + offset, N);
    }
    template <std::size_t N>
    void write_raw(std::size_t offset, const std::array<std::uint8_t, N>& raw) {
        std::memcpy(bytes_.data() + offset, raw.data(), N);
    }

  private:
    std::span<std::uint8_t> bytes_;
};

// A record's field table is a function `for_each_field(record, f)` beside the record, which
// calls f(name, offset, member) once for every field in the order of the layout, reserved
// stretches included: the one list of the layout, read by decoding, encoding and the data
// tool alike. A field's kind and width follow from its member's type.
template <typename T>
struct FieldWidth;
template <>
struct FieldWidth<std::int16_t> : std::integral_constant<std::size_t, 2> {};
template <>
struct FieldWidth<std::int32_t> : std::integral_constant<std::size_t, 4> {};
template <>
struct FieldWidth<double> : std::integral_constant<std::size_t, 8> {};
template <std::size_t N>
struct FieldWidth<FixedText<N>> : std::integral_constant<std::size_t, N> {};
template <std::size_t N>
struct FieldWidth<std::array<std::uint8_t, N>> : std::integral_constant<std::size_t, N> {};
template <typename T>
inline constexpr std::size_t field_width = FieldWidth<std::remove_cvref_t<T>>::value;

// Reads or writes one field of any kind.
template <typename T>
void read_field(const RecordCursor& c, std::size_t offset, T& value) {
    if constexpr (std::is_same_v<T, double>) {
        c.read_real(offset, value);
    } else if constexpr (std::is_integral_v<T>) {
        c.read_int(offset, value);
    } else if constexpr (std::is_same_v<T, FixedText<field_width<T>>>) {
        c.read_text(offset, value);
    } else {
        c.read_raw(offset, value);
    }
}
template <typename T>
void write_field(RecordCursor& c, std::size_t offset, const T& value) {
    if constexpr (std::is_same_v<T, double>) {
        c.write_real(offset, value);
    } else if constexpr (std::is_integral_v<T>) {
        c.write_int(offset, value);
    } else if constexpr (std::is_same_v<T, FixedText<field_width<T>>>) {
        c.write_text(offset, value);
    } else {
        c.write_raw(offset, value);
    }
}

// A record decoded from the first Size bytes of `bytes` (bytes beyond them read as zero) and
// encoded to Size bytes, both by the record's field table.
template <typename Rec, std::size_t Size>
Rec decode_record(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, Size> raw{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), raw.size()), raw.begin());
    const RecordCursor cursor(raw);
    Rec rec;
    for_each_field(rec, [&](std::string_view, std::size_t offset, auto& value) {
        read_field(cursor, offset, value);
    });
    return rec;
}
template <std::size_t Size, typename Rec>
std::array<std::uint8_t, Size> encode_record(const Rec& rec) {
    std::array<std::uint8_t, Size> raw{};
    RecordCursor cursor(raw);
    for_each_field(rec, [&](std::string_view, std::size_t offset, const auto& value) {
        write_field(cursor, offset, value);
    });
    return raw;
}

}  // namespace kv
