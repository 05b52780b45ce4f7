// A small stand-in for libFuzzer so every test run exercises the fuzz targets: it feeds the
// target random buffers and mutations of the inputs it has seen (and of the seeds a target
// may offer through velmora_fuzz_seeds) for a fixed time, then exits 0. A crash or sanitizer
// report fails the test. Build with the "fuzz" preset for real coverage-guided fuzzing.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Supplied by the target linked with this driver. Its return value is ignored, so a failure shows
// only when the target ends the process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional: a target may define this to hand over well-formed inputs worth mutating.
extern "C" __attribute__((weak)) void velmora_fuzz_seeds(void (*add)(const uint8_t*, size_t));

namespace {
// Inputs to mutate: the target's seeds first, then buffers kept by the main loop.
std::vector<std::string> g_pool;
// Copies the bytes, so the pool does not depend on the caller's buffer afterwards.
void add_seed(const uint8_t* d, size_t n) {
    g_pool.emplace_back(reinterpret_cast<const char*>(d), n);
}
}  // namespace

int main(int argc, char** argv) {
    double seconds = 5.0;
    uint64_t seed = 1;
    const char* slash = std::strrchr(argv[0], '/');
    const char* name = slash ? slash + 1 : argv[0];
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: %s [--seconds=S] [--seed=N]\n"
                "feeds the target random and mutated inputs for S seconds (5), from the\n"
                "random seed N (1); exits 0 when nothing crashed\n",
                name);
            return 0;
        } else if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
            seconds = std::strtod(argv[i] + 10, &end);
            // A null end marks a bad value: no digits, trailing text, or a negative number.
            // Writing the test as !(seconds >= 0.0) also turns away NaN, which a plain seconds < 0
            // would let through.
            if (end == argv[i] + 10 || *end != '\0' || !(seconds >= 0.0)) end = nullptr;
        } else if (std::strncmp(argv[i], "--seed=", 7) == 0) {
            seed = std::strtoull(argv[i] + 7, &end, 10);
            if (end == argv[i] + 7 || *end != '\0') end = nullptr;
        }
        // Also catches an argument that matched no option, since end then keeps its initial null.
        if (!end) {
            std::fprintf(stderr, "%s: %s: not understood (see --help)\n", name, argv[i]);
            return 2;
        }
    }
    // The weak symbol has a null address when the target does not define it.
    if (velmora_fuzz_seeds) velmora_fuzz_seeds(add_seed);
    // Seeds run unchanged before the clock starts, so even --seconds=0 exercises them.
    for (const auto& s : g_pool)
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    std::mt19937_64 rng(seed);
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    uint64_t runs = 0;
    std::string buf;
    while (std::chrono::steady_clock::now() < until) {
        // The clock is read once per 64 runs, so a batch under way finishes past the deadline.
        for (int k = 0; k < 64; ++k, ++runs) {
            // About three runs in four mutate a pooled input; the rest, or all while the pool is
            // empty, use 0 to 511 random bytes.
            if (!g_pool.empty() && rng() % 4 != 0) {
                buf = g_pool[rng() % g_pool.size()];
                int edits = 1 + rng() % 8;
                for (int e = 0; e < edits; ++e) {
                    switch (rng() % 5) {
                        case 0:
                            if (!buf.empty()) buf[rng() % buf.size()] = char(rng());
                            break;
                        case 1:
                            if (!buf.empty()) buf[rng() % buf.size()] ^= char(1u << (rng() % 8));
                            break;
                        case 2:
                            // Cuts to a strictly shorter length; the empty check avoids a modulo
                            // by zero.
                            buf.resize(buf.empty() ? 0 : rng() % buf.size());
                            break;
                        case 3:
                            buf.insert(buf.empty() ? 0 : rng() % buf.size(), 1 + rng() % 16,
                                       char(rng()));
                            break;
                        case 4:
                            if (buf.size() >= 4) {
                                uint32_t v = uint32_t(rng() % 3 == 0 ? 0xFFFFFFFFu : rng());
                                // The offset leaves room for four bytes: with 10 bytes it is 0 to
                                // 6, and the last write covers 6 to 9.
                                std::memcpy(&buf[rng() % (buf.size() - 3)], &v, 4);
                            }
                            break;
                    }
                }
            } else {
                buf.resize(rng() % 512);
                for (auto& c : buf)
                    c = char(rng());
            }
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(buf.data()), buf.size());
            // Keeps about one run in 64 by chance, not by coverage, so edits build up over
            // generations until the pool holds 256.
            if (g_pool.size() < 256 && rng() % 64 == 0) g_pool.push_back(buf);
        }
    }
    std::printf("fuzz: %llu runs, 0 crashes\n", static_cast<unsigned long long>(runs));
    return 0;
}
