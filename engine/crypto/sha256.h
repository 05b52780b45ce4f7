#pragma once
// Streaming SHA-256. Feed bytes with update() in pieces of any size, then take the digest once
// with finish() or finish_hex(); the object can then be reset() and reused. One object belongs
// to one thread at a time; separate objects may run on separate threads.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vel {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::span<const uint8_t> bytes);
    void update(std::string_view bytes);
    Sha256Digest finish();
    std::string finish_hex();  // 64 lowercase hexadecimal digits
    void reset();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::string sha256_hex(std::string_view bytes);
// Digest of a whole file read in 1 MiB blocks; empty text when the file cannot be read.
std::string sha256_file_hex(const std::string& path);

// Lowercase hexadecimal of the bytes.
std::string to_hex(std::span<const uint8_t> bytes);

}  // namespace vel
