#pragma once
// Test sounds: pure tones encoded as Ogg Vorbis, written into the test's scratch folder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/os/files.h"
#include "tests/support/scratch_file.h"
#include "tools/soundgen/soundgen.h"

namespace vel::test {

// A sine of hz for seconds (a whole number of periods when hz * seconds is whole).
inline std::string tone_ogg(double hz, double seconds, int channels = 1, float amp = 0.5f) {
    soundgen::Buffer b(size_t(seconds * soundgen::RATE) * size_t(channels));
    for (size_t i = 0; i < b.size(); i++)
        b[i] = amp *
               float(std::sin(soundgen::TAU * hz * double(i / size_t(channels)) / soundgen::RATE));
    return soundgen::encode_vorbis(b, channels, soundgen::RATE, 7);
}

inline std::string write_tone(const std::string& name, double hz, double seconds) {
    const std::string path = scratch_file(name);
    EXPECT_TRUE(os::write_file(path, tone_ogg(hz, seconds))) << path;
    return path;
}

}  // namespace vel::test
