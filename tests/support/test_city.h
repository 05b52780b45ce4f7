#pragma once
// The small generated city that scene tests run on: velmora-citygen --small --seed 1, written
// once per output folder (the generator's own cache stamp skips repeated runs).
#include <string>

namespace vel::test {

// The folder of the built programs (VELMORA_BIN_DIR, set by ctest), or empty.
std::string bin_dir();

// Generates the small city into out; empty on success, else what went wrong (the generator
// missing or failing).
std::string generate_small_city(const std::string& out);

}  // namespace vel::test
