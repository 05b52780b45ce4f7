#pragma once
// velmora-soundgen: synthesises the demo's sounds from a seed and writes them as Ogg Vorbis
// files with the table the game reads (sounds.json) into one folder (the asset tree's sounds/).
//
// The table: {"version": 1, "seed": N, "sounds": {NAME: ENTRY}}, each ENTRY
//   {"files": [relative .ogg names, one or more variants], "bus": "effects" | "ambience" |
//    "music" | "ui", "priority": "low" | "normal" | "high" | "critical", "gain": 0..1,
//    "stream": bool (decode while playing), "loop": bool, "ref_distance": m, "max_distance": m}
// and for the engine loops "rpm": the engine speed the loop was recorded at.
//
// The same seed writes the same bytes. Single-threaded; errors come back as text.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/soundgen/synth.h"

namespace vel::soundgen {

inline constexpr int TABLE_VERSION = 1;
// Bumped whenever a sound changes, so cached folders are made again.
inline constexpr int GENERATOR_VERSION = 1;

struct Options {
    std::string out;
    uint64_t seed = 1;
    bool cached = false;  // nothing to do when out already holds this seed and version
};

struct Result {
    std::string error;                 // empty on success
    std::vector<std::string> written;  // file names in out
    bool skipped = false;              // cached and up to date
};

Result generate(const Options& options);

// One sound of the set, synthesised (tests listen to single sounds).
struct SoundSpec {
    std::string name;
    std::string bus = "effects", priority = "normal";
    float gain = 1.0f;
    bool stream = false, loop = false;
    float ref_distance = 4.0f, max_distance = 80.0f;
    int rpm = 0;
    int variants = 1;
    int channels = 1;
};
std::vector<SoundSpec> sound_set();
// Interleaved samples in [-1, 1] of one variant.
Buffer synthesise(const SoundSpec& spec, int variant, uint64_t seed);

// Encodes interleaved float samples as Ogg Vorbis; the stream serial comes from the seed so the
// output is reproducible. Empty on failure.
std::string encode_vorbis(const Buffer& samples, int channels, int rate, uint64_t serial,
                          float quality = 0.4f);

}  // namespace vel::soundgen
