// The demo's sound set and how each sound is made.
#include <algorithm>
#include <cmath>
#include <functional>

#include "tools/soundgen/soundgen.h"

namespace vel::soundgen {
namespace {

// Phase is worked out from t alone, which suits a fixed pitch. When hz itself changes with t, the
// pitch heard is the slope of hz * t, so a linear glide moves twice as far as the formula
// suggests.
double sine(double hz, double t) {
    return std::sin(TAU * hz * t);
}

// A burst of band-passed noise with an attack-decay envelope.
Buffer noise_burst(Rng& r, double seconds, double centre, double q, double attack, double decay) {
    // One random number is drawn per frame, so changing the length of a burst also changes what
    // every later draw from r gives.
    Buffer b(frames_of(seconds));
    BandPass bp(centre, q);
    for (size_t i = 0; i < b.size(); i++) {
        const double t = double(i) / RATE;
        b[i] = float(bp.run(r.signed_unit()) * env_ad(t, attack, decay));
    }
    return b;
}

// A falling sine thump (kick drums, body hits, the clunk of a gear).
Buffer thump(double seconds, double from_hz, double to_hz, double decay) {
    Buffer b(frames_of(seconds));
    double ph = 0;
    for (size_t i = 0; i < b.size(); i++) {
        const double t = double(i) / RATE;
        // The pitch closes in on to_hz with a time constant of 30 ms. From 160 to 80 Hz it is at
        // about 109 Hz after 30 ms.
        const double hz = to_hz + (from_hz - to_hz) * std::exp(-t / 0.03);
        // The phase is summed frame by frame because the pitch keeps moving; computing it as hz *
        // t would bend the glide.
        ph += TAU * hz / RATE;
        b[i] = float(std::sin(ph) * env_ad(t, 0.002, decay));
    }
    return b;
}

// Picks a recipe by ground name, and any name not matched falls through to water. The random
// factor of 0.9 to 1.1 on the main filter's centre makes the variants of one ground differ in
// pitch.
Buffer footstep(const std::string& ground, Rng& r) {
    if (ground == "asphalt") {
        Buffer b = noise_burst(r, 0.22, 1300 * r.range(0.9, 1.1), 1.1, 0.002, 0.025);
        mix_into(b, thump(0.22, 160, 80, 0.035), 0, 0.6f);
        return b;
    }
    if (ground == "pavement") {
        Buffer b = noise_burst(r, 0.2, 2300 * r.range(0.9, 1.1), 1.6, 0.001, 0.018);
        // A second, lower scrape enters 12 ms after the first, so the step has two contacts
        // instead of one.
        mix_into(b, noise_burst(r, 0.2, 900, 2.0, 0.001, 0.03), frames_of(0.012), 0.5f);
        mix_into(b, thump(0.2, 200, 100, 0.025), 0, 0.4f);
        return b;
    }
    if (ground == "grass") {
        Buffer b(frames_of(0.3));
        BandPass bp(700 * r.range(0.9, 1.1), 0.8);
        double grain = 0;
        for (size_t i = 0; i < b.size(); i++) {
            const double t = double(i) / RATE;
            // Rustle comes from random restarts of a fading level: a frame has a 0.4% chance of a
            // new grain, about one in 250 frames, and the level halves in roughly 1390 frames. It
            // starts at 0, so there is silence until the first grain.
            if (r.uniform() < 0.004) grain = r.range(0.4, 1.0);
            grain *= 0.9995;
            b[i] = float(bp.run(r.signed_unit()) * grain * env_ad(t, 0.015, 0.07));
        }
        return b;
    }
    if (ground == "sand") {
        Buffer b(frames_of(0.32));
        BandPass bp(450 * r.range(0.9, 1.1), 0.9);
        for (size_t i = 0; i < b.size(); i++) {
            const double t = double(i) / RATE;
            // About one sample in fifty can be three times as strong, which puts grit into
            // otherwise even noise.
            const double crunch = r.uniform() < 0.02 ? r.signed_unit() * 3.0 : r.signed_unit();
            b[i] = float(bp.run(crunch) * env_ad(t, 0.03, 0.08));
        }
        return b;
    }
    // water: a splash and a few bubbles
    Buffer b = noise_burst(r, 0.4, 1000 * r.range(0.9, 1.1), 0.6, 0.005, 0.09);
    for (int k = 0; k < 4; k++) {
        const double start = r.range(0.03, 0.2), f0 = r.range(500, 1400);
        Buffer bub(frames_of(0.06));
        for (size_t i = 0; i < bub.size(); i++) {
            const double t = double(i) / RATE;
            // The bubble's pitch rises as it sounds. The phase is f0 * (t + 2.5 t²), so the pitch
            // is f0 * (1 + 5t) and reaches 1.3 times f0 at 60 ms.
            bub[i] = float(sine(f0 * (1 + 2.5 * t), t) * env_ad(t, 0.002, 0.015));
        }
        mix_into(b, bub, frames_of(start), 0.35f);
    }
    return b;
}

// One second (an exact number of engine periods) of a four-cylinder engine at rpm, looped.
Buffer engine_loop(int rpm, Rng& r) {
    // At 900 rpm this is 30 Hz and at 5400 rpm 180 Hz. The half-rate tone below runs at rpm / 60,
    // so an rpm that is a multiple of 60 keeps whole cycles in a one-second loop.
    const double fire = rpm / 30.0;  // two firings per turn
    Buffer b(frames_of(1.1));
    OnePole lp(300 + rpm * 0.25);
    // Higher speeds sound brighter because the harmonics fade more slowly. At 900 rpm the exponent
    // is 1.125 and the tenth harmonic has about 0.075 of the first; at 5400 rpm it is 0.75 and
    // about 0.18.
    const double bright = std::min(1.0, rpm / 6000.0);
    for (size_t i = 0; i < b.size(); i++) {
        const double t = double(i) / RATE;
        double tone = 0;
        for (int k = 1; k <= 10; k++)
            tone += sine(fire * k, t) / std::pow(k, 1.2 - 0.5 * bright);
        tone += 0.5 * sine(fire * 0.5, t);  // the uneven rumble of one cylinder a turn
        // Combustion noise pulses with each firing.
        const double pulse = 0.5 + 0.5 * std::cos(TAU * fire * t);
        // Squaring the pulse narrows it: the noise is full at each firing, a quarter at the mid
        // level and zero halfway between two firings.
        const double noise = lp.low(r.signed_unit()) * pulse * pulse * (0.6 + bright);
        b[i] = float(tone * 0.25 + noise * 1.2);
    }
    // The buffer is 0.1 s longer than the loop to leave material for this overlap; the two lengths
    // have to change together.
    make_loop(b, 0.1);
    return b;
}

// Three layers make a shot: a short bright crack, a falling boom and a longer noise tail that
// starts 10 ms later. Any kind other than the three named ones gets the last shape, which is how
// "shotgun" is handled.
Buffer shot(const std::string& kind, Rng& r) {
    struct Shape {
        double crack_hz, crack_decay, boom_hz, boom_decay, tail, tail_decay, tail_hz;
    };
    const Shape s = kind == "pistol"  ? Shape{2600, 0.012, 150, 0.06, 0.5, 0.09, 900}
                    : kind == "smg"   ? Shape{3200, 0.008, 190, 0.04, 0.3, 0.06, 1100}
                    : kind == "rifle" ? Shape{3600, 0.01, 130, 0.07, 0.8, 0.16, 700}
                                      : Shape{1800, 0.02, 80, 0.14, 1.0, 0.22, 500};
    Buffer b = noise_burst(r, s.tail, s.crack_hz, 0.7, 0.0005, s.crack_decay);
    // The boom starts an octave above its resting pitch, so a pistol falls from 300 towards 150
    // Hz.
    mix_into(b, thump(s.tail, s.boom_hz * 2, s.boom_hz, s.boom_decay), 0, 1.0f);
    mix_into(b, noise_burst(r, s.tail, s.tail_hz, 0.5, 0.01, s.tail_decay), frames_of(0.01), 0.35f);
    return b;
}

// Noise and a sine share one envelope, and the sine sits at 0.8 of the noise centre: a 3000 Hz
// click rings at 2400 Hz.
Buffer click(Rng& r, double hz, double decay, double seconds) {
    Buffer b = noise_burst(r, seconds, hz, 2.0, 0.0005, decay);
    Buffer tone(frames_of(seconds));
    for (size_t i = 0; i < tone.size(); i++) {
        const double t = double(i) / RATE;
        tone[i] = float(sine(hz * 0.8, t) * env_ad(t, 0.0005, decay));
    }
    mix_into(b, tone, 0, 0.5f);
    return b;
}

// Places four separate events on a 0.75 s timeline: a click, a sliding scrape and two closing
// clicks 50 ms apart. Since they share r, reordering the lines changes the noise of each.
Buffer reload(Rng& r) {
    Buffer b(frames_of(0.75));
    mix_into(b, click(r, 3000, 0.01, 0.1), frames_of(0.04), 1.0f);
    mix_into(b, noise_burst(r, 0.12, 3500, 1.0, 0.02, 0.03), frames_of(0.3), 0.7f);
    mix_into(b, click(r, 2200, 0.012, 0.1), frames_of(0.55), 1.0f);
    mix_into(b, click(r, 4000, 0.008, 0.1), frames_of(0.6), 0.8f);
    return b;
}

Buffer whoosh(Rng& r, double seconds, double from_hz, double to_hz) {
    Buffer b(frames_of(seconds));
    for (size_t i = 0; i < b.size(); i++) {
        const double u = double(i) / RATE / seconds;
        // The squared half sine is zero at both ends and one in the middle, so the swing fades in
        // and out without a step.
        b[i] = float(r.signed_unit() * std::sin(3.14159265 * u) * std::sin(3.14159265 * u));
    }
    // A sweeping band-pass: recomputed every 64 frames.
    Buffer out(b.size());
    for (size_t i = 0; i < b.size(); i += 64) {
        const double u = double(i) / double(b.size());
        // The centre is fixed when the filter is built, so a sweep needs a new one per block.
        // Going from 400 to 1600 Hz, the block at the halfway point uses 1000 Hz.
        BandPass bp(from_hz + (to_hz - from_hz) * u, 1.5);
        // The minimum stops the last block at the end of the buffer when the length is not a
        // multiple of 64.
        for (size_t j = i; j < std::min(b.size(), i + 64); j++)
            out[j] = float(bp.run(b[j]));
    }
    return out;
}

// A voice-like groan followed by a fall. A sawtooth drops in pitch through two band-passes side by
// side, and at 0.78 s, just before the voice part stops at 0.8 s, a thump and a noise burst mark
// the body landing.
Buffer death(Rng& r) {
    Buffer b(frames_of(1.1));
    BandPass formant(650, 3.0), formant2(1100, 4.0);
    double ph = 0;
    for (size_t i = 0; i < frames_of(0.8); i++) {
        const double t = double(i) / RATE;
        const double hz = 190 - 100 * t / 0.8;
        // Here the phase counts cycles, not radians, so its fractional part is the position within
        // one period and maps straight to a sawtooth from -1 to 1.
        ph += hz / RATE;
        const double saw = 2.0 * (ph - std::floor(ph)) - 1.0;
        const double v = formant.run(saw) + 0.6 * formant2.run(saw);
        b[i] = float(v * env_ad(t, 0.05, 0.35) * 3.0);
    }
    mix_into(b, thump(0.3, 120, 50, 0.08), frames_of(0.78), 0.9f);
    mix_into(b, noise_burst(r, 0.3, 500, 0.8, 0.002, 0.05), frames_of(0.78), 0.5f);
    return b;
}

Buffer bell(double hz, double seconds, double decay) {
    Buffer b(frames_of(seconds));
    for (size_t i = 0; i < b.size(); i++) {
        const double t = double(i) / RATE;
        // The upper partials are slightly off whole multiples, which gives a metallic colour, and
        // they die sooner. With a decay of 0.3 s their extra time constants are 0.12 s and 0.06 s.
        const double v = sine(hz, t) + 0.4 * sine(hz * 2.01, t) * std::exp(-t / (decay * 0.4)) +
                         0.2 * sine(hz * 3.02, t) * std::exp(-t / (decay * 0.2));
        b[i] = float(v * env_ad(t, 0.003, decay));
    }
    return b;
}

// Nothing here is random, so the samples are the same for every seed. Two square waves, taken from
// the sign of a sine, sound together and pass a low-pass that softens their edges.
Buffer horn(Rng&) {
    Buffer b(frames_of(0.7));
    OnePole lp(2500);
    for (size_t i = 0; i < b.size(); i++) {
        const double t = double(i) / RATE;
        const double sq1 = sine(415, t) > 0 ? 1.0 : -1.0, sq2 = sine(523, t) > 0 ? 1.0 : -1.0;
        // The smallest term wins: a 10 ms rise, a level stretch, then a 50 ms fall that reaches
        // zero at 0.7 s. At 0.675 s the level is one half.
        const double env = std::min({1.0, t / 0.01, (0.7 - t) / 0.05});
        b[i] = float(lp.low((sq1 + sq2) * 0.5) * env);
    }
    return b;
}

Buffer tyre(Rng& r) {
    Buffer b(frames_of(1.1));
    BandPass bp(2600, 1.2);
    double ph = 0;
    for (size_t i = 0; i < b.size(); i++) {
        const double t = double(i) / RATE;
        // The squeal wavers between 1105 and 1195 Hz seven times a second, and the phase is summed
        // because of that. Seven whole wavers fit in the one-second loop.
        ph += TAU * (1150 + 45 * sine(7, t)) / RATE;
        b[i] = float(0.5 * std::sin(ph) + 0.6 * bp.run(r.signed_unit()));
    }
    make_loop(b, 0.1);
    return b;
}

Buffer traffic(Rng& r, double seconds) {
    Buffer b(frames_of(seconds + 0.5));
    OnePole lp(180), lp2(60);
    for (size_t i = 0; i < b.size(); i++) {
        const double t = double(i) / RATE;
        // Two slow sines multiplied together keep the level between 0.4 and 1.0 without an obvious
        // beat.
        const double swell = 0.7 + 0.3 * sine(0.25, t) * sine(0.13, t + 1.0);
        b[i] = float((lp.low(r.signed_unit()) * 3.0 + lp2.low(r.signed_unit()) * 2.0) * swell);
    }
    // Cars passing at a distance: a rise and fall of a low engine tone.
    for (int k = 0; k < 3; k++) {
        // The latest start leaves room for a full 2.5 s pass within the loop, so seconds must be
        // at least 2.5. With 8 seconds a car starts between 0 and 5.5.
        const double start = r.range(0.0, seconds - 2.5), hz = r.range(55, 90);
        Buffer pass(frames_of(2.5));
        for (size_t i = 0; i < pass.size(); i++) {
            const double t = double(i) / RATE;
            const double env = std::sin(3.14159265 * t / 2.5);
            // The pitch sinks as the car goes by, from 1.05 to 0.85 times hz, because the slope of
            // the phase falls twice as fast as the factor shown.
            pass[i] = float((sine(hz * (1.05 - 0.1 * t / 2.5), t) * 0.5 +
                             sine(2 * hz * (1.05 - 0.1 * t / 2.5), t) * 0.25) *
                            env * env);
        }
        mix_into(b, pass, frames_of(start), 0.25f);
    }
    make_loop(b, 0.5);
    return b;
}

Buffer waves(Rng& r, double seconds) {
    Buffer b(frames_of(seconds + 0.5));
    OnePole lp(500), hp(2000);
    for (size_t i = 0; i < b.size(); i++) {
        const double t = double(i) / RATE;
        // One wave takes 4 s, so a length that is a multiple of 4 closes the loop on the same
        // point of the swell; 8 seconds hold two waves.
        const double swell = std::pow(0.5 + 0.5 * std::sin(TAU * t / 4.0), 2.0);
        // Foam trails the swell by 0.6 s, and the higher power makes it shorter and more sudden.
        const double foam = std::pow(0.5 + 0.5 * std::sin(TAU * (t - 0.6) / 4.0), 4.0);
        const double n = r.signed_unit();
        b[i] = float(lp.low(n) * (0.25 + swell) * 2.0 + hp.high(n) * foam * 0.25);
    }
    make_loop(b, 0.5);
    return b;
}

Buffer birds(Rng& r, double seconds) {
    Buffer b(frames_of(seconds + 0.5));
    OnePole wind(300);
    for (size_t i = 0; i < b.size(); i++)
        b[i] = float(wind.low(r.signed_unit()) * 0.3);
    for (int call = 0; call < 7; call++) {
        // Starting at least a second before the loop length leaves room for the call: a sixth note
        // begins at most 0.75 s in and lasts no more than 0.11 s.
        const double start = r.range(0.0, seconds - 1.0), base = r.range(2500, 4500);
        const int notes = int(r.range(3, 7));
        for (int k = 0; k < notes; k++) {
            const double len = r.range(0.05, 0.11);
            Buffer chirp(frames_of(len));
            const double up = r.range(0.6, 1.6);
            for (size_t i = 0; i < chirp.size(); i++) {
                const double t = double(i) / RATE, u = t / len;
                // Each chirp glides upwards under a half-sine envelope. With up at 1.0 the pitch
                // climbs from base to 1.6 times base, twice the written 0.3.
                chirp[i] = float(sine(base * (1 + up * 0.3 * u), t) * std::sin(3.14159265 * u));
            }
            mix_into(b, chirp, frames_of(start + k * (len + 0.04)), 0.3f);
        }
    }
    make_loop(b, 0.5);
    return b;
}

Buffer crickets(Rng& r, double seconds) {
    Buffer b(frames_of(seconds + 0.5));
    OnePole bed(120);
    const double carrier[2] = {4400, 4900};
    // The shift keeps the two insects from chirping together: the first begins at 0 s, the second
    // at 0.43 s, where t + 0.37 reaches 0.8.
    const double offset[2] = {0.0, 0.37};
    for (size_t i = 0; i < b.size(); i++) {
        const double t = double(i) / RATE;
        double v = bed.low(r.signed_unit()) * 0.6;
        for (int c = 0; c < 2; c++) {
            // A chirp of ~0.25 s every 0.8 s, pulsing 30 times a second.
            const double in = std::fmod(t + offset[c], 0.8);
            if (in < 0.25) {
                // Negative half cycles are cut to zero before the cube, leaving narrow separate
                // pulses; about seven and a half fit into one chirp.
                const double pulse = std::pow(std::max(0.0, std::sin(TAU * 30 * t)), 3.0);
                v += sine(carrier[c], t) * pulse * std::sin(3.14159265 * in / 0.25) * 0.25;
            }
        }
        b[i] = float(v);
    }
    make_loop(b, 0.5);
    return b;
}

// Sixteen seconds of a bossa-nova radio tune (stereo, interleaved): 8 bars at 120 bpm over
// Dm7 G7 Cmaj7 A7.
Buffer radio(Rng& r) {
    const double beat = 0.5, seconds = 16.0;
    Buffer l(frames_of(seconds + 0.5)), rr(l.size());
    const double chords[4][4] = {{146.83, 174.61, 220.0, 261.63},
                                 {98.0, 123.47, 146.83, 174.61},
                                 {130.81, 164.81, 196.0, 246.94},
                                 {110.0, 138.59, 164.81, 196.0}};
    auto note = [&](Buffer& dst, double at, double hz, double len, float gain, double decay) {
        Buffer n(frames_of(len));
        for (size_t i = 0; i < n.size(); i++) {
            const double t = double(i) / RATE;
            // The last factor fades the final 20 ms to zero, so a note whose decay outlasts its
            // length does not end in a click.
            n[i] = float((sine(hz, t) + 0.3 * sine(2 * hz, t)) * env_ad(t, 0.004, decay) *
                         std::min(1.0, (len - t) / 0.02));
        }
        mix_into(dst, n, frames_of(at), gain);
    };
    for (int bar = 0; bar < 8; bar++) {
        // Each chord lasts two bars: bars 0 and 1 use row 0, bars 6 and 7 use row 3, so eight bars
        // go through the progression once.
        const auto& ch = chords[(bar / 2) % 4];
        const double t0 = bar * 4 * beat;
        // Bass: root and fifth on the bossa pattern.
        note(l, t0, ch[0] / 2, 1.4, 0.5f, 0.6);
        note(rr, t0, ch[0] / 2, 1.4, 0.5f, 0.6);
        // Entry 2 of a row is the chord's fifth, and halving drops it an octave: 220 Hz becomes
        // 110 Hz under the first chord.
        note(l, t0 + 1.5 * beat, ch[2] / 2, 0.5, 0.4f, 0.4);
        note(rr, t0 + 1.5 * beat, ch[2] / 2, 0.5, 0.4f, 0.4);
        note(l, t0 + 2 * beat, ch[2] / 2, 1.4, 0.5f, 0.6);
        note(rr, t0 + 2 * beat, ch[2] / 2, 1.4, 0.5f, 0.6);
        // Guitar-like comp, syncopated, to the left.
        for (double off : {0.0, 1.5, 3.0, 3.5})
            for (int k = 1; k < 4; k++) {
                // The root is left to the bass. The other three chord tones play an octave up,
                // louder on the left at 0.16 than on the right at 0.07.
                note(l, t0 + off * beat, ch[k] * 2, 0.4, 0.16f, 0.15);
                note(rr, t0 + off * beat, ch[k] * 2, 0.4, 0.07f, 0.15);
            }
        // Shaker in eighths to the right, a rim click on the clave.
        for (int e = 0; e < 8; e++) {
            // One burst is made and mixed into both sides, so the ears get the same noise at
            // different levels and hear it as one source off centre.
            Buffer hat = noise_burst(r, 0.06, 7000, 1.0, 0.001, e % 2 ? 0.01 : 0.02);
            mix_into(rr, hat, frames_of(t0 + e * beat / 2), 0.25f);
            mix_into(l, hat, frames_of(t0 + e * beat / 2), 0.1f);
        }
        for (double off : {0.0, 1.5, 3.0}) {
            Buffer rim = click(r, 1800, 0.01, 0.05);
            // Odd bars move the pattern one beat later. In the last bar the third click therefore
            // falls at 16.0 s, inside the extra half second kept for the loop overlap.
            mix_into(l, rim, frames_of(t0 + off * beat + (bar % 2) * beat), 0.25f);
            mix_into(rr, rim, frames_of(t0 + off * beat + (bar % 2) * beat), 0.25f);
        }
        Buffer kick = thump(0.3, 120, 50, 0.1);
        mix_into(l, kick, frames_of(t0), 0.5f);
        mix_into(rr, kick, frames_of(t0), 0.5f);
        mix_into(l, kick, frames_of(t0 + 2 * beat), 0.4f);
        mix_into(rr, kick, frames_of(t0 + 2 * beat), 0.4f);
    }
    make_loop(l, 0.5);
    make_loop(rr, 0.5);
    // Left goes to even and right to odd positions, so the sound's spec has to say two channels.
    Buffer out(l.size() * 2);
    for (size_t i = 0; i < l.size(); i++) {
        out[2 * i] = l[i];
        out[2 * i + 1] = rr[i];
    }
    return out;
}

}  // namespace

// Lists every sound with its playback settings; fields left out keep the SoundSpec defaults. The
// order sets the order of encoding and so the stream serials. A new name also needs a branch in
// synthesise, which chooses the recipe by name.
std::vector<SoundSpec> sound_set() {
    std::vector<SoundSpec> s;
    auto add = [&](SoundSpec spec) { s.push_back(std::move(spec)); };
    for (const char* g : {"asphalt", "pavement", "grass", "sand", "water"})
        add({.name = std::string("step_") + g,
             .priority = "low",
             .gain = 0.7f,
             .ref_distance = 2.0f,
             .max_distance = 30.0f,
             .variants = 3});
    // The rpm serves twice: it sets the pitch in engine_loop and ends up in the sound table, so
    // name, pitch and table entry stay in step.
    for (int rpm : {900, 2100, 3600, 5400})
        add({.name = "engine_" + std::to_string(rpm),
             .priority = "high",
             .gain = 0.8f,
             .loop = true,
             .ref_distance = 5.0f,
             .max_distance = 120.0f,
             .rpm = rpm});
    add({.name = "gear_change", .gain = 0.7f, .ref_distance = 4.0f, .max_distance = 60.0f});
    add({.name = "tyre_screech",
         .gain = 0.6f,
         .loop = true,
         .ref_distance = 6.0f,
         .max_distance = 120.0f});
    add({.name = "horn", .priority = "high", .ref_distance = 8.0f, .max_distance = 200.0f});
    for (const char* w : {"pistol", "smg", "rifle", "shotgun"})
        add({.name = std::string("shot_") + w,
             .priority = "high",
             .ref_distance = 10.0f,
             .max_distance = 400.0f,
             .variants = 2});
    add({.name = "reload", .gain = 0.8f, .ref_distance = 2.0f, .max_distance = 30.0f});
    add({.name = "punch_swing", .gain = 0.6f, .ref_distance = 2.0f, .max_distance = 25.0f});
    add({.name = "punch_hit",
         .gain = 0.9f,
         .ref_distance = 3.0f,
         .max_distance = 40.0f,
         .variants = 2});
    add({.name = "hit", .gain = 0.9f, .ref_distance = 4.0f, .max_distance = 60.0f});
    add({.name = "impact",
         .gain = 0.7f,
         .ref_distance = 4.0f,
         .max_distance = 80.0f,
         .variants = 2});
    add({.name = "death", .priority = "high", .ref_distance = 5.0f, .max_distance = 80.0f});
    add({.name = "ui_click", .bus = "ui", .priority = "critical", .gain = 0.6f});
    add({.name = "notice_chime", .bus = "ui", .priority = "critical", .gain = 0.7f});
    for (const char* a : {"traffic", "waves", "birds", "crickets"})
        add({.name = std::string("amb_") + a,
             .bus = "ambience",
             .priority = "critical",
             .gain = 0.8f,
             .stream = true,
             .loop = true});
    add({.name = "radio",
         .bus = "music",
         .priority = "critical",
         .gain = 0.6f,
         .stream = true,
         .loop = true,
         .channels = 2});
    return s;
}

Buffer synthesise(const SoundSpec& spec, int variant, uint64_t seed) {
    // Each sound and variant gets its own stream of randomness, so adding a sound never changes
    // the others.
    uint64_t h = seed * 0x100000001b3ull + uint64_t(variant) * 0x9e3779b97f4a7c15ull;
    // Each byte of the name is folded in with unsigned arithmetic that wraps at 64 bits. The cast
    // to uint8_t gives the same value whether char is signed or not.
    for (char c : spec.name)
        h = (h ^ uint8_t(c)) * 0x100000001b3ull;
    Rng r(h);
    const std::string& n = spec.name;
    Buffer b;
    // A search limited to position 0 is a prefix test, and substr then drops the five letters of
    // "step_", leaving the ground name.
    if (n.rfind("step_", 0) == 0)
        b = footstep(n.substr(5), r);
    else if (n.rfind("engine_", 0) == 0)
        b = engine_loop(spec.rpm, r);
    else if (n == "gear_change") {
        b = thump(0.4, 180, 90, 0.05);
        mix_into(b, click(r, 1500, 0.015, 0.2), frames_of(0.02), 0.6f);
        mix_into(b, whoosh(r, 0.3, 300, 900), frames_of(0.05), 0.3f);
    } else if (n == "tyre_screech")
        b = tyre(r);
    else if (n == "horn")
        b = horn(r);
    else if (n.rfind("shot_", 0) == 0)
        b = shot(n.substr(5), r);
    else if (n == "reload")
        b = reload(r);
    else if (n == "punch_swing")
        b = whoosh(r, 0.25, 400, 1600);
    else if (n == "punch_hit") {
        b = thump(0.25, 140, 60, 0.04);
        mix_into(b, noise_burst(r, 0.25, 800, 0.8, 0.001, 0.02), 0, 0.8f);
    } else if (n == "hit") {
        b = thump(0.3, 110, 55, 0.05);
        mix_into(b, noise_burst(r, 0.3, 1600, 0.7, 0.001, 0.015), 0, 1.0f);
    } else if (n == "impact") {
        b = noise_burst(r, 0.25, 3000, 1.5, 0.0005, 0.01);
        Buffer ping(frames_of(0.2));
        const double f0 = r.range(2200, 3200);
        for (size_t i = 0; i < ping.size(); i++) {
            const double t = double(i) / RATE;
            // The ring droops slightly: its pitch is f0 * (1 - 1.2t), about 0.76 of f0 at 0.2 s.
            ping[i] = float(sine(f0 * (1 - 0.6 * t), t) * env_ad(t, 0.001, 0.05));
        }
        mix_into(b, ping, frames_of(0.005), 0.3f);
    } else if (n == "death")
        b = death(r);
    else if (n == "ui_click")
        b = click(r, 1800, 0.006, 0.06);
    else if (n == "notice_chime") {
        b = bell(880, 1.0, 0.3);
        // The second note is about a fifth above the first. Starting at 0.15 s and lasting 0.85 s,
        // it ends with the first at 1.0 s.
        mix_into(b, bell(1318.5, 0.85, 0.35), frames_of(0.15), 0.8f);
    } else if (n == "amb_traffic")
        b = traffic(r, 8.0);
    else if (n == "amb_waves")
        b = waves(r, 8.0);
    else if (n == "amb_birds")
        b = birds(r, 8.0);
    else if (n == "amb_crickets")
        b = crickets(r, 6.0);
    else if (n == "radio")
        b = radio(r);
    // Continuous ambience and music get a lower target level than the other sounds. This comes
    // after all mixing, because the layers added above can sum to more than 1.
    normalise(b, n.rfind("amb_", 0) == 0 || n == "radio" ? 0.7f : 0.9f);
    return b;
}

}  // namespace vel::soundgen
