// HMAC-SHA256, the one piece of cryptography the league needs, from the system's library:
// libcrypto (OpenSSL) on Linux and other POSIX systems (league_hmac_openssl.cpp), BCrypt on
// Windows (league_hmac_bcrypt.cpp). Nothing here is written by hand but the comparison of two
// codes on Windows, which must take the same time wherever they differ.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kv {

using Mac = std::array<std::uint8_t, 32>;

// The HMAC-SHA256 of `message` under `key` (RFC 2104, FIPS 180-4). A failure of the library
// is a std::runtime_error.
Mac hmac_sha256(std::string_view key, std::string_view message);

// Whether the two codes are equal, in a time that does not depend on where they differ.
bool same_mac(const Mac& a, const Mac& b);

}  // namespace kv
