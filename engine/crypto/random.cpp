/*
 * Fills buffers with OpenSSL random bytes; the vector form turns a failed fill into nullopt.
 */
#include "engine/crypto/random.h"

#include <climits>

#include <openssl/rand.h>

namespace vel {

bool secure_random_bytes(uint8_t* out, size_t n) {
    while (n > 0) {
        // RAND_bytes takes an int count, so larger requests go in several chunks.
        int chunk = n > size_t(INT_MAX) ? INT_MAX : int(n);
        if (RAND_bytes(out, chunk) != 1) return false;
        out += chunk;
        n -= size_t(chunk);
    }
    return true;
}

std::optional<std::vector<uint8_t>> secure_random(size_t n) {
    std::vector<uint8_t> v(n);
    if (!secure_random_bytes(v.data(), n)) return std::nullopt;
    return v;
}

}  // namespace vel
