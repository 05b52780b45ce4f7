/*
 * Wraps one OpenSSL digest context as a restartable SHA-256 and builds the one-shot text and file
 * digests on it. The started flag ties the calls together: begin() initialises the context only
 * while the flag is down, finish() lowers it, and the next update() or finish() opens a new
 * message.
 */
#include "engine/crypto/sha256.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <openssl/evp.h>

namespace vel {

struct Sha256::Impl {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool started = false;
    ~Impl() { EVP_MD_CTX_free(ctx); }
    void begin() {
        if (!started) started = EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
    }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
    impl_->begin();
}
// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it. A
// moved-from object holds no Impl until it is assigned to again.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const uint8_t> bytes) {
    impl_->begin();
    if (!bytes.empty()) EVP_DigestUpdate(impl_->ctx, bytes.data(), bytes.size());
}

void Sha256::update(std::string_view bytes) {
    update(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

Sha256Digest Sha256::finish() {
    impl_->begin();
    Sha256Digest out{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(impl_->ctx, out.data(), &len);
    // A finalised context takes no more data. With the flag down, a second finish() with no
    // update() between gives the digest of an empty message.
    impl_->started = false;
    return out;
}

std::string Sha256::finish_hex() {
    Sha256Digest d = finish();
    return to_hex(d);
}

void Sha256::reset() {
    impl_->started = false;
    impl_->begin();
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 h;
    h.update(bytes);
    return h.finish_hex();
}

std::string sha256_file_hex(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::vector<uint8_t> block(1 << 20);
    Sha256 h;
    for (;;) {
        ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return {};
        }
        if (n == 0) break;
        // A read may fill only part of the block, so just its first n bytes are hashed.
        h.update(std::span<const uint8_t>(block.data(), size_t(n)));
    }
    ::close(fd);
    return h.finish_hex();
}

std::string to_hex(std::span<const uint8_t> bytes) {
    static const char* HEX = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out.push_back(HEX[b >> 4]);
        out.push_back(HEX[b & 15]);
    }
    return out;
}

}  // namespace vel
