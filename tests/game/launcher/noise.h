#pragma once
// Incompressible bytes from a seed, the same for every run: pack payloads for tests and benches.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vel::test {

inline std::string noise(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s[i] = char(seed >> 24);
    }
    return s;
}

}  // namespace vel::test
