/*
 * Counts microseconds on the steady clock, starting from the first call.
 */
#include "engine/os/clock.h"

#include <chrono>

namespace vel::os {

uint64_t ticks_usec() {
    using namespace std::chrono;
    // Initialised once, even with concurrent first callers; later calls measure from it.
    static const steady_clock::time_point start = steady_clock::now();
    return uint64_t(duration_cast<microseconds>(steady_clock::now() - start).count());
}

double monotonic_seconds() {
    return double(ticks_usec()) * 1e-6;
}

}  // namespace vel::os
