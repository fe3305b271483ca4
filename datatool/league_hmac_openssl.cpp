#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

#include "datatool/league_hmac.h"

namespace kv {

Mac hmac_sha256(std::string_view key, std::string_view message) {
    Mac mac{};
    unsigned length = 0;
    // An empty key is given as a pointer to a byte all the same: HMAC takes a null key to
    // mean "the key of the last call".
    static const unsigned char kNone = 0;
    const auto* k = key.empty() ? &kNone : reinterpret_cast<const unsigned char*>(key.data());
    if (HMAC(EVP_sha256(), k, static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac.data(),
             &length) == nullptr ||
        length != mac.size()) {
        throw std::runtime_error("libcrypto could not compute an HMAC-SHA256");
    }
    return mac;
}

bool same_mac(const Mac& a, const Mac& b) {
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace kv
