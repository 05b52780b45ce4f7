// LOD index reader: bounded reads, and with vertex counts no index at or past them.
#include <cstdlib>

#include "game/world/model_format.h"

using namespace vel::world;

// The two counts differ, so a check made against the wrong surface shows up: index 3 is fine in
// the first and out of range in the second.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const uint32_t counts[] = {4, 3};
    auto t = read_lod(bytes, counts);
    if (t)
        for (size_t s = 0; s < t->size(); ++s)
            for (const auto& l : (*t)[s])
                for (uint32_t i : l.indices)
                    if (i >= counts[s]) std::abort();
    // Read again without counts, to exercise the path that skips the index check.
    read_lod(bytes);
    return 0;
}

// Both tables respect the counts above, so the seed is accepted whole.
extern "C" void velmora_fuzz_seeds(void (*add)(const uint8_t*, size_t)) {
    std::vector<LodTable> t(2);
    t[0].push_back({0.01f, {0, 1, 2}});
    t[0].push_back({0.1f, {0, 1, 3}});
    t[1].push_back({0.05f, {0, 1, 2}});
    std::string b = write_lod(t);
    add(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}
