#pragma once
// Monotonic clock: never goes backwards, unaffected by changes of the wall clock. Any thread.
#include <cstdint>

namespace vel::os {

uint64_t ticks_usec();       // microseconds since an arbitrary start
double monotonic_seconds();  // the same in seconds

}  // namespace vel::os
