// Collision reader: bounded reads; the soup has three corners per triangle.
#include <cstdlib>

#include "game/world/collision_format.h"

using namespace vel::world;

// Input that the reader rejects is a normal outcome. Only an accepted file whose soup breaks the
// three-per-triangle rule aborts, which the fuzzer records as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto c = read_collision(std::string_view(reinterpret_cast<const char*>(data), size));
    if (c && collision_soup(*c).size() != c->triangles.size() * 3) std::abort();
    return 0;
}

// Hands over one valid file, so mutation starts beyond the header checks.
extern "C" void velmora_fuzz_seeds(void (*add)(const uint8_t*, size_t)) {
    CollisionData c;
    c.vertices = {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}, {4, 1, 4}};
    c.triangles = {{0, 1, 2}, {1, 3, 2}};
    std::string b = write_collision(c);
    add(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}
