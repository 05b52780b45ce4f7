#pragma once
// Deterministic randomness for the city generator: a seeded 64-bit mixer, a small generator
// built on it, and value noise. Nothing here reads the clock or any global state, so the same
// seed always gives the same city.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace vel::citygen {

inline uint64_t mix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

inline uint64_t hash_str(std::string_view s, uint64_t h = 1469598103934665603ull) {
    for (char c : s)
        h = (h ^ uint8_t(c)) * 1099511628211ull;
    return h;
}

class Rng {
  public:
    explicit Rng(uint64_t seed) : s_(mix64(seed)) {}
    uint64_t next() { return s_ = mix64(s_); }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double a, double b) { return a + (b - a) * uniform(); }
    int below(int n) { return n <= 0 ? 0 : int(next() % uint64_t(n)); }
    bool chance(double p) { return uniform() < p; }

  private:
    uint64_t s_;
};

// Lattice value noise in [-1, 1], smooth between integer lattice points.
inline double lattice(uint64_t seed, int64_t x, int64_t z) {
    uint64_t h = mix64(seed ^ mix64(uint64_t(x) * 0x632BE59BD9B4E019ull + uint64_t(z)));
    return double(h >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

inline double value_noise(uint64_t seed, double x, double z) {
    double fx = std::floor(x), fz = std::floor(z);
    int64_t ix = int64_t(fx), iz = int64_t(fz);
    double tx = x - fx, tz = z - fz;
    tx = tx * tx * (3 - 2 * tx);
    tz = tz * tz * (3 - 2 * tz);
    double a = lattice(seed, ix, iz), b = lattice(seed, ix + 1, iz);
    double c = lattice(seed, ix, iz + 1), d = lattice(seed, ix + 1, iz + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * tz;
}

// Fractal sum of octaves; wavelength in metres of the first octave.
inline double fbm(uint64_t seed, double x, double z, double wavelength, int octaves) {
    double sum = 0, amp = 1, norm = 0, f = 1.0 / wavelength;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * value_noise(seed + uint64_t(i) * 7919, x * f, z * f);
        norm += amp;
        amp *= 0.5;
        f *= 2.03;
    }
    return sum / norm;
}

inline double smoothstep(double e0, double e1, double x) {
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

}  // namespace vel::citygen
