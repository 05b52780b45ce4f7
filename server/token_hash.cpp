#include "server/token_hash.h"

#include <openssl/evp.h>

namespace vel {

std::string token_hash(std::string_view token) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(token.data(), token.size(), md, &len, EVP_sha256(), nullptr) != 1) return {};
    static const char* HEX = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(HEX[md[i] >> 4]);
        out.push_back(HEX[md[i] & 15]);
    }
    return out;
}

bool token_acceptable(std::string_view token) {
    if (token.size() < 16 || token.size() > 128) return false;
    for (char c : token)
        if (c <= ' ' || c > '~') return false;
    return true;
}

}  // namespace vel
