#pragma once
// The small synthesiser the demo's sounds are made with: a seeded random source, noise colours,
// filters, envelopes and a mono buffer with mixing helpers. Everything is deterministic: the same
// seed gives the same samples on every machine (no libm calls whose results may differ between
// builds are used in the noise paths; sines go through std::sin, which glibc rounds correctly).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vel::soundgen {

inline constexpr int RATE = 44100;
inline constexpr double TAU = 6.283185307179586;

// splitmix64: one 64-bit state, good enough for noise and choices.
class Rng {
  public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    uint64_t next();
    double uniform();      // [0, 1)
    double signed_unit();  // [-1, 1)
    double range(double a, double b) { return a + (b - a) * uniform(); }

  private:
    uint64_t s_;
};

// One-pole low-pass (cutoff in Hz) and the matching high-pass.
struct OnePole {
    double a = 0, z = 0;
    explicit OnePole(double cutoff_hz);
    double low(double x) { return z += a * (x - z); }
    double high(double x) { return x - low(x); }
};

// A band-pass biquad (RBJ, constant peak gain).
struct BandPass {
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    BandPass(double centre_hz, double q);
    double run(double x);
};

using Buffer = std::vector<float>;

inline size_t frames_of(double seconds) {
    return size_t(seconds * RATE + 0.5);
}
// Attack-decay envelope at time t (seconds): linear rise over attack, exponential fall with the
// given time constant.
double env_ad(double t, double attack, double decay);
// Scales the buffer so its peak is `peak`.
void normalise(Buffer& b, float peak);
// Makes a loop seamless: the last `overlap` seconds are faded into the start and cut off.
void make_loop(Buffer& b, double overlap);
// Adds src into dst from frame `at`, scaled.
void mix_into(Buffer& dst, const Buffer& src, size_t at, float gain);

}  // namespace vel::soundgen
