// Inflation against arbitrary bytes: the first two bytes give the expected size; the output
// buffer is exactly that large, so ASan catches any write past the limit.
#include <cstdlib>

#include <zlib.h>

#include "engine/crypto/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t expected = size_t(data[0]) | size_t(data[1]) << 8;
    std::vector<uint8_t> out(expected);
    vel::inflate_zlib_into(std::span(data + 2, size - 2), out);
    return 0;
}

extern "C" void velmora_fuzz_seeds(void (*add)(const uint8_t*, size_t)) {
    std::vector<uint8_t> plain(700);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i % 13 * 7);
    uLongf n = compressBound(uLong(plain.size()));
    std::vector<uint8_t> seed(2 + n);
    compress2(seed.data() + 2, &n, plain.data(), uLong(plain.size()), 9);
    seed.resize(2 + n);
    seed[0] = uint8_t(plain.size() & 255);
    seed[1] = uint8_t(plain.size() >> 8);
    add(seed.data(), seed.size());
}
