#pragma once
// Device tokens are secrets: the server keeps only their SHA-256, as 64 lower-case hex digits.
#include <string>
#include <string_view>

namespace vel::server {

std::string token_hash(std::string_view token);

// A token the server accepts: 16 to 128 printable ASCII characters without spaces.
bool token_acceptable(std::string_view token);

}  // namespace vel::server
