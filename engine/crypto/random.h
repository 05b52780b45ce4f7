#pragma once
// Cryptographically secure random bytes from the operating system's generator (through
// OpenSSL). Any thread. Fails only when the generator cannot be seeded.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vel {

bool secure_random_bytes(uint8_t* out, size_t n);
std::optional<std::vector<uint8_t>> secure_random(size_t n);

}  // namespace vel
