#pragma once
// Inflation of zlib-format data (RFC 1950: the 2-byte header, deflate data and the Adler-32
// trailer, which is checked). The output size is known in advance and is a hard limit: the
// inflater never writes past it. The input must be exactly one complete stream that inflates
// to exactly the expected size; a stream that is shorter or longer, truncated, corrupt, or
// followed by extra bytes fails. Any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vel {

// Writes into out (out.size() is the expected size). False on any mismatch or corruption; out
// may then hold partial data.
bool inflate_zlib_into(std::span<const uint8_t> in, std::span<uint8_t> out);

std::optional<std::vector<uint8_t>> inflate_zlib(std::span<const uint8_t> in, size_t expected_size);

}  // namespace vel
