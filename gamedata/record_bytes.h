// Fixed-layout binary fields: little-endian integers and doubles, and blank-padded text.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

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

// Field visitors: one layout function names every field once, and decoding and encoding
// walk it with these.
struct FieldReader {
    template <typename T>
    void integer(RecordCursor& c, std::size_t o, T& v) const {
        c.read_int(o, v);
    }
    void real(RecordCursor& c, std::size_t o, double& v) const { c.read_real(o, v); }
    template <std::size_t N>
    void text(RecordCursor& c, std::size_t o, FixedText<N>& v) const {
        c.read_text(o, v);
    }
    template <std::size_t N>
    void raw(RecordCursor& c, std::size_t o, std::array<std::uint8_t, N>& v) const {
        c.read_raw(o, v);
    }
};
struct FieldWriter {
    template <typename T>
    void integer(RecordCursor& c, std::size_t o, T v) const {
        c.write_int(o, v);
    }
    void real(RecordCursor& c, std::size_t o, double v) const { c.write_real(o, v); }
    template <std::size_t N>
    void text(RecordCursor& c, std::size_t o, const FixedText<N>& v) const {
        c.write_text(o, v);
    }
    template <std::size_t N>
    void raw(RecordCursor& c, std::size_t o, const std::array<std::uint8_t, N>& v) const {
        c.write_raw(o, v);
    }
};

}  // namespace kv
