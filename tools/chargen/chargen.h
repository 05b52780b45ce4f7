#pragma once
// velmora-chargen: writes the demo characters (database, models, textures, motion capture)
// under an asset root, and checks such a tree for consistency. Output depends only on the
// options: the same seed gives the same bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace vel::chargen {

struct Options {
    std::string out;       // asset root to write into
    uint32_t seed = 1;     // varies the texture noise
    bool reduced = false;  // fewer variants and smaller textures (tests)
};

// Writes everything; returns an error text, empty on success.
std::string generate(const Options& options);

// Checks an asset root; returns one message per problem found (empty when consistent).
std::vector<std::string> check_assets(const std::string& root);

// The texture noise seed used by the picture generators.
void set_texture_seed(uint32_t seed);

}  // namespace vel::chargen
