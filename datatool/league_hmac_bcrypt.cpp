/*
 * Computes a one-shot HMAC-SHA256 with BCrypt, turning any failed step into an exception, and
 * compares two codes without stopping early.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <stdexcept>

#include "datatool/league_hmac.h"

namespace kv {

namespace {

[[noreturn]] void failed() {
    throw std::runtime_error("BCrypt could not compute an HMAC-SHA256");
}

// BCrypt's input parameters are not const, though it only reads through them; hence the cast.
PUCHAR bytes(std::string_view text) {
    return reinterpret_cast<PUCHAR>(const_cast<char*>(text.data()));
}

}  // namespace

Mac hmac_sha256(std::string_view key, std::string_view message) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                    BCRYPT_ALG_HANDLE_HMAC_FLAG)))
        failed();
    BCRYPT_HASH_HANDLE hash = nullptr;
    Mac mac{};
    // The first failure skips the remaining steps, yet control still reaches the cleanup below.
    const bool done =
        BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, bytes(key),
                                        static_cast<ULONG>(key.size()), 0)) &&
        BCRYPT_SUCCESS(
            BCryptHashData(hash, bytes(message), static_cast<ULONG>(message.size()), 0)) &&
        BCRYPT_SUCCESS(BCryptFinishHash(hash, mac.data(), static_cast<ULONG>(mac.size()), 0));
    // The hash goes before its provider, and the throw waits until both are released. `hash` stays
    // null if its creation failed.
    if (hash != nullptr) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!done) failed();
    return mac;
}

bool same_mac(const Mac& a, const Mac& b) {
    // Every byte is looked at, whatever the first difference.
    volatile std::uint8_t differ = 0;
    // Differences pile up by OR: 0x5A against 0x5B sets bit 0, and no later byte can clear it.
    for (std::size_t i = 0; i < a.size(); ++i)
        differ = differ | static_cast<std::uint8_t>(a[i] ^ b[i]);
    return differ == 0;
}

}  // namespace kv
