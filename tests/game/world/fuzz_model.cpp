// Model reader: whatever the bytes, no read past the end and no index past a surface.
#include <cstdlib>

#include "game/world/model_format.h"

using namespace vel::world;

// Passing a problems list also runs the reporting code. Indices are compared with the surface's
// own positions, the array they would be used on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> problems;
    auto m = read_model(std::string_view(reinterpret_cast<const char*>(data), size), &problems);
    if (m)
        for (const auto& s : m->surfaces)
            for (uint32_t i : s.indices)
                if (i >= s.positions.size()) std::abort();
    return 0;
}

// One name fills all 16 bytes and the other is shorter, so the seed holds both a padded and an
// unpadded name.
extern "C" void velmora_fuzz_seeds(void (*add)(const uint8_t*, size_t)) {
    ModelData m;
    for (int k = 0; k < 2; ++k) {
        ModelSurface s;
        s.texture = k ? "0123456789abcdef" : "wall";
        s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, float(k)}};
        s.indices = {0, 1, 2, 1, 3, 2};
        m.surfaces.push_back(s);
    }
    std::string b = write_model(m);
    add(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}
