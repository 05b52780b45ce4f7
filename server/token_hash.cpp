/*
 * Equal tokens give equal digests, since nothing else is mixed in; hashing does not apply the
 * format check itself.
 */
#include "server/token_hash.h"

#include "engine/crypto/sha256.h"

namespace vel::server {

std::string token_hash(std::string_view token) {
    return sha256_hex(token);
}

bool token_acceptable(std::string_view token) {
    if (token.size() < 16 || token.size() > 128) return false;
    for (char c : token)
        if (c <= ' ' || c > '~') return false;
    return true;
}

}  // namespace vel::server
