/*
 * Generates seeded noise and shapes it into mono sounds. The random source and the filters keep
 * state between calls, so call order decides the output and each signal needs its own filter. The
 * buffer functions then work in place on whole sounds.
 */
#include "tools/soundgen/synth.h"

#include <algorithm>
#include <cmath>

namespace vel::soundgen {

uint64_t Rng::next() {
    uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
double Rng::uniform() {
    // 53 bits fit a double exactly, so scaling by 2^-53 never reaches 1.0.
    return double(next() >> 11) * (1.0 / 9007199254740992.0);
}
double Rng::signed_unit() {
    return uniform() * 2.0 - 1.0;
}

OnePole::OnePole(double cutoff_hz) {
    a = 1.0 - std::exp(-TAU * cutoff_hz / RATE);
}

BandPass::BandPass(double centre_hz, double q) {
    const double w = TAU * centre_hz / RATE;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    b0 = alpha / a0;
    b2 = -alpha / a0;
    a1 = -2.0 * std::cos(w) / a0;
    a2 = (1.0 - alpha) / a0;
}
double BandPass::run(double x) {
    const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

double env_ad(double t, double attack, double decay) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

void normalise(Buffer& b, float peak) {
    float m = 0;
    for (float v : b)
        m = std::max(m, std::fabs(v));
    if (m <= 0) return;
    const float k = peak / m;
    for (float& v : b)
        v *= k;
}

void make_loop(Buffer& b, double overlap) {
    // Capping the overlap at half the buffer keeps head and tail apart.
    const size_t n = std::min(frames_of(overlap), b.size() / 2);
    if (n == 0) return;
    const size_t keep = b.size() - n;
    for (size_t i = 0; i < n; i++) {
        const float w = float(i) / float(n);  // the tail fades out as the head fades in
        // At i = 0 the result is b[keep], the sample that followed the new last one, so the wrap
        // is continuous.
        b[i] = b[i] * w + b[keep + i] * (1.0f - w);
    }
    b.resize(keep);
}

void mix_into(Buffer& dst, const Buffer& src, size_t at, float gain) {
    for (size_t i = 0; i < src.size() && at + i < dst.size(); i++)
        dst[at + i] += src[i] * gain;
}

}  // namespace vel::soundgen
